// iPageSingleResult: the result page of the single-check dialog. Each showing makes a fresh
// error list, runs the chosen single checks over the chosen documents into it and shows it in
// a table of its own with the segment displays below; towards the list and the checks the page
// plays the main window (IFrameHost). The owner may narrow the rows by column texts.
#pragma once
#include <string>
#include <vector>
#include <interfaces/errorlist.h>
#include <interfaces/frame.h>
#include <interfaces/importfilter.h>
#include <interfaces/node.h>
#include <interfaces/tabledata.h>
#include <interfaces/treelist.h>
#include "objects/hostdepends.h"
#include "objects/node.h"
#include "objects/unk.h"
#include "windows/cmdui.h"
#include "windows/proppage.h"

class CProcessFiles;
class iTreeListView;
class iSrcDisplay;
class iDstDisplay;
class vListLayout;

// {9FC2375F-7007-11FC-5AAD-33B1D8AA48B8}
QV_DEFINE_GUID(CLSID_PageSingleResult, 0x9FC2375F, 0x7007, 0x11FC, 0x5A, 0xAD, 0x33, 0xB1, 0xD8, 0xAA, 0x48, 0xB8);

// The row order of a table that shows some rows of a list: table row r shows list row
// order[r] while r is below the used count, beyond it the row number itself.
class CRowOrder {
 public:
  struct CRITERION {
    int column;
    const WCHAR *text;
    bool exact;  // equal, else contained (code-unit search)
  };
  void All(ULONG rows);
  // The list rows whose cell texts meet every criterion (criteria on columns at or past the
  // column count do not count).
  void Narrow(ITableDataW *data, const CRITERION *criteria, ULONG count);
  ULONG Used() const { return static_cast<ULONG>(order.size()); }
  ULONG ListRow(ULONG tableRow) const { return tableRow < order.size() ? order[tableRow] : tableRow; }
  // The table row of a list row; -1 when none shows it.
  LONG TableRow(ULONG listRow) const;

 private:
  std::vector<ULONG> order;
};

class iPageSingleResult final : public bUnk, public biPropertyPage, public biNode, public vUIwnd, public IPersist {
 public:
  enum : UINT { kTemplate = 12002, kTablePlace = 101, kSourceLabel = 102, kSourcePlace = 103, kTargetLabel = 104,
                kTargetPlace = 105 };

  iPageSingleResult();

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT GetClassID(CLSID *clsid) override;
  // Valid once the last run found something.
  HRESULT Validate() override;
  HRESULT TranslateAccelerator(MSG *msg) override;
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;
  HRESULT Deactivate() override;

  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND window) override;
  void ReadControls(HWND) override;
  void OnInitDialog() override;
  void OnActivated(HWND window) override;
  void OnNcDestroy() override;

  // ---- the owner's operations ----
  void AddPluginNode(INode *node);
  void AddDocument(IImportFilter *filter);
  void ClearPluginNodes();
  void ClearAll();
  void SetProject(IDispatch *project);
  // column 1 equal to first, column 2 containing second; each only when not empty; neither:
  // all rows.
  void NarrowRows(const WCHAR *first, const WCHAR *second);
  void NarrowRows(const CRowOrder::CRITERION *criteria, ULONG count);
  void AllRows();

  // The run: a fresh list, the checks over the documents, the table and the embedded page.
  void Run();
  // A run still going (its checks may pump messages, so the owner can act meanwhile) stops at
  // the next segment; nothing otherwise.
  void CancelRun();
  bool Running() const { return running != nullptr; }
  // The layout from the checks' preferences.
  void ChooseLayout(IUnknown *const *checks, size_t count);

  IErrorList *List() const { return list; }
  const CRowOrder &Order() const { return order; }
  ITreeListView *View() const;
  bool SourceTargetLayout() const { return sourceTarget; }
  IPropertyPage *EmbeddedPage() const { return embedded; }

 private:
  class TLD;
  class TLE;
  class iFrameTable;
  class FrameHost;
  friend class TLD;
  friend class TLE;
  friend class iFrameTable;
  friend class FrameHost;
  ~iPageSingleResult() override;

  // The list's data face; null without a list (one reference).
  ITableDataW *ListData() const;
  void CreateTable();
  void CreateDisplays();
  void ApplyResizing();
  void ReleaseList();
  void RefreshView();
  // The row order anew from the list's rows with the kept narrowing (all rows without one).
  void ApplyNarrowing();

  CHostConn::iHostConnector *connector = nullptr;
  std::vector<INode *> plugins;
  std::vector<IImportFilter *> documents;
  IDispatch *project = nullptr;
  IErrorList *list = nullptr;
  iTreeListView *view = nullptr;
  vListLayout *layout = nullptr;
  bool sourceTarget = false;
  iSrcDisplay *source = nullptr;
  iDstDisplay *target = nullptr;
  iFrameTable *frameTable = nullptr;
  IPropertyPage *embedded = nullptr;
  CRowOrder order;
  // The owner's narrowing, applied again whenever the list's rows change.
  struct KEPT_CRITERION {
    int column;
    std::u16string text;
    bool exact;
  };
  std::vector<KEPT_CRITERION> narrowing;
  // The owner has ordered the rows of the current run; until then (while a run sets the
  // list up) the list's hand-overs leave the empty order alone.
  bool ordered = false;
  // The check driver while Run runs it.
  CProcessFiles *running = nullptr;
  HMODULE richEdit = nullptr;
  SIZE pageSize{};
  TLD *data;
  TLE *events;
  FrameHost *frameHost;
};
