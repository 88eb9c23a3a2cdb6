// iQVUserLexiconSideBar of QVUserLexicon: the small page a host shows beside the segment being
// edited. It takes a term pair of the segment into the user book, chooses the book, switches
// the marking of book terms and hands the pair to the outside record form when there is one.
#pragma once
#include <string>
#include <interfaces/exchange.h>
#include <interfaces/learning.h>
#include "automation/dispatch.h"
#include "windows/proppage.h"

class iQVUserLexiconPlugIn;

QV_DEFINE_GUID(CLSID_QVUserLexiconSideBar, 0xE54E37BB, 0x104C, 0xF416, 0x43, 0x81, 0xB2, 0x0E, 0x09, 0x68, 0x2C, 0x9D);

class iQVUserLexiconSideBar : public bDispatch,
                              public biPropertyPage,
                              public ISideBar,
                              public IExchangeDataCommand,
                              public IPersist {
 public:
  static constexpr const WCHAR *kMembers = u"DoModal,DataURI,MarkMatches,RealizeSegments";
  enum Member { kDoModal, kDataURI, kMarkMatches, kRealizeSegments };
  enum : UINT { kSourceEdit = 102, kTargetEdit = 104, kAddTermPair = 105, kSelectBook = 106, kHilight = 107, kEditTerm = 108 };
  enum : DWORD { kMarkBit = 1, kRealizeBit = 2 };
  enum : DWORD { kSourceTerm = 5, kTargetTerm = 6, kSegmentSource = 34, kSegmentTarget = 35 };

  // The plug-in is not held: it clears itself before it lets go of the side bar.
  explicit iQVUserLexiconSideBar(iQVUserLexiconPlugIn *plugIn);
  ~iQVUserLexiconSideBar() override;
  void ClearPlugIn() { plugIn = nullptr; }

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- scripting ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  // ---- the host (IHostDepends) ----
  HRESULT SetHost(IUnknown *host) override;
  // ---- IExchangeDataCommand: texts come with their length in bytes ----
  HRESULT SetValue(DWORD code, const void *data, ULONG size) override;
  HRESULT GetValue(DWORD code, void *buffer, ULONG *size) override;
  HRESULT GetObject(DWORD code, REFIID riid, void **out) override;
  HRESULT Execute(DWORD command, DWORD_PTR first, DWORD_PTR second) override;
  HRESULT GetClassID(CLSID *clsid) override;

  // ---- the page (dialog 102) ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  HRESULT GetIconLocation(UINT flags, LPWSTR file, UINT capacity, int *index, UINT *outFlags) override {
    return biPropertyPage::GetIconLocation(flags, file, capacity, index, outFlags);
  }
  HRESULT Extract(LPCWSTR, UINT, HICON *, HICON *, UINT) override { return E_NOTIMPL; }
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  // Filling: the fields into the controls, the plug-in's marking from the state, the record form.
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnInitDialog() override;
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;
  HRESULT Deactivate() override;
  // The context menu over "Select book..." runs the book's page.
  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override;

  DWORD State() const { return state; }
  bool InEditor() const { return inEditor & 1; }
  const std::u16string &SourceTerm() const { return sourceTerm; }
  const std::u16string &SegmentSource() const { return segmentSource; }
  bool HasRecordForm() const { return recordForm != nullptr; }

 private:
  void RefreshRecordForm();
  void AddTermPair();
  void EditTerm();
  void CloseRecordForm();
  // The fields into the controls and the controls' states.
  void WriteControls();
  void NotifySite();
  void PutFlag(DWORD bit, DISPPARAMS *params);

  iQVUserLexiconPlugIn *plugIn;
  IRecordForm *recordForm = nullptr;
  std::u16string sourceTerm, targetTerm, segmentSource, segmentTarget;
  DWORD state = kMarkBit;
  DWORD inEditor = 0;
};
