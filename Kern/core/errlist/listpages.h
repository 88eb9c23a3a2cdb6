// The error list's two pages beside the error table: the result page, on which the user
// decides the selected findings, and the filter page, a check-box tree that hides findings
// by error type, message and value, by document and by state. The list makes both anew with
// its table data and hears back from them through vErrorNotify.
#pragma once
#include <string>
#include <vector>
#include <interfaces/errorlist.h>
#include "objects/unk.h"
#include "windows/cmdui.h"
#include "windows/proppage.h"

class iErrorList;

// {0BF3018D-E6B7-C909-7381-9E6473165E16}
QV_DEFINE_GUID(CLSID_ErrorListResultPage, 0x0BF3018D, 0xE6B7, 0xC909, 0x73, 0x81, 0x9E, 0x64, 0x73, 0x16, 0x5E, 0x16);
// {BD10A2FF-0192-B848-AE89-FE1E12D43CB8}
QV_DEFINE_GUID(CLSID_ErrorListFilterPage, 0xBD10A2FF, 0x0192, 0xB848, 0xAE, 0x89, 0xFE, 0x1E, 0x12, 0xD4, 0x3C, 0xB8);

// What the pages tell the list.
class vErrorNotify {
 public:
  // The filter page's checks changed: the rows are counted again with its test.
  virtual HRESULT FilterChanged() = 0;
  // The result page's value was chosen: the selected entries take its state.
  virtual HRESULT ResultChosen() = 0;

 protected:
  ~vErrorNotify() = default;
};

// The value the result page shows for a selection.
enum : int {
  RESULT_NONE = -1,
  RESULT_UNDEFINED = 0,
  RESULT_ERROR = 1,
  RESULT_NOERROR = 2,
  RESULT_KOERROR = 3,
  RESULT_POTENTIALLY = 4,
  RESULT_LOCKED = 5,
  RESULT_MIXED = 10,
};
// The shown value of one entry state (7 gives RESULT_LOCKED, states 0, 4 and 5 RESULT_UNDEFINED).
int ResultValueOfState(int32_t state);
// The state a shown value asks for: 1, 2, 3 and 6 for the values 1 to 4, Undefined otherwise.
int32_t StateOfResultValue(int value);

// Natural order: a leading decimal number (white space and a sign allowed) compares first;
// with equal numbers a text without a number sorts after one with, otherwise the rest compares
// code unit by code unit. Negative, 0 or positive.
int NaturalCompare(const WCHAR *a, const WCHAR *b);

class iErrorList_CResultPage final : public bUnk, public biPropertyPage, public vUIwnd, public IPersist {
 public:
  enum : UINT {
    kFullTemplate = 113,
    kCompactTemplate = 118,
    kUndefined = 102,
    kError = 103,
    kNoError = 104,
    kPotentially = 105,
    kWithEqual = 106,
    kAllUndefined = 107,
    kAllNoErrors = 108,
    kAllErrors = 109,
    kKOError = 110,
    kComment = 111,
    kRemoveReplacement = 112,
  };

  explicit iErrorList_CResultPage(iErrorList *list);

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT GetClassID(CLSID *clsid) override;

  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND window) override { UpdateCmdUI(window, CMDUI_WRITE); }
  void ReadControls(HWND window) override { UpdateCmdUI(window, 0); }
  void OnInitDialog() override;

  // The list goes away: clicks do nothing from now on.
  void Detach() { list = nullptr; }
  int ShownValue() const { return shown; }
  // Sets the shown value and brings the controls up to date when the window exists.
  void SetShownValue(int value);
  DWORD Options() const { return optionWord; }
  void SetOptions(DWORD options) { optionWord = options; }
  // The dialog in use: 113 from user mode 2 on, 118 below or without a profile.
  UINT TemplateNumber();
  // A command as the context menu sends it (no control).
  void Command(UINT id);

  // ---- handlers of the page's map ----
  void OnRadioState(WPARAM *wParam, LPARAM *lParam);
  void OnEqualState(WPARAM *wParam, LPARAM *lParam);
  void OnAllState(WPARAM *wParam, LPARAM *lParam);
  void OnRemoveState(WPARAM *wParam, LPARAM *lParam);
  void OnRadioClick(WPARAM *wParam, LPARAM *lParam);
  void OnAllClick(WPARAM *wParam, LPARAM *lParam);
  void OnComment(WPARAM *wParam, LPARAM *lParam);
  void OnRemoveReplacement(WPARAM *wParam, LPARAM *lParam);

 private:
  ~iErrorList_CResultPage() override = default;
  bool Blocked() const { return shown == RESULT_NONE || shown == RESULT_LOCKED; }

  iErrorList *list;  // not owning: the list releases the page before it goes
  UINT templateNumber = kCompactTemplate;
  int shown = RESULT_NONE;
  DWORD optionWord = 0;
  DWORD busy = 0;

  static MessageMap map_;
  static MessageMapEntry entries_[21];
};

// The filter page's nodes without a window: the path nodes (one per distinct path of error
// type, message and value, in natural order) and the extra nodes of the documents and states.
class CFilterNodes {
 public:
  enum : uint32_t { kFileNode = 1, kStateNode = 2 };
  static constexpr int kLevels = 4;
  static constexpr int kStateNodes = 5;

  // The labels that stand for an empty text of each level.
  void SetLabels(const WCHAR *const labels[kLevels]);
  // The level texts of one entry (null counts as empty); then Build once they are all in.
  void AddPath(const WCHAR *root, const WCHAR *type, const WCHAR *message, const WCHAR *value);
  void Build();
  // An extra node after the path nodes, checked.
  void AddExtra(const WCHAR *group, const WCHAR *text, uint32_t kind);
  void Clear();

  int NodeCount() const { return static_cast<int>(checks.size()); }
  int PathCount() const { return pathCount; }
  bool Checked(int node) const { return node >= 0 && node < NodeCount() && checks[static_cast<size_t>(node)]; }
  void SetChecked(int node, bool on);
  DWORD *Checks() { return checks.data(); }
  // The node of a path; -1 when no node has it.
  int FindPath(const WCHAR *root, const WCHAR *type, const WCHAR *message, const WCHAR *value) const;
  // The k-th node of a kind; -1 past the last.
  int ExtraNode(uint32_t kind, ULONG k) const;
  ULONG ExtraCount(uint32_t kind) const;
  // The node's text on a level (the group label and node text for extra nodes, then null).
  const WCHAR *Text(int level, int node) const;
  // The root text of every path node, the group labels and the state texts anew.
  void SetRootText(const WCHAR *text);
  void SetGroupLabel(uint32_t kind, const WCHAR *label);
  void SetExtraText(uint32_t kind, ULONG k, const WCHAR *text);
  // The texts of every level, for the check tree.
  const WCHAR *const *LevelTexts(int level) const { return levels[level].data(); }

 private:
  const WCHAR *Shown(int level, const WCHAR *text) const;

  std::u16string labels[kLevels];
  std::vector<const WCHAR *> levels[kLevels];
  std::vector<uint32_t> kinds;
  std::vector<DWORD> checks;
  int pathCount = 0;
  bool built = false;
};

class iErrorList_CFilterPage final : public bUnk,
                                     public biPropertyPage,
                                     public vUIwnd,
                                     public IPersist,
                                     public IFileFilter {
 public:
  enum : UINT { kTemplate = 130, kTree = 101 };
  explicit iErrorList_CFilterPage(iErrorList *list);

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT GetClassID(CLSID *clsid) override;

  // IFileFilter
  HRESULT GetFileCount(ULONG *count) override;
  HRESULT GetFileName(ULONG index, IMalloc *allocator, WCHAR **name, ULONG *length) override;
  HRESULT GetFileChecked(ULONG index, DWORD flag, ULONG *checked) override;

  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnInitDialog() override;

  void Detach();
  CFilterNodes &Nodes() { return nodes; }
  // The document paths of the file nodes, in node order.
  void SetFilePaths(std::vector<const WCHAR *> paths) { filePaths = std::move(paths); }
  // Whether an entry is shown: its path node, its document's node (-1: none) and its state.
  bool Shows(const WCHAR *type, const WCHAR *message, const WCHAR *value, LONG document, int32_t state) const;
  // The tree again from the nodes, when the window exists.
  void RefillTree();
  HWND Tree() const { return hwnd ? GetDlgItem(hwnd, kTree) : nullptr; }

  void OnTreeNotify(WPARAM *wParam, LPARAM *lParam);

 private:
  ~iErrorList_CFilterPage() override = default;

  iErrorList *list;  // not owning
  CFilterNodes nodes;
  std::vector<const WCHAR *> filePaths;
  const WCHAR *rootText = nullptr;

  static MessageMap map_;
  static MessageMapEntry entries_[1];
};
