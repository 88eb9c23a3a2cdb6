// iQVComReportPlugIn: the provider of the common report settings. It holds the one
// authoritative settings record, offers it to the report plug-ins (IReportExchange,
// ICommonReportExchange), owns the extended report items as its child page and stores
// both in the settings. It writes no report itself.
#pragma once
#include <interfaces/report.h>
#include <string>
#include "checklistpanel.h"
#include "extended.h"
#include "interfaces/drawframe.h"
#include "objects/node.h"
#include "objects/unk.h"
#include "reports/reportexchange.h"
#include "windows/blindgroup.h"
#include "windows/cmdui.h"
#include "windows/proppage.h"

// A window handle as an IWindow, the parent handed to a grid control; it holds up to 8
// further objects, asked in turn for any other interface.
class iWindowFromHwnd final : public bUnk, public IWindow {
 public:
  static constexpr int kMaxHeld = 8;
  explicit iWindowFromHwnd(HWND window) : window(window) {}
  ~iWindowFromHwnd() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  // Holds one more reference on the object; false when all places are taken.
  bool Hold(IUnknown *object);
  HRESULT GetWindow(HWND *out) override;
  HRESULT Create() override { return E_NOTIMPL; }
  HRESULT GetWindowRect(RECT *rect) override;
  HRESULT Move(RECT *) override { return E_NOTIMPL; }

 private:
  HWND window;
  IUnknown *held[kMaxHeld] = {};
};

QV_DEFINE_GUID(CLSID_QVComReportPlugIn, 0x42E5CCA0, 0xB5F7, 0x433E, 0x85, 0x85, 0x3C, 0x9F, 0x5E, 0x2E, 0xC3, 0x2E);

class iQVComReportPlugIn : public bUnk,
                           public biPropertyPage,
                           public biOptional,
                           public biNode,
                           public IPlugIn,
                           public IReport,
                           public IPersist,
                           public ICommonReportExchange,
                           public IPropertyValidateStore,
                           public vUIwnd {
 public:
  iQVComReportPlugIn();
  ~iQVComReportPlugIn() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- IPlugIn ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- IReport: the provider writes no report ----
  HRESULT GetFileExtension(WCHAR *buffer, ULONG *capacity) override;
  HRESULT GetOutputFile(WCHAR *buffer, ULONG *capacity) override;
  HRESULT WriteReport(IUnknown *host, IStream *stream) override;
  HRESULT CreateReport(IUnknown *host, const WCHAR *projectName) override;
  HRESULT ShowReport(HRESULT result, const WCHAR *path) override;
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IReportExchange ----
  HRESULT GetValue(int key, LONG *value) override;
  HRESULT SetValue(int key, LONG value) override;
  HRESULT GetText(int key, WCHAR *buffer, ULONG capacity) override;
  HRESULT SetText(int key, const WCHAR *text) override;
  HRESULT GetWeightId(ULONG index, GUID *clsid) override;
  HRESULT GetWeight(REFGUID clsid, LONG *weight) override;
  HRESULT SetWeight(REFGUID clsid, LONG weight) override;
  // ---- IPropertyValidateStore ----
  HRESULT LoadStore(IQVXmlDocument *document, IQVXmlNode *node, DWORD flags) override;
  HRESULT SaveStore(IQVXmlDocument *document, IQVXmlNode *node, DWORD flags) override;
  // ---- IHostDepends: the module's class factory for report plug-ins ----
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;
  // ---- IOptionalElement ----
  HRESULT IsAvailable() override;
  // ---- IPropertyPage: dirty exactly while the record is modified ----
  HRESULT IsPageDirty() override;

  // ---- the page base: dialog 101 (compact) or 102 (full, with its panels) ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnInitDialog() override;
  void OnNcDestroy() override;
  HRESULT Validate() override;

  // ---- the page's commands as record operations ----
  void ResetValues() { record.Reset(); }
  void ServerDefaults();

  // ---- the page's window ----
  enum : UINT {
    kFrame = 101, kCompactDialog = 101, kFullDialog = 102, kGrid = 305, kReset = 313, kServerDefaults = 314,
    kBrowse = 603, kAdvanced = 610, kAllMessages = 701, kOnlyErrors = 702,
  };
  // Both passes over all controls and both lists, again while a pass asks for it.
  void Refresh();
  // The control-state passes: CMDUI_WRITE shows the values, 0 reads the controls back.
  void ExchangeAll(DWORD pass);
  // The "Weighting" panel and the "Advanced weighting" page as "AdvancedWeight" says.
  void ApplyWeightingState();
  // The weight rows from the host's active check plug-ins (names and weights).
  void FillWeightRows();
  // Picks a folder starting at the given one; false when the user cancelled.
  virtual bool PickFolder(HWND owner, std::u16string &folder);

  void ExchangeKey(WPARAM *wParam, LPARAM *lParam);
  void ExchangeChoice(WPARAM *wParam, LPARAM *lParam);
  void GridState(WPARAM *wParam, LPARAM *lParam);
  void OnReset(WPARAM *wParam, LPARAM *lParam);
  void OnServerDefaults(WPARAM *wParam, LPARAM *lParam);
  void OnBrowse(WPARAM *wParam, LPARAM *lParam);
  void OnAdvanced(WPARAM *wParam, LPARAM *lParam);

  CReportExchange &Record() { return record; }
  iQVComReportExtended *Extended() { return extended; }
  CBlindGroupBox *Panels() const { return panels; }
  int WeightingPanel() const { return weightingPanel; }
  CDlgCheckList &DisplayList() { return displayList; }
  CDlgCheckList &ErrorTypesList() { return typesList; }
  ITreeListView *Grid() const { return grid; }
  int ErrorsOnly() const { return errorsOnly; }
  bool Compact() const { return pageKind == 0; }
  // The page-kind of the next window: 0 the compact form, 1 the full page.
  void SetPageKind(DWORD kind) { pageKind = kind; }

 private:
  bool HasCommentService();
  void ApplyLanguage(LANGID language);
  void BuildPanels(HWND frame);
  void AddCheckList(CDlgCheckList &list, UINT dialog, const UINT *ids, size_t count);
  void CreateGrid(HWND panel);
  void ReleaseGrid();
  // A refresh after the read-back when a pass changed what the page shows.
  void NoteRefresh() { refreshAgain = true; }

  CReportExchange record;
  iQVComReportExtended *extended = nullptr;
  CBlindGroupBox *panels = nullptr;
  int weightingPanel = -1;
  CDlgCheckList displayList, typesList;
  ITreeListView *grid = nullptr;
  IDrawFrame *drawFrame = nullptr;
  BlindStateRecord blindState;
  DWORD pageKind = 1;
  int errorsOnly = 0;
  int busy = 0;
  bool refreshAgain = false;
  bool storeHook = false;  // the hooks run for IPropertyValidateStore

  static MessageMap map_;
  static MessageMapEntry entries_[34];
};
