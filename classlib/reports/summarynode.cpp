// One summary entry as the report writers read it.
#include "reports/summarynode.h"

#include "objects/strings.h"

// Takes a snapshot of one summary entry and the identifiers below it, which Collect gathers in the
// constructor, and derives the display name and error rate from it while holding a reference on
// the summary.
SummaryNode::SummaryNode(IReportSummary *summary, const WCHAR *text, int levels) : summary(summary) {
  if (summary) summary->AddRef();
  id.WriteText(0, text ? text : u"", -1);
  Collect(id.Text(), levels);
  entry.size = sizeof(SUMMARY_ENTRY);
  if (!summary || summary->GetInfo(0, id.Text(), &entry) != S_OK) {
    // A failed read may have filled part of the entry; zeroed flags make DisplayName fall back to
    // the identifier.
    entry = SUMMARY_ENTRY{};
    entry.size = sizeof(SUMMARY_ENTRY);
  }
}

SummaryNode::~SummaryNode() {
  if (summary) summary->Release();
}

void SummaryNode::Collect(const WCHAR *below, int levels) {
  if (!summary) return;
  ULONG count = 0;
  if (summary->Count(below, &count) != S_OK) return;
  for (ULONG i = 0; i < count; ++i) {
    const WCHAR *child = nullptr;
    if (summary->GetEntry(below, i, nullptr, &child) != S_OK || !child) continue;
    if (levels > 0) {
      String copy;  // the summary's text outlives the walk, but keep the node independent of it
      copy.WriteText(0, child, -1);
      Collect(copy.Text(), levels - 1);
    } else {
      // Only the last depth is stored: with levels 1 the direct children are walked but not added.
      children.AddString(child);
    }
  }
}

const WCHAR *SummaryNode::DisplayName() const {
  const WCHAR *chosen = children.Count() ? entry.name : entry.text;
  bool present = children.Count() ? (entry.flags & SENTRY_NAME) : (entry.flags & SENTRY_TEXT);
  return present && chosen && chosen[0] ? chosen : id.Text();
}

double SummaryNode::ComputeSummaryRate(ULONG words) const {
  if (words == 0) return 0.0;
  double points = (entry.flags & SENTRY_ERRORPOINTS) ? entry.errorPoints : 0;
  // 3 points in 200 words give 1.5.
  return points * 100.0 / words;
}
