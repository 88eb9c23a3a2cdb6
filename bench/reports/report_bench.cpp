// The HTML, XML and CSV reports against plain lines: the core's error list filled with
// generated findings over generated segments (several scripts, tags, earlier targets in a
// change log), then either the HTML report with the built-in template (two files, like
// errors grouped), the XML report (UTF-8, changes marked), the CSV report (UTF-8, every field
// quoted: both segment texts and the message) or the same findings written as UTF-8 lines
// (record, both segment texts, message). One case per process, so that each peak resident
// size is its own.
//   report_bench html|xml|csv|lines FOLDER [findings [segments]]
// Prints: case, fill ms, write ms, write CPU ms, peak KB, bytes written.
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <interfaces/comments.h>
#include <interfaces/language.h>
#include <interfaces/proppage.h>
#include <win32/module.h>
#include "csvplugin.h"
#include "encode.h"
#include "errlist.h"
#include "fakes.h"
#include "htmlfakes.h"
#include "objects/alloc.h"
#include "plugin.h"
#include "support/testdoc.h"
#include "windows/xmlfind.h"
#include "streams/safesave.h"
#include "support/timing.h"
#include "testfilter.h"

namespace {

namespace fs = std::filesystem;
// The signature of the DllGetClassObject export, through which main and WriteXmlReport get their
// first interface from a module.
typedef HRESULT (*PFN_GETCLASSOBJECT)(REFCLSID, REFIID, void **);

using htest::CChangeLog;
using htest::CListHost;
using htest::CRequest;

// Deterministic words of several scripts, with tags now and then.
std::u16string Words(unsigned seed, int count) {
  // The tags and the ampersand have to be escaped in HTML and XML, and the Cyrillic, Greek,
  // Chinese and Arabic words take two or three bytes per letter in UTF-8, so the writers' slower
  // paths are used too.
  static const char16_t *const words[] = {u"contract", u"Vertrag", u"\u0434\u043e\u0433\u043e\u0432\u043e\u0440",
                                          u"\u5951\u7d04", u"price", u"<b>", u"</b>", u"\u00e9t\u00e9", u"{1}",
                                          u"\u03c3\u03c5\u03bc\u03b2\u03cc\u03bb\u03b1\u03b9\u03bf", u"42,5",
                                          u"\u0639\u0642\u062f", u"&", u"client's"};
  std::u16string text;
  for (int i = 0; i < count; ++i) {
    // The seed is a by-value parameter, so equal arguments give equal texts. With the same seed a
    // larger count only adds words at the end.
    seed = seed * 1103515245u + 12345u;
    if (i) text += u' ';
    text += words[(seed >> 16) % (sizeof words / sizeof words[0])];
  }
  return text;
}

// Carries the list through the void pointer of the save callback. It holds no reference, so the
// list must outlive the save.
struct LINES_CONTEXT {
  IErrorListReport *list;
  ULONG count;
};

// One UTF-8 line per finding: its record, both segment texts and the message.
HRESULT WriteLines(ISequentialStream *stream, void *context) {
  auto *c = static_cast<LINES_CONTEXT *>(context);
  CHtmlOut out(stream);
  iMallocHeap *heap = new iMallocHeap;
  std::string line;
  for (ULONG i = 0; i < c->count; ++i) {
    ERROR_INFO info{};
    info.size = sizeof(info);
    // A finding that cannot be read is left out and the others are still written.
    if (FAILED(c->list->GetError(i, &info))) continue;
    // Both start as null, so a call that delivers nothing leaves an empty field, and the frees
    // below are skipped for it.
    WCHAR *source = nullptr, *target = nullptr;
    c->list->GetSourceSegment(i, heap, &source);
    c->list->GetTargetSegment(i, heap, &target);
    line.clear();
    auto add = [&](const WCHAR *text) {
      if (!text) return;
      char buffer[4096];
      // The length -1 makes the result include the terminating zero: "abc" gives 4 and three bytes
      // are added, an empty text gives 1 and adds nothing. The longest generated segment, 18 words
      // of at most 18 bytes with blanks between, is 341 bytes, well within the buffer.
      int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr);
      if (n > 1) line.append(buffer, static_cast<size_t>(n - 1));
    };
    add(source);
    line += '\t';
    add(target);
    line += '\t';
    add(info.message);
    line += '\n';
    out.Write(line.data(), static_cast<ULONG>(line.size()));
    // Freed through the same heap that the segment calls were given.
    if (source) heap->Free(source);
    if (target) heap->Free(target);
  }
  heap->Release();
  // The result of the last flush is the callback's result, which reaches main through
  // SaveFileSafely.
  return out.Flush();
}

// The XML report of the module (its plug-in class shares the HTML report's name): UTF-8,
// the workflow elements, no style sheet, settings handed over as the host does.
HRESULT WriteXmlReport(HMODULE module, IUnknown *host, IUnknown *request, const WCHAR *project, const WCHAR *target) {
  auto get = reinterpret_cast<PFN_GETCLASSOBJECT>(reinterpret_cast<void *>(GetProcAddress(module, "DllGetClassObject")));
  IPlugIn *plugIn = nullptr;
  // The tests run from left to right, so a missing export is caught before it is called.
  if (!get || FAILED(get(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&plugIn))) || !plugIn) return E_FAIL;
  plugIn->SetHost(host);
  qvtest::Doc settings("<htmlreport><val Name=\"Format\">1</val><val Name=\"DoLumoraJob\">1</val></htmlreport>");
  const WCHAR *path[] = {u"htmlreport", nullptr, nullptr};
  IQVXmlNode *element = nullptr;
  IPropertyPage *page = nullptr;
  IPropertyValidate *validate = nullptr;
  // Stays E_FAIL unless the report is really created, so a failure in any step before that shows
  // as a failed run.
  HRESULT hr = E_FAIL;
  // Each step runs only if the one before succeeded. Pointers not reached stay null, which is why
  // the releases below test them.
  if (XmlFindNode(settings.doc, nullptr, path, 3, &element, FALSE) == S_OK && element &&
      SUCCEEDED(plugIn->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page))) &&
      SUCCEEDED(plugIn->QueryInterface(IID_IPropertyValidate, reinterpret_cast<void **>(&validate)))) {
    // The document comes first and the settings element second. LoadValues has to be called while
    // the page holds them, before the empty SetObjects takes them away again.
    IUnknown *objects[] = {static_cast<IQVXmlDocument *>(settings.doc), element};
    page->SetObjects(2, objects);
    validate->LoadValues();
    page->SetObjects(0, nullptr);
    IReport2 *report = nullptr;
    if (SUCCEEDED(plugIn->QueryInterface(IID_IReport2, reinterpret_cast<void **>(&report))) && report) {
      hr = report->CreateReportEx(request, 0, project, target);
      report->Release();
    }
  }
  if (validate) validate->Release();
  if (page) page->Release();
  if (element) element->Release();
  // The host is taken back before the plug-in is released, so the plug-in is not left holding it.
  plugIn->SetHost(nullptr);
  plugIn->Release();
  return hr;
}

long PeakKb() {
  // On Linux ru_maxrss is in kilobytes. It is the highest value since the process started and
  // never falls, so it includes filling the list as well as writing the report.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: report_bench html|xml|csv|lines FOLDER [findings [segments]]\n");
    return 2;
  }
  std::string mode = argv[1];
  fs::path folder = argv[2];
  ULONG findings = argc > 3 ? static_cast<ULONG>(std::stoul(argv[3])) : 100000;
  ULONG segments = argc > 4 ? static_cast<ULONG>(std::stoul(argv[4])) : 20000;
  fs::create_directories(folder);

  HMODULE common = LoadLibraryW(u"QVReportCommon.dll");
  HMODULE html = LoadLibraryW(u"QVHtmlReport.dll");
  HMODULE xml = LoadLibraryW(u"QVXmlReport.dll");
  HMODULE language = LoadLibraryW(u"QVLanguage.dll");
  if (!common || !html || !xml || !language) {
    std::fprintf(stderr, "modules not found beside the program\n");
    return 1;
  }
  // The modules are not registered anywhere: their class objects are fetched straight from the
  // export, with a null class id, and picked by the interface asked for.
  auto getCommon = reinterpret_cast<PFN_GETCLASSOBJECT>(reinterpret_cast<void *>(GetProcAddress(common, "DllGetClassObject")));
  auto getLanguage =
      reinterpret_cast<PFN_GETCLASSOBJECT>(reinterpret_cast<void *>(GetProcAddress(language, "DllGetClassObject")));
  IPlugIn *provider = nullptr;
  IResolveLanguage *languages = nullptr;
  getCommon(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&provider));
  getLanguage(GUID_NULL, IID_IResolveLanguage, reinterpret_cast<void **>(&languages));
  if (!provider) return 1;

  const GUID kTerms = {0x5A5A5A5A, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
  auto *host = new rtest::CFakeHost;
  host->offerComments = true;
  // The fake check declares the same four error ids that the findings use further down; the two
  // lists have to agree.
  auto *check = new rtest::CFakeCheck(kTerms, {u"1.6.1.2", u"1.6.1.8", u"1.6.2.1", u"1.6.3.4"});
  host->Add(UnkOf(check));
  host->Add(provider);
  provider->SetHost(UnkOf(host));
  IReportExchange *settings = nullptr;
  provider->QueryInterface(IID_IReportExchange, reinterpret_cast<void **>(&settings));
  // Switches on the source, target and change columns, all error states and the grouping, so the
  // report has as much to write as these settings allow.
  for (int key : {ReportKey::ShowSource, ReportKey::ShowTarget, ReportKey::ShowErrorName, ReportKey::ShowErrorValue,
                  ReportKey::ShowErrorState, ReportKey::ShowChanges, ReportKey::ShowIsError, ReportKey::ShowKOError,
                  ReportKey::ShowUndefined, ReportKey::ShowNoError, ReportKey::ShowPossibly, ReportKey::Overwrite,
                  ReportKey::GroupErrors})
    settings->SetValue(key, 1);

  // The fill time starts before the texts are generated, so it covers them, opening the document
  // and the commit, not just adding the findings.
  auto fillStart = qvbench::Clock::now();
  auto *changes = new CChangeLog;
  auto *filter = new errtest::CTestFilter;
  for (ULONG s = 0; s < segments; ++s) {
    // Sources have 8 to 16 words and targets 8 to 18. Segment 10 gets 9 source words from seed 71
    // and 18 target words from seed 135.
    filter->segments.push_back({Words(s * 7 + 1, 8 + s % 9), Words(s * 13 + 5, 8 + s % 11)});
    // Every third segment gets an earlier target, 6,667 of the default 20,000. Its seed is one
    // higher than the target's and its word count the same, so there is a change to mark.
    if (s % 3 == 0) changes->earlier[s] = Words(s * 13 + 6, 8 + s % 11);
  }
  auto *listHost = new CListHost(static_cast<ICommentFiles *>(changes), languages);
  ERRORLIST_CREATE create{1, 1};
  IErrorListReport *list = nullptr;
  CreateErrorList(nullptr, &create, IID_IErrorListReport, reinterpret_cast<void **>(&list));
  ErrorListOf(list)->SetHost(UnkOf(listHost));
  std::u16string document = (folder / "doc.ttx").u16string();
  // The filter is opened first, then BeginFile gets it together with the same path, and the
  // languages are set before the first finding is added. 0x0407 is German and 0x0409 is US
  // English.
  filter->Open(document.c_str(), nullptr);
  list->BeginFile(document.c_str(), nullptr, filter->Unknown());
  ErrorListOf(list)->SetFileLanguages(0x0407, 0x0409);
  // ids and types run in parallel and share the index i % 4, so an id always goes with the same
  // type name.
  const char16_t *ids[] = {u"1.6.1.2", u"1.6.1.8", u"1.6.2.1", u"1.6.3.4"};
  const char16_t *types[] = {u"Terminology", u"Numbers", u"Tags", u"Typography"};
  // Five states against four types give 20 combinations before they repeat. Finding 7 is of type
  // Typography with the state NoError.
  const LONG states[] = {ErrorState::IsError, ErrorState::Potentially, ErrorState::NoError, ErrorState::Undefined,
                         ErrorState::KOError};
  for (ULONG i = 0; i < findings; ++i) {
    // Four types and 26 letters give 52 different messages, so with many findings there are many
    // alike for the grouping. The angle brackets force escaping in this field too.
    std::u16string message = std::u16string(u"Finding <") + types[i % 4] + u"> no. " +
                             std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
    ERROR_INFO info{};
    info.size = sizeof(info);
    // The flags name the members filled in below; a member added there needs its flag here.
    info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_VALUE | ERRINFO_ERRORID |
                 ERRINFO_PLUGIN | ERRINFO_STATE | ERRINFO_WEIGHT;
    // Findings go round the segments: 100,000 over 20,000 make five for each. At least one segment
    // is needed, because the count is the divisor.
    info.segment = static_cast<int32_t>(i % segments);
    info.errorType = types[i % 4];
    info.message = message.c_str();
    info.value = u"v\u00e4l";
    info.errorId = ids[i % 4];
    info.plugIn = UnkOf(check);
    info.state = states[i % 5];
    info.weight = 100;
    list->AddError(&info);
  }
  ErrorListOf(list)->Commit();
  double fillMs = qvbench::Ms(fillStart, qvbench::Clock::now());
  // Round totals, not counted from the texts: with 20,000 segments they are 180,000 and 200,000.
  list->SetWordCount(segments * 9, 1);
  list->SetWordCount(segments * 10, 2);
  auto *request = new CRequest(list, static_cast<IEnumProcessSegments *>(host));

  HRESULT hr = E_FAIL;
  unsigned long long bytes = 0;
  // The processor time is that of the whole process. Both clocks start before the report object is
  // made, so its set-up counts as writing.
  double cpu0 = qvbench::ProcessCpuMs();
  auto start = qvbench::Clock::now();
  if (mode == "html") {
    auto *report = new iQVPlugIn;
    report->SetResourceModule(html);
    static_cast<IPlugIn *>(report)->SetHost(UnkOf(host));
    std::u16string target = (folder / "x.htm").u16string();
    hr = report->CreateReportEx(UnkOf(request), 0, document.c_str(), target.c_str());
    // The report is written as two files, and their sizes are added. This form of file_size throws
    // if a file is absent, so a run without output ends here instead of printing a size.
    bytes = fs::file_size(folder / "Q.htm") + fs::file_size(folder / "R.htm");
    static_cast<IPlugIn *>(report)->SetHost(nullptr);
    report->Release();
  } else if (mode == "xml") {
    // The target is given without an extension; the size is then read from report.xml.
    std::u16string target = (folder / "report").u16string();
    hr = WriteXmlReport(xml, UnkOf(host), UnkOf(request), document.c_str(), target.c_str());
    bytes = fs::file_size(folder / "report.xml");
  } else if (mode == "csv") {
    auto *report = new iQVCSVSimplePlugIn;
    static_cast<IPlugIn *>(report)->SetHost(UnkOf(host));
    report->SetEncoding(CSV_UTF8);
    const LONG kinds[] = {CSVCOL_SOURCE, CSVCOL_TARGET, CSVCOL_MESSAGE};
    // All columns are switched off first and then the first three positions are set and switched
    // on. The other way round would clear the chosen ones again.
    for (int i = 0; i < CSVCOL_COUNT; ++i) report->ColumnCheck()[i] = 0;
    for (int i = 0; i < 3; ++i) {
      report->ColumnOrder()[i] = kinds[i];
      report->ColumnCheck()[i] = 1;
    }
    std::u16string target = (folder / "report").u16string();
    hr = report->CreateReportEx(UnkOf(request), 1, document.c_str(), target.c_str());
    bytes = fs::file_size(folder / "report.csv");
    static_cast<IPlugIn *>(report)->SetHost(nullptr);
    report->Release();
  } else {
    // Any mode other than html, xml or csv ends up here, as the baseline. The count is asked of
    // the list rather than taken from the argument.
    ULONG count = 0;
    list->GetErrorCount(&count);
    LINES_CONTEXT context{list, count};
    std::u16string target = (folder / "lines.txt").u16string();
    // WriteLines gets the stream from the save routine, and the context only has to live until
    // this call returns.
    hr = SaveFileSafely(target.c_str(), WriteLines, &context);
    bytes = fs::file_size(folder / "lines.txt");
  }
  // Taken after the file size was read and the report object released, so those small costs are
  // part of the figure in each mode.
  double writeMs = qvbench::Ms(start, qvbench::Clock::now());
  double writeCpu = qvbench::ProcessCpuMs() - cpu0;
  std::printf("%s %.1f %.1f %.1f %ld %llu %s\n", mode.c_str(), fillMs, writeMs, writeCpu, PeakKb(), bytes,
              SUCCEEDED(hr) ? "ok" : "failed");
  // The process ends here; the objects go with it.
  return SUCCEEDED(hr) ? 0 : 1;
}
