// Keyword tables and template splitting.
#include "template.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {
// Byte order of a name of n bytes against a zero-terminated keyword.
int CompareName(const char *keyword, const char *name, UINT n) {
  // The common part decides first. If it is equal, the shorter text comes first: the keyword
  // "Loop" against the name "Lo" gives 1, against "Loops" it gives -1. The name is not
  // zero-terminated, so its length must be passed.
  UINT k = static_cast<UINT>(std::strlen(keyword));
  int c = std::memcmp(keyword, name, std::min(k, n));
  if (c) return c;
  return k < n ? -1 : k > n ? 1 : 0;
}
}  // namespace

// Copies the entries and sorts them for Find. If a keyword occurs twice, the first entry wins and
// later ones are ignored. The search for duplicates is linear because the list is still unsorted
// at that point.
template <class Value>
tKeywordMap<Value>::tKeywordMap(const Entry *entries, UINT count, Value notFound) : notFound(notFound) {
  for (UINT i = 0; i < count; ++i) {
    bool known = false;
    for (UINT k = 0; k < sorted.Count() && !known; ++k) known = std::strcmp(sorted[k].keyword, entries[i].keyword) == 0;
    if (!known) sorted.Add(entries[i]);
  }
  // Find searches with the same CompareName. Another order here would make its binary search miss
  // keywords.
  std::sort(sorted.Items(), sorted.Items() + sorted.Count(), [](const Entry &a, const Entry &b) {
    return CompareName(a.keyword, b.keyword, static_cast<UINT>(std::strlen(b.keyword))) < 0;
  });
}

// Accepts beginnings of keywords, with upper and lower case distinguished. In the column table
// "Error" finds ErrorIsActive, the first in order that starts so, while "SummaryCount" finds
// itself, because it sorts before SummaryCountPerCent. A name longer than its keyword, such as
// "Loops", is not found.
template <class Value>
Value tKeywordMap<Value>::Find(const char *name, UINT length) const {
  if (!name || length == 0) return notFound;
  // The keywords that begin with the name follow one another; the first of them is the
  // lower bound of the name itself.
  const Entry *begin = sorted.Items(), *end = begin + sorted.Count();
  // The 0 is a dummy: the comparison ignores its second argument and uses the captured name and
  // length.
  const Entry *at = std::lower_bound(begin, end, 0, [&](const Entry &e, int) {
    return CompareName(e.keyword, name, length) < 0;
  });
  // The length is checked before the bytes are compared, so memcmp does not read past the end of a
  // keyword shorter than the name.
  if (at == end || std::strlen(at->keyword) < length || std::memcmp(at->keyword, name, length) != 0) return notFound;
  return at->value;
}

// The member bodies are in this file, so other files can only use the value types instantiated
// here. A map with a new value type needs its own line.
template class tKeywordMap<X_CODE>;
template class tKeywordMap<FI_COL>;
template class tKeywordMap<PFN_GETVALUE>;

// The table is built at the first call and then shared. Since Find accepts beginnings, a new
// keyword can change what a shortened name in an existing template means, if it sorts before the
// present match.
const tKeywordMap<X_CODE> &DirectiveKeywords() {
  static const tKeywordMap<X_CODE>::Entry entries[] = {
      {"WhileErrors", X_WHILEERRORS},
      {"WhileWarnings", X_WHILEWARNINGS},
      {"WhileNoErrors", X_WHILENOERRORS},
      {"WhileSummary", X_WHILESUMMARY},
      {"WhileSubSummary", X_WHILESUBSUMMARY},
      {"IfErrorIsActive", X_IFERRORISACTIVE},
      {"IfHasCount", X_IFHASCOUNT},
      {"Loop", X_LOOP},
      {"IfIsResultGood", X_IFISRESULTGOOD},
      {"IfIsResultAccept", X_IFISRESULTACCEPT},
      {"IfOptAnzeigeAusgangssegment", X_IFOPTSOURCE},
      {"IfOptAnzeigeZielsegment", X_IFOPTTARGET},
      {"IfOptAnzeigeFehlerbezeichnung", X_IFOPTERRORNAME},
      {"IfOptAnzeigeFehlerwert", X_IFOPTERRORVALUE},
      {"IfOptAnzeigeAenderungen", X_IFOPTCHANGES},
      {"IfOptFehlerZusammenfassen", X_IFOPTGROUP},
      {"IfOptAnzeigeStatus", X_IFOPTSTATE},
      {"IfOptAnzeigeKommentar", X_IFOPTCOMMENT},
      {"IfHasKOErrors", X_IFHASKOERRORS},
      {"IfShowError", X_IFSHOWERROR},
      {"IfShowBewertung", X_IFSHOWEVALUATION},
      {"IfShowFehlerbericht", X_IFSHOWERRORREPORT},
      {"EndIf", X_ENDIF},
      {"ElseIf", X_ELSEIF},
      {"BeginRows", X_BEGINROWS},
  };
  static const tKeywordMap<X_CODE> map(entries, static_cast<UINT>(std::size(entries)), X_NONE);
  return map;
}

// The spelling with Sub gives the same code as the one without it, so whoever evaluates a column
// cannot tell from the code which of the two the template used.
const tKeywordMap<FI_COL> &ColumnKeywords() {
  static const tKeywordMap<FI_COL>::Entry entries[] = {
      {"SummaryValue", FI_SUMMARYVALUE},
      {"SubSummaryValue", FI_SUMMARYVALUE},
      {"SummaryEID", FI_SUMMARYEID},
      {"SubSummaryEID", FI_SUMMARYEID},
      {"SummaryCount", FI_SUMMARYCOUNT},
      {"SubSummaryCount", FI_SUMMARYCOUNT},
      {"SummaryCountPerCent", FI_SUMMARYPERCENT},
      {"SubSummaryCountPerCent", FI_SUMMARYPERCENT},
      {"SummaryWeight", FI_SUMMARYWEIGHT},
      {"SubSummaryWeight", FI_SUMMARYWEIGHT},
      {"SummaryRate", FI_SUMMARYRATE},
      {"SubSummaryRate", FI_SUMMARYRATE},
      {"SummaryDisplayCount", FI_SUMMARYDISPLAYCOUNT},
      {"SubSummaryDisplayCount", FI_SUMMARYDISPLAYCOUNT},
      {"ErrorIsActive", FI_ERRORISACTIVE},
      {"SubErrorIsActive", FI_ERRORISACTIVE},
      {"ImportFile", FI_IMPORTFILE},
      {"SegmentNumber", FI_SEGMENTNUMBER},
      {"SourceSegment", FI_SOURCESEGMENT},
      {"TargetSegment", FI_TARGETSEGMENT},
      {"SegmentChanges", FI_SEGMENTCHANGES},
      {"SourceLang", FI_SOURCELANG},
      {"TargetLang", FI_TARGETLANG},
      {"SourceStart", FI_SOURCESTART},
      {"SourceEnd", FI_SOURCEEND},
      {"TargetStart", FI_TARGETSTART},
      {"TargetEnd", FI_TARGETEND},
      {"ErrorType", FI_ERRORTYPE},
      {"ErrorMessage", FI_ERRORMESSAGE},
      {"ErrorValue", FI_ERRORVALUE},
      {"ErrorWeight", FI_ERRORWEIGHT},
      {"ErrorState", FI_ERRORSTATE},
      {"PluginName", FI_PLUGINNAME},
      {"Comment", FI_COMMENT},
  };
  static const tKeywordMap<FI_COL> map(entries, static_cast<UINT>(std::size(entries)), FI_NONE);
  return map;
}

// Splits the template in one pass into text, directives and fields. Items are offsets and lengths,
// without the percent signs: "<b>%ErrorType%</b>" gives text (0, 3), value (4, 9) and text (14,
// 4). Whatever is not recognised as a field stays text, so a stray percent sign is harmless.
void ParseTemplate(const BYTE *text, UINT length, tArr<SASF> &items) {
  items.SetSize(0);
  if (!text || length == 0) return;
  const char *chars = reinterpret_cast<const char *>(text);
  UINT open = 0;  // start of the open text item
  auto closeText = [&](UINT end) {
    // Empty stretches give no item, for instance between two fields that directly follow each
    // other.
    if (end > open) items.Add(SASF{open, end - open, SASF_TEXT});
  };
  UINT i = 0;
  while (i < length) {
    if (text[i] != '%') {
      ++i;
      continue;
    }
    // The '<' must still belong to the open text. One that was skipped as the byte after an
    // earlier directive lies before open and does not start another directive.
    if (i > 0 && text[i - 1] == '<' && i - 1 >= open) {
      // A directive: its name runs to the next '%', the byte after that is skipped.
      closeText(i - 1);
      UINT start = i + 1, end = start;
      while (end < length && text[end] != '%') ++end;
      // The name is not looked up here, so an unknown directive becomes an item too. For
      // "<%Loop%>" at the start of the text the item is (2, 4), and reading goes on at 8.
      items.Add(SASF{start, end - start, SASF_DIRECTIVE});
      // Without a closing '%' the directive takes the rest of the template.
      i = end < length ? end + 2 : length;
      // If the closing '%' is the last byte, end + 2 lies one past the length and is brought back.
      if (i > length) i = length;
      open = i;
      continue;
    }
    // A field candidate: the bytes up to the next '%', with no '>' among them.
    UINT end = i + 1;
    while (end < length && text[end] != '%' && text[end] != '>') ++end;
    // A '>' or the end of the text before the next '%' means that this percent sign is ordinary
    // text, such as a width in a tag.
    if (end < length && text[end] == '%') {
      UINT start = i + 1, n = end - start;
      uint32_t kind = SASF_TEXT;
      if (ColumnKeywords().Find(chars + start, n) != FI_NONE) {
        // A '$' marks a function and needs at least one character after it. The item starts behind
        // the '$', so it holds the bare function name.
        kind = SASF_VALUE;
      } else if (n > 1 && text[start] == '$' && FunctionKeywords().Find(chars + start + 1, n - 1) != nullptr) {
        kind = SASF_FUNCTION;
        ++start;
        --n;
      }
      if (kind != SASF_TEXT) {
        // The text ends before the opening '%', and the next one starts after the closing '%', so
        // neither sign reaches the output.
        closeText(i);
        items.Add(SASF{start, n, kind});
        i = end + 1;
        open = i;
        continue;
      }
    }
    // Moves on by one byte only, because the '%' that ended a failed candidate may open a real
    // field: in "100% %Comment%" the blank between the first two signs is no keyword, and the
    // second sign then starts Comment.
    ++i;
  }
  // The text after the last directive or field; a template without any of them becomes a single
  // text item.
  closeText(length);
}
