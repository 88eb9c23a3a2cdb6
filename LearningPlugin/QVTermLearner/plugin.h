// iQVPlugIn of QVTermLearner: the terminology learner. During a check run the terminology
// check hands it every term finding: a finding whose term matches a row the user marked
// "remove" (with that row's conditions) is dropped; other terms are counted, and at the
// end of the run those counted often enough become new rows for the user to review.
#pragma once
#include <map>
#include <string>
#include <interfaces/exchange.h>
#include <interfaces/language.h>
#include <interfaces/learning.h>
#include <interfaces/treelist.h>
#include <win32/proppage.h>
#include "automation/dispatch.h"
#include "learntable.h"
#include "pluginshell/learningplugin.h"
#include "windows/cmdui.h"
#include "windows/proppage.h"

class CBlindGroupBox;

QV_DEFINE_GUID(CLSID_QVTermLearner, 0xE2056B13, 0x7C95, 0x57A6, 0x9F, 0x41, 0xA6, 0x1E, 0x73, 0x58, 0x29, 0xAC);

bMultiLangModule &TermLearnerTexts();

class iQVPlugIn : public bDispatch,
                  public bLearningPlugin,
                  public biPropertyPage,
                  public ITerminologyLearning,
                  public ILearnEmitError,
                  public vNotifyPluginData,
                  public vUIwnd {
 public:
  static constexpr const WCHAR *kMembers =
      u"DoModal,PathBinaries,Language,Load,Save,PageState,FileName,FileExtension,Select,Left,Top,Right,Bottom";
  enum Member { kDoModal, kPathBinaries, kLanguage, kLoad, kSave, kPageState, kFileName, kFileExtension, kSelect,
                kLeft, kTop, kRight, kBottom };

  iQVPlugIn();
  ~iQVPlugIn() override;

  // The shell's interfaces, the page's, ITerminologyLearning (and IExchangeData),
  // ILearnEmitError, the frame drawing (host, else QVLook), then the scripting part's.
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- scripting ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  // ---- IPlugIn (SetHost is IHostDepends::SetHost too) ----
  // The host to the page; the interface language from the host's profile.
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override { return bLearningPlugin::SetLanguage(language); }
  HRESULT GetOrder(LONG *order) override { return bLearningPlugin::GetOrder(order); }
  HRESULT GetClassID(CLSID *clsid) override;

  // ---- ILearnPlugins (GetCount, GetItem: the shell's E_NOTIMPL) ----
  HRESULT GetCount(ULONG *count) override { return bLearningPlugin::GetCount(count); }
  HRESULT GetItem(ULONG index, IMalloc *allocator, LEARN_ITEM *item) override {
    return bLearningPlugin::GetItem(index, allocator, item);
  }
  // ---- ITerminologyLearning: no list ----
  HRESULT GetEntry(ULONG, IMalloc *, LEARN_TERM_ITEM *) override { return E_NOTIMPL; }
  HRESULT ReportCounts(const WCHAR *const *, const ULONG *, ULONG) override { return E_NOTIMPL; }

  // ---- ILearnEmitError ----
  HRESULT Begin() override;
  HRESULT Commit() override;
  // E_POINTER null, E_FAIL short record or no table; S_FALSE: drop the finding.
  HRESULT Emit(REFCLSID kind, const LEARN_ERROR *finding) override;
  HRESULT Observe(REFCLSID kind, const LEARN_ERROR *finding) override;

  // ---- the page (its window is made elsewhere) ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  HRESULT GetIconLocation(UINT flags, LPWSTR file, UINT capacity, int *index, UINT *outFlags) override {
    return biPropertyPage::GetIconLocation(flags, file, capacity, index, outFlags);
  }
  HRESULT Extract(LPCWSTR, UINT, HICON *, HICON *, UINT) override { return E_NOTIMPL; }
  // "filename", "occures", "extfile", then the table (file or element "table").
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override { UpdateCmdUI(window, CMDUI_WRITE); }
  // The controls read back and the panel state kept (while the panel group has its window).
  void ReadControls(HWND window) override {
    UpdateCmdUI(window, 0);
    KeepPanelState();
  }
  void OnInitDialog() override;
  void OnNcDestroy() override;
  void ExchangeControl(WPARAM *wParam, LPARAM *lParam);
  void OnCommand(WPARAM *wParam, LPARAM *lParam);

  // ---- vNotifyPluginData: the grid's rows ----
  void RowActivated(int row) override { SelectRow(row); }
  void RowChanged(int) override { ReadBack(); }
  void CheckToggled(int) override { ReadBack(); }

  // ---- the page's commands ----
  // The row given to the edits (-1: none); the command states are refreshed.
  void SelectRow(int row);
  // The selected row, else the row of the select text, else the grid's selection.
  int CommandRow();
  // A new expression row ("remove" and "useregex" set), selected.
  void NewExpressionRow();
  void RemoveSelectedRow();
  void UpdateSelectedRow();
  // An empty table of the nine columns, no file.
  void ClearTable();
  // Button 105: the table saved to a chosen file, or (an empty, unchanged table) a file chosen to read.
  void ChooseTableFile();
  // Button 105's caption: "save to ..." when the table is missing, has rows or changed.
  bool ChoosesSave() const { return !table || table->RowCount() || table->IsChanged(); }
  int SelectedRow() const { return selectedRow; }
  ITreeListView *Grid() const { return grid; }
  CBlindGroupBox *Panels() const { return panels; }

  // ---- the table ----
  // The load rule of the external file: E_FAIL for an empty path (the table emptied, no
  // file) or the current file name (unless forced); on a failed read the table is emptied
  // and the file forgotten, and the failure answered. When the table in use could not be
  // written to its file first, it stays in use and that failure is answered.
  HRESULT LoadTableFile(const WCHAR *path, bool force);
  // The table into the table file (a given path becomes the file name); E_FAIL without a
  // path or a table, or when the write fails (the old file and the table stay as they were).
  HRESULT SaveTableFile(const WCHAR *path);
  iPlugInData *Table() const { return table; }
  const std::u16string &FileName() const { return fileName; }
  bool IsExternal() const { return (externalFile & 1) != 0; }
  LONG MinimalOccurrences() const { return minimalOccurrences; }
  void SetMinimalOccurrences(LONG n) { minimalOccurrences = n; }
  ULONG CandidateCount(const std::u16string &term) const {
    auto at = candidates.find(term);
    return at == candidates.end() ? 0 : at->second;
  }

 private:
  void NewTable();
  bool PlainRowSuppresses(UINT row, const LEARN_ERROR_SIDE &side, UINT start, UINT length, const std::u16string &term);
  IRegexCode *Compiled(IRegexParser *parser, const WCHAR *pattern);
  void ReleaseCompiled();
  // The table written when it lives in its file and was changed: S_OK when written or
  // nothing was due, S_FALSE when a table misread from its file was kept from it, else
  // the failed write (the table stays changed). Both are written to the log.
  HRESULT FlushExternal();
  // Pruning and the flush; a misread table is left whole.
  HRESULT PruneAndFlush();
  // An entry about the table file in the host's log: the text with the path and the result.
  void LogFileProblem(UINT text, const WCHAR *fallback, const WCHAR *path, HRESULT hr);

  void ShowTable();
  void KeepPanelState();
  // The stored panel state (tag 25 and at least 5 bytes) applied to the panel group.
  void ApplyPanelState();

  std::u16string fileName, selectText;
  std::u16string termText, prefixText, suffixText;
  ITreeListView *grid = nullptr;
  CBlindGroupBox *panels = nullptr;
  tArr<BYTE> panelState;  // tag 25, then the panel group's state
  iPlugInData *table = nullptr;
  int selectedRow = -1;
  LONG minimalOccurrences = 1;
  DWORD externalFile = 0;
  // The run: rows by the nine columns, the expression rows among them, the terms counted.
  tArr<UINT> sortedRows, expressionRows;
  std::map<std::u16string, ULONG> candidates;
  IRegexParser *codeParser = nullptr;
  std::map<std::u16string, IRegexCode *> codes;  // null: the pattern did not compile

  static MessageMap map_;
  static MessageMapEntry entries_[19];
};
