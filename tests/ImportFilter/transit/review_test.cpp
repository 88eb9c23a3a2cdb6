// The Transit review copy and its merge-back, against the office stand-in's word processor:
// the copy holds every correction of a side, a target edited in Word comes back into the
// target file in its own encoding with everything else byte for byte, markup outside the
// edited stretch kept, an unedited review gives the files back, the backups carry a stamp,
// sides are found by their number, and the question on closing is asked once.
#include <gtest/gtest.h>

#include <chrono>
#include <win32/error.h>
#include <win32/oleauto.h>
#include <win32/qvtest.h>
#include "automation/dispcall.h"
#include "correctionhost.h"
#include "streams/textfile.h"
#include "support.h"
#include "transitresult.h"
#include "transitreview.h"

using namespace pairtest;
using filtertest::CCorrectionHost;
using filtertest::CORRECTION;

namespace {

std::string ReadBytes(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Utf16(const std::u16string &text) {
  std::string out = "\xFF\xFE";
  for (char16_t c : text) out += static_cast<char>(c & 0xFF), out += static_cast<char>(c >> 8);
  return out;
}

// Files of the folder whose names have the pattern's start and end.
std::vector<std::string> Backups(const std::filesystem::path &folder, const std::string &extension) {
  std::vector<std::string> out;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.size() == std::string("Manual.20261215164830.").size() + extension.size() &&
        name.rfind("Manual.", 0) == 0 && name.substr(name.size() - extension.size()) == extension)
      out.push_back(name);
  }
  return out;
}

class Review : public testing::Test {
 protected:
  void OpenPair(const std::filesystem::path &s, const std::filesystem::path &t,
                std::vector<CORRECTION> corrections = {}) {
    host = new CCorrectionHost;
    host->corrections = std::move(corrections);
    f->SetHost(static_cast<IHostDepends *>(host));
    source = s;
    target = t;
    sourceBefore = ReadBytes(s);
    targetBefore = ReadBytes(t);
    ASSERT_EQ(f.Pair()->OpenPair(PathText(s).c_str(), PathText(t).c_str(), nullptr), S_OK);
    page = f->ResultPage();
  }
  void OpenTexts(const std::u16string &s, const std::u16string &t, std::vector<CORRECTION> corrections = {}) {
    folder = Folder(testing::UnitTest::GetInstance()->current_test_info()->name());
    OpenPair(WriteLanguageFile(folder, "Manual.DEU", s), WriteLanguageFile(folder, "Manual.ENU", t),
             std::move(corrections));
  }
  void TearDown() override {
    f.Import()->Close();
    f->SetHost(nullptr);
    if (host) host->Release();
  }
  HRESULT Call(const WCHAR *member, std::initializer_list<int> args = {}) {
    CDispCall call(page->AsDispatch(), member);
    for (int a : args) call.AddInt(a);
    return call.CallGet();
  }
  // Shows the copy in Word with its write time set back, so that Word's save tells.
  void ShowCopy() {
    ASSERT_EQ(Call(u"OpenFile"), S_OK);
    ASSERT_NE(page->Word().Document(), nullptr);
    const std::filesystem::path copy(Narrow(page->Word().Path()));
    std::filesystem::last_write_time(copy, std::filesystem::last_write_time(copy) - std::chrono::seconds(5));
    page->Word().RecordWriteTime();
  }
  std::u16string DocumentText() {
    CDispProperty content(page->Word().Document(), u"Content");
    String text;
    if (FAILED(CDispProperty(content.GetDispatch(), u"Text").GetStringTo(text))) return u"<none>";
    return text.Text();
  }
  // Types the new text over the first place where the old one stands in Word's document.
  void TypeOver(const std::u16string &old, const std::u16string &now) {
    const size_t at = DocumentText().find(old);
    ASSERT_NE(at, std::u16string::npos) << Narrow(old);
    CDispCall range(page->Word().Document(), u"Range");
    range.AddInt(static_cast<int>(at)).AddInt(static_cast<int>(at + old.size()));
    ASSERT_EQ(range.CallGet(), S_OK);
    ASSERT_EQ(CDispProperty(range.Result().pdispVal, u"Text").PutString(now.c_str()), S_OK);
  }
  FilterHolder f;
  CCorrectionHost *host = nullptr;
  transit::iQuickOptions *page = nullptr;
  std::filesystem::path folder, source, target;
  std::string sourceBefore, targetBefore;
};

TEST_F(Review, WordRoundTripOfTheUtf8AndUtf16Pair) {
  folder = Folder("roundtrip");
  const std::filesystem::path data(QV_TEST_DATA);
  std::filesystem::copy_file(data / "transit/utf8/Manual.DEU", folder / "Manual.DEU");
  std::filesystem::copy_file(data / "transit/utf16/Manual.ENU", folder / "Manual.ENU");
  // Two corrections of segment 1's target.
  OpenPair(folder / "Manual.DEU", folder / "Manual.ENU", {{2, 1, 0, 6, u"Turn"}, {2, 1, 11, 17, u"unit"}});
  ShowCopy();
  EXPECT_NE(DocumentText().find(u"Turn the unit on."), std::u16string::npos);
  EXPECT_EQ(Call(u"SetSelection", {2, 1, 0, 0}), S_OK);
  TypeOver(u"Open the cover.", u"Lift the cover.");
  EXPECT_EQ(Call(u"CleanFile"), S_OK);
  EXPECT_EQ(ReadBytes(folder / "Manual.DEU"), sourceBefore);
  std::string expected = targetBefore;
  for (auto [old, now] : {std::pair<std::u16string, std::u16string>{u"Switch the device on.", u"Turn the unit on."},
                          {u"Open the cover.", u"Lift the cover."}}) {
    const std::string o = Utf16(old).substr(2), n = Utf16(now).substr(2);
    expected.replace(expected.find(o), o.size(), n);
  }
  EXPECT_EQ(ReadBytes(folder / "Manual.ENU"), expected);
  const std::vector<std::string> deu = Backups(folder, "DEU"), enu = Backups(folder, "ENU");
  ASSERT_EQ(deu.size(), 1u);
  ASSERT_EQ(enu.size(), 1u);
  EXPECT_EQ(ReadBytes(folder / deu[0]), sourceBefore);
  EXPECT_EQ(ReadBytes(folder / enu[0]), targetBefore);
}

TEST_F(Review, MarkupAroundTheEditedTextStays) {
  OpenTexts(Segments({u"<p>Hallo <b>Welt</b></p>", u"Zwei"}), Segments({u"<p>Hallo <b>Welt</b></p>", u"Two"}));
  ShowCopy();
  TypeOver(u"Welt", u"Welt");  // the source stays
  const std::u16string text = DocumentText();
  const size_t second = text.find(u"Welt", text.find(u"Welt") + 1);
  ASSERT_NE(second, std::u16string::npos);
  CDispCall range(page->Word().Document(), u"Range");
  range.AddInt(static_cast<int>(second)).AddInt(static_cast<int>(second + 4));
  ASSERT_EQ(range.CallGet(), S_OK);
  ASSERT_EQ(CDispProperty(range.Result().pdispVal, u"Text").PutString(u"World"), S_OK);
  EXPECT_EQ(Call(u"CleanFile"), S_OK);
  EXPECT_EQ(ReadBytes(source), sourceBefore);
  EXPECT_EQ(ReadBytes(target), Utf16(Segments({u"<p>Hallo <b>World</b></p>", u"Two"})));
}

TEST_F(Review, OnlyTheCorrectedSegmentChanges) {
  OpenTexts(Segments({u"a", u"b", u"c", u"d", u"e"}), Segments({u"A", u"B", u"C", u"D", u"Eee"}),
            {{2, 4, 1, 2, u"X"}});
  const std::u16string copy = f->MakeReviewCopy();
  ASSERT_FALSE(copy.empty());
  SYSTEMTIME now{};
  now.wYear = 2026, now.wMonth = 12, now.wDay = 15, now.wHour = 16, now.wMinute = 48, now.wSecond = 30;
  EXPECT_EQ(f->MergeBack(copy.c_str(), &now), S_OK);
  EXPECT_EQ(ReadBytes(source), sourceBefore);
  EXPECT_EQ(ReadBytes(target), Utf16(Segments({u"A", u"B", u"C", u"D", u"EXe"})));
  EXPECT_EQ(ReadBytes(folder / "Manual.20261215164830.DEU"), sourceBefore);
  EXPECT_EQ(ReadBytes(folder / "Manual.20261215164830.ENU"), targetBefore);
  // The request named the open pair's files.
  ASSERT_FALSE(host->asked.empty());
  EXPECT_EQ(host->asked[0], PathText(source));
}

TEST_F(Review, UneditedReviewGivesTheFilesBack) {
  OpenTexts(Segments({u"<b>Eins</b>", u"", u"Drei <i>x</i> vier"}), Segments({u"<b>One</b>", u"", u"Three"}));
  const std::u16string copy = f->MakeReviewCopy();
  EXPECT_EQ(f->MergeBack(copy.c_str()), S_OK);
  EXPECT_EQ(ReadBytes(source), sourceBefore);
  EXPECT_EQ(ReadBytes(target), targetBefore);
}

// Text in the target style behind an empty target's number field (as Word writes a run typed
// there in that style) goes behind the segment's markup.
TEST_F(Review, AnEmptyTargetTakesTheTextOfItsStyle) {
  OpenTexts(Segments({u"Eins", u"<br>Zwei"}), Segments({u"One", u"<br>"}));
  const std::u16string copy = f->MakeReviewCopy();
  std::string rtf = ReadBytes(Narrow(copy));
  const std::string field = "{\\v 0x80000003}}{\\fldrslt }}";
  const size_t at = rtf.find(field);
  ASSERT_NE(at, std::string::npos) << rtf;
  rtf.insert(at + field.size(), "Two");
  std::ofstream(Narrow(copy), std::ios::binary | std::ios::trunc) << rtf;
  EXPECT_EQ(f->MergeBack(copy.c_str()), S_OK);
  EXPECT_EQ(ReadBytes(source), sourceBefore);
  EXPECT_EQ(ReadBytes(target), Utf16(Segments({u"One", u"<br>Two"})));
}

// A UTF-8 pair whose target file holds bytes that are no UTF-8 in its first segment.
class ReviewUtf8 : public Review {
 protected:
  void OpenUtf8(const std::string &targetBytes) {
    folder = Folder(testing::UnitTest::GetInstance()->current_test_info()->name());
    const std::filesystem::path s = folder / "Manual.DEU", t = folder / "Manual.ENU";
    std::ofstream(s, std::ios::binary) << "\xEF\xBB\xBF" + Narrow(Segments({u"Eins", u"Zwei"}));
    std::ofstream(t, std::ios::binary) << targetBytes;
    OpenPair(s, t);
  }
  static std::string Target() {
    return "\xEF\xBB\xBF" + Narrow(std::u16string(u"<Header>\r\n") + F + u"x") + "\xC1\xA1" +
           Narrow(std::u16string(1, C) + u"\r\n" + O + u"Two" + C + u"\r\n");
  }
};

// Only the changed stretch is written anew: the ill-formed bytes of the other segment stay.
TEST_F(ReviewUtf8, UneditedBytesStayAsRead) {
  OpenUtf8(Target());
  host->corrections = {{2, 1, 0, 3, u"Zwo"}};
  const std::u16string copy = f->MakeReviewCopy();
  ASSERT_FALSE(copy.empty());
  EXPECT_EQ(f->MergeBack(copy.c_str()), S_OK);
  EXPECT_EQ(ReadBytes(source), sourceBefore);
  std::string expected = targetBefore;
  expected.replace(expected.find("Two"), 3, "Zwo");
  EXPECT_EQ(ReadBytes(target), expected);
}

// A character that the file's encoding cannot hold (a lone surrogate in UTF-8) leaves both
// files, and the failure names it.
TEST_F(ReviewUtf8, TextTheEncodingCannotHoldLeavesBothFiles) {
  OpenUtf8(Target());
  const std::u16string copy = f->MakeReviewCopy();
  std::string rtf = ReadBytes(Narrow(copy));
  const size_t at = rtf.find("Two");
  ASSERT_NE(at, std::string::npos) << rtf;
  rtf.replace(at, 3, "T\\u-10179?wo");
  std::ofstream(Narrow(copy), std::ios::binary | std::ios::trunc) << rtf;
  EXPECT_EQ(f->MergeBack(copy.c_str()), HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_EQ(ReadBytes(source), sourceBefore);
  EXPECT_EQ(ReadBytes(target), targetBefore);
  EXPECT_TRUE(Backups(folder, "DEU").empty());
  EXPECT_TRUE(Backups(folder, "ENU").empty());
  IErrorInfo *info = nullptr;
  ASSERT_EQ(f.Import()->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(&info)), S_OK);
  BSTR description = nullptr;
  EXPECT_EQ(info->GetDescription(&description), S_OK);
  EXPECT_EQ(std::u16string(description ? description : u""), u"U+D83D");
  SysFreeString(description);
  info->Release();
}

TEST_F(Review, CopyWithoutSegmentsRewritesNothing) {
  OpenTexts(Segments({u"Eins"}), Segments({u"One"}));
  const std::filesystem::path plain = folder / "plain.rtf";
  std::ofstream(plain, std::ios::binary) << "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Nothing here\\par}";
  EXPECT_EQ(f->MergeBack(PathText(plain).c_str()), S_FALSE);
  EXPECT_TRUE(Backups(folder, "DEU").empty());
  EXPECT_EQ(ReadBytes(source), sourceBefore);
  EXPECT_EQ(ReadBytes(target), targetBefore);
}

TEST_F(Review, ClosingAsksOnce) {
  OpenTexts(Segments({u"Eins"}), Segments({u"One"}));
  ShowCopy();
  TypeOver(u"One", u"Uno");
  qvtest::ui::QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(f.Import()->Close(), S_OK);
  EXPECT_EQ(page->QuestionsAsked(), 1);
  EXPECT_EQ(ReadBytes(target), targetBefore);
  ASSERT_EQ(f.Pair()->OpenPair(PathText(source).c_str(), PathText(target).c_str(), nullptr), S_OK);
  EXPECT_EQ(f.Import()->Close(), S_OK);
  EXPECT_EQ(page->QuestionsAsked(), 1);
}

// The receiver over a pair, fed as the walk would feed it.
TEST(ReviewReceiver, SidesAreFoundByTheirNumber) {
  transit::TRANSIT_SIDE s, t;
  s.text = Segments({u"a", u"b", u"c"});
  t.text = Segments({u"A", u"B", u"C"});
  transit::ParseTransitRuns(s.text.data(), static_cast<uint32_t>(s.text.size()), s.runs, &s.bodies);
  transit::ParseTransitRuns(t.text.data(), static_cast<uint32_t>(t.text.size()), t.runs, &t.bodies);
  const std::string bytes = Utf16(t.text);
  t.bytes.assign(bytes.begin(), bytes.end());
  t.encoding = CTextFile::kUtf16;
  t.mark = CTextFile::kUtf16Mark;
  transit::CRTFUnMerge receiver(s, t);
  using transit::SideMark;
  // Word dropped segment 0's target run: segment 1's source arrives inside the target side.
  receiver.BeginSource(0);
  receiver.InsertTag(SideMark(0, 0));
  receiver.TextW(u"a", 1);
  receiver.EndSource(0);
  receiver.BeginTarget(0);
  receiver.InsertTag(SideMark(1, 0));
  receiver.TextW(u"b2", 2);
  receiver.EndTarget(0);
  receiver.BeginSource(1);
  receiver.InsertTag(SideMark(1, 1));
  receiver.TextA("B2", 2);
  receiver.InsertTag(SideMark(2, 0));  // and a second number in one run
  receiver.TextW(u"c", 1);
  receiver.Finish();
  ASSERT_NE(receiver.ItemsOf(1, 0), nullptr);
  EXPECT_EQ(receiver.ItemsOf(1, 0)->at(0).text, u"b2");
  ASSERT_NE(receiver.ItemsOf(1, 1), nullptr);
  EXPECT_EQ(receiver.ItemsOf(1, 1)->at(0).text, u"B2");
  EXPECT_EQ(receiver.ItemsOf(0, 1), nullptr);
  // Segment 1's target written anew, everything else of the file as read.
  std::string rebuilt;
  EXPECT_EQ(receiver.Rebuild(1, rebuilt), S_OK);
  EXPECT_EQ(rebuilt, Utf16(Segments({u"A", u"B2", u"C"})));
}

}  // namespace

namespace {

// The result page: the shared quick options page with the module's title and help address.
TEST(ResultPage, TitleAndHelpAddress) {
  FilterHolder f;
  IPropertyPage *page = nullptr;
  ASSERT_EQ(f->ResultPage()->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page)), S_OK);
  PROPPAGEINFO info{};
  info.cb = sizeof info;
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_EQ(Narrow(info.pszTitle ? info.pszTitle : u""), "Transit import");
  const std::string help = Narrow(info.pszHelpFile ? info.pszHelpFile : u"");
  EXPECT_EQ(help.rfind("res://", 0), 0u) << help;
  EXPECT_NE(help.find("QVPairFilter.dll/plugindlg.htm#ErrorPage"), std::string::npos) << help;
  CoTaskMemFree(info.pszTitle);
  CoTaskMemFree(info.pszDocString);
  CoTaskMemFree(info.pszHelpFile);
  page->Release();
  VARIANT result{};
  DISPID id = 0;
  BSTR name = SysAllocString(u"ResultPage");
  ASSERT_EQ(f.filter->GetDispID(name, 0, &id), S_OK);
  SysFreeString(name);
  DISPPARAMS none{};
  ASSERT_EQ(f.filter->InvokeEx(id, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.vt, VT_DISPATCH);
  VariantClear(&result);
  // Without the plug-in the members fail; SetSelection wants four arguments.
  CDispCall three(f->ResultPage()->AsDispatch(), u"SetSelection");
  three.AddInt(1).AddInt(2).AddInt(3);
  EXPECT_EQ(three.CallGet(), DISP_E_BADPARAMCOUNT);
}

}  // namespace

namespace {

// The page (dialog 201) shown, and its button showing the review copy in Word.
TEST_F(Review, PageButtonShowsTheReviewCopy) {
  OpenTexts(Segments({u"Eins"}), Segments({u"One"}));
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 500, 300, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 400, 200};
  IPropertyPage *shown = nullptr;
  ASSERT_EQ(page->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&shown)), S_OK);
  ASSERT_EQ(shown->Activate(parent, &area, FALSE), S_OK);
  HWND window = page->GetHwnd();
  ASSERT_NE(window, nullptr);
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(transit::iQuickOptions::kOpenButton, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, transit::iQuickOptions::kOpenButton)));
  EXPECT_EQ(page->Word().Path(), f->ReviewCopy());
  EXPECT_NE(DocumentText().find(u"One"), std::u16string::npos);
  shown->Deactivate();
  shown->Release();
  DestroyWindow(parent);
}

}  // namespace
