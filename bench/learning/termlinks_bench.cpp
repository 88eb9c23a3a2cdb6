// Terminology relations benchmark: the terminology check's ProcessSegment over the segments
// of a generated XLIFF file with its 10,000-entry CSV term list (as termlearn_bench), once
// with the relations module taking part (holding the joined tables of a generated term base
// of 20,000 entries, the term list's among them, and 60,000 relations) and once without it.
// Per segment the module rebuilds and scores its context trees. Best of five alternating
// rounds; the check with the module should take at most 1.5 times as long. Also the join
// against loading the two tables: at most twice as long.
//   termlinks_bench FILE TERMS.csv
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <win32/wstring.h>
#include "objects/alloc.h"
#include "../../PruefPlugins/QVTermCheck/plugin.h"
#include "segments.h"
#include "support/countinglist.h"
#include "support/timing.h"
#include "termhost.h"
#include "texts.h"
#include "../../LearningPlugin/QVTermLinks/termlinks.h"

namespace {

// Makes a check bound to the given host and loads its settings from an XML text that names the
// term list at path. Returns null when that XML yields no settings node; otherwise the caller
// holds the reference and has to release it.
iQVP_Term3 *NewCheck(termtest::CTermHost *host, const std::string &path) {
  auto *check = new iQVP_Term3(true);
  static_cast<IPlugIn *>(check)->SetHost(static_cast<ILogFile *>(host));
  std::string escaped;
  // The path becomes XML text, where a bare ampersand would start an entity: a&b.csv goes in as
  // a&amp;b.csv.
  for (char c : path) escaped += c == '&' ? std::string("&amp;") : std::string(1, c);
  qvtest::Ptr<IQVXmlDocument> doc;
  qvtest::Ptr<IQVXmlNode> node;
  if (checktest::SettingsNode("<qvterm3><val Name=\"report_recurring\">256</val><wordbooks><book "
                              "CLSID=\"{35FE5F5B-B92F-436E-AA40-E2E79C54B078}\" FLD_SRC=\"en-US\" FLD_DST=\"de-DE\" "
                              "State=\"3\" sLCID=\"0\" tLCID=\"0\"><command>" +
                                  escaped + "?dr=1</command></book></wordbooks></qvterm3>",
                              &doc, &node) != S_OK)
    return nullptr;
  check->LoadSettings(doc, node);
  return check;
}

}  // namespace

namespace {
using Rows = std::vector<std::vector<std::u16string>>;

// Serves rows held in memory through the text table interface. Row 0 holds the column titles and
// has to exist; the data rows follow it, so data row 0 is rows[1] and the reported count is one
// less than the size of the vector.
class CTextTable final : public bUnk, public ITableTextSource {
 public:
  explicit CTextTable(const Rows &rows) : rows(rows) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_ITableTextSource)) {
      *ppv = static_cast<ITableTextSource *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetSize(ULONG *columns, ULONG *count) override {
    *columns = ULONG(rows[0].size());
    *count = ULONG(rows.size() - 1);
    return S_OK;
  }
  // The text handed out points straight into the string in rows. The null allocation tells the
  // caller that there is nothing to free, and the pointer holds only while rows stays unchanged.
  HRESULT GetColumnTitle(ULONG column, const WCHAR **text, IMalloc *, void **allocation) override {
    *allocation = nullptr;
    *text = rows[0][column].c_str();
    return S_OK;
  }
  HRESULT GetCellText(ULONG column, ULONG row, const WCHAR **text, IMalloc *, void **allocation) override {
    *allocation = nullptr;
    *text = rows[row + 1][column].c_str();
    return S_OK;
  }

 private:
  // A reference and not a copy: the vector has to outlive this object and must not be changed
  // while a load reads from it.
  const Rows &rows;
};

// The module as the check drives it, keeping a checksum of every decision it makes: the
// choice and answer of each Choose and the answer of each Taken (FNV-1a).
class CDecisionSum final : public iQVTermLinks {
 public:
  // Lets the module decide first, then adds the result code and the choice to the checksum.
  // Without a valid choice 0xFFFFFFFF goes in instead, so that each call adds exactly eight bytes.
  // The node counts are read after the call, when the trees are those of this decision.
  HRESULT Choose(const WCHAR *const *candidates, ULONG count, ULONG *choice) override {
    const HRESULT hr = iQVTermLinks::Choose(candidates, count, choice);
    Add(uint32_t(hr));
    Add(hr == S_OK && choice ? *choice : 0xFFFFFFFFu);
    ++choices;
    sourceNodes += SourceContext().Count() - 1;
    candidateNodes += CandidateTree().Count() - 1;
    return hr;
  }
  HRESULT Taken(const WCHAR *const *candidates, ULONG count, ULONG index) override {
    const HRESULT hr = iQVTermLinks::Taken(candidates, count, index);
    // The constant keeps an answer of Taken apart from one of Choose: S_OK goes in as 0x7A4E0000
    // here and as 0 there.
    Add(0x7A4E0000u ^ uint32_t(hr));
    return hr;
  }
  void Add(uint32_t value) {
    // Takes the value byte by byte, lowest first, with the exclusive or before the multiplication,
    // which wraps at 64 bits. Each step builds on the last, so the sum depends on the order of the
    // decisions as well as on their values.
    for (int i = 0; i < 4; ++i) sum = (sum ^ ((value >> (8 * i)) & 0xFF)) * 0x100000001B3ull;
  }
  // The standard FNV-1a start value for 64 bits.
  uint64_t sum = 0xCBF29CE484222325ull;
  size_t choices = 0;
  uint64_t sourceNodes = 0, candidateNodes = 0;  // of the trees at each Choose
};

// Decimal text of n, as all cells of the generated tables are text.
std::u16string Number(unsigned n) { return qv::FromUtf8(std::to_string(n)); }

// The term list's entries (UTF-16 "en;de" lines after the header) as the first entries of
// the term base, then generated ones up to 20,000.
void MakeTermBase(const std::string &path, Rows &terms, Rows &relations) {
  // Read in binary mode, since the bytes are paired into UTF-16 units below and a newline
  // translation would shift them.
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string raw = bytes.str();
  std::u16string text;
  // Starts at byte 2 to skip the byte order mark and joins each pair with the low byte first: 65
  // 00 (hex) becomes 0x0065, the letter e. An odd byte at the end is left out.
  for (size_t i = 2; i + 1 < raw.size(); i += 2) text += WCHAR(uint8_t(raw[i]) | uint8_t(raw[i + 1]) << 8);
  terms = {{u"EntryID", u"ID", u"LanguageLCID", u"Value"}};
  unsigned entry = 0;
  std::set<std::u16string> seen;  // one entry per source term, as in a term base
  // Each round reads the line that follows the break at this position, so starting at the first
  // break skips the header. A text without any break adds no entries here.
  size_t at = text.find(u"\r\n");
  while (at != std::u16string::npos && entry < 20000) {
    const size_t next = text.find(u"\r\n", at + 2);
    const std::u16string line = text.substr(at + 2, next == std::u16string::npos ? std::u16string::npos : next - at - 2);
    // Moved on before the checks below, because their continue would otherwise read the same line
    // forever.
    at = next;
    const size_t semicolon = line.find(u';');
    // Drops lines without a semicolon, such as the empty one after a final line break, and
    // repeated source terms, of which the first one stays. The comparison is exact, so spellings
    // that differ in case count as two terms.
    if (semicolon == std::u16string::npos || !seen.insert(line.substr(0, semicolon)).second) continue;
    ++entry;
    // The term IDs follow from the entry number: entry 7 has 14 for English and 15 for German. The
    // relations below compute their term IDs by the same rule, so the two have to change together.
    // Only the first semicolon splits the line; later ones stay in the German value.
    terms.push_back({Number(entry), Number(2 * entry), u"1033", line.substr(0, semicolon)});
    terms.push_back({Number(entry), Number(2 * entry + 1), u"1031", line.substr(semicolon + 1)});
  }
  // Tops up to 20000 entries whatever the list held, which makes 40000 term rows plus the titles.
  while (entry < 20000) {
    ++entry;
    terms.push_back({Number(entry), Number(2 * entry), u"1033", u"concept " + Number(entry)});
    terms.push_back({Number(entry), Number(2 * entry + 1), u"1031", u"Begriff " + Number(entry)});
  }
  relations = {{u"ID", u"SubjectEntryID", u"SubjectLCID", u"SubjectTermID", u"SubjectLevelID", u"RelationDefID",
                u"ObjectEntryID", u"ObjectLCID", u"ObjectTermID", u"ObjectLevelID", u"Constraints"}};
  // Concepts come in clusters of four, related in a ring with both chords across: 30,000
  // relations per language.
  for (unsigned first = 1, r = 0; first + 3 <= entry; first += 4) {
    // The six links join every pair among the four concepts once. The clusters start at 1, 5, 9
    // and so on up to 19997, that is 5000 clusters with 6 links in 2 languages each, or 60000
    // relations.
    const unsigned links[6][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 2}, {1, 3}};
    for (unsigned k = 0; k < 6; ++k) {
      const unsigned subject = first + links[k][0], object = first + links[k][1];
      for (unsigned language : {1033u, 1031u}) {
        // Both ends lie in the same language. The first link joins entries 1 and 2: terms 2 and 4
        // in English, 3 and 5 in German.
        relations.push_back({Number(r), Number(subject), Number(language), Number(2 * subject + (language == 1031)),
                             u"0", u"1", Number(object), Number(language), Number(2 * object + (language == 1031)),
                             u"0", u"0"});
        ++r;
      }
    }
  }
}
}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: termlinks_bench FILE TERMS.csv\n");
    return 2;
  }
  // Unbuffered, so that the line of each round shows at once even when the output goes to a file
  // or a pipe.
  setvbuf(stdout, nullptr, _IONBF, 0);
  qvbench::CLanguagePair languages(1033, 1031);
  if (!languages.Ok()) {
    std::fprintf(stderr, "no language module\n");
    return 1;
  }
  TermTexts().Bind(LoadLibraryW(u"QVTermCheck.dll"));
  auto *heap = new iMallocHeap;
  std::vector<qvbench::Segment> segments;
  if (!qvbench::ReadSegments(qv::FromUtf8(argv[1]), languages.source, languages.target, heap, segments)) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  IExchangeData *csv = termtest::CsvSource();
  if (!csv) {
    std::fprintf(stderr, "no CSV term source\n");
    return 1;
  }
  Rows termRows, relationRows;
  // Both vectors have to stay unchanged from here on, as the two text tables below only refer to
  // them.
  MakeTermBase(argv[2], termRows, relationRows);
  auto *links = new CDecisionSum;
  auto *termTable = new CTextTable(termRows);
  auto *relationTable = new CTextTable(relationRows);
  // Loading the two tables against the join of them.
  double bestLoad = 1e30, bestJoin = 1e30;
  for (int round = 0; round < 5; ++round) {
    // Empties the tables outside the timing, so that each round loads from the same state.
    links->Tables().Clear();
    bestLoad = std::min(bestLoad, qvbench::TimeMs([&] {
      links->Tables().Terms().LoadFromTextTable(termTable);
      links->Tables().RelationRows().LoadFromTextTable(relationTable);
    }));
    // The join works on the tables loaded just before, so it has to follow them in each round. The
    // last round leaves the joined tables in place, and the check with the module runs on those.
    bestJoin = std::min(bestJoin, qvbench::TimeMs([&] { links->Tables().JoinTables(); }));
  }
  // The two hosts share the one CSV source and differ only in the relations module, so the
  // difference in time comes from that module.
  auto *plainHost = new termtest::CTermHost;
  plainHost->members.push_back(csv);
  auto *linksHost = new termtest::CTermHost;
  linksHost->members.push_back(csv);
  linksHost->members.push_back(static_cast<IPlugIn *>(links));
  iQVP_Term3 *plain = NewCheck(plainHost, argv[2]), *linked = NewCheck(linksHost, argv[2]);
  if (!plain || !linked) {
    std::fprintf(stderr, "settings\n");
    return 1;
  }
  auto *list = new qvbench::CCountingList;
  // Both checks are taken through run, languages and file before the first segment; EndFile and
  // EndRun close this in reverse order at the end.
  for (iQVP_Term3 *check : {plain, linked}) {
    check->BeginRun(list, nullptr);
    check->SetLanguages(languages.source, languages.target);
    check->BeginFile(list, nullptr);
  }
  std::printf("segments %zu, terms %u, term base rows %u, relations %u, joined rows %u\n", segments.size(),
              plain->DataSources().RowCount(), links->Tables().Terms().Height(),
              links->Tables().RelationRows().Height(), links->Tables().Full().Height());
  double bestPlain = 1e30, bestLinked = 1e30;
  size_t plainFindings = 0, linkedFindings = 0;
  for (int round = 0; round < 5; ++round) {
    // Both checks report to the same list, so the count is cleared before each pass and read right
    // after it.
    list->count = 0;
    bestPlain = std::min(bestPlain, qvbench::TimeMs([&] {
      for (qvbench::Segment &seg : segments) plain->ProcessSegment(&seg.data);
    }));
    plainFindings = list->count;
    list->count = 0;
    bestLinked = std::min(bestLinked, qvbench::TimeMs([&] {
      for (qvbench::Segment &seg : segments) linked->ProcessSegment(&seg.data);
    }));
    linkedFindings = list->count;
    // Shows the best times so far, not those of this round, so the figures can only fall or stay
    // equal.
    std::printf("round %d: without %.2f ms, relations %.2f ms\n", round + 1, bestPlain, bestLinked);
  }
  const double n = static_cast<double>(segments.size());
  std::printf("without    %9.2f ms %12.0f segments/s  findings %zu\n", bestPlain, n / (bestPlain / 1000), plainFindings);
  std::printf("relations  %9.2f ms %12.0f segments/s  findings %zu\n", bestLinked, n / (bestLinked / 1000),
              linkedFindings);
  // Checksum, decisions and node counts run on over all five rounds, so checksums compare only
  // between runs with the same input and number of rounds. With no decision at all the divisor is
  // 1, which prints 0 nodes instead of dividing by zero.
  std::printf("decisions %zu, checksum %016llx; per decision %.0f source context nodes, %.0f candidate nodes\n",
              links->choices, static_cast<unsigned long long>(links->sum),
              double(links->sourceNodes) / double(links->choices ? links->choices : 1),
              double(links->candidateNodes) / double(links->choices ? links->choices : 1));
  std::printf("ratio relations / without: %.2f (at most 1.5)\n", bestLinked / bestPlain);
  std::printf("load %.2f ms, join %.2f ms: ratio %.2f (at most 2)\n", bestLoad, bestJoin, bestJoin / bestLoad);
  for (iQVP_Term3 *check : {plain, linked}) {
    check->EndFile(nullptr);
    check->EndRun(nullptr);
    // Detaches the check from its host before its release; the hosts themselves are released
    // further down.
    static_cast<IPlugIn *>(check)->SetHost(nullptr);
    check->Release();
  }
  termTable->Release();
  relationTable->Release();
  links->Release();
  list->Release();
  plainHost->Release();
  linksHost->Release();
  heap->Release();
  return 0;
}
