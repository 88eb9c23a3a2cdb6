// The TTX filter as the check driver and scripts use it: the module loaded by name and
// driven through the check run's call order, the SRX pass, and the edge cases of the
// filter interfaces and the plug-in base.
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
const std::u16string kCorpus = u"" QV_TEST_DATA "/corpus/";

std::u16string Path(const std::filesystem::path &p) {
  std::u16string out;
  for (char c : p.string()) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}

HMODULE FilterModule() {
  static HMODULE module = LoadLibraryW(u"QVTtxFilter.dll");
  return module;
}

// The in-process filter reads its texts from the module's resources.
iQVTTXPlugIn *NewFilter() {
  static bool bound = [] {
    TtxTexts().Bind(FilterModule());
    return true;
  }();
  (void)bound;
  return new iQVTTXPlugIn;
}

IResolveLanguage *LanguageHost() {
  HMODULE module = LoadLibraryW(u"QVLanguage.dll");
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  IResolveLanguage *host = nullptr;
  if (get) get(GUID_NULL, IID_IResolveLanguage, reinterpret_cast<void **>(&host));
  return host;
}

struct Segment {
  std::u16string source, target;
  std::vector<DWORD> sourceMarks;
};

// GetSegment from 0 on until it answers anything but S_OK, as the check driver does.
std::vector<Segment> ReadAll(IImportFilter *filter) {
  std::vector<Segment> out;
  iMallocHeap heap;
  for (ULONG i = 0;; ++i) {
    WCHAR *s = nullptr, *t = nullptr;
    DWORD *sm = nullptr, *tm = nullptr;
    if (filter->GetSegment(i, &heap, &s, &sm, &t, &tm) != S_OK) break;
    Segment segment{s, t, {}};
    segment.sourceMarks.assign(sm, sm + segment.source.size());
    out.push_back(segment);
    heap.Free(s);
    heap.Free(t);
    heap.Free(sm);
    heap.Free(tm);
  }
  return out;
}

// The texts of the "ut" elements below a node, in document order.
void TagTexts(INode *node, std::u16string &out, bool inTag) {
  Ptr<IQVXmlNode> element;
  if (FAILED(node->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&element)))) return;
  WCHAR name[256];
  ULONG size = 256;
  element->GetName(name, &size);
  inTag = inTag || std::u16string_view(name) == u"ut";
  iMallocHeap heap;
  WCHAR *text = nullptr;
  ULONG length = 0;
  if (inTag && element->GetText(&heap, &text, &length) == S_OK && text) {
    out.append(text, length);
    heap.Free(text);
  }
  INode *child = nullptr;
  node->GetFirstChild(&child);
  while (child) {
    TagTexts(child, out, inTag);
    INode *next = nullptr;
    child->GetNext(&next);
    child->Release();
    child = next;
  }
}

TEST(TtxModule, ServesTheCheckRunOnACorpusFile) {
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(FilterModule(), "DllGetClassObject"));
  ASSERT_NE(get, nullptr);
  Ptr<IPlugIn> plugin;
  ASSERT_EQ(get(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&plugin)), S_OK);
  Ptr<IImportFilter> filter;
  ASSERT_EQ(plugin->QueryInterface(IID_IImportFilter, reinterpret_cast<void **>(&filter)), S_OK);
  Ptr<IPersist> persist;
  ASSERT_EQ(plugin->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)), S_OK);
  CLSID clsid{};
  ASSERT_EQ(persist->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualGuid(clsid, CLSID_QVTtxFilter));

  std::u16string path = kCorpus + u"ttx/Test02_allseg.html.ttx";
  LONG score = 0;
  ASSERT_EQ(filter->CanOpen(path.c_str(), &score), S_OK);
  EXPECT_EQ(score, 1);
  ASSERT_EQ(filter->SetLanguages(0x407, 0x407), S_OK);
  ASSERT_EQ(filter->Open(path.c_str(), nullptr), S_OK);
  EXPECT_EQ(filter->IsOpenFile(path.c_str()), S_OK);
  ULONG count = 0;
  ASSERT_EQ(filter->GetSegmentCount(&count), S_OK);
  EXPECT_EQ(count, 76u);
  Ptr<IImportSegmentInfo> info;
  ASSERT_EQ(filter->QueryInterface(IID_IImportSegmentInfo, reinterpret_cast<void **>(&info)), S_OK);
  Ptr<IResolveLanguage> host(LanguageHost());
  ASSERT_TRUE(host.p);
  LCID source = 0, target = 0;
  ASSERT_EQ(filter->GetLanguages(host, &source, &target), S_OK);
  EXPECT_EQ(source, 0x409u);
  EXPECT_EQ(target, 0x40Cu);
  ASSERT_EQ(filter->SetParsers(nullptr, nullptr), S_OK);
  auto *list = new CRecordingList;
  ASSERT_EQ(filter->BeginProcessing(static_cast<IErrorList *>(list), nullptr), S_OK);
  std::vector<Segment> segments = ReadAll(filter);
  ASSERT_EQ(segments.size(), 76u);
  ASSERT_EQ(filter->EndProcessing(nullptr), S_OK);
  EXPECT_TRUE(list->entries.empty());
  list->Release();

  // Every character of a "ut" tag is marked, and nothing else.
  Ptr<IImportSegmentInfo2> nodes;
  ASSERT_EQ(filter->QueryInterface(IID_IImportSegmentInfo2, reinterpret_cast<void **>(&nodes)), S_OK);
  size_t tagged = 0;
  for (ULONG i = 0; i < segments.size(); ++i) {
    Ptr<INode> tuv;
    ASSERT_EQ(nodes->GetNode(1, i, IID_INode, reinterpret_cast<void **>(&tuv)), S_OK);
    std::u16string tags, marked;
    TagTexts(tuv, tags, false);
    for (size_t k = 0; k < segments[i].source.size(); ++k) {
      DWORD mark = segments[i].sourceMarks[k];
      EXPECT_TRUE(mark == 0 || mark == 0x20000) << i;
      if (mark) marked += segments[i].source[k];
    }
    EXPECT_EQ(marked, tags) << "segment " << i;
    tagged += !tags.empty();
  }
  EXPECT_GT(tagged, 0u);
  ASSERT_EQ(filter->Close(), S_OK);
  EXPECT_EQ(filter->IsOpenFile(path.c_str()), S_FALSE);
}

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
}  // namespace

namespace {
// A document with two units (source keys (1, 4) and (1, 16)) and its side file.
TEST_F(TtxEdges, SideFileCommentsAreReadAndAdded) {
  std::filesystem::path folder = qvtest::HomeFolder("ttxcomments");
  std::filesystem::path doc = folder / "doc.ttx";
  std::ofstream(doc) << "<TRADOStag><Body><Raw><Tu><Tuv>a</Tuv><Tuv>b</Tuv></Tu><Tu><Tuv>c</Tuv><Tuv>d</Tuv></Tu>"
                        "</Raw></Body></TRADOStag>";
  auto segment = [](int column, const char *comments) {
    return std::string("<Segment><Location><StartParagraph>1</StartParagraph><StartOffset>") +
           std::to_string(column) + "</StartOffset><EndParagraph>1</EndParagraph><EndOffset>" +
           std::to_string(column) + "</EndOffset></Location><Comments>" + comments + "</Comments></Segment>";
  };
  std::ofstream(folder / "doc.ttx.comments")
      << "<?xml version=\"1.0\"?><File><Comments/><Segments>" + segment(16, "<Comment version=\"1.0\">late</Comment>") +
             segment(4, "<Comment>first</Comment><Comment>second</Comment>") + segment(4, "<Comment>third</Comment>") +
             segment(9, "<Comment>nowhere</Comment>") + "</Segments></File>";
  std::u16string docPath = Path(doc);
  ASSERT_EQ(Filter()->Open(docPath.c_str(), nullptr), S_OK);
  auto count = [&](ULONG index) {
    int32_t n = -1;
    ULONG size = 4;
    HRESULT hr = filter->GetProperty(index, SEGINFO_COMMENTCOUNT, &n, &size);
    return hr == S_FALSE ? 0 : hr == S_OK ? n : -1;
  };
  // Two records with the same key: both are kept, the first found answers.
  EXPECT_EQ(count(0), 2);
  EXPECT_EQ(count(1), 1);

  IEnumComments *comments = nullptr;
  ULONG size = 4;
  EXPECT_EQ(filter->GetProperty(0, SEGINFO_COMMENTS, &comments, &size), TYPE_E_BUFFERTOOSMALL);
  size = sizeof(comments);
  ASSERT_EQ(filter->GetProperty(0, SEGINFO_COMMENTS, &comments, &size), S_OK);
  WCHAR *text = nullptr;
  ULONG length = 0;
  ASSERT_EQ(comments->GetComment(1, &heap, &text, &length), S_OK);
  EXPECT_EQ(std::u16string(text, length), u"second");
  heap.Free(text);
  EXPECT_EQ(comments->GetComment(2, &heap, &text, &length), E_INVALIDARG);
  ASSERT_EQ(comments->AddComment(u"added", 5), S_OK);
  comments->Release();
  EXPECT_EQ(count(0), 3);

  WCHAR *side = nullptr;
  ASSERT_EQ(filter->GetDependentFiles(0, &heap, &side, &length), S_OK);
  EXPECT_EQ(std::u16string(side, length), docPath + u".comments");
  heap.Free(side);
  Filter()->Close();
  std::filesystem::remove_all(folder);
}
}  // namespace
