// iReportSummary: the summary of a finished error list by dotted error identifier, with
// counts, error and warning points and listed findings per identifier, rolled up.
#pragma once
#include <cstdint>
#include <vector>
#include <interfaces/report.h>
#include "objects/arr.h"
#include "objects/strpool.h"
#include "objects/unk.h"

// The identifier key: the part count (0..7), then the parts, one byte each.
struct SUMMARY_KEY {
  BYTE count = 0;
  BYTE parts[7] = {};
};
// Split at dots (runs skipped), at most 7 parts, each a signed decimal from its start
// stored modulo 256 (0 without digits).
SUMMARY_KEY ParseSummaryKey(const WCHAR *text);
int CompareSummaryKeys(const SUMMARY_KEY &a, const SUMMARY_KEY &b);
void FormatSummaryKey(const SUMMARY_KEY &key, WCHAR *buffer, int capacity);  // room 32

class iReportSummary : public bUnk, public IReportSummary, public IReportSummaryInfo {
 public:
  iReportSummary();
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  HRESULT Build(IUnknown *callback, IUnknown *errorList, IUnknown *plugIns) override;
  HRESULT Count(const WCHAR *id, ULONG *count) override;
  HRESULT GetEntry(const WCHAR *id, ULONG index, GUID *clsid, const WCHAR **childId) override;
  HRESULT GetInfo(DWORD reserved, const WCHAR *id, SUMMARY_ENTRY *entry) override;
  HRESULT ClassifyRow(IUnknown *callback, const ERROR_INFO *info, int what, void *value, ULONG *size) override;

 private:
  struct Entry {
    SUMMARY_KEY key;
    const WCHAR *idText;
    const WCHAR *name;
    const WCHAR *text;
    uint32_t count;
    uint32_t koCount;
    int32_t weight;
    int32_t points[4];
    uint32_t findings[4];
    uint32_t listed[4];
    int32_t type;
    uint32_t flags;
  };
  // The classification of one finding.
  struct Classified {
    SUMMARY_KEY key;
    int32_t weight;
    int32_t type;
    bool active;
  };

  void Clear();
  Entry &FindOrCreate(const SUMMARY_KEY &key);
  Entry *Find(const SUMMARY_KEY &key);
  void CreateAncestors(const SUMMARY_KEY &key, bool active, const WCHAR *name);
  void Preload(IReportExchangeAdvanced *advanced);
  void AddRow(IReportSummaryCallback *callback, const ERROR_INFO &info);
  void RollUp();
  static Classified Classify(IReportSummaryCallback *callback, const ERROR_INFO &info);
  HRESULT BuildTable(IUnknown *callback, IUnknown *errorList, IUnknown *plugIns);
  // The entries directly below the key (all but the root for the root), in order.
  std::vector<size_t> ChildrenOf(const SUMMARY_KEY &key) const;

  std::vector<Entry> table;
  tStrPool<WCHAR> pool;
};
