// The memory in the office stand-in's word processor: the document written once for two
// opens, the page's switches (normal view, hidden text, tag codes), a side selected, a target
// edited in Word merged back with the memory's own code and a dated backup, an unchanged
// document leaving the file, a deleted leading tag restored, a UTF-16 memory keeping its mark.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>
#include <win32/qvtest.h>
#include "automation/dispcall.h"
#include "correctionhost.h"
#include "memreview.h"
#include "resultpage.h"
#include "support.h"

using namespace memtest;

namespace {

// Each test drives the memory's review from end to end. Open writes bytes to a folder of the
// test's own and opens them in the filter; the result page's dispatch members then show, select
// and clean up. The outcome is read through Word's object model or as the file's raw bytes. Open
// has to run first, because it fills the path, the bytes in before and the review pointer that the
// other helpers use. Show is for tests that edit: it leaves a document whose recorded write time
// lies in the past.
std::string ReadAll(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The backups of name.ext in the folder (name.<14 digits>.ext).
std::vector<std::filesystem::path> Backups(const std::filesystem::path &file) {
  std::vector<std::filesystem::path> out;
  const std::string stem = file.stem().string(), extension = file.extension().string();
  for (const auto &entry : std::filesystem::directory_iterator(file.parent_path())) {
    const std::string name = entry.path().filename().string();
    // Fifteen is the dot plus fourteen digits: for memory.txt a backup's name must have 6 + 15 + 4
    // = 25 characters.
    if (name.size() == stem.size() + 15 + extension.size() && name.rfind(stem + ".", 0) == 0 &&
        name.substr(name.size() - extension.size()) == extension && name != file.filename().string())
      out.push_back(entry.path());
  }
  return out;
}

// Only the first occurrence changes. A missing text fails the test but returns the input as it is,
// so the comparisons after it still run.
std::string Replaced(std::string text, const std::string &from, const std::string &to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class MemoryReview : public testing::Test {
 protected:
  void Open(const std::string &bytes, DWORD flags = iQVPlugIn::kNormalView,
            std::vector<filtertest::CORRECTION> corrections = {}) {
    folder = qvtest::FreshFolder("tmtext/review/" +
                                 std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    file = folder / "memory.txt";
    // The stream is a temporary, so the bytes are flushed and the file closed before the filter
    // opens it. Binary mode keeps line ends and UTF-16 bytes as given.
    std::ofstream(file, std::ios::binary) << bytes;
    before = bytes;
    host = new filtertest::CCorrectionHost;
    host->corrections = std::move(corrections);
    h.filter->SetHost(static_cast<IHostDepends *>(host));
    h.filter->SetFlags(flags);
    ASSERT_EQ(h.Import()->Open(Wide(file.string()).c_str(), nullptr), S_OK);
    // Borrowed from the filter: the fixture never releases it, and one test still reads it after
    // Close.
    review = h.filter->Review();
    ASSERT_NE(review, nullptr);
  }
  void TearDown() override {
    // Close may ask about an edited document, so the answer has to be queued before the call. An
    // answer nobody asked for is cleared, or it would wait for the next test.
    qvtest::ui::QueueMessageBoxAnswer(IDNO);
    h.Import()->Close();
    qvtest::ui::ClearMessageBoxAnswers();
    h.filter->SetHost(nullptr);
    if (host) host->Release();
  }
  HRESULT Call(const WCHAR *member, std::initializer_list<int> args = {}) {
    CDispCall call(h.filter->ResultPage()->AsDispatch(), member);
    for (int a : args) call.AddInt(a);
    return call.CallGet();
  }
  // Shows the memory in Word with the document's write time set back, so that Word's save tells.
  void Show() {
    ASSERT_EQ(Call(u"OpenFile"), S_OK);
    ASSERT_NE(review->Word().Document(), nullptr);
    const std::filesystem::path rtf(Narrow(review->Word().Path()));
    // A save within the clock's resolution could leave an equal write time. Five seconds back
    // makes a later save clearly newer, and RecordWriteTime has to follow so that it takes the old
    // time.
    std::filesystem::last_write_time(rtf, std::filesystem::last_write_time(rtf) - std::chrono::seconds(5));
    review->Word().RecordWriteTime();
  }
  // A failed read gives a marker text, so that a search in it fails and the message shows why.
  std::u16string DocumentText() {
    CDispProperty content(review->Word().Document(), u"Content");
    String text;
    if (FAILED(CDispProperty(content.GetDispatch(), u"Text").GetStringTo(text))) return u"<none>";
    return text.Text();
  }
  std::u16string SelectionText() {
    CDispProperty selection(review->Word().Application(), u"Selection");
    String text;
    if (FAILED(CDispProperty(selection.GetDispatch(), u"Text").GetStringTo(text))) return u"<none>";
    return text.Text();
  }
  // Types over the first occurrence of the old text, using its index in the content as the range's
  // start: four characters found at 10 give the range 10 to 14.
  void TypeOver(const std::u16string &old, const std::u16string &now) {
    const size_t at = DocumentText().find(old);
    ASSERT_NE(at, std::u16string::npos) << Narrow(old);
    CDispCall range(review->Word().Document(), u"Range");
    range.AddInt(static_cast<int>(at)).AddInt(static_cast<int>(at + old.size()));
    ASSERT_EQ(range.CallGet(), S_OK);
    ASSERT_EQ(CDispProperty(range.Result().pdispVal, u"Text").PutString(now.c_str()), S_OK);
  }
  Holder h;
  filtertest::CCorrectionHost *host = nullptr;
  tmtext::CMemoryReview *review = nullptr;
  std::filesystem::path folder, file;
  std::string before;
};

TEST_F(MemoryReview, TwoOpensWriteTheDocumentOnce) {
  Open(ReadAll(std::filesystem::path(QV_TEST_DATA) / "tmtext/memory_1252.txt"));
  ASSERT_EQ(Call(u"OpenFile"), S_OK);
  const std::u16string first = review->Current();
  ASSERT_FALSE(first.empty());
  const auto written = std::filesystem::last_write_time(Narrow(first));
  ASSERT_EQ(Call(u"OpenFile"), S_OK);
  EXPECT_EQ(review->Current(), first);
  EXPECT_EQ(std::filesystem::last_write_time(Narrow(first)), written);
  EXPECT_NE(DocumentText().find(u"Open the file."), std::u16string::npos);
}

TEST_F(MemoryReview, SelectionKindTwoIsTheTargetOfTheSegment) {
  Open(ReadAll(std::filesystem::path(QV_TEST_DATA) / "tmtext/memory_1252.txt"));
  Show();
  // The first number is the side (1 source, 2 target), the second the segment counted from 0.
  ASSERT_EQ(Call(u"SetSelection", {2, 1, 0, 0}), S_OK);
  EXPECT_NE(SelectionText().find(u"Klicken Sie jetzt auf"), std::u16string::npos) << Narrow(SelectionText());
  ASSERT_EQ(Call(u"SetSelection", {1, 2, 0, 0}), S_OK);
  EXPECT_NE(SelectionText().find(u"\u00d7to\u00d7 you"), std::u16string::npos) << Narrow(SelectionText());
}

TEST_F(MemoryReview, TargetEditedInWordComesBackWithTheMemorysCode) {
  Open(ReadAll(std::filesystem::path(QV_TEST_DATA) / "tmtext/memory_1252.txt"));
  Show();
  TypeOver(u"Klicken Sie jetzt", u"Dr\u00fccken Sie {jetzt}");
  ASSERT_EQ(Call(u"CleanFile"), S_OK);
  // The typed braces come back escaped, because bare ones would open and close a group in the
  // memory, and the umlaut is the single byte FC. The literal is split after it because the c that
  // follows would be read as another hex digit.
  const std::string expected = Replaced(before, "<Seg L=DE-DE>Klicken Sie jetzt", "<Seg L=DE-DE>Dr\xfc" "cken Sie \\{jetzt\\}");
  EXPECT_EQ(ReadAll(file), expected);
  const auto backups = Backups(file);
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(ReadAll(backups[0]), before);
  // No new save in Word: a second clean-up merges nothing.
  ASSERT_EQ(Call(u"CleanFile"), S_OK);
  EXPECT_EQ(Backups(file).size(), 1u);
  EXPECT_EQ(ReadAll(file), expected);
}

TEST_F(MemoryReview, UnchangedDocumentLeavesTheFile) {
  Open(ReadAll(std::filesystem::path(QV_TEST_DATA) / "tmtext/memory_1252.txt"));
  Show();
  // Typing the same word makes Word save a document with equal texts, so the merge really runs and
  // has to find no difference by itself.
  TypeOver(u"Open", u"Open");
  ASSERT_EQ(review->Word().SaveIfNeeded(), S_OK);
  // Called directly for its result: S_FALSE means nothing to write, where a merge that changes the
  // file gives S_OK.
  EXPECT_EQ(review->UnMergeAndSave(review->Current().c_str()), S_FALSE);
  EXPECT_EQ(ReadAll(file), before);
  EXPECT_TRUE(Backups(file).empty());
}

// Word's saved document with segment 0's target edited: its leading tag field deleted, the
// text after it retyped and the middle tag field deleted with it.
TEST_F(MemoryReview, DeletedLeadingTagIsRestoredAndAMiddleOneIsGone) {
  const std::string memory = Replaced(ReadAll(std::filesystem::path(QV_TEST_DATA) / "tmtext/memory_1252.txt"),
                                      "<Seg L=DE-DE>\xd6" "ffnen Sie die Datei.",
                                      "<Seg L=DE-DE>{\\cs6\\v <a>}\xd6" "ffnen{\\cs6\\v <m>} Sie die Datei.");
  Open(memory);
  ASSERT_EQ(Call(u"OpenFile"), S_OK);
  const std::filesystem::path rtf(Narrow(review->Current()));
  std::string document = ReadAll(rtf);
  // Builds the pattern of one tag field from the id in its hidden text. The backslashes are
  // doubled once for C++ and once for the regex, and the optional last character takes the space
  // that ends the colour code.
  auto field = [](const char *id) {
    return std::regex(std::string("\\\\cf1\\{\\\\field\\{\\\\\\*\\\\fldinst QUOTE \\\\'d7 \\{\\\\v ") + id +
                      "\\}\\}\\{\\\\fldrslt \\\\'d7\\}\\}\\\\cf0 ?");
  };
  ASSERT_TRUE(std::regex_search(document, field("0x00000000")));
  // A space stays in place of the field, so that a control word before it cannot run into the
  // plain letters the next step puts there.
  document = std::regex_replace(document, field("0x00000000"), " ");
  document = std::regex_replace(document, std::regex("\\\\'d6ffnen"), "Schlie\\'dfen");
  document = std::regex_replace(document, field("0x00000002"), "");
  // The change goes straight to the disk and not through Word, so the test passes the path to
  // UnMergeAndSave itself.
  std::ofstream(rtf, std::ios::binary | std::ios::trunc) << document;
  EXPECT_EQ(review->UnMergeAndSave(review->Current().c_str()), S_OK);
  EXPECT_EQ(ReadAll(file), Replaced(memory, "{\\cs6\\v <a>}\xd6" "ffnen{\\cs6\\v <m>} Sie", "{\\cs6\\v <a>}Schlie\xdf" "en Sie"));
}

TEST_F(MemoryReview, Utf16MemoryKeepsItsMark) {
  Open(ReadAll(std::filesystem::path(QV_TEST_DATA) / "tmtext/memory_utf16.txt"));
  ASSERT_EQ(before.substr(0, 2), std::string("\xff\xfe"));
  Show();
  const std::u16string text = DocumentText();
  // The first target's first word, whatever it is, becomes "Neu".
  const size_t target = text.find(u'\r');
  ASSERT_NE(target, std::u16string::npos);
  // The first target starts behind the first paragraph mark. In "Source\rDatei neu" the mark is at
  // 6 and the space at 12, so the word has 12 - 6 - 1 = 5 characters.
  const size_t word = text.find(u' ', target + 1);
  const std::u16string old = text.substr(target + 1, word - target - 1);
  TypeOver(old, u"Neu");
  ASSERT_EQ(Call(u"CleanFile"), S_OK);
  const std::string after = ReadAll(file);
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after.substr(0, 2), std::string("\xff\xfe"));
  std::u16string now;
  for (size_t i = 2; i + 1 < after.size(); i += 2)
    now += static_cast<char16_t>(static_cast<unsigned char>(after[i]) | static_cast<unsigned char>(after[i + 1]) << 8);
  // The bracket before the word ends the Seg code, which shows that the new word stands at the
  // start of a segment.
  EXPECT_NE(now.find(u">Neu "), std::u16string::npos);
  EXPECT_EQ(Backups(file).size(), 1u);
}

// The fixture memory in UTF-8 without a mark (its 8-bit letters are all Latin-1 ones).
std::string Utf8Memory() {
  std::string out;
  for (char c : ReadAll(std::filesystem::path(QV_TEST_DATA) / "tmtext/memory_1252.txt")) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      // A letter from 0x80 up becomes two bytes: D6 gives C0 | 3 = C3 and 80 | 16 = 96, both in
      // hex.
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

TEST_F(MemoryReview, Utf8MemoryWithoutAMarkStaysUtf8) {
  Open(Utf8Memory());
  Show();
  TypeOver(u"Datei", u"Akte");
  ASSERT_EQ(Call(u"CleanFile"), S_OK);
  EXPECT_EQ(ReadAll(file), Replaced(before, "\xC3\x96" "ffnen Sie die Datei.", "\xC3\x96" "ffnen Sie die Akte."));
  EXPECT_EQ(Backups(file).size(), 1u);
}

TEST_F(MemoryReview, FlagsShowCodesHiddenTextAndNormalView) {
  Open(ReadAll(std::filesystem::path(QV_TEST_DATA) / "tmtext/memory_1252.txt"),
       iQVPlugIn::kNormalView | iQVPlugIn::kShowAll | iQVPlugIn::kShowCodes);
  ASSERT_EQ(Call(u"OpenFile"), S_OK);
  EXPECT_NE(DocumentText().find(u"{\\cs6\\f1\\cf6\\lang1024 <b>}"), std::u16string::npos) << Narrow(DocumentText());
  // The setter returns the value it replaces: -1 here because kShowAll was set, 0 in the test
  // below that opens without flags.
  EXPECT_EQ(review->Word().SetShowAll(0), -1);
  // The view is changed on purpose, and the selection has to bring it back to 1, which the second
  // call then returns as the old value.
  review->Word().SetViewType(3);
  ASSERT_EQ(Call(u"SetSelection", {1, 0, 0, 0}), S_OK);
  EXPECT_EQ(review->Word().SetViewType(3), 1);
}

TEST_F(MemoryReview, WithoutCodesATagShowsTheSign) {
  Open(ReadAll(std::filesystem::path(QV_TEST_DATA) / "tmtext/memory_1252.txt"), 0);
  ASSERT_EQ(Call(u"OpenFile"), S_OK);
  // The tag's text is not hidden in the memory: only the group's code is a tag field.
  EXPECT_NE(DocumentText().find(u"Click \u00d7<b>\u00d7OK\u00d7</b>\u00d7 now."), std::u16string::npos)
      << Narrow(DocumentText());
  EXPECT_EQ(review->Word().SetShowAll(0), 0);
}

TEST_F(MemoryReview, ClosingAfterAnEditAsksAndNoLeavesTheFile) {
  Open(ReadAll(std::filesystem::path(QV_TEST_DATA) / "tmtext/memory_1252.txt"));
  Show();
  TypeOver(u"Klicken", u"Dr\u00fccken");
  // The answer must be waiting before Close, which asks during the call. TearDown closes once more
  // and queues its own.
  qvtest::ui::QueueMessageBoxAnswer(IDNO);
  h.Import()->Close();
  EXPECT_EQ(review->QuestionsAsked(), 1);
  EXPECT_EQ(ReadAll(file), before);
}

}  // namespace
