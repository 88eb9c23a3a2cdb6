// Fuzz target: the consistency engines and the whole-text listing over up to a few dozen
// segments drawn from the input. The first bytes choose the engine, the options, the
// word-count limits, the fuzzy percentage and the valid characters; the rest is cut into
// segments whose characters and class words come from a small alphabet, so that words,
// groups and similar sources repeat. After the run every group finding asks the engine
// for its difference markers through a group source over the segments.
// Every group reported has at least two members, every proposal names a member of a
// group, and every marker lies inside the segment's target text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "../tests/platform/support/errorlistbase.h"
#include "both.h"
#include "languageobject.h"
#include "objects/alloc.h"

namespace {

struct CSeg {
  std::u16string source, target;
  std::vector<DWORD> sourceClasses, targetClasses;
  SEGMENT_DATA data{};
};

// Records findings by group and serves the groups' target texts.
class CList final : public bUnk, public qvtest::vRefusingListReport, public IErrorGroupEnum {
 public:
  explicit CList(const std::vector<CSeg> &segments) : segments(segments) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IErrorList))
      *ppv = static_cast<IErrorList *>(this);
    else if (IsEqualGuid(riid, IID_IErrorGroupEnum))
      *ppv = static_cast<IErrorGroupEnum *>(this);
    if (!*ppv) return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT AddError(const ERROR_INFO *info) override {
    if (info->size != sizeof(ERROR_INFO) || !(info->flags & ERRINFO_SEGMENT)) std::abort();
    if (info->segment < 0 || static_cast<size_t>(info->segment) >= segments.size()) std::abort();
    if (info->flags & ERRINFO_GROUP) groups[info->errorGroup].push_back(*info);
    return S_OK;
  }
  HRESULT AddReplacement(const REPLACEMENT *r) override {
    if (r->size != sizeof(REPLACEMENT) || !r->text || r->key1 != 0 || r->key2 < 0) std::abort();
    if (r->segment < 0 || static_cast<size_t>(r->segment) >= segments.size()) std::abort();
    return S_OK;
  }
  // ---- IErrorGroupEnum ----
  HRESULT Reset() override {
    position = 0;
    return S_OK;
  }
  HRESULT Next(LONG group, SEGMENT_DATA *segment, ERROR_INFO *) override {
    auto found = groups.find(group);
    if (found == groups.end() || position >= found->second.size()) return QV_S_NOMOREENTRIES;
    const CSeg &s = segments[static_cast<size_t>(found->second[position++].segment)];
    segment->target = s.target.c_str();
    segment->targetLength = static_cast<uint32_t>(s.target.size());
    return S_OK;
  }
  HRESULT Free(SEGMENT_DATA *, ERROR_INFO *) override { return S_OK; }
  // ---- not used ----
  HRESULT BeginFile(const WCHAR *, const WCHAR *, IUnknown *) override { return S_OK; }
  HRESULT GetSourceFile(WCHAR *b, ULONG *n) override { return Name(b, n); }
  HRESULT GetImportFilter(IUnknown **f) override { return *f = nullptr, E_NOTIMPL; }

  const std::vector<CSeg> &segments;
  std::map<int32_t, std::vector<ERROR_INFO>> groups;
  size_t position = 0;

 private:
  // A long name, so that the reader's buffer has to grow.
  static HRESULT Name(WCHAR *buffer, ULONG *length) {
    static const std::u16string name(700, u'n');
    if (*length <= name.size()) return *length = static_cast<ULONG>(name.size() + 1), TYPE_E_BUFFERTOOSMALL;
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    *length = static_cast<ULONG>(name.size());
    return S_OK;
  }
};

// A character and its class word from one byte: a small alphabet of letters, spaces,
// punctuation and hidden characters.
void Append(uint8_t byte, std::u16string &text, std::vector<DWORD> &classes) {
  static const char16_t kChars[] = u"abcdeABCDE  .,!?-{";
  const char16_t c = kChars[byte % (sizeof(kChars) / sizeof(kChars[0]) - 1)];
  DWORD word = 0;
  if ((c >= u'a' && c <= u'e') || (c >= u'A' && c <= u'E')) word = 0x4;
  if (c == u' ') word = 0x800;
  if (c == u'{') word = 0x20000;
  if (byte & 0x80) word |= 0x100000;
  text.push_back(c);
  classes.push_back(word);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  iParseTable *language = qvfuzz::Language();
  if (size < 10 || size > 4096) return 0;
  const bool inverse = data[0] & 1;
  CONSISTENCY_SETTINGS s;
  s.options = data[1];
  s.minDiffWords = data[2] % 6;
  s.minCountWords = data[3] % 8;
  s.fuzzyPercent = data[4] * 5;
  ValidateConsistencySettings(s);
  s.validChars.clear();
  for (size_t i = 0; i < static_cast<size_t>(data[5] % 4); ++i) s.validChars.push_back(u".,!?"[data[6 + i] % 4]);
  std::sort(s.validChars.begin(), s.validChars.end());
  size_t at = 10;
  std::vector<CSeg> segments;
  while (at < size && segments.size() < 40) {
    CSeg seg;
    const size_t sourceLength = data[at++] % 24;
    for (size_t i = 0; i < sourceLength && at < size; ++i) Append(data[at++], seg.source, seg.sourceClasses);
    const size_t targetLength = at < size ? data[at++] % 24 : 0;
    for (size_t i = 0; i < targetLength && at < size; ++i) Append(data[at++], seg.target, seg.targetClasses);
    seg.sourceClasses.push_back(0);
    seg.targetClasses.push_back(0);
    seg.data.blocked = at < size ? data[at++] & 1 : 0;
    segments.push_back(std::move(seg));
  }
  for (size_t i = 0; i < segments.size(); ++i) {
    CSeg &seg = segments[i];
    seg.data.size = sizeof(SEGMENT_DATA);
    seg.data.index = static_cast<uint32_t>(i);
    seg.data.source = seg.source.c_str();
    seg.data.sourceClasses = seg.sourceClasses.data();
    seg.data.sourceLength = static_cast<uint32_t>(seg.source.size());
    seg.data.target = seg.target.c_str();
    seg.data.targetClasses = seg.targetClasses.data();
    seg.data.targetLength = static_cast<uint32_t>(seg.target.size());
    seg.data.matchValue = -1;
  }

  biQVPlugIn *engine = inverse ? static_cast<biQVPlugIn *>(new iQVPlugInInvers) : new iQVPlugInNormal;
  engine->ApplySettings(s);
  auto *list = new CList(segments);
  IErrorList *errors = static_cast<IErrorList *>(static_cast<IErrorListReport *>(list));
  engine->BeginRun(errors, nullptr);
  engine->SetLanguages(language, language);
  engine->BeginFile(errors, nullptr);
  for (CSeg &seg : segments) engine->ProcessSegment(&seg.data);
  engine->EndFile(nullptr);
  engine->EndRun(nullptr);
  for (const auto &group : list->groups)
    if (group.second.size() < 2) std::abort();

  // Markers for every group finding, first from the cache, then from the list.
  engine->SetLanguages(language, language);
  auto *heap = new iMallocHeap;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) engine->GroupCache().Clear();
    for (const auto &group : list->groups) {
      for (const ERROR_INFO &finding : group.second) {
        CSeg &seg = segments[static_cast<size_t>(finding.segment)];
        ERROR_INFO ask{};
        ask.size = sizeof(ask);
        ask.flags = ERRINFO_GROUP | ERRINFO_ALLOCATOR | ERRINFO_LIST;
        ask.errorGroup = group.first;
        ask.allocator = heap;
        ask.list = list;
        if (engine->CheckSegment(&seg.data, reinterpret_cast<IUnknown *>(&ask), nullptr) != S_OK) std::abort();
        for (uint32_t m = 0; m < ask.targetMarkCount; ++m) {
          const ERROR_MARK &mark = ask.targetMarks[m];
          if (mark.offset < 0 || mark.length < 0 || uint32_t(mark.offset + mark.length) > seg.data.targetLength)
            std::abort();
        }
        if (ask.targetMarks) heap->Free(ask.targetMarks);
      }
    }
  }
  heap->Release();
  engine->EndRun(nullptr);
  static_cast<IPlugIn *>(engine)->Release();

  // The whole-text listing over the same segments.
  auto *owner = new iQVPluginBoth;
  iSinglePlugin *single = owner->Single();
  single->SetListings(data[7] & 3);
  single->SetTrimming(data[8] & 15);
  auto *listing = new CList(segments);
  IErrorList *listingErrors = static_cast<IErrorList *>(static_cast<IErrorListReport *>(listing));
  single->BeginRun(listingErrors, nullptr);
  single->BeginFile(listingErrors, nullptr);
  for (CSeg &seg : segments) single->ProcessSegment(&seg.data);
  single->EndRun(nullptr);
  listing->Release();
  static_cast<IPlugIn *>(owner)->Release();
  list->Release();
  return 0;
}
