// The corrected copy in Word and the clean-up, against the office stand-in's word processor:
// the copy holds the accepted corrections, a pair's side is selected in it, an edit made in
// Word comes back into the opened file in its own encoding with its separators and
// parentheses, with or without a backup, and the question on closing is asked once.
#include <gtest/gtest.h>

#include <chrono>
#include <win32/qvtest.h>
#include "automation/dispcall.h"
#include "resultpage.h"
#include "support.h"
#include "correctionhost.h"

using namespace texttest;

namespace {

using filtertest::CCorrectionHost;
using filtertest::CORRECTION;

std::string Utf16(const std::u16string &text) {
  std::string out = "\xFF\xFE";
  for (char16_t c : text) out += static_cast<char>(c & 0xFF), out += static_cast<char>(c >> 8);
  return out;
}

// The filter opened on a file, its host holding the corrections; the page's Word parts.
class Review : public testing::Test {
 protected:
  void Open(const std::string &bytes, std::vector<CORRECTION> corrections = {}) {
    host = new CCorrectionHost;
    host->corrections = std::move(corrections);
    f->SetHost(static_cast<IHostDepends *>(host));
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char &c : name)
      if (c == '/') c = '_';
    file = WriteFile(name + ".txt", bytes);
    ASSERT_EQ(f.Import()->Open(PathText(file).c_str(), nullptr), S_OK);
    page = f->ResultPage();
  }
  void TearDown() override {
    f.Import()->Close();
    f->SetHost(nullptr);
    if (host) host->Release();
  }
  VARIANT Call(const WCHAR *member, std::initializer_list<int> args = {}, HRESULT *hr = nullptr) {
    CDispCall call(page->AsDispatch(), member);
    for (int a : args) call.AddInt(a);
    HRESULT got = call.CallGet();
    if (hr) *hr = got;
    VARIANT out{};
    VariantCopy(&out, &call.Result());
    return out;
  }
  // Shows the copy in Word with its write time set back, so that Word's save tells.
  void ShowCopy() {
    Call(u"OpenFile");
    ASSERT_NE(page->Word().Document(), nullptr);
    const std::filesystem::path copy(Narrow(page->Word().Path()));
    std::filesystem::last_write_time(copy, std::filesystem::last_write_time(copy) - std::chrono::seconds(5));
    page->Word().RecordWriteTime();
  }
  std::u16string WordText(int s, int e) {
    CDispCall range(page->Word().Document(), u"Range");
    range.AddInt(s).AddInt(e);
    if (FAILED(range.CallGet()) || range.Result().vt != VT_DISPATCH) return u"<none>";
    String text;
    if (FAILED(CDispProperty(range.Result().pdispVal, u"Text").GetStringTo(text))) return u"<none>";
    return text.Text();
  }
  // The selection of Word as the characters it holds.
  std::u16string Selected() {
    CDispProperty selection(page->Word().Application(), u"Selection");
    IDispatch *s = selection.GetDispatch();
    return WordText(CDispProperty(s, u"Start").GetInt(), CDispProperty(s, u"End").GetInt());
  }
  void TypeOverSelection(const std::u16string &text) {
    CDispProperty selection(page->Word().Application(), u"Selection");
    IDispatch *s = selection.GetDispatch();
    CDispCall range(page->Word().Document(), u"Range");
    range.AddInt(CDispProperty(s, u"Start").GetInt()).AddInt(CDispProperty(s, u"End").GetInt());
    ASSERT_EQ(range.CallGet(), S_OK);
    ASSERT_EQ(CDispProperty(range.Result().pdispVal, u"Text").PutString(text.c_str()), S_OK);
  }
  FilterHolder f;
  CCorrectionHost *host = nullptr;
  plaintext::CResultPage *page = nullptr;
  std::filesystem::path file;
};

TEST_F(Review, CopyHoldsEveryCorrectionAndSelectsASide) {
  Open("Eins\tone\r\nZwei\ttwo\r\nDrei\tthree\r\n",
       {{2, 1, 0, 3, u"TWO"}, {2, 1, 3, 3, u"!"}, {1, 0, 0, 1, u"e"}, {2, 2, 9, 12, u"past the end"}});
  ShowCopy();
  EXPECT_EQ(ReadBytes(Narrow(page->Word().Path())), Utf16(u"eins\tone\r\nZwei\tTWO!\r\nDrei\tthree\r\n"));
  // The core's side 2 is the target; the positions follow the longer corrected target.
  EXPECT_EQ(Call(u"SetSelection", {2, 2, 0, 0}).lVal, 1);
  EXPECT_EQ(Selected(), u"three");
  Call(u"SetSelection", {1, 1, 0, 0});
  EXPECT_EQ(Selected(), u"Zwei");
  Call(u"SetSelection", {2, 1, 0, 0});
  EXPECT_EQ(Selected(), u"TWO!");
  HRESULT hr = S_OK;
  Call(u"SetSelection", {2, 1, 0}, &hr);
  EXPECT_EQ(hr, DISP_E_BADPARAMCOUNT);
  // Word already shows the copy: no second one.
  const std::u16string shown = page->Word().Path();
  Call(u"OpenFile");
  EXPECT_EQ(page->Word().Path(), shown);
}

struct ROUND_TRIP {
  const char *name;
  std::string before;
  bool brackets;
  std::string after;  // with pair 1's target "two" corrected to "TWO" and pair 2's typed over as "3"
};

class WordRoundTrip : public Review, public testing::WithParamInterface<ROUND_TRIP> {};

TEST_P(WordRoundTrip, WordsEditComesBackInTheFilesOwnForm) {
  if (GetParam().brackets) {
    f->Settings().field = u";";
    f->Settings().sourceRight = u"]";
    f->Settings().targetRight = u"]";
  }
  Open(GetParam().before, {{2, 1, 0, 3, u"TWO"}});
  ShowCopy();
  Call(u"SetSelection", {2, 2, 0, 0});
  TypeOverSelection(u"3");
  VARIANT replaced = Call(u"CleanFile");
  EXPECT_EQ(replaced.vt, VT_BOOL);
  EXPECT_EQ(replaced.boolVal, VARIANT_TRUE);
  EXPECT_EQ(ReadBytes(file), GetParam().after);
  // Nothing changed since: no second clean-up.
  EXPECT_EQ(Call(u"CleanFile").boolVal, VARIANT_FALSE);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, WordRoundTrip,
    testing::Values(ROUND_TRIP{"Utf16", Utf16(u"Eins\tone\r\nZwei\ttwo\r\nDrei\tthree\r\n"), false,
                               Utf16(u"Eins\tone\r\nZwei\tTWO\r\nDrei\t3\r\n")},
                    ROUND_TRIP{"Utf8Mark", "\xEF\xBB\xBF" "Eins\tone\r\nZw\xC3\xB6lf\ttwo\r\nDrei\tthree",
                               false, "\xEF\xBB\xBF" "Eins\tone\r\nZw\xC3\xB6lf\tTWO\r\nDrei\t3"},
                    ROUND_TRIP{"Brackets", "Eins];one] (a)\r\nZwei];two]\r\nDrei];three] x\r\n", true,
                               "Eins];one] (a)\r\nZwei];TWO]\r\nDrei];3] x\r\n"}),
    [](const testing::TestParamInfo<ROUND_TRIP> &info) { return std::string(info.param.name); });

// Word's edit with characters the ANSI file cannot hold leaves the file as it was, and the
// filter tells which characters they are.
TEST_F(Review, CleanUpWithCharactersTheFileLacksLeavesIt) {
  const std::string before = "Eins\tone\r\nZwei\ttwo\r\n";
  Open(before);
  ShowCopy();
  Call(u"SetSelection", {2, 1, 0, 0});
  TypeOverSelection(u"\u0141\u00F3d\u017A");
  EXPECT_EQ(Call(u"CleanFile").boolVal, VARIANT_FALSE);
  EXPECT_EQ(ReadBytes(file), before);
  IErrorInfo *info = nullptr;
  ASSERT_EQ(f.Import()->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(&info)), S_OK);
  BSTR description = nullptr;
  EXPECT_EQ(info->GetDescription(&description), S_OK);
  EXPECT_EQ(std::u16string(description ? description : u""), u"U+0141 \u0141, U+017A \u017A");
  SysFreeString(description);
  info->Release();
}

TEST_F(Review, BackupKeepsTheOldFileUnderItsStampedName) {
  f->Settings().options |= plaintext::kOptionBackup;
  const std::string before = "Eins\tone\r\nZwei\ttwo\r\n";
  Open(before, {{2, 0, 0, 3, u"ONE"}});
  ShowCopy();
  SYSTEMTIME now{};
  now.wYear = 2026, now.wMonth = 3, now.wDay = 3, now.wHour = 14, now.wMinute = 5, now.wSecond = 9;
  EXPECT_EQ(f->CleanUpFrom(page->Word().Path().c_str(), &now), S_OK);
  EXPECT_EQ(ReadBytes(file), "Eins\tONE\r\nZwei\ttwo\r\n");
  std::filesystem::path backup = file;
  backup.replace_extension(".20260303140509.txt");
  EXPECT_EQ(ReadBytes(backup), before);
}

TEST_F(Review, CopySplitDifferentlyLeavesTheFile) {
  const std::string before = "Eins\tone\r\nZwei\ttwo\r\n";
  Open(before);
  ShowCopy();
  Call(u"SetSelection", {2, 0, 0, 0});
  TypeOverSelection(u"o\r\nX\tY");  // separators typed into a target make a pair more
  EXPECT_EQ(Call(u"CleanFile").boolVal, VARIANT_FALSE);
  EXPECT_EQ(ReadBytes(file), before);
  qvtest::ui::QueueMessageBoxAnswer(IDNO);  // closing asks about the changes left
}

TEST_F(Review, ClosingAsksOnceAboutWordsChanges) {
  const std::string before = "Eins\tone\r\n";
  Open(before);
  ShowCopy();
  Call(u"SetSelection", {2, 0, 0, 0});
  TypeOverSelection(u"ONE");
  qvtest::ui::QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(f.Import()->Close(), S_OK);
  EXPECT_EQ(page->QuestionsAsked(), 1);
  EXPECT_EQ(ReadBytes(file), before);
  // The refused changes are not asked about again.
  ASSERT_EQ(f.Import()->Open(PathText(file).c_str(), nullptr), S_OK);
  EXPECT_EQ(f.Import()->Close(), S_OK);
  EXPECT_EQ(page->QuestionsAsked(), 1);
}

TEST_F(Review, ClosingWithYesCleansUp) {
  Open("Eins\tone\r\n");
  ShowCopy();
  Call(u"SetSelection", {2, 0, 0, 0});
  TypeOverSelection(u"ONE");
  qvtest::ui::QueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(f.Import()->Close(), S_OK);
  EXPECT_EQ(ReadBytes(file), "Eins\tONE\r\n");
}

TEST_F(Review, PageLetGoAnswersFailures) {
  Open("Eins\tone\r\n");
  page->AddRef();
  IDispatch *script = page->AsDispatch();
  f.filter->Release();
  f.filter = NewFilter();
  CDispCall call(script, u"OpenFile");
  EXPECT_EQ(call.CallGet(), E_FAIL);
  page->Release();
  page = nullptr;
}

}  // namespace

namespace {

// A file that cannot be replaced stays as it was, and no backup is left beside it.
TEST_F(Review, FileThatCannotBeReplacedStays) {
  f->Settings().options |= plaintext::kOptionBackup;
  const std::string before = "Eins\tone\r\n";
  Open(before, {{2, 0, 0, 3, u"ONE"}});
  ShowCopy();
  ASSERT_TRUE(SetFileAttributesW(PathText(file).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_NE(f->CleanUpFrom(page->Word().Path().c_str()), S_OK);
  SetFileAttributesW(PathText(file).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadBytes(file), before);
  size_t files = 0;
  for (const auto &entry : std::filesystem::directory_iterator(file.parent_path()))
    if (entry.path().filename().string().rfind("FileThatCannotBeReplacedStays", 0) == 0) ++files;
  EXPECT_EQ(files, 1u);
}

}  // namespace

namespace {

// The page (dialog 102) shows the opened file, and its button shows the copy in Word.
TEST_F(Review, PageShowsTheFileAndOpensTheCopy) {
  Open("Eins\tone\r\n");
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 500, 300, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 400, 200};
  ASSERT_EQ(page->Activate(parent, &area, FALSE), S_OK);
  HWND window = nullptr;
  ASSERT_EQ(page->GetWindow(&window), S_OK);
  WCHAR shown[600] = {};
  GetDlgItemTextW(window, plaintext::CResultPage::kFileEdit, shown, 600);
  EXPECT_EQ(std::u16string(shown), PathText(file));
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(plaintext::CResultPage::kOpenButton, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, plaintext::CResultPage::kOpenButton)));
  EXPECT_NE(page->Word().Document(), nullptr);
  EXPECT_EQ(page->Word().Path(), f->CopyPath());
  page->Deactivate();
  DestroyWindow(parent);
}

}  // namespace
