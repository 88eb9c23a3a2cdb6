// What the terminology check's tests give it as its host: the modules of the shared-data
// walk (term sources and learning plug-ins), a log that records its lines, a recording
// error list, the CSV term source loaded by name, and segments classified by a real
// language object.
#pragma once
#include <cstdio>
#include <string>
#include <vector>
#include <interfaces/checkrun.h>
#include <interfaces/errorlist.h>
#include <interfaces/exchange.h>
#include <interfaces/learning.h>
#include <interfaces/logfile.h>
#include <interfaces/plugin.h>
#include <interfaces/profile.h>
#include <win32/module.h>
#include "checktest.h"
#include "objects/alloc.h"
#include "objects/unk.h"

namespace termtest {

QV_DEFINE_GUID(CLSID_CsvSourceModule, 0x35FE5F5B, 0xB92F, 0x436E, 0xAA, 0x40, 0xE2, 0xE7, 0x9C, 0x54, 0xB0, 0x78);

// The CSV term source's plug-in, made once by its module.
inline IExchangeData *CsvSource() {
  // The lambda runs once, at the first call, and its result is kept for the whole process. A
  // failure is kept as well: later calls return the same null pointer without trying to load the
  // module again.
  static IExchangeData *exchange = [] {
    IExchangeData *out = nullptr;
    HMODULE module = LoadLibraryW(u"QVCsvSource.dll");
    auto get = module ? ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject")) : nullptr;
    IClassFactory *factory = nullptr;
    // A missing module or entry point leaves get null, and the test stops before the call. In each
    // failing branch out stays null, so callers have to check what they receive.
    if (get && get(CLSID_CsvSourceModule, IID_IClassFactory, reinterpret_cast<void **>(&factory)) == S_OK) {
      IPlugIn *plugin = nullptr;
      if (factory->CreateInstance(nullptr, IID_IPlugIn, reinterpret_cast<void **>(&plugin)) == S_OK) {
        // The query takes a reference of its own on the object, which is why the plug-in pointer
        // can be released right after. The module stays loaded, because the code of the returned
        // object lives in it.
        plugin->QueryInterface(IID_IExchangeData, reinterpret_cast<void **>(&out));
        plugin->Release();
      }
      factory->Release();
    }
    return out;
  }();
  // The static keeps the one reference made above. Callers borrow the pointer, and a caller that
  // releases it without an AddRef would take it away from the others.
  return exchange;
}

// The walk over the host's shared objects (every member active).
class CShareWalk final : public bUnk, public IEnumShareDataActive {
 public:
  // options, when given, answers the walk's IEnumShareOptions (the host's switches).
  explicit CShareWalk(std::vector<IUnknown *> *items, IUnknown *options = nullptr) : items(items), options(options) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // One pointer serves both ids, as the active walk extends the plain one.
    if (IsEqualGuid(riid, IID_IEnumShareData) || IsEqualGuid(riid, IID_IEnumShareDataActive)) {
      *ppv = static_cast<IEnumShareDataActive *>(this);
      AddRef();
      return S_OK;
    }
    // The host's switches are answered by a separate object. Without one the request goes to bUnk
    // like an id not known here.
    if (IsEqualGuid(riid, IID_IEnumShareOptions) && options) return options->QueryInterface(riid, ppv);
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Next(ULONG, REFIID riid, void **out, ULONG *fetched) override {
    *fetched = 0;
    // Hands out one member per call, whatever count was asked for, and uses the requested
    // interface as the filter: members that do not support it are skipped. The position moves
    // before the query, so a skipped member is not seen again, even by a later call for another
    // interface, until Reset.
    while (position < items->size()) {
      IUnknown *item = (*items)[position++];
      if (SUCCEEDED(item->QueryInterface(riid, out)) && *out) {
        *fetched = 1;
        return S_OK;
      }
    }
    // The end is reported as S_FALSE with 0 fetched. S_FALSE passes SUCCEEDED, so a loop has to
    // test for S_OK or look at the count.
    return S_FALSE;
  }
  HRESULT NextActive(ULONG count, REFIID riid, void **out, ULONG *fetched) override {
    // No member is ever inactive here, so this is the plain walk, and both calls advance the same
    // position.
    return Next(count, riid, out, fetched);
  }
  HRESULT Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT Reset() override {
    position = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumShareData **) override { return E_NOTIMPL; }

 private:
  // Points at the host's own list and does not copy it. The list must outlive the walk, and
  // members appended during a walk are still reached.
  std::vector<IUnknown *> *items;
  IUnknown *options;
  size_t position = 0;
};

// The walk over the host's check plug-ins.
class CCheckWalk final : public bUnk, public IEnumProcessSegments {
 public:
  explicit CCheckWalk(std::vector<IUnknown *> *items) : items(items) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IEnumProcessSegments)) {
      *ppv = static_cast<IEnumProcessSegments *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Next(ULONG, REFIID riid, void **out, ULONG *fetched) override {
    *fetched = 0;
    // Filters by interface as the share walk does: a plug-in that cannot answer the requested id
    // is passed over without ending the walk.
    while (position < items->size())
      if (SUCCEEDED((*items)[position++]->QueryInterface(riid, out)) && *out) {
        *fetched = 1;
        return S_OK;
      }
    return S_FALSE;
  }
  HRESULT Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT Reset() override {
    position = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumProcessSegments **) override { return E_NOTIMPL; }

 private:
  std::vector<IUnknown *> *items;
  size_t position = 0;
};

// A learning plug-in's emitter that records what it is told.
class CFakeEmitter final : public bUnk, public ILearnEmitError {
 public:
  // The two answers are fixed by the test: begin is returned by Begin, known by Emit. The default
  // 0 for known is S_OK.
  explicit CFakeEmitter(HRESULT begin, HRESULT known = 0) : beginAnswer(begin), knownAnswer(known) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_ILearnPlugins) || IsEqualGuid(riid, IID_ILearnEmitError)) {
      *ppv = static_cast<ILearnEmitError *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Begin() override {
    // Counts the attempt even when the prepared answer is a failure, so a test can tell a refused
    // start from one that was not tried.
    ++begins;
    return beginAnswer;
  }
  HRESULT Commit() override { return ++commits, S_OK; }
  HRESULT Emit(REFCLSID, const LEARN_ERROR *f) override {
    // Copies the structure but not the texts its pointers lead to. Those belong to the caller, so
    // texts in a stored record may be read only while the caller's buffers live; the term is
    // therefore copied separately below.
    records.push_back(*f);
    const LEARN_ERROR_SIDE &s = f->side[0];
    // Exactly one entry is added per Emit, an empty one when the first part is not flagged, has no
    // text or has no length, so terms[i] belongs to records[i]. For the text "a book" with start 2
    // and length 4 the entry is "book".
    terms.push_back((f->parts & LEARN_PART_FIRST) && s.text && s.termLength > 0
                        ? std::u16string(s.text + s.termStart, static_cast<size_t>(s.termLength))
                        : std::u16string());
    return knownAnswer;
  }
  HRESULT Observe(REFCLSID, const LEARN_ERROR *f) override {
    // Observed errors go to their own list and leave records and terms alone, which keeps those
    // two in step.
    found.push_back(*f);
    return S_OK;
  }
  HRESULT beginAnswer, knownAnswer;
  int begins = 0, commits = 0;
  std::vector<LEARN_ERROR> records, found;
  std::vector<std::u16string> terms;  // the first side's term of each Emit
};

// A term-relations partner that records its calls and chooses as told: with a text, the
// candidate of that text (answer S_OK), else the answer given with choice index.
class CFakeContext final : public bUnk, public ITerminologyContext {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_ILearnPlugins) || IsEqualGuid(riid, IID_ITerminologyContext)) {
      *ppv = static_cast<ITerminologyContext *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Reserved() override { return 1413; }
  // Locales are logged as bare upper-case hexadecimal: 0x409 and 0x407 give "locales 409 407".
  HRESULT SetLocales(DWORD s, DWORD t) override { return Call("locales " + Hex(s) + " " + Hex(t)); }
  HRESULT SetSources(IUnknown *a, IUnknown *b) override {
    // Logs only whether each source was given: "sources a-" stands for a first source and a null
    // second one.
    return Call(std::string("sources ") + (a ? "a" : "-") + (b ? "b" : "-"));
  }
  HRESULT SetSecondSource(IUnknown *b) override { return Call(std::string("second ") + (b ? "b" : "-")); }
  // The logged word is "reset" and not the method's name, so expectations have to look for that.
  HRESULT Attached(DWORD v) override { return Call("reset " + std::to_string(v)); }
  HRESULT SetSourceTerms(const WCHAR *const *texts, ULONG count) override {
    return Call("terms " + Join(texts, count));
  }
  HRESULT Choose(const WCHAR *const *candidates, ULONG count, ULONG *choice) override {
    // The call is logged before any choice is made, so it appears whatever the answer is. With
    // prefer "b" and the candidates "a,b" the choice becomes 1 and the answer S_OK. If prefer is
    // empty or not among the candidates, index and answer are returned as set, and answer is a
    // failure by default.
    Call("choose " + Join(candidates, count));
    *choice = index;
    if (!prefer.empty())
      for (ULONG i = 0; i < count; ++i)
        if (candidates[i] == prefer) {
          *choice = i;
          return S_OK;
        }
    return answer;
  }
  HRESULT Taken(const WCHAR *const *candidates, ULONG count, ULONG i) override {
    // An index past the candidates is logged as "?" instead of being used to read the array.
    return Call("taken " + (i < count ? checktest::Narrow(candidates[i]) : std::string("?")));
  }
  HRESULT SetSourceText(const WCHAR *text, const DWORD *, ULONG n) override {
    // The text is built from pointer and count, so it need not be zero-terminated.
    return Call("source " + checktest::Narrow(std::u16string(text, n)));
  }
  HRESULT SetTargetText(const WCHAR *text, const DWORD *, ULONG n) override {
    return Call("target " + checktest::Narrow(std::u16string(text, n)));
  }
  std::u16string prefer;  // the candidate chosen by its text
  HRESULT answer = E_FAIL;
  ULONG index = 0;
  std::vector<std::string> calls;

 private:
  HRESULT Call(const std::string &line) {
    calls.push_back(line);
    return S_OK;
  }
  static std::string Hex(DWORD v) {
    char b[16];
    // A DWORD needs at most eight digits and a terminator, so 16 bytes suffice.
    std::snprintf(b, sizeof b, "%X", static_cast<unsigned>(v));
    return b;
  }
  static std::string Join(const WCHAR *const *texts, ULONG count) {
    std::string out;
    for (ULONG i = 0; i < count; ++i) out += (i ? "," : "") + checktest::Narrow(texts[i]);
    return out;
  }
};

// The host: the shared objects and the log.
class CTermHost final : public bUnk, public ILogFile {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_ILogFile)) {
      *ppv = static_cast<ILogFile *>(this);
      AddRef();
      return S_OK;
    }
    if (IsEqualGuid(riid, IID_IProfileW) && profile) return profile->QueryInterface(riid, ppv);
    if (IsEqualGuid(riid, IID_IFindPlugin) && finder) return finder->QueryInterface(riid, ppv);
    if (IsEqualGuid(riid, IID_IEnumProcessSegments)) {
      // Each query gets a fresh walk that starts at the first member, so nested walks do not
      // disturb each other. The query adds the caller's reference and the Release drops the one
      // from creation; had the query failed, that Release would free the walk.
      auto *walk = new CCheckWalk(&checks);
      HRESULT hr = walk->QueryInterface(riid, ppv);
      walk->Release();
      return hr;
    }
    if (IsEqualGuid(riid, IID_IEnumShareData) || IsEqualGuid(riid, IID_IEnumShareDataActive)) {
      auto *walk = new CShareWalk(&members, options);
      HRESULT hr = walk->QueryInterface(riid, ppv);
      walk->Release();
      return hr;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Write(DWORD, const WCHAR *text, LONG count) override {
    // The count gives the length, so the text needs no terminator. The first argument is not
    // recorded.
    lines.push_back(checktest::Narrow(std::u16string(text, static_cast<size_t>(count))));
    return S_OK;
  }
  int Count(const std::string &line) const {
    int n = 0;
    // Compares whole lines, so a line that merely contains the text does not count; each match
    // adds 1.
    for (const std::string &l : lines) n += l == line;
    return n;
  }
  std::vector<IUnknown *> members;  // not owned
  std::vector<IUnknown *> checks;   // not owned
  IUnknown *profile = nullptr;      // not owned
  IUnknown *finder = nullptr;       // not owned
  // Given to a share walk when it is created, so it has to be set before the check asks for the
  // walk.
  IUnknown *options = nullptr;      // not owned: the share walk's IEnumShareOptions
  std::vector<std::string> lines;
};

// An error list that records what is added.
class CRecordingList final : public bUnk, public IErrorList {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IErrorList)) {
      *ppv = static_cast<IErrorList *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT BeginFile(const WCHAR *, const WCHAR *, IUnknown *) override { return S_OK; }
  HRESULT GetSourceFile(WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetTargetFile(WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetImportFilter(IUnknown **) override { return E_NOTIMPL; }
  HRESULT AddError(const ERROR_INFO *info) override {
    // Builds one comparable line per error, for example "id 5 message | value s:0-4 t:2-6". Null
    // texts become empty but their separators stay, so a missing value still leaves " | ". Ranges
    // and state appear only when their flag is set, because the fields mean nothing otherwise.
    std::string s = checktest::Narrow(info->errorId ? info->errorId : u"") + " " + std::to_string(info->weight) + " " +
                    checktest::Narrow(info->message ? info->message : u"") + " | " +
                    checktest::Narrow(info->value ? info->value : u"");
    if (info->flags & ERRINFO_SOURCERANGE)
      s += " s:" + std::to_string(info->sourceStart) + "-" + std::to_string(info->sourceEnd);
    if (info->flags & ERRINFO_TARGETRANGE)
      s += " t:" + std::to_string(info->targetStart) + "-" + std::to_string(info->targetEnd);
    if (info->flags & ERRINFO_STATE) s += " state:" + std::to_string(info->state);
    findings.push_back(s);
    return S_OK;
  }
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT AddReplacement(const REPLACEMENT *r) override {
    // The line reads segment, key range, text: segment 2 with keys 3 and 7 and the text "x" gives
    // "2 3-7 x".
    replacements.push_back(std::to_string(r->segment) + " " + std::to_string(r->key1) + "-" + std::to_string(r->key2) +
                           " " + checktest::Narrow(r->text ? r->text : u""));
    return S_OK;
  }
  HRESULT FindReplacement(REPLACEMENT *) override { return S_FALSE; }
  std::vector<std::string> findings, replacements;
};

// A segment pair classified by the two language objects; the texts and classes live here.
struct CSegment {
  // Data points into this object's own strings and vectors, so both have to be filled before the
  // pointers are taken and must not change size afterwards. A copied or moved segment would still
  // point into the old one; build it where it is used.
  CSegment(IParseTable *source, IParseTable *target, std::u16string s, std::u16string t, UINT index = 0)
      : sourceText(std::move(s)), targetText(std::move(t)) {
    Classify(source, sourceText, sourceClasses);
    Classify(target, targetText, targetClasses);
    data = SEGMENT_DATA{};
    data.size = sizeof(SEGMENT_DATA);
    data.index = index;
    data.source = sourceText.c_str();
    data.sourceClasses = sourceClasses.data();
    data.sourceLength = static_cast<uint32_t>(sourceText.size());
    data.target = targetText.c_str();
    data.targetClasses = targetClasses.data();
    data.targetLength = static_cast<uint32_t>(targetText.size());
    data.matchValue = -1;
  }
  static void Classify(IParseTable *language, const std::u16string &text, std::vector<DWORD> &classes) {
    // One class more than the text has units, all 0 at first. The array is therefore never empty,
    // even for an empty text, and a null language leaves every class 0.
    classes.assign(text.size() + 1, 0);
    if (!language) return;
    iMallocHeap *heap = new iMallocHeap;
    DWORD *words = nullptr;
    ULONG count = 0;
    if (language->ClassifyText(text.c_str(), static_cast<int>(text.size()), heap, &words, &count) == S_OK && words) {
      // Bounded by both sizes: a language that counts only the text leaves the last class 0, while
      // one that also counts a terminator fills it.
      for (size_t i = 0; i <= text.size() && i < count; ++i) classes[i] = words[i];
      heap->Free(words);
    }
    heap->Release();
  }
  std::u16string sourceText, targetText;
  std::vector<DWORD> sourceClasses, targetClasses;
  SEGMENT_DATA data;
};

}  // namespace termtest
