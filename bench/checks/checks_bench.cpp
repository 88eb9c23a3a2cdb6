// Check benchmark: a generated XLIFF file read once through the XLIFF filter, its texts
// classified by the language objects (outside the figures); then one check's
// ProcessSegment timed over every segment, against a plain loop that reads every
// character and class word of the same segments. Best of five alternating rounds.
//   checks_bench FILE complete [WORDLIST]
// Prints segments/s of both, the time ratio and the findings of one round.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <interfaces/importfilter.h>
#include <interfaces/learning.h>
#include <interfaces/plugin.h>
#include <win32/module.h>
#include <win32/wstring.h>
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "objects/module.h"
#include "objects/strings.h"
#include "plugin.h"
#include "support/countinglist.h"
#include "support/timing.h"
#include "support/xliffsegments.h"
#include "texts.h"
#include "xlifffilter.h"

namespace {

// The untranslatables module with its list file, found through the host.
class CWordListHost final : public bUnk, public IEnumShareData, public IUntranslatableExchange {
 public:
  explicit CWordListHost(const std::u16string &path) : path(path) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IEnumShareData))
      *ppv = static_cast<IEnumShareData *>(this);
    else if (IsEqualGuid(riid, IID_IUntranslatableExchange))
      *ppv = static_cast<IUntranslatableExchange *>(this);
    if (!*ppv) return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Next(ULONG, REFIID riid, void **out, ULONG *fetched) override {
    *fetched = 0;
    if (!IsEqualGuid(riid, IID_IUntranslatableExchange)) return S_FALSE;
    *out = static_cast<IUntranslatableExchange *>(this);
    AddRef();
    *fetched = 1;
    return S_OK;
  }
  HRESULT Skip(ULONG) override { return S_OK; }
  HRESULT Reset() override { return S_OK; }
  HRESULT Clone(IEnumShareData **) override { return E_NOTIMPL; }
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT GetFileName(WCHAR *buffer, ULONG *length) override {
    size_t n = std::min<size_t>(path.size(), kUntranslatablePathRoom - 1);
    std::copy(path.begin(), path.begin() + static_cast<long>(n), buffer);
    buffer[n] = 0;
    *length = kUntranslatablePathRoom;
    return S_OK;
  }
  std::u16string path;
};

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3 || std::strcmp(argv[2], "complete") != 0) {
    std::fprintf(stderr, "usage: checks_bench FILE complete [WORDLIST]\n");
    return 2;
  }
  IInitParser *init = qvbench::LanguageInit();
  if (!init) {
    std::fprintf(stderr, "no language module\n");
    return 1;
  }
  IParseTable *english = qvbench::Language(init, 1033), *german = qvbench::Language(init, 1031);
  CompleteTexts().Bind(LoadLibraryW(u"QVCompleteCheck.dll"));

  // Reading (outside the figures).
  std::vector<qvbench::Segment> segments;
  if (!qvbench::ReadSegments(argv[1], english, german, segments)) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  const ULONG count = static_cast<ULONG>(segments.size());

  // The check: words mode, every switch on, the word list through the host.
  auto *check = new iQVCompletenessPlugin;
  COMPLETE_SETTINGS &s = check->Settings();
  s.mode = COUNT_WORDS;
  s.checkEmptyTarget = s.checkSourceEqualTarget = s.minExpansion = s.maxExpansion = s.ignoreTags = 1;
  s.checkTargetLength = s.ignoreShort = s.excludeAcronyms = s.ignoreDigitWords = s.useUntranslatables = 1;
  s.checkPartial = 1;
  WcsCopyLimit(s.targetLength, u"60", 32);
  WcsCopyLimit(s.shortLimit, u"3", 256);
  CWordListHost *host = nullptr;
  if (argc > 3) {
    host = new CWordListHost(qv::FromUtf8(argv[3]));
    check->SetHost(static_cast<IEnumShareData *>(host));
  }
  check->SetLanguages(english, german);
  std::printf("segments %lu, words not to be translated %zu\n", static_cast<unsigned long>(count),
              check->Untranslatables().size());

  double bestCheck = 1e30, bestLoop = 1e30;
  size_t findings = 0;
  unsigned long long sum = 0;
  for (int round = 0; round < 5; ++round) {
    auto *list = new qvbench::CCountingList;
    check->BeginFile(list, nullptr);
    double ms = qvbench::TimeMs([&] {
      for (qvbench::Segment &seg : segments) check->ProcessSegment(&seg.data);
    });
    check->EndFile(nullptr);
    bestCheck = std::min(bestCheck, ms);
    findings = list->count;
    list->Release();
    ms = qvbench::TimeMs([&] {
      for (const qvbench::Segment &seg : segments) {
        for (uint32_t i = 0; i < seg.data.sourceLength; ++i) sum += seg.data.source[i] ^ seg.data.sourceClasses[i];
        for (uint32_t i = 0; i < seg.data.targetLength; ++i) sum += seg.data.target[i] ^ seg.data.targetClasses[i];
      }
    });
    bestLoop = std::min(bestLoop, ms);
  }
  std::printf("complete  %9.2f ms %12.0f segments/s  findings %zu\n", bestCheck, count / (bestCheck / 1000), findings);
  std::printf("loop      %9.2f ms %12.0f segments/s  (%llu)\n", bestLoop, count / (bestLoop / 1000), sum & 0xFF);
  std::printf("ratio check / loop: %.1f\n", bestCheck / bestLoop);
  check->EndRun(nullptr);
  check->SetHost(nullptr);
  check->Release();
  if (host) host->Release();
  return 0;
}
