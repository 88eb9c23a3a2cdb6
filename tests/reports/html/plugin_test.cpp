// The plug-in's own parts: its stored settings by user mode, the font names it lets into
// the template, grouped rows and the report contract's small members.
#include <gtest/gtest.h>

#include <string>
#include <interfaces/profile.h>
#include "htmlfakes.h"
#include "plugin.h"
#include "reports/reportfont.h"
#include "support/fakeprofile.h"
#include "support/testdoc.h"
#include "windows/xmlfind.h"

namespace {

// Checks separate parts of the HTML report plug-in: the font name filter, its settings under
// different user modes, the order of its row lists and the small calls of its report contract. The
// first two are table-driven, with a case struct that holds input and expectation and whose name
// becomes the test's suffix. The other tests create an iQVPlugIn, set its state through its record
// or methods and read the result back from the same object. Objects made with new are released at
// the end of their test.
struct FontCase {
  const char *name;
  std::u16string face;
  std::string font;
};
class HtmlReportFont : public ::testing::TestWithParam<FontCase> {};

TEST_P(HtmlReportFont, OnlyPlainNamesReachTheStyleSheet) {
  char font[32];
  // The capacity of 32 is part of the test: the TooLong face has 40 letters and must come back as
  // Arial, not cut to fit.
  TakeFontName(GetParam().face.c_str(), font, 32);
  EXPECT_EQ(std::string(font), GetParam().font);
}

// A face with one refused character is replaced as a whole. The QuoteBreaksOut face begins with a
// plain x, yet the result is Arial and not x.
INSTANTIATE_TEST_SUITE_P(
    Faces, HtmlReportFont,
    ::testing::Values(FontCase{"Plain", u"Segoe UI", "Segoe UI"},
                      FontCase{"DigitsDashesDots", u"Noto_Sans-CJK.2", "Noto_Sans-CJK.2"},
                      FontCase{"Empty", u"", "Arial"},
                      FontCase{"QuoteBreaksOut", u"x\"; } body { background:url(x) } .y { \"", "Arial"},
                      FontCase{"AngleBracket", u"</style><script>", "Arial"},
                      FontCase{"NonAscii", u"\u5b8b\u4f53", "Arial"},
                      FontCase{"TooLong", std::u16string(40, u'a'), "Arial"}),
    [](const ::testing::TestParamInfo<FontCase> &info) { return std::string(info.param.name); });

// Returns null unless the htmlreport element is found. The caller owns the returned reference and
// has to release it.
IQVXmlNode *Element(qvtest::Doc &doc) {
  const WCHAR *path[] = {u"htmlreport", nullptr, nullptr};
  IQVXmlNode *element = nullptr;
  return XmlFindNode(doc.doc, nullptr, path, 3, &element, FALSE) == S_OK ? element : nullptr;
}

struct ModeCase {
  const char *name;
  DWORD mode;
  bool opener;  // the program and its parameters survive loading and are written back
};
class HtmlReportSettings : public ::testing::TestWithParam<ModeCase> {};

TEST_P(HtmlReportSettings, KeepTheOpenerOnlyForAdministrators) {
  qvtest::FakeProfile *profile = new qvtest::FakeProfile;
  // The mode is in the profile before SetHost hands it over, so it is there whenever the plug-in
  // asks.
  profile->values[QVPROF_USERMODE] = GetParam().mode;
  iQVPlugIn *report = new iQVPlugIn;
  static_cast<IPlugIn *>(report)->SetHost(profile);
  // All three values are present in every mode, so an opener missing after the load was dropped by
  // the plug-in and not absent from the input.
  qvtest::Doc doc(
      "<htmlreport><val Name=\"Template\">/t/mine.htt</val><val Name=\"OpenWith\">/usr/bin/viewer</val>"
      "<val Name=\"OpenParam\">-v %1</val></htmlreport>");
  ASSERT_EQ(doc.loaded, S_OK);
  IQVXmlNode *element = Element(doc);
  ASSERT_NE(element, nullptr);
  report->OnLoadValues(doc.doc, element);
  element->Release();
  EXPECT_EQ(std::u16string(report->TemplatePath()), u"/t/mine.htt");
  EXPECT_EQ(std::u16string(report->OpenWith()), GetParam().opener ? u"/usr/bin/viewer" : u"");
  EXPECT_EQ(std::u16string(report->OpenParam()), GetParam().opener ? u"-v %1" : u"");

  qvtest::Doc out("<htmlreport/>");
  // The setters run after loading, so the plug-in holds an opener in every mode. For modes 0, 1
  // and 100 its absence from the saved text shows that saving applies the rule too, not only
  // loading.
  report->SetTemplatePath(u"/t/other.htt");
  report->SetOpener(u"/usr/bin/other", u"%1");
  element = Element(out);
  ASSERT_NE(element, nullptr);
  report->OnSaveValues(out.doc, element);
  element->Release();
  std::string saved = out.Save();
  EXPECT_NE(saved.find("/t/other.htt"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("/usr/bin/other") != std::string::npos, GetParam().opener) << saved;
  static_cast<IPlugIn *>(report)->SetHost(nullptr);
  report->Release();
  profile->Release();
}

// Mode 100 lies above the administrator's 4 and still loses the opener, so a test for "4 or more"
// would fail here.
INSTANTIATE_TEST_SUITE_P(Modes, HtmlReportSettings,
                         ::testing::Values(ModeCase{"Basic", 0, false}, ModeCase{"User", 1, false},
                                           ModeCase{"Administrator", 4, true}, ModeCase{"Fixed", 100, false}),
                         [](const ::testing::TestParamInfo<ModeCase> &info) { return std::string(info.param.name); });

TEST(HtmlReportRows, GroupedRowsFollowTypeThenMessage) {
  htest::CRowList *list = new htest::CRowList;
  htest::Row a, b, c, d;
  a.type = u"Terms", a.message = u"b message";
  b.type = u"Numbers", b.message = u"z";
  c.type = u"Terms", c.message = u"a message";
  d.message = u"no type";
  list->rows = {a, b, c, d};
  iQVPlugIn *report = new iQVPlugIn;
  report->Record().SetValue(ReportKey::GroupErrors, 1);
  report->BuildRowLists(list, nullptr);  // no summary: every row is an error row
  const tArr<ULONG> &rows = report->Rows(0);
  ASSERT_EQ(rows.Count(), 4u);
  // Numbers (row 1) sorts before Terms. Within Terms, "a message" (row 2) comes before "b message"
  // (row 0).
  EXPECT_EQ(rows[0], 1u);
  EXPECT_EQ(rows[1], 2u);
  EXPECT_EQ(rows[2], 0u);
  EXPECT_EQ(rows[3], 3u);  // without a type: by its index against every other row
  report->Record().SetValue(ReportKey::GroupErrors, 0);
  report->BuildRowLists(list, nullptr);
  // A second build replaces the first, and without grouping row 0 of the list leads again.
  EXPECT_EQ(report->Rows(0)[0], 0u);
  report->Release();
  list->Release();
}

TEST(HtmlReportContract, SmallMembers) {
  iQVPlugIn *report = new iQVPlugIn;
  WCHAR text[8];
  ULONG capacity = 8;
  // The capacity goes in as 8 characters and comes back as the length without the terminator, 3
  // for "htm".
  EXPECT_EQ(report->GetFileExtension(text, &capacity), S_OK);
  EXPECT_EQ(std::u16string(text), u"htm");
  EXPECT_EQ(capacity, 3u);
  capacity = 0;
  EXPECT_EQ(report->GetFileExtension(text, &capacity), E_INVALIDARG);
  EXPECT_EQ(report->GetFileExtension(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(report->WriteReport(nullptr, nullptr), E_FAIL);
  EXPECT_EQ(report->CreateReportEx(nullptr, 0, u"/p/x.qvproject", u"/tmp/x.htm"), E_INVALIDARG);
  report->PrepareReportFilesEx(0, u"D:\\out\\x.htm");
  // The file name is replaced and the last separator becomes a slash, while the earlier backslash
  // stays. Mode 0 gives R and Q files, mode 2 a QR file.
  EXPECT_EQ(std::u16string(report->ErrorReportPath()), u"D:\\out/R.htm");
  EXPECT_EQ(std::u16string(report->EvaluationReportPath()), u"D:\\out/Q.htm");
  report->PrepareReportFilesEx(2, u"/out/x.htm");
  EXPECT_EQ(std::u16string(report->ErrorReportPath()), u"/out/QR.htm");
  capacity = 4;
  WCHAR small[4];
  // Four characters cannot hold a path such as /out/QR.htm, which has 11.
  EXPECT_EQ(report->GetOutputFile(small, &capacity), TYPE_E_BUFFERTOOSMALL);
  LONG order = 0;
  EXPECT_EQ(report->GetOrder(&order), S_OK);
  EXPECT_EQ(order, 1000);
  EXPECT_EQ(report->IsLocalKey(ReportKey::SaveDir), 1);
  EXPECT_EQ(report->IsLocalKey(ReportKey::ShowSource), 0);
  report->Release();
}

}  // namespace
