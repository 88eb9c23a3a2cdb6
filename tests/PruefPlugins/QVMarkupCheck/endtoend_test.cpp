// The module in the check driver: an XLIFF document whose tags are the filter's inline
// codes, and a TTX document checked or skipped by the "TagValidate.ini" beside a copy of
// the module.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <interfaces/importfilter.h>
#include <thread>
#include <win32/module.h>
#include "objects/module.h"
#include "errlist.h"
#include "processfiles.h"
#include "runfixture.h"
#include "streams/streammem.h"
#include "support.h"
#include "support/com_ptr.h"
#include "xml/xmldocument.h"

using namespace tagtest;
using qvtest::Ptr;

namespace {

// Runs the built check module together with an import filter module over whole documents in the
// check driver. CheckFromModule fetches the check from a loaded module, LoadAllOn feeds it
// settings through its property page interfaces, and RunDocument makes one run and turns the tag
// findings into text lines. One test compares the inline codes of an XLIFF document with the ini
// decision off; the other runs a TTX document against four ini contents.
HRESULT CheckFromModule(HMODULE module, IProcessSegments **out) {
  if (!module) return E_FAIL;
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  if (!get) return E_FAIL;
  Ptr<IPlugIn> plugin;
  // The module is asked with no particular class id and for IPlugIn directly, so the plug-in comes
  // back without a class factory in between.
  HRESULT hr = get(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&plugin));
  if (FAILED(hr)) return hr;
  // The query adds a reference for the caller, which keeps the object alive when the local pointer
  // releases its own.
  return plugin->QueryInterface(IID_IProcessSegments, reinterpret_cast<void **>(out));
}

// The settings node of the check with every report switch on.
void LoadAllOn(IProcessSegments *check, const char *extra = "") {
  IQVXmlDocument *document = nullptr;
  ASSERT_EQ(NewXmlDocument(&document), S_OK);
  // The extra text lands inside the same node, behind the switches. Keys that are absent keep
  // their fields, so a new check still compares inline codes only.
  std::string xml = std::string("<qvtag><val Name=\"tag_check_order\">1</val><val Name=\"tag_check_match\">1</val>"
                                "<val Name=\"tag_check_missing\">1</val><val Name=\"tag_check_names\">1</val>") +
                    extra + "</qvtag>";
  IStream *stream = nullptr;
  CreateStreamOnMemory(nullptr, &stream);
  ULONG written = 0;
  stream->Write(xml.data(), static_cast<ULONG>(xml.size()), &written);
  LARGE_INTEGER zero{};
  // Writing leaves the position at the end, and Load reads from the current position.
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
  IUnknown *objects[] = {document, node.p};
  ASSERT_EQ(page->SetObjects(2, objects), S_OK);
  Ptr<IPropertyValidate> validate;
  ASSERT_EQ(check->QueryInterface(IID_IPropertyValidate, reinterpret_cast<void **>(&validate)), S_OK);
  ASSERT_EQ(validate->LoadValues(), S_OK);
  // The values are in the check's own settings by now, so the page can drop the document and node
  // before they are released.
  page->SetObjects(0, nullptr);
  document->Release();
}

// One run of the driver over the document; the tag findings as "segment id value ranges"
// lines (the list reads both ranges back, so an empty one is left out).
std::string RunDocument(IProcessSegments *check, IImportFilter *filter, const std::u16string &path) {
  Ptr<IUnknown> languages(runtest::LanguageModule());
  auto *project = new runtest::CProject;
  project->docs.push_back(runtest::DOC{path});
  // Made outside the inner block because the list is read after the driver object is gone.
  auto *holder = new runtest::ListHolder(languages);
  {
    CProcessFiles files;
    IImportFilter *filters[] = {filter};
    files.SetImportFilters(filters, 1);
    IProcessSegments *checks[] = {check};
    files.SetCheckPlugins(checks, 1);
    files.StartProgress(nullptr, TRUE, nullptr);
    // The lambda captures locals by reference; that holds because join waits for the run before
    // the block ends.
    std::thread worker([&] { EXPECT_EQ(files.Run(project, holder->List(), TRUE), S_OK); });
    worker.join();
    files.StopProgress();
  }
  holder->list->Commit();
  ULONG count = 0;
  EXPECT_EQ(holder->report->GetErrorCount(&count), S_OK);
  std::string findings;
  for (ULONG i = 0; i < count; ++i) {
    ERROR_INFO info{};
    // The structure states its own size, so this is set before the call that fills it.
    info.size = sizeof(ERROR_INFO);
    EXPECT_EQ(holder->report->GetError(i, &info), S_OK);
    // The filter's own findings are not this check's.
    if (std::u16string(info.errorType ? info.errorType : u"") != u"Tag") continue;
    // Null strings are replaced by empty ones first, since a string must not be built from a null
    // pointer.
    findings += std::to_string(info.segment) + " " + Narrow(info.errorId ? info.errorId : u"") + " " +
                Narrow(info.value ? info.value : u"");
    // An empty range is left out of the line, so a missing tag shows only its s: part and an extra
    // one only its t: part.
    if (info.sourceEnd > info.sourceStart)
      findings += " s:" + std::to_string(info.sourceStart) + "-" + std::to_string(info.sourceEnd);
    if (info.targetEnd > info.targetStart)
      findings += " t:" + std::to_string(info.targetStart) + "-" + std::to_string(info.targetEnd);
    findings += "\n";
  }
  delete holder;
  project->Release();
  return findings;
}

TEST(EndToEnd, InlineCodesOfAnXliffDocumentAreCompared) {
  runtest::BindCoreTexts();
  Ptr<IProcessSegments> check;
  ASSERT_EQ(CheckFromModule(LoadLibraryW(u"QVMarkupCheck.dll"), &check.p), S_OK);
  Ptr<IImportFilter> filter(runtest::XliffFilter());
  ASSERT_TRUE(filter.p);
  CHost *host = new CHost;
  Ptr<IPlugIn> plugin;
  ASSERT_EQ(check->QueryInterface(IID_IPlugIn, reinterpret_cast<void **>(&plugin)), S_OK);
  plugin->SetHost(static_cast<IClassFactory *>(host));
  // With the ini decision on, a module without a "TagValidate.ini" beside it would skip the
  // document and the list would stay empty.
  LoadAllOn(check, "<val Name=\"use_tagvalidate_ini\">0</val>");

  std::string path = QV_TEST_DATA "/PruefPlugins/QVMarkupCheck/tags.xlf";
  // Segments count from 0. In segment 0 the source has <b> at 8 and </b> at 15, while the target
  // has </b> at 5 and <b> at 11, so both are reported for their order.
  EXPECT_EQ(RunDocument(check, filter, std::u16string(path.begin(), path.end())),
            "0 1.8.1.2 <b> s:8-11 t:11-14\n"
            "0 1.8.1.2 </b> s:15-19 t:5-9\n"
            "1 1.8.1.3 <br/> s:5-10\n"
            "2 1.8.1.1 <hr/> t:7-12\n"
            "3 1.8.1.4 <b> s:0-3 t:0-3\n"
            "3 1.8.1.4 </b> s:7-11 t:10-14\n");
  plugin->SetHost(nullptr);
  host->Release();
}

TEST(EndToEnd, TagValidateIniBesideTheModuleDecidesForATtxDocument) {
  runtest::BindCoreTexts();
  std::filesystem::path folder = qvtest::HomeFolder("markup_run");
  WCHAR own[520] = {};
  GetModuleFileNameW(LoadLibraryW(u"QVMarkupCheck.dll"), own, 520);
  std::u16string ownPath(own);
  std::filesystem::path copy = folder / "QVMarkupCheck.dll";
  // The ini file is looked for beside the module, so a copy in the test's own folder lets the test
  // rewrite that file without touching the build folder. A copy left by an earlier run is
  // overwritten, as copy_file would otherwise fail.
  std::filesystem::copy_file(std::string(ownPath.begin(), ownPath.end()), copy,
                             std::filesystem::copy_options::overwrite_existing);
  std::string copyText = copy.string();
  // Loading by full path gives the copy as a module of its own, whose file name leads to the test
  // folder.
  HMODULE module = LoadLibraryW(std::u16string(copyText.begin(), copyText.end()).c_str());
  ASSERT_NE(module, nullptr);
  Ptr<IProcessSegments> check;
  ASSERT_EQ(CheckFromModule(module, &check.p), S_OK);
  Ptr<IImportFilter> filter(runtest::ImportFilterOf(u"QVTtxFilter.dll"));
  ASSERT_TRUE(filter.p);
  CHost *host = new CHost;
  Ptr<IPlugIn> plugin;
  ASSERT_EQ(check->QueryInterface(IID_IPlugIn, reinterpret_cast<void **>(&plugin)), S_OK);
  plugin->SetHost(static_cast<IClassFactory *>(host));
  LoadAllOn(check);

  std::filesystem::path document = folder / "doc.ttx";
  // The temporary stream closes at the end of this statement, so the file is complete before a run
  // opens it. The source reads "Make <b>it</b>", which puts the tags at 5-8 and 10-14; the target
  // has none, so both are missing.
  std::ofstream(document, std::ios::binary)
      << "<TRADOStag Version=\"2.0\"><FrontMatter><UserSettings DataType=\"RTF\" SourceLanguage=\"EN-US\" "
         "TargetLanguage=\"DE-DE\"/></FrontMatter><Body><Raw><Tu><Tuv Lang=\"EN-US\">Make "
         "<ut>&lt;b&gt;</ut>it<ut>&lt;/b&gt;</ut></Tuv><Tuv Lang=\"DE-DE\">Mach es</Tuv></Tu></Raw></Body></TRADOStag>";
  std::string documentText = document.string();
  std::u16string documentPath(documentText.begin(), documentText.end());
  // A suffix entry beats the general *.* entry, a data type set to 0 skips a document whose suffix
  // is on, and a suffix set to 0 skips it without a data type entry.
  const struct {
    const char *ini;
    const char *findings;
  } kRuns[] = {
      {"[Extension]\n*.*=0\n*.TTX=1\n", "0 1.8.1.3 <b> s:5-8\n0 1.8.1.3 </b> s:10-14\n"},
      {"[Extension]\n*.TTX=1\n[DataType]\nRTF=0\n", ""},
      {"[Extension]\n*.TTX=0\n", ""},
      {"[Extension]\n*.TTX=1\n[DataType]\nRTF=1\n", "0 1.8.1.3 <b> s:5-8\n0 1.8.1.3 </b> s:10-14\n"},
  };
  for (const auto &run : kRuns) {
    // The ini changes between runs while the check object stays the same, so a decision kept from
    // an earlier run would fail here.
    std::ofstream(folder / "TagValidate.ini", std::ios::binary) << run.ini;
    EXPECT_EQ(RunDocument(check, filter, documentPath), run.findings) << run.ini;
  }
  plugin->SetHost(nullptr);
  host->Release();
}

}  // namespace
