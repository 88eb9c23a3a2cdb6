// The module loaded by name runs over an XLIFF document read by the XLIFF filter module,
// with every check switched on, into the core's error list; the findings are read back
// through IErrorListReport. The run is the check run's call order over the filter's
// segments, classified by the real language objects.
#include <gtest/gtest.h>

#include <interfaces/importfilter.h>
#include <interfaces/plugin.h>
#include "errlist.h"
#include "streams/streammem.h"
#include "support.h"
#include "support/com_ptr.h"
#include "xml/xmldocument.h"

using namespace comptest;
using qvtest::Ptr;

namespace {

template <class I>
HRESULT FromModule(const WCHAR *name, REFIID riid, I **out) {
  HMODULE module = LoadLibraryW(name);
  if (!module) return E_FAIL;
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  if (!get) return E_FAIL;
  Ptr<IPlugIn> plugin;
  HRESULT hr = get(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&plugin));
  if (FAILED(hr)) return hr;
  return plugin->QueryInterface(riid, reinterpret_cast<void **>(out));
}

// The settings node of the check with every check switched on.
void LoadAllOn(IProcessSegments *check) {
  IQVXmlDocument *document = nullptr;
  ASSERT_EQ(NewXmlDocument(&document), S_OK);
  std::string xml = "<qvcomp>";
  const char *values[][2] = {
      {"comp_default_test", "1"},        {"comp_min_expansion_words", "1"},      {"comp_max_expansion_words", "1"},
      {"comp_min_exp_factor_words", "100"}, {"comp_max_exp_factor_words", "150"}, {"comp_min_length_words", "5"},
      {"comp_chk_target_length_words", "1"}, {"comp_target_length_words", "12"}, {"comp_empty_target_segment", "1"},
      {"comp_source_equal_target", "1"}, {"comp_ignore_tags", "1"},              {"omitted_transl_acronyms", "1"},
      {"omitted_transl_figures", "1"},   {"omitted_transl_untranslatable", "1"}, {"omitted_transl_partial_translation", "1"},
  };
  for (auto &v : values) xml += std::string("<val Name=\"") + v[0] + "\">" + v[1] + "</val>";
  xml += "</qvcomp>";
  IStream *stream = nullptr;
  CreateStreamOnMemory(nullptr, &stream);
  ULONG written = 0;
  stream->Write(xml.data(), static_cast<ULONG>(xml.size()), &written);
  LARGE_INTEGER zero{};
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
  page->SetObjects(0, nullptr);
  document->Release();
}

// One document through the check: the filter's segments with the class words of their
// languages (the filter's own marks kept).
void RunDocument(IImportFilter *filter, IProcessSegments *check, IErrorList *list, IParseTable *source,
                 IParseTable *target) {
  ASSERT_EQ(check->SetLanguages(source, target), S_OK);
  check->BeginFile(list, nullptr);
  ULONG count = 0;
  filter->GetSegmentCount(&count);
  Ptr<iMallocHeap> heap(new iMallocHeap);
  for (ULONG i = 0; i < count; ++i) {
    WCHAR *s = nullptr, *t = nullptr;
    DWORD *sm = nullptr, *tm = nullptr;
    ASSERT_EQ(filter->GetSegment(i, heap, &s, &sm, &t, &tm), S_OK);
    CSegment segment(source, target, s, t, sm, tm, i);
    segment.data.filter = filter;
    check->ProcessSegment(&segment.data);
    for (void *block : {static_cast<void *>(s), static_cast<void *>(t), static_cast<void *>(sm), static_cast<void *>(tm)})
      heap->Free(block);
  }
  check->EndFile(nullptr);
}

TEST(EndToEnd, FindingsOfAnXliffDocumentInTheErrorList) {
  Ptr<IProcessSegments> check;
  ASSERT_EQ(FromModule(u"QVCompleteCheck.dll", IID_IProcessSegments, &check.p), S_OK);
  Ptr<IImportFilter> filter;
  ASSERT_EQ(FromModule(u"QVXliffFilter.dll", IID_IImportFilter, &filter.p), S_OK);
  Ptr<IErrorListReport> report;
  ERRORLIST_CREATE create{1, 1};
  ASSERT_EQ(CreateErrorList(nullptr, &create, IID_IErrorListReport, reinterpret_cast<void **>(&report.p)), S_OK);
  iErrorList *list = ErrorListOf(report);
  auto *profile = new qvtest::FakeProfile;
  list->SetHost(profile);

  CHost *host = new CHost;
  Ptr<IPlugIn> plugin;
  ASSERT_EQ(check->QueryInterface(IID_IPlugIn, reinterpret_cast<void **>(&plugin)), S_OK);
  plugin->SetHost(static_cast<IEnumShareData *>(host));
  LoadAllOn(check);

  std::string path = QV_TEST_DATA "/PruefPlugins/QVCompleteCheck/complete.xlf";
  std::u16string wide(path.begin(), path.end());
  ASSERT_EQ(filter->SetLanguages(1033, 1031), S_OK);
  ASSERT_EQ(filter->Open(wide.c_str(), nullptr), S_OK);
  report->BeginFile(wide.c_str(), nullptr, filter);
  list->SetFileLanguages(1033, 1031);
  ASSERT_EQ(filter->BeginProcessing(report, nullptr), S_OK);
  ASSERT_EQ(check->BeginRun(report, nullptr), S_OK);
  RunDocument(filter, check, report, Language(1033), Language(1031));
  check->EndRun(nullptr);
  filter->EndProcessing(nullptr);
  list->Commit();

  ULONG count = 0;
  ASSERT_EQ(report->GetErrorCount(&count), S_OK);
  std::string findings;
  for (ULONG i = 0; i < count; ++i) {
    ERROR_INFO info{};
    info.size = sizeof(ERROR_INFO);
    ASSERT_EQ(report->GetError(i, &info), S_OK);
    findings += std::to_string(info.segment) + " " + Narrow(info.errorId ? info.errorId : u"") + " " +
                Narrow(info.value ? info.value : u"") + "\n";
    EXPECT_EQ(std::u16string(info.errorType ? info.errorType : u""), u"Completeness");
  }
  EXPECT_EQ(findings,
            "0 1.6.1.1 Press the red button to continue \xE2\x80\xA6\n"
            "1 1.6.1.2 This source text is clearly long \xE2\x80\xA6\n"
            "2 1.6.1.3 50% (6:3)\n"
            "3 1.6.1.4 166% (6:10)\n"
            "4 1.6.1.5 13:12 Words\n"
            "5 1.6.1.7 22% (2:9)\n");
  filter->Close();
  plugin->SetHost(nullptr);
  list->Clear(0);
  host->Release();
  profile->Release();
}

}  // namespace
