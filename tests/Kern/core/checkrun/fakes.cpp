/*
 * Answers the calls a run makes on its filter, language services and check plug-ins from plain
 * fields that a test sets beforehand, and records what came in. The QueryInterface methods offer
 * some interfaces only while a switch is on, so one class can play a plain part or a fuller one.
 * Texts, marks and class words go out in blocks from the caller's allocator, which the caller has
 * to free. The language services make the language objects, and the filter reads their locale when
 * it is given them, so a test can follow a language from its creation to the filter.
 */
#include "fakes.h"
#include <cstring>
#include <stdexcept>

namespace runtest {

namespace {
// `part` is already cast to the wanted interface, so the address stored is that of the right base.
// The reference is counted on the owner, whose count covers all its interfaces.
template <class T>
HRESULT Hand(T *part, bUnk *owner, void **ppv) {
  *ppv = part;
  owner->AddRef();
  return S_OK;
}

// Copies the terminator too: u"src" takes four units, the last one zero.
WCHAR *Copy(IMalloc *allocator, const std::u16string &text) {
  auto *out = static_cast<WCHAR *>(allocator->Alloc((text.size() + 1) * sizeof(WCHAR)));
  std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return out;
}
}  // namespace

// ---- filter ----

HRESULT CFakeFilter::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IImportFilter)) return Hand(static_cast<IImportFilter *>(this), this, ppv);
  // With the switch off the request falls through to bUnk, as if the class did not have the
  // interface.
  if (pairs && IsEqualGuid(riid, IID_IImportFilterPair)) return Hand(static_cast<IImportFilterPair *>(this), this, ppv);
  if (segmentInfo && IsEqualGuid(riid, IID_IImportSegmentInfo))
    return Hand(static_cast<IImportSegmentInfo *>(this), this, ppv);
  if (IsEqualGuid(riid, IID_IPersist)) return Hand(static_cast<IPersist *>(this), this, ppv);
  if (IsEqualGuid(riid, IID_IOptionalElement)) return Hand(static_cast<IOptionalElement *>(this), this, ppv);
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT CFakeFilter::CanOpen(const WCHAR *, LONG *out) {
  *out = score;
  // The score is written in both cases; a score of 0 or less answers S_FALSE, which is still a
  // success code, so callers must compare with S_OK.
  return score > 0 ? S_OK : S_FALSE;
}

HRESULT CFakeFilter::Open(const WCHAR *, IProgress *) {
  // Recorded before the result is returned, so a failing open is in the list as well.
  calls.push_back("Open");
  return openResult;
}

HRESULT CFakeFilter::GetLanguages(IUnknown *, LCID *source, LCID *target) {
  // On failure the two outputs keep what the caller had in them.
  if (SUCCEEDED(languagesResult)) {
    *source = languages[0];
    *target = languages[1];
  }
  return languagesResult;
}

HRESULT CFakeFilter::SetParsers(IParseTable *source, IParseTable *target) {
  parsers[0] = source;
  parsers[1] = target;
  // The locales are read now because the parsers are kept without a reference and may be gone when
  // the test looks.
  if (source) source->GetLocaleInt(1, &parserLcids[0]);
  if (target) target->GetLocaleInt(1, &parserLcids[1]);
  return S_OK;
}

HRESULT CFakeFilter::SetLanguages(LCID source, LCID target) {
  // The numbers are decimal: languages 0x409 and 0x407 are recorded as "SetLanguages 1033 1031".
  calls.push_back("SetLanguages " + std::to_string(source) + " " + std::to_string(target));
  return S_OK;
}

// An override can promise more segments than there are; GetSegment then answers E_INVALIDARG for
// the surplus ones.
HRESULT CFakeFilter::GetSegmentCount(ULONG *count) {
  *count = countOverride != ~0u ? countOverride : static_cast<ULONG>(segments.size());
  return S_OK;
}

HRESULT CFakeFilter::GetSegment(ULONG index, IMalloc *allocator, WCHAR **source, DWORD **sourceMarks, WCHAR **target,
                                DWORD **targetMarks) {
  // Tested before the range, so an index past the last segment can be made to throw too. Nothing
  // is allocated yet at this point.
  if (static_cast<int>(index) == throwOnSegment) throw std::runtime_error("filter");
  if (index >= segments.size()) return E_INVALIDARG;
  *source = Copy(allocator, segments[index].first);
  *target = Copy(allocator, segments[index].second);
  // One mark on the first character of each side.
  for (int side = 0; side < 2; ++side) {
    const std::u16string &text = side ? segments[index].second : segments[index].first;
    // Four entries more than the text, all zero: "src" gets seven. The surplus also makes the
    // write to the first mark valid for an empty text.
    auto *marks = static_cast<DWORD *>(allocator->Alloc((text.size() + 4) * sizeof(DWORD)));
    std::memset(marks, 0, (text.size() + 4) * sizeof(DWORD));
    marks[0] = 0x20000;
    (side ? *targetMarks : *sourceMarks) = marks;
  }
  return S_OK;
}

HRESULT CFakeFilter::IsPair(const WCHAR *, const WCHAR *, LONG *out) {
  *out = score;
  return score > 0 ? S_OK : S_FALSE;
}

HRESULT CFakeFilter::OpenPair(const WCHAR *, const WCHAR *, IProgress *) {
  calls.push_back("OpenPair");
  return openResult;
}

HRESULT CFakeFilter::GetProperty(ULONG index, DWORD id, void *buffer, ULONG *size) {
  auto it = properties.find({index, id});
  // A property that is not in the map fails, which lets a test tell "not known" from a value of 0.
  // A buffer under four bytes fails as well.
  if (it == properties.end() || !size || *size < 4) return E_FAIL;
  std::memcpy(buffer, &it->second, 4);
  return S_OK;
}

HRESULT CFakeFilter::GetClassID(CLSID *out) {
  *out = clsid;
  return S_OK;
}

// ---- languages ----

HRESULT CFakeLanguage::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IParseTable)) return Hand(static_cast<IParseTable *>(this), this, ppv);
  if (IsEqualGuid(riid, IID_IHostDepends)) return Hand(static_cast<IHostDepends *>(this), this, ppv);
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT CFakeLanguage::ClassifyText(const WCHAR *text, int length, IMalloc *allocator, DWORD **words, ULONG *count) {
  if (failClassify) return E_FAIL;
  // A negative length means that the text ends at its terminator.
  size_t n = length >= 0 ? static_cast<size_t>(length) : std::char_traits<char16_t>::length(text);
  *words = static_cast<DWORD *>(allocator->Alloc((n + 4) * sizeof(DWORD)));
  // Three characters give seven words, three of 0x10 and four of 0; the count handed back is 3 and
  // leaves out the zero words.
  for (size_t i = 0; i < n + 4; ++i) (*words)[i] = i < n ? 0x10 : 0;
  *count = static_cast<ULONG>(n);
  return S_OK;
}

HRESULT CFakeLanguage::GetLocaleInt(DWORD type, DWORD *value) {
  if (type != 1) return E_INVALIDARG;
  *value = lcid;
  return S_OK;
}

HRESULT CFakeLanguages::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IResolveLanguage)) return Hand(static_cast<IResolveLanguage *>(this), this, ppv);
  if (answersInit && IsEqualGuid(riid, IID_IInitParser)) return Hand(static_cast<IInitParser *>(this), this, ppv);
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT CFakeLanguages::CreateParser(LCID lcid, IUnknown *, IParseTable **parser) {
  // A refused language is not added to `created` and the output stays untouched. With `failing` at
  // its default, language 0 is refused.
  if (lcid == failing) return E_FAIL;
  created.push_back(lcid);
  *parser = new CFakeLanguage(lcid);
  return S_OK;
}

// ---- check ----

HRESULT CFakeCheck::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IProcessSegments)) return Hand(static_cast<IProcessSegments *>(this), this, ppv);
  if (wantsHeldBack && IsEqualGuid(riid, IID_IProcessSegmentsInfo))
    return Hand(static_cast<IProcessSegmentsInfo *>(this), this, ppv);
  return bUnk::QueryInterface(riid, ppv);
}

// Logs first, then throws, so the call that broke off is still in the log. The names are compared
// as text, not as pointers, and the default empty name matches no call. The loop makes the macro
// one statement.
#define QV_FAKE_CALL(call)                                             \
  do {                                                                 \
    log->push_back(name + ":" + call);                                 \
    if (std::string(throwIn) == call) throw std::runtime_error(call); \
  } while (0)

HRESULT CFakeCheck::SetLanguages(IParseTable *, IParseTable *) {
  QV_FAKE_CALL("SetLanguages");
  return S_OK;
}

HRESULT CFakeCheck::ProcessSegment(SEGMENT_DATA *data) {
  // Logs the segment index in place of a call name, with a "b" for a blocked segment: "A:3b".
  log->push_back(name + ":" + std::to_string(data->index) + (data->blocked ? "b" : ""));
  // This copies the record but not the texts and words it points to, which may be freed after the
  // call. They are therefore copied separately below.
  seen.push_back(*data);
  sources.emplace_back(data->source);
  targets.emplace_back(data->target);
  sourceWords.emplace_back(data->sourceClasses, data->sourceClasses + data->sourceLength);
  // Thrown after everything is recorded, so the segment that failed is the last one in `seen`.
  if (std::string(throwIn) == "ProcessSegment") throw std::runtime_error("segment");
  return S_OK;
}

HRESULT CFakeCheck::CheckSegment(SEGMENT_DATA *data, IUnknown *, IUnknown **) {
  seen.push_back(*data);
  sourceWords.emplace_back(data->sourceClasses, data->sourceClasses + data->sourceLength);
  return S_OK;
}

HRESULT CFakeCheck::BeginFile(IErrorList *, IProgress *) {
  QV_FAKE_CALL("BeginFile");
  return beginFileResult;
}

HRESULT CFakeCheck::EndFile(IProgress *) {
  QV_FAKE_CALL("EndFile");
  return S_OK;
}

HRESULT CFakeCheck::BeginRun(IErrorList *, IProgress *p) {
  QV_FAKE_CALL("BeginRun");
  // This reference is given back in the destructor.
  if (p) p->AddRef();
  progress = p;
  return S_OK;
}

HRESULT CFakeCheck::EndRun(IProgress *) {
  QV_FAKE_CALL("EndRun");
  return S_OK;
}

// Passes on the lowest bit of `kind`: 1 and 3 give 1, 0 and 2 give 0.
HRESULT CFakeCheck::GetFlags(DWORD kind, LONG *flags) {
  *flags = static_cast<LONG>(kind & 1);
  return S_OK;
}

HRESULT CFakeCheck::SetSegmentInfo(LONG mode, IImportSegmentInfo *info) {
  // Shows the mode and whether an object came with it, as in "A:Info1(null)".
  log->push_back(name + ":Info" + std::to_string(mode) + (info ? "" : "(null)"));
  return S_OK;
}

}  // namespace runtest
