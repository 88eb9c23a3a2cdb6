// The comment store: opening the same document twice, a missing side file, inserting, the
// category filter, the look-back at earlier change-log entries, emptying, and saving that
// fails without losing the old file.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include "notesfixture.h"
#include "objects/alloc.h"

namespace {
using namespace qvnotes_test;
namespace fs = std::filesystem;

const char kTwoComments[] =
    "<qvcomment><info><t>2019-01-01 000000</t><file>/jobs/guide.ttx</file></info><comments>"
    "<item><c>first</c><i>3</i><y>changelog</y><o>old text</o><t>2019-01-01 100000</t></item>"
    "<item><c>second</c><i>3</i><y>review</y><t>2019-01-02 100000</t></item>"
    "</comments></qvcomment>";

class CommentStore : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = qvtest::FreshFolder(std::string("store_") + info->name());
    heap = new iMallocHeap;
  }
  void TearDown() override { heap->Release(); }
  std::u16string Side(const char *name = "guide.qvcomment") const { return Wide(folder / name); }
  ULONG OpenTwo() {
    WriteText(folder / "guide.qvcomment", kTwoComments);
    ULONG file = 99;
    EXPECT_EQ(store.Open(Side().c_str(), u"/jobs/guide.ttx", &file), S_OK);
    return file;
  }

  fs::path folder;
  CFixedClockStore store;
  iMallocHeap *heap = nullptr;
};

// Documents that differ in their last extension or in the case of their path share one entry,
// and it is not read again.
TEST_F(CommentStore, SameDocumentTwiceIsOneEntry) {
  const ULONG file = OpenTwo();
  ASSERT_EQ(store.CommentCount(), 2u);
  std::u16string upper = Side();
  for (char16_t &c : upper)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  ULONG again = 99;
  EXPECT_EQ(store.Open(upper.c_str(), u"/JOBS/GUIDE.TTX", &again), S_OK);
  EXPECT_EQ(again, file);
  EXPECT_EQ(store.FindFile(upper.c_str()), static_cast<LONG>(file));
  EXPECT_EQ(store.FileCount(), 1u);
  EXPECT_EQ(store.CommentCount(), 2u);
}

TEST_F(CommentStore, MissingSideFileIsEmptyAndSavingCreatesIt) {
  ULONG file = 99;
  ASSERT_EQ(store.Open(Side().c_str(), u"/jobs/guide.ttx", &file), S_OK);
  EXPECT_EQ(file, 0u);
  EXPECT_EQ(store.CommentCount(), 0u);
  EXPECT_FALSE(fs::exists(folder / "guide.qvcomment"));
  ASSERT_EQ(store.Save(file), S_OK);
  const std::string written = ReadXml(folder / "guide.qvcomment");
  EXPECT_NE(written.find("<qvcomment>"), std::string::npos) << written;
  EXPECT_NE(written.find("<file>/jobs/guide.ttx</file>"), std::string::npos) << written;
}

// A file that is not XML (or cut off) leaves no entry, so no save can overwrite it.
TEST_F(CommentStore, UnreadableSideFileLeavesNoEntry) {
  for (const char *bytes : {"this is no xml at all", "<qvcomment><comments><item><c>cut"}) {
    WriteText(folder / "guide.qvcomment", bytes);
    EXPECT_EQ(store.Open(Side().c_str(), u"/jobs/guide.ttx", nullptr), E_FAIL) << bytes;
    EXPECT_EQ(store.FileCount(), 0u);
    EXPECT_EQ(ReadText(folder / "guide.qvcomment"), bytes);
  }
  // Something that is there but cannot be read as a file.
  fs::create_directories(folder / "taken.qvcomment");
  EXPECT_EQ(store.Open(Side("taken.qvcomment").c_str(), u"/jobs/taken.ttx", nullptr), E_FAIL);
  EXPECT_EQ(store.FileCount(), 0u);
}

// A document path read from a side file is held as a zero-ended text: a NUL in it (a damaged
// file) cuts it there, and what is left reads back the same after a save.
TEST_F(CommentStore, ADocumentPathWithANulReadsBackAsItWasHeld) {
  const char head[] = "<qvcomment><info><file>/jobs/a.ttx\n\0rest</file></info>";
  const std::string bytes = std::string(head, sizeof head - 1) +
                            "<comments><item><c>one</c><i>1</i></item></comments></qvcomment>";
  WriteText(folder / "guide.qvcomment", bytes);
  ULONG file = 99;
  ASSERT_EQ(store.Open(Side().c_str(), u"/jobs/guide.ttx", &file), S_OK);
  const std::u16string held = store.File(file).document;
  EXPECT_EQ(held, u"/jobs/a.ttx");
  ASSERT_EQ(store.Save(file), S_OK);
  ASSERT_EQ(store.Empty(), S_OK);
  ASSERT_EQ(store.Open(Side().c_str(), u"/jobs/guide.ttx", &file), S_OK);
  EXPECT_EQ(std::u16string(store.File(file).document), held);
}

struct INSERT_CASE {
  const char *name;
  bool noParam;
  DWORD flags;
  const WCHAR *text;
  ULONG file;
  HRESULT expected;
};

class CommentStoreInsert : public CommentStore, public ::testing::WithParamInterface<INSERT_CASE> {};

TEST_P(CommentStoreInsert, RefusesWhatIsNotAComment) {
  const INSERT_CASE &c = GetParam();
  OpenTwo();
  ICommentAutoInsert::PARAM param{};
  param.flags = c.flags;
  param.segment = 1;
  param.text = c.text;
  ULONG index = 77;
  EXPECT_EQ(store.Insert(c.file, c.noParam ? nullptr : &param, &index), c.expected);
  EXPECT_EQ(store.CommentCount(), 2u);
  EXPECT_EQ(index, 77u);
  EXPECT_EQ(store.File(0).changes, 0u);
}

const INSERT_CASE kInsertCases[] = {
    {"NoParam", true, 5, u"x", 0, E_POINTER},
    {"NoTextFlag", false, 1, u"x", 0, E_FAIL},
    {"NoSegmentFlag", false, 4, u"x", 0, E_FAIL},
    {"EmptyText", false, 5, u"", 0, E_INVALIDARG},
    {"NullText", false, 5, nullptr, 0, E_INVALIDARG},
    {"NoSuchFile", false, 5, u"x", 1, E_INVALIDARG},
};
INSTANTIATE_TEST_SUITE_P(Params, CommentStoreInsert, ::testing::ValuesIn(kInsertCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CommentStore, InsertedCommentIsFoundAndCounted) {
  const ULONG file = OpenTwo();
  auto param = Param(4, u"new");
  param.flags |= 0x30;  // bits above the four fields are dropped
  ULONG index = 0;
  ASSERT_EQ(store.Insert(file, &param, &index), S_OK);
  EXPECT_EQ(index, 2u);
  EXPECT_EQ(store.File(file).changes, 1u);
  EXPECT_EQ(store.Comment(index).flags, COMMENT_HAS_SEGMENT | COMMENT_HAS_TEXT);
  COMMENT_INFO info{};
  info.size = sizeof(info);
  ASSERT_EQ(store.GetCommentInfo(index, COMMENTINFO_TEXT | COMMENTINFO_SEGMENT | COMMENTINFO_SIDEFILE, &info), S_OK);
  EXPECT_EQ(std::u16string(info.text), u"new");
  EXPECT_EQ(info.segment, 4);
  EXPECT_EQ(std::u16string(info.sideFilePath), Side());
  // Wanted but missing: the original.
  EXPECT_EQ(store.GetCommentInfo(index, COMMENTINFO_ORIGINAL, &info), S_FALSE);
  EXPECT_EQ(store.GetCommentInfo(3, COMMENTINFO_TEXT, &info), E_INVALIDARG);
}

// The walks of one file see the comments inserted after it was opened, as well as those read.
TEST_F(CommentStore, FileWalksSeeLaterComments) {
  const ULONG file = OpenTwo();
  auto param = Param(3, u"newest", u"changelog", u"newer text");
  ASSERT_EQ(store.Insert(file, &param, nullptr), S_OK);
  EXPECT_EQ(store.File(file).first, 0u);
  EXPECT_EQ(store.File(file).loaded, 2u);  // the range stays what was read
  COMMENT_INFO info{};
  info.size = sizeof(info);
  ASSERT_EQ(store.GetFileCommentInfo(file, 2, COMMENTINFO_TEXT, &info), S_OK);
  EXPECT_EQ(std::u16string(info.text), u"newest");
  EXPECT_EQ(store.GetFileCommentInfo(file, 3, COMMENTINFO_TEXT, &info), E_INVALIDARG);
  EXPECT_EQ(store.GetFileCommentInfo(1, 0, COMMENTINFO_TEXT, &info), E_INVALIDARG);
  ICommentAutoInsert::PARAM out{};
  out.flags = COMMENT_FIELDS;
  void *block = nullptr;
  ASSERT_EQ(store.EnumLast(file, 3, 0, heap, &block, &out), S_OK);
  EXPECT_EQ(std::u16string(out.original), u"newer text");
  heap->Free(block);
}

TEST_F(CommentStore, EnumLastCountsBackFromTheNewest) {
  const ULONG file = OpenTwo();
  // Equal times: the later insertion is the newer one.
  store.clock.wYear = 2021;
  for (const WCHAR *text : {u"a", u"b", u"c"}) {
    auto param = Param(3, text, u"changelog", text);
    ASSERT_EQ(store.Insert(file, &param, nullptr), S_OK);
  }
  const WCHAR *expected[] = {u"c", u"b", u"a", u"old text"};
  for (ULONG n = 0; n < 4; ++n) {
    ICommentAutoInsert::PARAM out{};
    out.flags = COMMENT_FIELDS;
    void *block = nullptr;
    ASSERT_EQ(store.EnumLast(file, 3, n, heap, &block, &out), S_OK) << n;
    EXPECT_EQ(std::u16string(out.original), expected[n]) << n;
    EXPECT_EQ(out.flags, COMMENT_FIELDS);
    EXPECT_EQ(out.segment, 3);
    heap->Free(block);
  }
  // Four comments of segment 3 have an original: n = 4 is past them.
  ICommentAutoInsert::PARAM out{};
  void *block = reinterpret_cast<void *>(1);
  EXPECT_EQ(store.EnumLast(file, 3, 4, heap, &block, &out), E_FAIL);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(store.EnumLast(file, 5, 0, heap, &block, &out), E_FAIL);
  EXPECT_EQ(store.EnumLast(1, 3, 0, heap, &block, &out), E_FAIL);
  EXPECT_EQ(store.EnumLast(file, 3, 0, nullptr, &block, &out), E_POINTER);
  EXPECT_EQ(store.EnumLast(file, 3, 0, heap, nullptr, &out), E_POINTER);
  EXPECT_EQ(store.EnumLast(file, 3, 0, heap, &block, nullptr), E_POINTER);
}

TEST_F(CommentStore, EnumLastWithNoFieldsGivesTwoCharacters) {
  const ULONG file = OpenTwo();
  ICommentAutoInsert::PARAM out{};
  out.flags = 0;
  void *block = nullptr;
  ASSERT_EQ(store.EnumLast(file, 3, 0, heap, &block, &out), S_OK);
  ASSERT_NE(block, nullptr);
  // (the heap may round a block up: its size is at least what was asked)
  ASSERT_GE(heap->GetSize(block), 2 * sizeof(WCHAR));
  EXPECT_EQ(static_cast<const WCHAR *>(block)[0], 0);
  EXPECT_EQ(static_cast<const WCHAR *>(block)[1], 0);
  EXPECT_EQ(out.flags, 0u);
  heap->Free(block);
}

TEST_F(CommentStore, CategoryFilterHidesOtherCategories) {
  const ULONG file = OpenTwo();
  auto plain = Param(3, u"no category");
  ASSERT_EQ(store.Insert(file, &plain, nullptr), S_OK);
  const std::vector<std::u16string> categories = store.CollectCategories(false);
  ASSERT_EQ(categories, (std::vector<std::u16string>{u"User comments", u"changelog", u"review"}));
  COMMENT_INFO info{};
  info.size = sizeof(info);
  store.SelectCategory(3);  // review
  EXPECT_EQ(store.GetCommentInfo(0, COMMENTINFO_TEXT, &info), S_FALSE);
  EXPECT_EQ(store.GetCommentInfo(1, COMMENTINFO_TEXT, &info), S_OK);
  EXPECT_EQ(store.GetCommentInfo(2, COMMENTINFO_TEXT, &info), S_FALSE);
  store.SelectCategory(1);  // the default category: comments without one pass
  EXPECT_EQ(store.GetCommentInfo(1, COMMENTINFO_TEXT, &info), S_FALSE);
  EXPECT_EQ(store.GetCommentInfo(2, COMMENTINFO_TEXT, &info), S_OK);
  store.SelectCategory(0);
  EXPECT_EQ(store.GetCommentInfo(0, COMMENTINFO_TEXT, &info), S_OK);
  EXPECT_TRUE(store.CategoryFilter().empty());
}

TEST_F(CommentStore, EmptyThenOpenReadsTheFileAgain) {
  OpenTwo();
  auto param = Param(1, u"unsaved");
  ASSERT_EQ(store.Insert(0, &param, nullptr), S_OK);
  EXPECT_EQ(store.Empty(), S_OK);
  EXPECT_EQ(store.FileCount(), 0u);
  EXPECT_EQ(store.CommentCount(), 0u);
  ULONG file = 99;
  ASSERT_EQ(store.Open(Side().c_str(), u"/jobs/guide.ttx", &file), S_OK);
  EXPECT_EQ(file, 0u);
  EXPECT_EQ(store.CommentCount(), 2u);
  EXPECT_EQ(store.File(0).first, 0u);
  EXPECT_EQ(store.File(0).loaded, 2u);
}

// Listeners are told of every change, in the chain's order, and unlink themselves.
TEST_F(CommentStore, ListenersHearEveryChange) {
  struct CListener : bNotifyChain {
    std::vector<int> codes;
    void Notify(int code) override { codes.push_back(code); }
  } first, second;
  first.LinkBehind(&store);
  second.LinkBehind(&store);
  const ULONG file = OpenTwo();
  auto param = Param(1, u"x");
  store.Insert(file, &param, nullptr);
  store.SelectCategory(0);
  store.Empty();
  EXPECT_EQ(first.codes, (std::vector<int>{1, 2, 3, 0}));
  EXPECT_EQ(second.codes, first.codes);
  second.Unlink();
  store.Empty();
  EXPECT_EQ(first.codes.size(), 5u);
  EXPECT_EQ(second.codes.size(), 4u);
}

// ---- saving that fails ----

// A write that runs out of room: the file size limit of the process stops it (as a full disk
// would, and whoever the user is).
class CFileSizeLimit {
 public:
  explicit CFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old);
    previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~CFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
  }

 private:
  rlimit old{};
  void (*previous)(int) = nullptr;
};

// The comment texts of a side file as a fresh store reads them, sorted.
std::vector<std::u16string> TextsOf(const std::u16string &side) {
  CFixedClockStore fresh;
  std::vector<std::u16string> texts;
  ULONG file = 0;
  if (fresh.Open(side.c_str(), u"/jobs/guide.ttx", &file) != S_OK) return texts;
  for (ULONG k = 0; k < fresh.CommentCount(); ++k)
    if (fresh.Comment(k).text) texts.emplace_back(fresh.Comment(k).text);
  std::sort(texts.begin(), texts.end());
  return texts;
}

// Two stores that opened one side file (two comments objects, a script's new one beside the
// program's): each save keeps what the other saved meanwhile, so neither loses the other's
// comments; a file changed meanwhile that cannot be read is not written over.
TEST_F(CommentStore, TwoStoresOfOneSideFileKeepEachOthersComments) {
  using Texts = std::vector<std::u16string>;
  const struct {
    const char *name;
    bool existing;  // the side file is there before both open it
    bool broken;    // between the two saves another writer leaves a broken file
    Texts after;    // the file's comments after both saved
  } cases[] = {
      {"over-an-existing-file", true, false, {u"first", u"from A", u"from B", u"second"}},
      {"a-new-file", false, false, {u"from A", u"from B"}},
      {"broken-meanwhile", true, true, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string side = Wide(folder / (std::string(c.name) + ".qvcomment"));
    if (c.existing) WriteText(folder / (std::string(c.name) + ".qvcomment"), kTwoComments);
    CFixedClockStore a, b;
    ULONG fileA = 9, fileB = 9;
    ASSERT_EQ(a.Open(side.c_str(), u"/jobs/guide.ttx", &fileA), S_OK);
    ASSERT_EQ(b.Open(side.c_str(), u"/jobs/guide.ttx", &fileB), S_OK);
    const ICommentAutoInsert::PARAM fromA = Param(3, u"from A"), fromB = Param(5, u"from B");
    ASSERT_EQ(a.Insert(fileA, &fromA, nullptr), S_OK);
    ASSERT_EQ(b.Insert(fileB, &fromB, nullptr), S_OK);
    ASSERT_EQ(a.Save(fileA), S_OK);
    if (c.broken) WriteText(folder / (std::string(c.name) + ".qvcomment"), "<qvcomment><comments>");
    const std::string before = ReadText(folder / (std::string(c.name) + ".qvcomment"));
    const HRESULT saved = b.Save(fileB);
    if (c.broken) {
      EXPECT_TRUE(FAILED(saved));
      EXPECT_EQ(ReadText(folder / (std::string(c.name) + ".qvcomment")), before) << "not written over";
      EXPECT_EQ(b.File(fileB).changes, 1u) << "B's comment still counts as unsaved";
      continue;
    }
    EXPECT_EQ(saved, S_OK);
    EXPECT_EQ(TextsOf(side), c.after);
    // Saving again, from either side, neither loses nor doubles a comment.
    ASSERT_EQ(a.Save(fileA), S_OK);
    EXPECT_EQ(TextsOf(side), c.after);
    ASSERT_EQ(b.Save(fileB), S_OK);
    EXPECT_EQ(TextsOf(side), c.after);
    EXPECT_EQ(a.CommentCount(), c.after.size()) << "A holds B's comment too";
  }
}

TEST_F(CommentStore, FailedWriteKeepsTheOldFileAndTheChanges) {
  const ULONG file = OpenTwo();
  std::u16string longText(4000, u'x');
  auto param = Param(3, longText.c_str());
  ASSERT_EQ(store.Insert(file, &param, nullptr), S_OK);
  HRESULT saved;
  {
    CFileSizeLimit limit(512);
    saved = store.Save(file);
  }
  EXPECT_TRUE(FAILED(saved));
  EXPECT_EQ(ReadText(folder / "guide.qvcomment"), kTwoComments);
  EXPECT_EQ(store.File(file).changes, 1u);
  // The next save, with room again, writes everything.
  ASSERT_EQ(store.Save(file), S_OK);
  EXPECT_EQ(store.File(file).changes, 0u);
  EXPECT_EQ(CountOf(ReadXml(folder / "guide.qvcomment"), "<item>"), 3u);
}

TEST_F(CommentStore, ReadOnlyFolderKeepsTheOldFileAndTheChanges) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser writes into read-only folders";
  const ULONG file = OpenTwo();
  auto param = Param(3, u"unsaved");
  ASSERT_EQ(store.Insert(file, &param, nullptr), S_OK);
  chmod(folder.c_str(), 0555);
  const HRESULT saved = store.Save(file);
  chmod(folder.c_str(), 0755);
  EXPECT_TRUE(FAILED(saved));
  EXPECT_EQ(ReadText(folder / "guide.qvcomment"), kTwoComments);
  EXPECT_EQ(store.File(file).changes, 1u);
}

}  // namespace

namespace {
using namespace qvnotes_test;

class CommentStoreTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = qvtest::FreshFolder(std::string("storetexts_") + info->name());
  }
  std::u16string Side() const { return Wide(folder / "guide.qvcomment"); }
  std::filesystem::path folder;
  CFixedClockStore store;
};

// Comment, category and original come back from the side file exactly as they went in.
TEST_F(CommentStoreTexts, OddTextsSurviveSaveAndReload) {
  const std::u16string longText(20000, u'w');
  const std::u16string texts[] = {
      u"He said \"no\" & 'yes'",
      u"<b>bold</b> ]]> <![CDATA[x]]>",
      u"line one\r\nline two\nline three\rend",
      u"  leading and trailing  ",
      u"emoji \U0001F600 and \U00020000",
      u"tab\there",
      longText,
  };
  ULONG file = 99;
  ASSERT_EQ(store.Open(Side().c_str(), u"/jobs/guide.ttx", &file), S_OK);
  for (const std::u16string &text : texts) {
    auto param = Param(7, text.c_str(), text.c_str(), text.c_str());
    ASSERT_EQ(store.Insert(file, &param, nullptr), S_OK);
  }
  ASSERT_EQ(store.Save(file), S_OK);
  ASSERT_EQ(store.Empty(), S_OK);
  ASSERT_EQ(store.Open(Side().c_str(), u"/jobs/guide.ttx", &file), S_OK);
  ASSERT_EQ(store.CommentCount(), std::size(texts));
  for (size_t k = 0; k < std::size(texts); ++k) {
    const auto &c = store.Comment(static_cast<ULONG>(k));
    EXPECT_EQ(std::u16string(c.text), texts[k]) << k;
    EXPECT_EQ(std::u16string(c.category), texts[k]) << k;
    EXPECT_EQ(std::u16string(c.original), texts[k]) << k;
  }
}

}  // namespace

namespace {
// A segment's comments are looked up by file and segment: the same segment of another file,
// comments of an emptied store and those read again are told apart.
TEST_F(CommentStore, SegmentCommentsBelongToTheirFile) {
  const ULONG file = OpenTwo();
  ULONG other = 99;
  ASSERT_EQ(store.Open(Side("other.qvcomment").c_str(), u"/jobs/other.ttx", &other), S_OK);
  auto param = Param(3, u"elsewhere", nullptr, u"o");
  ASSERT_EQ(store.Insert(other, &param, nullptr), S_OK);
  EXPECT_EQ(store.SegmentComments(file, 3), (std::vector<ULONG>{0, 1}));
  EXPECT_EQ(store.SegmentComments(other, 3), (std::vector<ULONG>{2}));
  EXPECT_TRUE(store.SegmentComments(other, 4).empty());
  EXPECT_TRUE(store.SegmentComments(7, 3).empty());
  EXPECT_EQ(store.FileComments(other), (std::vector<ULONG>{2}));
  ASSERT_EQ(store.Empty(), S_OK);
  EXPECT_TRUE(store.SegmentComments(file, 3).empty());
  ULONG again = 99;
  ASSERT_EQ(store.Open(Side().c_str(), u"/jobs/guide.ttx", &again), S_OK);
  EXPECT_EQ(store.SegmentComments(again, 3), (std::vector<ULONG>{0, 1}));
}
}  // namespace
