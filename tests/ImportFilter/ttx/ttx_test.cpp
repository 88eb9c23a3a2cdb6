// The TTX filter in-process: the SRX pass, and the edge cases of the filter interfaces
// and the plug-in base.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <interfaces/plugin.h>
#include <win32/module.h>
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "objects/module.h"
#include "support.h"
#include "support/com_ptr.h"
#include "support/test_env.h"
#include "ttxplugin.h"

using qvtest::Ptr;
using namespace ttxtest;

namespace {
// Text outside units, split into sentences by SegRules when SRX rules are set.
TEST(TtxFilter, UnsegmentedTextIsSplitBySrxRules) {
  std::u16string path = kCorpus + u"ttx/Issue_164.ttx";
  auto read = [&](const std::u16string &rules, ULONG *units) {
    Ptr<iQVTTXPlugIn> filter(NewFilter());
    filter->SetOptions(iQVTTXPlugIn::kAppendExtra);
    filter->SetSrxFile(rules.c_str());
    EXPECT_EQ(filter->Open(path.c_str(), nullptr), S_OK);
    filter->SetOptions(0);
    filter->GetSegmentCount(units);
    filter->SetOptions(iQVTTXPlugIn::kAppendExtra);
    std::vector<Segment> all = ReadAll(filter);
    Ptr<IImportSegmentInfo> info;
    filter->QueryInterface(IID_IImportSegmentInfo, reinterpret_cast<void **>(&info));
    for (ULONG i = *units; i < all.size(); ++i) {
      LONG unsegmented = 0;
      ULONG size = 4;
      EXPECT_EQ(info->GetProperty(i, SEGINFO_UNSEGMENTED, &unsegmented, &size), S_OK);
      EXPECT_EQ(unsegmented, 1);
      EXPECT_EQ(all[i].target, u"");
    }
    return all;
  };
  ULONG units = 0, unitsSplit = 0;
  std::vector<Segment> whole = read(u"", &units);
  std::vector<Segment> split = read(kCorpus + u"srx/defaultSegmentation.srx", &unitsSplit);
  EXPECT_EQ(units, 0u);
  EXPECT_EQ(unitsSplit, 0u);
  ASSERT_FALSE(whole.empty());
  EXPECT_GT(split.size(), whole.size());
  // The first sentence of a stretch becomes a segment of its own.
  bool found = false;
  for (const Segment &s : split) found = found || s.source == u"This is the first sentence of the first paragraph.";
  EXPECT_TRUE(found);
}

// ---- edge cases of the interfaces and the base --------------------------------------

class TtxEdges : public ::testing::Test {
 protected:
  void SetUp() override {
    filter.p = NewFilter();
    path = kCorpus + u"ttx/Test01.html.ttx";
  }
  IImportFilter *Filter() { return static_cast<IImportFilter *>(filter.p); }
  Ptr<iQVTTXPlugIn> filter;
  std::u16string path;
  iMallocHeap heap;
};

TEST_F(TtxEdges, CanOpenByExtension) {
  struct Case {
    const WCHAR *path;
    HRESULT result;
  } cases[] = {{u"report.TTX", S_OK}, {u"report.ttx.bak", S_FALSE}, {u"report.txt", S_FALSE},
               {u"ttx", S_OK},        {u"a.ttxx", S_FALSE},        {u"dir.ttx/a", S_FALSE}};
  for (const Case &c : cases) {
    LONG score = 7;
    EXPECT_EQ(Filter()->CanOpen(c.path, &score), c.result);
    EXPECT_EQ(score, c.result == S_OK ? 1 : 7);
  }
  EXPECT_EQ(Filter()->CanOpen(u"a.ttx", nullptr), E_POINTER);
}

TEST_F(TtxEdges, InterfaceAnswers) {
  WCHAR *text = nullptr;
  ULONG length = 0;
  LONG index = 0;
  ASSERT_EQ(Filter()->GetFileFilter(&heap, &text, &length, &index), S_OK);
  EXPECT_EQ(length, 17u);
  EXPECT_EQ(std::u16string(text, length + 1), std::u16string(u"TTX files\0*.TTX\0\0", 18));
  EXPECT_EQ(index, -1);
  heap.Free(text);
  EXPECT_EQ(Filter()->GetFileFilter(nullptr, &text, &length, nullptr), E_INVALIDARG);

  ASSERT_EQ(Filter()->Open(path.c_str(), nullptr), S_OK);
  ULONG count = 0;
  Filter()->GetSegmentCount(&count);
  ASSERT_GT(count, 0u);
  WCHAR *s = nullptr, *t = nullptr;
  DWORD *sm = nullptr, *tm = nullptr;
  EXPECT_EQ(Filter()->GetSegment(count, &heap, &s, &sm, &t, &tm), S_FALSE);
  EXPECT_EQ(s, nullptr);

  double fraction = 0;
  ULONG size = 4;
  EXPECT_EQ(filter->GetProperty(0, SEGINFO_MATCHFRACTION, &fraction, &size), TYPE_E_BUFFERTOOSMALL);
  EXPECT_EQ(size, 4u);
  size = 8;
  EXPECT_EQ(filter->GetProperty(0, SEGINFO_MATCHFRACTION, &fraction, &size), S_OK);
  EXPECT_EQ(filter->GetProperty(count, SEGINFO_MATCH, &fraction, &size), E_INVALIDARG);
  EXPECT_EQ(filter->GetProperty(0, 99, &fraction, &size), E_INVALIDARG);

  DISPID id = 0;
  BSTR name = SysAllocString(u"segments");
  EXPECT_EQ(filter->GetDispID(name, fdexNameCaseInsensitive, &id), S_OK);
  EXPECT_EQ(id, 17);
  EXPECT_EQ(filter->GetDispID(name, 0, &id), DISP_E_UNKNOWNNAME);
  SysFreeString(name);

  EXPECT_EQ(filter->HasCapability(0), E_INVALIDARG);
  EXPECT_EQ(filter->HasCapability(8), E_INVALIDARG);
  EXPECT_EQ(filter->HasCapability(6), S_FALSE);
  EXPECT_EQ(filter->HasCapability(1), S_OK);

  EXPECT_EQ(Filter()->IsOpenFile(path.c_str()), S_OK);
  filter->SetOpenFilePair(path.c_str(), u"other.ttx");
  EXPECT_EQ(Filter()->IsOpenFile(path.c_str()), S_FALSE);
  EXPECT_EQ(filter->IsSameFilePair(path.c_str(), u""), E_INVALIDARG);
  EXPECT_EQ(filter->IsSameFilePair(path.c_str(), u"OTHER.ttx"), S_FALSE);
  EXPECT_EQ(filter->IsSameFilePair(path.c_str(), u"other.ttx"), S_OK);
}

TEST_F(TtxEdges, SegmentEnumeratorKeepsTheFilterAlive) {
  ASSERT_EQ(Filter()->Open(path.c_str(), nullptr), S_OK);
  std::vector<Segment> direct = ReadAll(Filter());
  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none{};
  ASSERT_EQ(filter->InvokeEx(17, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  ASSERT_EQ(result.vt, VT_DISPATCH);
  Ptr<IDispatchEx> segments;
  ASSERT_EQ(result.pdispVal->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&segments)), S_OK);
  VariantClear(&result);
  filter.p->Release();  // the test's own reference goes; the enumerator keeps the filter
  filter.p = nullptr;
  VARIANT length;
  VariantInit(&length);
  ASSERT_EQ(segments->InvokeEx(3, 0, DISPATCH_PROPERTYGET, &none, &length, nullptr, nullptr), S_OK);
  EXPECT_EQ(length.vt, VT_UI4);
  EXPECT_EQ(length.ulVal, direct.size());
  VARIANT argument;
  argument.vt = VT_I4;
  argument.lVal = 0;
  DISPPARAMS one{&argument, nullptr, 1, 0};
  VARIANT text;
  VariantInit(&text);
  ASSERT_EQ(segments->InvokeEx(4, 0, DISPATCH_METHOD, &one, &text, nullptr, nullptr), S_OK);
  ASSERT_EQ(text.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(text.bstrVal), direct[0].source);
  VariantClear(&text);
}

TEST_F(TtxEdges, UndecodableFileLeavesErrorInformationUntilClose) {
  std::filesystem::path bad = qvtest::HomeFolder("ttx") / "bad.ttx";
  std::ofstream(bad) << "plain text without any markup";
  std::u16string badPath = Path(bad);
  ASSERT_EQ(Filter()->Open(badPath.c_str(), nullptr), E_FAIL);
  Ptr<IErrorInfo> error;
  ASSERT_EQ(filter->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(&error)), S_OK);
  BSTR description = nullptr, source = nullptr;
  ASSERT_EQ(error->GetDescription(&description), S_OK);
  ASSERT_EQ(error->GetSource(&source), S_OK);
  EXPECT_EQ(std::u16string(description), u"Wrong file encoding");
  EXPECT_EQ(std::u16string(source), u"Encoding");
  SysFreeString(description);
  SysFreeString(source);
  DWORD context = 5;
  EXPECT_EQ(error->GetHelpContext(&context), S_FALSE);
  EXPECT_EQ(context, 0u);
  GUID guid{};
  error->GetGUID(&guid);
  EXPECT_TRUE(IsEqualGuid(guid, CLSID_QVTtxFilter));
  Filter()->Close();
  IErrorInfo *gone = nullptr;
  EXPECT_EQ(filter->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(&gone)), E_NOINTERFACE);
  std::filesystem::remove(bad);
}

TEST_F(TtxEdges, MissingTargetsAreReportedWithOptionTwo) {
  std::u16string issue = kCorpus + u"ttx/Issue_164.ttx";
  filter->SetOptions(iQVTTXPlugIn::kReportExtra);
  ASSERT_EQ(Filter()->Open(issue.c_str(), nullptr), S_OK);
  ULONG count = 9;
  Filter()->GetSegmentCount(&count);
  EXPECT_EQ(count, 0u);  // bit 0 clear: the stretches are not appended
  auto *list = new CRecordingList;
  ASSERT_EQ(Filter()->BeginProcessing(static_cast<IErrorList *>(list), nullptr), S_OK);
  ASSERT_FALSE(list->entries.empty());
  for (const auto &entry : list->entries) {
    EXPECT_EQ(entry.id, u"1.6.1.8");
    EXPECT_EQ(entry.message, u"Target segment missing");
    EXPECT_EQ(entry.type, u"TTX import");
    EXPECT_FALSE(entry.value.empty());
  }
  Filter()->EndProcessing(nullptr);
  list->Release();
}

TEST_F(TtxEdges, UnknownLanguagesFailAndAreReportedOnlyDuringARun) {
  ASSERT_EQ(Filter()->SetLanguages(0x409, 0x407), S_OK);
  ASSERT_EQ(Filter()->Open(path.c_str(), nullptr), S_OK);
  auto *host = new CNoLanguages;
  LCID source = 1, target = 1;
  EXPECT_EQ(Filter()->GetLanguages(static_cast<IResolveLanguage *>(host), &source, &target), E_FAIL);
  EXPECT_EQ(source, 0u);
  EXPECT_EQ(target, 0u);
  auto *list = new CRecordingList;
  ASSERT_EQ(Filter()->BeginProcessing(static_cast<IErrorList *>(list), nullptr), S_OK);
  EXPECT_EQ(Filter()->GetLanguages(static_cast<IResolveLanguage *>(host), &source, &target), E_FAIL);
  ASSERT_EQ(list->entries.size(), 2u);
  EXPECT_EQ(list->entries[0].type, u"LanguageDefinition");
  EXPECT_EQ(list->entries[1].type, u"LanguageNotFound");
  EXPECT_EQ(list->entries[0].segment, -1);
  Filter()->EndProcessing(nullptr);
  Filter()->GetLanguages(static_cast<IResolveLanguage *>(host), &source, &target);
  EXPECT_EQ(list->entries.size(), 2u);
  list->Release();
  host->Release();
}


// ---- strict reading ------------------------------------------------------------------

// Every sample TTX document opens under the strict load and gives its units.
class TtxSample : public ::testing::TestWithParam<const char *> {};

TEST_P(TtxSample, OpensWhole) {
  Ptr<iQVTTXPlugIn> filter(NewFilter());
  std::u16string path = Path(std::filesystem::path(QV_SOURCE_DIR) / GetParam());
  ASSERT_EQ(static_cast<IImportFilter *>(filter.p)->Open(path.c_str(), nullptr), S_OK);
  ULONG count = 0;
  filter->SetOptions(iQVTTXPlugIn::kAppendExtra);
  EXPECT_EQ(static_cast<IImportFilter *>(filter.p)->GetSegmentCount(&count), S_OK);
  EXPECT_GT(count, 0u);
  IErrorInfo *none = nullptr;
  EXPECT_EQ(filter->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(&none)), E_NOINTERFACE);
}

INSTANTIATE_TEST_SUITE_P(Documents, TtxSample,
                         ::testing::Values("tests/data/corpus/ttx/Test01.html.ttx",
                                           "tests/data/corpus/ttx/Test02_allseg.html.ttx",
                                           "tests/data/corpus/ttx/Issue_164.ttx", "examples/demo/quickstart.html.ttx"),
                         [](const auto &info) {
                           std::string name = std::filesystem::path(info.param).filename().string();
                           return name.substr(0, name.find('.'));
                         });

// A document whose end tags cross or close what is not open is refused with the reason,
// and the file stays as it was: nothing is open that a save could write back.
struct MalformedTtx {
  const char *name;
  const char *body;  // the content of <Body><Raw>
};

void PrintTo(const MalformedTtx &c, std::ostream *os) { *os << c.name; }

class TtxMalformed : public ::testing::TestWithParam<MalformedTtx> {};

TEST_P(TtxMalformed, IsRefusedWithTheReason) {
  const MalformedTtx &c = GetParam();
  std::filesystem::path file = qvtest::HomeFolder("ttx") / (std::string(c.name) + ".ttx");
  const std::string bytes = std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><TRADOStag Version=\"2.0\">"
                                        "<FrontMatter><UserSettings SourceLanguage=\"EN-US\" TargetLanguage=\"DE-DE\"/>"
                                        "</FrontMatter><Body><Raw>") +
                            c.body + "</Raw></Body></TRADOStag>";
  std::ofstream(file, std::ios::binary) << bytes;
  Ptr<iQVTTXPlugIn> filter(NewFilter());
  std::u16string path = Path(file);
  EXPECT_EQ(static_cast<IImportFilter *>(filter.p)->Open(path.c_str(), nullptr), E_FAIL);
  EXPECT_EQ(filter->IsOpenFile(path.c_str()), S_FALSE);
  Ptr<IErrorInfo> error;
  ASSERT_EQ(filter->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(&error)), S_OK);
  BSTR source = nullptr;
  ASSERT_EQ(error->GetSource(&source), S_OK);
  EXPECT_EQ(std::u16string(source), u"The document is not well-formed");
  SysFreeString(source);
  static_cast<IImportFilter *>(filter.p)->Close();
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, TtxMalformed,
    ::testing::Values(MalformedTtx{"CrossedEndTags", "<Tu MatchPercent=\"0\"><Tuv Lang=\"EN-US\">Hello</Tuv>"
                                                     "<Tuv Lang=\"DE-DE\">Hallo</Tu></Tuv>"},
                      MalformedTtx{"EndTagOfAnOuterElement", "<Tu MatchPercent=\"0\"><Tuv Lang=\"EN-US\">Hello</Raw>"
                                                             "</Tuv></Tu>"},
                      MalformedTtx{"EndTagOfNoElement", "<Tu><Tuv Lang=\"EN-US\">Hello</Tuv></Seg></Tu>"}),
    [](const auto &info) { return std::string(info.param.name); });
}  // namespace
