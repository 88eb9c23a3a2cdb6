// The TTX filter module loaded by name and driven through the check run's call order
// against the core's own error list: segments, languages and findings of corpus files,
// and segment texts read back through the list.
#include <gtest/gtest.h>

#include <interfaces/plugin.h>
#include <win32/module.h>
#include "errlist.h"
#include "objects/alloc.h"
#include "objects/module.h"
#include "support.h"
#include "support/com_ptr.h"
#include "support/fakeprofile.h"
#include "ttxplugin.h"

using qvtest::Ptr;
using namespace ttxtest;

namespace {
// The texts of the "ut" elements below a node, in document order.
void TagTexts(INode *node, std::u16string &out, bool inTag) {
  // Once a "ut" element is met, inTag stays set for everything below it, so text in nested
  // elements is collected too. A node without IQVXmlNode ends the walk on its branch.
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
  // The next sibling is fetched before the current child is released, since the child is needed to
  // reach it.
  while (child) {
    TagTexts(child, out, inTag);
    INode *next = nullptr;
    child->GetNext(&next);
    child->Release();
    child = next;
  }
}

// Gives each test an error list of its own with a fake profile as host. The tests follow the order
// of a check run: open the document, BeginFile, BeginProcessing, read or report, EndProcessing,
// and then Committed to read the entries.
class TtxCheckRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ERRORLIST_CREATE create{1, 1};
    ASSERT_EQ(CreateErrorList(nullptr, &create, IID_IErrorListReport, reinterpret_cast<void **>(&report)), S_OK);
    // The same object seen through its class, for calls the report interface is not used for here.
    // It is not released on its own; TearDown releases only the report.
    list = ErrorListOf(report);
    profile = new qvtest::FakeProfile;
    list->SetHost(profile);
  }
  void TearDown() override {
    // The list is emptied and released before the profile, so its host is still there while it
    // shuts down.
    list->Clear(0);
    report->Release();
    profile->Release();
  }
  // The list's side of a document's run, before the filter's BeginProcessing.
  void BeginFile(const std::u16string &path, IImportFilter *filter, LCID source, LCID target) {
    report->BeginFile(path.c_str(), nullptr, filter);
    list->SetFileLanguages(source, target);
  }
  std::vector<ERROR_INFO> Committed() {
    // The entries are committed before they are counted and read. Each ERROR_INFO carries its own
    // size, which must be set before GetError fills it.
    list->Commit();
    ULONG count = 0;
    report->GetErrorCount(&count);
    std::vector<ERROR_INFO> out(count);
    for (ULONG i = 0; i < count; ++i) {
      out[i].size = sizeof(ERROR_INFO);
      EXPECT_EQ(report->GetError(i, &out[i]), S_OK);
    }
    return out;
  }

  IErrorListReport *report = nullptr;
  iErrorList *list = nullptr;
  qvtest::FakeProfile *profile = nullptr;
};

TEST_F(TtxCheckRun, ServesACorpusFileFromTheModule) {
  // The module's export is asked for IPlugIn directly, so it hands back the plug-in itself and no
  // class factory step follows.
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
  // Both languages are set to 0x407, yet GetLanguages below gives 0x409 and 0x40C: the languages
  // of the document win over the ones set here.
  ASSERT_EQ(filter->SetLanguages(0x407, 0x407), S_OK);
  ASSERT_EQ(filter->Open(path.c_str(), nullptr), S_OK);
  EXPECT_EQ(filter->IsOpenFile(path.c_str()), S_OK);
  ULONG count = 0;
  ASSERT_EQ(filter->GetSegmentCount(&count), S_OK);
  EXPECT_EQ(count, 76u);
  Ptr<IResolveLanguage> host(LanguageHost());
  ASSERT_TRUE(host.p);
  LCID source = 0, target = 0;
  ASSERT_EQ(filter->GetLanguages(host, &source, &target), S_OK);
  EXPECT_EQ(source, 0x409u);
  EXPECT_EQ(target, 0x40Cu);
  ASSERT_EQ(filter->SetParsers(nullptr, nullptr), S_OK);
  BeginFile(path, filter, source, target);
  ASSERT_EQ(filter->BeginProcessing(report, nullptr), S_OK);
  std::vector<Segment> segments = ReadAll(filter);
  ASSERT_EQ(segments.size(), 76u);
  ASSERT_EQ(filter->EndProcessing(nullptr), S_OK);
  // A run over this document with known languages leaves no finding in the list.
  EXPECT_TRUE(Committed().empty());

  // Every character of a "ut" tag is marked, and nothing else.
  Ptr<IImportSegmentInfo2> nodes;
  ASSERT_EQ(filter->QueryInterface(IID_IImportSegmentInfo2, reinterpret_cast<void **>(&nodes)), S_OK);
  size_t tagged = 0;
  for (ULONG i = 0; i < segments.size(); ++i) {
    Ptr<INode> tuv;
    ASSERT_EQ(nodes->GetNode(1, i, IID_INode, reinterpret_cast<void **>(&tuv)), S_OK);
    std::u16string tags, marked;
    // Collects the tag text from the document's nodes, a second route to what the marks say. The
    // loop below picks the marked characters out of the source text, and the two strings must
    // agree.
    TagTexts(tuv, tags, false);
    for (size_t k = 0; k < segments[i].source.size(); ++k) {
      DWORD mark = segments[i].sourceMarks[k];
      EXPECT_TRUE(mark == 0 || mark == 0x20000) << i;
      if (mark) marked += segments[i].source[k];
    }
    EXPECT_EQ(marked, tags) << "segment " << i;
    tagged += !tags.empty();
  }
  // Guards the loop above: without any tags, every comparison would be of two empty strings and
  // would prove nothing.
  EXPECT_GT(tagged, 0u);
  ASSERT_EQ(filter->Close(), S_OK);
  EXPECT_EQ(filter->IsOpenFile(path.c_str()), S_FALSE);
}

// Findings of the filter reach the list and read back whole; the list opens the
// document again through the filter for a segment's texts.
TEST_F(TtxCheckRun, FindingsAndSegmentTextsThroughTheList) {
  std::u16string path = kCorpus + u"ttx/Test01.html.ttx";
  Ptr<iQVTTXPlugIn> filter(NewFilter());
  IImportFilter *face = filter;
  ASSERT_EQ(face->Open(path.c_str(), nullptr), S_OK);
  // The texts are read now and kept, to be compared later with what the list returns once the
  // filter has been closed.
  std::vector<Segment> segments = ReadAll(face);
  ASSERT_GT(segments.size(), 1u);
  BeginFile(path, face, 0x409, 0x407);
  ASSERT_EQ(face->BeginProcessing(report, nullptr), S_OK);
  // A resolver that knows no language makes GetLanguages fail, and the failure also puts two
  // entries in the list. This comes after BeginProcessing, which gave the filter the report to
  // write to.
  auto *unknown = new CNoLanguages;
  LCID source = 0, target = 0;
  EXPECT_EQ(face->GetLanguages(static_cast<IResolveLanguage *>(unknown), &source, &target), E_FAIL);
  unknown->Release();
  ERROR_INFO finding{};
  finding.size = sizeof(finding);
  // The flags name the fields that are filled in; the segment number counts from 0.
  finding.flags = ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_VALUE;
  finding.segment = 1;
  finding.errorType = u"Check";
  finding.message = u"found";
  finding.value = u"v";
  ASSERT_EQ(report->AddError(&finding), S_OK);
  face->EndProcessing(nullptr);
  face->Close();

  std::vector<ERROR_INFO> entries = Committed();
  // Two entries come from the failed language lookup and the third is the finding added by hand,
  // in the order they were reported.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(std::u16string(entries[0].errorType), u"LanguageDefinition");
  EXPECT_EQ(std::u16string(entries[1].errorType), u"LanguageNotFound");
  // An entry about the document as a whole has -1 in place of a segment number.
  EXPECT_EQ(entries[0].segment, -1);
  EXPECT_EQ(entries[0].weight, 100);
  EXPECT_EQ(std::u16string(entries[0].sourceFile), path);
  iMallocHeap heap;
  WCHAR *text = nullptr;
  // The first argument is the index of an entry, not of a segment. Entry 2 is the finding added
  // above, and its segment 1 leads to the text in segments[1].
  ASSERT_EQ(report->GetSourceSegment(2, &heap, &text), S_OK);
  EXPECT_EQ(std::u16string(text), segments[1].source);
  // The text was allocated from the heap passed in, so it is freed there before the pointer is
  // used again for the target.
  heap.Free(text);
  ASSERT_EQ(report->GetTargetSegment(2, &heap, &text), S_OK);
  EXPECT_EQ(std::u16string(text), segments[1].target);
  heap.Free(text);
}

TEST_F(TtxCheckRun, MissingTargetsAreListedWithOptionTwo) {
  std::u16string path = kCorpus + u"ttx/Issue_164.ttx";
  Ptr<iQVTTXPlugIn> filter(NewFilter());
  IImportFilter *face = filter;
  // The option is set before the document is opened. No segment is read in this test, so the
  // entries do not depend on GetSegment calls.
  filter->SetOptions(iQVTTXPlugIn::kReportExtra);
  ASSERT_EQ(face->Open(path.c_str(), nullptr), S_OK);
  BeginFile(path, face, 0x409, 0x407);
  ASSERT_EQ(face->BeginProcessing(report, nullptr), S_OK);
  face->EndProcessing(nullptr);
  std::vector<ERROR_INFO> entries = Committed();
  // Checked first, because the loop below would pass on an empty list.
  ASSERT_FALSE(entries.empty());
  for (const ERROR_INFO &entry : entries) {
    EXPECT_EQ(std::u16string(entry.errorId), u"1.6.1.8");
    EXPECT_EQ(std::u16string(entry.message), u"Target segment missing");
    EXPECT_EQ(std::u16string(entry.errorType), u"TTX import");
    EXPECT_NE(std::u16string(entry.value), u"");
  }
}
}  // namespace
