// The word lists page: seven file names of word lists, each with its file dialog.
#include "page_wordlists.h"

#include <new>
#include <string>
#include "dialogs/filedialog.h"
#include "lang/multilang.h"
#include "langdb.h"
#include "pages_rc.h"
#include "parsetable.h"
#include "parsetable_pages.h"
#include "wordlist_page.h"

namespace {
// Lets the user name seven word list files of a language and hangs nine editing pages below itself
// as children. The table kLists ties each edit control to its key in the language, and loading,
// saving and resizing all walk it. A browse button has the identifier of its edit plus one, which
// is how one handler serves all seven. Picked names stay in the edit controls until SaveSettings
// writes them. The user mode decides which children and controls are offered.
constexpr GUID kWordListsPageClsid = {0xCE66BA5F, 0x23A0, 0x1C8A, {0xB5, 0x32, 0xE6, 0x7B, 0x77, 0x04, 0xB7, 0xFA}};
const iParseTable_Page::Kind kWordListsPage{IDD_LANGPAGE_WORDLISTS, u"LangSettingsWordLists", IDS_LANGPAGE_WORDLISTS,
                                            &kWordListsPageClsid};

// The browse button is not stored: its identifier must be edit + 1, a rule that InitControls, the
// message map and Browse all rely on.
struct List {
  int edit;
  DWORD key;
};
// A new entry here also needs its button in the message map, or the button does nothing.
const List kLists[] = {
    {iParseTable_PageWordLists::kPrefixes, QVLT_PREFIXES},
    {iParseTable_PageWordLists::kSuffixes, QVLT_SUFFIXES},
    {iParseTable_PageWordLists::kNumbers, QVLT_NUMBERWORDS},
    {iParseTable_PageWordLists::kWeekdays, QVLT_WEEKDAYS},
    {iParseTable_PageWordLists::kMonths, QVLT_MONTHS},
    {iParseTable_PageWordLists::kNoTranslate, QVLT_UNTRANSLATABLES},
    {iParseTable_PageWordLists::kCaptions, QVLT_CAPTIONS},
};

std::u16string EditText(HWND edit) {
  int length = GetWindowTextLengthW(edit);
  if (length <= 0) return {};
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  int got = GetWindowTextW(edit, text.data(), length + 1);
  // Cut to the count really copied, which can be lower than the length reported beforehand.
  text.resize(static_cast<size_t>(got > 0 ? got : 0));
  return text;
}
}  // namespace

MessageMap iParseTable_PageWordLists::map_{};
MessageMapEntry iParseTable_PageWordLists::entries_[7] = {
    MapEntry(MessageKey(kPrefixes + 1, WM_COMMAND), &iParseTable_PageWordLists::Browse),
    MapEntry(MessageKey(kSuffixes + 1, WM_COMMAND), &iParseTable_PageWordLists::Browse),
    MapEntry(MessageKey(kNumbers + 1, WM_COMMAND), &iParseTable_PageWordLists::Browse),
    MapEntry(MessageKey(kWeekdays + 1, WM_COMMAND), &iParseTable_PageWordLists::Browse),
    MapEntry(MessageKey(kMonths + 1, WM_COMMAND), &iParseTable_PageWordLists::Browse),
    MapEntry(MessageKey(kNoTranslate + 1, WM_COMMAND), &iParseTable_PageWordLists::Browse),
    MapEntry(MessageKey(kCaptions + 1, WM_COMMAND), &iParseTable_PageWordLists::Browse),
};

iParseTable_PageWordLists::iParseTable_PageWordLists(iParseTable *languageObject)
    : iParseTable_Page(languageObject, kWordListsPage) {
  LinkMessageMap(map_, entries_);
  // The order must agree with the page constants that index children, such as kWeekdaysPage and
  // kMorphologyPage; otherwise the wrong page is switched on or off. A failed allocation leaves a
  // null entry, which is why each use of children tests the pointer.
  biPageEditWordList *made[kChildCount] = {
      new (std::nothrow) iPageEditWordList_Prefix(languageObject),
      new (std::nothrow) iPageEditWordList_Suffix(languageObject),
      new (std::nothrow) iPageEditWordList_Numbers(languageObject),
      new (std::nothrow) iPageEditWordList_Weekdays(languageObject),
      new (std::nothrow) iPageEditWordList_Months(languageObject),
      new (std::nothrow) iPageEditWordList_NonTranslating(languageObject),
      new (std::nothrow) iPageEditWordList_Captions(languageObject),
      new (std::nothrow) iPageEditWordList_Morphology(languageObject),
      new (std::nothrow) iPageEditWordList_Abbreviations(languageObject),
  };
  for (int i = 0; i < kChildCount; ++i) {
    children[i] = made[i];
    if (made[i]) AddChild(static_cast<INode *>(made[i]));
  }
}

iParseTable_PageWordLists::~iParseTable_PageWordLists() {
  for (biPageEditWordList *&child : children) {
    // The children are detached, not deleted, before the pointers are dropped.
    if (child) child->Detach();
    child = nullptr;
  }
}

HRESULT iParseTable_PageWordLists::SetHost(IUnknown *newHost) {
  biPropertyPage::SetHost(newHost);
  // The morphology page is offered from user mode 2 upwards; without a host its state stays as it
  // was.
  if (newHost && children[kMorphologyPage]) children[kMorphologyPage]->SetAvailable(UserMode() > 1);
  return S_OK;
}

void iParseTable_PageWordLists::InitControls() {
  for (const List &list : kLists) {
    AddResizeItem(Control(list.edit), 7);
    AddResizeItem(Control(list.edit + 1), 6);
  }
  // Only user mode 0 goes on: it loses the weekday and month pages together with their edits,
  // buttons and labels. The hidden edits remain in kLists, so they are still loaded and saved with
  // the rest.
  if (UserMode() != 0) return;
  for (int page : {int(kWeekdaysPage), int(kMonthsPage)})
    if (children[page]) children[page]->SetAvailable(FALSE);
  for (int control : {int(kWeekdays), kWeekdays + 1, int(kMonths), kMonths + 1, int(kWeekdaysLabel), int(kMonthsLabel)})
    if (HWND window = Control(control)) ShowWindow(window, SW_HIDE);
}

HRESULT iParseTable_PageWordLists::LoadSettings(IParseTable *given) try {
  if (!given || !language) return S_FALSE;
  // Runs before the window test, because the child pages need their tables even when this page has
  // no window; the result is then S_FALSE and valuesLoaded is not set.
  for (biPageEditWordList *child : children)
    if (child) child->AttachTable();
  if (!hwnd || !IsWindow(hwnd)) return S_FALSE;
  for (const List &list : kLists) ShowText(list.edit, list.key, u"");
  valuesLoaded = 1;
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

HRESULT iParseTable_PageWordLists::SaveSettings(IParseTable *given) try {
  // The names live only in the edit controls, so without a window there is nothing to write.
  if (!given || !language || !hwnd || !IsWindow(hwnd)) return S_FALSE;
  for (const List &list : kLists) PutText(list.edit, list.key);
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

void iParseTable_PageWordLists::Browse(WPARAM *wParam, LPARAM *) try {
  // From the button back to its edit: kMonths + 1 gives kMonths.
  int edit = static_cast<int>(LOWORD(*wParam)) - 1;
  HWND editWindow = Control(edit);
  if (!editWindow) return;
  std::u16string folder = LanguageSettingsFolder(host);
  CFileOpen dialog(static_cast<IUnknown *>(static_cast<IHostDepends *>(this)));
  dialog.SetOwner(hwnd);
  if (!folder.empty()) dialog.SetInitialFolder(folder.c_str());
  // The edit's present text picks the starting file, whether it is a full path or a name relative
  // to the folder.
  std::u16string initial = InitialDialogFile(EditText(editWindow), folder);
  if (!initial.empty()) dialog.SetInitialPath(initial.c_str());
  dialog.SetFilter(TranslateString(LanguageTexts().GetString(IDS_ALLFILES_FILTER, u"all files|*.*|"), u"parser"));
  if (dialog.DoModal() != 1) return;
  std::u16string chosen = dialog.GetSelectedFile(0);
  if (chosen.empty()) return;
  // Only the edit changes here; cancelling or an empty result has already returned and left it
  // alone.
  SetWindowTextW(editWindow, StoredFileName(chosen, folder).c_str());
} catch (const std::bad_alloc &) {
}
