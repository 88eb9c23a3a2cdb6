// iPageAppSettings: the documents page of the project settings. It shows the project's
// documents in a tree-list table (partners as children of their source, the active check
// box, missing files in red) and carries out the page's commands on the selected rows.
// The documents themselves are the project's list, which outlives the page (a page made
// on its own keeps a list of its own); the page hands them to other parts through the
// list's interfaces and is scriptable like the settings dialogs.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <interfaces/plugin.h>
#include "automation/dispatch.h"
#include "interfaces/treelist.h"
#include "objects/unk.h"
#include "project/doctable.h"
#include "project/adddocs.h"
#include "project/documents.h"
#include "project/importchoice.h"
#include "windows/cmdui.h"
#include "windows/mmlstatic.h"
#include "project/pageplugins.h"

class iPageAppSettings : public bDispatch,
                         public biPagePlugins,
                         public ITreeListDataW,
                         public IEnumProjectFiles,
                         public IEnumLanguages,
                         public IPreparePack,
                         public vUIwnd {
 public:
  enum : UINT {
    kTemplate = 11001,
    kHeader = 101,
    kTable = 102,
    kAdd = 103,
    kRemove = 104,
    kLanguagePair = 105,
    kFolders = 106,
    kSourceCombo = 108,
    kTargetCombo = 110,
    kRecognize = 111,
    kAddFolder = 112,
    kImportSettings = 113,
    kAlignment = 114,
    kReattach = 115,
    kActivate = 116,
    kReference = 117,
  };

  // The page over the project's documents, which outlive it.
  explicit iPageAppSettings(ProjectDocuments &documents);
  // A page with a document list of its own, empty.
  iPageAppSettings();

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bDispatch)

  // ---- scripting: the settings dialog's members "DoModal", "Close", "Visible" ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  // Another documents page, with an empty list of its own.
  HRESULT NewInstance(VARIANT *result) override;

  // ---- the documents as other parts read them: every entry, partners included ----
  HRESULT GetCount(UINT *count) override { return documents.CountFiles(count); }
  HRESULT GetFile(UINT index, IMalloc *allocator, WCHAR **text, UINT *length) override {
    return documents.GetFile(index, allocator, text, length);
  }
  HRESULT FindFile(const WCHAR *path, ULONG, LONG *index) override { return documents.FindFile(path, index); }
  HRESULT GetLanguage(UINT kind, UINT index, LONG *lcid) override { return documents.GetLanguage(kind, index, lcid); }
  // ---- project packages: the documents' paths read and re-pointed ----
  HRESULT Begin(int) override { return S_OK; }
  HRESULT GetFileName(ULONG index, WCHAR *buffer, ULONG *size) override {
    return documents.GetFileName(index, buffer, size);
  }
  // A path that differs marks the page changed; the row keeps its texts.
  HRESULT SetFileName(ULONG index, const WCHAR *path) override;

  HRESULT GetClassID(CLSID *classId) override;
  // Acceptable while editing a configuration or without a site; else some document's file
  // must exist and every needed language be set.
  HRESULT Validate() override;
  // "No file selected!" while no document's file exists; E_FAIL otherwise.
  HRESULT GetHint(WCHAR **hint) override;
  // The table's own keys while it has the focus; else the page's (Delete removes, Insert adds).
  HRESULT TranslateAccelerator(MSG *msg) override;
  // The page's icon 11001: the large size in the low word of iconSize, the small one in the high.
  HRESULT Extract(LPCWSTR file, UINT index, HICON *large, HICON *small, UINT iconSize) override;

  // ---- files dropped on the table ----
  HRESULT OnDragEnter(HWND child, IDataObject *data, DWORD keyState, POINT point, DWORD *effect) override;
  HRESULT OnDragOver(HWND child, DWORD keyState, POINT point, DWORD *effect) override;
  HRESULT OnDragLeave(HWND) override { return S_FALSE; }
  // Every file name of the data added as a document; only on the table.
  HRESULT OnDrop(HWND child, IDataObject *data, DWORD keyState, POINT point, DWORD *effect) override;

  // ---- the page ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  // The project object reads and writes its documents itself.
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND) override {}
  void ReadControls(HWND) override {}
  void OnInitDialog() override;
  void OnNcDestroy() override;
  // The filter candidates' commands; every other command goes to the dialog.
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;

  // ---- the table's data: columns by display position, rows by entry number ----
  HRESULT GetSize(int *columns, int *items) override;
  HRESULT GetColumnTitle(unsigned column, const WCHAR **text) override;
  HRESULT GetText(unsigned column, unsigned item, const WCHAR **text) override;
  HRESULT SetText(unsigned, unsigned, const WCHAR *) override { return E_NOTIMPL; }
  HRESULT GetItemInfo(unsigned column, unsigned item, int *flags) override;
  HRESULT GetParent(unsigned item, unsigned *parent) override;
  HRESULT GetTextColor(unsigned column, unsigned item, COLORREF *color) override;
  HRESULT GetExtent(unsigned column, unsigned item, int size[2]) override;
  HRESULT DrawCell(HDC dc, unsigned column, unsigned item, const RECT *cell) override;

  // ---- the page's operations ----
  void SetProjectPath(const std::u16string &path);
  // The entry number of the n-th selected row; -1 past the selection or without a table.
  int GetSelectedDocument(unsigned n) const;
  // Every row anew from the documents; the view reloads.
  void RebuildRows();
  void RemoveSelectedDocuments();
  // bit: ProjectDocuments::kActive or kReference, flipped on every selected entry.
  void ToggleDocumentFlag(DWORD bit);
  // The active check box of a row (the table's cell event).
  void ToggleActiveBox(unsigned column, unsigned row);
  // Row texts anew (titles looked up again); the combos follow.
  void RefreshRows();
  // The language choice: "(automatic)" first, then the language database's languages.
  void FillLanguageCombo(HWND combo);
  // The combos show the languages the selected documents share; none where they differ.
  void SyncLanguageCombos();
  // The combos' languages become the defaults and those of every selected document.
  void ApplyLanguagesToSelection();
  // The folders of the selected documents, each only when it exists as a folder.
  void OpenDocumentFolders();
  // "Add..." (kind DocumentAdder::kDocumentFiles) and "Language pair..." (kPartnerFiles, the
  // files become partners of the first selected entry): the open-file dialog, then every
  // chosen file added in the dialog's order.
  void AddFiles(int kind);
  // "Import settings...": the settings of the first selected document's filter (identified
  // with the entry's own link and stored filter, the entry left as it is).
  void ShowImportSettings();
  // 1 when the filter's settings dialog was closed with OK. The settings dialog of a single
  // plug-in does not exist yet: 0, nothing shown.
  int OpenFilterSettings(IUnknown *filter);
  // The hosting dialog runs as the new-project wizard: "Import settings..." is shown.
  void SetWizardMode(bool on) { wizardMode = on; }
  // A configuration is edited: it keeps no documents.
  void SetConfigurationEditing(bool on) { configurationEditing = on; }
  // "Add folder...": the folder browser (a background scan follows its selection), then
  // every document file below the chosen folder, in the scan's order.
  void AddFolder();
  // "Alignment import...": the alignment dialog over the settings dialog; the TMX file the
  // aligner wrote is added with the dialog's languages.
  void ImportAlignment();
  // "Reattach import filter": every selected document identified anew.
  void ReattachFilters() { ReidentifySelection(nullptr); }
  // A filter of the context menu: tried first for every selected document.
  void AssignCandidateFilter(UINT index);
  // The context menu of a row with the filters that claim its file; chosen commands arrive
  // as ordinary commands.
  void ShowDocumentMenu(unsigned row);
  // The filters offered for the row's file (kept until the selection changes); their number.
  UINT CollectCandidates(unsigned row);
  void ClearCandidates();
  UINT CandidateCount() const { return static_cast<UINT>(candidates.size()); }
  void SetNoUserInterface(bool on) { noUserInterface = on; }
  // Sends the command states to the page's controls.
  void UpdateCommandStates();
  // A change of the documents: the page site hears of it.
  void MarkChanged();
  // Whether the page changed the documents at all (the page's dirty state ends with Apply).
  bool ChangedDocuments() const { return changedDocuments; }
  // A new run of the dialog starts without changes.
  void ForgetChangedDocuments() { changedDocuments = false; }

  const DocumentTable &Table() const { return table; }
  ITreeListView *View() const { return view; }

  // ---- handlers of the page's map ----
  void OnRemove(WPARAM *, LPARAM *) { RemoveSelectedDocuments(); }
  void OnActivate(WPARAM *, LPARAM *) { ToggleDocumentFlag(ProjectDocuments::kActive); }
  void OnReference(WPARAM *, LPARAM *) { ToggleDocumentFlag(ProjectDocuments::kReference); }
  void OnFolders(WPARAM *, LPARAM *) { OpenDocumentFolders(); }
  void OnRecognize(WPARAM *, LPARAM *) { ApplyLanguagesToSelection(); }
  void OnLanguageCombo(WPARAM *wParam, LPARAM *lParam);
  void OnReattach(WPARAM *, LPARAM *) { ReattachFilters(); }
  void OnAdd(WPARAM *, LPARAM *) { AddFiles(DocumentAdder::kDocumentFiles); }
  void OnAddFolder(WPARAM *, LPARAM *) { AddFolder(); }
  void OnAlignment(WPARAM *, LPARAM *) { ImportAlignment(); }
  void OnAddPartners(WPARAM *, LPARAM *) { AddFiles(DocumentAdder::kPartnerFiles); }
  void OnPartnerState(WPARAM *wParam, LPARAM *lParam);
  void OnImportSettings(WPARAM *, LPARAM *) { ShowImportSettings(); }
  void OnImportSettingsState(WPARAM *wParam, LPARAM *lParam);
  void OnAnyState(WPARAM *wParam, LPARAM *lParam);
  void OnRemoveState(WPARAM *wParam, LPARAM *lParam);
  void OnFirstFileState(WPARAM *wParam, LPARAM *lParam);
  void OnFlagState(WPARAM *wParam, LPARAM *lParam);
  void OnHeaderState(WPARAM *wParam, LPARAM *lParam);

 private:
  class tlvEvents;
  ~iPageAppSettings() override;
  void CreateTable();
  void ReleaseTable();
  void AddDocumentRow(UINT entry);
  // A row for the entry with its program's icon (the page's own when it has none).
  void AddRowWithIcon(UINT entry, const std::u16string &title);
  // The image-list index of the small icon of the program that opens the file; -1 without.
  int ProgramIcon(const std::u16string &path);
  void CreateImageList();
  void TakeCaptionFont();
  std::u16string FilterTitle(REFGUID classId) const;
  void SelectComboData(HWND combo, LONG value);
  void ReidentifySelection(const GUID *wanted);
  // Runs use with an adder whose new entries get their rows; afterwards, when use added
  // something, the view reloads and the page is marked changed.
  void RunAdder(const std::function<bool(DocumentAdder &)> &use);
  // The host's service face (one reference), null without one.
  IHostDepends *HostDepends() const;

  std::unique_ptr<ProjectDocuments> ownDocuments;  // a page made without a project's list
  ProjectDocuments &documents;
  DocumentTable table;
  ITreeListView *view = nullptr;
  tlvEvents *events = nullptr;
  CMMLStatic header;
  std::u16string projectPath;
  bool syncing = false;  // the combos are being synchronised
  bool noUserInterface = false;
  bool wizardMode = false;
  bool configurationEditing = false;
  bool changedDocuments = false;
  std::vector<ImportChoice::Candidate> candidates;
  HIMAGELIST images = nullptr;
  std::vector<std::pair<std::u16string, int>> programIcons;  // program path -> image index

  static MessageMap map_;
  static MessageMapEntry entries_[24];
};
