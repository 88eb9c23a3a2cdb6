// The report frame's helpers: output paths, placeholder replacement and the difference
// walker.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include "reports/reportpaths.h"
#include "reports/reporttext.h"
#include "support/test_env.h"

namespace {

// Pins down the results of the frame's helpers by exact comparison. A table drives CombinePath,
// BuildOutputPath works on real folders below the test home, and the replacement functions run on
// short literals. The difference walker is checked through a subclass that writes the runs it
// receives into one string, so order and content are compared together.
struct CombineCase {
  const char *name;
  const char16_t *base;
  const char16_t *path;
  const char16_t *result;
};
class ReportCombinePath : public ::testing::TestWithParam<CombineCase> {};

TEST_P(ReportCombinePath, Combines) {
  const CombineCase &c = GetParam();
  String base;
  // The base is loaded into the string first because CombinePath changes it in place; its return
  // value is the length of the new text.
  base.WriteText(0, c.base, -1);
  int n = CombinePath(c.path, base);
  EXPECT_EQ(std::u16string(base.Text()), std::u16string(c.result));
  EXPECT_EQ(n, static_cast<int>(std::u16string(c.result).size()));
}

// Both kinds of slash are accepted in the added path, and the joined result uses the forward one:
// "/a/b/c" with "..\d" loses "c" and becomes "/a/b/d". A drive, a server name or a leading slash
// discards the base altogether.
INSTANTIATE_TEST_SUITE_P(
    Paths, ReportCombinePath,
    ::testing::Values(CombineCase{"Empty", u"/a/b/c", u"", u"/a/b/c"},
                      CombineCase{"ParentReplacesLastPart", u"/a/b/c", u"..\\d", u"/a/b/d"},
                      CombineCase{"TwoParents", u"/a/b/c", u"../../d", u"/a/d"},
                      CombineCase{"DotDropped", u"/a/b", u".\\r", u"/a/b/r"},
                      CombineCase{"Relative", u"/a/b", u"reports", u"/a/b/reports"},
                      CombineCase{"DriveReplaces", u"/a/b", u"C:\\out", u"C:\\out"},
                      CombineCase{"ServerReplaces", u"/a/b", u"\\\\server\\share", u"\\\\server\\share"},
                      CombineCase{"RootReplaces", u"/a/b", u"/tmp/out", u"/tmp/out"}),
    [](const ::testing::TestParamInfo<CombineCase> &info) { return std::string(info.param.name); });

TEST(ReportOutputPath, MakesTheFoldersAndJoinsTheParts) {
  std::filesystem::path folder = qvtest::HomeFolder("reports_out") / "F";
  // Folders left by an earlier run would let the is_directory check pass without BuildOutputPath
  // having made them.
  std::filesystem::remove_all(folder);
  std::u16string source = (folder / "doc.ttx").u16string();
  String out;
  // With no name given, the file name comes from the source: "doc.ttx" gives "doc" plus the new
  // extension. The later call passes a name, which takes its place.
  BuildOutputPath(source.c_str(), u"R\\S", nullptr, u"htm", out);
  EXPECT_EQ(std::u16string(out.Text()), (folder / "R" / "S" / "doc.htm").u16string());
  EXPECT_TRUE(std::filesystem::is_directory(folder / "R" / "S"));
  BuildOutputPath(source.c_str(), u"", u"named", u"xml", out);
  EXPECT_EQ(std::u16string(out.Text()), (folder / "named.xml").u16string());
}

TEST(ReportText, OverlappingPatternsAreFoundButReplacedWithoutOverlap) {
  const char text[] = "aaaaa";
  tArr<BYTE_MATCH> found;
  // "aa" starts at 0, 1, 2 and 3 in "aaaaa", so four matches are found. Replacing goes on behind
  // each match, takes those at 0 and 2 and leaves one "a": 5 - 4 + 6 = 7 bytes.
  EXPECT_EQ(FindAllBytes(reinterpret_cast<const BYTE *>(text), 5, reinterpret_cast<const BYTE *>("aa"), 2, found), 4);
  tArr<BYTE> buffer;
  buffer.SetSize(5);
  std::memcpy(buffer.Items(), text, 5);
  int length = 0;
  EXPECT_EQ(ReplaceBytes(buffer, 5, "aa", "xyz", -1, &length), 2);
  EXPECT_EQ(length, 7);
  // The string is built without a length, so this also needs a zero byte behind the 7 bytes of
  // text.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(buffer.Items())), "xyzxyza");
  EXPECT_GE(buffer.Count(), 9u);
  String out;
  // The leftmost match wins: the first two brackets are replaced and the third stays.
  EXPECT_EQ(ReplaceAllText(u"[[[x]]]", u"[[", u"<", out), 1);
  EXPECT_EQ(std::u16string(out.Text()), u"<[x]]]");
  EXPECT_EQ(ReplaceAllText(u"plain", u"%s", u"v", out), 0);
  EXPECT_EQ(std::u16string(out.Text()), u"plain");
}

class CRecorder : public vEmitDelta {
 public:
  std::u16string trace;

 protected:
  void EmitEqual(const WCHAR *text, int n) override { trace += u"=" + std::u16string(text, n); }
  void EmitDeleted(const WCHAR *text, int n) override { trace += u"-" + std::u16string(text, n); }
  void EmitInserted(const WCHAR *text, int n) override { trace += u"+" + std::u16string(text, n); }
};

TEST(ReportDelta, WalksEqualDeletedAndInsertedRuns) {
  // "the red car" -> "the blue car": "red" deleted at 4, "blue" inserted at 4.
  DELTA_ITEM items[2] = {};
  items[0].kind = QVDELTA_DELETED, items[0].start = 4, items[0].length = 3;
  items[1].kind = QVDELTA_INSERTED, items[1].start = 4, items[1].length = 4;
  CRecorder recorder;
  // The deleted run is read from the first text and the inserted one from the second; the
  // stretches between the items come out as equal.
  recorder.Walk(items, 2, u"the red car", 11, u"the blue car");
  EXPECT_EQ(recorder.trace, u"=the -red+blue= car");
  // Ranges past the texts are cut.
  items[0].start = 9, items[0].length = 50;
  CRecorder cut;
  // Nine characters, "the red c", come before the start, so of the 50 asked for only the last two
  // of the 11 are left. The count of 1 keeps the inserted item out.
  cut.Walk(items, 1, u"the red car", 11, u"x");
  EXPECT_EQ(cut.trace, u"=the red c-ar");
}

}  // namespace
