// Broken, foreign and missing documents checked through the driver with every XML-based
// filter module and the memory text filter loaded by name: each gets one import error 2.2.2.1 whose message is the
// reason and whose value names the file (and the filter's detail after it), and nothing of
// it is checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <win32/module.h>
#include "fakes.h"
#include "processfiles.h"
#include "runfixture.h"
#include "support/test_env.h"
#include "support/test_names.h"

using namespace runtest;

namespace {

// The values index both kModules and the loaded filters. kByScore shares its value with
// kFilterCount, one past the last filter, so it has to be tested for before a value is used as an
// index.
enum Filter { kXliff, kSdlXliff, kMxliff, kAcross, kTtx, kNxt, kTmx, kMemory, kFilterCount, kByScore = kFilterCount };
// The order must match the enum above, or a case would name the wrong filter.
const char16_t *const kModules[kFilterCount] = {u"QVXliffFilter.dll",   u"QVSdlXliffFilter.dll",
                                                u"QVMxliffFilter.dll",  u"QVAcrossXliffFilter.dll",
                                                u"QVTtxFilter.dll",     u"QVNxtFilter.dll",
                                                u"QVTmxFilter.dll",     u"QVMemoryFilter.dll"};

std::string ReadBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first half of a sample document (an even number of bytes, for UTF-16), of the demo
// project unless a folder under the source tree is named.
std::string FirstHalf(const char *sample, const char *folder = "examples/demo/") {
  std::string whole = ReadBytes(std::string(QV_SOURCE_DIR "/") + folder + sample);
  // The integer division comes first, which makes the result even and at most half the size: 10
  // bytes give 10 / 4 * 2 = 4. An odd cut would split a UTF-16 unit.
  return whole.substr(0, whole.size() / 4 * 2);
}

// Puts depth nested <g> elements into one source and closes every one of them, so the document is
// well-formed and its depth is the only reason left to refuse it.
std::string DeepG(int depth) {
  std::string open, close;
  for (int i = 0; i < depth; ++i) open += "<g id=\"" + std::to_string(i) + "\">";
  for (int i = 0; i < depth; ++i) close += "</g>";
  return "<?xml version=\"1.0\"?><xliff version=\"1.2\"><file source-language=\"en-US\" target-language=\"de-DE\">"
         "<body><trans-unit id=\"1\"><source>" +
         open + "x" + close + "</source><target>y</target></trans-unit></body></file></xliff>";
}

// The <meta> element is left open, as HTML allows and XML does not. The expected reason is still
// the wrong root element, so the root has to be judged before that fault counts. This string and
// those below must stay above kCases, which copies them while it is being initialised.
const std::string kHtmlPage =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Backup</title></head>"
    "<body><p>Back up now</p></body></html>\n";
// Used whole as the target file of a pair, and cut in half as a broken source file.
const std::string kTransit = "<Transit><Body><Seg SegID=\"1\">x</Seg></Body></Transit>";
// Well-formed and with the root element the XLIFF filters ask for, so the version is what they
// have to refuse.
const std::string kXliff20 =
    "<?xml version=\"1.0\"?><xliff xmlns=\"urn:oasis:names:tc:xliff:document:2.0\" version=\"2.0\" srcLang=\"en-US\" "
    "trgLang=\"de-DE\"><file id=\"f1\"><unit id=\"u1\"><segment><source>Hello</source><target>Hallo</target>"
    "</segment></unit></file></xliff>";
const char kXliff20Detail[] = "The <xliff> document is of version 2.0; this filter reads version 1.x";

// The contents come from a function, so samples are read and large documents built when the case
// runs and not when the table is set up. The three texts at the end are those the test joins into
// the expected entry.
struct RefusalCase {
  const char *name;
  Filter filter;                       // the filter the project names; kByScore: none named
  const char *file;                    // the document under the case's folder
  std::function<std::string()> bytes;  // its contents; null: nothing is written there
  const char *partner;                 // a pair's target file (written as a Transit file), or null
  const char *message;                 // the error's message: the reason
  const char *detail;                  // after "<path>: " in the value; null: the value is the path
};

void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

// The returned function keeps its own copy of the text; a reference would dangle once Bytes has
// returned.
auto Bytes(std::string text) {
  return [text] { return text; };
}

// With kByScore the project names no filter and the driver has to find one among those loaded; the
// other cases fix it by class. The same fault can have another reason by file type: text without
// markup is "The file holds no XML document" as .xlf but "Encoding" as .ttx. Without a detail the
// expected value is the bare path, as for mismatched end tags. For folder.xlf the test creates a
// folder of that name, which exists but cannot be read as a file.
const RefusalCase kCases[] = {
    {"ManualXlfCutInHalf", kByScore, "manual.xlf", [] { return FirstHalf("manual.xlf"); }, nullptr,
     "The document is incomplete", "The file ends before all its elements are closed"},
    {"EmptyXlf", kByScore, "empty.xlf", Bytes(""), nullptr, "The file holds no XML document", nullptr},
    {"TextWithoutMarkupAsXlf", kByScore, "words.xlf", Bytes("just words\n"), nullptr,
     "The file holds no XML document", nullptr},
    {"HtmlPageAsXlf", kByScore, "page.xlf", Bytes(kHtmlPage), nullptr, "Wrong root element",
     "The root element is <html>; this filter reads <xliff> documents"},
    {"TagCutOffAsXlf", kByScore, "oops.xlf", Bytes("<xliff><oops"), nullptr, "The document is incomplete",
     "The file ends before all its elements are closed"},
    {"DeeplyNestedG", kByScore, "deep.xlf", [] { return DeepG(100000); }, nullptr,
     "The document is nested too deeply", "Its elements are nested more than 2000 levels deep"},
    {"TtxCutInHalf", kByScore, "quickstart.html.ttx", [] { return FirstHalf("quickstart.html.ttx"); }, nullptr,
     "The document is incomplete", "The file ends before all its elements are closed"},
    {"TtxWithoutMarkup", kByScore, "words.ttx", Bytes("plain text without any markup"), nullptr, "Encoding",
     "Wrong file encoding"},
    {"ForeignRootForXliff", kXliff, "a.xlf", Bytes("<?xml version=\"1.0\"?><TRADOStag Version=\"2.0\"/>"), nullptr,
     "Wrong root element", "The root element is <TRADOStag>; this filter reads <xliff> documents"},
    {"ForeignRootForSdlXliff", kSdlXliff, "a.sdlxliff", Bytes("<?xml version=\"1.0\"?><html/>"), nullptr,
     "Wrong root element", "The root element is <html>; this filter reads <xliff> documents"},
    {"ForeignRootForMxliff", kMxliff, "a.mxliff", Bytes("<?xml version=\"1.0\"?><Transit/>"), nullptr,
     "Wrong root element", "The root element is <Transit>; this filter reads <xliff> documents"},
    {"ForeignRootForAcross", kAcross, "a.xlf", Bytes("<?xml version=\"1.0\"?><tmx version=\"1.4\"/>"), nullptr,
     "Wrong root element", "The root element is <tmx>; this filter reads <xliff> documents"},
    {"ForeignRootForTtx", kTtx, "a.ttx", Bytes("<?xml version=\"1.0\"?><xliff version=\"1.2\"/>"), nullptr,
     "Wrong root element", "The root element is <xliff>; this filter reads <TRADOStag> documents"},
    {"ForeignRootForTransitNxt", kByScore, "a.ENU", Bytes("<?xml version=\"1.0\"?><xliff version=\"1.2\"/>"),
     "a.DEU", "Wrong root element", "The root element is <xliff>; this filter reads <Transit> documents"},
    {"TransitNxtCutInHalf", kByScore, "b.ENU", Bytes(kTransit.substr(0, kTransit.size() / 2)), "b.DEU",
     "The document is incomplete", "The file ends before all its elements are closed"},
    {"TmxCutInHalf", kByScore, "html_test.tmx",
     [] { return FirstHalf("html_test.tmx", "tests/data/corpus/tmx/"); }, nullptr, "The document is incomplete",
     "The file ends before all its elements are closed"},
    {"EmptyTmx", kByScore, "empty.tmx", Bytes(""), nullptr, "The file holds no XML document", nullptr},
    {"ForeignRootForTmx", kTmx, "a.tmx", Bytes("<?xml version=\"1.0\"?><xliff version=\"1.2\"/>"), nullptr,
     "Wrong root element", "The root element is <xliff>; this filter reads <tmx> documents"},
    {"MemoryTextCutInItsLastUnit", kByScore, "memory.txt",
     [] {
       std::string whole = ReadBytes(QV_SOURCE_DIR "/tests/data/tmtext/memory_1252.txt");
       // Drops the last closing tag and what follows it, so the file ends inside its last unit
       // while the units before it stay complete.
       return whole.substr(0, whole.rfind("</TrU>"));
     },
     nullptr, "The document is incomplete", "The file ends inside a translation unit"},
    {"MemoryTextCutAfterAUnitOpens", kMemory, "unit.txt",
     Bytes("<RTF Preamble>\r\n<TrU>\r\n<Seg L=EN-US>a\r\n<Seg L=DE-DE>b\r\n</TrU>\r\n<TrU>\r\n"), nullptr,
     "The document is incomplete", "The file ends inside a translation unit"},
    {"Xliff20Document", kByScore, "two.xlf", Bytes(kXliff20), nullptr, "Unsupported document version", kXliff20Detail},
    {"Xliff20ForXliff", kXliff, "two.xlf", Bytes(kXliff20), nullptr, "Unsupported document version", kXliff20Detail},
    {"Xliff20ForSdlXliff", kSdlXliff, "two.sdlxliff", Bytes(kXliff20), nullptr, "Unsupported document version",
     kXliff20Detail},
    {"Xliff20ForMxliff", kMxliff, "two.mxliff", Bytes(kXliff20), nullptr, "Unsupported document version",
     kXliff20Detail},
    {"Xliff20ForAcross", kAcross, "two.xlf", Bytes(kXliff20), nullptr, "Unsupported document version",
     kXliff20Detail},
    {"MismatchedEndTagXlf", kByScore, "mismatch.xlf",
     Bytes("<?xml version=\"1.0\"?><xliff version=\"1.2\"><file source-language=\"en-US\" target-language=\"de-DE\">"
           "<body><trans-unit id=\"1\"><source>a</target><target>b</target></trans-unit></body></file></xliff>"),
     nullptr, "The document is not well-formed", nullptr},
    {"UnknownEncodingXlf", kByScore, "encoding.xlf",
     Bytes("<?xml version=\"1.0\" encoding=\"x-no-such-encoding\"?><xliff version=\"1.2\"/>"), nullptr,
     "The document's encoding cannot be read", "The document declares the encoding x-no-such-encoding, which is not known"},
    {"BytesTheEncodingLacksTmx", kByScore, "ascii.tmx",
     Bytes("<?xml version=\"1.0\" encoding=\"US-ASCII\"?><tmx version=\"1.4\"><body>caf\xE9</body></tmx>"), nullptr,
     "The document's encoding cannot be read", "The document holds bytes that its encoding US-ASCII does not define"},
    {"MismatchedEndTagTmx", kByScore, "mismatch.tmx",
     Bytes("<?xml version=\"1.0\"?><tmx version=\"1.4\"><header srclang=\"en-US\"/><body><tu><tuv xml:lang=\"en-US\">"
           "<seg>a</sg></tuv></tu></body></tmx>"),
     nullptr, "The document is not well-formed", nullptr},
    {"CrossedEndTagsTtx", kByScore, "crossed.ttx",
     Bytes("<?xml version=\"1.0\"?><TRADOStag Version=\"2.0\"><Body><Raw><Tu><Tuv Lang=\"EN-US\">Hello</Tuv>"
           "<Tuv Lang=\"DE-DE\">Hallo</Tu></Tuv></Raw></Body></TRADOStag>"),
     nullptr, "The document is not well-formed", nullptr},
    {"MissingXlf", kByScore, "missing.xlf", nullptr, nullptr, "The file does not exist", nullptr},
    {"MissingXlfNamedFilter", kXliff, "missing.xlf", nullptr, nullptr, "The file does not exist", nullptr},
    {"FolderNamedXlf", kByScore, "folder.xlf", nullptr, nullptr, "The file cannot be read", nullptr},
    {"NoFilterForTheExtension", kByScore, "notes.txt", Bytes("some notes\n"), nullptr,
     "No matching import filter found", nullptr},
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {
 protected:
  // The filters are created once and shared by all cases, which is why each case closes them at
  // its end. The texts are bound before any filter is loaded.
  static void SetUpTestSuite() {
    BindCoreTexts();
    for (int i = 0; i < kFilterCount; ++i) filters[i] = ImportFilterOf(kModules[i]);
  }
  static void TearDownTestSuite() {
    // The loop variable is a reference, so the slot in the array itself is set to null.
    for (IImportFilter *&f : filters) ReleaseAndNull(f);
  }
  // Returns the filter's class id as text in braces, the form in which a document names its
  // filter. That is 38 characters and a terminating zero, which fit into 40. A filter without
  // IPersist gives the text of the null GUID.
  static std::u16string ClassOf(IImportFilter *filter) {
    CLSID id = GUID_NULL;
    IPersist *persist = nullptr;
    if (SUCCEEDED(filter->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) && persist) {
      persist->GetClassID(&id);
      persist->Release();
    }
    WCHAR text[40] = {};
    StringFromGUID2(id, text, 40);
    return text;
  }
  static inline IImportFilter *filters[kFilterCount] = {};
};

// Widens byte by byte, without decoding, so it holds for ASCII text such as the paths used here.
std::u16string Wide(const std::string &text) { return std::u16string(text.begin(), text.end()); }

TEST_P(Refusal, OneImportErrorTellsWhyAndNamesTheFile) {
  const RefusalCase &c = GetParam();
  for (IImportFilter *f : filters) ASSERT_NE(f, nullptr);
  // Each case has a folder of its own, because several use the same file name: a.xlf and two.xlf
  // both occur more than once.
  std::filesystem::path folder = qvtest::HomeFolder("refusal") / c.name;
  std::filesystem::create_directories(folder);
  std::filesystem::path document = folder / c.file;
  // The stream is a temporary and closes at the end of the statement, before the driver reads the
  // file.
  if (c.bytes) std::ofstream(document, std::ios::binary) << c.bytes();
  if (std::string(c.file) == "folder.xlf") std::filesystem::create_directories(document);
  DOC doc{Wide(document.string())};
  // The partner is a complete Transit file, so the document itself is the one at fault. Its path
  // goes into the same DOC, which makes the two files one pair.
  if (c.partner) {
    std::ofstream(folder / c.partner, std::ios::binary) << kTransit;
    doc.pair = Wide((folder / c.partner).string());
  }
  // For kByScore the filter stays unnamed; using that value as an index would read past the end of
  // the array.
  if (c.filter != kByScore) doc.filter = ClassOf(filters[c.filter]);

  IUnknown *languages = LanguageModule();
  ListHolder holder(languages);
  std::vector<std::string> log;
  auto *check = new CFakeCheck(&log, "C");
  auto *project = new CProject;
  project->docs.push_back(doc);
  {
    CProcessFiles files;
    files.SetFlags(CProcessFiles::kNoUserInterface);
    files.SetImportFilters(filters, kFilterCount);
    IProcessSegments *checks[] = {check};
    files.SetCheckPlugins(checks, 1);
    files.StartProgress(nullptr, FALSE, nullptr);
    // Run succeeds even though the document is refused: the refusal shows up as an entry in the
    // report and not in the return value.
    EXPECT_EQ(files.Run(project, holder.List(), FALSE), S_OK);
    files.StopProgress();
  }
  holder.list->Commit();
  ULONG count = 0;
  holder.report->GetErrorCount(&count);
  std::vector<std::string> entries;
  for (ULONG i = 0; i < count; ++i) {
    ERROR_INFO info{};
    info.size = sizeof(info);
    holder.report->GetError(i, &info);
    // Null strings become empty ones, so an entry keeps its form "id|message|value" when a part is
    // missing.
    entries.push_back(Narrow(info.errorId ? info.errorId : u"") + "|" + Narrow(info.message ? info.message : u"") +
                      "|" + Narrow(info.value ? info.value : u""));
  }
  std::string value = document.string();
  // The value is "<path>: <detail>" where the case has a detail, and the path alone where it has
  // none.
  if (c.detail) value += std::string(": ") + c.detail;
  // Comparing the whole list checks the number as well: a second error fails the case just as a
  // wrong text does.
  EXPECT_EQ(entries, std::vector<std::string>{"2.2.2.1|" + std::string(c.message) + "|" + value});
  // The fake check logs under its name "C". Without a BeginFile entry the refused document did not
  // reach it.
  EXPECT_EQ(std::count(log.begin(), log.end(), "C:BeginFile"), 0) << "the document was checked";
  // The next case uses the same filter objects, so none may keep this case's document open.
  for (IImportFilter *f : filters) f->Close();
  project->Release();
  check->Release();
  if (languages) languages->Release();
}

// The case names serve unchanged as test names and as folder names, so they must be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Documents, Refusal, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

}  // namespace
