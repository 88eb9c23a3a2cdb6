// SummaryNode: a report writer's view of one entry of the report summary: its identifier,
// the identifiers below it, its SUMMARY_ENTRY, display name and error rate.
#pragma once
#include <interfaces/report.h>
#include "objects/arr.h"

class SummaryNode {
 public:
  // levels 0 collects the direct children, 1 their children, and so on.
  SummaryNode(IReportSummary *summary, const WCHAR *id, int levels = 0);
  ~SummaryNode();
  SummaryNode(const SummaryNode &) = delete;
  SummaryNode &operator=(const SummaryNode &) = delete;

  const WCHAR *Id() const { return id.Text(); }
  UINT ChildCount() const { return children.Count(); }
  const WCHAR *ChildId(UINT i) const { return children.GetString(i); }
  const SUMMARY_ENTRY &Entry() const { return entry; }
  // The name when the entry has children, else its text; the identifier when missing.
  const WCHAR *DisplayName() const;
  // Error points x 100 / words; 0 without words.
  double ComputeSummaryRate(ULONG words) const;
  bool IsActive() const { return (entry.flags & SENTRY_ACTIVE) != 0; }

 private:
  void Collect(const WCHAR *below, int levels);

  IReportSummary *summary;
  String id;
  tStrArray<WCHAR> children;
  SUMMARY_ENTRY entry{};
};
