// CResultPage: the Word/RTF filter's result page, a scriptable object through which the
// user, the error list's views and scripts open the checked document's working copy in Word,
// select a segment's characters there, read back what is selected, ask whether the copy was
// changed and clean it. iSelection carries one selection read back from Word.
#pragma once
#include <mutex>
#include <string>
#include "automation/comcreator.h"
#include "automation/dispatch.h"
#include "filterpage.h"

namespace rtffilter {

QV_DEFINE_GUID(IID_ISelection, 0x18EB0CAE, 0xA632, 0x4A4D, 0xB2, 0x52, 0xBF, 0x60, 0x0F, 0x49, 0x0C, 0x8A);
struct ISelection : IUnknown {
  virtual HRESULT Init(LONG start, LONG end, LONG segment, LONG isSource) = 0;
};

class iSelection final : public bDispatch, public ISelection {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;
  HRESULT Init(LONG s, LONG e, LONG seg, LONG src) override {
    start = s;
    end = e;
    segment = seg;
    isSource = src;
    return S_OK;
  }
  LONG start = 0, end = 0, segment = -1, isSource = 0;
};

class iQVPlugIn;

class CResultPage final : public bFilterResultPage {
 public:
  static constexpr WCHAR kMembers[] = u"OpenFile,SetSelection,CleanFile,IsModified";
  explicit CResultPage(iQVPlugIn *filter);
  ~CResultPage() override;

  // ---- the page (dialog 102: the working copy, its buttons and the status) ----
  void FillControls(HWND window) override;
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;

  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  void Detach() {
    SetCurrentFile(nullptr);
    filter = nullptr;
  }
  // Set by the filter on the check run's thread, read by the page and the Word session.
  void SetCurrentFile(const WCHAR *path);
  std::u16string CurrentFile() const {
    std::lock_guard<std::mutex> hold(lock);
    return currentFile;
  }
  void ClearTexts() {
    texts[0].clear();
    texts[1].clear();
    numbers[0] = numbers[1] = 0;
  }
  void SetSegmentRecord(int segment, UINT start, UINT end) {
    record[0] = segment;
    record[1] = static_cast<int>(start);
    record[2] = static_cast<int>(end);
  }

  bool IsWordDocumentOpen();
  bool ShowInWord();
  bool OpenWorkingCopy();
  bool SelectInWord(int side, int segment, int start, int end);
  bool GetWordSelection(LONG &start, LONG &end, LONG &segment, LONG &isSource);
  bool IsModified();
  int CloseWordSession(bool noSave);
  // The cleaning step: name the file to clean to, ask whether to ask the user for it.
  int CleanFile(const WCHAR *name, bool ask);
  // Where the status texts go (the frame's status pane), also kept for tests.
  void ShowStatusText(const std::u16string &text);
  const std::u16string &LastStatus() const { return lastStatus; }
  IDispatch *WordDocument() const { return document; }
  IDispatch *WordApplication() const { return application; }

 private:
  const WCHAR *Title() override;
  void ReleaseWord();
  iQVPlugIn *filter;
  mutable std::mutex lock;
  std::u16string currentFile;
  std::u16string texts[2];
  int numbers[2] = {0, 0};
  int record[3] = {0, 0, 0};
  CComCreator *creator = nullptr;
  IDispatch *application = nullptr;
  IDispatch *document = nullptr;
  std::u16string lastStatus;
};

}  // namespace rtffilter
