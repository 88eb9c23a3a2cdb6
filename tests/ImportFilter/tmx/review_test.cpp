// The TMX file in Word: the review document's bytes (bookmarks, markers, corrections), a
// row's side selected in the word processor stand-in, a target edited there merged back with
// its inline elements in place and a dated backup, an unedited document giving the file back,
// tags that did not come back leaving their seg, a second clean-up merging nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>
#include <win32/qvtest.h>
#include "automation/dispcall.h"
#include "../common/correctionhost.h"
#include "resultpage.h"
#include "support.h"
#include "tmxreview.h"

using namespace tmxtest;

namespace {

// The tests write a small or stored TMX document to disk, open it through the import filter with a
// host that supplies corrections, and have the review object build an RTF document from it. Edits
// reach that document by automation ranges or by rewriting the RTF file directly. MergedBytes
// gives the merge result in memory, while CleanFile and Close act on the file itself, so those
// tests also look at the file or its backups. The fixture shares the file, its original bytes and
// the review object between the steps, and OpenFile must run first.
std::vector<std::filesystem::path> Backups(const std::filesystem::path &file) {
  std::vector<std::filesystem::path> out;
  const std::string stem = file.stem().string(), extension = file.extension().string();
  for (const auto &entry : std::filesystem::directory_iterator(file.parent_path())) {
    const std::string name = entry.path().filename().string();
    // A backup's name is the stem, a dot, 14 more characters and the extension. For html_test.tmx
    // that is 9 + 15 + 4 = 28 characters.
    if (name.size() == stem.size() + 15 + extension.size() && name.rfind(stem + ".", 0) == 0 &&
        name.substr(name.size() - extension.size()) == extension && name != file.filename().string())
      out.push_back(entry.path());
  }
  return out;
}

std::string Utf16(const std::u16string &text) {
  std::string out;
  // Low byte first and no byte order mark, so the result can be searched for inside the bytes of a
  // little-endian UTF-16 file.
  for (char16_t c : text) out += static_cast<char>(c & 0xFF), out += static_cast<char>(c >> 8);
  return out;
}

class TmxReview : public testing::Test {
 protected:
  // Each test gets a folder of its own name. The temporary stream closes at the end of its
  // statement, so the bytes are on disk before Open reads them, and the host with its corrections
  // is set before Open too. A failed assertion here leaves only this helper; the test body goes
  // on, with review still null if Open failed.
  void OpenFile(const std::string &bytes, std::vector<CORRECTION> corrections = {}) {
    folder = qvtest::FreshFolder("tmx/review/" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    file = folder / "html_test.tmx";
    std::ofstream(file, std::ios::binary) << bytes;
    before = bytes;
    host = new CCorrectionHost;
    host->corrections = std::move(corrections);
    f->SetHost(static_cast<IHostDepends *>(host));
    ASSERT_EQ(f.Import()->Open(PathText(file).c_str(), nullptr), S_OK);
    review = f->Review();
  }
  // Close may ask about an edited document, so a No is queued first. An answer nobody took is
  // cleared, or it would reach the next test's message box. The filter lets go of the host before
  // the fixture drops its own reference.
  void TearDown() override {
    qvtest::ui::QueueMessageBoxAnswer(IDNO);
    f.Import()->Close();
    qvtest::ui::ClearMessageBoxAnswers();
    f->SetHost(nullptr);
    if (host) host->Release();
  }
  // Calls a member of the result page by name, as a script would. A VARIANT passed as out must be
  // initialised, because VariantCopy clears it before writing.
  HRESULT Call(const WCHAR *member, std::initializer_list<int> args = {}, VARIANT *out = nullptr) {
    CDispCall call(f->ResultPage()->AsDispatch(), member);
    for (int a : args) call.AddInt(a);
    HRESULT hr = call.CallGet();
    if (out) VariantCopy(out, &call.Result());
    return hr;
  }
  void Show() {
    ASSERT_EQ(Call(u"OpenFile"), S_OK);
    ASSERT_NE(review->Word().Document(), nullptr);
    const std::filesystem::path rtf(Narrow(review->Word().Path()));
    // The file's time is moved back five seconds and then recorded, so a save made by the test
    // moments later gets a clearly newer time even where file times are coarse.
    std::filesystem::last_write_time(rtf, std::filesystem::last_write_time(rtf) - std::chrono::seconds(5));
    review->Word().RecordWriteTime();
  }
  std::u16string DocumentText() {
    CDispProperty content(review->Word().Document(), u"Content");
    String text;
    if (FAILED(CDispProperty(content.GetDispatch(), u"Text").GetStringTo(text))) return u"<none>";
    return text.Text();
  }
  // Replaces the first occurrence of the old text, which should therefore be unique in the
  // document. The offset in the content text serves as the range position, with the end exclusive:
  // "two" found at p gives the range p to p + 3.
  void TypeOver(const std::u16string &old, const std::u16string &now) {
    const size_t at = DocumentText().find(old);
    ASSERT_NE(at, std::u16string::npos) << Narrow(old);
    CDispCall range(review->Word().Document(), u"Range");
    range.AddInt(static_cast<int>(at)).AddInt(static_cast<int>(at + old.size()));
    ASSERT_EQ(range.CallGet(), S_OK);
    ASSERT_EQ(CDispProperty(range.Result().pdispVal, u"Text").PutString(now.c_str()), S_OK);
  }
  FilterHolder f;
  CCorrectionHost *host = nullptr;
  tmx::CTmxReview *review = nullptr;
  std::filesystem::path folder, file;
  // The file's bytes as first written, against which merges and backups are compared.
  std::string before;
};

// Read in binary so that line ends and two-byte characters stay as they are. A file that can't be
// opened gives an empty string.
std::string Corpus() {
  std::ifstream in(std::filesystem::path(QV_TEST_DATA) / "corpus/tmx/html_test.tmx", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The brackets and outer braces around the row are hidden text in colour 1, and the bookmarks
// enclose just the segment's own text. QVAS marks the source side and QVZS the target side, both
// numbered by row from 0.
TEST_F(TmxReview, OneRowDocumentBytes) {
  OpenFile(Tmx(Unit("Hello", "Hallo")));
  EXPECT_EQ(review->RtfBody(),
            "\\cf1{\\v\\{[}\\cf0{\\*\\bkmkstart QVAS_0000}Hello{\\*\\bkmkend QVAS_0000}\\cf1{\\v ]}\\cf0\\cf1{\\v[}\\cf0"
            "{\\*\\bkmkstart QVZS_0000}Hallo{\\*\\bkmkend QVZS_0000}\\cf1{\\v]\\}}\\cf0\\par ");
}

// A correction holds side (1 source, 2 target), row, start, exclusive end and new text. On
// "abcdefg", 2 to 5 with "XY" drops "cde" and gives "abXYfg". Row 3's two target corrections, 0 to
// 1 and 5 to 7, both apply and give "AbcdeFG", while its source stays as it was.
TEST_F(TmxReview, CorrectionsOfTheirSegmentAndSideOnly) {
  std::string body;
  for (int i = 0; i < 6; ++i) body += Unit("abcdefg", "abcdefg");
  // Row 0's source from 2 to 5; two of row 3's target; row 5's target; row 4's target from
  // 0 of an empty text is the replacement.
  OpenFile(Tmx(body), {{1, 0, 2, 5, u"XY"}, {2, 3, 0, 1, u"A"}, {2, 3, 5, 7, u"FG"}, {2, 5, 0, 7, u"z"}});
  const std::string rtf = review->RtfBody();
  EXPECT_NE(rtf.find("QVAS_0000}abXYfg{"), std::string::npos);
  EXPECT_NE(rtf.find("QVZS_0000}abcdefg{"), std::string::npos);
  EXPECT_NE(rtf.find("QVZS_0003}AbcdeFG{"), std::string::npos);
  EXPECT_NE(rtf.find("QVAS_0003}abcdefg{"), std::string::npos);
  EXPECT_NE(rtf.find("QVZS_0005}z{"), std::string::npos);
}

TEST_F(TmxReview, BookmarkNumbersHaveAtLeastFourDigits) {
  std::string body;
  // 10001 rows are needed because numbering starts at 0: the last row is 10000, the first number
  // with five digits.
  for (int i = 0; i < 10001; ++i) body += Unit("s", "t");
  OpenFile(Tmx(body));
  const std::string rtf = review->RtfBody();
  EXPECT_NE(rtf.find("{\\*\\bkmkstart QVAS_0000}"), std::string::npos);
  EXPECT_NE(rtf.find("{\\*\\bkmkstart QVAS_10000}"), std::string::npos);
}

TEST_F(TmxReview, UneditedDocumentGivesTheFileBackByteForByte) {
  OpenFile(Corpus());
  ASSERT_EQ(Call(u"OpenFile"), S_OK);
  std::string bytes;
  // S_FALSE says that nothing was merged, yet the output still holds the whole file.
  EXPECT_EQ(review->MergedBytes(review->Current().c_str(), bytes), S_FALSE);
  EXPECT_TRUE(bytes == before) << bytes.size() << " bytes, not " << before.size();
}

TEST_F(TmxReview, EditedTargetComesBackWithItsTagsAndTheOldFileIsKept) {
  // A correction of row 2's target ("SXcXnd" becomes "Second"); row 3's target edited in Word.
  OpenFile(Corpus(), {{2, 2, 0, 6, u"Second"}});
  Show();
  EXPECT_NE(DocumentText().find(u"Second <b>pXrXgrXph</b> tXg"), std::u16string::npos) << Narrow(DocumentText());
  VARIANT result;
  VariantInit(&result);
  // The arguments start with side 2 and row 3, numbered as in a correction. All four are required,
  // as the two-argument call below shows.
  ASSERT_EQ(Call(u"SetSelection", {2, 3, 0, 0}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 1);
  {
    CDispProperty selection(review->Word().Application(), u"Selection");
    String text;
    ASSERT_EQ(CDispProperty(selection.GetDispatch(), u"Text").GetStringTo(text), S_OK);
    // rfind with position 0 is a prefix test: the selection must begin with row 3's target text.
    EXPECT_EQ(std::u16string(text.Text()).rfind(u"TX vXXw", 0), 0u) << Narrow(text.Text());
  }
  EXPECT_EQ(Call(u"SetSelection", {2, 3}), DISP_E_BADPARAMCOUNT);
  TypeOver(u"hXrX", u"here");
  ASSERT_EQ(Call(u"CleanFile"), S_OK);
  const auto backups = Backups(file);
  ASSERT_EQ(backups.size(), 1u);
  std::ifstream in(backups[0], std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) == before);
  // The expected file is the original with two replacements. The host's correction is merged as
  // well as the edit made in Word, since both are in the document's text. The search strings
  // include the neighbouring tags, so the right seg is hit and the tags must survive unchanged.
  std::string expected = before;
  for (auto [old, now] : {std::pair<std::u16string, std::u16string>{u"<seg>SXcXnd <bpt", u"<seg>Second <bpt"},
                          {u"</ept> hXrX</seg>", u"</ept> here</seg>"}}) {
    const std::string o = Utf16(old), n = Utf16(now);
    const size_t at = expected.find(o);
    ASSERT_NE(at, std::string::npos);
    expected.replace(at, o.size(), n);
  }
  std::ifstream now(file, std::ios::binary);
  const std::string after((std::istreambuf_iterator<char>(now)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(after == expected) << after.size() << " bytes, not " << expected.size();
  // No new save in Word: the second clean-up merges nothing.
  ASSERT_EQ(Call(u"CleanFile"), S_OK);
  EXPECT_EQ(Backups(file).size(), 1u);
}

TEST_F(TmxReview, TagsThatDidNotComeBackLeaveTheirSeg) {
  OpenFile(Tmx(Unit("a <ph>&lt;x/&gt;</ph> b", "c <ph>&lt;y/&gt;</ph> d")));
  ASSERT_EQ(Call(u"OpenFile"), S_OK);
  const std::filesystem::path rtf(Narrow(review->Current()));
  std::ifstream in(rtf, std::ios::binary);
  std::string document((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // The target's tag bookmarks gone, its text changed.
  document = std::regex_replace(document, std::regex("\\{\\\\\\*\\\\bkmk(start|end) QVZL_0000\\}"), "");
  // Only the target ends in " d" before a group, as the source ends in " b". The edit alone would
  // be merged; the lost tag bookmarks make the seg count as broken, so the file's bytes stay.
  document = std::regex_replace(document, std::regex(" d\\{"), " e{");
  std::ofstream(rtf, std::ios::binary | std::ios::trunc) << document;
  std::string bytes;
  EXPECT_EQ(review->MergedBytes(review->Current().c_str(), bytes), S_FALSE);
  EXPECT_EQ(review->KeptBroken(), 1);
  EXPECT_TRUE(bytes == before) << bytes.size() << " bytes, not " << before.size();
}

TEST_F(TmxReview, WordFormattingComesBackAsPlainTextAndAPlainSegIsSet) {
  OpenFile(Tmx(Unit("one", "two")));
  ASSERT_EQ(Call(u"OpenFile"), S_OK);
  const std::filesystem::path rtf(Narrow(review->Current()));
  std::ifstream in(rtf, std::ios::binary);
  std::string document((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // The target becomes "t", a bold "W", "o" and a hidden word. The merge keeps the bold letter
  // without its formatting and drops the hidden text, which gives "tWo".
  document = std::regex_replace(document, std::regex("QVZS_0000\\}two"), "QVZS_0000}t{\\b W}o{\\v hidden}");
  std::ofstream(rtf, std::ios::binary | std::ios::trunc) << document;
  std::string bytes;
  EXPECT_EQ(review->MergedBytes(review->Current().c_str(), bytes), S_OK);
  EXPECT_NE(bytes.find("<seg>tWo</seg>"), std::string::npos);
  EXPECT_NE(bytes.find("<seg>one</seg>"), std::string::npos);
}

TEST_F(TmxReview, RtfCodedSegWithCodeInItsTextIsLeftAndCounted) {
  OpenFile(Tmx(Unit("a {\\b b} c", "x {\\i y} z") + Unit("plain", "text"), "rtf"));
  ASSERT_EQ(Call(u"OpenFile"), S_OK);
  const std::filesystem::path rtf(Narrow(review->Current()));
  std::ifstream in(rtf, std::ios::binary);
  std::string document((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // Row 0's target shows as "x y z" because its RTF code is not displayed. The edit to "x Y z" has
  // no place for that code, so the seg stays and is counted in KeptBroken.
  document = std::regex_replace(document, std::regex("QVZS_0000\\}x y z"), "QVZS_0000}x Y z");
  // Row 1 had no code in its text. The document now shows "a {b}", and the merge escapes the
  // braces again for the RTF-coded seg. This one change makes the result S_OK.
  document = std::regex_replace(document, std::regex("QVZS_0001\\}text"), "QVZS_0001}a \\{b\\}");
  std::ofstream(rtf, std::ios::binary | std::ios::trunc) << document;
  std::string bytes;
  EXPECT_EQ(review->MergedBytes(review->Current().c_str(), bytes), S_OK);
  EXPECT_EQ(review->KeptBroken(), 1);
  EXPECT_NE(bytes.find("<seg>x {\\i y} z</seg>"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("<seg>a \\{b\\}</seg>"), std::string::npos) << bytes;
}

// The document has one row, number 0, but the rewritten RTF has only a bookmark for row 7. Neither
// the unknown bookmark nor the absence of row 0's own may change anything, and MergeBack then
// makes no backup.
TEST_F(TmxReview, BookmarkPastTheRowsIsIgnored) {
  OpenFile(Tmx(Unit("one", "two")));
  ASSERT_EQ(Call(u"OpenFile"), S_OK);
  const std::filesystem::path rtf(Narrow(review->Current()));
  std::ofstream(rtf, std::ios::binary | std::ios::trunc)
      << "{\\rtf1{\\*\\bkmkstart QVZS_0007}changed{\\*\\bkmkend QVZS_0007}\\par}";
  std::string bytes;
  EXPECT_EQ(review->MergedBytes(review->Current().c_str(), bytes), S_FALSE);
  EXPECT_TRUE(bytes == before) << bytes.size() << " bytes, not " << before.size();
  EXPECT_EQ(review->MergeBack(review->Current().c_str()), S_FALSE);
  EXPECT_TRUE(Backups(file).empty());
}

TEST_F(TmxReview, ClosingAfterAnEditAsksAndNoLeavesTheFile) {
  OpenFile(Tmx(Unit("one", "two")));
  Show();
  TypeOver(u"two", u"zwei");
  // The answer must be queued before Close, which asks the question. The review object is still
  // read afterwards, for its count of questions.
  qvtest::ui::QueueMessageBoxAnswer(IDNO);
  f.Import()->Close();
  EXPECT_EQ(review->QuestionsAsked(), 1);
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), before);
}

}  // namespace
