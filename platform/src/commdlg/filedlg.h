// The file open/save dialog: its state, filters, folder listing, result and hook plumbing.
#pragma once
#include <string>
#include <vector>

#include "commdlg/common.h"

namespace qv::commdlg {

// Control ids as a hook knows them.
enum : int {
  kReadOnlyCheck = 0x0410,
  kTypeLabel = 0x0441,
  kNameLabel = 0x0442,
  kFolderLabel = 0x0443,
  kFileList = 0x0460,
  kTypeCombo = 0x0470,
  kFolderCombo = 0x0471,
  kNameEdit = 0x0480,
};

struct Filter {
  std::u16string label;
  std::vector<std::u16string> patterns;  // the pattern field split at ';'
};

struct FileDialog {
  OPENFILENAMEW *ofn = nullptr;
  bool save = false;
  bool multi = false;
  bool explorerHook = false;  // a child dialog hosts the hook
  bool oldHook = false;       // the hook sees the main dialog's messages first
  HWND dialog = nullptr, hook = nullptr;
  std::vector<Filter> filters;
  size_t filter = 0;            // index into filters
  std::u16string typedPattern;  // a wildcard the user typed, overriding the filter
  std::u16string folder;        // with '/', no trailing separator except the root
  std::u16string initialName;
  std::u16string defExt;
  bool hasDefExt = false;
  DWORD error = 0;
  bool answered = false;  // a queued test answer waits to be applied
  FileAnswer answer;
  SIZE baseClient{};            // the client size the layout was made for
  std::vector<RECT> baseRects;  // each laid-out control's rectangle at that size
};

// ---- filters and names (filedlg_names.cpp) ----
std::vector<Filter> ParseFilters(LPCWSTR filter);
bool MatchesAny(const std::vector<std::u16string> &patterns, const std::u16string &name);
// The extension a pattern stands for ("txt" for "*.txt"); empty when it has wildcards in it.
std::u16string ConcreteExtension(const std::u16string &pattern);
// The absolute path, with '/', for a Windows- or Unix-style name relative to `base`.
std::u16string AbsolutePath(const std::u16string &name, const std::u16string &base);
std::u16string JoinPath(const std::u16string &folder, const std::u16string &name);
std::u16string ParentPath(const std::u16string &path);
std::u16string LeafName(const std::u16string &path);
bool IsFolder(const std::u16string &path);
bool Exists(const std::u16string &path);
bool IsReadOnlyFile(const std::u16string &path);
// The names of the file-name field: one name, or several in double quotes.
std::vector<std::u16string> SplitNames(const std::u16string &text);

// ---- the folder view (filedlg_view.cpp) ----
void ShowFolder(FileDialog &d, const std::u16string &folder, bool notify);
void FillList(FileDialog &d);
// The names of the selected files, quoted when several, into the name field.
void TakeSelection(FileDialog &d);
// Double click or Enter on a list entry: a folder opens, a file is chosen.
void OpenListEntry(FileDialog &d);
void OnFolderCombo(FileDialog &d);

// ---- OK (filedlg_ok.cpp) ----
void OnOk(FileDialog &d);

// ---- hook plumbing (filedlg_hook.cpp) ----
bool CreateHookChild(FileDialog &d);
// WM_NOTIFY with an OFNOTIFYW to the hook; its answer (0 without a hook).
LRESULT Notify(FileDialog &d, UINT code, LPWSTR file = nullptr);
// The handlers of the CDM_* messages sent to the dialog, listed in its message map.
INT_PTR OnGetSpec(HWND dialog, FileDialog &d, WPARAM w, LPARAM l);
INT_PTR OnGetFilePath(HWND dialog, FileDialog &d, WPARAM w, LPARAM l);
INT_PTR OnGetFolderPath(HWND dialog, FileDialog &d, WPARAM w, LPARAM l);
INT_PTR OnGetFolderIdList(HWND dialog, FileDialog &d, WPARAM w, LPARAM l);
INT_PTR OnSetControlText(HWND dialog, FileDialog &d, WPARAM w, LPARAM l);
INT_PTR OnHideControl(HWND dialog, FileDialog &d, WPARAM w, LPARAM l);
INT_PTR OnSetDefExt(HWND dialog, FileDialog &d, WPARAM w, LPARAM l);
UINT_PTR CallOldHook(FileDialog &d, HWND dialog, UINT message, WPARAM w, LPARAM l);

std::u16string ItemText(HWND dialog, int id);
int Ask(FileDialog &d, const std::u16string &text, UINT type);

}  // namespace qv::commdlg
