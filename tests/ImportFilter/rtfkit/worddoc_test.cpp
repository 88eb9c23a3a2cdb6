// The review document in Word against the office stand-in's word processor: one Word for two
// opens of one path, the change on disk told after Word saved, a bookmark Word's GoTo rejects
// selected through its range, a selection put by positions, and End saving an edited document.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include "automation/dispcall.h"
#include "support/test_env.h"
#include "worddoc.h"

using namespace rtfkit;

namespace {

// Widens byte by byte, which is right for ASCII paths; a multi-byte character in the path would be
// split into several units.
std::u16string Wide(const std::filesystem::path &p) {
  std::string s = p.string();
  return std::u16string(s.begin(), s.end());
}

class WordDocument : public testing::Test {
 protected:
  void SetUp() override {
    // The folder bears the name of the running test, so an edit saved by one test does not reach
    // the document of another.
    folder = qvtest::FreshFolder("rtfkit/word/" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    file = folder / "Review.rtf";
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before Word opens it.
    std::ofstream(file, std::ios::binary)
        << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Hallo {\\*\\bkmkstart _seg1}Welt{\\*\\bkmkend _seg1} und"
           " {\\*\\bkmkstart seg2}mehr{\\*\\bkmkend seg2}\\par}";
    path = Wide(file);
  }
  int SelectionPart(const WCHAR *part) {
    // Asks Word for the selection anew on each call, so the numbers follow the last GoToBookmark
    // or Select.
    CDispProperty selection(word.Application(), u"Selection");
    return CDispProperty(selection.GetDispatch(), part).GetInt();
  }
  std::filesystem::path folder, file;
  std::u16string path;
  CWordDocument word;
};

TEST_F(WordDocument, OpenTwiceStartsWordOnce) {
  ASSERT_EQ(word.Open(path.c_str()), S_OK);
  ASSERT_TRUE(word.IsOpen(path.c_str()));
  IDispatch *first = word.Application();
  std::u16string upper = path;
  for (auto &c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char16_t>(c - 32);
  EXPECT_TRUE(word.IsOpen(upper.c_str()));
  EXPECT_EQ(word.Open(upper.c_str()), S_OK);
  // The same Application pointer shows that the second Open, with the path in capitals, was
  // answered by the Word already running.
  EXPECT_EQ(word.Application(), first);
  EXPECT_EQ(word.ActivateWindow(), S_OK);
  EXPECT_EQ(word.End(), S_OK);
  EXPECT_EQ(word.Application(), nullptr);
  EXPECT_FALSE(word.IsOpen(path.c_str()));
}

TEST_F(WordDocument, IsNewerAfterWordSaved) {
  // Sets the file five seconds back, so that a save within the same second still gives a later
  // time and the test need not wait.
  std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) - std::chrono::seconds(5));
  ASSERT_EQ(word.Open(path.c_str()), S_OK);
  EXPECT_FALSE(word.IsNewer());
  EXPECT_EQ(word.SaveIfNeeded(), S_OK);  // nothing changed: not saved
  EXPECT_FALSE(word.IsNewer());
  // Characters 0 to 5 are "Hallo". Replacing them changes the document, which is what makes the
  // next SaveIfNeeded write the file.
  CDispCall range(word.Document(), u"Range");
  range.AddInt(0).AddInt(5);
  ASSERT_EQ(range.CallGet(), S_OK);
  ASSERT_EQ(CDispProperty(range.Result().pdispVal, u"Text").PutString(u"Servus"), S_OK);
  EXPECT_EQ(word.SaveIfNeeded(), S_OK);
  EXPECT_TRUE(word.IsNewer());
}

TEST_F(WordDocument, GoToBookmarkFallsBackToTheBookmarksRange) {
  ASSERT_EQ(word.Open(path.c_str()), S_OK);
  EXPECT_EQ(word.GoToBookmark(u"seg2"), S_OK);
  // The plain text is "Hallo Welt und mehr". Welt covers 6 to 10, and after " und " mehr covers 15
  // to 19; the bookmark groups themselves take no positions.
  EXPECT_EQ(SelectionPart(u"Start"), 15);
  EXPECT_EQ(SelectionPart(u"End"), 19);
  EXPECT_EQ(word.GoToBookmark(u"_seg1"), S_OK);  // GoTo refuses hidden names
  EXPECT_EQ(SelectionPart(u"Start"), 6);
  EXPECT_EQ(SelectionPart(u"End"), 10);
  EXPECT_EQ(word.Select(1, 3), S_OK);
  EXPECT_EQ(SelectionPart(u"Start"), 1);
  EXPECT_EQ(SelectionPart(u"End"), 3);
}

TEST_F(WordDocument, EndSavesAnEditedDocument) {
  ASSERT_EQ(word.Open(path.c_str()), S_OK);
  {  // Word's objects are let go before End leaves the COM scope
    CDispCall range(word.Document(), u"Range");
    range.AddInt(0).AddInt(5);
    ASSERT_EQ(range.CallGet(), S_OK);
    ASSERT_EQ(CDispProperty(range.Result().pdispVal, u"Text").PutString(u"Servus"), S_OK);
  }
  EXPECT_EQ(word.End(), S_OK);
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Servus"), std::string::npos) << text;
}

TEST_F(WordDocument, NoDocumentAnswersFailures) {
  EXPECT_EQ(word.GoToBookmark(u"seg2"), E_FAIL);
  EXPECT_EQ(word.ActivateWindow(), E_FAIL);
  EXPECT_EQ(word.Select(0, 1), E_FAIL);
  EXPECT_FALSE(word.IsNewer());
  // With no document there is nothing to save, which counts as success, unlike the calls above
  // that need one.
  EXPECT_EQ(word.SaveIfNeeded(), S_OK);
  EXPECT_NE(word.Open((Wide(folder) + u"/missing.rtf").c_str()), S_OK);
  // The failed Open must leave no document behind.
  EXPECT_EQ(word.Document(), nullptr);
}

}  // namespace
