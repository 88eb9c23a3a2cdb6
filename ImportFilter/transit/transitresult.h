// iQuickOptions of the Transit filter: its result page (the checks' shared quick options page
// with the module's dialog 201, title and help address) with the scripting members that show
// the pair's review copy in Word, bring it forward and merge it back.
#pragma once
#include "automation/dispatch.h"
#include "quickoptions.h"
#include "worddoc.h"

namespace transit {

class iQVPlugIn;

class iQuickOptions final : public ::iQuickOptions, public bDispatch {
 public:
  static constexpr WCHAR kMembers[] = u"OpenFile,SetSelection,CleanFile";
  enum : DISPID { kOpenFile = 3, kSetSelection, kCleanFile };
  enum : int { kOpenButton = 102 };

  explicit iQuickOptions(iQVPlugIn *filter);
  ~iQuickOptions() override;
  // One count: the scriptable base's.
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  void OnInitDialog() override;
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  HRESULT OpenFile();
  HRESULT SetSelection();
  // Saves Word's changes and, when the review copy changed since it was shown or last
  // merged, merges it back: S_OK when merged, S_FALSE when there was nothing to merge.
  HRESULT CleanFile();
  // Before the pair closes: when the review copy changed, ask whether to merge it back.
  void AskOnClose();
  void Detach() { filter = nullptr; }
  rtfkit::CWordDocument &Word() { return word; }
  int QuestionsAsked() const { return questions; }

 private:
  iQVPlugIn *filter;
  rtfkit::CWordDocument word;
  int questions = 0;
};

}  // namespace transit
