// The correction page of a tag finding.
#include "correction.h"

#include <algorithm>
#include "objects/guarded.h"
#include "plugin.h"

// Lets the user correct a tag finding: two edits are filled, a timer polls the selections of the
// source and target displays, and replacement records go to the host's error list. SetTexts has to
// run before the dialog opens, because OnInitDialog shows the stored texts. The target range and
// the mode are shared state: ReadSelections refreshes them on the timer, and Replace and Undo
// build their records from them.
MessageMap iTagCorrection::map_{};
MessageMapEntry iTagCorrection::entries_[3] = {
    MapEntry(MessageKey(kReplace, WM_COMMAND), &iTagCorrection::OnButton),
    MapEntry(MessageKey(kUndo, WM_COMMAND), &iTagCorrection::OnButton),
    MapEntry(MessageKey(kTimer, WM_TIMER), &iTagCorrection::OnTick),
};

iTagCorrection::iTagCorrection(bMultiLangModule *texts) : iQuickOptions(texts) { LinkMessageMap(map_, entries_); }

// CheckSegment may reuse a page for another finding, so the ranges and mode left from the earlier
// one are cleared.
void iTagCorrection::SetTexts(const std::u16string &replace, const std::u16string &with) {
  toReplace = replace;
  replacement = with;
  targetStart = targetEnd = sourceStart = sourceEnd = 0;
  mode = kNothing;
}

// The record merely points at text, so the buffer must live until the call that takes the record
// returns. Text is null for the lookup in OnInitDialog and for Undo.
REPLACEMENT iTagCorrection::Record(LONG start, LONG end, const WCHAR *text) const {
  REPLACEMENT record{};
  record.size = sizeof(REPLACEMENT);
  record.kind = REPLACE_TARGET;
  record.segment = static_cast<int32_t>(Segment().index);
  record.key1 = start;
  record.key2 = end;
  record.text = text;
  record.key3 = kReplaceCode;
  record.keyId = CLSID_QVMarkupCheck;
  return record;
}

void iTagCorrection::OnInitDialog() {
  InitPage();
  SetDlgItemTextW(hwnd, kToReplace, toReplace.c_str());
  SetDlgItemTextW(hwnd, kReplacement, replacement.c_str());
  for (UINT id : {kToReplace, kReplacement, kGroup}) AddResizeItem(GetDlgItem(hwnd, static_cast<int>(id)), 1 | 2 | 4);
  targetStart = targetEnd = sourceStart = sourceEnd = 0;
  if (IErrorList *list = HostErrorList()) {
    // The lookup goes out with an empty range; on S_OK the keys are read back as the range to
    // select in the target.
    REPLACEMENT record = Record(0, 0, nullptr);
    if (list->FindReplacement(&record) == S_OK) {
      targetStart = record.key1;
      targetEnd = record.key2;
      if (IFrameSegmentDisplay *display = Display(true)) {
        display->SetSelection(targetStart, targetEnd);
        display->Release();
      }
    }
    list->Release();
  }
  SetTimer(hwnd, kTimer, 100, nullptr);
  FinishInit();
}

void iTagCorrection::FillControls(HWND) {}

// Takes nothing from the edits; it stops the polling that OnInitDialog started.
void iTagCorrection::ReadControls(HWND window) {
  if (window) KillTimer(window, kTimer);
}

void iTagCorrection::ReadSelections() {
  ReadSelection(false, sourceStart, sourceEnd);
  ReadSelection(true, targetStart, targetEnd);
  // An end of 0 counts as no selection and leaves the edit and mode alone. With a selection in
  // both displays the source is tested last, so mode ends as kSource.
  if (targetEnd != 0) {
    if (hwnd) SetDlgItemTextW(hwnd, kToReplace, Part(TargetText(), targetStart, targetEnd).c_str());
    mode = kTarget;
  }
  if (sourceEnd != 0) {
    if (hwnd) SetDlgItemTextW(hwnd, kReplacement, Part(SourceText(), sourceStart, sourceEnd).c_str());
    mode = kSource;
  }
}

void iTagCorrection::Replace() {
  IErrorList *list = HostErrorList();
  if (!list) return;
  // Without a window the text from SetTexts is used, cut to 255 characters so that the zeroed
  // buffer stays terminated.
  WCHAR text[256] = {};
  if (hwnd)
    GetDlgItemTextW(hwnd, kReplacement, text, 256);
  else
    std::copy_n(replacement.begin(), std::min<size_t>(replacement.size(), 255), text);
  const ERROR_INFO &finding = Error();
  REPLACEMENT record = mode == kTarget ? Record(targetStart, targetEnd, text)
                                       : Record(finding.targetStart, finding.targetEnd, text);
  list->AddReplacement(&record);
  list->Release();
}

void iTagCorrection::Undo() {
  IErrorList *list = HostErrorList();
  if (!list) return;
  REPLACEMENT record = Record(targetStart, targetEnd, nullptr);
  list->AddReplacement(&record);
  list->Release();
}

void iTagCorrection::OnButton(WPARAM *wParam, LPARAM *) {
  Guarded([&] {
    if (LOWORD(*wParam) == kReplace) Replace();
    if (LOWORD(*wParam) == kUndo) Undo();
    return S_OK;
  });
}

void iTagCorrection::OnTick(WPARAM *, LPARAM *) {
  Guarded([&] {
    ReadSelections();
    return S_OK;
  });
}
