// Where rows are kept: the XML table (round trip, old flags, fields in any order or
// missing), ".rextab" files (refused whole when malformed, saved safely), ".regex" check
// files (sides, fallbacks, options) and the predefined option sets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include "files.h"
#include "support.h"
#include "support/fakeprofile.h"
#include "windows/xmlfind.h"
#include <win32/qvtest.h>
#include <unistd.h>

using namespace pattest;

namespace {

// Stores expression rows and option sets in each supported form and compares what comes back with
// what went in. Write puts literal bytes into a scratch file, Wide turns its path into the UTF-16
// form the loaders take, and Describe reduces rows to text so that one comparison covers every
// field. The conversion in Wide copies byte by byte, so it holds for ASCII paths only. Most tests
// run a table of cases under SCOPED_TRACE, which names the failing case. The predefined sets are
// read through a fake profile that points to the folder with the ini file.
std::u16string Wide(const std::filesystem::path &p) {
  std::string s = p.string();
  return std::u16string(s.begin(), s.end());
}

std::filesystem::path Write(const std::string &name, const std::string &text) {
  std::filesystem::path path = qvtest::FreshFolder("patternfiles") / name;
  // The temporary stream closes at the end of this statement, so the bytes are on disk before a
  // loader opens the path. Binary mode keeps line ends as given.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string Read(const std::filesystem::path &path) {
  // A file that cannot be opened reads as an empty string, so a missing file and an empty one look
  // alike here.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One line per row: source, target, name and exclude characters parted by bars, then the three
// flag words in hexadecimal. A flag given as decimal 193 in the XML therefore shows up as C1 in an
// expected text.
std::string Describe(const CExpressionData &rows) {
  std::string out;
  for (UINT i = 0; i < rows.Count(); ++i) {
    const _EXPRESSION_DATA &r = rows.Row(i);
    // Three words of at most 8 digits, each after a blank, need 27 characters and the closing
    // zero, so 64 is enough.
    char flags[64];
    std::snprintf(flags, sizeof flags, " %X %X %X", static_cast<unsigned>(r.flag), static_cast<unsigned>(r.srcflg),
                  static_cast<unsigned>(r.dstflg));
    out += Narrow(r.src) + "|" + Narrow(r.dst) + "|" + Narrow(r.name) + "|" + Narrow(r.exclude) + flags + "\n";
  }
  return out;
}

// The attributes follow the name directly, so a caller passes them with a leading blank, as in "
// version=\"1\"".
std::string Table(const std::string &attributes, const std::string &rowsXml) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<table name=\"data\"" + attributes + ">" + rowsXml + "</table>\n";
}

TEST(RextabFiles, RoundTripKeepsRowsAndWritesVersion1) {
  CExpressionData rows;
  // Markup characters, quotes and a letter outside ASCII have to survive the escaping and the
  // encoding of the XML.
  AddRow(rows, ROW{u"[0-9]+ <&>", u"\"x\"", u"Zahl ä", u",.", 0x321, 0x1D, 0x2});
  // The top bit alone checks the sign: the file holds the flag as the signed number -2147483648,
  // and reading has to bring back 0x80000000.
  AddRow(rows, ROW{u"", u"b", u"", u"", 0x80000000u, 0, 1});
  // Blanks are part of an expression, also when it holds nothing else.
  AddRow(rows, ROW{u" ,", u"  ", u" Name ", u" ", 0x310, 2, 2});
  const std::filesystem::path path = qvtest::FreshFolder("rextab") / "rows.rextab";
  ASSERT_EQ(SaveRextab(Wide(path).c_str(), RextabTablePath(), rows), S_OK);
  // The XML module writes a new document as UTF-16 with a byte-order mark.
  const std::string bytes = Read(path);
  // Stops the test on a file too short for the byte-order mark, as the loop below starts behind
  // those two bytes.
  ASSERT_GE(bytes.size(), 2u);
  std::string text;
  // Takes the low byte first and the high byte second. A character with a high byte other than
  // zero becomes '?', which is enough to search for the ASCII markup.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += bytes[i + 1] ? '?' : bytes[i];
  EXPECT_NE(text.find("version=\"1\""), std::string::npos) << text;
  EXPECT_NE(text.find("<td name=\"flag\">-2147483648</td>"), std::string::npos) << text;
  CExpressionData back;
  ASSERT_EQ(LoadRextab(Wide(path).c_str(), RextabTablePath(), back), S_OK);
  EXPECT_EQ(Describe(back), Describe(rows));
}

// Without a version, 193 (0xC1) is converted: its 0xC0 part comes back as 0x300 and the low 1
// stays, giving 0x301. With version 1 it stays 0xC1. Side flags that a row does not give come back
// as 1, and in a version 1 table a missing flag comes back as 0.
TEST(RextabFiles, FlagsOfOldTablesFieldsInAnyOrder) {
  const struct {
    const char *name;
    std::string xml;
    std::string rows;
  } cases[] = {
      {"no version: old flag layout",
       Table("", "<tr><td name=\"src\">a</td><td name=\"flag\">193</td></tr>"), "a||| 301 1 1\n"},
      {"version 1: flags as they are",
       Table(" version=\"1\"", "<tr><td name=\"src\">a</td><td name=\"flag\">193</td></tr>"), "a||| C1 1 1\n"},
      {"fields in another order, unknown fields ignored, missing ones default",
       Table(" version=\"1\"",
             "<tr><td name=\"dstflg\">4</td><td name=\"more\">z</td><td name=\"name\">N</td><td>q</td></tr>"
             "<tr><td name=\"dst\">t</td></tr>"),
       "||N| 0 1 4\n|t|| 0 1 1\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    CExpressionData rows;
    ASSERT_EQ(LoadRextab(Wide(Write("t.rextab", c.xml)).c_str(), RextabTablePath(), rows), S_OK);
    EXPECT_EQ(Describe(rows), c.rows);
  }
}

TEST(RextabFiles, AMalformedFileIsRefusedWholeWithItsReason) {
  // Cutting 20 bytes off this text removes the line end, the three closing tags and the digit 2,
  // so the shortened file stops right behind an opening td.
  const std::string good = Table(" version=\"1\"", "<tr><td name=\"src\">a</td><td name=\"flag\">1</td></tr>"
                                                   "<tr><td name=\"src\">b</td><td name=\"flag\">2</td></tr>");
  // Rows are counted from 1 in the reasons. The value 4294967296 is 2 to the power of 32, the
  // first number that no longer fits in 32 bits.
  const struct {
    const char *name;
    std::string text;
    const char *reason;
  } cases[] = {
      {"cut off", good.substr(0, good.size() - 20), "the file ends inside an element (not written whole)"},
      {"no table", "<?xml version=\"1.0\"?>\n<other/>\n",
       "the file holds no row table (element table with name \"data\")"},
      {"another table", "<table name=\"other\"><tr/></table>",
       "the file holds no row table (element table with name \"data\")"},
      {"a flag that is no number",
       Table(" version=\"1\"", "<tr><td name=\"src\">a</td></tr><tr><td name=\"flag\">1x</td></tr>"),
       "row 2: the field \"flag\" holds no number (\"1x\")"},
      {"side flags that are no number",
       Table(" version=\"1\"", "<tr><td name=\"srcflg\"></td></tr>"), "row 1: the field \"srcflg\" holds no number (\"\")"},
      {"a number past 32 bits", Table("", "<tr><td name=\"dstflg\">4294967296</td></tr>"),
       "row 1: the field \"dstflg\" holds no number (\"4294967296\")"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    CExpressionData rows;
    // A row already in the list shows that a failed load leaves the caller's rows alone. In the
    // case of the flag "1x" the first row is readable, yet it must not be added either.
    AddRow(rows, ROW{u"kept", u"", u"", u"", 0, 1, 1});
    std::u16string reason;
    EXPECT_EQ(LoadRextab(Wide(Write("bad.rextab", c.text)).c_str(), RextabTablePath(), rows, &reason), E_FAIL);
    EXPECT_EQ(Narrow(reason), c.reason);
    EXPECT_EQ(Describe(rows), "kept||| 0 1 1\n");
  }
  CExpressionData rows;
  std::u16string reason;
  // A file that cannot be opened gives the same E_FAIL as a malformed one; only the reason tells
  // them apart.
  EXPECT_EQ(LoadRextab(u"/nonexistent/none.rextab", RextabTablePath(), rows, &reason), E_FAIL);
  EXPECT_EQ(Narrow(reason), "the file cannot be opened");
}

TEST(RextabFiles, AFailedSaveKeepsTheOldFileAndFails) {
  CExpressionData rows;
  AddRow(rows, ROW{u"a", u"b", u"", u"", 0, 1, 1});
  // With no folder to write to, the save has to report the failure.
  EXPECT_EQ(SaveRextab(u"/nonexistent/folder/rows.rextab", RextabTablePath(), rows), E_FAIL);
  const std::filesystem::path folder = qvtest::FreshFolder("rextabsave");
  const std::filesystem::path path = folder / "rows.rextab";
  std::ofstream(path) << "old";
  // Without write permission on the folder no file can be created or replaced in it, while the old
  // file itself may still be writable. A save that wrote straight into the old file would thus
  // succeed and lose "old".
  std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const HRESULT hr = SaveRextab(Wide(path).c_str(), RextabTablePath(), rows);
  // Given back before the checks, so a failing check does not leave a locked folder behind. The
  // result was stored first for that reason.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  // The superuser is not held back by permission bits, so the save may succeed there and nothing
  // is checked.
  if (::geteuid() != 0) {
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(Read(path), "old");
  }
}

TEST(RextabFiles, SettingsNodeRoundTrip) {
  IQVXmlDocument *document = nullptr;
  IQVXmlNode *node = nullptr;
  ASSERT_EQ(checktest::SettingsNode("<qvtest><table name=\"data\"><tr><td name=\"src\">old</td></tr></table></qvtest>",
                                    &document, &node),
            S_OK);
  CExpressionData rows;
  // The flag 0x40 is among the bits that the conversion of old tables moves. Reading it back
  // unchanged shows that saving also turned the table, which starts without a version, into a
  // current one.
  AddRow(rows, ROW{u"x", u"y", u"n", u"e", 0x40, 4, 8});
  IQVXmlNode *table = nullptr;
  ASSERT_EQ(XmlFindNode(document, node, RextabTablePath(), kRextabPathCount, &table, TRUE), S_OK);
  // Saves into an element that already holds the row "old". The comparison below expects a single
  // row, so saving replaces the rows and does not append.
  ASSERT_EQ(rows.SaveXml(document, table), S_OK);
  CExpressionData back;
  ASSERT_EQ(back.LoadXml(document, table), S_OK);
  EXPECT_EQ(Describe(back), "x|y|n|e 40 4 8\n");
  table->Release();
  node->Release();
  document->Release();
}

// ---- ".regex" files ----

std::u16string RegexFile(const std::string &text) { return Wide(Write("check.regex", text)); }

TEST(RegexFiles, SidesAndFallbacks) {
  // The options map to single bits of the flag word: content gives 0x1, excludematch 0x2,
  // direction 4 gives 0x10 and matchtype 3 gives 0x300, together 0x313. In the first case the
  // row's own 0x8 stays, so the result is 0x31B.
  const std::string both =
      "[regex]\nname=Check\nexpression=src+\nexpression2=dst+\nexcludechars=,.\n"
      "[expression]\nflags=5\n[expression2]\nflags=2\n"
      "[options]\ncontent=1\nexcludematch=1\ndirection=4\nmatchtype=3\n";
  const struct {
    const char *name;
    std::string file;
    // Side 0 loads the source, 1 the target and 2 both. A target load from a file with only a
    // source expression takes that text, but not its flags: the row keeps 1 although the file says
    // 4.
    int side;
    ROW before;
    ROW after;
  } cases[] = {
      {"both sides", both, 2, ROW{u"a", u"b", u"n", u"", 0x8, 0x10, 0x10},
       ROW{u"src+", u"dst+", u"Check", u",.", 0x8 | 0x1 | 0x2 | 0x10 | 0x300, 5, 2}},
      {"source side into an empty row: the target and the options come along", both, 0, ROW{},
       ROW{u"src+", u"dst+", u"Check", u",.", 0x313, 5, 2}},
      {"source side beside a target: only the source", both, 0, ROW{u"", u"keep", u"Mine", u"", 0, 0x10, 0x10},
       ROW{u"src+", u"keep", u"Mine", u"", 0, 5, 0x10}},
      {"target side of a file with only the source expression",
       "[regex]\nexpression=only\n[expression]\nflags=4\n", 1, ROW{u"s", u"", u"", u"", 0, 1, 1},
       ROW{u"s", u"only", u"", u"", 0, 1, 1}},
      {"direction 3 and matchtype 1", "[regex]\nexpression=a\n[options]\ndirection=3\nmatchtype=1\n", 2, ROW{},
       ROW{u"a", u"", u"", u"", 0x100, 1, 1}},
      {"matchtype past 3 leaves pairing", "[regex]\nexpression=a\n[options]\nmatchtype=7\ndirection=2\n", 2, ROW{},
       ROW{u"a", u"", u"", u"", 0x20, 1, 1}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    CExpressionEdit edit;
    // The row has to be filled before the load, because its content decides what is taken. A
    // source load brings the target, name and options along into an empty row, but leaves them
    // alone beside the target "keep".
    edit.SetSource(c.before.src.c_str());
    edit.SetTarget(c.before.dst.c_str());
    edit.SetName(c.before.name.c_str());
    edit.SetFlag(c.before.flag);
    edit.SetSourceFlags(c.before.srcflg);
    edit.SetTargetFlags(c.before.dstflg);
    EXPECT_EQ(edit.LoadRegexFile(RegexFile(c.file).c_str(), c.side), 1);
    const _EXPRESSION_DATA &r = edit.Data();
    EXPECT_EQ(Narrow(r.src), Narrow(c.after.src));
    EXPECT_EQ(Narrow(r.dst), Narrow(c.after.dst));
    EXPECT_EQ(Narrow(r.name), Narrow(c.after.name));
    EXPECT_EQ(Narrow(r.exclude), Narrow(c.after.exclude));
    EXPECT_EQ(r.flag, c.after.flag);
    EXPECT_EQ(r.srcflg, c.after.srcflg);
    EXPECT_EQ(r.dstflg, c.after.dstflg);
  }
}

TEST(RegexFiles, SavingOneSideWritesItsTwoKeys) {
  const std::u16string path = RegexFile("");
  CExpressionEdit edit;
  edit.SetSource(u"s1");
  edit.SetTarget(u"t1");
  edit.SetSourceFlags(3);
  edit.SetTargetFlags(6);
  // Saves the target only. The checks below expect the source key to be still absent and its flags
  // to fall back to the given 99.
  EXPECT_EQ(edit.SaveRegexFile(path.c_str(), 1), 1);
  CRegexFile file(path.c_str());
  // The second argument names the side to read when the first has no expression, and -1 allows no
  // such fallback. So (0, -1) is empty here while (0, 1) answers the target "t1".
  EXPECT_EQ(Narrow(file.GetExpression(1, -1)), "t1");
  EXPECT_EQ(Narrow(file.GetExpression(0, -1)), "");
  EXPECT_EQ(Narrow(file.GetExpression(0, 1)), "t1");
  EXPECT_EQ(file.GetSideFlags(1, 99), 6u);
  EXPECT_EQ(file.GetSideFlags(0, 99), 99u);
  EXPECT_EQ(edit.SaveRegexFile(path.c_str(), 0), 1);
  // The file object was made before this second save and still sees it: the flags that read as 99
  // above are now 3. The values are therefore read anew and not kept from the first access.
  EXPECT_EQ(Narrow(file.GetExpression(0, -1)), "s1");
  EXPECT_EQ(file.GetSideFlags(0, 99), 3u);
  EXPECT_EQ(edit.SaveRegexFile(path.c_str(), 5), 1);
  // Without a path every accessor answers its default.
  CRegexFile none;
  EXPECT_FALSE(none.HasPath());
  EXPECT_EQ(none.GetSideFlags(0, 7), 7u);
  // Setting without a path has to answer 0, so a caller notices that nothing was stored.
  EXPECT_EQ(none.SetExpression(0, u"x"), 0);
  EXPECT_EQ(Narrow(CRegexFile::RegexExpressionKey(1)), "expression2");
  EXPECT_EQ(Narrow(CRegexFile::RegexExpressionKey(2)), "");
}

// Each expression reads back as it was saved: blanks at its ends, enclosing quotes and
// any length; one the file cannot hold (a line break) is no save.
TEST(RegexFiles, ExpressionsReadBackWhole) {
  // One bracket, 300 letters and the three closing characters make 304, well past 255.
  const std::u16string longGroup = u"(" + std::u16string(300, u'a') + u"|b)";
  const struct {
    const char *name;
    std::u16string expression;
    int saved;
  } cases[] = {
      {"plain", u"[0-9]+", 1},
      {"leading and trailing blanks", u"  x ", 1},
      {"a tab at the end", u"x\t", 1},
      {"in double quotes", u"\"x\"", 1},
      {"in single quotes", u"'x'", 1},
      {"quoted with a blank after", u"\"x\" ", 1},
      {"a lone quote", u"\"", 1},
      {"longer than 255 characters", longGroup, 1},
      {"a line break", u"a\nb", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The file starts with another expression, so a save that claimed success without writing
    // would read back as "old".
    const std::u16string path = RegexFile("[regex]\nexpression=old\n");
    CExpressionEdit edit;
    edit.SetSource(c.expression.c_str());
    EXPECT_EQ(edit.SaveRegexFile(path.c_str(), 0), c.saved);
    CExpressionEdit back;
    // A target in the row keeps the load to the source alone; into an empty row it would bring the
    // other fields too.
    back.SetTarget(u"t");
    EXPECT_EQ(back.LoadRegexFile(path.c_str(), 0), 1);
    // After a refused save the file still has to load, but the expression it then gives is not
    // compared.
    if (c.saved) {
      EXPECT_EQ(Narrow(back.Data().src), Narrow(c.expression));
    }
  }
}

// The name and the exclude characters of a file are read whole too.
TEST(RegexFiles, LongNameAndExcludeCharactersAreReadWhole) {
  // Both lengths, 400 and 300, lie past 255, so a reader that stops at a fixed buffer of that size
  // would be noticed.
  const std::string name(400, 'n'), exclude(300, ',');
  const std::u16string path = RegexFile("[regex]\nname=" + name + "\nexpression=a\nexcludechars=" + exclude + "\n");
  CExpressionEdit edit;
  EXPECT_EQ(edit.LoadRegexFile(path.c_str(), 2), 1);
  EXPECT_EQ(Narrow(edit.Data().name), name);
  EXPECT_EQ(Narrow(edit.Data().exclude), exclude);
}

TEST(RegexFiles, ASideThatCannotBeWrittenIsNoSave) {
  const std::filesystem::path folder = qvtest::FreshFolder("regexunwritable");
  // A folder cannot be opened as a file for writing, which makes the failure independent of the
  // user's permissions.
  std::filesystem::create_directory(folder / "taken.regex");  // a folder where the file should go
  const std::string text = (folder / "taken.regex").string();
  const std::u16string path(text.begin(), text.end());
  CExpressionEdit edit;
  edit.SetSource(u"s1");
  edit.SetTarget(u"t1");
  EXPECT_EQ(edit.SaveRegexFile(path.c_str(), 0), 0);
  EXPECT_EQ(edit.SaveRegexFile(path.c_str(), 1), 0);
  // The flags are tried by themselves as well, since a side is saved as two keys and either write
  // can fail.
  EXPECT_EQ(CRegexFile(path.c_str()).SetSideFlags(0, 1), 0);
}

TEST(RegexFiles, ChoosingTheFileToOpenOrSave) {
  const std::filesystem::path folder = qvtest::FreshFolder("regexchoose");
  std::ofstream(folder / "a.regex") << "[regex]\nexpression=a\n";
  CRegexFile file(u"/old/path.regex");
  // Each answer is queued just before the dialog call that takes it; the order of these pairs
  // matters.
  qvtest::ui::QueueFileDialogAnswer(Wide(folder / "a.regex"));
  EXPECT_EQ(file.ChooseOpen(nullptr, nullptr, u"Check files", nullptr), 1);
  EXPECT_EQ(Narrow(file.Path()), (folder / "a.regex").string());
  qvtest::ui::QueueFileDialogAnswer(Wide(folder / "a.regex"), IDCANCEL);
  EXPECT_EQ(file.ChooseOpen(nullptr, nullptr, u"Check files", nullptr), 0);
  // Cancelling the open dialog clears the path, even though one was set before.
  EXPECT_FALSE(file.HasPath());
  // Set again because the cancelled open has emptied it. A cancelled save behaves differently and
  // keeps the path it had.
  file.SetPath(u"/kept.regex");
  qvtest::ui::QueueFileDialogAnswer(Wide(folder / "b.regex"), IDCANCEL);
  EXPECT_EQ(file.ChooseSave(nullptr, nullptr, u"Check files", nullptr), 0);
  EXPECT_EQ(Narrow(file.Path()), "/kept.regex");
  qvtest::ui::QueueFileDialogAnswer(Wide(folder / "b.regex"));
  EXPECT_EQ(file.ChooseSave(nullptr, nullptr, u"Check files", nullptr), 1);
  EXPECT_EQ(Narrow(file.Path()), (folder / "b.regex").string());
}

// ---- predefined sets ----

class CNoneFilter final : public vExDataFilter {
 public:
  BOOL AcceptRow(const _EXPRESSION_DATA &, void *) override { return TRUE; }
  void Adjust(_EXPRESSION_DATA &) override {}
  // Refuses a code only when both bits of 0x300 are set: 0x310 is refused, 0x100 and 0x200 pass.
  BOOL Accept(DWORD code, DWORD, DWORD) override { return (code & 0x300) != 0x300; }
};

// The context is a bare pointer, so it must have been made from an IProfileW pointer. The callers
// cast their profile to that type first; passing the object's own address could point at another
// base.
HRESULT ProfileQuery(void *context, REFIID riid, void **ppv) {
  return static_cast<IProfileW *>(context)->QueryInterface(riid, ppv);
}

TEST(PredefinedSets, BuiltInAndFromTheConfigurationFolder) {
  BindTexts();
  CPredefinedList list;
  EXPECT_EQ(ReadPredefined(list, nullptr), 8u);
  EXPECT_EQ(Narrow(list.Text(3)), "Source regex match");
  // A set is found only when all three flag words match: the same code with target flags 0 in
  // place of 1 gives -1.
  EXPECT_EQ(FindPredefined(list, 0x300, 1, 1), 3);
  EXPECT_EQ(FindPredefined(list, 0x300, 1, 0), -1);
  // Starting at 9 shows that the call really writes the zeros of set 7; values left untouched
  // would add up to 27.
  DWORD c = 9, s = 9, t = 9;
  EXPECT_EQ(GetPredefined(list, 7, &c, &s, &t), 1);
  EXPECT_EQ(c + s + t, 0u);
  // Index 8 is one past the last of the eight built-in sets and has to be refused.
  EXPECT_EQ(GetPredefined(list, 8, &c, &s, &t), 0);
  CNoneFilter filter;
  // The filter drops two of the eight sets. The count is 6 and not 14, so reading starts the list
  // anew and does not add to it.
  EXPECT_EQ(ReadPredefined(list, &filter), 6u);

  const std::filesystem::path folder = qvtest::FreshFolder("predefined");
  // Covers a hexadecimal value, a decimal one and an upper-case 0X prefix. The section without a
  // description is skipped, so three listed keys add two sets.
  std::ofstream(folder / "PredefinedOptions.ini")
      << "[predefined]\nk1=Mine\nk2=Empty\nk3=Dec\n"
         "[Mine]\nDescription=My set\ncodeFlags=0x310\nflagsSource=1\n"
         "[Empty]\ncodeFlags=1\n"
         "[Dec]\nDescription=Decimal\ncodeFlags=272\nflagsTarget=0X1f\n";
  auto *profile = new qvtest::FakeProfile;
  profile->paths[u"Configuration"] = Wide(folder);
  // Six built-in sets and two from the file make 8. "Mine" is present although its code 0x310 is
  // one the filter refuses, so the filter applies to the built-in sets but not to those of the
  // file.
  EXPECT_EQ(ReadPredefined(list, &filter, ProfileQuery, static_cast<IProfileW *>(profile)), 8u);
  EXPECT_EQ(Narrow(list.Text(6)), "My set");
  EXPECT_EQ(list[6].codeFlags, 0x310u);
  EXPECT_EQ(list[6].flagsSource, 1u);
  // A flag word the section does not name reads as 0.
  EXPECT_EQ(list[6].flagsTarget, 0u);
  EXPECT_EQ(Narrow(list.Text(7)), "Decimal");
  EXPECT_EQ(list[7].codeFlags, 272u);
  EXPECT_EQ(list[7].flagsTarget, 0x1Fu);
  // A description that begins with a zero is empty: the set is skipped.
  {
    std::ofstream ini(folder / "PredefinedOptions.ini", std::ios::binary | std::ios::trunc);
    // The zeros go in as a counted string, since a literal would end at the first of them. The
    // inner block closes the file before it is read.
    ini << "[predefined]\nk1=Z\nk2=Dec\n[Z]\nDescription=" << std::string(3, '\0') << "hidden\ncodeFlags=1\n"
        << "[Dec]\nDescription=Shown\n";
  }
  profile->paths[u"Configuration"] = Wide(folder);
  // Eight built-in sets and "Shown" make 9; the set with the empty description takes no place, so
  // "Shown" is at index 8.
  EXPECT_EQ(ReadPredefined(list, nullptr, ProfileQuery, static_cast<IProfileW *>(profile)), 9u);
  EXPECT_EQ(Narrow(list.Text(8)), "Shown");
  // A folder in place of the file, or no file: the built-in sets only.
  profile->paths[u"Configuration"] = u"/nonexistent";
  EXPECT_EQ(ReadPredefined(list, nullptr, ProfileQuery, static_cast<IProfileW *>(profile)), 8u);
  // Creates a folder that bears the name of the ini file, so the path exists but cannot be read as
  // one.
  std::filesystem::create_directories(folder / "sub" / "PredefinedOptions.ini");
  profile->paths[u"Configuration"] = Wide(folder / "sub");
  EXPECT_EQ(ReadPredefined(list, nullptr, ProfileQuery, static_cast<IProfileW *>(profile)), 8u);
  profile->Release();
}

}  // namespace
