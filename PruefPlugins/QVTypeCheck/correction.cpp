// The correction page of a typography finding.
#include "correction.h"

#include <cstring>
#include "objects/guarded.h"
#include "plugin.h"
#include "texts.h"

// A timer polls the selections in the host's two segment displays and copies them into the page's
// two text fields, while mode remembers which display was taken last. The buttons turn the field
// contents into a replacement record and hand it to the host's error list. Both messages arrive
// through the static map that the constructor links. The field texts live in the controls while
// the window exists and in two strings otherwise, so they outlast the dialog.
MessageMap iTypoCorrection::map_{};
MessageMapEntry iTypoCorrection::entries_[3] = {
    MapEntry(MessageKey(kReplace, WM_COMMAND), &iTypoCorrection::OnButton),
    MapEntry(MessageKey(kUndo, WM_COMMAND), &iTypoCorrection::OnButton),
    MapEntry(MessageKey(kTimer, WM_TIMER), &iTypoCorrection::OnTick),
};

iTypoCorrection::iTypoCorrection()
    : iQuickOptions(&TypoTexts(), u"qvtypo", IDS_TYPO_GROUP, u"/plugindlg.htm#ErrorPage2") {
  LinkMessageMap(map_, entries_);
}

// Resetting mode makes Replace use the finding's own range until a target selection is read.
void iTypoCorrection::Bind(const SEGMENT_DATA &segment, const ERROR_INFO &info) {
  HandOver(segment, info);
  mode = kNothing;
}

// An id other than kToReplace falls to the replacement text. Both branches give at most 256
// characters.
std::u16string iTypoCorrection::Field(UINT id) const {
  if (hwnd) {
    WCHAR text[kFieldLength + 1] = {};
    // The count includes the terminating null, hence the extra element in the buffer.
    GetDlgItemTextW(hwnd, static_cast<int>(id), text, kFieldLength + 1);
    return text;
  }
  const std::u16string &kept = id == kToReplace ? toReplace : replacement;
  return kept.substr(0, kFieldLength);
}

void iTypoCorrection::SetField(UINT id, const std::u16string &text) {
  (id == kToReplace ? toReplace : replacement) = text;
  if (hwnd) SetDlgItemTextW(hwnd, static_cast<int>(id), text.c_str());
}

void iTypoCorrection::SetReplacement(const std::u16string &text) { SetField(kReplacement, text); }

// Every field the page does not name keeps all bits set, as the error list's readers of
// these records expect; the owner is this check and the file names are left empty, so
// that the record belongs to the list's current document.
REPLACEMENT iTypoCorrection::Record(LONG start, LONG end, const WCHAR *text) const {
  REPLACEMENT record;
  std::memset(&record, 0xFF, sizeof record);
  record.size = sizeof(REPLACEMENT);
  record.kind = REPLACE_TARGET;
  record.segment = Error().segment;
  record.key1 = start;
  record.key2 = end;
  // Only the pointer is stored, so the caller's string must outlive the record's use.
  record.text = text;
  record.keyId = CLSID_QVTypeCheck;
  record.sourceFile = nullptr;
  record.targetFile = nullptr;
  return record;
}

void iTypoCorrection::OnInitDialog() {
  InitPage();
  SetDlgItemTextW(hwnd, kToReplace, toReplace.c_str());
  SetDlgItemTextW(hwnd, kReplacement, replacement.c_str());
  for (UINT id : {kToReplace, kReplacement, kGroup}) AddResizeItem(GetDlgItem(hwnd, static_cast<int>(id)), 1 | 2 | 4);
  // The timer id is also the key under which the map finds OnTick, which then runs about every 100
  // ms.
  SetTimer(hwnd, kTimer, 100, nullptr);
  FinishInit();
}

void iTypoCorrection::FillControls(HWND) {}

void iTypoCorrection::ReadControls(HWND window) {
  if (!window) return;
  // Stopped first, so that no later tick replaces the texts being kept.
  KillTimer(window, kTimer);
  toReplace = Field(kToReplace);
  replacement = Field(kReplacement);
}

void iTypoCorrection::ReadSelections() {
  LONG start = 0, end = 0;
  if (ReadSelection(true, start, end) && end != 0) {
    targetStart = start, targetEnd = end;
    SetField(kToReplace, Part(TargetText(), start, end));
    mode = kTarget;
  }
  // Read second, so mode ends as kSource when both displays have a selection.
  if (ReadSelection(false, start, end) && end != 0) {
    sourceStart = start, sourceEnd = end;
    SetField(kReplacement, Part(SourceText(), start, end));
    mode = kSource;
  }
}

void iTypoCorrection::Hand(LONG start, LONG end, const std::u16string &text) {
  IErrorList *list = HostErrorList();
  if (!list) return;
  REPLACEMENT record = Record(start, end, text.c_str());
  list->AddReplacement(&record);
  list->Release();
}

void iTypoCorrection::Replace() {
  const ERROR_INFO &finding = Error();
  // Only a target selection supplies its own range; in the other modes the finding's range is
  // replaced.
  if (mode == kTarget)
    Hand(targetStart, targetEnd, Replacement());
  else
    Hand(finding.targetStart, finding.targetEnd, Replacement());
}

void iTypoCorrection::Undo() { Hand(Error().targetStart, Error().targetEnd, ToReplace()); }

void iTypoCorrection::OnButton(WPARAM *wParam, LPARAM *) {
  Guarded([&] {
    if (LOWORD(*wParam) == kReplace) Replace();
    if (LOWORD(*wParam) == kUndo) Undo();
    return S_OK;
  });
}

void iTypoCorrection::OnTick(WPARAM *, LPARAM *) {
  Guarded([&] {
    ReadSelections();
    return S_OK;
  });
}
