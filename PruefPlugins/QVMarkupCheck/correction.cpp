// The correction page of a tag finding.
#include "correction.h"

#include <algorithm>
#include "objects/guarded.h"
#include "plugin.h"

namespace {
// The text's characters from start up to end; characters past the text's end are skipped.
std::u16string Part(const std::u16string &text, LONG start, LONG end) {
  size_t from = static_cast<size_t>(std::max<LONG>(start, 0)), to = static_cast<size_t>(std::max<LONG>(end, 0));
  from = std::min(from, text.size());
  to = std::min(to, text.size());
  return to > from ? text.substr(from, to - from) : std::u16string();
}
}  // namespace

MessageMap iTagCorrection::map_{};
MessageMapEntry iTagCorrection::entries_[3] = {
    MapEntry(MessageKey(kReplace, WM_COMMAND), &iTagCorrection::OnButton),
    MapEntry(MessageKey(kUndo, WM_COMMAND), &iTagCorrection::OnButton),
    MapEntry(MessageKey(kTimer, WM_TIMER), &iTagCorrection::OnTick),
};

iTagCorrection::iTagCorrection(bMultiLangModule *texts) : iQuickOptions(texts) { LinkMessageMap(map_, entries_); }

void iTagCorrection::SetTexts(const std::u16string &replace, const std::u16string &with) {
  toReplace = replace;
  replacement = with;
  targetStart = targetEnd = sourceStart = sourceEnd = 0;
  mode = kNothing;
}

IErrorList *iTagCorrection::HostErrorList() {
  IErrorList *list = nullptr;
  if (FAILED(QueryHostInterface(IID_IErrorList, reinterpret_cast<void **>(&list)))) list = nullptr;
  return list;
}

IFrameSegmentDisplay *iTagCorrection::Display(bool target) {
  IFrameHost *frame = nullptr;
  if (FAILED(QueryHostInterface(IID_IFrameHost, reinterpret_cast<void **>(&frame))) || !frame) return nullptr;
  IFrameSegmentDisplay *display = nullptr;
  HRESULT hr = target ? frame->QueryTargetDisplay(IID_IFrameTargetDisplay, reinterpret_cast<void **>(&display))
                      : frame->QuerySourceDisplay(IID_IFrameSourceDisplay, reinterpret_cast<void **>(&display));
  frame->Release();
  return SUCCEEDED(hr) ? display : nullptr;
}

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

void iTagCorrection::ReadControls(HWND window) {
  if (window) KillTimer(window, kTimer);
}

void iTagCorrection::ReadSelections() {
  for (bool target : {false, true}) {
    IFrameSegmentDisplay *display = Display(target);
    if (!display) continue;
    LONG start = 0, end = 0;
    if (SUCCEEDED(display->GetSelection(&start, &end))) {
      (target ? targetStart : sourceStart) = start;
      (target ? targetEnd : sourceEnd) = end;
    }
    display->Release();
  }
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
