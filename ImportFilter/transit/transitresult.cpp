// The Transit filter's result page: the review copy in Word and its merge-back.
#include "transitresult.h"

#include <win32/user.h>
#include "automation/dispargs.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "helpers.h"
#include "windows/pickers.h"
#include "transitplugin.h"

namespace transit {

// Puts the pair's review copy in front of the user in Word and brings the edited copy back into
// the language files. The page button, the script members and the question at closing all lead to
// the same few methods: the filter makes the copy and merges it, while the Word document object
// tells whether the copy is open and changed. The filter pointer can become null through Detach,
// so each method that uses it tests it first.
iQuickOptions::iQuickOptions(iQVPlugIn *filter)
    : ::iQuickOptions(&PairTexts(), u"qvtrans", 1001, u"/plugindlg.htm#ErrorPage"), filter(filter) {}

iQuickOptions::~iQuickOptions() { word.End(); }

HRESULT iQuickOptions::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The page's own interfaces go to the page base. Everything else, IUnknown included, goes to the
  // scripting base that also holds the count.
  if (IsEqualGuid(riid, IID_IPropertyPage) || IsEqualGuid(riid, IID_IExtractIconW) ||
      IsEqualGuid(riid, IID_IHostDepends))
    return ::iQuickOptions::QueryInterface(riid, ppv);
  return bDispatch::QueryInterface(riid, ppv);
}

void iQuickOptions::OnInitDialog() {
  // The page has no finding and no values of its own.
  InitPage();
  FinishInit();
}

void iQuickOptions::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  if (LOWORD(*wParam) == kOpenButton && HIWORD(*wParam) == BN_CLICKED) {
    try {
      OpenFile();
    } catch (...) {
    }
    SetResult(0);
    return;
  }
  ::iQuickOptions::OnCommand(wParam, lParam);
}

HRESULT iQuickOptions::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

HRESULT iQuickOptions::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                EXCEPINFO *excep, IServiceProvider *caller) {
  if (id < kOpenFile || id > kCleanFile) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  return Guarded([&]() -> HRESULT {
    if (!filter) return E_FAIL;
    switch (id) {
      case kOpenFile: return OpenFile();
      case kSetSelection:
        // A script must pass four arguments, though their values are not read here.
        if (!params || params->cArgs < 4) return DISP_E_BADPARAMCOUNT;
        SetSelection();
        return result ? VariantSetInt(result, 0) : S_OK;
      default: {
        const HRESULT hr = CleanFile();
        // S_FALSE is no failure, so a script gets 0 even when there was nothing to merge.
        if (FAILED(hr)) return hr;
        return result ? VariantSetInt(result, 0) : S_OK;
      }
    }
  });
}

HRESULT iQuickOptions::OpenFile() {
  if (!filter) return E_FAIL;
  // A copy still open is kept, because a new one would lack the edits made in it.
  if (word.IsOpen(filter->ReviewCopy().c_str())) return S_OK;
  const std::u16string copy = filter->MakeReviewCopy();
  // Word missing leaves the copy unseen; the member did what it could.
  if (!copy.empty()) word.Open(copy.c_str());
  return S_OK;
}

HRESULT iQuickOptions::SetSelection() {
  if (!filter) return E_FAIL;
  return word.ActivateWindow();
}

HRESULT iQuickOptions::CleanFile() {
  if (!filter) return E_FAIL;
  const std::u16string copy = filter->ReviewCopy();
  // Unsaved edits must reach the disk first, since the merge reads the file by its path.
  if (word.IsOpen(copy.c_str())) word.SaveIfNeeded();
  if (!word.IsNewer()) return S_FALSE;
  const HRESULT hr = filter->MergeBack(word.Path().c_str());
  // A failed merge leaves the recorded time alone, so a later call tries again.
  if (FAILED(hr)) return hr;
  word.RecordWriteTime();
  return S_OK;
}

void iQuickOptions::AskOnClose() {
  if (!filter) return;
  if (word.IsOpen(filter->ReviewCopy().c_str())) word.SaveIfNeeded();
  if (!word.IsNewer()) return;
  ++questions;
  bMultiLangModule &texts = PairTexts();
  // Owned by the top-level window above the page and centred on it.
  HWND owner = hwnd ? OwnerWindow(hwnd) : nullptr;
  int answer = IDNO;
  {
    hkcCenterOnCreate centre(WM_CREATE, owner);
    answer = MessageBoxW(
        owner,
        texts.GetString(1010, u"The review copy was changed. Do you want to merge it back into the language files now?"),
        texts.GetString(1011, u"Merge review copy"), MB_YESNO | MB_ICONQUESTION);
  }
  // CleanFile has already recorded the write time when it returns S_OK.
  if (answer == IDYES && CleanFile() == S_OK) return;
  // Refused or failed: these changes are not asked about again.
  word.RecordWriteTime();
}

}  // namespace transit
