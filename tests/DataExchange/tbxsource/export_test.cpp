// The TBX exporter in-process: rows grouped into entries, identifiers, the exact output, the
// model's refusals, the scripting members, saving to a file and the round trip through the
// module's own loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>
#include <win32/oleauto.h>
#include "exchange.h"
#include "export.h"
#include "objects/unk.h"
#include "support/test_env.h"
#include "tbxtest.h"

using namespace tbxtest;

namespace {

namespace fs = std::filesystem;

// A table of texts with column titles.
class CTable final : public bUnk, public ITableDataW {
 public:
  // The column count comes from the titles and not from the cells, so a row may be shorter than
  // the title list. Each test makes its table with new and gives that reference back with one
  // Release at its end.
  CTable(std::vector<std::u16string> columnTitles, std::vector<std::vector<std::u16string>> cells)
      : titles(std::move(columnTitles)), rows(std::move(cells)) {}
  // Adds ITableDataW to the interfaces the base class answers. The cast matters because the object
  // has two bases: the caller must get the address of the ITableDataW part, not that of the whole
  // object.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_ITableDataW)) {
      *ppv = static_cast<ITableDataW *>(this);
      // The caller owns the returned pointer and has to release it, so it is counted here.
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetSize(int *columns, int *count) override {
    *columns = int(titles.size());
    *count = int(rows.size());
    return S_OK;
  }
  // The table is read-only. Size, cell texts and column titles are answered; the members that
  // change, draw or describe cells refuse with E_NOTIMPL, and there are no row titles.
  HRESULT SetSize(int, int) override { return E_NOTIMPL; }
  HRESULT SetText(int, int, const WCHAR *) override { return E_NOTIMPL; }
  // The column is checked against the length of its own row, so a cell missing from a short row
  // gives null instead of a read past the end. The pointer refers to the stored string and is good
  // only as long as the table lives and its cells stay unchanged.
  const WCHAR *GetText(int column, int row) override {
    if (row < 0 || row >= int(rows.size()) || column < 0 || column >= int(rows[size_t(row)].size())) return nullptr;
    return rows[size_t(row)][size_t(column)].c_str();
  }
  HRESULT PasteCell(int, int, IDataObject *) override { return E_NOTIMPL; }
  HRESULT Reserved2(void **) override { return E_NOTIMPL; }
  HRESULT SetCellState(int, int, int) override { return E_NOTIMPL; }
  HRESULT GetCellFlags(int, int, int *) override { return E_NOTIMPL; }
  const WCHAR *GetColumnTitle(int column) override {
    return column >= 0 && column < int(titles.size()) ? titles[size_t(column)].c_str() : nullptr;
  }
  const WCHAR *GetRowTitle(int) override { return nullptr; }
  HRESULT GetColumnInfo(int, int, int *) override { return E_NOTIMPL; }
  HRESULT DrawCell(HDC, const RECT *, int, int, DWORD) override { return E_NOTIMPL; }
  HRESULT Sort(int) override { return E_NOTIMPL; }
  HRESULT DeleteRow(int) override { return E_NOTIMPL; }
  HRESULT BeginEdit(int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT PreDrawCell(HDC, int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT PostDrawCell(HDC, int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT ResetView() override { return E_NOTIMPL; }
  HRESULT SaveView() override { return E_NOTIMPL; }
  std::vector<std::u16string> titles;
  // Indexed by row and then column, the reverse of the (column, row) order of GetText.
  std::vector<std::vector<std::u16string>> rows;
};

// A stream that takes the first `room` bytes and then fails.
class CShortStream final : public bUnk, public ISequentialStream {
 public:
  explicit CShortStream(ULONG bytes) : room(bytes) {}
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  HRESULT Read(void *, ULONG, ULONG *) override { return E_NOTIMPL; }
  // A write is taken whole or refused whole. With 40 bytes of room, a write of 30 leaves 10; a
  // following write of 11 fails, reports 0 bytes written and still leaves 10, so a later smaller
  // write could succeed.
  HRESULT Write(const void *, ULONG size, ULONG *written) override {
    if (size > room) {
      if (written) *written = 0;
      return STG_E_MEDIUMFULL;
    }
    room -= size;
    if (written) *written = size;
    return S_OK;
  }
  // Bytes that can still be taken; reduced by successful writes only.
  ULONG room;
};

// Copies the whole stream, whatever its current position: the size comes from Stat, and the
// position is set back to the start because writing leaves it at the end, where Read would find
// nothing.
std::string StreamBytes(IStream *stream) {
  STATSTG stat{};
  stream->Stat(&stat, 0);
  std::string bytes(size_t(stat.cbSize.QuadPart), '\0');
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG read = 0;
  stream->Read(bytes.data(), ULONG(bytes.size()), &read);
  return bytes;
}

// The export as bytes; UTF-16 output is narrowed to UTF-8 for comparison.
std::string Exported(iTBXExport *exporter, bool utf16 = false) {
  IStream *stream = nullptr;
  // TRUE ties the memory to the stream, so the Release below frees it. StreamBytes has copied the
  // bytes by then.
  CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so does not
  // compile in a function that returns a string.
  EXPECT_EQ(exporter->WriteTbx(stream), S_OK);
  std::string bytes = StreamBytes(stream);
  stream->Release();
  if (!utf16) return bytes;
  // Two bytes make one UTF-16 unit, and they are copied in the machine's own order. On a
  // little-endian machine the leading FF FE becomes U+FEFF, which turns into the three bytes EF BB
  // BF in UTF-8.
  std::u16string wide(bytes.size() / 2, u'\0');
  std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
  return qv::ToUtf8(wide);
}

// Replaces a creation time in parentheses, digits in the form dddd-dd-dd dd:dd, with the fixed
// text "(DATE)", so that output written at different times can be compared with one constant.
std::string MaskDate(std::string text) {
  return std::regex_replace(text, std::regex("\\(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d\\)"), "(DATE)");
}

// The search goes on one character after the last hit, so overlapping hits count: "aa" is found
// twice in "aaa". Searching for "<termEntry" without its closing bracket finds start tags with any
// attributes but no end tags.
size_t Count(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

using TableRows = std::vector<std::vector<std::u16string>>;

// The caller owns the returned exporter; the tests put it straight into a Ptr. Language columns
// are left to the test, since without them an export has no terms to write.
iTBXExport *Exporter(CTable *table, bool utf8 = true, bool guids = false, DWORD first = 1) {
  auto *exporter = new iTBXExport(utf8, guids, first);
  exporter->SetDataSource(table);
  return exporter;
}

// Without an identifier column, rows belong together when they share a term in either language,
// directly or through other rows. With one, equal identifiers decide and the terms play no part.
TEST(TbxExport, RowsAreGroupedIntoEntries) {
  struct Case {
    const char *name;
    TableRows rows;
    bool idColumn;
    std::vector<std::vector<int>> groups;  // rows sorted within each group
  };
  // In the chain, rows 0 and 1 share "B", rows 1 and 2 share "C", and rows 2 and 3 share "D", so
  // all four form one entry although rows 0 and 3 have nothing in common. In the last case the
  // groups are expected in identifier order: the empty one, then "1", then "2".
  const Case cases[] = {
      {"shared source term", {{u"A", u"x", u""}, {u"A", u"y", u""}, {u"B", u"z", u""}}, false, {{0, 1}, {2}}},
      {"shared target term only", {{u"A", u"x", u""}, {u"B", u"x", u""}}, false, {{0, 1}}},
      {"chain of shared terms", {{u"A", u"B", u""}, {u"C", u"B", u""}, {u"C", u"D", u""}, {u"E", u"D", u""}},
       false, {{0, 1, 2, 3}}},
      {"identifier runs, empty identifiers as one group",
       {{u"a", u"", u"2"}, {u"b", u"", u""}, {u"c", u"", u"1"}, {u"d", u"", u""}, {u"e", u"", u"2"}}, true,
       {{1, 3}, {2}, {0, 4}}},
  };
  for (const auto &c : cases) {
    auto *table = new CTable({u"en", u"de", u"id"}, c.rows);
    Ptr<iTBXExport> exporter(Exporter(table));
    EXPECT_EQ(exporter->AddLangSet(0, 0x409), 1);
    EXPECT_EQ(exporter->AddLangSet(1, 0x407), 1);
    if (c.idColumn) {
      EXPECT_EQ(exporter->SetIdColumn(2), 1);
    }
    // The export has to run before Groups() is read; its text is not needed here.
    Exported(exporter);
    std::vector<std::vector<int>> groups = exporter->Groups();
    // The order of rows inside a group is left open, while the order of the groups themselves is
    // compared.
    for (auto &group : groups) std::sort(group.begin(), group.end());
    EXPECT_EQ(groups, c.groups) << c.name;
    table->Release();
  }
}

// Both rows fall into one entry through "house". The three tigs are one for the source term and
// two for the translations; a repeated source term would make four.
TEST(TbxExport, SharedSourceTermWritesOneSourceTigAndTwoTargetTigs) {
  auto *table = new CTable({u"en", u"de"}, {{u"house", u"Haus"}, {u"house", u"Gebäude"}});
  Ptr<iTBXExport> exporter(Exporter(table));
  exporter->AddLangSet(0, 0x409);
  exporter->AddLangSet(1, 0x407);
  std::string out = Exported(exporter);
  EXPECT_EQ(Count(out, "<termEntry"), 1u);
  EXPECT_EQ(Count(out, "<term>house</term>"), 1u);
  EXPECT_EQ(Count(out, "<tig>"), 3u);
  table->Release();
}

// The two rows share no term and so give two entries, numbered 7 and 8. The second round uses the
// same exporter and expects 7 and 8 again, which fails if the counter runs on to 9.
TEST(TbxExport, IdentifiersStartAtTheFirstNumberOnEveryExportOrAreGuids) {
  auto *table = new CTable({u"en"}, {{u"one"}, {u"two"}});
  Ptr<iTBXExport> numbers(Exporter(table, true, false, 7));
  numbers->AddLangSet(0, 0x409);
  for (int round = 0; round < 2; ++round) {
    std::string out = Exported(numbers);
    EXPECT_NE(out.find("<termEntry id=\"7\">"), std::string::npos) << round;
    EXPECT_NE(out.find("<termEntry id=\"8\">"), std::string::npos) << round;
  }
  Ptr<iTBXExport> guids(Exporter(table, true, true));
  guids->AddLangSet(0, 0x409);
  std::string out = Exported(guids);
  // The identifier is expected as 32 lowercase hex digits without braces or hyphens. The
  // expression is a named variable because the iterators below keep a pointer to it.
  std::regex guid("<termEntry id=\"[0-9a-f]{32}\">");
  EXPECT_EQ(std::distance(std::sregex_iterator(out.begin(), out.end(), guid), std::sregex_iterator()), 2);
  table->Release();
}

// Shows the escaping rules: &, < and > are escaped in element text while quotes stay as they are,
// and in an attribute value the quotes are escaped as well. The second entry keeps an empty term
// because its note needs a place, but its empty German cell, which has no field, gets no langSet.
const char kTwoEntries[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<martif xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" Type=\"TBX\" xml:lang=\"en\">\r\n"
    "  <martifHeader>\r\n"
    "    <fileDesc>\r\n"
    "      <sourceDesc>\r\n"
    "        <p>TBX file created by Quorvix TBX exchange plugin. (DATE)</p>\r\n"
    "      </sourceDesc>\r\n"
    "    </fileDesc>\r\n"
    "  </martifHeader>\r\n"
    "  <text>\r\n"
    "    <body>\r\n"
    "      <termEntry id=\"1\">\r\n"
    "        <langSet xml:lang=\"en\">\r\n"
    "          <tig>\r\n"
    "            <term>A &amp; B &lt;c&gt; \"q\"</term>\r\n"
    "            <descripGrp>\r\n"
    "              <descrip type=\"say &quot;x&quot; &amp; &lt;y&gt;\">n&amp;1</descrip>\r\n"
    "            </descripGrp>\r\n"
    "          </tig>\r\n"
    "        </langSet>\r\n"
    "        <langSet xml:lang=\"de\">\r\n"
    "          <tig>\r\n"
    "            <term>Z</term>\r\n"
    "          </tig>\r\n"
    "        </langSet>\r\n"
    "      </termEntry>\r\n"
    "      <termEntry id=\"2\">\r\n"
    "        <langSet xml:lang=\"en\">\r\n"
    "          <tig>\r\n"
    "            <term></term>\r\n"
    "            <descripGrp>\r\n"
    "              <descrip type=\"say &quot;x&quot; &amp; &lt;y&gt;\">only a note</descrip>\r\n"
    "            </descripGrp>\r\n"
    "          </tig>\r\n"
    "        </langSet>\r\n"
    "      </termEntry>\r\n"
    "    </body>\r\n"
    "  </text>\r\n"
    "</martif>\r\n";

// The note column lies between the two language columns in the table but is attached to column 0,
// so it is written inside the English tig.
TEST(TbxExport, TwoEntriesAreWrittenExactlyInBothEncodings) {
  auto *table = new CTable({u"en", u"note", u"de"},
                           {{u"A & B <c> \"q\"", u"n&1", u"Z"}, {u"", u"only a note", u""}});
  for (bool utf8 : {true, false}) {
    Ptr<iTBXExport> exporter(Exporter(table, utf8));
    ASSERT_EQ(exporter->AddLangSet(0, 0x409), 1);
    ASSERT_EQ(exporter->AddField(0, 1, u"say \"x\" & <y>"), 1);
    ASSERT_EQ(exporter->AddLangSet(2, 0x407), 1);
    std::string out = Exported(exporter, !utf8);
    std::string bom = utf8 ? "\xEF\xBB\xBF" : "\xEF\xBB\xBF";  // FF FE narrowed is the UTF-8 BOM
    ASSERT_EQ(out.substr(0, 3), bom) << utf8;
    std::string expected = kTwoEntries;
    // The first "utf-8" in the text is the one in the XML declaration, the only place where the
    // two encodings differ once the output is narrowed.
    if (!utf8) expected.replace(expected.find("utf-8"), 5, "utf-16");
    EXPECT_EQ(MaskDate(out.substr(3)), expected) << utf8;
  }
  // Looks at the bytes before any narrowing, to pin down the byte order mark itself. No language
  // is defined, so the mark is expected even for an export without entries.
  Ptr<iTBXExport> utf16(Exporter(table, false));
  std::string raw = Exported(utf16);
  EXPECT_EQ(raw.substr(0, 2), "\xFF\xFE");
  table->Release();
}

// With neither languages nor identifiers, the three rows give an empty body. With the identifier
// column alone, "a" and "b" share the entry 7 and "c" gets 9: the cell text itself becomes the id,
// and the entries stay empty.
TEST(TbxExport, NoEntriesWithoutDefinitionsAndEmptyEntriesPerIdentifier) {
  auto *table = new CTable({u"en", u"id"}, {{u"a", u"7"}, {u"b", u"7"}, {u"c", u"9"}});
  Ptr<iTBXExport> none(Exporter(table));
  std::string out = Exported(none);
  EXPECT_EQ(Count(out, "<termEntry"), 0u);
  EXPECT_NE(out.find("<body>\r\n    </body>"), std::string::npos);
  Ptr<iTBXExport> ids(Exporter(table));
  ids->SetIdColumn(1);
  out = Exported(ids);
  EXPECT_NE(out.find("<termEntry id=\"7\">\r\n      </termEntry>"), std::string::npos);
  EXPECT_NE(out.find("<termEntry id=\"9\">\r\n      </termEntry>"), std::string::npos);
  table->Release();
}

// Each forbidden code unit becomes one U+FFFD, so nothing is dropped or merged: 0xFFFE and the
// lone 0xD800 give two in a row before the "c". The valid surrogate pair passes unchanged, and
// loading the output gives the same replaced text back.
TEST(TbxExport, CharactersXmlForbidsAreWrittenAsReplacementsAndTheFileLoads) {
  std::u16string bad = u"a";
  bad += char16_t(0x01);
  bad += u"b";
  bad += char16_t(0xFFFE);
  bad += char16_t(0xD800);  // unpaired
  bad += u"c";
  bad += char16_t(0xDC00);  // unpaired
  bad += u"\U0001F600";     // paired: kept
  auto *table = new CTable({u"en", u"de"}, {{bad, u"ok"}});
  Ptr<iTBXExport> exporter(Exporter(table));
  exporter->AddLangSet(0, 0x409);
  exporter->AddLangSet(1, 0x407);
  std::string out = Exported(exporter);
  EXPECT_NE(out.find(qv::ToUtf8(u"<term>a\uFFFDb\uFFFD\uFFFDc\uFFFD\U0001F600</term>")), std::string::npos);
  TBX_LOAD_RESULT result{};
  Ptr<IQVXmlDocument> doc(Load(out, &result));
  ASSERT_TRUE(doc);
  Ptr<iDataTable> back(Build(doc, 4, u"en", u"de"));
  ASSERT_TRUE(back);
  EXPECT_EQ(Rows(back, {u"en", u"de"}), std::vector<std::string>{qv::ToUtf8(
                                            u"a\uFFFDb\uFFFD\uFFFDc\uFFFD\U0001F600|ok")});
  table->Release();
}

// The steps run in order on one exporter, and each answer depends on what the earlier steps left
// behind. The table has four columns, so index 4 is the first one past the end.
TEST(TbxExport, ModelRefusesInvalidAndUsedColumns) {
  auto *table = new CTable({u"en", u"de", u"note", u"id"}, {{u"a", u"b", u"c", u"d"}});
  Ptr<iTBXExport> exporter(Exporter(table));
  struct Step {
    const char *name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    int (*run)(iTBXExport *);
    int answer;
  };
  const Step steps[] = {
      {"langSet past the last column", [](iTBXExport *e) { return e->AddLangSet(4, 0x409); }, 0},
      {"langSet", [](iTBXExport *e) { return e->AddLangSet(0, 0x409); }, 1},
      {"langSet on a used column", [](iTBXExport *e) { return e->AddLangSet(0, 0x407); }, 0},
      {"field of a column without langSet", [](iTBXExport *e) { return e->AddField(1, 2, nullptr); }, 0},
      {"field", [](iTBXExport *e) { return e->AddField(0, 2, nullptr); }, 1},
      {"field on a used column", [](iTBXExport *e) { return e->AddField(0, 2, nullptr); }, 0},
      {"identifier on a used column", [](iTBXExport *e) { return e->SetIdColumn(2); }, 0},
      {"identifier", [](iTBXExport *e) { return e->SetIdColumn(3); }, 1},
      {"identifier none", [](iTBXExport *e) { return e->SetIdColumn(-1); }, 1},
      {"identifier column free again", [](iTBXExport *e) { return e->AddLangSet(3, 0x407); }, 1},
  };
  for (const auto &s : steps) EXPECT_EQ(s.run(exporter), s.answer) << s.name;
  EXPECT_EQ(exporter->ColumnFlags(0), iTBXExport::kTermColumn);
  EXPECT_EQ(exporter->ColumnFlags(2), iTBXExport::kFieldColumn);
  // A field is named by its language column and its own column, so it is removed while its langSet
  // still exists. Afterwards both columns must count as unused.
  exporter->RemoveField(0, 2);
  exporter->RemoveLangSet(0);
  EXPECT_EQ(exporter->ColumnFlags(0), 0u);
  EXPECT_EQ(exporter->ColumnFlags(2), 0u);
  // Without a table there are no columns, so even column 0 is out of range and refused.
  exporter->SetDataSource(nullptr);
  EXPECT_EQ(exporter->ColumnCount(), 0);
  EXPECT_EQ(exporter->AddLangSet(0, 0x409), 0);
  table->Release();
}

// A call of a scripting member by name with arguments in call order.
HRESULT Call(iTBXExport *exporter, const char16_t *name, std::vector<VARIANT> args, VARIANT *result) {
  DISPID id = 0;
  BSTR bname = SysAllocString(name);
  HRESULT hr = exporter->GetDispID(bname, 0, &id);
  SysFreeString(bname);
  if (FAILED(hr)) return hr;
  // DISPPARAMS holds the arguments last to first: {"en", 0x409} in call order is passed as {0x409,
  // "en"}.
  std::reverse(args.begin(), args.end());
  DISPPARAMS params{args.data(), nullptr, UINT(args.size()), 0};
  hr = exporter->InvokeEx(id, 0, DISPATCH_METHOD, &params, result, nullptr, nullptr);
  // The vector is a copy, but its strings and interface pointers are the caller's own. They are
  // freed here, so the caller must neither clear nor reuse an argument after the call.
  for (auto &arg : args) VariantClear(&arg);
  return hr;
}

VARIANT Int(int n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}
// Allocates the string; whoever clears the variant frees it, which for arguments is Call.
VARIANT Str(const char16_t *text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text);
  return v;
}

TEST(TbxExport, ScriptingMembers) {
  auto *table = new CTable({u"en", u"de", u"note", u"id"}, {{u"a", u"b", u"c", u"d"}});
  Ptr<iTBXExport> exporter(new iTBXExport);
  VARIANT result;
  VariantInit(&result);
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_UNKNOWN;
  source.punkVal = static_cast<ITableDataW *>(table);
  // Call clears its arguments and so releases this pointer. The extra reference pays for that and
  // leaves the test's own one for the Release at the end.
  table->AddRef();
  ASSERT_EQ(Call(exporter, u"datasource", {source}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_UNKNOWN);
  VariantClear(&result);
  struct Case {
    const char *name;
    const char16_t *member;
    std::vector<VARIANT> args;
    HRESULT hr;
    // The expected VT_I4 result, or -1 where the call itself fails and no result is looked at.
    int answer;
  };
  // The cases share one exporter, so their order counts: column 1 is accepted the first time and
  // refused the second. A column may be given by title or by index; an unknown title is no call
  // error but answers 0.
  const Case cases[] = {
      {"langSet with one argument", u"LangSet", {Int(0)}, DISP_E_PARAMNOTOPTIONAL, -1},
      {"langSet by unknown title", u"LangSet", {Str(u"fr"), Int(0x40C)}, S_OK, 0},
      {"langSet by title", u"LangSet", {Str(u"en"), Int(0x409)}, S_OK, 1},
      {"langSet by index", u"LangSet", {Int(1), Int(0x407)}, S_OK, 1},
      {"langSet on a used column", u"LangSet", {Int(1), Int(0x407)}, S_OK, 0},
      {"description with one argument", u"Description", {Int(2)}, DISP_E_PARAMNOTOPTIONAL, -1},
      {"description", u"Description", {Str(u"note"), Str(u"en"), Str(u"Note")}, S_OK, 1},
  };
  for (const auto &c : cases) {
    VariantInit(&result);
    EXPECT_EQ(Call(exporter, c.member, c.args, &result), c.hr) << c.name;
    if (c.answer >= 0) {
      EXPECT_EQ(result.vt, VT_I4) << c.name;
      EXPECT_EQ(result.lVal, c.answer) << c.name;
    }
    VariantClear(&result);
  }
  ASSERT_EQ(Call(exporter, u"TermID", {Str(u"id")}, &result), S_OK);
  EXPECT_EQ(std::u16string(result.bstrVal), u"id");
  VariantClear(&result);
  // A save without a file name still succeeds as a call; the failure shows only in the returned 0.
  ASSERT_EQ(Call(exporter, u"SaveTo", {}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_UI4);
  EXPECT_EQ(result.ulVal, 0u);  // no file name
  VariantClear(&result);
  ASSERT_EQ(Call(exporter, u"PropertyPage", {}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_DISPATCH);
  VariantClear(&result);
  table->Release();
}

class TbxExportFile : public ::testing::Test {
 protected:
  void SetUp() override {
    UseBuildModules();
    folder = qvtest::FreshFolder("tbxexport");
  }
  fs::path folder;
};

TEST_F(TbxExportFile, SaveToCreatesAMissingFileAndAnswersZeroWhenNothingWasWritten) {
  auto *table = new CTable({u"en"}, {{u"house"}});
  Ptr<iTBXExport> exporter(Exporter(table, false));
  exporter->AddLangSet(0, 0x409);
  std::u16string path = qv::FromUtf8((folder / "new.tbx").string());
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(Call(exporter, u"SaveTo", {Str(path.c_str())}, &result), S_OK);
  EXPECT_EQ(result.ulVal, 1u);
  std::string bytes = FileBytes((folder / "new.tbx").string());
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(exporter->FileName(), path);
  std::u16string unwritable = qv::FromUtf8((folder / "no" / "such" / "folder.tbx").string());
  // The result can be overwritten without clearing because it holds a plain number, which owns
  // nothing.
  ASSERT_EQ(Call(exporter, u"SaveTo", {Str(unwritable.c_str())}, &result), S_OK);
  EXPECT_EQ(result.ulVal, 0u);
  // Missing folders on the way to the file are not created.
  EXPECT_FALSE(fs::exists(folder / "no"));
  table->Release();
}

TEST_F(TbxExportFile, WriteErrorsOfTheStreamAreReported) {
  auto *table = new CTable({u"en"}, {{u"house"}});
  Ptr<iTBXExport> exporter(Exporter(table));
  exporter->AddLangSet(0, 0x409);
  // The limits make the stream fill up at different depths: at once, inside the three-byte UTF-8
  // mark, inside the XML declaration, which ends at byte 43 with its line break, and in the header
  // before the first entry. The stream's own error code must come back each time, and the same
  // exporter is used again after each failure.
  for (ULONG room : {0u, 2u, 40u, 200u}) {
    auto *stream = new CShortStream(room);
    EXPECT_EQ(exporter->WriteTbx(stream), STG_E_MEDIUMFULL) << room;
    stream->Release();
  }
  EXPECT_EQ(exporter->WriteTbx(nullptr), E_FAIL);
  table->Release();
}

TEST_F(TbxExportFile, RealSamplesComeBackThroughTheLoader) {
  struct Sample {
    const char *name;
    const char16_t *target;
  };
  for (const auto &[name, target] : {Sample{"sdl_tbx.tbx", u"de"}, Sample{"medtronic_TBX.tbx", u"fr"}}) {
    std::u16string sample = qv::FromUtf8(DataPath(std::string("corpus/tbx/") + name));
    std::u16string pair = u"?atn=" + std::u16string(target) + u",asn=en";
    auto *original = new iExchangeTBX;
    ASSERT_EQ(original->SetConnection((sample + pair).c_str()), S_OK) << name;
    int columns = 0, rows = 0;
    ASSERT_EQ(original->GetSize(&columns, &rows), S_OK);
    ASSERT_GT(rows, 0) << name;
    // Collects the (source, target) pairs of a loaded file as a set, so row order and repeated
    // rows do not matter. The target is copied into the capture because a structured binding
    // cannot be captured by name before C++20.
    auto pairs = [target = std::u16string(target)](iExchangeTBX *source) {
      std::set<std::pair<std::u16string, std::u16string>> all;
      int c = 0, r = 0;
      source->GetSize(&c, &r);
      int en = -1, de = -1;
      for (int i = 0; i < c; ++i) {
        std::u16string title = source->GetColumnTitle(i);
        // The first column with a matching title wins; later ones with the same title are ignored.
        if (title == u"en" && en < 0) en = i;
        if (title == target && de < 0) de = i;
      }
      for (int row = 0; row < r; ++row) all.emplace(source->GetText(en, row), source->GetText(de, row));
      return all;
    };
    Ptr<iTBXExport> exporter(new iTBXExport);
    // The loaded source is itself the table the exporter reads, with no copy between them.
    exporter->SetDataSource(original);
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(Call(exporter, u"LangSet", {Str(u"en"), Int(0x409)}, &result), S_OK);
    EXPECT_EQ(result.lVal, 1) << name;
    ASSERT_EQ(Call(exporter, u"LangSet", {Str(target), Int(0x407)}, &result), S_OK);
    EXPECT_EQ(result.lVal, 1) << name;
    fs::path out = folder / (std::string("out_") + name);
    ASSERT_EQ(exporter->WriteTbxFile(qv::FromUtf8(out.string()).c_str()), S_OK) << name;
    auto *back = new iExchangeTBX;
    ASSERT_EQ(back->SetConnection((qv::FromUtf8(out.string()) + pair).c_str()), S_OK) << name;
    auto before = pairs(original), after = pairs(back);
    // Guards the loop below, which would pass without checking anything if no pairs had been
    // loaded. The comparison goes one way: each original pair must come back, while additional
    // pairs in the reloaded file are accepted.
    EXPECT_GT(before.size(), 1u) << name;
    for (const auto &pair : before)
      EXPECT_TRUE(after.count(pair)) << name << ": " << qv::ToUtf8(pair.first) << " / " << qv::ToUtf8(pair.second);
    back->Release();
    original->Release();
  }
}

}  // namespace
