// iQVComReportExtended: the extended report items: one row per error identifier that the
// installed plug-ins declare, under one row per plug-in and per check category, each with
// an optional weight and type that the rows below inherit. Stored as the page values
// "weights" and "table"; read by the report summary through IReportExchangeAdvanced.
#pragma once
#include <vector>
#include <interfaces/report.h>
#include "objects/node.h"
#include "objects/strpool.h"
#include "objects/unk.h"
#include "windows/proppage.h"

class CReportExchange;

QV_DEFINE_GUID(CLSID_QVComReportExtended, 0xF6379EE9, 0x5A64, 0x4A7D, 0x8F, 0xBB, 0x34, 0x30, 0x58, 0xB6, 0x4D, 0x28);

struct WEIGHT_ITEM {
  LONG parent;  // -1 for none
  DWORD level;  // 0 category, 1 plug-in, 3 error identifier
  GUID plugIn;
  const WCHAR *id;
  const WCHAR *name;
  const WCHAR *message;
  DWORD flags;  // WITEM_*
  LONG weight;  // -1 inherits
  LONG type;    // 0 inherits, 1 warning, 2 error
};
enum : DWORD { WITEM_DECLARED = 0x1, WITEM_ACTIVE = 0x2, WITEM_FROMACTIVE = 0x4 };

class iQVComReportExtended : public bUnk,
                             public biPropertyPage,
                             public biNode,
                             public biOptional,
                             public IPersist,
                             public IPropertyValidateStore,
                             public IReportExchangeAdvanced {
 public:
  static constexpr int kExpandStateRoom = 256;

  iQVComReportExtended();
  ~iQVComReportExtended() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IHostDepends: a new host rebuilds the table ----
  HRESULT SetHost(IUnknown *host) override;
  // ---- IPropertyValidateStore ----
  HRESULT LoadStore(IQVXmlDocument *document, IQVXmlNode *node, DWORD flags) override;
  HRESULT SaveStore(IQVXmlDocument *document, IQVXmlNode *node, DWORD flags) override;
  // ---- IReportExchangeAdvanced ----
  HRESULT GetCount(ULONG *count) override;
  HRESULT GetItem(ULONG index, REPORT_ITEM *item) override;
  HRESULT FindItem(const GUID *plugIn, const WCHAR *id, REPORT_ITEM *item) override;

  // ---- the page base (the page's window comes with the page's view) ----
  bool Create(HWND) override { return false; }
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int) override;
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND) override {}
  void ReadControls(HWND) override {}

  // ---- for the common page and tests ----
  void Rebuild();
  UINT RowCount() const { return static_cast<UINT>(rows.size()); }
  const WEIGHT_ITEM &Row(UINT i) const { return rows[i]; }
  // Own weight and type of a row (edits of the weights grid).
  void SetRowWeight(UINT i, LONG weight);
  void SetRowType(UINT i, LONG type);
  LONG EffectiveWeight(UINT i) const;
  LONG EffectiveType(UINT i) const;
  // The plug-in rows' effective weights into the settings' weight rows.
  void CopyPlugInWeights(CReportExchange &settings) const;
  const std::vector<BYTE> &ExpandState() const { return expandState; }
  void SetExpandState(const BYTE *bytes, UINT count);

 private:
  void AddCandidates(IUnknown *plugIn, bool active);
  void CollectPlugIns(IEnumShareData *plugIns);
  void RebuildIndex();
  HRESULT FillItem(UINT row, REPORT_ITEM *item) const;
  // The first row with exactly the identifier (and the plug-in when given); -1 for none.
  LONG FindExact(const WCHAR *id, const GUID *plugIn) const;
  void LoadRows(IQVXmlDocument *document, IQVXmlNode *node);
  void SaveRows(IQVXmlDocument *document, IQVXmlNode *node) const;

  std::vector<WEIGHT_ITEM> rows;
  std::vector<UINT> byId;        // row numbers by identifier, then row number
  std::vector<UINT> byPlugInId;  // by plug-in, identifier, row number
  std::vector<UINT> plugInRows;  // the category and plug-in rows (the plug-in view)
  tStrPool<WCHAR> pool;
  std::vector<BYTE> expandState;  // 32-bit 100, then at most 256 bytes of the view's state
};
