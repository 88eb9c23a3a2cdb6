/*
 * Stands in for the frame window and application services around the error list, so that a test
 * can steer what the list gets and read back what it was given. A query for a display goes through
 * CViewHost to whichever object SetDisplays installed, at first a CRecordingView that appends the
 * calls it receives to a log. Re-checks, suggestions, colours and profile values are answered from
 * public fields that the test fills beforehand. Result arrays come from the allocator the caller
 * supplies, and interface pointers handed out carry a reference for the receiver.
 */
#include "viewhost.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <win32/win32.h>
#include "objects/guid.h"

namespace errtest {

namespace {
// The caller must cast to the wanted interface first: once stored as void * the pointer can no
// longer be adjusted to the right base.
template <class T>
HRESULT Hand(T *object, void **ppv) {
  *ppv = object;
  object->AddRef();
  return S_OK;
}
// Units from 128 up become '?', so "Drücken" is logged as "Dr?cken". Null text or a count of zero
// or less gives an empty string.
std::string Narrow(const WCHAR *text, int count) {
  std::string out;
  for (int i = 0; text && i < count; ++i) out += static_cast<char>(text[i] < 128 ? text[i] : '?');
  return out;
}
size_t Length(const WCHAR *text) { return text ? std::char_traits<char16_t>::length(text) : 0; }
}  // namespace

// ---- language ----

HRESULT CTestLanguage::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IParseTable)) return Hand(static_cast<IParseTable *>(this), ppv);
  if (IsEqualGuid(riid, IID_IParserDelta)) return Hand(static_cast<IParserDelta *>(this), ppv);
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT CTestLanguage::ClassifyText(const WCHAR *text, int length, IMalloc *allocator, DWORD **classWords,
                                    ULONG *count) {
  // A negative length means that the text ends with a null character.
  if (length < 0) length = static_cast<int>(Length(text));
  // The four extra words are zeroed below and are not included in the count returned. The caller
  // owns the array and frees it through the same allocator.
  auto *words = static_cast<DWORD *>(allocator->Alloc((static_cast<size_t>(length) + 4) * sizeof(DWORD)));
  bool inside = false;
  for (int i = 0; i < length; ++i) {
    const WCHAR c = text[i];
    // The opening brace switches the state before its word is built and the closing one after it,
    // so both braces belong to the run. For "a {x}" the words are 0x4, 0, 0x20000, 0x20004,
    // 0x20000.
    if (c == u'{') inside = true;
    DWORD w = 0;
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) w |= 0x4;
    if (inside) w |= 0x20000;
    if (c == u'}') inside = false;
    words[i] = w;
  }
  for (int i = length; i < length + 4; ++i) words[i] = 0;
  *classWords = words;
  *count = static_cast<ULONG>(length);
  return S_OK;
}

HRESULT CTestLanguage::GetTableBlob(DWORD lctype, BYTE *bytes, ULONG *size) {
  // The size is read as the buffer's capacity here and overwritten with the bytes used on success.
  if (lctype != 65636 || !withFont || !size || *size < sizeof(LOGFONTW)) return E_FAIL;
  LOGFONTW font{};
  font.lfHeight = -16;
  // At most 31 units are copied into the 32-unit name; the zeroed structure supplies the
  // terminator.
  std::memcpy(font.lfFaceName, face.c_str(), std::min<size_t>(face.size(), 31) * sizeof(WCHAR));
  std::memcpy(bytes, &font, sizeof(font));
  *size = sizeof(font);
  return S_OK;
}

// Walks the second text and joins neighbouring differing positions into one item, without
// realigning after an insertion. "abc" against "axcd" gives two items, start 1 length 1 and start
// 3 length 1. Text that only the first string has at its end yields nothing, and both lengths must
// be real counts because a negative one is not measured here.
HRESULT CTestLanguage::Compare(DWORD, const WCHAR *text1, int length1, const WCHAR *text2, int length2,
                               IMalloc *allocator, DELTA_ITEM **items, ULONG *count) {
  ++compares;
  std::vector<DELTA_ITEM> found;
  for (int i = 0; i < length2;) {
    if (i < length1 && text1[i] == text2[i]) {
      ++i;
      continue;
    }
    int end = i;
    while (end < length2 && !(end < length1 && text1[end] == text2[end])) ++end;
    DELTA_ITEM d{};
    d.kind = QVDELTA_INSERTED;
    d.start = static_cast<DWORD>(i);
    d.length = static_cast<DWORD>(end - i);
    found.push_back(d);
    i = end;
  }
  *count = static_cast<ULONG>(found.size());
  *items = nullptr;
  // Equal texts succeed with a count of zero and a null array, so there is nothing to free.
  if (found.empty()) return S_OK;
  *items = static_cast<DELTA_ITEM *>(allocator->Alloc(found.size() * sizeof(DELTA_ITEM)));
  std::memcpy(*items, found.data(), found.size() * sizeof(DELTA_ITEM));
  return S_OK;
}

// ---- check ----

const CLSID CTestCheck::kClassId = {0x1A2B3C4D, 0x0001, 0x0002, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80}};

HRESULT CTestCheck::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IProcessSegments)) return Hand(static_cast<IProcessSegments *>(this), ppv);
  if (IsEqualGuid(riid, IID_IPersist)) return Hand(static_cast<IPersist *>(this), ppv);
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT CTestCheck::GetClassID(CLSID *clsid) {
  *clsid = kClassId;
  return S_OK;
}

HRESULT CTestCheck::CheckSegment(SEGMENT_DATA *data, IUnknown *sink, IUnknown **result) {
  if (result) *result = nullptr;
  // The sink parameter carries an ERROR_INFO structure here, not a COM object, so no interface
  // method may be called through it.
  auto *info = reinterpret_cast<ERROR_INFO *>(sink);
  // This return comes before the recording, so checkedSegments lists just the calls made while
  // source marks were set.
  if (!data || !info || sourceMarks.empty()) return E_NOTIMPL;
  checkedSegments.push_back(data->index);
  // Without an allocator the marks can't be handed over; the call still succeeds and the segment
  // stays recorded.
  if (!(info->flags & ERRINFO_ALLOCATOR) || !info->allocator) return S_OK;
  info->sourceMarks = static_cast<ERROR_MARK *>(info->allocator->Alloc(sourceMarks.size() * sizeof(ERROR_MARK)));
  std::memcpy(info->sourceMarks, sourceMarks.data(), sourceMarks.size() * sizeof(ERROR_MARK));
  info->sourceMarkCount = static_cast<uint32_t>(sourceMarks.size());
  // The flag tells the caller that the mark array and its count are filled in.
  info->flags |= ERRINFO_SOURCEMARKS;
  return S_OK;
}

HRESULT CTestResolver::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IResolveLanguage)) return Hand(static_cast<IResolveLanguage *>(this), ppv);
  if (IsEqualGuid(riid, IID_IInitParser)) return Hand(static_cast<IInitParser *>(this), ppv);
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT CTestResolver::CreateParser(LCID, IUnknown *, IParseTable **parser) {
  *parser = language;
  // This reference belongs to the caller, apart from the one the resolver holds from constructor
  // to destructor.
  language->AddRef();
  return S_OK;
}

// ---- recording view ----

HRESULT CRecordingView::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // With pages off the query falls through to the display interfaces, which lets a test offer a
  // display that has no page writer. One recorder answers for source and target alike; CViewHost
  // keeps the sides apart.
  if (pages && (IsEqualGuid(riid, IID_IFrameSourceHTMLView) || IsEqualGuid(riid, IID_IFrameTargetHTMLView) ||
                IsEqualGuid(riid, IID_IFrameSegmentHTMLView)))
    return Hand(static_cast<IFrameSegmentHTMLView *>(this), ppv);
  if (IsEqualGuid(riid, IID_IFrameSourceDisplay) || IsEqualGuid(riid, IID_IFrameTargetDisplay) ||
      IsEqualGuid(riid, IID_IFrameSegmentDisplay))
    return Hand(static_cast<IFrameSegmentDisplay *>(this), ppv);
  if (displayEx && IsEqualGuid(riid, IID_IFrameDisplayEx)) return Hand(static_cast<IFrameDisplayEx *>(this), ppv);
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT CRecordingView::BeginDocument() {
  log += "[begin]";
  return S_OK;
}
HRESULT CRecordingView::EndDocument() {
  log += "[end]";
  return S_OK;
}
HRESULT CRecordingView::WriteStyle(const WCHAR *t) {
  // The style text is kept apart and the log gets a bare marker, so expected logs need not contain
  // the style sheet.
  style = Narrow(t, static_cast<int>(Length(t)));
  log += "[style]";
  return S_OK;
}
HRESULT CRecordingView::BeginBody() {
  log += "[body]";
  return S_OK;
}
HRESULT CRecordingView::EndBody() {
  log += "[/body]";
  return S_OK;
}
HRESULT CRecordingView::WriteText(const WCHAR *t, int count) {
  log += "[text]" + Narrow(t, count);
  return S_OK;
}
HRESULT CRecordingView::WriteBytes(const BYTE *bytes, int count) {
  // Each call replaces the bytes of the one before, while the log gains a marker per call.
  body.assign(reinterpret_cast<const char *>(bytes), static_cast<size_t>(count));
  log += "[bytes]";
  return S_OK;
}
HRESULT CRecordingView::WriteMarkup(const WCHAR *t, int count) {
  log += "[markup]" + Narrow(t, count);
  return S_OK;
}
HRESULT CRecordingView::SetText(const WCHAR *t) {
  text = t ? t : u"";
  log += "[settext]";
  return S_OK;
}
HRESULT CRecordingView::SetRtf(const char *r) {
  rtf = r ? r : "";
  log += "[rtf]";
  // The failure is reported after recording, so a test can still see which RTF was offered.
  return rtfFails ? E_FAIL : S_OK;
}
HRESULT CRecordingView::SetHighlight(const char *r, LONG start, LONG end) {
  rtf = r ? r : "";
  log += "[highlight " + std::to_string(start) + " " + std::to_string(end) + "]";
  return S_OK;
}

// ---- host ----

CViewHost::CViewHost() : source(new CRecordingView(true)), target(new CRecordingView(true)),
                         language(new CTestLanguage) {
  // Adds a second reference to each recorder, besides the one from its creation that the host
  // keeps for its source and target fields.
  SetDisplays(static_cast<IFrameSegmentDisplay *>(source), static_cast<IFrameSegmentDisplay *>(target));
}

CViewHost::~CViewHost() {
  // The host releases these two although it never adds a reference itself, so a test that sets
  // them gives a counted reference away.
  if (application) application->Release();
  if (resolver) resolver->Release();
  SetDisplays(nullptr, nullptr);
  source->Release();
  target->Release();
  language->Release();
}

void CViewHost::SetDisplays(IUnknown *s, IUnknown *t) {
  // New references are taken before old ones are dropped; otherwise passing in the display already
  // installed could destroy it midway.
  if (s) s->AddRef();
  if (t) t->AddRef();
  if (sourceDisplay) sourceDisplay->Release();
  if (targetDisplay) targetDisplay->Release();
  sourceDisplay = s;
  targetDisplay = t;
}

HRESULT CViewHost::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IFrameHost)) return Hand(static_cast<IFrameHost *>(this), ppv);
  // Once application is set, it answers for these services and the host's own CheckOneSegment and
  // GetSuggestions are no longer reached this way.
  if (IsEqualGuid(riid, IID_IApplicationSelf))
    return application ? application->QueryInterface(riid, ppv) : Hand(static_cast<IApplicationSelf *>(this), ppv);
  if (resolver && IsEqualGuid(riid, IID_IResolveLanguage)) return resolver->QueryInterface(riid, ppv);
  if (IsEqualGuid(riid, IID_IProfileW)) return Hand(static_cast<IProfileW *>(this), ppv);
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT CViewHost::QuerySourceDisplay(REFIID riid, void **ppv) {
  *ppv = nullptr;
  // The other side's interfaces are refused here because a recorder would accept them, hiding a
  // mix-up of source and target.
  if (IsEqualGuid(riid, IID_IFrameTargetDisplay) || IsEqualGuid(riid, IID_IFrameTargetHTMLView)) return E_NOINTERFACE;
  return sourceDisplay ? sourceDisplay->QueryInterface(riid, ppv) : E_NOINTERFACE;
}

HRESULT CViewHost::QueryTargetDisplay(REFIID riid, void **ppv) {
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IFrameSourceDisplay) || IsEqualGuid(riid, IID_IFrameSourceHTMLView)) return E_NOINTERFACE;
  return targetDisplay ? targetDisplay->QueryInterface(riid, ppv) : E_NOINTERFACE;
}

HRESULT CViewHost::CheckOneSegment(IErrorList *, IUnknown *, IUnknown *, IUnknown *plugIn, SEGMENT_DATA *segment,
                                   ERROR_INFO *info) {
  // Counting comes before the failure checks, so failed attempts show up too; a call without a
  // segment is recorded as -1.
  ++rechecks;
  recheckSegments.push_back(segment ? static_cast<int>(segment->index) : -1);
  if (recheckFails || !plugIn || !info || !(info->flags & ERRINFO_ALLOCATOR) || !info->allocator) return E_FAIL;
  auto hand = [&](const std::vector<ERROR_MARK> &marks, ERROR_MARK *&out, uint32_t &count, uint32_t flag) {
    // An empty list leaves pointer, count and flag as the caller set them.
    if (marks.empty()) return;
    out = static_cast<ERROR_MARK *>(info->allocator->Alloc(marks.size() * sizeof(ERROR_MARK)));
    std::memcpy(out, marks.data(), marks.size() * sizeof(ERROR_MARK));
    count = static_cast<uint32_t>(marks.size());
    info->flags |= flag;
  };
  hand(sourceMarks, info->sourceMarks, info->sourceMarkCount, ERRINFO_SOURCEMARKS);
  hand(targetMarks, info->targetMarks, info->targetMarkCount, ERRINFO_TARGETMARKS);
  return S_OK;
}

namespace {
class CSuggest final : public bUnk, public IEnumSuggest {
 public:
  // Holds its own copy of the texts, so later changes to the host's suggestions do not reach an
  // enumerator already handed out.
  explicit CSuggest(std::vector<std::u16string> texts) : texts(std::move(texts)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IEnumSuggest)) return Hand(static_cast<IEnumSuggest *>(this), ppv);
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetCount(ULONG *count) override {
    *count = static_cast<ULONG>(texts.size());
    return texts.empty() ? S_FALSE : S_OK;
  }
  HRESULT GetSuggestion(ULONG index, IMalloc *allocator, WCHAR **text) override {
    if (index >= texts.size()) return QV_S_NOMOREITEMS;
    *text = static_cast<WCHAR *>(allocator->Alloc((texts[index].size() + 1) * sizeof(WCHAR)));
    // The extra unit copies the terminating null along with the text.
    std::memcpy(*text, texts[index].c_str(), (texts[index].size() + 1) * sizeof(WCHAR));
    return S_OK;
  }
  std::vector<std::u16string> texts;
};
}  // namespace

HRESULT CViewHost::GetSuggestions(IErrorList *, IUnknown *, IUnknown *, IUnknown *plugIn, SEGMENT_DATA *,
                                  ERROR_INFO *, REFIID riid, void **out) {
  *out = nullptr;
  if (!plugIn) return E_FAIL;
  auto *made = new CSuggest(suggestions);
  HRESULT hr = made->QueryInterface(riid, out);
  // Drops the creation reference: after a successful query the caller's is the one left, and after
  // a failed one the object goes away.
  made->Release();
  return hr;
}

HRESULT CViewHost::GetLanguageObject(LCID lcid, IErrorList *, IUnknown *, IParseTable **out) {
  *out = nullptr;
  // LCID 0 counts as no language. Any other value gets the same language object.
  if (!languages || !lcid) return E_FAIL;
  return language->QueryInterface(IID_IParseTable, reinterpret_cast<void **>(out));
}

HRESULT CViewHost::GetValue(DWORD id, void *buffer, ULONG bytes) {
  auto at = values.find(id);
  // S_FALSE leaves the buffer untouched, so a default that the caller put there survives.
  if (at == values.end() || bytes < sizeof(DWORD)) return S_FALSE;
  std::memcpy(buffer, &at->second, sizeof(DWORD));
  return S_OK;
}

HRESULT CViewHost::GetPluginValue(REFCLSID clsid, DWORD which, DWORD *value, ULONG *size) {
  // Room for a GUID in braces, 38 characters, and its terminator. Keys in colours must match this
  // text exactly, since the lookup is a plain string comparison.
  WCHAR text[39];
  GuidToString(clsid, text, 39);
  auto at = colours.find(text);
  if (which != 0 || at == colours.end()) return E_INVALIDARG;
  *value = at->second;
  *size = 4;
  return S_OK;
}

// ---- site and files ----

HRESULT CTestSite::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IBilingualMarkupSite)) return Hand(static_cast<IBilingualMarkupSite *>(this), ppv);
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT CTestSite::ShowFinding(const MARKUP_KEY *key) {
  // Segment 2, occurrence 0 in "/doc.xlf" is kept as "/doc.xlf:2:0". The number part is ASCII, so
  // it can be widened character by character.
  const std::string numbers = ":" + std::to_string(key->segment) + ":" + std::to_string(key->occurrence);
  told.push_back(std::u16string(key->file ? key->file : u"") + std::u16string(numbers.begin(), numbers.end()));
  return S_OK;
}

std::string Utf8(const std::u16string &text) {
  const int size = static_cast<int>(text.size());
  // The first call measures and the second converts. The explicit size keeps a terminator out of
  // the result, and a failed or empty conversion gives an empty string.
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

std::string FileText(const std::u16string &path) {
  // Binary mode keeps line ends as written; the page test searches for "\r\n" after the style tag.
  std::ifstream in(Utf8(path), std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

}  // namespace errtest
