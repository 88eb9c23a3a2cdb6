// The plain-text filter's result page: the corrected copy in Word, a pair selected there,
// the clean-up and the question when the document closes.
#include "resultpage.h"

#include <iterator>
#include <win32/user.h>
#include "automation/dispargs.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/strings.h"
#include "textplugin.h"

namespace plaintext {

namespace {
// The controls that follow the page's size: the copy's name and the button that opens it.
constexpr bFilterResultPage::ANCHOR kAnchors[] = {{CResultPage::kFileEdit, 7}, {CResultPage::kOpenButton, 6}};
}  // namespace

CResultPage::CResultPage(iQVPlugIn *filter)
    : bFilterResultPage(u"qvtexti", PlainTextTexts(), kAnchors, std::size(kAnchors), kMembers), filter(filter) {}

CResultPage::~CResultPage() { word.End(); }


void CResultPage::Detach() {
  SetFileName(nullptr);
  filter = nullptr;
}

void CResultPage::SetFileName(const WCHAR *path) {
  fileName = path ? path : u"";
  // A shown page follows on its own thread; elsewhere it is filled when shown next.
  if (hwnd && GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId()) FillControls(hwnd);
}

const WCHAR *CResultPage::Title() { return PlainTextTexts().GetString(1002, u"Text Import"); }

void CResultPage::FillControls(HWND window) {
  if (window) SetDlgItemTextW(window, kFileEdit, fileName.c_str());
}

void CResultPage::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  if (LOWORD(*wParam) == kOpenButton && HIWORD(*wParam) == BN_CLICKED) {
    try {
      if (filter) OpenFile();
    } catch (...) {
    }
    SetResult(0);
    return;
  }
  biPropertyPage::OnCommand(wParam, lParam);
}

HRESULT CResultPage::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                              EXCEPINFO *excep, IServiceProvider *caller) {
  if (id < kOpenFile || id > kCleanFile) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  return Guarded([&]() -> HRESULT {
    if (!filter) return E_FAIL;
    switch (id) {
      case kOpenFile: return OpenFile();
      case kSetSelection:
        if (!params || params->cArgs < 4) return DISP_E_BADPARAMCOUNT;
        SetSelection(GetDispArgInt(0, params, 1), GetDispArgInt(1, params, 0));
        return result ? VariantSetInt(result, 1) : S_OK;
      default: {
        const bool replaced = CleanFile();
        if (!result) return S_OK;
        result->vt = VT_BOOL;
        result->boolVal = replaced ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
      }
    }
  });
}

bool CResultPage::CopyShown() const {
  return filter && !filter->CopyPath().empty() && word.IsOpen(filter->CopyPath().c_str());
}

HRESULT CResultPage::OpenFile() {
  if (!filter) return E_FAIL;
  if (CopyShown()) return S_OK;
  const std::u16string copy = filter->WriteCorrectedCopy();
  // Word missing or failing leaves the copy unseen; the member still did what it could.
  if (!copy.empty()) word.Open(copy.c_str());
  return S_OK;
}

void CResultPage::SetSelection(int side, int segment) {
  if (!filter || !word.Document()) return;
  int start = 0, end = 0;
  filter->SegmentRange(side, segment, start, end);
  word.Select(start, end);
}

bool CResultPage::CleanFile() {
  if (!filter) return false;
  if (CopyShown()) word.SaveIfNeeded();
  if (!word.IsNewer() || fileName.empty()) return false;
  if (filter->CleanUpFrom(word.Path().c_str()) != S_OK) return false;
  word.RecordWriteTime();
  return true;
}

void CResultPage::FinishCopy() {
  if (!filter) return;
  if (CopyShown()) word.SaveIfNeeded();
  if (!word.IsNewer()) return;
  ++questions;
  bMultiLangModule &texts = PlainTextTexts();
  const int answer = MessageBoxCentered(
      texts.GetString(1010, u"File was modified. Do you want to clean up the file now? Otherwise all changes are lost!"),
      texts.GetString(1011, u"Clean file"), MB_YESNO | MB_ICONQUESTION);
  if (answer == IDYES && CleanFile()) return;
  // Refused or failed: these changes are not asked about again.
  word.RecordWriteTime();
}

}  // namespace plaintext
