// The TTX filter: opening and closing, segments, languages, findings, segment information.
#include "ttxplugin.h"

#include <cstring>
#include <interfaces/language.h>
#include <win32/file.h>
#include <win32/systime.h>
#include "automation/dispargs.h"
#include "format/printparam.h"
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "refusal.h"
#include "xmlfile.h"
#include "objects/strings.h"
#include "settings/settingstext.h"
#include "streams/streamfile.h"

HRESULT NewDocument(IQVXmlDocument **doc) {
  *doc = nullptr;
  // Success is judged by the pointer as well as the result, so a call that reports success without
  // a document also gives E_FAIL. MergeComments passes this function on to the comment store,
  // which makes its documents with it.
  HRESULT hr = NewXmlDocument(doc);
  if (FAILED(hr)) *doc = nullptr;
  return *doc ? S_OK : E_FAIL;
}

namespace {

// An empty text and a 16-byte zero block as the words, as handed out for a missing side.
bool EmptySide(IMalloc *allocator, WCHAR **text, DWORD **marks) {
  *text = static_cast<WCHAR *>(allocator->Alloc(sizeof(WCHAR)));
  *marks = static_cast<DWORD *>(allocator->Alloc(16));
  if (*text) **text = 0;
  if (*marks) std::memset(*marks, 0, 16);
  // A false result may leave one of the two blocks allocated. GetSegment frees both, relying on
  // IMalloc::Free ignoring null.
  return *text && *marks;
}

// On entry size is the room in the buffer, on return the bytes written; when the room is too small
// it is left alone. An int32_t needs 4 bytes and a double 8, so a caller offering 4 bytes for a
// double gets TYPE_E_BUFFERTOOSMALL. The value is copied by bytes, so the buffer needs no
// alignment.
template <class T>
HRESULT WriteValue(void *buffer, ULONG *size, T value, HRESULT status = S_OK) {
  if (*size < sizeof(T)) return TYPE_E_BUFFERTOOSMALL;
  std::memcpy(buffer, &value, sizeof(T));
  *size = sizeof(T);
  return status;
}
}  // namespace

namespace {
// The comments of one segment: a copy of the stored ones, and those added through it,
// which reach the filter's store when the enumerator is released.
class iEnumComments final : public bUnk, public IEnumComments {
 public:
  iEnumComments(iQVTTXPlugIn *owner, ULONG generation, TAGEDPOS key, const COMMENT_SEGMENT *record)
      : owner(owner), generation(generation), key(key) {
    // The enumerator may outlive the caller's own hold on the filter. This reference keeps the
    // owner alive until the destructor has handed over the added comments.
    static_cast<IImportFilter *>(owner)->AddRef();
    if (record)
      for (const WCHAR *text : record->texts) texts.emplace_back(text);
    // Marks the border in texts: entries before it came from the store, later ones were added
    // through this enumerator. With 2 stored and 1 added, the destructor passes on index 2 alone,
    // so the stored comments are not entered twice.
    stored = texts.size();
  }
  ~iEnumComments() override {
    if (texts.size() > stored) {
      std::vector<std::u16string> added(texts.begin() + static_cast<std::ptrdiff_t>(stored), texts.end());
      // Must come before the release below, which may destroy the filter. The generation goes
      // along so that comments meant for a document closed in the meantime are dropped.
      owner->AddComments(generation, key, added);
    }
    static_cast<IImportFilter *>(owner)->Release();
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IEnumComments)) {
      *ppv = static_cast<IEnumComments *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetComment(ULONG index, IMalloc *allocator, WCHAR **text, ULONG *length) override {
    if (!allocator || !text || !length) return E_POINTER;
    // Comments added through this enumerator can be read back at once, after the stored ones. The
    // first index past the end gives E_INVALIDARG, which is how a caller finds the end.
    if (index >= texts.size()) return E_INVALIDARG;
    const std::u16string &comment = texts[index];
    // The caller owns the copy and frees it with the same allocator. The terminating zero is
    // copied too but is not counted in length.
    auto *copy = static_cast<WCHAR *>(allocator->Alloc((comment.size() + 2) * sizeof(WCHAR)));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, comment.c_str(), (comment.size() + 1) * sizeof(WCHAR));
    *text = copy;
    *length = static_cast<ULONG>(comment.size());
    return S_OK;
  }
  HRESULT AddComment(const WCHAR *text, ULONG length) override {
    // A null text is accepted with length 0 and becomes an empty comment. The addition stays in
    // this object until the last reference goes; until then SEGINFO_COMMENTCOUNT does not include
    // it.
    if (!text && length) return E_POINTER;
    try {
      texts.emplace_back(text ? text : u"", length);
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

 private:
  iQVTTXPlugIn *owner;
  // The filter's generation when the enumerator was made; Close raises the filter's own number, so
  // a difference means that document is gone.
  ULONG generation;
  // The position of the unit's source, under which the store files the comments.
  TAGEDPOS key;
  // Copies rather than pointers, because the stored texts lie in the filter's pool, which Close
  // clears while an enumerator may still be in use.
  std::vector<std::u16string> texts;
  size_t stored;
};
}  // namespace

void iQVTTXPlugIn::AddComments(ULONG of, TAGEDPOS key, const std::vector<std::u16string> &texts) {
  if (of != generation) return;  // the document is no longer open
  try {
    // The store is given pointers, so the texts are first copied into the pool; the strings passed
    // in belong to an enumerator that is about to vanish. Exceptions are swallowed because the
    // call comes from a destructor.
    std::vector<const WCHAR *> kept;
    for (const std::u16string &text : texts)
      if (const WCHAR *p = pool.AddN(text.c_str(), static_cast<int>(text.size()))) kept.push_back(p);
    comments.Add(key.line, key.column, kept);
  } catch (...) {
  }
}

// The side file beside the document, when it can be read; the store keeps it for merging.
void iQVTTXPlugIn::ReadComments(const WCHAR *path) {
  // The path is taken from the argument because OpenDocument calls this before SetOpenFile.
  // Failure is not reported: the document then simply opens without comments.
  std::u16string side = path;
  side += u".comments";
  IQVXmlDocument *doc = nullptr;
  if (FAILED(NewDocument(&doc))) return;
  auto *file = new iStreamFile(nullptr, false);
  // Leniently: a side file cut short still gives the comments written before the cut, and
  // the next save writes them back whole instead of replacing them with the new ones only.
  if (file->Open(side.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) == 0 &&
      doc->Load(file, kTtxSideFileLoadOptions | QVXML_ALLOW_UNCLOSED) == S_OK)
    comments.Read(doc, pool);
  file->Release();
  doc->Release();
}

HRESULT iQVTTXPlugIn::MergeComments() {
  return Guard([&] {
    WCHAR user[257] = {};
    DWORD size = 257;
    // An unknown or empty user name is passed on as null. The info structure points into user and
    // date, so both must live until Merge returns.
    bool named = GetUserNameW(user, &size) && user[0];
    std::u16string date = CommentDate();
    COMMENT_INFO info{SourcePath() ? SourcePath() : u"", 1, named ? user : nullptr, date.c_str()};
    return comments.Merge(info, NewDocument);
  });
}

bMultiLangModule &TtxTexts() {
  // Created on first use, which C++ makes once even when several threads arrive together. The
  // constructor takes its address and Extract calls it directly, so both share one module object.
  static bMultiLangModule texts;
  return texts;
}

iQVTTXPlugIn::iQVTTXPlugIn()
    : bQVImportPlugin(u"qvttxi", &TtxTexts()),
      heap(new iMallocHeap),
      resultPage(new CResultPage),
      dtdList(&TtxTexts()),
      workingCopy(true) {
  // Gives the page a way back to the filter; Detach in the destructor cuts it again. A new member
  // that the page calls on must be ready before this point.
  resultPage->Bind(this);
}

iQVTTXPlugIn::~iQVTTXPlugIn() {
  // Close still uses the result page and releases nodes and document, so it runs first. The page
  // is detached before it is released because a script may hold it through MemberResultPage and
  // keep it beyond the filter's life.
  Close();
  resultPage->Detach();
  ReleaseAndNull(log);
  resultPage->Release();
  heap->Release();
}

HRESULT iQVTTXPlugIn::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  // The base class answers first and has then already counted the reference. The chain below
  // handles only what it refuses; an interface added to the class also needs a branch here to be
  // reachable.
  HRESULT hr = bQVImportPlugin::QueryInterface(riid, ppv);
  if (SUCCEEDED(hr)) return hr;
  void *part = nullptr;
  if (IsEqualGuid(riid, IID_IImportSegmentInfo)) {
    // Each interface is a separate base with its own address, so the cast has to happen before the
    // pointer becomes void. Storing this directly would hand the caller the wrong function table.
    part = static_cast<IImportSegmentInfo *>(this);
  } else if (IsEqualGuid(riid, IID_IImportSegmentInfo2)) {
    part = static_cast<IImportSegmentInfo2 *>(this);
  } else if (IsEqualGuid(riid, IID_IImportFilterPrefetch)) {
    part = static_cast<IImportFilterPrefetch *>(this);
  } else if (IsEqualGuid(riid, IID_IPreparePack)) {
    part = static_cast<IPreparePack *>(this);
  } else if (IsEqualGuid(riid, IID_IDependentFiles)) {
    part = static_cast<IDependentFiles *>(this);
  } else if (IsEqualGuid(riid, IID_IImportCapabilities)) {
    part = static_cast<IImportCapabilities *>(this);
  } else if (IsEqualGuid(riid, IID_IImportFilterEdit)) {
    part = static_cast<IImportFilterEdit *>(this);
  } else if (IsEqualGuid(riid, IID_IImportSave)) {
    part = static_cast<IImportSave *>(this);
  } else if (IsEqualGuid(riid, IID_IImportRestore)) {
    part = static_cast<IImportRestore *>(this);
  } else if (IsEqualGuid(riid, IID_IImportFilterFormat)) {
    part = static_cast<IImportFilterFormat *>(this);
  } else if (IsEqualGuid(riid, IID_IImportFilterTransform)) {
    part = static_cast<IImportFilterTransform *>(this);
  }
  if (!part) {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  *ppv = part;
  AddRef();
  return S_OK;
}

// ---- log and error information ---------------------------------------------------------

void iQVTTXPlugIn::Log(DWORD level, UINT prefix, UINT message, const WCHAR *argument) {
  // Without a log from the host, messages are dropped silently, so callers need no test of their
  // own. A line is made of the prefix text, the formatted message and a line end.
  if (!log) return;
  CPrintParam parameters;
  parameters.AddString(argument ? argument : u"");
  std::u16string line = texts->GetString(prefix);
  line += texts->FormatString(message, parameters);
  line += u"\r\n";
  log->Write(level, line.c_str(), static_cast<LONG>(line.size()));
}

void iQVTTXPlugIn::Refuse(const XML_REFUSAL &why, const WCHAR *path) {
  // Content with no markup at all is reported as an encoding problem instead of a broken document,
  // with its own error information and log line.
  if (why.kind == XML_REFUSAL::kNoElement && why.result == QVXML_E_NOMARKUP) return FailEncoding(path);
  ReleaseAndNull(errorInfo);
  // The error information is made whether or not there is a log. Two kinds of refusal have their
  // own log message; the rest reuse the text from the error information's source, followed by the
  // path.
  errorInfo = NewRefusalInfo(*texts, CLSID_QVTtxFilter, why);
  if (why.kind == XML_REFUSAL::kCannotOpen) return Log(kLogError, 1021, 1017, path);
  if (why.kind == XML_REFUSAL::kUnreadable && why.result == E_NOINTERFACE) return Log(kLogError, 1021, 1018, nullptr);
  BSTR reason = nullptr;
  if (!log || !errorInfo || FAILED(errorInfo->GetSource(&reason))) return;
  std::u16string line = texts->GetString(1021);
  line += reason;
  line += u": ";
  line += path;
  line += u"\r\n";
  log->Write(kLogError, line.c_str(), static_cast<LONG>(line.size()));
  // GetSource handed over the string, so it is freed here once the line has been built from it.
  SysFreeString(reason);
}

void iQVTTXPlugIn::FailEncoding(const WCHAR *path) {
  // OpenDocument's Close has already dropped earlier error information; releasing again keeps this
  // correct for a call from elsewhere. Message 1016 goes both to the error information and to the
  // log.
  ReleaseAndNull(errorInfo);
  errorInfo = new bErrorInfo;
  errorInfo->SetGUID(CLSID_QVTtxFilter);
  errorInfo->SetHelpContext(0);
  errorInfo->SetSource(texts->GetString(1028));
  CPrintParam parameters;
  parameters.AddString(path);
  errorInfo->SetDescription(texts->FormatString(1016, parameters));
  Log(kLogError, 1021, 1016, path);
}

// ---- IImportFilter -----------------------------------------------------------------------

HRESULT iQVTTXPlugIn::CanOpen(const WCHAR *path, LONG *score) {
  if (!score) return E_POINTER;
  if (!path) return S_FALSE;
  const WCHAR *dot = nullptr;
  for (const WCHAR *p = path; *p; ++p)
    if (*p == '.') dot = p;
  // The text after the last dot is compared, without regard to case: Report.TTX fits, a.ttxs fails
  // on the fourth character and a.tt on its length. A path without a dot is compared whole, so the
  // bare name ttx fits too.
  const WCHAR *extension = dot ? dot + 1 : path;
  static const char16_t kTtx[] = u"ttx";
  int i = 0;
  for (; extension[i] && i < 3; ++i) {
    WCHAR c = extension[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<WCHAR>(c + 32);
    if (c != kTtx[i]) return S_FALSE;
  }
  if (i != 3 || extension[3]) return S_FALSE;
  *score = 1;
  return S_OK;
}

HRESULT iQVTTXPlugIn::BeginProcessing(IUnknown *list, IProgress *) {
  return Guard([&] {
    ReleaseAndNull(errorList);
    // Languages shown from an earlier run are dropped here; GetLanguages fills them in again.
    resultPage->ClearLanguages();
    ReleaseAndNull(log);
    QueryHostInterface(IID_ILogFile, reinterpret_cast<void **>(&log));
    // The error list is required and its absence gives E_FAIL, while the log is optional.
    // ReportLanguage stays silent until this call has succeeded.
    if (!list || FAILED(list->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&errorList))) || !errorList) {
      errorList = nullptr;
      return E_FAIL;
    }
    // These findings are about text in the open document, so the document must be opened first.
    // They list the sentences from SrxPass, or the unsplit stretches when the rules could not be
    // applied.
    if (options & kReportExtra) {
      std::u16string category = texts->GetString(1019), message = texts->GetString(1020);
      for (const MISSINGSEG &segment : extra) {
        ERROR_INFO info{};
        info.size = sizeof(ERROR_INFO);
        info.flags = ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_VALUE | ERRINFO_ERRORID;
        info.errorType = category.c_str();
        info.message = message.c_str();
        info.value = segment.text;
        info.errorId = u"1.6.1.8";
        errorList->AddError(&info);
      }
    }
    return S_OK;
  });
}

HRESULT iQVTTXPlugIn::EndProcessing(IProgress *) {
  ReleaseAndNull(errorList);
  ReleaseAndNull(log);
  return S_OK;
}

HRESULT iQVTTXPlugIn::Open(const WCHAR *path, IProgress *) {
  return Guard([&] { return OpenDocument(path); });
}

HRESULT iQVTTXPlugIn::OpenDocument(const WCHAR *path) {
  // Runs before the path is even tested, so any failure to open, including a null path, leaves the
  // filter with no document rather than the previous one.
  Close();
  ReleaseAndNull(log);
  QueryHostInterface(IID_ILogFile, reinterpret_cast<void **>(&log));
  if (!path) return E_POINTER;
  // Only a TTX document read whole is kept: a part would be saved over the file.
  XML_REFUSAL why;
  // Refuse must run after Close, which clears the error information; the caller gets plain E_FAIL
  // and finds the reason there or in the log.
  if (FAILED(LoadFilterDocument(path, kTtxLoadOptions, u"TRADOStag", &document, &why))) {
    Refuse(why, path);
    return E_FAIL;
  }
  ReadComments(path);
  // Units come before SrxPass, which splits the unsegmented stretches collected here. SrxPass
  // returns nothing: if the rules file is missing or fails to load, the open still succeeds and
  // extra holds the stretches unsplit.
  BuildUnits();
  SrxPass();
  SetOpenFile(path);
  resultPage->SetDocument(path);
  Log(kLogInfo, 1023, 1027, path);
  return S_OK;
}

void iQVTTXPlugIn::BuildUnits() {
  IQVXmlNode *root = nullptr;
  if (!document || FAILED(document->GetRoot(&root)) || !root) return;
  auto *walker = new CWalkBuildArray(&pool);
  root->Walk(walker);
  // The arrays run in parallel: other methods compare an index with Units() once and then use it
  // for nodes and keys alike. The keys are the line and column that the comment store is searched
  // by.
  walker->TakeArrays(units, sources, targets, sourceKeys, targetKeys, unsegmented);
  walker->Release();
  root->Release();
}

HRESULT iQVTTXPlugIn::Close() {
  try {
    // The result page finishes while nodes and document still exist. An exception from it is
    // swallowed so that the clearing below takes place in any case.
    resultPage->FinishLink();
    resultPage->FinishEditorDocument();
  } catch (...) {
  }
  for (auto *nodes : {&units, &sources, &targets}) {
    // The arrays hold a reference to each node; entries may be null, for a unit without that side.
    for (IQVXmlNode *&node : *nodes) ReleaseAndNull(node);
    nodes->clear();
  }
  sourceKeys.clear();
  targetKeys.clear();
  comments.Clear();
  // From here on, enumerators made for the old document no longer match, and AddComments ignores
  // what they bring.
  ++generation;
  unsegmented.clear();
  extra.clear();
  // The comments and both stretch lists point into the pool, so they are cleared above before
  // their texts go.
  pool.Clear(false);
  ReleaseAndNull(document);
  // Style numbers handed out for this document become meaningless here; callers must fetch
  // segments again after an open.
  styles.Reset();
  sourceLanguage = targetLanguage = 0;
  ReleaseAndNull(errorInfo);
  ClearOpenFiles();
  resultPage->SetDocument(nullptr);
  return S_OK;
}

bool iQVTTXPlugIn::ReadLanguage(IQVXmlNode *tuv, std::u16string &name) {
  if (!tuv) return false;
  WCHAR *value = nullptr;
  ULONG length = 0;
  // False covers a missing node, a missing attribute and an empty one. GetLanguages then leaves
  // that side alone and reports nothing.
  if (tuv->GetAttribute(u"Lang", heap, &value, &length) != S_OK || !value) return false;
  name.assign(value, length);
  heap->Free(value);
  return !name.empty();
}

void iQVTTXPlugIn::ReportLanguage(const std::u16string &name, const WCHAR *category) {
  // Findings go nowhere outside BeginProcessing and EndProcessing. The name that could not be
  // resolved travels as the message, the category as the error type.
  if (!errorList) return;
  ERROR_INFO info{};
  info.size = 72;
  info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_VALUE | ERRINFO_WEIGHT | ERRINFO_PLUGIN;
  info.segment = -1;
  info.errorType = category;
  info.message = name.c_str();
  info.value = u"";
  info.weight = 100;
  info.plugIn = static_cast<IImportFilter *>(this);
  errorList->AddError(&info);
}

HRESULT iQVTTXPlugIn::GetLanguages(IUnknown *host, LCID *source, LCID *target) {
  if (!source || !target) return E_POINTER;
  return Guard([&] {
    *source = sourceLanguage;
    *target = targetLanguage;
    IResolveLanguage *resolve = nullptr;
    // Without units there is no first entry to read, so this test also protects the access to
    // index 0 further down.
    if (!Units() || !host ||
        FAILED(host->QueryInterface(IID_IResolveLanguage, reinterpret_cast<void **>(&resolve))) || !resolve)
      return E_FAIL;
    bool found = false;
    std::u16string name;
    // The first unit speaks for the whole document; later units are not compared with it.
    if (ReadLanguage(sources[0], name)) {
      LCID lcid = 0;
      if (resolve->ResolveLanguage(name.c_str(), &lcid) == S_OK && lcid) {
        *source = sourceLanguage = lcid;
        found = true;
      } else {
        ReportLanguage(name, u"LanguageDefinition");
      }
      // The page learns the name even when it was not resolved, together with the language number
      // held so far.
      resultPage->SetSourceLanguage(name, sourceLanguage);
    }
    if (ReadLanguage(targets[0], name)) {
      LCID lcid = 0;
      if (resolve->ResolveLanguage(name.c_str(), &lcid) == S_OK && lcid) {
        *target = targetLanguage = lcid;
        found = true;
      } else {
        ReportLanguage(name, u"LanguageNotFound");
      }
      resultPage->SetTargetLanguage(name, targetLanguage);
    }
    resolve->Release();
    // One resolved side is enough. If EN-US resolves to 1033 and the target name is unknown, the
    // result is S_OK with the target keeping its earlier number, 0 after a fresh open, and the
    // failure goes to the error list.
    return found ? S_OK : E_FAIL;
  });
}

HRESULT iQVTTXPlugIn::SetLanguages(LCID source, LCID target) {
  // These values stay until Close sets them to 0 or GetLanguages resolves the names in the
  // document again.
  sourceLanguage = source;
  targetLanguage = target;
  return S_OK;
}

HRESULT iQVTTXPlugIn::GetSegmentCount(ULONG *count) {
  if (!count) return E_POINTER;
  size_t n = Units();
  // Appended stretches are numbered after the units: with 10 units and 3 stretches the count is
  // 13. Extra applies the same option and the same offset, so the two must be changed together.
  if (options & kAppendExtra) n += extra.size();
  *count = static_cast<ULONG>(n);
  return S_OK;
}

const MISSINGSEG *iQVTTXPlugIn::Extra(ULONG index) const {
  size_t n = Units();
  if (index < n || !(options & kAppendExtra)) return nullptr;
  // With 10 units, index 12 is stretch 2. The pointer leads into extra and is good only until that
  // list changes, at the next open or close.
  size_t i = index - n;
  return i < extra.size() ? &extra[i] : nullptr;
}

HRESULT iQVTTXPlugIn::GetSegment(ULONG index, IMalloc *allocator, WCHAR **source, DWORD **sourceMarks,
                                 WCHAR **target, DWORD **targetMarks) {
  if (!allocator || !source || !sourceMarks || !target || !targetMarks) return E_POINTER;
  return Guard([&]() -> HRESULT {
    if (index < Units()) {
      auto *walker = new CWalkGetRawData(allocator);
      ULONG length = 0;
      IQVXmlNode *sides[2] = {sources[index], targets[index]};
      WCHAR **texts[2] = {source, target};
      DWORD **marks[2] = {sourceMarks, targetMarks};
      bool ok = true;
      ULONG sourceLength = 0;
      for (int k = 0; k < 2; ++k) {
        *texts[k] = nullptr;
        *marks[k] = nullptr;
        // Reset for each side, so a source that could not be extracted is reported to the result
        // page with length 0, not with a leftover value.
        length = 0;
        if (!sides[k] || walker->Extract(sides[k], texts[k], marks[k], &length) != S_OK)
          ok = EmptySide(allocator, texts[k], marks[k]) && ok;
        if (k == 0) sourceLength = length;
      }
      // Fetching a unit also makes it the result page's current segment, so this call has an
      // effect beyond its return values. Appended stretches do not reach this line.
      resultPage->SetSegment(index, 0, sourceLength);
      walker->Release();
      if (!ok) {
        // One failed side fails the call, so the blocks of the other are given back and the four
        // pointers end up null.
        for (int k = 0; k < 2; ++k) {
          allocator->Free(*texts[k]);
          allocator->Free(*marks[k]);
          *texts[k] = nullptr;
          *marks[k] = nullptr;
        }
        return E_OUTOFMEMORY;
      }
      return S_OK;
    }
    const MISSINGSEG *segment = Extra(index);
    if (!segment) return S_FALSE;
    size_t n = WcsLen(segment->text);
    auto *text = static_cast<WCHAR *>(allocator->Alloc((n + 4) * sizeof(WCHAR)));
    auto *words = static_cast<DWORD *>(allocator->Alloc((n + 4) * sizeof(DWORD)));
    WCHAR *empty = nullptr;
    DWORD *emptyWords = nullptr;
    // The blocks are collected in locals and reach the caller's pointers only when all four exist.
    // If the first two fail, EmptySide is not called, and the null locals pass through Free
    // without effect.
    bool ok = text && words && EmptySide(allocator, &empty, &emptyWords);
    if (!ok) {
      for (void *block : {static_cast<void *>(text), static_cast<void *>(words), static_cast<void *>(empty),
                          static_cast<void *>(emptyWords)})
        allocator->Free(block);
      return E_OUTOFMEMORY;
    }
    std::memcpy(text, segment->text, n * sizeof(WCHAR));
    std::memset(text + n, 0, 4 * sizeof(WCHAR));
    std::memset(words, 0, (n + 4) * sizeof(DWORD));
    *source = text;
    *sourceMarks = words;
    *target = empty;
    *targetMarks = emptyWords;
    return S_OK;
  });
}

HRESULT iQVTTXPlugIn::GetFileFilter(IMalloc *allocator, WCHAR **text, ULONG *length, LONG *index) {
  if (!allocator) return E_INVALIDARG;
  if (!text || !length) return E_POINTER;
  // The text resource uses a bar where the result needs a zero: "TTX|*.ttx|" becomes two
  // zero-ended strings. Because of these inner zeros the copy goes by size, and the caller must
  // rely on length. The zero added at the end closes the list.
  std::u16string filter = texts->GetString(1015);
  for (char16_t &c : filter)
    if (c == '|') c = 0;
  auto *out = static_cast<WCHAR *>(allocator->Alloc((filter.size() + 1) * sizeof(WCHAR)));
  if (!out) return E_OUTOFMEMORY;
  std::memcpy(out, filter.data(), filter.size() * sizeof(WCHAR));
  out[filter.size()] = 0;
  *text = out;
  *length = static_cast<ULONG>(filter.size());
  if (index) *index = -1;
  return S_OK;
}

HRESULT iQVTTXPlugIn::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVTtxFilter;
  return S_OK;
}

// Each icon asked for at its size; when one of them cannot be loaded none is handed out.
HRESULT iQVTTXPlugIn::Extract(LPCWSTR, UINT, HICON *large, HICON *small, UINT iconSize) {
  HICON icons[2] = {};
  try {
    // The low word of iconSize is the edge of the large icon, the high word that of the small one:
    // 0x00100020 asks for 32 and 16.
    if (large) icons[0] = TtxTexts().LoadIconImage(101, LOWORD(iconSize), LOWORD(iconSize), 0);
    if (small) icons[1] = TtxTexts().LoadIconImage(101, HIWORD(iconSize), HIWORD(iconSize), 0);
  } catch (...) {
  }
  // An icon that was not asked for counts as loaded. After an exception the missing one is still
  // null, so the loop destroys the one that did load and the call fails.
  const bool whole = (!large || icons[0]) && (!small || icons[1]);
  for (HICON &icon : icons)
    if (!whole && icon) DestroyIcon(icon), icon = nullptr;
  if (large) *large = icons[0];
  if (small) *small = icons[1];
  return whole ? S_OK : E_FAIL;
}

// ---- segment information --------------------------------------------------------------

HRESULT iQVTTXPlugIn::GetProperty(ULONG index, DWORD id, void *buffer, ULONG *size) {
  if (!buffer || !size) return E_POINTER;
  return Guard([&]() -> HRESULT {
    if (index < Units()) {
      switch (id) {
        case SEGINFO_MATCHFRACTION:
        case SEGINFO_MATCH: {
          LONG percent = 0;
          WCHAR *value = nullptr;
          ULONG length = 0;
          if (units[index] && units[index]->GetAttribute(u"MatchPercent", heap, &value, &length) == S_OK && value) {
            // A unit without MatchPercent counts as 0 percent. The same number serves both
            // properties: 75 is given as 75 or as 0.75.
            percent = WcsToInt(value);
            heap->Free(value);
          }
          return id == SEGINFO_MATCH ? WriteValue<int32_t>(buffer, size, percent)
                                     : WriteValue<double>(buffer, size, percent * 0.01);
        }
        case SEGINFO_UNSEGMENTED: return WriteValue<int32_t>(buffer, size, 0);
        case SEGINFO_SOURCELINE:
        case SEGINFO_SOURCELINE2: return WriteValue<int32_t>(buffer, size, sourceKeys[index].line);
        case SEGINFO_SOURCECOLUMN:
        case SEGINFO_SOURCECOLUMN2: return WriteValue<int32_t>(buffer, size, sourceKeys[index].column);
        case SEGINFO_TARGETLINE: return WriteValue<int32_t>(buffer, size, targetKeys[index].line);
        case SEGINFO_TARGETCOLUMN: return WriteValue<int32_t>(buffer, size, targetKeys[index].column);
        case SEGINFO_COMMENTCOUNT: {
          const COMMENT_SEGMENT *record = comments.Find(sourceKeys[index].line, sourceKeys[index].column);
          int32_t count = record ? static_cast<int32_t>(record->texts.size()) : 0;
          // A unit without comments still gets a 0 written; S_FALSE merely saves the caller from
          // reading it.
          return WriteValue<int32_t>(buffer, size, count, count ? S_OK : S_FALSE);
        }
        case SEGINFO_COMMENTS: {
          // The room is tested before the enumerator is created. On success the caller receives
          // its reference and must release it, since that release is what delivers added comments.
          if (*size < sizeof(void *)) return TYPE_E_BUFFERTOOSMALL;
          auto *enumerator = new iEnumComments(this, generation, sourceKeys[index],
                                               comments.Find(sourceKeys[index].line, sourceKeys[index].column));
          HRESULT hr = WriteValue<IEnumComments *>(buffer, size, enumerator);
          if (FAILED(hr)) enumerator->Release();
          return hr;
        }
        default: return E_INVALIDARG;
      }
    }
    const MISSINGSEG *segment = Extra(index);
    if (!segment) return E_INVALIDARG;
    switch (id) {
      case SEGINFO_MATCHFRACTION: return WriteValue<double>(buffer, size, 0.0);
      case SEGINFO_MATCH: return WriteValue<int32_t>(buffer, size, 0);
      // This is how a caller tells an appended stretch from a unit, which answers 0. Stretches
      // know their source position but have no target position and no comments, so those ids give
      // E_INVALIDARG.
      case SEGINFO_UNSEGMENTED: return WriteValue<int32_t>(buffer, size, 1);
      case SEGINFO_SOURCELINE:
      case SEGINFO_SOURCELINE2: return WriteValue<int32_t>(buffer, size, segment->line);
      case SEGINFO_SOURCECOLUMN:
      case SEGINFO_SOURCECOLUMN2: return WriteValue<int32_t>(buffer, size, segment->column);
      default: return E_INVALIDARG;
    }
  });
}

HRESULT iQVTTXPlugIn::GetAttribute(ULONG index, const WCHAR *name, WCHAR *buffer, ULONG *size) {
  // A size of 0 is refused because *size - 1 would wrap around to a huge number and lift the limit
  // on the copy.
  if (!name || !buffer || !size || !*size) return E_POINTER;
  return Guard([&]() -> HRESULT {
    if (index >= Units() || !units[index]) return E_INVALIDARG;
    WCHAR *value = nullptr;
    ULONG length = 0;
    if (units[index]->GetAttribute(name, heap, &value, &length) != S_OK || !value) return E_INVALIDARG;
    // Size counts characters, with the terminator on entry and without it on return. With room for
    // 4, the value abcdef becomes abc and size 3; a value that was cut still gives S_OK.
    ULONG n = length < *size - 1 ? length : *size - 1;
    std::memcpy(buffer, value, n * sizeof(WCHAR));
    buffer[n] = 0;
    *size = n;
    heap->Free(value);
    return S_OK;
  });
}

HRESULT iQVTTXPlugIn::GetNode(ULONG kind, ULONG index, REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  const std::vector<IQVXmlNode *> *nodes = kind == 0 ? &units : kind == 1 ? &sources : kind == 2 ? &targets : nullptr;
  // Kinds other than 0, 1 and 2 fail, and so do appended stretches, which have no node. The caller
  // gets its own reference through QueryInterface.
  if (!nodes || index >= nodes->size() || !(*nodes)[index]) return E_FAIL;
  return (*nodes)[index]->QueryInterface(riid, out);
}

HRESULT iQVTTXPlugIn::GetDependentFiles(ULONG index, IMalloc *allocator, WCHAR **path, ULONG *length) {
  if (!allocator || !path || !length) return E_POINTER;
  if (index != 0) return E_INVALIDARG;
  return Guard([&]() -> HRESULT {
    std::u16string side = SourcePath() ? SourcePath() : u"";
    side += u".comments";
    // The disk is asked anew at each call, because SaveTo may have written or deleted the side
    // file since the document was opened.
    DWORD attributes = GetFileAttributesW(side.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return S_FALSE;
    auto *copy = static_cast<WCHAR *>(allocator->Alloc((side.size() + 2) * sizeof(WCHAR)));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, side.c_str(), (side.size() + 1) * sizeof(WCHAR));
    *path = copy;
    *length = static_cast<ULONG>(side.size());
    return S_OK;
  });
}

HRESULT iQVTTXPlugIn::Supports(REFIID riid) {
  // A narrower answer than QueryInterface gives: interfaces such as IImportRestore can be obtained
  // there but are not confirmed here.
  if (IsEqualGuid(riid, IID_IImportFilterEdit) || IsEqualGuid(riid, IID_IImportSave) ||
      IsEqualGuid(riid, IID_IPropertyPage))
    return S_OK;
  return E_NOINTERFACE;
}

HRESULT iQVTTXPlugIn::HasCapability(ULONG capability) {
  if (capability < 1 || capability > 7) return E_INVALIDARG;
  // Capabilities run from 1 to 7. Number 6 is known but not offered, hence S_FALSE, as opposed to
  // the error for a number outside the range.
  return capability == 6 ? S_FALSE : S_OK;
}

// ---- script members -------------------------------------------------------------------

HRESULT iQVTTXPlugIn::MemberFileExtension(WORD, DISPPARAMS *, VARIANT *result) {
  return VariantSetString(result, u"ttx");
}

HRESULT iQVTTXPlugIn::MemberOpenFile(WORD, DISPPARAMS *params, VARIANT *result) {
  String path;
  if (FAILED(GetDispArgText(0, params, path, u""))) return E_INVALIDARG;
  // A file that cannot be opened is an ordinary result of 0 for the script; only an unreadable
  // argument makes the call itself fail.
  return VariantSetInt(result, Open(path.Text(), nullptr) == S_OK ? 1 : 0);
}

HRESULT iQVTTXPlugIn::MemberResultPage(WORD, DISPPARAMS *, VARIANT *result) {
  return VariantSetDispatch(result, resultPage->AsDispatch());
}

HRESULT iQVTTXPlugIn::Construct(DISPPARAMS *, VARIANT *result) {
  auto *fresh = new iQVTTXPlugIn;
  HRESULT hr = VariantSetDispatch(result, fresh->AsDispatch());
  // Drops the reference from new. When the variant took the object, the script's reference keeps
  // it alive; when that failed, the new filter is destroyed here.
  fresh->Release();
  return hr;
}
