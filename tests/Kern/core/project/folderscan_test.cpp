// The folder scanner: which files a scan lists, in which order, and how a background scan
// starts and stops.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <win32/kernel.h>
#include <win32/sync.h>
#include <win32/systime.h>
#include "project/folderscan.h"
#include "support/test_env.h"

namespace {
namespace fs = std::filesystem;

std::u16string U16(const std::string &s) { return std::u16string(s.begin(), s.end()); }
std::string U8(const std::u16string &s) { return std::string(s.begin(), s.end()); }

void Touch(const fs::path &path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// A tree under the test home: documents at two levels, a dot folder, a linked folder that
// points back up (a loop if followed), names in other letter case and files without
// an extension.
class FolderScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = qvtest::HomeFolder("folderscan") / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(base);
    Touch(base / "b.txt");
    Touch(base / "A.DOC");
    Touch(base / "notes.md");
    Touch(base / "README");
    Touch(base / "one" / "b.txt");
    Touch(base / "one" / "deep" / "c.xlf");
    Touch(base / "two" / "b.txt");
    Touch(base / ".hidden" / "secret.txt");
    fs::create_directory_symlink(base, base / "one" / "loop");
  }

  std::vector<std::string> Results(CFolderScan &scan) {
    std::vector<std::string> out;
    for (UINT i = 0; i < scan.Count(); ++i) {
      std::string path = U8(scan.At(i));
      out.push_back(path.substr(base.string().size() + 1));
    }
    return out;
  }

  fs::path base;
};

TEST_F(FolderScanTest, ListsWantedFilesBelowTheFolderInCodeUnitOrder) {
  CFolderScan scan;
  scan.AddExtension(u"*.txt");
  scan.AddExtension(u"*.doc");
  scan.AddExtension(u"*.xlf");
  EXPECT_EQ(scan.ScanFolder(U16(base.string()).c_str()), 5u);
  // Each file once; the same name under two folders both times; DOC matches doc; the dot
  // folder and the folder linked back up are not entered.
  EXPECT_EQ(Results(scan), (std::vector<std::string>{"A.DOC", "b.txt", "one/b.txt", "one/deep/c.xlf", "two/b.txt"}));
}

TEST_F(FolderScanTest, AnEmptyExtensionWantsFilesWithoutOne) {
  CFolderScan scan;
  scan.AddExtension(u"*.");
  scan.AddExtension(u"README");  // no dot: the whole name is no extension either
  EXPECT_EQ(scan.ExtensionCount(), 1u);
  scan.ScanFolder(U16(base.string()).c_str());
  EXPECT_EQ(Results(scan), (std::vector<std::string>{"README"}));
}

TEST_F(FolderScanTest, ExtensionsAreKeptOnceWhateverTheirCase) {
  CFolderScan scan;
  scan.AddExtension(u"*.TXT");
  scan.AddExtension(u"*.txt");
  scan.AddExtension(u"x.Txt;*.md", 5);  // only the first five characters count
  EXPECT_EQ(scan.ExtensionCount(), 1u);
  EXPECT_TRUE(scan.IsWanted(u"a.tXt"));
  EXPECT_FALSE(scan.IsWanted(u"a.md"));
  EXPECT_FALSE(scan.IsWanted(u"txt"));
}

TEST_F(FolderScanTest, BackgroundScanGivesTheSameResultsAndStartTwiceRestarts) {
  CFolderScan scan;
  scan.AddExtension(u"*.txt");
  ASSERT_TRUE(scan.Start(U16((base / "one").string()).c_str()) || scan.Count() > 0);
  // The second start stops the first scan and begins afresh on the other folder.
  ASSERT_TRUE(scan.Start(U16(base.string()).c_str()) || scan.Count() > 0);
  scan.Stop();
  EXPECT_FALSE(scan.IsRunning());
  // A stopped scan may be partial; a scan left to end is complete.
  scan.Start(U16(base.string()).c_str());
  while (scan.IsRunning()) Sleep(1);
  EXPECT_EQ(Results(scan), (std::vector<std::string>{"b.txt", "one/b.txt", "two/b.txt"}));
  EXPECT_EQ(U8(scan.Root()), base.string());
}

TEST_F(FolderScanTest, StopWithoutAScanAndAMissingFolderDoNothing) {
  CFolderScan scan;
  scan.AddExtension(u"*.txt");
  scan.Stop();
  EXPECT_FALSE(scan.IsRunning());
  EXPECT_EQ(scan.ScanFolder(U16((base / "missing").string()).c_str()), 0u);
  EXPECT_EQ(scan.ScanFolder(nullptr), 0u);
}

TEST_F(FolderScanTest, ARootEndingInASeparatorGivesSinglySeparatedPaths) {
  CFolderScan scan;
  scan.AddExtension(u"*.xlf");
  scan.ScanFolder(U16(base.string() + "/").c_str());
  ASSERT_EQ(scan.Count(), 1u);
  EXPECT_EQ(U8(scan.At(0)), (base / "one" / "deep" / "c.xlf").string());
}

TEST(FolderScanExtension, IsTheTextBehindTheLastDot) {
  EXPECT_EQ(std::u16string(CFolderScan::GetExtensionPart(u"a.b.txt")), u"txt");
  EXPECT_EQ(std::u16string(CFolderScan::GetExtensionPart(u"name")), u"");
  EXPECT_EQ(std::u16string(CFolderScan::GetExtensionPart(u"name.")), u"");
  const WCHAR *name = u"a.doc.bak";
  EXPECT_EQ(std::u16string(CFolderScan::GetExtensionPart(name, 5), name + 5), u"doc");
}
}  // namespace

namespace {
// A scan thread held in the file system (as on a slow network folder) until released.
HANDLE gRelease = nullptr;
std::atomic<bool> gHeld{false};
void HoldScan(const WCHAR *) {
  gHeld = true;
  WaitForSingleObject(gRelease, INFINITE);
}

TEST_F(FolderScanTest, AThreadThatOutlivesStopNeverTouchesTheScannerAgain) {
  gRelease = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CFolderScan::SetFolderHook(HoldScan);
  auto scan = std::make_unique<CFolderScan>();
  scan->AddExtension(u"*.txt");
  ASSERT_TRUE(scan->Start(U16(base.string()).c_str()));
  while (!gHeld) Sleep(1);
  scan->Stop();  // gives up after its wait
  EXPECT_FALSE(scan->IsRunning());
  EXPECT_EQ(scan->Count(), 0u);
  // The scanner goes away while its thread is still held; the thread then ends on its own
  // results (the sanitizer sees any touch of the freed scanner).
  scan.reset();
  CFolderScan::SetFolderHook(nullptr);
  SetEvent(gRelease);
  Sleep(200);
  CloseHandle(gRelease);
}
}  // namespace
