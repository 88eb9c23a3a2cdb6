// The dictionary page and the file names the word lists and dictionary pages keep.
#include "page_wordbooks.h"

#include <new>
#include <interfaces/drawframe.h>
#include "broker.h"
#include "dialogs/filedialog.h"
#include "lang/multilang.h"
#include "langdb.h"
#include "objects/paths.h"
#include "objects/profile.h"
#include "pages_rc.h"
#include "parsetable.h"
#include "parsetable_pages.h"
#include "windows/dlgtemplate.h"

namespace {
// Edits the single dictionary name that a language keeps as an extra value, and turns chosen paths
// into short names and back. A row dialog laid over the page calls back into OnRowControl,
// OnExchange and OnRowCommand, and texts[0] is the store between its edit control and the
// language. Loading runs from the language to texts[0] and then to the edit; saving runs the other
// way, so the edit must be read into texts before SaveSettings writes it. The folder and file name
// functions are also called by the word lists page.
constexpr GUID kWordBooksPageClsid = {0xFED30CB4, 0x90B6, 0xF3B9, {0xB1, 0xF5, 0xFF, 0x6E, 0x1B, 0xFC, 0xB9, 0x07}};
const iParseTable_Page::Kind kWordBooksPage{IDD_LANGPAGE_WORDBOOKS, u"LangSettingsWordbooks", IDS_LANGPAGE_WORDBOOKS,
                                            &kWordBooksPageClsid};
constexpr WCHAR kDictionaryValue[] = u"Hunspell.dictionary";

bool Exists(const std::u16string &path) {
  return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Narrower than Exists: a directory fails here, as do a missing path and an empty string.
bool IsFile(const std::u16string &path) {
  DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::u16string EditText(HWND edit) {
  int length = GetWindowTextLengthW(edit);
  if (length <= 0) return {};
  // One character more than the reported length, because GetWindowTextW counts the terminator in
  // its limit.
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  int got = GetWindowTextW(edit, text.data(), length + 1);
  // The reported length may exceed what is really copied, so the string is cut to the count
  // returned; a failed read gives an empty string.
  text.resize(static_cast<size_t>(got > 0 ? got : 0));
  return text;
}
}  // namespace

// ---- file names ----

std::u16string LanguageSettingsFolder(IUnknown *host) {
  IProfileW *profile = nullptr;
  // Without a host or a profile the result is empty, and callers must test for that before using
  // it as a folder.
  if (!host || QueryHostProfile(host, &profile) != S_OK || !profile) return {};
  std::u16string folder = ReadProfilePath(profile, u"LanguageSettings", 516);
  profile->Release();
  return folder;
}

// Finds the file a dialog should open on. A text that exists as it stands is used directly,
// otherwise it is looked up below the folder: "en.dic" with "D:\Lang" becomes "D:\Lang/en.dic". An
// empty text ends up naming the folder itself, which IsFile turns down, so the result is empty.
std::u16string InitialDialogFile(const std::u16string &text, const std::u16string &folder) {
  std::u16string path = text;
  if (!Exists(text)) {
    path = folder;
    bool separated = (!folder.empty() && IsPathSeparator(folder.back())) || (!text.empty() && IsPathSeparator(text.front()));
    if (!separated) path += u'/';
    path += text;
  }
  return IsFile(path) ? path : std::u16string();
}

// Shortens a file below the folder to its relative name, which InitialDialogFile can resolve
// again. With the folder "D:\Lang" (7 characters) and "d:\lang\en.dic", position 7 is a separator
// and the first 7 characters match without regard to case, so "en.dic" is left.
// "D:\Language\en.dic" has a "u" at position 7 and stays whole.
std::u16string StoredFileName(const std::u16string &chosen, const std::u16string &folder) {
  size_t n = folder.size();
  if (n && chosen.size() > n && IsPathSeparator(chosen[n]) && CompareStringOrdinal(chosen.c_str(), static_cast<int>(n),
                                                                           folder.c_str(), static_cast<int>(n), TRUE) ==
                                                              CSTR_EQUAL)
    return chosen.substr(n + 1);
  return chosen;
}

// ---- the dictionary page ----

iParseTable_WordBooks::iParseTable_WordBooks(iParseTable *languageObject)
    : iParseTable_Page(languageObject, kWordBooksPage) {}

iParseTable_WordBooks::~iParseTable_WordBooks() {
  // The row dialog must stop calling this page before its window goes: texts is declared after
  // rows and is therefore destroyed first.
  rows.SetNotify(nullptr);
  if (HWND window = rows.GetHwnd()) DestroyWindow(window);
}

HRESULT iParseTable_WordBooks::SetHost(IUnknown *newHost) {
  // CLR_INVALID is what the rows receive when there is no host, no frame object or no colour from
  // it.
  COLORREF background = CLR_INVALID;
  IDrawFrame *frame = nullptr;
  if (newHost && SUCCEEDED(ObjectQueryInterface(newHost, IID_IDrawFrame, reinterpret_cast<void **>(&frame))) &&
      frame) {
    DWORD key = COLOR_BTNFACE;
    if (frame->GetFrameMetrics(DFM_FILLCOLOR, &key, &background, sizeof background) != S_OK) background = CLR_INVALID;
    frame->Release();
  }
  rows.SetBackgroundColor(background);
  biPropertyPage::SetHost(newHost);
  return S_OK;
}

void iParseTable_WordBooks::InitControls() {
  DWORD size = 0;
  const void *rowTemplate = LanguageTexts().LoadDialogTemplate(IDD_LANGROW_DICTIONARY, &size);
  if (!rowTemplate) return;
  tArr<BYTE> copy;
  const DLGTEMPLATE *withFont = ApplyHostFontToTemplate(this, rowTemplate, size, copy);
  // The sink is set before the dialog and its row are created, so that OnRowControl can set up the
  // controls of the new row.
  rows.SetNotify(this);
  if (!withFont || !rows.CreateFrom(hwnd, withFont)) return;
  for (UINT id : {UINT(kLabel), UINT(kPath), UINT(kOpen)}) rows.AddTemplateId(id);
  rows.AddRow(0, 8);
  RECT client{};
  GetClientRect(hwnd, &client);
  SetWindowPos(rows.GetHwnd(), nullptr, 0, 0, client.right, client.bottom, SWP_NOZORDER | SWP_SHOWWINDOW);
  AddResizeItem(rows.GetHwnd(), 15);
  RowExchange exchange;
  exchange.kind = kArrayToEdit;
  rows.ForEachRowControl(0, 0, &exchange);
}

void iParseTable_WordBooks::FillControls(HWND) {
  // Loading comes first because the exchange below copies from texts, not from the language.
  LoadSettings(language);
  if (!rows.GetHwnd()) return;
  RowExchange exchange;
  exchange.kind = kArrayToEdit;
  rows.ForEachRowControl(0, 0, &exchange);
}

void iParseTable_WordBooks::ReadControls(HWND) {
  RowExchange exchange;
  exchange.kind = kEditToArray;
  // Typed text reaches texts only through this exchange; SaveSettings alone would write the older
  // value.
  rows.ForEachRowControl(0, 0, &exchange);
  SaveSettings(language);
}

HRESULT iParseTable_WordBooks::LoadSettings(IParseTable *given) try {
  // The argument is only tested for null; the value is read from the page's own language object.
  if (!given || !language || !hwnd || !IsWindow(hwnd)) return S_FALSE;
  ULONG size = 0;
  // A first call without a buffer asks for the size; the second one fetches the text into a buffer
  // with two characters to spare.
  language->GetExtraText(kDictionaryValue, nullptr, &size);
  std::u16string text(static_cast<size_t>(size) + 2, u'\0');
  ULONG room = size + 2;
  if (SUCCEEDED(language->GetExtraText(kDictionaryValue, text.data(), &room)))
    text.resize(room);
  else
    text.clear();
  // An unreadable value replaces the old text with an empty one, so no name from an earlier load
  // stays on show.
  if (texts.empty()) texts.emplace_back();
  texts[0] = text;
  valuesLoaded = 1;
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

HRESULT iParseTable_WordBooks::SaveSettings(IParseTable *given) try {
  if (!given || !language || !hwnd || !IsWindow(hwnd)) return S_FALSE;
  // Writes what texts holds and does not look at the edit; with no entry yet, an empty name is
  // stored.
  std::u16string path = texts.empty() ? std::u16string() : texts[0];
  return SUCCEEDED(language->SetExtra(1, kDictionaryValue, path.c_str(), static_cast<int>(path.size()))) ? S_OK
                                                                                                          : E_FAIL;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

void iParseTable_WordBooks::OnRowControl(bDlgMultiLineRes *dialog, int row, UINT templateId, HWND window) {
  switch (templateId) {
    case kLabel:
      if (row == 0) SetWindowTextW(window, LanguageTexts().GetString(IDS_HUNSPELL_DICTIONARY, u"Hunspell dictionary"));
      dialog->AddItem(window, 3);
      break;
    case kPath:
      dialog->AddItem(window, 7);
      break;
    case kOpen:
      dialog->AddItem(window, 6);
      break;
    default:
      break;
  }
}

// Moves text for one row. The two text kinds carry it in the exchange itself and leave texts
// alone, while the two array kinds use the entry of texts with the row's index. A negative row has
// to be refused, as the cast to size_t would make it a huge index.
void iParseTable_WordBooks::OnExchange(bDlgMultiLineRes *, int row, UINT templateId, HWND window,
                                       RowExchange *exchange) try {
  if (templateId != kPath || !exchange || row < 0) return;
  size_t at = static_cast<size_t>(row);
  switch (exchange->kind) {
    case kTextToEdit:
      SetWindowTextW(window, exchange->text.c_str());
      break;
    case kEditToText:
      exchange->text = EditText(window);
      exchange->length = static_cast<int>(exchange->text.size());
      break;
    case kArrayToEdit:
      // A row without an entry shows an empty edit instead of reading past the end.
      SetWindowTextW(window, at < texts.size() ? texts[at].c_str() : u"");
      break;
    case kEditToArray:
      // Grows the vector on demand: storing row 2 into an empty one makes three entries, the first
      // two empty.
      if (texts.size() <= at) texts.resize(at + 1);
      texts[at] = EditText(window);
      break;
    default:
      break;
  }
} catch (const std::bad_alloc &) {
}

void iParseTable_WordBooks::OnRowCommand(int row, UINT templateId, WPARAM wParam, LPARAM) try {
  if (row != 0 || templateId != kOpen || HIWORD(wParam) != BN_CLICKED) return;
  // The dialog starts from what the edit shows now, including typing not yet read into texts.
  RowExchange current;
  current.kind = kEditToText;
  rows.ForEachRowControl(0, 0, &current);
  std::u16string chosen;
  if (!ChooseDictionary(current.text, &chosen)) return;
  if (texts.empty()) texts.emplace_back();
  // Both texts and the edit take the new name, so they agree at once; the language gets it only
  // when SaveSettings runs.
  texts[0] = chosen;
  RowExchange shown;
  shown.kind = kTextToEdit;
  shown.text = chosen;
  rows.ForEachRowControl(0, 0, &shown);
} catch (const std::bad_alloc &) {
}

// Cancelling or an empty result returns false and leaves the output untouched, so the caller keeps
// its present name.
bool iParseTable_WordBooks::ChooseDictionary(const std::u16string &text, std::u16string *chosen) {
  std::u16string folder = LanguageSettingsFolder(host);
  CFileOpen dialog(static_cast<IUnknown *>(static_cast<IHostDepends *>(this)));
  dialog.SetOwner(hwnd);
  if (!folder.empty()) dialog.SetInitialFolder(folder.c_str());
  std::u16string initial = InitialDialogFile(text, folder);
  if (!initial.empty()) dialog.SetInitialPath(initial.c_str());
  dialog.SetFilter(LanguageTexts().GetString(IDS_DICTIONARY_FILTER, u"Hunspell dictionary|*.dic||"));
  if (dialog.DoModal() != 1) return false;
  std::u16string result = dialog.GetSelectedFile(0);
  if (result.empty()) return false;
  // The same folder serves for opening and for shortening, so a file picked below it is kept by
  // its relative name.
  if (chosen) *chosen = StoredFileName(result, folder);
  return true;
}
