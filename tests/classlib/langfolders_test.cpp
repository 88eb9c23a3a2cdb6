// The language folders of an "mls" folder: numbered sub-folders only.
#include "lang/langfolders.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>
#include <win32/wstring.h>

#include "support/test_env.h"

namespace {
// Sorted first, because the function's order need not be numeric and the test compares only which
// numbers were found.
std::vector<DWORD> Sorted(const tArr<DWORD> &numbers) {
  std::vector<DWORD> out(numbers.Items(), numbers.Items() + numbers.Count());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(LanguageFolders, OnlyNonZeroNumberedSubfoldersCount) {
  auto folder = qvtest::FreshFolder("langfolders");
  // "abc", ".1036" and "12ab" are not digits throughout and "0" is zero, so three names remain;
  // "0040" counts as 40.
  for (const char *name : {"1031", "abc", "0", ".1036", "2052", "12ab", "0040"})
    std::filesystem::create_directories(folder / name);
  std::ofstream(folder / "1040") << "a file, not a folder";
  tArr<DWORD> numbers;
  // The 99 must be gone afterwards: the call replaces the array's contents.
  numbers.Add(99);
  EXPECT_EQ(ListLanguageFolders(qv::FromUtf8(folder.string()).c_str(), numbers), 3);
  EXPECT_EQ(Sorted(numbers), (std::vector<DWORD>{40, 1031, 2052}));
}

TEST(LanguageFolders, MissingOrEmptyFolderNameGivesNone) {
  tArr<DWORD> numbers;
  // Seeded so that the count of 0 below shows the array is emptied even when there is no folder to
  // read.
  numbers.Add(1031);
  EXPECT_EQ(ListLanguageFolders(u"", numbers), 0);
  EXPECT_EQ(numbers.Count(), 0u);
  EXPECT_EQ(ListLanguageFolders(nullptr, numbers), 0);
  auto missing = qvtest::FreshFolder("langfolders-none") / "nothing";
  EXPECT_EQ(ListLanguageFolders(qv::FromUtf8(missing.string()).c_str(), numbers), 0);
}
}  // namespace
