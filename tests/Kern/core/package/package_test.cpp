// The project package container: the file layout with exact offsets, what a reader
// refuses, unpacking (conflicts, file names, names that would leave the folder, the
// same file name twice) and the bzip2 runs over stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <win32/wstring.h>
#include "coretexts.h"
#include "package/package.h"
#include "support/test_env.h"

#define EXPECT_TEXT(a, b) EXPECT_EQ(std::u16string(a), std::u16string(b))

namespace {
namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

Bytes ReadBytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path &path, const Bytes &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const fs::path &path, const std::string &text) { WriteBytes(path, Bytes(text.begin(), text.end())); }

ULONG U32(const Bytes &b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<ULONG>(b[at + 3]) << 24;
}

void Put32(Bytes &b, size_t at, ULONG v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

std::u16string U(const fs::path &path) { return qv::FromUtf8(path.string()); }

// "Error: " in the user's language, what and the path.
std::u16string Line(const char16_t *what, const fs::path &path) {
  return std::u16string(CoreTexts().GetString(IDS_LOG_ERROR)) + u" " + what + u" (" + U(path) + u")\r\n";
}

// A package built byte by byte, as the format describes it: names and stored data.
Bytes BuildPackage(const std::vector<std::u16string> &names, const std::vector<std::string> &data, ULONG method = 0) {
  size_t n = names.size();
  size_t blockSize = 40 + 12 * n;
  for (const auto &name : names) blockSize += 2 * (name.size() + 1);
  Bytes b(blockSize, 0);
  std::memcpy(b.data(), "QV40", 4);
  Put32(b, 4, 1);
  Put32(b, 8, static_cast<ULONG>(blockSize));
  Put32(b, 28, 1);
  Put32(b, 32, method);
  Put32(b, 36, static_cast<ULONG>(n));
  size_t nameAt = 40 + 12 * n, dataAt = blockSize;
  for (size_t i = 0; i < n; ++i) {
    Put32(b, 40 + 12 * i, static_cast<ULONG>(nameAt));
    Put32(b, 44 + 12 * i, static_cast<ULONG>(dataAt));
    Put32(b, 48 + 12 * i, static_cast<ULONG>(data[i].size()));
    for (char16_t c : names[i]) {
      b[nameAt++] = static_cast<unsigned char>(c);
      b[nameAt++] = static_cast<unsigned char>(c >> 8);
    }
    nameAt += 2;
    dataAt += data[i].size();
  }
  for (const auto &d : data) b.insert(b.end(), d.begin(), d.end());
  return b;
}

class Package : public ::testing::Test {
 protected:
  void SetUp() override {
    base =
        qvtest::HomeFolder("package-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(base);
    fs::create_directories(base / "out");
  }
  // A package of these files written with the method; its path.
  fs::path Packed(const std::vector<fs::path> &files, DWORD method, const char *name = "p.qvpackage") {
    CProjectPackage package;
    EXPECT_EQ(package.Create(U(base / name).c_str()), 1);
    for (const auto &f : files) package.AddFile(U(f).c_str());
    EXPECT_EQ(package.Write(method), 1);
    return base / name;
  }
  std::u16string Out() { return U(base / "out"); }

  fs::path base;
};

TEST_F(Package, OneFileStoredHasTheDocumentedLayout) {
  WriteText(base / "doc.txt", "hello, world");
  std::u16string name = U(base / "doc.txt");
  Bytes b = ReadBytes(Packed({base / "doc.txt"}, CProjectPackage::kStored));
  size_t blockSize = 40 + 12 + 2 * (name.size() + 1);
  ASSERT_EQ(b.size(), blockSize + 12);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "QV40");
  EXPECT_EQ(U32(b, 4), 1u);
  EXPECT_EQ(U32(b, 8), blockSize);
  EXPECT_EQ(Bytes(b.begin() + 12, b.begin() + 28), Bytes(16, 0));
  EXPECT_EQ(U32(b, 28), 1u);
  EXPECT_EQ(U32(b, 32), 0u);
  EXPECT_EQ(U32(b, 36), 1u);
  EXPECT_EQ(U32(b, 40), 52u);
  EXPECT_EQ(U32(b, 44), blockSize);
  EXPECT_EQ(U32(b, 48), 12u);
  std::u16string stored;
  for (size_t at = 52; at + 1 < blockSize; at += 2) stored += static_cast<char16_t>(b[at] | b[at + 1] << 8);
  EXPECT_EQ(stored, name + u'\0');
  EXPECT_EQ(std::string(b.begin() + blockSize, b.end()), "hello, world");
}

TEST_F(Package, OneFileCompressedIsOneBzip2StreamOfTheFile) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "segment " + std::to_string(i % 17) + "\n";
  WriteText(base / "doc.txt", text);
  Bytes b = ReadBytes(Packed({base / "doc.txt"}, CProjectPackage::kCompressed));
  ULONG blockSize = U32(b, 8), offset = U32(b, 44), size = U32(b, 48);
  EXPECT_EQ(U32(b, 32), 2u);
  EXPECT_EQ(offset, blockSize);
  EXPECT_EQ(offset + size, b.size());
  EXPECT_LT(size, text.size());
  EXPECT_EQ(std::string(b.begin() + offset, b.begin() + offset + 4), "BZh9");
  tStore<vHHeapFile> in, out;
  in.Write(b.data() + offset, size);
  in.Seek(0, 0);
  EXPECT_EQ(DecompressStore(in, out, nullptr), S_OK);
  std::string back(static_cast<size_t>(out.Size()), '\0');
  out.Seek(0, 0);
  out.Read(back.data(), static_cast<ULONG>(back.size()));
  EXPECT_EQ(back, text);
}

// What a reader refuses: each case spoils a valid package of one entry.
struct RefusedCase {
  const char *name;
  void (*spoil)(Bytes &);
};

const RefusedCase kRefused[] = {
    {"MagicDiffers", [](Bytes &b) { b[3] = '1'; }},
    {"VersionIsNotOne", [](Bytes &b) { Put32(b, 4, 2); }},
    {"SecondOneIsNotOne", [](Bytes &b) { Put32(b, 28, 0); }},
    {"MethodOne", [](Bytes &b) { Put32(b, 32, 1); }},
    {"MethodThree", [](Bytes &b) { Put32(b, 32, 3); }},
    {"BlockBelowHeader", [](Bytes &b) { Put32(b, 8, 39); }},
    {"ShortHeader", [](Bytes &b) { b.resize(39); }},
    {"BlockPastTheFile", [](Bytes &b) { Put32(b, 8, static_cast<ULONG>(b.size() + 1)); }},
    {"DirectoryPastTheBlock", [](Bytes &b) { Put32(b, 36, 1000); }},
    {"HugeEntryCount", [](Bytes &b) { Put32(b, 36, 0xFFFFFFFFu); }},
    {"NameOffsetInTheHeader", [](Bytes &b) { Put32(b, 40, 8); }},
    {"NameOffsetPastTheBlock", [](Bytes &b) { Put32(b, 40, U32(b, 8)); }},
    {"NameWithoutZeroInTheBlock", [](Bytes &b) { b[U32(b, 8) - 1] = 'x'; }},
    {"DataPastTheFile", [](Bytes &b) { Put32(b, 48, U32(b, 48) + 1); }},
    {"DataOffsetPastTheFile", [](Bytes &b) { Put32(b, 44, 0xFFFFFFF0u); }},
    // A package whose directory was never completed: offsets and sizes are still zero.
    {"DirectoryNeverCompleted", [](Bytes &b) { Put32(b, 44, 0), Put32(b, 48, 0); }},
    // Data that would be read out of the package's own directory and names.
    {"DataInsideTheBlock", [](Bytes &b) { Put32(b, 44, U32(b, 8) - 4); }},
};

class PackageRefused : public Package, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(PackageRefused, OpenFailsAndHoldsNothing) {
  Bytes b = BuildPackage({u"C:\\p\\x.qvproject"}, {"data"});
  GetParam().spoil(b);
  WriteBytes(base / "bad.qvpackage", b);
  CProjectPackage package;
  EXPECT_EQ(package.Open(U(base / "bad.qvpackage").c_str()), 0);
  EXPECT_EQ(package.EntryCount(), 0u);
  EXPECT_TEXT(package.FindByExtension(u"qvproject"), u"");
  EXPECT_EQ(package.ExtractAll(Out().c_str()), 0);
  EXPECT_TRUE(fs::is_empty(base / "out"));
}

INSTANTIATE_TEST_SUITE_P(Header, PackageRefused, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedCase> &info) {
                           return std::string(info.param.name);
                         });

TEST_F(Package, NamesThatShareCharactersAreRefused) {
  Bytes b = BuildPackage({u"C:\\a\\one.txt", u"C:\\b\\two.txt"}, {"1", "2"});
  Put32(b, 52, U32(b, 40) + 2);  // the second name starts inside the first
  WriteBytes(base / "overlap.qvpackage", b);
  CProjectPackage package;
  EXPECT_EQ(package.Open(U(base / "overlap.qvpackage").c_str()), 0);
}

// Many directory entries that all point at one long name: each entry after the first meets
// the first one's characters, so Open refuses at the second entry instead of reading the
// long name once per entry.
TEST_F(Package, ManyEntriesOnOneLongNameAreRefused) {
  const size_t kEntries = 4000, kNameLength = 20000;
  std::u16string longName(kNameLength, u'n');
  Bytes b = BuildPackage({longName}, {""});
  size_t nameAt = 40 + 12 * kEntries;
  Bytes crafted(nameAt, 0);
  std::copy(b.begin(), b.begin() + 40, crafted.begin());
  crafted.insert(crafted.end(), b.begin() + 52, b.end());
  Put32(crafted, 8, static_cast<ULONG>(crafted.size()));
  Put32(crafted, 36, static_cast<ULONG>(kEntries));
  for (size_t i = 0; i < kEntries; ++i) {
    Put32(crafted, 40 + 12 * i, static_cast<ULONG>(nameAt));
    Put32(crafted, 44 + 12 * i, static_cast<ULONG>(crafted.size()));
    Put32(crafted, 48 + 12 * i, 0);
  }
  WriteBytes(base / "many.qvpackage", crafted);
  CProjectPackage package;
  EXPECT_EQ(package.Open(U(base / "many.qvpackage").c_str()), 0);
  EXPECT_EQ(package.EntryCount(), 0u);
  EXPECT_EQ(package.ExtractAll(Out().c_str()), 0);
  EXPECT_TRUE(fs::is_empty(base / "out"));
}

TEST_F(Package, ExistingFilesRefuseTheWholePackage) {
  WriteBytes(base / "p.qvpackage", BuildPackage({u"C:\\p\\a.txt", u"C:\\p\\b.txt", u"C:\\p\\c.txt"}, {"A", "B", "C"}));
  WriteText(base / "out" / "a.txt", "mine");
  WriteText(base / "out" / "c.txt", "mine too");
  CProjectPackage package;
  ASSERT_EQ(package.Open(U(base / "p.qvpackage").c_str()), 1);
  EXPECT_EQ(package.ExtractAll(Out().c_str()), 0);
  std::u16string message;
  EXPECT_EQ(package.GetMessage(message), 2u);
  EXPECT_EQ(message, Line(u"file exist", base / "out" / "a.txt") + Line(u"file exist", base / "out" / "c.txt"));
  EXPECT_FALSE(fs::exists(base / "out" / "b.txt"));
  EXPECT_EQ(ReadBytes(base / "out" / "a.txt"), Bytes({'m', 'i', 'n', 'e'}));
  EXPECT_TEXT(package.MapName(u"C:\\p\\b.txt"), u"C:\\p\\b.txt");
}

TEST_F(Package, MapNameGivesTheUnpackedPathOnlyAfterUnpacking) {
  WriteText(base / "doc.xlf", "<xliff/>");
  WriteText(base / "p.qvproject", "<project/>");
  fs::path packed = Packed({base / "p.qvproject", base / "doc.xlf"}, CProjectPackage::kCompressed);
  CProjectPackage package;
  ASSERT_EQ(package.Open(U(packed).c_str()), 1);
  std::u16string doc = U(base / "doc.xlf");
  EXPECT_EQ(package.MapName(doc.c_str()), doc);
  EXPECT_TEXT(package.MapName(u"/not/packed.txt"), u"/not/packed.txt");
  ASSERT_EQ(package.ExtractAll(Out().c_str()), 1);
  EXPECT_EQ(std::u16string(package.MapName(doc.c_str())), U(base / "out" / "doc.xlf"));
  EXPECT_TEXT(package.MapName(u"/not/packed.txt"), u"/not/packed.txt");
  EXPECT_EQ(ReadBytes(base / "out" / "doc.xlf"), ReadBytes(base / "doc.xlf"));
  EXPECT_EQ(ReadBytes(base / "out" / "p.qvproject"), ReadBytes(base / "p.qvproject"));
  // Only the two files: no temporary file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(base / "out"), fs::directory_iterator()), 2);
}

struct ExtensionCase {
  const char *name;
  const char16_t *packed;
  bool found;
};

const ExtensionCase kExtensions[] = {
    {"CapitalsMatch", u"C:\\p\\Name.QVPROJECT", true},
    {"DotAndExtensionOnly", u".qvproject", true},
    {"ExtensionAlone", u"qvproject", false},
    {"NoDotBefore", u"C:\\p\\nameqvproject", false},
    {"OtherExtension", u"C:\\p\\name.qvpackage", false},
};

class PackageFindByExtension : public Package, public ::testing::WithParamInterface<ExtensionCase> {};

TEST_P(PackageFindByExtension, FindsOnlyANameEndingInDotAndExtension) {
  const ExtensionCase &c = GetParam();
  WriteBytes(base / "p.qvpackage", BuildPackage({u"C:\\p\\doc.xlf", c.packed}, {"", ""}));
  CProjectPackage package;
  EXPECT_TEXT(package.FindByExtension(u"qvproject"), u"");  // nothing loaded yet
  ASSERT_EQ(package.Open(U(base / "p.qvpackage").c_str()), 1);
  EXPECT_EQ(std::u16string(package.FindByExtension(u"qvproject")), c.found ? std::u16string(c.packed) : u"");
}

INSTANTIATE_TEST_SUITE_P(Names, PackageFindByExtension, ::testing::ValuesIn(kExtensions),
                         [](const ::testing::TestParamInfo<ExtensionCase> &info) {
                           return std::string(info.param.name);
                         });

TEST_F(Package, MakeTargetPathKeepsOnlyTheFileName) {
  CProjectPackage package;
  EXPECT_TEXT(package.MakeTargetPath(u"D:\\target", u"C:\\one\\two\\three\\doc.xlf"), u"D:\\target\\doc.xlf");
  EXPECT_TEXT(package.MakeTargetPath(u"", u"C:\\one\\two\\three\\doc.xlf"), u"C:\\one\\two\\three\\doc.xlf");
  EXPECT_TEXT(package.MakeTargetPath(u"/home/u/target", u"C:\\one\\doc.xlf"), u"/home/u/target/doc.xlf");
  EXPECT_TEXT(package.MakeTargetPath(u"/home/u/target/", u"/srv/a/b/doc.xlf"), u"/home/u/target/doc.xlf");
  EXPECT_TEXT(package.MakeTargetPath(u"/t", u"bare.txt"), u"/t/bare.txt");
}

// Names whose file name part could leave the folder or name no file.
struct TraversalCase {
  const char *name;
  const char16_t *packed;
  const char *landsAs;  // null: refused
};

const TraversalCase kTraversal[] = {
    {"ParentStepsBackslash", u"..\\..\\evil.txt", "evil.txt"},
    {"ParentStepsSlash", u"../../../evil.txt", "evil.txt"},
    {"AbsoluteElsewhere", u"/etc/evil.txt", "evil.txt"},
    {"MixedSeparators", u"C:\\a/b\\..//evil.txt", "evil.txt"},
    {"DotDotAlone", u"..", nullptr},
    {"DotDotAfterFolder", u"C:\\a\\..", nullptr},
    {"DotAlone", u"a/.", nullptr},
    {"EmptyName", u"", nullptr},
    {"TrailingSeparator", u"C:\\a\\", nullptr},
};

class PackageTraversal : public Package, public ::testing::WithParamInterface<TraversalCase> {};

TEST_P(PackageTraversal, NothingLandsOutsideTheFolder) {
  const TraversalCase &c = GetParam();
  fs::create_directories(base / "out" / "deep");
  WriteBytes(base / "p.qvpackage", BuildPackage({u"C:\\p\\x.qvproject", c.packed}, {"project", "payload"}));
  CProjectPackage package;
  ASSERT_EQ(package.Open(U(base / "p.qvpackage").c_str()), 1);
  std::u16string target = U(base / "out" / "deep");
  int done = package.ExtractAll(target.c_str());
  std::u16string message;
  package.GetMessage(message);
  if (c.landsAs) {
    EXPECT_EQ(done, 1) << qv::ToUtf8(message);
    EXPECT_EQ(ReadBytes(base / "out" / "deep" / c.landsAs), Bytes({'p', 'a', 'y', 'l', 'o', 'a', 'd'}));
  } else {
    EXPECT_EQ(done, 0);
    EXPECT_NE(message.find(u"invalid name"), std::u16string::npos);
    EXPECT_TRUE(fs::is_empty(base / "out" / "deep"));
  }
  for (const auto &entry : fs::directory_iterator(base / "out"))
    EXPECT_EQ(entry.path().filename(), "deep");  // nothing beside the target folder
  EXPECT_FALSE(fs::exists(base / "evil.txt"));
}

INSTANTIATE_TEST_SUITE_P(Names, PackageTraversal, ::testing::ValuesIn(kTraversal),
                         [](const ::testing::TestParamInfo<TraversalCase> &info) {
                           return std::string(info.param.name);
                         });

TEST_F(Package, TheSameFileNameFromTwoFoldersGetsTwoFiles) {
  WriteBytes(base / "p.qvpackage",
             BuildPackage({u"C:\\x.qvproject", u"C:\\de\\doc.xlf", u"C:\\fr\\doc.xlf", u"C:\\it\\DOC.xlf"},
                          {"p", "german", "french", "italian"}));
  CProjectPackage package;
  ASSERT_EQ(package.Open(U(base / "p.qvpackage").c_str()), 1);
  ASSERT_EQ(package.ExtractAll(Out().c_str()), 1);
  std::u16string de = package.MapName(u"C:\\de\\doc.xlf"), fr = package.MapName(u"C:\\fr\\doc.xlf"),
                 it = package.MapName(u"C:\\it\\DOC.xlf");
  EXPECT_EQ(de, U(base / "out" / "doc.xlf"));
  EXPECT_EQ(fr, U(base / "out" / "doc (2).xlf"));
  EXPECT_EQ(it, U(base / "out" / "DOC (3).xlf"));
  EXPECT_EQ(ReadBytes(qv::ToUtf8(de)), Bytes({'g', 'e', 'r', 'm', 'a', 'n'}));
  EXPECT_EQ(ReadBytes(qv::ToUtf8(fr)), Bytes({'f', 'r', 'e', 'n', 'c', 'h'}));
  EXPECT_EQ(ReadBytes(qv::ToUtf8(it)), Bytes({'i', 't', 'a', 'l', 'i', 'a', 'n'}));
}

// A symbolic link of the user's in the target folder whose target is missing is still an
// entry of that folder: unpacking neither replaces it nor writes where it points.
struct LinkCase {
  const char *name;
  const char *link;      // the link's name in the target folder
  const char *landsAs;   // the second document's file; null: the package is refused
};

const LinkCase kLinks[] = {
    {"OnTheFileName", "doc.xlf", nullptr},
    {"OnTheNumberedName", "doc (2).xlf", "doc (3).xlf"},
};

class PackageLinks : public Package, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(PackageLinks, ALinkWithoutTargetIsKept) {
  const LinkCase &c = GetParam();
  fs::create_directories(base / "elsewhere");
  fs::create_symlink(base / "elsewhere" / "missing.xlf", base / "out" / c.link);
  WriteBytes(base / "p.qvpackage", BuildPackage({u"C:\\de\\doc.xlf", u"C:\\fr\\doc.xlf"}, {"german", "french"}));
  CProjectPackage package;
  ASSERT_EQ(package.Open(U(base / "p.qvpackage").c_str()), 1);
  int done = package.ExtractAll(Out().c_str());
  std::u16string message;
  package.GetMessage(message);
  if (c.landsAs) {
    EXPECT_EQ(done, 1) << qv::ToUtf8(message);
    EXPECT_EQ(std::u16string(package.MapName(u"C:\\fr\\doc.xlf")), U(base / "out" / c.landsAs));
  } else {
    EXPECT_EQ(done, 0);
    EXPECT_EQ(message, Line(u"file exist", base / "out" / c.link));
  }
  EXPECT_TRUE(fs::is_symlink(base / "out" / c.link));
  EXPECT_TRUE(fs::is_empty(base / "elsewhere"));
}

INSTANTIATE_TEST_SUITE_P(Names, PackageLinks, ::testing::ValuesIn(kLinks),
                         [](const ::testing::TestParamInfo<LinkCase> &info) {
                           return std::string(info.param.name);
                         });

TEST_F(Package, TheSameNameTwiceIsUnpackedOnce) {
  WriteText(base / "p.qvproject", "<project/>");
  fs::path packed = Packed({base / "p.qvproject", base / "p.qvproject"}, CProjectPackage::kStored);
  CProjectPackage package;
  ASSERT_EQ(package.Open(U(packed).c_str()), 1);
  EXPECT_EQ(package.EntryCount(), 2u);
  ASSERT_EQ(package.ExtractAll(Out().c_str()), 1);
  EXPECT_EQ(std::u16string(package.MapName(U(base / "p.qvproject").c_str())), U(base / "out" / "p.qvproject"));
  EXPECT_EQ(std::distance(fs::directory_iterator(base / "out"), fs::directory_iterator()), 1);
}

TEST_F(Package, AnEmptyTargetFolderIsRefused) {
  WriteBytes(base / "p.qvpackage", BuildPackage({U(base / "elsewhere.txt")}, {"x"}));
  CProjectPackage package;
  ASSERT_EQ(package.Open(U(base / "p.qvpackage").c_str()), 1);
  EXPECT_EQ(package.ExtractAll(u""), 0);
  EXPECT_FALSE(fs::exists(base / "elsewhere.txt"));  // never back to the packed path
}

TEST_F(Package, ADamagedEntryFailsAndTakesBackWhatWasUnpacked) {
  WriteText(base / "a.txt", std::string(3000, 'a'));
  WriteText(base / "b.txt", std::string(3000, 'b'));
  fs::path packed = Packed({base / "a.txt", base / "b.txt"}, CProjectPackage::kCompressed);
  Bytes b = ReadBytes(packed);
  ULONG second = U32(b, 56), size = U32(b, 60);
  b[second + size / 2] ^= 0x55;
  WriteBytes(packed, b);
  CProjectPackage package;
  ASSERT_EQ(package.Open(U(packed).c_str()), 1);
  EXPECT_EQ(package.ExtractAll(Out().c_str()), 0);
  std::u16string message;
  EXPECT_EQ(package.GetMessage(message), 1u);
  EXPECT_EQ(message, Line(u"cannot unpack", base / "out" / "b.txt"));
  EXPECT_TRUE(fs::is_empty(base / "out"));
}

TEST_F(Package, UnpackingStopsAtTheEntryLimit) {
  WriteText(base / "big.txt", std::string(100000, 'z'));
  for (DWORD method : {CProjectPackage::kStored, CProjectPackage::kCompressed}) {
    fs::remove_all(base / "out");
    fs::create_directories(base / "out");
    fs::path packed = Packed({base / "big.txt"}, method);
    CProjectPackage package;
    ASSERT_EQ(package.Open(U(packed).c_str()), 1);
    package.SetEntryLimit(99999);
    EXPECT_EQ(package.ExtractAll(Out().c_str()), 0) << method;
    EXPECT_TRUE(fs::is_empty(base / "out"));
    package.SetEntryLimit(100000);
    EXPECT_EQ(package.ExtractAll(Out().c_str()), 1) << method;
  }
}

TEST_F(Package, ACompressedEntryReadsNoFurtherThanItsSize) {
  WriteText(base / "a.txt", std::string(50000, 'a') + "end");
  fs::path packed = Packed({base / "a.txt"}, CProjectPackage::kCompressed);
  Bytes b = ReadBytes(packed);
  Put32(b, 48, U32(b, 48) - 8);  // the stream's end lies behind the recorded size
  WriteBytes(packed, b);
  CProjectPackage package;
  ASSERT_EQ(package.Open(U(packed).c_str()), 1);
  EXPECT_EQ(package.ExtractAll(Out().c_str()), 0);
}

// A compressed entry whose recorded data goes on behind the end of its bzip2 stream (a
// second stream, as concatenating tools make, or other bytes) would unpack only in part.
TEST_F(Package, ACompressedEntryWithDataBehindItsStreamIsNotUnpacked) {
  WriteText(base / "a.txt", std::string(5000, 'a'));
  const Bytes good = ReadBytes(Packed({base / "a.txt"}, CProjectPackage::kCompressed));
  const ULONG at = U32(good, 44), size = U32(good, 48);
  const Bytes stream(good.begin() + at, good.begin() + at + size);
  for (const Bytes &behind : {stream, Bytes({'m', 'o', 'r', 'e'})}) {
    Bytes b = good;
    b.insert(b.end(), behind.begin(), behind.end());
    Put32(b, 48, static_cast<ULONG>(size + behind.size()));
    WriteBytes(base / "longer.qvpackage", b);
    CProjectPackage package;
    ASSERT_EQ(package.Open(U(base / "longer.qvpackage").c_str()), 1);
    EXPECT_EQ(package.ExtractAll(Out().c_str()), 0) << behind.size();
    std::u16string message;
    EXPECT_EQ(package.GetMessage(message), 1u);
    EXPECT_EQ(message, Line(u"cannot unpack", base / "out" / "a.txt"));
    EXPECT_TRUE(fs::is_empty(base / "out"));
  }
}

TEST_F(Package, AFileThatCannotBeReadFailsTheWriteAndKeepsTheOldPackage) {
  WriteText(base / "p.qvpackage", "old package");
  WriteText(base / "a.txt", "a");
  CProjectPackage package;
  ASSERT_EQ(package.Create(U(base / "p.qvpackage").c_str()), 1);
  package.AddFile(U(base / "a.txt").c_str());
  package.AddFile(U(base / "missing.txt").c_str());
  EXPECT_EQ(package.Write(CProjectPackage::kCompressed), 0);
  std::u16string message;
  EXPECT_EQ(package.GetMessage(message), 1u);
  EXPECT_EQ(message, Line(u"cannot read", base / "missing.txt"));
  EXPECT_EQ(ReadBytes(base / "p.qvpackage"), Bytes({'o', 'l', 'd', ' ', 'p', 'a', 'c', 'k', 'a', 'g', 'e'}));
  EXPECT_EQ(std::distance(fs::directory_iterator(base), fs::directory_iterator()), 3);  // no temporary file
}

TEST_F(Package, APackageIntoAMissingFolderFailsTheWrite) {
  WriteText(base / "a.txt", "a");
  CProjectPackage package;
  ASSERT_EQ(package.Create(U(base / "no" / "such" / "p.qvpackage").c_str()), 1);
  package.AddFile(U(base / "a.txt").c_str());
  EXPECT_EQ(package.Write(CProjectPackage::kStored), 0);
  std::u16string message;
  EXPECT_EQ(package.GetMessage(message), 1u);
  EXPECT_NE(message.find(u"cannot write"), std::u16string::npos);
}

TEST(PackageStreams, CompressAndDecompressRoundTrip) {
  std::string text;
  for (unsigned i = 0; i < 300000; ++i) text += static_cast<char>((i * 7919u) % 251);
  tStore<vHHeapFile> source, packed, back;
  source.Write(text.data(), static_cast<ULONG>(text.size()));
  source.Seek(0, 0);
  ASSERT_EQ(CompressStore(source, packed, nullptr), S_OK);
  packed.Write("trailing", 8);  // what follows the stream is not read as part of it
  packed.Seek(0, 0);
  ASSERT_EQ(DecompressStore(packed, back, nullptr), S_OK);
  std::string out(static_cast<size_t>(back.Size()), '\0');
  back.Seek(0, 0);
  back.Read(out.data(), static_cast<ULONG>(out.size()));
  EXPECT_EQ(out, text);
}

TEST(PackageStreams, DecompressRefusesGarbageAndTooMuchOutput) {
  tStore<vHHeapFile> garbage, out;
  garbage.Write("BZh9 this is not a stream", 25);
  garbage.Seek(0, 0);
  EXPECT_NE(DecompressStore(garbage, out, nullptr), S_OK);

  std::string zeros(1 << 20, '\0');
  tStore<vHHeapFile> source, packed, back;
  source.Write(zeros.data(), static_cast<ULONG>(zeros.size()));
  source.Seek(0, 0);
  ASSERT_EQ(CompressStore(source, packed, nullptr), S_OK);
  packed.Seek(0, 0);
  EXPECT_NE(DecompressStore(packed, back, nullptr, ~0ull, zeros.size() - 1), S_OK);
  EXPECT_LE(back.Size(), zeros.size());
}
}  // namespace
