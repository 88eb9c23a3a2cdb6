// The XML report plug-in: settings by user mode, relative style-sheet links, report names
// and the automation members.
#include <gtest/gtest.h>

#include <string>
#include <interfaces/profile.h>
#include "htmlfakes.h"
#include "plugin.h"
#include "support/fakeprofile.h"
#include "support/testdoc.h"
#include "windows/xmlfind.h"

namespace {

// Checks the XML report plug-in through its public members: settings read from one small XML
// document and saved into another, style-sheet paths made relative, report names, and properties
// reached through IDispatch. The settings tests use this function to get the `htmlreport` root
// they pass to OnLoadValues and OnSaveValues. The caller releases the returned element and must be
// ready for nullptr, which stands for any result other than S_OK. Report names depend on a clock
// and a GUID, so that test puts a fixed environment in their place before it asks for a name.
IQVXmlNode *Element(qvtest::Doc &doc) {
  const WCHAR *path[] = {u"htmlreport", nullptr, nullptr};
  IQVXmlNode *element = nullptr;
  return XmlFindNode(doc.doc, nullptr, path, 3, &element, FALSE) == S_OK ? element : nullptr;
}

// `mode` goes into the profile as the user mode and `values` is the XML put inside the root.
// `opener` tells whether the viewer path must survive, both in OpenWith() and in the saved text.
struct LoadCase {
  const char *name;
  DWORD mode;
  std::string values;
  int format;
  DWORD options;
  bool opener;
};
class XmlReportSettings : public ::testing::TestWithParam<LoadCase> {};

TEST_P(XmlReportSettings, LoadAndSave) {
  const LoadCase &c = GetParam();
  auto *profile = new qvtest::FakeProfile;
  // The mode is in the profile before the plug-in sees its host, so it is there whenever the
  // plug-in asks for it.
  profile->values[QVPROF_USERMODE] = c.mode;
  auto *report = new iQVPlugIn;
  EXPECT_EQ(report->Options(), DWORD(XMLOPT_LUMORA));  // a new object starts with the workflow switch
  static_cast<IPlugIn *>(report)->SetHost(profile);
  qvtest::Doc doc("<htmlreport>" + c.values + "</htmlreport>");
  ASSERT_EQ(doc.loaded, S_OK);
  IQVXmlNode *element = Element(doc);
  ASSERT_NE(element, nullptr);
  report->OnLoadValues(doc.doc, element);
  element->Release();
  EXPECT_EQ(report->Format(), c.format);
  EXPECT_EQ(report->Options(), c.options);
  EXPECT_EQ(report->OpenWith(), c.opener ? u"/usr/bin/viewer" : u"");

  // Saving goes into a fresh, empty root, so whatever is found in the text was written by
  // OnSaveValues and is not left over from the loaded document.
  qvtest::Doc out("<htmlreport/>");
  element = Element(out);
  ASSERT_NE(element, nullptr);
  report->OnSaveValues(out.doc, element);
  element->Release();
  std::string saved = out.Save();
  EXPECT_NE(saved.find("Name=\"ShowWordCount\">"), std::string::npos) << saved;
  // Compares two truth values, so a path saved without permission fails the test just as a lost
  // one does.
  EXPECT_EQ(saved.find("/usr/bin/viewer") != std::string::npos, c.opener) << saved;
  static_cast<IPlugIn *>(report)->SetHost(nullptr);
  report->Release();
  profile->Release();
}

// An empty node clears the starting XMLOPT_LUMORA in mode 4 but keeps it in mode 0. Format 5 falls
// back to 0. RelativeXSL sets its switch with 7 as DefaultXSL does with 1, while the text "x"
// leaves HideInactive off. In mode 1 the stored DoLumoraJob of 0 has no effect and the opener is
// dropped, yet Format 2 is still taken.
INSTANTIATE_TEST_SUITE_P(
    Nodes, XmlReportSettings,
    ::testing::Values(
        LoadCase{"EmptyNodeAdvanced", 4, "", 0, 0, false},
        LoadCase{"EmptyNodeBasic", 0, "", 0, XMLOPT_LUMORA, false},
        LoadCase{"FormatOutOfRange", 4, "<val Name=\"Format\">5</val>", 0, 0, false},
        LoadCase{"Switches", 4,
                 "<val Name=\"Format\">1</val><val Name=\"DefaultXSL\">1</val><val Name=\"RelativeXSL\">7</val>"
                 "<val Name=\"HideInactive\">x</val><val Name=\"OpenWith\">/usr/bin/viewer</val>",
                 1, XMLOPT_DEFAULTXSL | XMLOPT_RELATIVEXSL, true},
        LoadCase{"BasicDropsOpener", 1,
                 "<val Name=\"DoLumoraJob\">0</val><val Name=\"Format\">2</val>"
                 "<val Name=\"OpenWith\">/usr/bin/viewer</val>",
                 2, XMLOPT_LUMORA, false}),
    [](const ::testing::TestParamInfo<LoadCase> &info) { return std::string(info.param.name); });

// `base` is the folder the link starts from, not a file in it.
struct RelativeCase {
  const char *name;
  std::u16string path, base, relative;
};
class XmlRelativePath : public ::testing::TestWithParam<RelativeCase> {};
TEST_P(XmlRelativePath, FromTheReportsFolder) {
  EXPECT_EQ(MakeRelativePath(GetParam().path.c_str(), GetParam().base.c_str()), GetParam().relative);
}
// Sibling shares only "C:", so one step up from `out` gives "../xsl/a.xsl", with forward slashes.
// Slashes shares /home/u and climbs out of both `r` and `out`, hence "../../". Folders match
// without regard to case, either slash separates, and a trailing slash adds no level. With nothing
// in common the path comes back unchanged, backslashes included.
INSTANTIATE_TEST_SUITE_P(
    Paths, XmlRelativePath,
    ::testing::Values(RelativeCase{"SameFolder", u"C:\\out\\default.xsl", u"C:\\out", u"default.xsl"},
                      RelativeCase{"OtherDrive", u"D:\\xsl\\a.xsl", u"C:\\out", u"D:\\xsl\\a.xsl"},
                      RelativeCase{"Sibling", u"C:\\xsl\\a.xsl", u"C:\\out", u"../xsl/a.xsl"},
                      RelativeCase{"LetterCase", u"C:\\out\\a.xsl", u"c:\\OUT", u"a.xsl"},
                      RelativeCase{"Slashes", u"/home/u/xsl/a.xsl", u"/home/u/out/r", u"../../xsl/a.xsl"},
                      RelativeCase{"Mixed", u"/home/u\\out/a.xsl", u"/home/u/out/", u"a.xsl"},
                      RelativeCase{"NoCommonStart", u"xsl/a.xsl", u"/out", u"xsl/a.xsl"}),
    [](const ::testing::TestParamInfo<RelativeCase> &info) { return std::string(info.param.name); });

// Gives the name builder a constant time and GUID, so the tests can compare whole report names.
class CFixedGuid : public CXmlEnvironment {
 public:
  // The third field of SYSTEMTIME is the day of the week, so this is day 31, a Wednesday, at
  // 12:05:09.
  void Now(SYSTEMTIME *time) override { *time = SYSTEMTIME{2024, 1, 3, 31, 12, 5, 9, 0}; }
  HRESULT NewGuid(GUID *guid) override {
    *guid = GUID{0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    return S_OK;
  }
};

TEST(XmlReportNames, TitleTimeAndGuid) {
  auto *report = new iQVPlugIn;
  CFixedGuid environment;
  report->SetEnvironment(&environment);
  // Only the last extension is cut: "demo.v2.qvproject" leaves "demo.v2". Date, hour with minute
  // and the GUID without braces follow, joined by underscores; the seconds do not appear.
  EXPECT_EQ(report->MakeUniqueReportName(u"C:\\p\\demo.v2.qvproject"),
            u"demo.v2_2024-01-31_1205_01234567-89AB-CDEF-0123-456789ABCDEF");
  EXPECT_EQ(report->MakeUniqueReportName(u"/p/noext"), u"noext_2024-01-31_1205_01234567-89AB-CDEF-0123-456789ABCDEF");
  // An empty path gives an empty title, and the underscore after it stays.
  EXPECT_EQ(report->MakeUniqueReportName(u""), u"_2024-01-31_1205_01234567-89AB-CDEF-0123-456789ABCDEF");
  report->Release();
}

// Looks the member up by name and invokes it. A non-null `value` makes the call a property put,
// null sends no arguments. A failed look-up is returned as it is, before anything is invoked.
HRESULT Invoke(IDispatch *dispatch, const WCHAR *member, WORD flags, VARIANT *value, VARIANT *result) {
  BSTR name = SysAllocString(member);
  DISPID id = 0;
  HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id);
  SysFreeString(name);
  if (FAILED(hr)) return hr;
  // Automation expects the new value of a property put as an argument named DISPID_PROPERTYPUT.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS put{value, &named, 1, 1};
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  return dispatch->Invoke(id, IID_NULL, 0, flags, value ? &put : &none, result, nullptr, nullptr);
}

TEST(XmlReportAutomation, Members) {
  auto *report = new iQVPlugIn;
  IDispatch *dispatch = nullptr;
  // QueryInterface adds a reference, so `dispatch` and `report` are each released at the end.
  ASSERT_EQ(report->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch)), S_OK);
  VARIANT value, result;
  VariantInit(&value);
  VariantInit(&result);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(u"demo");
  EXPECT_EQ(Invoke(dispatch, u"ProjectName", DISPATCH_PROPERTYPUT, &value, nullptr), S_OK);
  EXPECT_EQ(report->ProjectName(), u"demo");
  EXPECT_EQ(Invoke(dispatch, u"ConfigFile", DISPATCH_PROPERTYPUT, &value, nullptr), S_OK);
  EXPECT_EQ(Invoke(dispatch, u"ConfigFile", DISPATCH_PROPERTYGET, nullptr, &result), S_OK);
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(result.bstrVal), u"demo");
  VariantClear(&result);
  // The same string is refused for OutputFile and accepted for OutputDir.
  EXPECT_EQ(Invoke(dispatch, u"OutputFile", DISPATCH_PROPERTYPUT, &value, nullptr), E_FAIL);
  EXPECT_EQ(Invoke(dispatch, u"OutputDir", DISPATCH_PROPERTYPUT, &value, nullptr), S_OK);
  EXPECT_EQ(Invoke(dispatch, u"OutputDir", DISPATCH_PROPERTYGET, nullptr, &result), S_OK);
  EXPECT_EQ(std::u16string(result.bstrVal), u"demo");
  VariantClear(&result);
  // The string has served all the text puts and is freed here, before the VARIANT is reused for a
  // number.
  VariantClear(&value);
  value.vt = VT_I4;
  value.lVal = 7;
  // The put answers S_OK, but the get still gives 0 and not 7.
  EXPECT_EQ(Invoke(dispatch, u"PowerLevel", DISPATCH_PROPERTYPUT, &value, nullptr), S_OK);
  EXPECT_EQ(Invoke(dispatch, u"PowerLevel", DISPATCH_PROPERTYGET, nullptr, &result), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 0);
  dispatch->Release();
  report->Release();
}

TEST(XmlReportContract, SmallMembers) {
  auto *report = new iQVPlugIn;
  WCHAR text[8];
  ULONG capacity = 8;
  EXPECT_EQ(report->GetFileExtension(text, &capacity), S_OK);
  EXPECT_EQ(std::u16string(text), u"xml");
  EXPECT_EQ(report->WriteReport(nullptr, nullptr), E_FAIL);
  // A missing stream is told apart from other failures by E_INVALIDARG, where WriteReport above
  // answers E_FAIL.
  EXPECT_EQ(report->CreateReportEx(nullptr, 0, u"/p/x.qvproject", nullptr), E_INVALIDARG);
  // No error list on the host: no report, and an honest answer.
  htest::CMemoryStream *none = new htest::CMemoryStream;
  EXPECT_TRUE(FAILED(report->CreateReportEx(UnkOf(none), 0, u"", u"/nonexistent/r")));
  none->Release();
  EXPECT_EQ(report->IsLocalKey(ReportKey::ShowKOError), 1);
  EXPECT_EQ(report->IsLocalKey(ReportKey::ShowPossibly), 0);
  EXPECT_EQ(report->ShowReport(E_FAIL, u"/nonexistent/r.xml"), E_FAIL);
  report->Release();
}

}  // namespace
