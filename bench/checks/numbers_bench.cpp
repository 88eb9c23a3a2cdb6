// Numbers check benchmark. Check only: the file read once through the XLIFF filter and the
// language objects (outside the figures), then ProcessSegment over every segment with every
// validator the check has on, against PCRE2 (16-bit, JIT) in the same run: a number pattern
// with group and decimal separators, signs and exponents searched on both sides and the
// digits of the numbers compared per segment. Best of five alternating rounds; segments/s
// and the ratio. With --validate also Validate of every segment's source inside a file, as
// the segment filter calls it once per segment, against the same PCRE2 reference. End to
// end: read, classified and checked, as units/s (best of three). Physical quantities are
// looked up in a 60-row units book that the CSV term source serves as the host's shared data
// (written next to FILE as FILE.units.csv). --kinds WORD: the enable word of the kinds on
// (0x3FFF, every kind, by default; 0x3B5F every kind but physical quantities, numerations
// and exclusions, whose lists then stay empty).
//   numbers_bench FILE [--validate] [--kinds WORD]
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include <win32/wstring.h>
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "exclude.h"
#include "physical.h"
#include "plugin.h"
#include "segments.h"
#include "support/countinglist.h"
#include "support/timing.h"
#include "texts.h"

namespace {

using qvbench::Segment;

// Signs, digits grouped by ',', '.', a blank or a no-break space, a decimal part and an
// exponent: the numbers of either side's convention.
const char16_t kNumber[] =
    u"[-+\\x{2212}]?\\d{1,3}(?:[,.\\x{A0}\\x{202F} ]\\d{3})+(?:[.,]\\d+)?(?:[eE][-+]?\\d+)?"
    u"|[-+\\x{2212}]?\\d+(?:[.,]\\d+)?(?:[eE][-+]?\\d+)?";

struct CPcre {
  pcre2_code *code = nullptr;
  pcre2_match_data *match = nullptr;
  std::vector<std::u16string> source, target;
  CPcre() {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kNumber), PCRE2_ZERO_TERMINATED, PCRE2_UTF | PCRE2_UCP, &error,
                         &offset, nullptr);
    if (code) pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    match = pcre2_match_data_create_from_pattern(code, nullptr);
  }
  ~CPcre() {
    pcre2_match_data_free(match);
    pcre2_code_free(code);
  }
  CPcre(const CPcre &) = delete;
  CPcre &operator=(const CPcre &) = delete;
  // The digits of every number of the text, each number's digits one entry.
  void Numbers(const WCHAR *text, size_t n, std::vector<std::u16string> &out) {
    out.clear();
    PCRE2_SIZE start = 0;
    auto subject = reinterpret_cast<PCRE2_SPTR>(text);
    while (start < n && pcre2_jit_match(code, subject, n, start, PCRE2_NO_UTF_CHECK, match, nullptr) > 0) {
      PCRE2_SIZE *at = pcre2_get_ovector_pointer(match);
      std::u16string digits;
      for (PCRE2_SIZE i = at[0]; i < at[1]; ++i)
        if (text[i] >= u'0' && text[i] <= u'9') digits += text[i];
      out.push_back(std::move(digits));
      start = at[1] > at[0] ? at[1] : at[0] + 1;
    }
  }
  // Segments whose numbers differ between the sides (as multisets of digit strings).
  size_t Check(const std::vector<Segment> &segments) {
    size_t differing = 0;
    for (const Segment &seg : segments) {
      Numbers(seg.data.source, seg.data.sourceLength, source);
      Numbers(seg.data.target, seg.data.targetLength, target);
      std::sort(source.begin(), source.end());
      std::sort(target.begin(), target.end());
      differing += source != target;
    }
    return differing;
  }
};

QV_DEFINE_GUID(CLSID_BenchCsvSource, 0x35FE5F5B, 0xB92F, 0x436E, 0xAA, 0x40, 0xE2, 0xE7, 0x9C, 0x54, 0xB0, 0x78);

// The host's shared data: the one CSV source.
class CShared : public bUnk, public IEnumShareData {
 public:
  explicit CShared(IUnknown *s) : source(s) { source->AddRef(); }
  ~CShared() override { source->Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IEnumShareData)) {
      *ppv = static_cast<IEnumShareData *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Next(ULONG, REFIID riid, void **out, ULONG *fetched) override {
    *fetched = 0;
    if (given) return S_FALSE;
    given = true;
    *fetched = 1;
    return source->QueryInterface(riid, out);
  }
  HRESULT Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT Reset() override {
    given = false;
    return S_OK;
  }
  HRESULT Clone(IEnumShareData **) override { return E_NOTIMPL; }
  IUnknown *source;
  bool given = false;
};

// A 60-row units book (the units of the generated file and made-up ones) written to path.
bool WriteUnitsBook(const std::string &path) {
  std::ofstream out(path, std::ios::binary);
  out << "Unit;Base;Factor;Offset;SI;Tolerance\r\n"
         "kg;kg;1;;1;\r\nmm;m;0.001;;1;\r\ncm;m;0.01;;1;\r\nkm;m;1000;;1;\r\nMB;B;1000000;;0;\r\n"
         "GB;B;1000000000;;0;\r\nms;s;0.001;;1;\r\nkW;W;1000;;1;\r\n\xC2\xB0""C;K;1;273.15;0;\r\n";
  for (int i = 0; i < 51; ++i) out << "u" << i << ";b" << i % 7 << ";" << i + 2 << ";;1;\r\n";
  return bool(out.flush());
}

// The CSV source of its module, with its class identifier; null when the module is missing.
IUnknown *CsvSource() {
  HMODULE module = LoadLibraryW(u"QVCsvSource.dll");
  auto get = module ? reinterpret_cast<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject")) : nullptr;
  IClassFactory *factory = nullptr;
  if (!get || get(CLSID_BenchCsvSource, IID_IClassFactory, reinterpret_cast<void **>(&factory)) != S_OK) return nullptr;
  IUnknown *plugin = nullptr;
  factory->CreateInstance(nullptr, IID_IPlugIn, reinterpret_cast<void **>(&plugin));
  factory->Release();
  return plugin;
}

// Both physical quantity validators connected to the units book through the shared data.
bool ConnectUnits(iQVFiguresPlugIn *check, IEnumShareData *shared, const std::u16string &book) {
  static_cast<IHostDepends *>(check)->SetHost(shared);
  const std::u16string names[] = {u"Unit", u"Base", u"Factor", u"Offset", u"SI", u"Tolerance"};
  bool connected = true;
  for (INumValidate *validator : {check->SourceValidator(NV_PHYSICAL), check->TargetValidator(NV_PHYSICAL)}) {
    auto *physical = static_cast<iNVphysical *>(validator);
    if (!physical) return false;
    physical->SetOptions(iNVphysical::kSpaceBeforeUnit);
    physical->SetSource(CLSID_BenchCsvSource);
    physical->SetCommand(book);
    for (int i = 0; i < iNVphysical::kFieldCount; ++i) physical->SetField(i, names[i]);
    physical->Connect();
    connected = connected && physical->Connected();
  }
  return connected;
}

// Every kind the check has, with a 50-entry exclusion list (40 plain texts, 10 expressions)
// of its own and the same list as common exclusions injected for the run.
iQVFiguresPlugIn *NewCheck(DWORD kinds) {
  auto *check = new iQVFiguresPlugIn;
  check->SetExecuteChecks(kinds);
  std::vector<iNVexclude *> lists = {static_cast<iNVexclude *>(check->SourceValidator(NV_EXCLUDE)),
                                     static_cast<iNVexclude *>(check->TargetValidator(NV_EXCLUDE)),
                                     static_cast<iNVexclude *>(check->CommonExclusions())};
  for (iNVexclude *list : lists) {
    // Common exclusions turn the kind on for a run: none without it.
    if (!list || !(kinds & (1u << NV_EXCLUDE))) continue;
    for (int i = 0; i < 40; ++i) {
      std::u16string text = u"ISO ";
      for (char c : std::to_string(9000 + i * 7)) text += char16_t(c);
      list->Add(text, text, 0);
    }
    for (int i = 0; i < 10; ++i) {
      std::u16string expression = u"[A-Z]{2}";
      expression += char16_t(u'0' + i);
      expression += u"-[0-9]+";
      list->Add(expression, expression, iNVexclude::kRegex);
    }
  }
  return check;
}

size_t CheckAll(iQVFiguresPlugIn *check, IParseTable *source, IParseTable *target, std::vector<Segment> &segments) {
  auto *list = new qvbench::CCountingList;
  check->BeginRun(list, nullptr);
  check->SetLanguages(source, target);
  check->BeginFile(list, nullptr);
  for (Segment &seg : segments) check->ProcessSegment(&seg.data);
  check->EndFile(nullptr);
  check->EndRun(nullptr);
  size_t findings = list->count;
  list->Release();
  return findings;
}

// Validate over every segment's source inside a file of a run; the sides that are one
// number.
size_t ValidateAll(iQVFiguresPlugIn *check, IParseTable *source, IParseTable *target, std::vector<Segment> &segments) {
  auto *list = new qvbench::CCountingList;
  check->BeginRun(list, nullptr);
  check->SetLanguages(source, target);
  check->BeginFile(list, nullptr);
  size_t whole = 0;
  for (Segment &seg : segments) {
    LONG value = 0;
    check->Validate(&seg.data, 1, &value);
    whole += value == 3;
  }
  check->EndFile(nullptr);
  check->EndRun(nullptr);
  list->Release();
  return whole;
}

}  // namespace

int main(int argc, char **argv) {
  bool validate = false;
  DWORD kinds = 0x3FFF;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--validate") validate = true;
    else if (arg == "--kinds" && i + 1 < argc) kinds = static_cast<DWORD>(std::strtoul(argv[++i], nullptr, 0));
    else argc = 0;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: numbers_bench FILE [--validate] [--kinds WORD]\n");
    return 2;
  }
  qvbench::CLanguagePair languages(1033, 1031);
  if (!languages.Ok()) {
    std::fprintf(stderr, "no language module\n");
    return 1;
  }
  NumberTexts().Bind(LoadLibraryW(u"QVNumbers.dll"));
  auto *heap = new iMallocHeap;
  std::u16string path = qv::FromUtf8(argv[1]);
  std::vector<Segment> segments;
  if (!qvbench::ReadSegments(path, languages.source, languages.target, heap, segments)) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  iQVFiguresPlugIn *check = NewCheck(kinds);
  std::printf("kinds 0x%04lX\n", static_cast<unsigned long>(kinds));
  const std::string book = std::string(argv[1]) + ".units.csv";
  IUnknown *csv = CsvSource();
  CShared *shared = csv ? new CShared(csv) : nullptr;
  if (!csv || !WriteUnitsBook(book) || !ConnectUnits(check, shared, qv::FromUtf8(book))) {
    std::fprintf(stderr, "the units book is not served by the CSV source\n");
    return 1;
  }
  std::printf("units book: 60 rows through the CSV source\n");
  CPcre pcre;
  if (!pcre.code) {
    std::fprintf(stderr, "the PCRE2 pattern does not compile\n");
    return 1;
  }
  double bestCheck = 1e30, bestPcre = 1e30;
  size_t findings = 0, differing = 0;
  for (int round = 0; round < 5; ++round) {
    bestCheck = std::min(bestCheck, qvbench::TimeMs([&] {
      findings = CheckAll(check, languages.source, languages.target, segments);
    }));
    bestPcre = std::min(bestPcre, qvbench::TimeMs([&] { differing = pcre.Check(segments); }));
  }
  double count = static_cast<double>(segments.size());
  std::printf("units %zu\n", segments.size());
  std::printf("numbers   %9.2f ms %12.0f segments/s  findings %zu\n", bestCheck, count / (bestCheck / 1000), findings);
  std::printf("pcre2     %9.2f ms %12.0f segments/s  segments with differing digits %zu\n", bestPcre,
              count / (bestPcre / 1000), differing);
  std::printf("ratio check / pcre2: %.2f\n", bestCheck / bestPcre);
  if (validate) {
    double bestValidate = 1e30;
    size_t whole = 0;
    for (int round = 0; round < 5; ++round)
      bestValidate = std::min(bestValidate, qvbench::TimeMs([&] {
        whole = ValidateAll(check, languages.source, languages.target, segments);
      }));
    std::printf("validate  %9.2f ms %12.0f segments/s  sources that are one number %zu\n", bestValidate,
                count / (bestValidate / 1000), whole);
    std::printf("ratio validate / pcre2: %.2f\n", bestValidate / bestPcre);
  }

  double bestEnd = 1e30;
  for (int round = 0; round < 3; ++round) {
    std::vector<Segment> read;
    bestEnd = std::min(bestEnd, qvbench::TimeMs([&] {
      if (qvbench::ReadSegments(path, languages.source, languages.target, heap, read))
        findings = CheckAll(check, languages.source, languages.target, read);
    }));
  }
  std::printf("end to end %9.2f ms %12.0f units/s  findings %zu\n", bestEnd, count / (bestEnd / 1000), findings);
  static_cast<IHostDepends *>(check)->SetHost(nullptr);
  check->Release();
  shared->Release();
  csv->Release();
  heap->Release();
  return 0;
}
