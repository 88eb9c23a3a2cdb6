// The dictionary editor's work apart from its window.
#include "dicedit.h"

#include <cstring>
#include <new>
#include <win32/dialog.h>
#include <win32/file.h>
#include <win32/module.h>
#include <win32/process.h>
#include <win32/user.h>
#include "texts.h"

namespace {
// A path counts only when it names a file: a directory of that name is refused just like a path
// whose attributes cannot be read.
bool FileExists(const std::u16string &path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Folds only A to Z, so "German.dic" starts with "GER" while "Ä" and "ä" stay different. An empty
// start matches every text, so a caller to whom that matters must test for it first.
bool StartsWithNoCase(const std::u16string &text, const std::u16string &start) {
  if (start.size() > text.size()) return false;
  for (size_t i = 0; i < start.size(); ++i) {
    char16_t a = text[i], b = start[i];
    if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 32);
    if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b + 32);
    if (a != b) return false;
  }
  return true;
}

size_t LastSeparator(const std::u16string &path) { return path.find_last_of(u"\\/"); }
}  // namespace

// "C:\dic\de.dic" gives "C:\dic". The separator itself is cut off, so "C:\de.dic" gives "C:"
// without its backslash.
std::u16string FolderOfPath(const std::u16string &path) {
  size_t at = LastSeparator(path);
  return at == std::u16string::npos ? std::u16string() : path.substr(0, at);
}

iDictionaryEditor::iDictionaryEditor(const std::u16string &folder, IUnknown *pageHost, IUnknown *owningPlugin)
    : biPropertyPage(u"dicted"), dictionaryFolder(folder), plugin(owningPlugin) {
  LinkMessageMap(map_, entries_);
  if (plugin) plugin->AddRef();
  undo = new iUndo();
  undoHost = new iUndoHost(this);
  undo->SetTarget(static_cast<bUnk *>(undoHost));
  events = new WORDLIST(this);
  MakeFont();
  if (pageHost) biPropertyPage::SetHost(pageHost);
}

iDictionaryEditor::~iDictionaryEditor() {
  // The word list goes first, while the event sink and the dictionary it works with still exist.
  ReleaseWordList();
  if (HWND window = tabPage ? tabPage->GetHwnd() : nullptr; window && IsWindow(window)) DestroyWindow(window);
  delete tabPage;
  if (font) DeleteObject(font);
  if (plugin) plugin->Release();
  // Cut clears the sink's pointer to the editor before the reference is given up: whoever still
  // holds the sink can report a selection later, and it then finds no editor to write to.
  events->Cut();
  events->Release();
  undo->SetTarget(nullptr);
  undo->Release();
  undoHost->SetTarget(nullptr);
  undoHost->Release();
  if (dictionary) dictionary->Release();
}

const std::u16string &iDictionaryEditor::GetDictionaryFolder() {
  if (dictionaryFolder.empty()) {
    WCHAR program[1024] = {};
    DWORD n = GetModuleFileNameW(nullptr, program, 1024);
    // A result of 1024 means the path was cut to fit the buffer, so it is not used. The folder
    // then stays empty and the next call tries again; once found, it is kept.
    if (n > 0 && n < 1024) dictionaryFolder = FolderOfPath(std::u16string(program, n));
  }
  return dictionaryFolder;
}

void iDictionaryEditor::CloseDictionary() {
  // The list lets go of the data before the dictionary is released, and the undo steps are cleared
  // because they belong to the dictionary being closed.
  if (wordList) wordList->SetData(nullptr);
  if (dictionary) dictionary->Release();
  dictionary = nullptr;
  undo->Clear();
}

int iDictionaryEditor::OpenDictionary(const std::u16string &path) {
  if (path == dictionaryFile) return 1;
  // Asked before anything is closed, so Cancel leaves the present dictionary, its list and its
  // undo steps as they were.
  if (!AskSave()) return 0;
  CloseDictionary();
  if (!FileExists(path)) {
    dictionaryFile = path;
    return 0;
  }
  dictionary = new (std::nothrow) iDictionaryData();
  if (!dictionary) return 0;
  if (FAILED(dictionary->Load(path))) return 0;
  ++reloads;
  dictionary->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
  RefreshWordList();
  dictionaryFile = path;
  dictionaryFolder = FolderOfPath(path);
  return 1;
}

// Runs like OpenDictionary with Create in place of Load, but has no early return for the path that
// is already open.
int iDictionaryEditor::NewDictionary(const std::u16string &path) {
  if (!AskSave()) return 0;
  CloseDictionary();
  dictionary = new (std::nothrow) iDictionaryData();
  if (!dictionary) return 0;
  if (FAILED(dictionary->Create(path))) return 0;
  ++reloads;
  dictionary->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
  RefreshWordList();
  dictionaryFile = path;
  dictionaryFolder = FolderOfPath(path);
  return 1;
}

// Whoever replaces the dictionary must call this first. No returns 1 like a successful save, but
// leaves the changes in memory, where closing the dictionary then drops them.
int iDictionaryEditor::AskSave() {
  if (!IsDirty()) return 1;
  // Over the window centred on it; without a window owned by the owner given.
  const UINT style = MB_YESNOCANCEL | MB_ICONQUESTION;
  int answer = hwnd ? MessageBoxCentered(SpellText(IDS_SAVE_QUESTION), SpellText(IDS_SAVE_CAPTION), style)
                    : MessageBoxW(owner, SpellText(IDS_SAVE_QUESTION), SpellText(IDS_SAVE_CAPTION), style);
  if (answer == IDCANCEL) return 0;
  // Yes with a save that failed keeps the editor open with its changes.
  if (answer == IDYES && FAILED(SaveDictionary())) return 0;
  return 1;
}

HRESULT iDictionaryEditor::SaveDictionary() {
  // S_FALSE is a success code, so AskSave does not take a missing dictionary for a failed save.
  if (!dictionary) return S_FALSE;
  return dictionary->Save();
}

// Words go in through the undo stack, so that Undo can take them back. An empty word or a missing
// dictionary gives S_FALSE and adds no step.
HRESULT iDictionaryEditor::AddWord(const std::u16string &word) {
  if (!dictionary || word.empty()) return S_FALSE;
  return AddWordWithUndo(dictionary, undo, word);
}

HRESULT iDictionaryEditor::Undo() { return CanUndo() ? undo->Undo() : S_FALSE; }
HRESULT iDictionaryEditor::Redo() { return CanRedo() ? undo->Redo() : S_FALSE; }

HRESULT iDictionaryEditor::Apply() {
  // After No the page is applied all the same, with the words still unsaved and IsDirty still
  // true.
  if (IsDirty() && !AskSave()) return E_FAIL;
  return biPropertyPage::Apply();
}

std::vector<iDictionaryEditor::ListEntry> iDictionaryEditor::DictionaryList(const std::u16string &path, int *selected) {
  std::vector<ListEntry> entries;
  if (selected) *selected = -1;
  // Paths of up to two characters, such as "C:", are not searched and give only the new-dictionary
  // entry.
  if (path.size() > 2) {
    size_t at = LastSeparator(path);
    std::u16string folder = at == std::u16string::npos ? std::u16string() : path.substr(0, at + 1);
    std::u16string name = at == std::u16string::npos ? path : path.substr(at + 1);
    std::u16string pattern = folder + u"*." + SpellText(IDS_DICTIONARY_TYPE);
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        // In a do-while loop continue goes to the condition, so the next file is still fetched.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        std::u16string entry = found.cFileName;
        // The index is taken before the entry is added, so it is the entry's own. The first match
        // wins: for the name "de", a "de_AT.dic" found before "de_DE.dic" is selected. A path
        // ending in a separator has no name and selects nothing.
        if (selected && *selected < 0 && !name.empty() && StartsWithNoCase(entry, name))
          *selected = static_cast<int>(entries.size());
        entries.push_back({entry, kDictionaryEntry});
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
  }
  // Added last in every case, so the list is never empty.
  entries.push_back({SpellText(IDS_NEW_DICTIONARY), kNewDictionaryEntry});
  return entries;
}

bool iDictionaryEditor::IsHelpAddress(const std::u16string &url) {
  for (const char16_t *scheme : {u"http://", u"https://", u"file://", u"res://"})
    if (StartsWithNoCase(url, scheme) && url.size() > std::char_traits<char16_t>::length(scheme)) return true;
  return false;
}

HRESULT iDictionaryEditor::OpenHelp(HWND window) {
  if (helpURL.empty() || !IsHelpAddress(helpURL)) return S_FALSE;
  HINSTANCE done = ShellExecuteW(window, nullptr, helpURL.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // ShellExecuteW reports success by a value above 32; smaller values are error codes.
  return reinterpret_cast<intptr_t>(done) > 32 ? S_OK : E_FAIL;
}

// The block holds the tab in bytes 0 to 3 and the row in bytes 4 to 7, the layout AfterChange
// reads. A block that already has 8 bytes is left alone, so the view recorded first is kept.
HRESULT iDictionaryEditor::BeforeChange(int, std::vector<uint8_t> &block) {
  if (block.size() != 8) {
    block.resize(8);
    std::memcpy(block.data(), &currentTab, 4);
    std::memcpy(block.data() + 4, &selectedRow, 4);
  }
  return S_OK;
}

HRESULT iDictionaryEditor::AfterChange(int kind, std::vector<uint8_t> &block) {
  if (block.size() == 8) {
    int tab = 0, row = -1;
    std::memcpy(&tab, block.data(), 4);
    std::memcpy(&row, block.data() + 4, 4);
    currentTab = tab;
    // A recorded row of -1 means that none was selected, and the present row then stays.
    if (row != -1 && row != selectedRow) selectedRow = row;
  }
  if (kind == 1) {
    ++reloads;
    selectedRow = 0;  // the reloaded list selects its first row
    RefreshWordList();
  }
  return S_OK;
}
