// Path routines, pattern matching and the wildcard rules of directory searches.
// (win32.h first: <fcntl.h> defines LOCK_WRITE, a name com.h uses.)
#include <win32/win32.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "support/test_env.h"

namespace {

// A null pointer becomes "<null>", so a routine that returns null fails the comparison instead of
// crashing it and isn't mistaken for an empty result.
std::u16string Text(const char16_t *s) { return s ? std::u16string(s) : std::u16string(u"<null>"); }

std::u16string Buffer(const char16_t *initial) {
  std::u16string buffer(MAX_PATH, u'\0');
  // Copies at most MAX_PATH - 1 units into the zeroed buffer, so a terminating zero remains and
  // the routines under test have the full MAX_PATH to grow the text in.
  std::u16string_view(initial).copy(buffer.data(), MAX_PATH - 1);
  return buffer;
}

TEST(PathRoutines, SplitComponents) {
  struct Case {
    const char16_t *path, *file, *extension;
  } cases[] = {
      {u"C:\\dir\\file.txt", u"file.txt", u".txt"},
      {u"/a/b/c", u"c", u""},
      {u"C:/dir/", u"dir/", u""},
      {u"a\\b/c.tar.gz", u"c.tar.gz", u".gz"},
      {u"C:file", u"file", u""},
      {u"a.b/noext", u"noext", u""},
      {u"name. x", u"name. x", u""},  // a space after the dot: no extension
      {u".profile", u".profile", u".profile"},
  };
  // Both routines return a pointer into the given path. With no extension it points at the
  // terminating zero, which reads as "", and a dot in a folder name, as in "a.b/noext", doesn't
  // count. A separator at the very end doesn't start a new name, so "C:/dir/" gives "dir/".
  for (const auto &c : cases) {
    SCOPED_TRACE(qv::ToUtf8(c.path));
    EXPECT_EQ(Text(PathFindFileNameW(c.path)), c.file);
    EXPECT_EQ(Text(PathFindExtensionW(c.path)), c.extension);
  }
}

TEST(PathRoutines, EditInPlace) {
  struct Case {
    const char *what;
    const char16_t *path, *argument, *expected;
    // Routines that return nothing leave the TRUE set before the call, so their rows say TRUE even
    // where the path stays as it was.
    BOOL result;
  } cases[] = {
      {"removespec", u"C:\\dir\\file", nullptr, u"C:\\dir", TRUE},
      {"removespec", u"C:\\file", nullptr, u"C:\\", TRUE},
      {"removespec", u"C:\\", nullptr, u"C:\\", FALSE},
      {"removespec", u"/a/b", nullptr, u"/a", TRUE},
      {"removespec", u"/a", nullptr, u"/", TRUE},
      {"removespec", u"/", nullptr, u"/", FALSE},
      {"removespec", u"file", nullptr, u"", TRUE},
      {"removespec", u"a\\b/", nullptr, u"a\\b", TRUE},
      {"removeext", u"a/b.txt", nullptr, u"a/b", TRUE},
      {"removeext", u"a.b\\c", nullptr, u"a.b\\c", TRUE},
      {"renameext", u"a\\b.txt", u".doc", u"a\\b.doc", TRUE},
      {"renameext", u"noext", u".x", u"noext.x", TRUE},
      {"addslash", u"a", nullptr, u"a/", TRUE},
      {"addslash", u"a\\", nullptr, u"a\\", TRUE},
      {"addslash", u"", nullptr, u"", TRUE},
      {"append", u"C:\\a", u"b", u"C:/a/b", TRUE},
      {"append", u"/a/", u"\\b", u"/a/b", TRUE},
      {"append", u"/a/b", u"..\\c", u"/a/c", TRUE},
      {"append", u"a", u"C:\\x", u"C:/x", TRUE},
      {"strip", u"C:\\a\\b.txt", nullptr, u"b.txt", TRUE},
      {"strip", u"/a/b/", nullptr, u"b/", TRUE},
      {"quote", u"a b", nullptr, u"\"a b\"", TRUE},
      {"quote", u"ab", nullptr, u"ab", FALSE},
      {"unquote", u"\"a b\"", nullptr, u"a b", TRUE},
      {"unquote", u"\"a b", nullptr, u"\"a b", FALSE},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + qv::ToUtf8(c.path));
    std::u16string buffer = Buffer(c.path);
    std::string what = c.what;
    BOOL result = TRUE;
    // Each row runs the one line whose name it carries. A new name needs a line of its own here,
    // or its row would be checked against an untouched buffer.
    if (what == "removespec") result = PathRemoveFileSpecW(buffer.data());
    if (what == "removeext") PathRemoveExtensionW(buffer.data());
    if (what == "renameext") result = PathRenameExtensionW(buffer.data(), c.argument);
    if (what == "addslash") result = PathAddBackslashW(buffer.data()) != nullptr;
    if (what == "append") result = PathAppendW(buffer.data(), c.argument);
    if (what == "strip") PathStripPathW(buffer.data());
    if (what == "quote") result = PathQuoteSpacesW(buffer.data());
    if (what == "unquote") result = PathUnquoteSpacesW(buffer.data());
    // c_str() cuts at the first zero; the string itself is MAX_PATH units long and would not equal
    // the expected text.
    EXPECT_EQ(std::u16string(buffer.c_str()), c.expected);
    EXPECT_EQ(result, c.result);
  }
}

// Results are written with "/" whichever separator came in. A file part with its own root replaces
// the folder, but "\b" after "C:\a" keeps the drive and gives "C:/b". A null folder or file leaves
// the other part.
TEST(PathRoutines, CombineAndCanonicalize) {
  struct Case {
    const char16_t *dir, *file, *expected;
  } combine[] = {
      {u"C:\\a", u"b\\c", u"C:/a/b/c"},   {u"C:\\a", u"\\b", u"C:/b"},     {u"/x/y", u"/z", u"/z"},
      {u"C:\\a", u"D:\\b", u"D:/b"},      {u"/a/b", u"../c", u"/a/c"},     {nullptr, u"x/./y", u"x/y"},
      {u"/a", nullptr, u"/a"},            {u"\\\\?\\C:\\a", u"b", u"C:/a/b"},
  };
  for (const auto &c : combine) {
    std::u16string out(MAX_PATH, u'\0');
    ASSERT_EQ(PathCombineW(out.data(), c.dir, c.file), out.data());
    EXPECT_EQ(std::u16string(out.c_str()), c.expected);
  }
  // The parts are resolved from left to right. In the fourth row name_3 is dropped by the first
  // ".." and name_4 by the second, leaving "A:/name_1/name_2". A ".." at the root has nothing to
  // drop and vanishes, while the leading one of a relative path is kept. Empty parts go, but a
  // trailing separator stays.
  struct Canonical {
    const char16_t *path, *expected;
  } canonical[] = {
      {u"A:\\name_1\\.\\name_2\\..\\name_3", u"A:/name_1/name_3"},
      {u"A:\\name_1\\..\\name_2\\.\\name_3", u"A:/name_2/name_3"},
      {u"A:\\name_1\\name_2\\.\\name_3\\..\\name_4", u"A:/name_1/name_2/name_4"},
      {u"A:\\name_1\\.\\name_2\\.\\name_3\\..\\name_4\\..", u"A:/name_1/name_2"},
      {u"C:\\..\\x", u"C:/x"},
      {u"/a//b/", u"/a/b/"},
      {u"\\\\?\\UNC\\srv\\share\\x\\..\\y", u"//srv/share/y"},
      {u"../a", u"../a"},
  };
  for (const auto &c : canonical) {
    std::u16string out(MAX_PATH, u'\0');
    EXPECT_TRUE(PathCanonicalizeW(out.data(), c.path));
    EXPECT_EQ(std::u16string(out.c_str()), c.expected);
  }
  std::u16string tooLong(MAX_PATH + 10, u'a');
  std::u16string out(MAX_PATH, u'x');
  EXPECT_EQ(PathCombineW(out.data(), u"/", tooLong.c_str()), nullptr);
  // The output starts as all 'x', so a zero in front shows that the failed call emptied it.
  EXPECT_EQ(out[0], u'\0');
}

TEST(PathRoutines, Classify) {
  struct Case {
    const char16_t *path;
    BOOL relative, root;
  } cases[] = {
      {u"a\\b", TRUE, FALSE},       {u"\\a", FALSE, FALSE},          {u"/a", FALSE, FALSE},
      {u"C:\\a", FALSE, FALSE},     {u"", TRUE, FALSE},              {u"/", FALSE, TRUE},
      {u"\\", FALSE, TRUE},         {u"C:\\", FALSE, TRUE},          {u"C:/", FALSE, TRUE},
      {u"\\\\srv\\share", FALSE, TRUE}, {u"\\\\srv\\share\\x", FALSE, FALSE},
  };
  // A leading separator or a drive makes a path absolute; the empty path is relative and no root.
  // Of network paths, "\\srv\share" is a root and one level more is not.
  for (const auto &c : cases) {
    SCOPED_TRACE(qv::ToUtf8(c.path));
    EXPECT_EQ(PathIsRelativeW(c.path), c.relative);
    EXPECT_EQ(PathIsRootW(c.path), c.root);
  }
}

TEST(PathRoutines, RelativePath) {
  struct Case {
    const char16_t *from;
    DWORD fromAttributes;
    const char16_t *to, *expected;
    BOOL result;
  } cases[] = {
      {u"C:\\a\\b", FILE_ATTRIBUTE_DIRECTORY, u"C:\\a\\b\\c.txt", u"./c.txt", TRUE},
      {u"/a/b/f.txt", FILE_ATTRIBUTE_NORMAL, u"/a/c/g.txt", u"../c/g.txt", TRUE},
      {u"/A/b", FILE_ATTRIBUTE_DIRECTORY, u"/a/B", u".", TRUE},
      {u"/a/b/c", FILE_ATTRIBUTE_DIRECTORY, u"/a", u"../..", TRUE},
      {u"C:\\a", FILE_ATTRIBUTE_DIRECTORY, u"D:\\a", u"", FALSE},
  };
  for (const auto &c : cases) {
    std::u16string out(MAX_PATH, u'\0');
    // The attributes tell whether the last part of from is a folder. "/a/b/f.txt" is a file, so
    // the way starts at "/a/b": up one, then "c/g.txt". Case is ignored, so "/A/b" to "/a/B" is
    // "."; between drives there is no way, and the output is left empty.
    EXPECT_EQ(PathRelativePathToW(out.data(), c.from, c.fromAttributes, c.to, FILE_ATTRIBUTE_NORMAL), c.result);
    EXPECT_EQ(std::u16string(out.c_str()), c.expected);
  }
}

// The spec is a list split at semicolons, with blanks around a pattern ignored. "*.*" also fits a
// name with no dot, but "?" needs a character here: "a?" doesn't fit "a", unlike the directory
// searches below.
TEST(PathRoutines, MatchSpec) {
  struct Case {
    const char16_t *file, *spec;
    BOOL match;
  } cases[] = {
      {u"a.txt", u"*.txt", TRUE},       {u"A.TXT", u"*.txt", TRUE},         {u"a.txt", u"*.doc;*.TXT", TRUE},
      {u"a.txt", u"*.doc; *.txt ", TRUE}, {u"abc", u"*.*", TRUE},           {u"abc", u"a?c", TRUE},
      {u"ac", u"a?c", FALSE},           {u"a", u"a?", FALSE},               {u"dir\\a.txt", u"*.txt", TRUE},
      {u"a.txt", u"*.doc", FALSE},      {u"a.txt", u"", FALSE},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(PathMatchSpecW(c.file, c.spec), c.match) << qv::ToUtf8(c.file) << " ~ " << qv::ToUtf8(c.spec);
  }
}

class SearchRules : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = qvtest::FreshFolder("search").string();
    for (const char *name : {"a.txt", "b.TXT", "readme", "archive.tar.gz", "x.txt.bak", "ab", ".profile"}) {
      int fd = open((dir_ + "/" + name).c_str(), O_CREAT | O_WRONLY, 0600);
      ASSERT_GE(fd, 0);
      close(fd);
    }
    ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0700), 0);
  }

  std::set<std::string> Find(const char *pattern) {
    std::set<std::string> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(qv::FromUtf8(dir_ + "\\" + pattern).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
      return names;
    }
    do {
      names.insert(qv::ToUtf8(data.cFileName));
    } while (FindNextFileW(find, &data));
    // Read before FindClose, which could change the last error. The loop also ends on a real
    // failure, and this tells the two apart.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(find));
    return names;
  }

  std::string dir_;
};

TEST_F(SearchRules, WindowsWildcards) {
  using Names = std::set<std::string>;
  Names all = {".", "..", "a.txt", "b.TXT", "readme", "archive.tar.gz", "x.txt.bak", "ab", ".profile", "sub"};
  struct Case {
    // As on Windows, "*." finds names without a dot, and a "?" before a dot or at the end may
    // match nothing: "readme?" finds "readme" and "a?.txt" finds "a.txt". "*.txt" doesn't reach
    // "x.txt.bak", which needs "*.txt*".
    const char *pattern;
    Names expected;
  } cases[] = {
      {"*", all},
      {"*.*", all},
      {"*.txt", {"a.txt", "b.TXT"}},
      {"*.", {".", "..", "readme", "ab", "sub"}},
      {"a?", {"ab"}},
      {"readme?", {"readme"}},
      {"a?.txt", {"a.txt"}},
      {"*.tar.gz", {"archive.tar.gz"}},
      {"*.txt*", {"a.txt", "b.TXT", "x.txt.bak"}},
      {"README", {"readme"}},
      {"nothing*", {}},
  };
  for (const auto &c : cases) EXPECT_EQ(Find(c.pattern), c.expected) << c.pattern;
}

TEST_F(SearchRules, FolderListingOrderAndMissingFolder) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(qv::FromUtf8(dir_ + "/*").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  // The dot entries come first, in this order; Find gives a set and can't show it.
  EXPECT_EQ(std::u16string(data.cFileName), u".");
  EXPECT_NE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  ASSERT_TRUE(FindNextFileW(find, &data));
  EXPECT_EQ(std::u16string(data.cFileName), u"..");
  EXPECT_EQ(data.cAlternateFileName[0], u'\0');
  FindClose(find);
  EXPECT_EQ(FindFirstFileW(qv::FromUtf8(dir_ + "/missing/*").c_str(), &data), INVALID_HANDLE_VALUE);
  // A missing folder is a different error from a folder with no match, for which Find expects
  // ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  // Limited to folders, and case-sensitive on request.
  find = FindFirstFileExW(qv::FromUtf8(dir_ + "/S*").c_str(), FindExInfoBasic, &data,
                          FindExSearchLimitToDirectories, nullptr, FIND_FIRST_EX_CASE_SENSITIVE);
  EXPECT_EQ(find, INVALID_HANDLE_VALUE);
  find = FindFirstFileExW(qv::FromUtf8(dir_ + "/s*").c_str(), FindExInfoBasic, &data,
                          FindExSearchLimitToDirectories, nullptr, 0);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(data.cFileName), u"sub");
  FindClose(find);
}

}  // namespace

namespace {

TEST(KnownFolders, BelowTheHomeFolder) {
  std::u16string path(MAX_PATH, u'\0');
  // Without the create flag a folder that isn't there is an error, so this call must come before
  // the one that makes it.
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path.data()),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path.data()),
            S_OK);
  EXPECT_EQ(std::u16string(path.c_str()), qv::FromUtf8(qvtest::Home() + "/AppData/Roaming"));
  EXPECT_TRUE(PathIsDirectoryW(path.c_str()));
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path.data(), CSIDL_STARTUP, TRUE));
  EXPECT_EQ(std::u16string(path.c_str()), qv::FromUtf8(qvtest::Home() + "/Startup"));
  EXPECT_EQ(SHGetFolderPathW(nullptr, 0x7F, nullptr, SHGFP_TYPE_CURRENT, path.data()), E_INVALIDARG);

  PWSTR known = nullptr;
  ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_CREATE, nullptr, &known), S_OK);
  EXPECT_EQ(std::u16string(known), qv::FromUtf8(qvtest::Home() + "/Documents"));
  CoTaskMemFree(known);
  EXPECT_EQ(SHGetKnownFolderPath(GUID_NULL, 0, nullptr, &known), E_INVALIDARG);
  // known still held the address freed above, so the null must come from the failed call.
  EXPECT_EQ(known, nullptr);
}

}  // namespace
