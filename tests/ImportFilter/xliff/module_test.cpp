// The module QVXliffFilter: scoring, texts and error ids, prefetching, the XLIFF 1.2
// export, the check driver's call order on a sample, and a script that creates the filter
// by its ProgID.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdlib>
#include <set>
#include <interfaces/language.h>
#include "../ttx/support.h"
#include "objects/module.h"
#include "support.h"
#include "support/test_names.h"
#include "xmlfile.h"

using namespace xlftest;
using ttxtest::CRecordingList;

namespace {

// One row of the scoring table. For a refused path, score holds the preset of -3 that the test
// puts in beforehand, because the call is expected to leave the value alone.
struct ScoreCase {
  const char *name;
  const char16_t *path;
  HRESULT result;
  LONG score;
  bool sdlxliff;
};

class Score : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(Score, ByExtension) {
  const ScoreCase &c = GetParam();
  FilterHolder f;
  // The preset differs from the score of an accepted path, 1, so the S_FALSE rows show that a
  // refusal does not write to the out parameter.
  LONG score = -3;
  EXPECT_EQ(f.Import()->CanOpen(c.path, &score), c.result);
  EXPECT_EQ(score, c.score);
  // Nothing has been opened at this point: CanOpen by itself sets the mark for an sdlxliff path.
  EXPECT_EQ(f->SdlxliffOpened(), c.sdlxliff);
}

// The text after the last dot decides, in either case: b.docx.SdlXliff is accepted by its final
// part, while b.xlf.bak is refused although xlf occurs in it. A path with no dot is compared as a
// whole, so the bare name xlf scores 1.
INSTANTIATE_TEST_SUITE_P(Paths, Score,
                         ::testing::Values(ScoreCase{"xlf", u"/a/b.xlf", S_OK, 1, false},
                                           ScoreCase{"upper_case_XLF", u"/a/b.XLF", S_OK, 1, false},
                                           ScoreCase{"sdlxliff", u"/a/b.docx.SdlXliff", S_OK, 1, true},
                                           ScoreCase{"xml", u"/a/b.xml", S_FALSE, -3, false},
                                           ScoreCase{"no_dot_compared_whole", u"xlf", S_OK, 1, false},
                                           ScoreCase{"xlf_bak", u"b.xlf.bak", S_FALSE, -3, false},
                                           ScoreCase{"xliff", u"/a/strings.json.xliff", S_OK, 1, false},
                                           ScoreCase{"upper_case_XLIFF", u"/a/b.XLIFF", S_OK, 1, false},
                                           ScoreCase{"xliff_bak", u"b.xliff.bak", S_FALSE, -3, false}),
                         qvtest::ByName);

// Walks the error ids by index until the first answer other than S_OK, then probes ids and indexes
// outside that list, and finally the file filter, class id, order and capabilities.
TEST(Module, ErrorIdsTextsAndFileFilter) {
  FilterHolder f;
  auto *info = static_cast<IPluginInfoEx *>(f.filter);
  std::string ids;
  WCHAR buffer[64];
  for (ULONG i = 0;; ++i) {
    // The size goes in as the capacity of the buffer and comes back as the length of the text
    // without its terminator, so it has to be set again before each call.
    ULONG size = 64;
    if (info->GetErrorId(i, buffer, &size) != S_OK) break;
    ids += (ids.empty() ? "" : ",") + Narrow(std::u16string(buffer, size));
  }
  EXPECT_EQ(ids, "2.2.1.3,2.2.1.4,2.2.1.5,2.2.2.4");
  ULONG size = 64;
  // Four ids occupy the indexes 0 to 3, so 4 is the first index past the end.
  EXPECT_EQ(info->GetErrorId(4, buffer, &size), E_INVALIDARG);
  size = 64;
  ASSERT_EQ(info->GetErrorText(u"2.2.1.4", buffer, &size), S_OK);
  EXPECT_EQ(Narrow(std::u16string(buffer, size)), "target missing ref tag");
  size = 64;
  // An id outside the list gets different codes from the two methods: E_FAIL when its text is
  // asked for, E_INVALIDARG when its enabled state is.
  EXPECT_EQ(info->GetErrorText(u"2.2.1.2", buffer, &size), E_FAIL);
  int enabled = 0;
  EXPECT_EQ(info->IsErrorEnabled(u"2.2.1.2", &enabled), E_INVALIDARG);
  EXPECT_EQ(info->IsErrorEnabled(u"2.2.1.5", &enabled), S_OK);
  EXPECT_EQ(enabled, 1);

  iMallocHeap heap;
  WCHAR *text = nullptr;
  ULONG length = 0;
  LONG index = 0;
  ASSERT_EQ(f.Import()->GetFileFilter(&heap, &text, &length, &index), S_OK);
  // The literal contains nulls, so its length of 26 is given explicitly: 9 characters, a null, 13
  // characters of patterns and three nulls. The reported length is 25, one less, so the comparison
  // also reads the null that lies just past it.
  EXPECT_EQ(std::u16string(text, length + 1), std::u16string(u"XLF files\0*.XLF;*.XLIFF\0\0\0", 26));
  EXPECT_EQ(length, 25u);
  EXPECT_EQ(index, -1);
  // The text was allocated from the heap passed in, and the caller frees it through that same
  // heap.
  heap.Free(text);
  EXPECT_EQ(f.Import()->GetFileFilter(nullptr, &text, &length, &index), E_INVALIDARG);

  CLSID clsid{};
  EXPECT_EQ(static_cast<IPersist *>(f.filter)->GetClassID(&clsid), S_OK);
  // A GUID in braces takes 38 characters, and the terminator makes 39.
  WCHAR clsidText[39];
  StringFromGUID2(clsid, clsidText, 39);
  EXPECT_EQ(Narrow(clsidText), "{A53142BB-48B0-4A99-828F-A768962B4401}");
  LONG order = 0;
  EXPECT_EQ(static_cast<IPlugIn *>(f.filter)->GetOrder(&order), E_NOTIMPL);
  // The order is filled in even though the call answers E_NOTIMPL, so a caller that reads the
  // value after the failure gets 1000.
  EXPECT_EQ(order, 1000);
  auto *capabilities = static_cast<IImportCapabilities *>(f.filter);
  EXPECT_EQ(capabilities->Supports(IID_IExportFilter), S_OK);
  // Supports answers E_NOTIMPL for IImportSave although the filter has that interface: the
  // CopyFrom tests in restore_test.cpp call it through a cast.
  EXPECT_EQ(capabilities->Supports(IID_IImportSave), E_NOTIMPL);
}

TEST(Module, PrefetchFlags) {
  FilterHolder f;
  std::u16string path = PathText(WriteFile("prefetch.xlf", Document("<trans-unit><source>s</source></trans-unit>")));
  auto *prefetch = static_cast<IImportFilterPrefetch *>(f.filter);
  // Of the values tried, 3 and 0 are rejected, 1 is accepted but leaves the file closed, and 5
  // opens it. IsOpenFile tells the last two apart.
  EXPECT_EQ(prefetch->Prefetch(3, path.c_str()), E_INVALIDARG);
  EXPECT_EQ(prefetch->Prefetch(0, path.c_str()), E_INVALIDARG);
  EXPECT_EQ(prefetch->Prefetch(1, path.c_str()), S_FALSE);
  EXPECT_EQ(f.Import()->IsOpenFile(path.c_str()), S_FALSE);
  EXPECT_EQ(prefetch->Prefetch(5, path.c_str()), S_OK);
  EXPECT_EQ(f.Import()->IsOpenFile(path.c_str()), S_OK);
  // A file that cannot be found is answered with S_FALSE, which SUCCEEDED would take for success;
  // callers have to compare with S_OK.
  EXPECT_EQ(prefetch->Prefetch(5, u"/no/such/file.xlf"), S_FALSE);
}

// ---- the export ------------------------------------------------------------------------

TEST(Export, UnitsBySideAndKey) {
  // Goes through the states of an export: outside one EndExport fails, inside one a second
  // BeginExport fails, and text is refused until the languages have been set.
  FilterHolder f;
  IExportFilter *exporter = nullptr;
  ASSERT_EQ(f->QueryInterface(IID_IExportFilter, reinterpret_cast<void **>(&exporter)), S_OK);
  EXPECT_EQ(exporter->EndExport(), E_FAIL);
  ASSERT_EQ(exporter->BeginExport(), S_OK);
  EXPECT_EQ(exporter->BeginExport(), E_FAIL);
  // This text is refused and must leave no trace, which the segment list at the end confirms.
  EXPECT_EQ(exporter->AddExportText(0, 1, u"early", -1), E_FAIL);
  EXPECT_EQ(exporter->SetExportLanguage(0, u"en", 9), S_OK);
  EXPECT_EQ(exporter->SetExportLanguage(1, u"de", 7), S_OK);
  // The length is either a count of characters or -1 for a null-terminated text. The second
  // argument is the key that joins a source and a target in one unit.
  EXPECT_EQ(exporter->AddExportText(0, 5, u"Hello", 5), S_OK);
  EXPECT_EQ(exporter->AddExportText(1, 5, u"Hallo", -1), S_OK);
  EXPECT_EQ(exporter->AddExportText(0, 6, u"A", -1), S_OK);
  // A second text for the same side and key replaces the first, so unit 6 ends up with B rather
  // than A.
  EXPECT_EQ(exporter->AddExportText(0, 6, u"B", -1), S_OK);
  // Key 5 returns after key 6 and starts a new unit instead of changing the earlier one. The five
  // calls therefore give three segments: Hello with Hallo, B without a target, and again without a
  // target.
  EXPECT_EQ(exporter->AddExportText(0, 5, u"again", -1), S_OK);
  EXPECT_EQ(exporter->ExportReserved1(), E_NOTIMPL);
  std::u16string path = PathText(WriteFile("during.xlf", Document("")));
  // While an export is running, the filter refuses both to open another file and to close, so the
  // document being built cannot be replaced halfway.
  EXPECT_EQ(f.Import()->Open(path.c_str(), nullptr), E_FAIL);
  EXPECT_EQ(f.Import()->Close(), E_FAIL);
  EXPECT_EQ(exporter->EndExport(), S_OK);
  // The same call gave E_NOTIMPL during the export, so its answer depends on whether an export is
  // running.
  EXPECT_EQ(exporter->ExportReserved1(), E_FAIL);
  std::string saved = Saved(f.filter);
  EXPECT_NE(saved.find("<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">"), std::string::npos)
      << saved;
  EXPECT_NE(saved.find("datatype=\"text/text\""), std::string::npos);
  EXPECT_NE(saved.find("source-language=\"en\""), std::string::npos);
  EXPECT_NE(saved.find("target-language=\"de\""), std::string::npos);
  // A second filter reads the saved bytes, so the comparison covers what was written and not what
  // the exporting filter still holds in memory.
  FilterHolder reread;
  ASSERT_EQ(OpenBytes(reread, "exported.xlf", saved), S_OK);
  EXPECT_EQ(AllSegments(reread.Import()), "Hello|Hallo;B|;again|");
  // Gives back the reference that QueryInterface added, while the holder still keeps the filter
  // alive.
  exporter->Release();
}

TEST(Export, WithoutLanguagesTheFileHasNone) {
  FilterHolder f;
  auto *exporter = static_cast<IExportFilter *>(f.filter);
  ASSERT_EQ(exporter->BeginExport(), S_OK);
  EXPECT_EQ(exporter->EndExport(), S_OK);
  std::string saved = Saved(f.filter);
  // Checked first so that the next expectation cannot pass merely because the output is empty. The
  // search for -language covers the source and the target attribute together.
  EXPECT_NE(saved.find("<file"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("-language"), std::string::npos) << saved;
}

// ---- the check driver's order on a sample ---------------------------------------------

IResolveLanguage *LanguageHost() {
  // The library is not unloaded here, because the code of the returned object lives in it. The
  // caller owns one reference to that object.
  HMODULE module = LoadLibraryW(u"QVLanguage.dll");
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  IResolveLanguage *host = nullptr;
  // The entry point is asked for IResolveLanguage directly with a null class id, without a class
  // factory in between. If that fails, the host stays null and the caller's assertion reports it.
  if (get) get(GUID_NULL, IID_IResolveLanguage, reinterpret_cast<void **>(&host));
  return host;
}

TEST(CheckRun, SampleWithMrkSegmentsAndDefinitions) {
  // Creates the filter through the module's class factory and then calls it in the order of a
  // check run: score, languages, open, count, parsers, begin, segments, end.
  HMODULE module = FilterModule();
  ASSERT_NE(module, nullptr);
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  ASSERT_NE(get, nullptr);
  IClassFactory *factory = nullptr;
  ASSERT_EQ(get(CLSID_QVXliffFilter, IID_IClassFactory, reinterpret_cast<void **>(&factory)), S_OK);
  IImportFilter *filter = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IImportFilter, reinterpret_cast<void **>(&filter)), S_OK);
  factory->Release();

  // Joining the empty u literal with the narrow macro makes the whole concatenated literal UTF-16.
  std::u16string path = u"" QV_TEST_DATA "/corpus/xliff/TS09-12-Test01.xlf";
  LONG score = 0;
  ASSERT_EQ(filter->CanOpen(path.c_str(), &score), S_OK);
  EXPECT_EQ(filter->SetLanguages(0x409, 0x407), S_OK);
  ASSERT_EQ(filter->Open(path.c_str(), nullptr), S_OK);
  ULONG count = 0;
  ASSERT_EQ(filter->GetSegmentCount(&count), S_OK);
  IImportSegmentInfo *info = nullptr;
  ASSERT_EQ(filter->QueryInterface(IID_IImportSegmentInfo, reinterpret_cast<void **>(&info)), S_OK);
  IResolveLanguage *host = LanguageHost();
  ASSERT_NE(host, nullptr);
  LCID source = 0, target = 0;
  // The sample names its languages "en" and "de", which the language list does not hold:
  // the driver falls back to the project's languages.
  EXPECT_EQ(filter->GetLanguages(host, &source, &target), S_FALSE);
  EXPECT_EQ(source, 0u);
  EXPECT_EQ(target, 0u);
  host->Release();
  EXPECT_EQ(filter->SetParsers(nullptr, nullptr), S_OK);
  // The list is reference counted and is released at the end of the test, after its entries have
  // been examined.
  auto *list = new CRecordingList;
  ASSERT_EQ(filter->BeginProcessing(static_cast<IErrorList *>(list), nullptr), S_OK);

  iMallocHeap heap;
  ULONG read = 0, mrkSegments = 0, contextMatches = 0, answeredMatch = 0;
  auto *nodes = static_cast<IImportSegmentInfo2 *>(nullptr);
  filter->QueryInterface(IID_IImportSegmentInfo2, reinterpret_cast<void **>(&nodes));
  // The loop stops at the first index that is refused, so read ends as the number of segments
  // delivered and is compared with GetSegmentCount below.
  for (;; ++read) {
    WCHAR *s = nullptr, *t = nullptr;
    DWORD *sw = nullptr, *tw = nullptr;
    if (filter->GetSegment(read, &heap, &s, &sw, &t, &tw) != S_OK) break;
    ASSERT_NE(sw, nullptr);
    ASSERT_NE(tw, nullptr);
    // The two texts and the two attribute arrays come from the caller's heap and are freed one by
    // one.
    for (void *block : {static_cast<void *>(s), static_cast<void *>(t), static_cast<void *>(sw),
                        static_cast<void *>(tw)})
      heap.Free(block);
    for (DWORD id : {2u, 3u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 19u, 20u}) {
      int32_t value = 0;
      ULONG size = 4;
      HRESULT hr = info->GetProperty(read, id, &value, &size);
      // For property 2 an answer is enough to be counted, while property 14 must also have a value
      // other than zero.
      if (id == 2 && hr == S_OK) ++answeredMatch;
      if (id == 14 && hr == S_OK && value) ++contextMatches;
    }
    IQVXmlNode *node = nullptr;
    // A segment may have no node here and is then skipped. Where there is one, its element name
    // shows whether the segment comes from an mrk.
    if (nodes->GetNode(1, read, IID_IQVXmlNode, reinterpret_cast<void **>(&node)) == S_OK) {
      WCHAR name[16];
      ULONG size = 16;
      if (SUCCEEDED(node->GetName(name, &size)) && std::u16string(name) == u"mrk") ++mrkSegments;
      node->Release();
    }
  }
  EXPECT_EQ(filter->EndProcessing(nullptr), S_OK);
  EXPECT_EQ(read, count);
  EXPECT_EQ(mrkSegments, 19u);
  EXPECT_GE(answeredMatch, 1u);
  EXPECT_GE(contextMatches, 1u);
  // The same four ids that the test of the error ids expects; a new id has to be added in both
  // places.
  std::set<std::string> known{"2.2.1.3", "2.2.1.4", "2.2.1.5", "2.2.2.4"};
  for (const auto &entry : list->entries) {
    EXPECT_TRUE(known.count(Narrow(entry.id))) << Narrow(entry.id);
    EXPECT_GE(entry.segment, 0);
    EXPECT_LT(static_cast<ULONG>(entry.segment), count);
  }
  // The totals go into the test report without being checked, apart from the segment count
  // compared above.
  RecordProperty("segments", std::to_string(count));
  RecordProperty("findings", std::to_string(list->entries.size()));
  list->Release();
  nodes->Release();
  info->Release();
  filter->Release();
}

// ---- a script creates the filter by its ProgID -----------------------------------------

TEST(Script, OpensTheSampleByProgId) {
  // The script runs in another process and finds the class by its ProgID, so the module has to be
  // registered before cscript starts.
  HMODULE module = FilterModule();
  ASSERT_NE(module, nullptr);
  auto registerServer = ProcAs<PFN_DLLREGISTERSERVER>(GetProcAddress(module, "DllRegisterServer"));
  ASSERT_NE(registerServer, nullptr);
  ASSERT_EQ(registerServer(), S_OK);
  std::filesystem::path dir = qvtest::HomeFolder("xliffscript");
  // The temporary stream is destroyed at the end of this statement, which writes out and closes
  // the script before the command below reads it.
  std::ofstream(dir / "open.js") << "var f = new ActiveXObject(\"Quorvix.QVXliffFilter\");\n"
                                    "var ok = f.OpenFile(\"" QV_TEST_DATA "/corpus/xliff/SF-12-Test01.xlf\");\n"
                                    "var s = f.Segments;\n"
                                    "WScript.Echo(ok, s.length, s.Source(0));\n";
  std::string command = "cd '" + dir.string() + "' && '" QV_BIN_DIR "/cscript' //nologo open.js > out.txt 2> err.txt";
  int status = std::system(command.c_str());
  // The status of std::system is encoded: the exit code may be taken from it after WIFEXITED has
  // confirmed a normal end.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadBytes(dir / "err.txt");
  std::string out = ReadBytes(dir / "out.txt");
  // Echo separates its values with spaces. Searching from position 2 skips the space after the
  // first value, so the part compared is 1 for the opened file and 1918 for the segments; the text
  // of the first segment is left out.
  EXPECT_EQ(out.substr(0, out.find(' ', 2)), "1 1918") << out << ReadBytes(dir / "err.txt");
  RecordProperty("first", out);
}

}  // namespace

namespace {
// ---- the settings values ----------------------------------------------------------------

TEST(Settings, WrittenAndReadBackInTheSection) {
  IQVXmlDocument *doc = nullptr;
  ASSERT_EQ(NewXmlDocument(&doc), S_OK);
  IQVXmlNode *root = nullptr, *section = nullptr, *empty = nullptr;
  ASSERT_EQ(doc->GetRoot(&root), S_OK);
  ASSERT_EQ(doc->CreateElement(u"qvxlfi", root, &section), S_OK);
  ASSERT_EQ(doc->CreateElement(u"other", root, &empty), S_OK);
  {
    FilterHolder f;
    // False differs from the value used when nothing is stored, so reading it back shows that the
    // section was really read.
    f->SetRefTagSettings(false, true);
    f->OnSaveValues(doc, section);
  }
  FilterHolder g;
  g->OnLoadValues(doc, section);
  EXPECT_FALSE(g->ValidateRefTags());
  EXPECT_TRUE(g->OneErrorRefTags());
  // Missing values count as 1.
  g->OnLoadValues(doc, empty);
  // The filter held false until this second load, so a missing value resets the setting instead of
  // keeping the old one.
  EXPECT_TRUE(g->ValidateRefTags());
  EXPECT_TRUE(g->OneErrorRefTags());
  empty->Release();
  section->Release();
  root->Release();
  doc->Release();
}

TEST(Settings, PageTemplateAndTitle) {
  FilterHolder f;
  DWORD size = 0;
  EXPECT_NE(f->GetTemplate(&size), nullptr);
  EXPECT_GT(size, 0u);
  WCHAR title[64];
  f->GetTitle(title, 64, nullptr);
  EXPECT_EQ(Narrow(title), "XLF import");
  VARIANT name;
  // VariantClear looks at the type field, so the variant has to be initialised before use;
  // clearing it at the end frees the string.
  VariantInit(&name);
  DISPPARAMS none{};
  ASSERT_EQ(f->MemberName(0, &none, &name), S_OK);
  EXPECT_EQ(Narrow(name.bstrVal), "XLF import");
  VariantClear(&name);
}

TEST(Edit, RecordsAndIndexes) {
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, "records.xlf", Document("<trans-unit><source>s</source></trans-unit>")), S_OK);
  // The presets 7 and 9 differ from the values expected below, so a field that is not written
  // makes the test fail.
  uint32_t record[32] = {7, 7};
  record[24] = 9;
  EXPECT_EQ(f.Edit()->GetSegmentRecord(0, reinterpret_cast<SEGMENT_STYLE *>(record)), S_OK);
  EXPECT_EQ(record[0], 0u);
  // Record indexes reach further than segment indexes: with a single unit, record 1 exists and
  // record 2 is refused, while GetCoded already refuses segment 1.
  EXPECT_EQ(f.Edit()->GetSegmentRecord(1, reinterpret_cast<SEGMENT_STYLE *>(record)), S_OK);
  EXPECT_EQ(record[0], 256u);
  EXPECT_EQ(record[24], 255u);
  EXPECT_EQ(f.Edit()->GetSegmentRecord(2, reinterpret_cast<SEGMENT_STYLE *>(record)), E_INVALIDARG);
  HRESULT hr = S_OK;
  GetCoded(f.Edit(), 1, &hr);
  EXPECT_EQ(hr, E_INVALIDARG);
  Coded coded = GetCoded(f.Edit(), 0, &hr);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(coded.target.size(), 0u);
  // A unit without a target has an empty text but still four attribute values, all zero, so the
  // attributes are not counted by the characters of the text.
  EXPECT_EQ(coded.targetAttributes, std::vector<DWORD>(4, 0));
}
}  // namespace

namespace {
TEST(Settings, PageShowsAndTakesTheValues) {
  FilterHolder f;
  f->SetRefTagSettings(false, true);
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 500, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(parent, nullptr);
  RECT area{0, 0, 480, 200};
  auto *page = static_cast<IPropertyPage *>(f.filter);
  ASSERT_EQ(page->Activate(parent, &area, FALSE), S_OK);
  HWND window = nullptr;
  ASSERT_EQ(static_cast<IOleWindow *>(f.filter)->GetWindow(&window), S_OK);
  f->FillControls(window);
  // Box 103 shows the first of the two settings and box 104 the second.
  EXPECT_EQ(IsDlgButtonChecked(window, 103), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(IsDlgButtonChecked(window, 104), static_cast<UINT>(BST_CHECKED));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, 101)));
  // Both boxes are turned to the opposite state, so each setting has to change for the checks
  // after ReadControls to pass.
  CheckDlgButton(window, 103, BST_CHECKED);
  CheckDlgButton(window, 104, BST_UNCHECKED);
  f->ReadControls(window);
  EXPECT_TRUE(f->ValidateRefTags());
  EXPECT_FALSE(f->OneErrorRefTags());
  // The page's window is a child of the parent, so the page is deactivated before the parent is
  // destroyed.
  page->Deactivate();
  DestroyWindow(parent);
}
}  // namespace
