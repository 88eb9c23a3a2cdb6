// Test doubles of the HTML report tests.
#include "htmlfakes.h"

#include <cstring>
#include "objects/strings.h"

namespace htest {

namespace {
// The copy comes from the caller's allocator, so the caller must free it through that same one.
// The length put into n is not needed here.
HRESULT CopyText(const std::u16string &text, IMalloc *allocator, WCHAR **out) {
  if (!allocator || !out) return E_POINTER;
  int n = 0;
  return AllocStringCopy(out, &n, allocator, text.c_str(), static_cast<int>(text.size()));
}
// Returns the length without the terminator, or 0 with the buffer untouched if the text is empty
// or does not fit. The terminator needs room too: "German" has 6 characters and takes a capacity
// of at least 7.
int PutText(const std::u16string &text, WCHAR *buffer, int capacity) {
  if (text.empty() || capacity <= static_cast<int>(text.size())) return 0;
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return static_cast<int>(text.size());
}
}  // namespace

// Both list interfaces get the same pointer. As COM requires, the reference added here belongs to
// the caller.
HRESULT CRowList::QueryInterface(REFIID riid, void **ppv) {
  if (IsEqualGuid(riid, IID_IErrorListReport) || IsEqualGuid(riid, IID_IErrorList)) {
    *ppv = static_cast<IErrorListReport *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

// Fills info from one row without copying text: the strings point into the row and last only while
// rows is unchanged.
HRESULT CRowList::GetError(ULONG index, ERROR_INFO *info) {
  if (index >= rows.size()) return E_INVALIDARG;
  const Row &r = rows[index];
  // Assigned, not merged, so flags the caller had set are lost. The ranges below are the same for
  // every row.
  info->flags = ERRINFO_SEGMENT | ERRINFO_SOURCERANGE | ERRINFO_TARGETRANGE | ERRINFO_WEIGHT | ERRINFO_SOURCEFILE |
                ERRINFO_STATE;
  info->segment = r.segment;
  info->sourceStart = 1;
  info->sourceEnd = 4;
  info->targetStart = 2;
  info->targetEnd = 5;
  info->weight = r.weight;
  info->state = r.state;
  info->sourceFile = r.file.c_str();
  // An empty text leaves both flag and member alone, so a reader has to look at the flag before
  // using the pointer.
  if (!r.type.empty()) info->flags |= ERRINFO_ERRORTYPE, info->errorType = r.type.c_str();
  if (!r.message.empty()) info->flags |= ERRINFO_MESSAGE, info->message = r.message.c_str();
  if (!r.value.empty()) info->flags |= ERRINFO_VALUE, info->value = r.value.c_str();
  return S_OK;
}

// On entry length is the buffer's capacity with the terminator, on success the number of
// characters without it. An empty name or a short buffer gives E_FAIL and leaves length as it was.
HRESULT CRowList::GetSourceFileName(ULONG index, WCHAR *buffer, ULONG *length) {
  if (index >= rows.size()) return E_INVALIDARG;
  int n = PutText(rows[index].file, buffer, static_cast<int>(*length));
  if (!n) return E_FAIL;
  *length = static_cast<ULONG>(n);
  return S_OK;
}
// The index is tested first, so a bad one allocates nothing.
HRESULT CRowList::GetSourceSegment(ULONG index, IMalloc *allocator, WCHAR **text) {
  return index < rows.size() ? CopyText(rows[index].source, allocator, text) : E_INVALIDARG;
}
HRESULT CRowList::GetTargetSegment(ULONG index, IMalloc *allocator, WCHAR **text) {
  return index < rows.size() ? CopyText(rows[index].target, allocator, text) : E_INVALIDARG;
}
HRESULT CRowList::GetComment(ULONG index, IMalloc *allocator, WCHAR **text) {
  return index < rows.size() ? CopyText(rows[index].comment, allocator, text) : E_INVALIDARG;
}
HRESULT CRowList::GetFileLanguages(ULONG index, LCID *source, LCID *target) {
  if (index >= rows.size()) return E_INVALIDARG;
  *source = rows[index].sourceLcid;
  *target = rows[index].targetLcid;
  return S_OK;
}
HRESULT CRowList::GetState(ULONG index, LONG *state) {
  if (index >= rows.size()) return E_INVALIDARG;
  *state = rows[index].state;
  return S_OK;
}

HRESULT CTreeSummary::QueryInterface(REFIID riid, void **ppv) {
  if (IsEqualGuid(riid, IID_IReportSummary)) {
    *ppv = static_cast<IReportSummary *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}
// An unknown id and an entry without children look alike: count 0 and S_FALSE. A walk of the tree
// goes from here to GetEntry for each index and on to GetInfo with the child's id.
HRESULT CTreeSummary::Count(const WCHAR *id, ULONG *count) {
  auto it = entries.find(id);
  *count = it == entries.end() ? 0 : static_cast<ULONG>(it->second.children.size());
  return *count ? S_OK : S_FALSE;
}
// The GUID is not filled in. The child id points into the tree and stays valid only while entries
// is not changed.
HRESULT CTreeSummary::GetEntry(const WCHAR *id, ULONG index, GUID *, const WCHAR **childId) {
  auto it = entries.find(id);
  if (it == entries.end() || index >= it->second.children.size()) return E_INVALIDARG;
  *childId = it->second.children[index].c_str();
  return S_OK;
}
// The first argument has no effect; the id alone selects the entry.
HRESULT CTreeSummary::GetInfo(DWORD, const WCHAR *id, SUMMARY_ENTRY *e) {
  auto it = entries.find(id);
  if (it == entries.end()) return E_INVALIDARG;
  const Entry &x = it->second;
  uint32_t flags = SENTRY_COUNT | SENTRY_COUNT2 | SENTRY_ERRORPOINTS | SENTRY_WARNINGPOINTS | SENTRY_LISTEDERRORS |
                   SENTRY_LISTEDWARNINGS;
  if (x.active) flags |= SENTRY_ACTIVE;
  // A negative weight stands for none: the number is still copied below, but without its flag. A
  // weight of 0 counts as given.
  if (x.weight >= 0) flags |= SENTRY_WEIGHT;
  e->flags = flags;
  e->count = e->count2 = x.count;
  e->errorPoints = x.errorPoints;
  e->warningPoints = x.warningPoints;
  e->weight = x.weight;
  e->listedErrors = x.listedErrors;
  e->listedWarnings = x.listedWarnings;
  // With a count of 0 neither the member nor the flag is written, so e->koCount keeps what the
  // caller had there.
  if (x.koCount) {
    e->koCount = x.koCount;
    e->flags |= SENTRY_KOCOUNT;
  }
  // An empty name or text becomes a null pointer without its flag.
  e->name = x.name.empty() ? nullptr : x.name.c_str();
  e->text = x.text.empty() ? nullptr : x.text.c_str();
  if (e->name) e->flags |= SENTRY_NAME;
  if (e->text) e->flags |= SENTRY_TEXT;
  return S_OK;
}

// Keys not set here read as 0, among them ShowErrorValue, ShowErrorState and ShowChanges, so a
// test that wants those columns must turn them on.
CSettings::CSettings() {
  for (int key : {ReportKey::ShowSource, ReportKey::ShowTarget, ReportKey::ShowErrorName, ReportKey::ShowUndefined,
                  ReportKey::ShowIsError, ReportKey::ShowNoError, ReportKey::ShowKOError, ReportKey::ShowPossibly})
    values[key] = 1;
  values[ReportKey::LevelGood] = 2;
  values[ReportKey::LevelAccept] = 3;
}
HRESULT CSettings::QueryInterface(REFIID riid, void **ppv) {
  if (IsEqualGuid(riid, IID_IReportExchange)) {
    *ppv = static_cast<IReportExchange *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}
// An unset key gives 0 and S_OK, so the reader cannot tell it from one set to 0.
HRESULT CSettings::GetValue(int key, LONG *value) {
  auto it = values.find(key);
  *value = it == values.end() ? 0 : it->second;
  return S_OK;
}
// The capacity includes the terminator. If the text does not fit, nothing is written to the
// buffer; an unset key gives an empty string, which needs a capacity of 1.
HRESULT CSettings::GetText(int key, WCHAR *buffer, ULONG capacity) {
  auto it = texts.find(key);
  std::u16string text = it == texts.end() ? u"" : it->second;
  if (text.size() + 1 > capacity) return TYPE_E_BUFFERTOOSMALL;
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return S_OK;
}

// A type that is not in the map gives 0, which is how GetLocaleInfo reports failure.
int CFixedEnvironment::LocaleText(LCTYPE type, WCHAR *buffer, int capacity) {
  auto it = locale.find(type);
  return it == locale.end() ? 0 : PutText(it->second, buffer, capacity);
}
// Other languages end up as an empty text, for which PutText returns 0.
int CFixedEnvironment::LanguageName(LCID language, WCHAR *buffer, int capacity) {
  return PutText(language == 0x0407 ? u"German" : language == 0x0409 ? u"English" : u"", buffer, capacity);
}
// A constant text, so reports do not change with the build. snprintf returns the full length of 27
// even when the buffer is smaller and the text gets cut.
int CFixedEnvironment::AppVersion(char *buffer, int capacity) {
  return std::snprintf(buffer, static_cast<size_t>(capacity), "QVHtmlReport (10.0.2019.64)");
}

HRESULT CMemoryStream::QueryInterface(REFIID riid, void **ppv) {
  if (IsEqualGuid(riid, IID_ISequentialStream)) {
    *ppv = static_cast<ISequentialStream *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}
// Takes all of the data or none. With a limit of 10 and 8 bytes held, a write of 3 fails and
// leaves the 8, while a write of 2 still goes in. The limit npos means no limit.
HRESULT CMemoryStream::Write(const void *data, ULONG n, ULONG *written) {
  if (written) *written = 0;
  if (limit != std::string::npos && bytes.size() + n > limit) return STG_E_MEDIUMFULL;
  bytes.append(static_cast<const char *>(data), n);
  if (written) *written = n;
  return S_OK;
}

// Each interface needs its own cast, since the two bases lie at different addresses in the object.
HRESULT CChangeLog::QueryInterface(REFIID riid, void **ppv) {
  if (IsEqualGuid(riid, IID_ICommentFiles))
    *ppv = static_cast<ICommentFiles *>(this);
  else if (IsEqualGuid(riid, IID_ICommentAutoInsert))
    *ppv = static_cast<ICommentAutoInsert *>(this);
  else
    return bUnk::QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}
// Answers for file number 7 alone, and there only for segments listed in earlier. Nothing is
// allocated: block stays null and the text belongs to the map.
HRESULT CChangeLog::EnumLast(ULONG file, ULONG segment, ULONG, IMalloc *, void **block, PARAM *param) {
  *block = nullptr;
  auto it = earlier.find(segment);
  if (file != 7 || it == earlier.end()) return S_FALSE;
  // Clears all flags but PARAM_ORIGINAL, and keeps that one only if the caller had set it.
  param->flags &= PARAM_ORIGINAL;
  param->original = it->second.c_str();
  return S_OK;
}

// Hands out interfaces of other objects, so asking the result for a further interface does not
// lead back to this host. Without the object in question the request goes to bUnk.
HRESULT CListHost::QueryInterface(REFIID riid, void **ppv) {
  if (IsEqualGuid(riid, IID_ICommentFiles) && comments) return comments->QueryInterface(riid, ppv);
  if (IsEqualGuid(riid, IID_IResolveLanguage) && languages) return languages->QueryInterface(riid, ppv);
  return bUnk::QueryInterface(riid, ppv);
}

// The list answers for the error list and IHostDepends, the plug-in enumeration for
// IEnumProcessSegments.
HRESULT CRequest::QueryInterface(REFIID riid, void **ppv) {
  if (IsEqualGuid(riid, IID_IErrorListReport) || IsEqualGuid(riid, IID_IErrorList) ||
      IsEqualGuid(riid, IID_IHostDepends))
    return list->QueryInterface(riid, ppv);
  if (IsEqualGuid(riid, IID_IEnumProcessSegments)) return plugIns->QueryInterface(riid, ppv);
  return bUnk::QueryInterface(riid, ppv);
}

// Parses the template and runs it into memory. Both steps get the same bytes, which must stay
// unchanged between them.
std::string Run(const std::string &templateText, const HTML_RUN &run, ULONG *processed) {
  tArr<SASF> items;
  ParseTemplate(reinterpret_cast<const BYTE *>(templateText.data()), static_cast<UINT>(templateText.size()), items);
  CMemoryStream *stream = new CMemoryStream;
  ULONG n = 0;
  {
    // The writer lives in its own block, so anything its destructor still passes on has reached
    // the stream before bytes is read.
    CHtmlOut out(stream);
    n = RunTemplate(reinterpret_cast<const BYTE *>(templateText.data()), items.Items(), items.Count(), run, out);
  }
  if (processed) *processed = n;
  // Copied before Release, which may destroy the stream.
  std::string result = stream->bytes;
  stream->Release();
  return result;
}

// Each object starts with one reference, which the destructor gives back.
World::World() : list(new CRowList), summary(new CTreeSummary), settings(new CSettings) {}
World::~World() {
  list->Release();
  summary->Release();
  settings->Release();
}
// The run points at the rows and the environment of this World, so it must not be used after the
// World is gone. Changes made to them after this call are seen by the run.
HTML_RUN World::Make() {
  HTML_RUN run;
  run.list = list;
  run.summary = summary;
  run.settings = settings;
  for (int i = 0; i < 3; ++i) run.rows[i] = &rows[i];
  run.parts = parts;
  run.errorReportPath = u"/out/R.htm";
  run.evaluationReportPath = u"/out/Q.htm";
  run.environment = &environment;
  return run;
}

}  // namespace htest
