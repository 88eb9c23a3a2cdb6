// iDictionaryEditor: what the dictionary editor does with its dictionary, undo stack and
// settings, apart from its window: opening and creating dictionaries (asking to save
// unsaved changes first), adding words with undo and redo, saving, the list of the
// dictionaries of its folder, the help address it opens, and the view state its undo
// steps restore. The window (the modal page with its tab and word list) is built on it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <win32/types.h>
#include "dicdata.h"
#include "dicundo.h"

class iDictionaryEditor : public bUnk, public vUndoHostTarget {
 public:
  // Item data of the dictionary list's entries.
  enum : int { kDictionaryEntry = 1, kNewDictionaryEntry = 2 };
  struct ListEntry {
    std::u16string text;
    int data;
  };

  explicit iDictionaryEditor(const std::u16string &folder = {});
  ~iDictionaryEditor() override;

  // The dictionary folder; the running program's folder when none is set.
  const std::u16string &GetDictionaryFolder();
  void SetDictionaryFolder(const std::u16string &folder) { dictionaryFolder = folder; }
  const std::u16string &DictionaryFile() const { return dictionaryFile; }

  // 1 when the dictionary at the path is (already) open, 0 when not or cancelled.
  int OpenDictionary(const std::u16string &path);
  int NewDictionary(const std::u16string &path);
  // 0 for Cancel (also when saving after Yes failed), else 1.
  int AskSave();
  HRESULT SaveDictionary();
  void CloseDictionary();

  HRESULT AddWord(const std::u16string &word);
  HRESULT Undo();
  HRESULT Redo();
  bool CanUndo() { return undo->CanUndo() == S_OK; }
  bool CanRedo() { return undo->CanRedo() == S_OK; }
  // Unsaved changes; Apply asks to save them (E_FAIL when cancelled).
  bool IsDirty() const { return dictionary && dictionary->ChangeCount() > 0; }
  HRESULT Apply();

  // The entries of the dictionary list for the path: the .dic files of its folder (the
  // one that begins with the path's file name selected), then the new-dictionary entry.
  std::vector<ListEntry> DictionaryList(const std::u16string &path, int *selected);

  // The help address, which scripts set; opened only when it is a web, file or resource
  // address, never a program.
  const std::u16string &HelpURL() const { return helpURL; }
  void SetHelpURL(const std::u16string &url) { helpURL = url; }
  static bool IsHelpAddress(const std::u16string &url);
  // S_OK when the address was handed to the shell; S_FALSE when there is none or it is not
  // a help address.
  HRESULT OpenHelp(HWND owner);

  // The owner of the save prompt, the view state the undo steps keep.
  void SetOwner(HWND window) { owner = window; }
  void SetViewState(int tab, int row) { currentTab = tab, selectedRow = row; }
  int CurrentTab() const { return currentTab; }
  int SelectedRow() const { return selectedRow; }
  // How often the word list was reloaded after a change.
  int WordListReloads() const { return reloads; }

  iDictionaryData *Dictionary() const { return dictionary; }
  IUndo *UndoStack() const { return undo; }

  HRESULT BeforeChange(int kind, std::vector<uint8_t> &block) override;
  HRESULT AfterChange(int kind, std::vector<uint8_t> &block) override;

 private:
  std::u16string dictionaryFolder, dictionaryFile, helpURL;
  iDictionaryData *dictionary = nullptr;
  iUndo *undo;
  iUndoHost *undoHost;
  HWND owner = nullptr;
  int currentTab = 0, selectedRow = -1, reloads = 0;
};

// The folder of a path: the text before its last '\' or '/' (empty when it has none).
std::u16string FolderOfPath(const std::u16string &path);
