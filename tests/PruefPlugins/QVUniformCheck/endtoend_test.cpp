// The module in the check driver over an XLIFF document: identical sources translated
// differently, different sources translated alike and similar sources, with the
// majority proposed and the differing word marked afterwards.
#include <gtest/gtest.h>

#include <interfaces/importfilter.h>
#include <thread>
#include <win32/module.h>
#include "errlist.h"
#include "objects/alloc.h"
#include "objects/module.h"
#include "processfiles.h"
#include "runfixture.h"
#include "streams/streammem.h"
#include "support.h"
#include "support/com_ptr.h"
#include "xml/xmldocument.h"

using namespace unitest;
using qvtest::Ptr;

namespace {

// Brings settings into the check the way a stored profile would: the values are wrapped in a root
// element, parsed from a memory stream, handed to the property page as document and node, and then
// read by LoadValues. SetObjects has to come before LoadValues, which takes no arguments of its
// own.
void LoadSettings(IUnknown *check, const std::string &values) {
  IQVXmlDocument *document = nullptr;
  ASSERT_EQ(NewXmlDocument(&document), S_OK);
  std::string xml = "<qvkonsistenz>" + values + "</qvkonsistenz>";
  IStream *stream = nullptr;
  CreateStreamOnMemory(nullptr, &stream);
  ULONG written = 0;
  stream->Write(xml.data(), static_cast<ULONG>(xml.size()), &written);
  LARGE_INTEGER zero{};
  // Writing leaves the stream position at the end; without going back to the start, Load would
  // find nothing to read.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  ASSERT_EQ(document->Load(stream, 0), S_OK);
  stream->Release();
  Ptr<IQVXmlNode> root, node;
  document->GetRoot(&root);
  Ptr<INode> first;
  root->GetFirstChild(&first);
  first->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&node));
  Ptr<IPropertyPage> page;
  ASSERT_EQ(check->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page)), S_OK);
  // The document comes first and the node with the values second.
  IUnknown *objects[] = {document, node.p};
  ASSERT_EQ(page->SetObjects(2, objects), S_OK);
  Ptr<IPropertyValidate> validate;
  ASSERT_EQ(check->QueryInterface(IID_IPropertyValidate, reinterpret_cast<void **>(&validate)), S_OK);
  ASSERT_EQ(validate->LoadValues(), S_OK);
  // Takes the objects away from the page before the document's reference is given up below.
  page->SetObjects(0, nullptr);
  document->Release();
}

TEST(EndToEnd, GroupsProposalsAndMarkersOfAnXliffDocument) {
  runtest::BindCoreTexts();
  HMODULE module = LoadLibraryW(u"QVUniformCheck.dll");
  ASSERT_NE(module, nullptr);
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  ASSERT_TRUE(get);
  Ptr<IPlugIn> plugin;
  // The class object function is asked directly for IPlugIn, with GUID_NULL as the class, so no
  // class factory is involved.
  ASSERT_EQ(get(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&plugin)), S_OK);
  Ptr<IProcessSegments> check;
  ASSERT_EQ(plugin->QueryInterface(IID_IProcessSegments, reinterpret_cast<void **>(&check)), S_OK);
  LoadSettings(plugin, "<val Name=\"both_options\">3</val><val Name=\"options\">34</val>");
  Ptr<IImportFilter> filter(runtest::XliffFilter());
  ASSERT_TRUE(filter.p);

  std::string path = QV_TEST_DATA "/PruefPlugins/QVUniformCheck/uniform.xlf";
  Ptr<IUnknown> languages(runtest::LanguageModule());
  auto *project = new runtest::CProject;
  // Widens the path byte by byte, which gives the right name as long as the path is plain ASCII.
  project->docs.push_back(runtest::DOC{std::u16string(path.begin(), path.end())});
  auto *holder = new runtest::ListHolder(languages);
  {
    // The inner block destroys the driver before the findings are read.
    CProcessFiles files;
    IImportFilter *filters[] = {filter};
    files.SetImportFilters(filters, 1);
    IProcessSegments *checks[] = {check};
    files.SetCheckPlugins(checks, 1);
    files.StartProgress(nullptr, TRUE, nullptr);
    // The run takes place on a thread of its own. The lambda refers to locals of this test, which
    // is sound because join follows at once and they outlive it.
    std::thread worker([&] { EXPECT_EQ(files.Run(project, holder->List(), TRUE), S_OK); });
    worker.join();
    files.StopProgress();
  }
  // The entries are committed before the report is counted and read.
  holder->list->Commit();
  ULONG count = 0;
  ASSERT_EQ(holder->report->GetErrorCount(&count), S_OK);
  std::string findings;
  ERROR_INFO odd{};
  for (ULONG i = 0; i < count; ++i) {
    ERROR_INFO info{};
    // The record states its own size, so it has to be set before the call that fills it.
    info.size = sizeof(ERROR_INFO);
    ASSERT_EQ(holder->report->GetError(i, &info), S_OK);
    std::string id = Narrow(info.errorId ? info.errorId : u"");
    // Searching backwards from position 0 can match just at the start, so this keeps the ids that
    // begin with "1.5.".
    if (id.rfind("1.5.", 0) != 0) continue;
    findings += std::to_string(info.segment) + " " + id + " " + Narrow(info.message ? info.message : u"") + "\n";
    // A plain copy including its pointers; it is used further down while the list holder still
    // exists.
    if (info.segment == 2) odd = info;
  }
  EXPECT_EQ(findings,
            "0 1.5.1.1 Inconsistency (group: 00001)\n"
            "1 1.5.1.1 Inconsistency (group: 00001)\n"
            "2 1.5.1.1 Inconsistency (group: 00001)\n"
            "5 1.5.1.3 Inconsistency (group: 00002)\n"
            "6 1.5.1.3 Inconsistency (group: 00002)\n"
            "3 1.5.2.1 Inconsistency (group: 00002)\n"
            "4 1.5.2.1 Inconsistency (group: 00002)\n");

  // One proposal: the majority translation for the odd member, owned by the target engine.
  std::string proposals;
  REPLACEMENT r{};
  // The comma expression sets the size before each call, as the body clears the record at its end.
  // The loop stops at the first index that does not give S_OK.
  for (ULONG n = 0; r.size = sizeof(r), holder->report->GetReplacement(n, &r) == S_OK; ++n) {
    char owner[64];
    std::snprintf(owner, sizeof owner, "%08X", static_cast<unsigned>(r.keyId.Data1));
    proposals += std::to_string(r.segment) + " " + std::to_string(r.key1) + "-" + std::to_string(r.key2) + " " +
                 Narrow(r.text ? r.text : u"") + " " + owner + "\n";
    r = REPLACEMENT{};
  }
  // The range 0-11 is the whole of "Datei laden": five letters, a space and five letters.
  EXPECT_EQ(proposals, "2 0-11 Datei öffnen BA1395D1\n");

  // The odd member's differing word, asked of the engine that reported it.
  ASSERT_TRUE(odd.plugIn);
  Ptr<IProcessSegments> engine;
  ASSERT_EQ(odd.plugIn->QueryInterface(IID_IProcessSegments, reinterpret_cast<void **>(&engine)), S_OK);
  CLanguage german(0x407);
  // The languages must be set before markers are asked for; without them CheckSegment answers
  // S_FALSE.
  engine->SetLanguages(german, german);
  // Repeats text and number of the odd member, as the marker positions refer to this target.
  CSegment segment(u"Open the file", u"Datei laden", 2);
  auto *heap = new iMallocHeap;
  ERROR_INFO ask{};
  ask.size = sizeof(ask);
  // Each flag announces a field that is filled in below: the group number, the allocator and the
  // list.
  ask.flags = ERRINFO_GROUP | ERRINFO_ALLOCATOR | ERRINFO_LIST;
  ask.errorGroup = odd.errorGroup;
  ask.allocator = heap;
  ask.list = holder->report;
  EXPECT_EQ(engine->CheckSegment(&segment.data, reinterpret_cast<IUnknown *>(&ask), nullptr), S_OK);
  ASSERT_EQ(ask.targetMarkCount, 1u);
  // "Datei " takes up positions 0 to 5, so the differing word starts at 6 and is the five letters
  // of "laden".
  EXPECT_EQ(ask.targetMarks[0].offset, 6);
  EXPECT_EQ(ask.targetMarks[0].length, 5);
  // The marks come from the allocator in the record and belong to the caller, so they are freed
  // through it before it is released.
  heap->Free(ask.targetMarks);
  heap->Release();
  delete holder;
  project->Release();
}

}  // namespace
