// The quick options of a spelling finding.
#include "quickopts.h"

#include <win32/user.h>
#include <win32/path.h>
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/strings.h"
#include "plugin.h"
#include "texts.h"

// Both entries lead to OnButton, which tells the two buttons apart by the identifier in wParam.
// The array's size is stated here and in the entry list, so a new command needs both changed.
MessageMap iSpellQuickOptions::map_{};
MessageMapEntry iSpellQuickOptions::entries_[2] = {
    MapEntry(MessageKey(kReplace, WM_COMMAND), &iSpellQuickOptions::OnButton),
    MapEntry(MessageKey(kRemove, WM_COMMAND), &iSpellQuickOptions::OnButton),
};

iSpellQuickOptions::iSpellQuickOptions() : iQuickOptions(&SpellTexts(), u"Hunspell", IDS_QUICK_TITLE) {
  LinkMessageMap(map_, entries_);
}

iSpellQuickOptions::~iSpellQuickOptions() {
  if (dictionary) dictionary->Release();
  if (suggestionList) suggestionList->Release();
}

// Only whether the host offers an error list is kept, not the list itself: the reference is
// released at once, and each later use asks for a new one. The flag is cleared first, so moving to
// a host without a list leaves Replace and Remove disabled in FillControls.
HRESULT iSpellQuickOptions::SetHost(IUnknown *newHost) {
  return Guarded([&] {
    biPropertyPage::SetHost(newHost);
    flags &= ~DWORD(kHasErrorList);
    if (IErrorList *list = HostErrorList()) {
      flags |= kHasErrorList;
      list->Release();
    }
    return S_OK;
  });
}

// CheckSegment calls this before it lets go of a page that somebody else still holds. The page
// lives on without host, dictionary or word, and with no suggestions left OnReplace has nothing to
// record.
void iSpellQuickOptions::Reset() {
  HFONT stock = static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT));
  sourceFont = targetFont = stock;
  biPropertyPage::SetHost(nullptr);
  flags &= ~DWORD(kHasErrorList);
  if (dictionary) dictionary->Release();
  dictionary = nullptr;
  suggestions.clear();
  word.clear();
}

void iSpellQuickOptions::SetFinding(const SEGMENT_DATA &segment, const ERROR_INFO &finding, bool source,
                                    const tArr<LENSTR> &words, UINT count, iDictionary *side) {
  // The new dictionary is referenced before the old one is released, since both may be the same
  // object. The page needs a reference of its own because CheckSegment drops its one right after
  // this call.
  if (side) side->AddRef();
  if (dictionary) dictionary->Release();
  dictionary = side;
  // kReplaced belongs to the previous finding; RefreshReplacement sets it again if the error list
  // has a replacement for this one.
  flags = (flags & ~DWORD(kSourceFinding | kReplaced)) | (source ? DWORD(kSourceFinding) : DWORD(0));
  word.clear();
  replacement.clear();
  bool positions = finding.flags & (source ? ERRINFO_SOURCERANGE : ERRINFO_TARGETRANGE);
  if (positions) {
    int32_t start = source ? finding.sourceStart : finding.targetStart;
    int32_t end = source ? finding.sourceEnd : finding.targetEnd;
    // The finding is one word or words joined by hyphens, from a word's start to a later
    // word's end ("AK-Beh\u00E4lter").
    const UINT n = count < words.Count() ? count : words.Count();
    // Example: "AK-Behälter" is cut into 0..2 and 3..11. For a finding 0..11 the outer loop stops
    // at the first word, the inner one finds end 11 at the second, and 11 characters are taken
    // from the first word's text, hyphen included. If no word starts or ends at the finding's
    // positions, the word stays empty and Refresh asks for no suggestions.
    for (UINT i = 0; i < n && word.empty(); ++i) {
      const LENSTR &w = words.Items()[i];
      if (static_cast<int32_t>(w.start) != start) continue;
      for (UINT j = i; j < n; ++j) {
        const LENSTR &e = words.Items()[j];
        if (static_cast<int32_t>(e.end) == end) {
          word.assign(w.text, e.end - w.start);
          break;
        }
      }
      break;
    }
  }
  HandOver(segment, finding);
  extraSource.clear();
  extraTarget.clear();
  if ((finding.flags & ERRINFO_SOURCEFILE) && finding.sourceFile) extraSource = finding.sourceFile;
  if ((finding.flags & ERRINFO_TARGETFILE) && finding.targetFile) extraTarget = finding.targetFile;
  info = dictionary ? std::u16string() : std::u16string(SpellText(IDS_NO_DICTIONARY));
  if (dictionary) {
    std::vector<std::u16string> opened = dictionary->OpenedPaths();
    if (!opened.empty()) info = PathFindFileNameW(opened[0].c_str());
  }
  // The replacement is looked up first because Refresh uses kReplaced and the replacement's text
  // to choose the selected suggestion and enable the controls.
  RefreshReplacement();
  Refresh();
}

// The same side, segment, range and detail number go into every look-up, addition and removal, so
// that they all mean the same finding; only the text differs. The record borrows its strings from
// the caller and from extraSource and extraTarget, so it must not outlive them or a change to
// them.
REPLACEMENT iSpellQuickOptions::Record(const WCHAR *text) const {
  const ERROR_INFO &finding = Error();
  bool source = flags & kSourceFinding;
  REPLACEMENT record{};
  record.size = sizeof(REPLACEMENT);
  record.kind = source ? 1 : 2;
  record.segment = finding.segment;
  record.key1 = source ? finding.sourceStart : finding.targetStart;
  record.key2 = source ? finding.sourceEnd : finding.targetEnd;
  record.text = text;
  record.key3 = (finding.flags & ERRINFO_PARAM) ? finding.param : -1;
  record.key4 = 0;
  record.keyId = CLSID_QVSpeller;
  record.sourceFile = extraSource.empty() ? nullptr : extraSource.c_str();
  record.targetFile = extraTarget.empty() ? nullptr : extraTarget.c_str();
  return record;
}

// This can set kReplaced but does not clear it, so a caller that expects the replacement to be
// gone clears the flag and the text beforehand. The text is copied while the list is still held.
void iSpellQuickOptions::RefreshReplacement() {
  IErrorList *list = HostErrorList();
  if (!list) return;
  REPLACEMENT record = Record(nullptr);
  if (list->FindReplacement(&record) == S_OK && record.text) {
    replacement = record.text;
    flags |= kReplaced;
  }
  flags |= kHasErrorList;
  list->Release();
}

void iSpellQuickOptions::UpdateSuggestionList() {
  // The host is asked once per window, even if it has no such service; OnNcDestroy resets the mark
  // so that the next window asks again.
  if (!suggestionListAsked) {
    suggestionListAsked = true;
    if (FAILED(QueryHostInterface(IID_ISuggestionList, reinterpret_cast<void **>(&suggestionList))))
      suggestionList = nullptr;
  }
  if (!suggestionList || !dictionary) return;
  if (suggestionList->Clear() != S_OK) return;
  for (size_t i = 0; i < suggestions.size(); ++i) {
    SUGGESTION_ITEM item{};
    item.size = sizeof(SUGGESTION_ITEM);
    item.flags = SUGGESTION_TEXT | SUGGESTION_WORD;
    item.kind = 1;
    item.text = suggestions[i].c_str();
    suggestionList->AddItem(static_cast<ULONG>(i), &item);
  }
}

void iSpellQuickOptions::SetColour(UINT id, COLORREF colour) {
  // The count stands for "not found": an identifier already in the array gets its colour
  // overwritten, a new one is appended.
  UINT at = controls.Count();
  for (UINT i = 0; i < controls.Count(); ++i)
    if (controls.Items()[i].id == id) at = i;
  if (at == controls.Count()) controls.SetSize(at + 1);
  controls.Items()[at] = _STYLED_CONTROL{id, colour};
}

COLORREF iSpellQuickOptions::LabelColour(UINT id) const {
  for (UINT i = 0; i < controls.Count(); ++i)
    if (controls.Items()[i].id == id) return controls.Items()[i].textColor;
  return 0;
}

void iSpellQuickOptions::Refresh() {
  suggestions = dictionary && !word.empty() ? dictionary->SuggestTexts(word.c_str(), static_cast<int>(word.size()))
                                            : std::vector<std::u16string>();
  UpdateSuggestionList();
  // The first suggestion is the default, and -1 leaves the combo box without a selection. A
  // recorded replacement that is among the suggestions takes precedence.
  selected = suggestions.empty() ? -1 : 0;
  if (flags & kReplaced)
    for (size_t i = 0; i < suggestions.size(); ++i)
      if (suggestions[i] == replacement) selected = static_cast<int>(i);
  SetColour(kCountLabel, suggestions.size() == 1 ? kOne : suggestions.empty() ? kNone : kMore);
  SetColour(kInfo, kNone);
  // SetFinding may run before the page has a window. The suggestions and colours are then ready,
  // and OnInitDialog calls this again to fill the controls.
  if (!hwnd) return;
  SetDlgItemTextW(hwnd, kInfo, info.c_str());
  SetFonts(sourceFont, targetFont);
  HWND box = GetDlgItem(hwnd, kSuggestions);
  SendMessageW(box, CB_RESETCONTENT, 0, 0);
  for (size_t i = 0; i < suggestions.size(); ++i) {
    LRESULT at = SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(suggestions[i].c_str()));
    // Each entry carries its index into suggestions, which ReadControls reads back, so the choice
    // does not depend on the entry's position in the box.
    if (at >= 0) SendMessageW(box, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
  }
  SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  WCHAR label[128] = {};
  WcsFormat(label, 128, SpellText(IDS_SUGGESTION_COUNT), static_cast<int>(suggestions.size()));
  SetDlgItemTextW(hwnd, kCountLabel, label);
  FillControls(hwnd);
}

// The fonts stay the caller's and are not deleted here. They are kept even without a window, as
// Refresh applies them once there is one.
void iSpellQuickOptions::SetFonts(HFONT source, HFONT target) {
  sourceFont = source;
  targetFont = target;
  if (!hwnd) return;
  HFONT font = (flags & kSourceFinding) ? sourceFont : targetFont;
  if (!font) return;
  for (UINT id : {kWord, kSuggestions})
    if (HWND control = GetDlgItem(hwnd, static_cast<int>(id))) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void iSpellQuickOptions::OnReplace() {
  IErrorList *list = HostErrorList();
  if (!list) return;
  if (hwnd) ReadControls(hwnd);
  if (selected >= 0 && static_cast<size_t>(selected) < suggestions.size()) {
    UINT counter = useCounter;
    // The record points into this copy, so its text stays valid even if suggestions is refilled
    // during AddReplacement. If useCounter has moved by the time the call returns, the result is
    // not read back into the page.
    std::u16string text = suggestions[static_cast<size_t>(selected)];
    REPLACEMENT record = Record(text.c_str());
    if (list->AddReplacement(&record) == S_OK && counter == useCounter) RefreshReplacement();
  }
  list->Release();
  if (hwnd) FillControls(hwnd);
}

void iSpellQuickOptions::OnRemoveReplacement() {
  if (!(flags & kReplaced)) return;
  IErrorList *list = HostErrorList();
  if (!list) return;
  UINT counter = useCounter;
  // A record without text takes the replacement back.
  REPLACEMENT record = Record(nullptr);
  if (list->AddReplacement(&record) == S_OK && counter == useCounter) {
    // Cleared before the look-up, which would set the flag again if the list still held a
    // replacement.
    flags &= ~DWORD(kReplaced);
    replacement.clear();
    RefreshReplacement();
  }
  list->Release();
  if (hwnd) FillControls(hwnd);
}

void iSpellQuickOptions::OnInitDialog() {
  InitPage();
  for (UINT id : {kWordLabel, kWord, kCountLabel, kSuggestions}) AddResizeItem(GetDlgItem(hwnd, static_cast<int>(id)), 7);
  AddResizeItem(GetDlgItem(hwnd, kReplace), 0x43);
  AddResizeItem(GetDlgItem(hwnd, kRemove), 0x16);
  AddResizeItem(GetDlgItem(hwnd, kInfo), 15);
  Refresh();
  FinishInit();
}

void iSpellQuickOptions::FillControls(HWND window) {
  if (!window) return;
  bool replaced = flags & kReplaced;
  bool withList = flags & kHasErrorList;
  SetDlgItemTextW(window, kWord, word.c_str());
  SetDlgItemTextW(window, kInfo, info.c_str());
  // Replace and Remove exclude each other: with three suggestions and an error list, the box and
  // Replace are enabled; once a replacement is recorded, only Remove is.
  EnableWindow(GetDlgItem(window, kSuggestions), !suggestions.empty() && !replaced);
  EnableWindow(GetDlgItem(window, kReplace), !replaced && withList && !suggestions.empty());
  EnableWindow(GetDlgItem(window, kRemove), replaced && withList);
}

void iSpellQuickOptions::ReadControls(HWND window) {
  if (!window) return;
  HWND box = GetDlgItem(window, kSuggestions);
  LRESULT at = box ? SendMessageW(box, CB_GETCURSEL, 0, 0) : -1;
  // Without a selection in the box, the earlier choice stays.
  if (at >= 0) selected = static_cast<int>(SendMessageW(box, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
}

void iSpellQuickOptions::OnNcDestroy() {
  // The suggestion list is held only as long as the window; the null keeps the destructor from
  // releasing it a second time.
  if (suggestionList) suggestionList->Release();
  suggestionList = nullptr;
  suggestionListAsked = false;
  iQuickOptions::OnNcDestroy();
}

void iSpellQuickOptions::OnButton(WPARAM *wParam, LPARAM *) {
  Guarded([&] {
    if (LOWORD(*wParam) == kReplace) OnReplace();
    if (LOWORD(*wParam) == kRemove) OnRemoveReplacement();
    return S_OK;
  });
}
