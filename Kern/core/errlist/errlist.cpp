// The error list: identity, creation, lifetime, the current document, adding findings,
// the commit step and the reading operations of IErrorListReport.
#include "errlist.h"

#include <cstring>
#include <interfaces/comments.h>
#include "objects/strings.h"

// length is read as the capacity and written back as the path's length without the closing zero,
// so a caller who reuses the variable for a second call must set it again.
HRESULT HandOutPath(const WCHAR *path, WCHAR *buffer, ULONG *length, bool tellNeeded) {
  if (!buffer) return E_POINTER;
  if (!length) return E_INVALIDARG;
  if (!path) return E_FAIL;
  ULONG n = static_cast<ULONG>(StrLenW(path));
  // Equality fails too, since the closing zero needs a place: a path of 10 characters is refused
  // at capacity 10, and tellNeeded then reports 11.
  if (n >= *length) {
    if (tellNeeded) *length = n + 1;
    return TYPE_E_BUFFERTOOSMALL;
  }
  std::memcpy(buffer, path, n * sizeof(WCHAR));
  buffer[n] = 0;
  *length = n;
  return S_OK;
}

namespace {

// Copies at most capacity - 1 characters and a closing zero; length: the number copied.
HRESULT CopyNameInto(const WCHAR *path, WCHAR *buffer, ULONG *length) {
  // Must come before the subtraction below, which would wrap round to a huge capacity for 0.
  if (*length == 0) return E_INVALIDARG;
  ULONG n = static_cast<ULONG>(StrLenW(path));
  // Cuts a long path instead of failing as HandOutPath does: "abcdef" with capacity 4 becomes
  // "abc" and length 3.
  if (n > *length - 1) n = *length - 1;
  std::memcpy(buffer, path, n * sizeof(WCHAR));
  buffer[n] = 0;
  *length = n;
  return S_OK;
}
}  // namespace

// clsid is meaningful only when the result is true. An object without IPersist, or a null one,
// gives false.
bool ClassIdOf(IUnknown *object, GUID &clsid) {
  IPersist *persist = nullptr;
  if (!object || FAILED(object->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) || !persist)
    return false;
  // Released on every way out: a plug-in that breaks the rules and throws must not keep
  // the reference (and whatever it holds) for good.
  struct RELEASE {
    IPersist *p;
    ~RELEASE() { p->Release(); }
  } hold{persist};
  // The class identifier is fetched before hold goes out of scope, so the object is still
  // referenced during the call.
  return SUCCEEDED(persist->GetClassID(&clsid));
}

bool HasSeparateTarget(const ERROR_ITEM &e) {
  return e.targetFile && *e.targetFile && !EqualNoCaseAscii(e.targetFile, e.sourceFile);
}

bool EqualNoCaseAscii(const WCHAR *a, const WCHAR *b) {
  // Two null pointers are equal, but null and an empty text are not; EqualText below treats those
  // two as the same.
  if (!a || !b) return a == b;
  for (;; ++a, ++b) {
    // Adding 32 turns 'A' (65) into 'a' (97). Letters outside A to Z are compared as they are, so
    // accented capitals differ from their small forms.
    WCHAR x = *a >= 'A' && *a <= 'Z' ? static_cast<WCHAR>(*a + 32) : *a;
    WCHAR y = *b >= 'A' && *b <= 'Z' ? static_cast<WCHAR>(*b + 32) : *b;
    // Tested before the end test: when one text is shorter, its closing zero differs from the
    // other's character, and neither text is read past its end.
    if (x != y) return false;
    if (!x) return true;
  }
}

bool EqualText(const WCHAR *a, const WCHAR *b) {
  if (!a) a = u"";
  if (!b) b = u"";
  for (;; ++a, ++b) {
    if (*a != *b) return false;
    if (!*a) return true;
  }
}

// The two option words are kept as given; LayoutInProfile needs bit 0 set in both. The allocator
// made here is released in the destructor.
iErrorList::iErrorList(const ERRORLIST_CREATE &create) : allocator(new iMallocHeap) {
  options[0] = create.flags;
  options[1] = create.option;
}

iErrorList::~iErrorList() {
  ReleaseRows();
  ReleasePages();
  try {
    // Clear commits the pending entries first, so their references are released together with
    // those of the committed ones. An exception must not leave a destructor, hence the fallback
    // below, which releases both lists directly.
    Clear(0);
  } catch (...) {
    // Committing the pending entries failed for memory: let them go with the rest.
    for (ERROR_ITEM &e : pending) ReleaseEntry(e);
    ReleaseEntries();
  }
  CloseKeptDocument();
  ReleaseAndNull(currentFilter);
  ReleaseAndNull(comments);
  ReleaseDrawingObjects();
  allocator->Release();
  // Calls the base version by name: the list's own SetHost would run Clear again on an object that
  // is being taken apart.
  bHostDepends::SetHost(nullptr);
}

HRESULT iErrorList::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Refuses interfaces while the count is not positive, so that nobody gains a new reference to an
  // object on its way out.
  if (refcount.load() <= 0) return E_NOINTERFACE;
  // Each interface is a separate base with its own address, and a void pointer converts nothing,
  // so every branch needs its cast. The markup interfaces belong to a member object, yet the
  // reference below is counted on the list that contains it.
  if (IsEqualGuid(riid, IID_IErrorList) || IsEqualGuid(riid, IID_IErrorListReport))
    *ppv = static_cast<IErrorListReport *>(this);
  else if (IsEqualGuid(riid, IID_IErrorSummarySet))
    *ppv = static_cast<IErrorSummarySet *>(this);
  else if (IsEqualGuid(riid, IID_IErrorSummary))
    *ppv = static_cast<IErrorSummary *>(this);
  else if (IsEqualGuid(riid, IID_IHostDepends))
    *ppv = static_cast<IHostDepends *>(this);
  else if (IsEqualGuid(riid, IID_IReplacementEnum))
    *ppv = static_cast<IReplacementEnum *>(this);
  else if (IsEqualGuid(riid, IID_IErrorGroupEnum))
    *ppv = static_cast<IErrorGroupEnum *>(this);
  else if (IsEqualGuid(riid, IID_IReplacementIndex))
    *ppv = static_cast<IReplacementIndex *>(this);
  else if (IsEqualGuid(riid, IID_IErrorListAccumulate))
    *ppv = static_cast<IErrorListAccumulate *>(this);
  else if (IsEqualGuid(riid, IID_IDataContainer))
    *ppv = static_cast<IDataContainer *>(this);
  else if (IsEqualGuid(riid, IID_IErrorListSaveInternal))
    *ppv = static_cast<IErrorListSaveInternal *>(this);
  else if (IsEqualGuid(riid, IID_IPreparePack))
    *ppv = static_cast<IPreparePack *>(this);
  else if (IsEqualGuid(riid, IID_ITreeListData))
    *ppv = static_cast<ITreeListDataW *>(this);
  else if (IsEqualGuid(riid, IID_ITableDataW))
    *ppv = static_cast<ITableDataW *>(this);
  else if (IsEqualGuid(riid, IID_ITreeListDataDraw))
    *ppv = static_cast<ITreeListDataDraw *>(this);
  else if (IsEqualGuid(riid, IID_ITreeListEvents))
    *ppv = static_cast<ITreeListEvents *>(this);
  else if (IsEqualGuid(riid, IID_ITableDataNotify))
    *ppv = static_cast<ITableDataNotify *>(this);
  else if (IsEqualGuid(riid, IID_ILangChangeNotify))
    *ppv = static_cast<ILangChangeNotify *>(this);
  else if (IsEqualGuid(riid, IID_viErrorList))
    *ppv = static_cast<viErrorList *>(this);
  else if (IsEqualGuid(riid, IID_IBilingualMarkupHost))
    *ppv = static_cast<IBilingualMarkupHost *>(&markup);
  else if (IsEqualGuid(riid, IID_IBilingualMarkupHost2))
    *ppv = static_cast<IBilingualMarkupHost2 *>(&markup);
  else if (IsEqualGuid(riid, IID_iErrorListSelf))
    *ppv = this;  // not counted: the identity of the object, never handed on
  else
    return bDispatch::QueryInterface(riid, ppv);
  // The identity query returns an uncounted pointer, so its caller must not release it.
  if (!IsEqualGuid(riid, IID_iErrorListSelf)) AddRef();
  return S_OK;
}

HRESULT CreateErrorList(IUnknown *outer, const ERRORLIST_CREATE *create, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  // Without a creation record both options are 1, the values that LayoutInProfile asks for.
  ERRORLIST_CREATE options = create ? *create : ERRORLIST_CREATE{1, 1};
  return CreateObject<iErrorList>(riid, ppv, options);
}

// The result is borrowed: it lasts as long as the caller's own reference to the object. The cast
// back from void is right because QueryInterface stores the plain object pointer for this
// identifier, not one of the bases.
iErrorList *ErrorListOf(IUnknown *object) {
  void *self = nullptr;
  if (!object || FAILED(object->QueryInterface(IID_iErrorListSelf, &self))) return nullptr;
  return static_cast<iErrorList *>(self);
}

// ---- host ----

HRESULT iErrorList::SetHost(IUnknown *newHost) {
  try {
    bHostDepends::SetHost(newHost);
    // Another host may have the comments module that the last one lacked, so GetComment may ask
    // once more.
    commentsAsked = false;
    if (resultPage) static_cast<IHostDepends *>(resultPage)->SetHost(newHost);
    // Taking the host away also empties the list; callers who still need the findings must read
    // them before.
    if (!newHost) {
      Clear(0);
      ResetPresentation();
    }
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT iErrorList::QueryHostInterface(REFIID riid, void **ppv) {
  // The list's own filter page answers for IFileFilter ahead of the host. It is handed out with a
  // reference, as a host's answer would be.
  if (ppv && filterPage && IsEqualGuid(riid, IID_IFileFilter)) {
    *ppv = static_cast<IFileFilter *>(filterPage);
    static_cast<IFileFilter *>(filterPage)->AddRef();
    return S_OK;
  }
  return bHostDepends::QueryHostInterface(riid, ppv);
}

// ---- lifetime ----

void iErrorList::ReleaseEntry(ERROR_ITEM &e) {
  // The texts need no release here, since the string pool holds them; the two objects are what an
  // entry owns.
  ReleaseAndNull(e.plugIn);
  ReleaseAndNull(e.importFilter);
}

void iErrorList::ReleaseEntries() {
  // Entries hold plain pointers, so clearing the vector alone would lose their references.
  for (ERROR_ITEM &e : entries) ReleaseEntry(e);
  entries.clear();
}

void iErrorList::Commit() {
  if (committed) return;
  committed = true;
  // Findings may arrive with a decided state; the decided count takes them in.
  for (const ERROR_ITEM &e : pending)
    if (IsDecidedState(e.state)) ++decided;
  // A plain copy followed by clearing the source hands the references over: no AddRef and no
  // Release is needed, and an entry must not be released in both lists.
  entries.insert(entries.end(), pending.begin(), pending.end());
  pending.clear();
  lastAdded = -1;
}

// Resets the list for another round. Pending entries are committed first, so that the mode decides
// about them as well. The string pool is left alone, which keeps the current document's paths
// valid afterwards.
void iErrorList::Clear(int mode, bool forNewRun) {
  CloseKeptDocument();
  ReleaseAndNull(comments);
  commentsAsked = false;
  Commit();
  ResetPresentation();
  segmentCache.clear();
  // Mode 1 keeps the findings of single-check plug-ins (and those without a plug-in); a
  // filter that cannot be made empties as mode 0 does. Other modes keep every entry.
  bool empty = mode == 0 || (mode == 1 && !DropSingleRunFindings());
  if (empty) {
    ReleaseEntries();
    summarySources.clear();
    summaryTargets.clear();
  }
  if (!empty && mode == 1 && forNewRun) DropFindingsWithoutPlugIn();
  // The file table and the segment texts go only when no finding is left that could still refer to
  // them.
  if (empty || (mode == 1 && entries.empty())) {
    segmentPool.Clear(false);
    files.ClearFiles();
  }
  ReleasePages();
  replacements.clear();
  firstMask = 0;
  // The index of the last kept entry: 3 kept entries give 2, an empty list gives -1. The next
  // AddError counts on from there.
  lastAdded = static_cast<LONG>(entries.size()) - 1;
  // Opens a new pending round; with the flag still set, Commit would return at once.
  committed = false;
  currentEntry = -1;
  selectedRows = 0;
  segmentTotal = sourceWords = targetWords = decided = visibleRows = 0;
  groupCursor = 0;
  dirty = false;
  WriteStatusPanes();
}

void iErrorList::SetSelection(LONG entry, ULONG rows) {
  currentEntry = entry;
  selectedRows = rows;
}

// ---- the current document ----

HRESULT iErrorList::BeginFile(const WCHAR *source, const WCHAR *target, IUnknown *importFilter) {
  try {
    currentSource = Intern(source);
    // Sharing the source pointer is the sign for "no separate target" that GetTargetFile and
    // SetFileLanguages test by comparing pointers.
    currentTarget = target ? Intern(target) : currentSource;
    // The languages of the previous document must not carry over; SetFileLanguages is to be called
    // after BeginFile.
    currentSourceLcid = currentTargetLcid = 0;
    IImportFilter *filter = nullptr;
    if (importFilter &&
        SUCCEEDED(importFilter->QueryInterface(IID_IImportFilter, reinterpret_cast<void **>(&filter))) && filter) {
      ULONG n = 0;
      // Adds up over the documents since the last Clear: 120 and then 80 segments give 200.
      if (SUCCEEDED(filter->GetSegmentCount(&n))) segmentTotal += n;
      filter->Release();
    }
    // The new filter is counted before the old one is released, because both may be the same
    // object and the release could otherwise destroy it.
    if (importFilter) importFilter->AddRef();
    ReleaseAndNull(currentFilter);
    currentFilter = importFilter;
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

void iErrorList::SetFileLanguages(LCID source, LCID target) {
  currentSourceLcid = source;
  currentTargetLcid = target;
  // The languages are kept even without a current document, but there is no path to file them
  // under.
  if (!currentSource) return;
  WCHAR number[16];
  DWORD s = files.AddPath(currentSource);
  WcsFormat(number, 16, u"%u", static_cast<unsigned>(source));
  files.SetValue(s, u"slcid", number);
  // A single document gets both languages on one table row; a separate target gets a row of its
  // own for its language.
  DWORD t = currentTarget != currentSource ? files.AddPath(currentTarget) : s;
  WcsFormat(number, 16, u"%u", static_cast<unsigned>(target));
  files.SetValue(t, u"tlcid", number);
}

HRESULT iErrorList::GetSourceFile(WCHAR *buffer, ULONG *length) {
  return HandOutPath(currentSource, buffer, length, true);
}

HRESULT iErrorList::GetTargetFile(WCHAR *buffer, ULONG *length) {
  // With a shared pointer a null path is passed on, and the caller receives E_FAIL for "no
  // separate target".
  return HandOutPath(currentTarget != currentSource ? currentTarget : nullptr, buffer, length, true);
}

HRESULT iErrorList::GetImportFilter(IUnknown **importFilter) {
  if (!importFilter) return E_POINTER;
  *importFilter = currentFilter;
  if (!currentFilter) return E_NOINTERFACE;
  currentFilter->AddRef();
  return S_OK;
}

// ---- adding ----

HRESULT iErrorList::AddError(const ERROR_INFO *info) {
  if (!info || info->size == 0) return E_INVALIDARG;
  try {
    ERROR_ITEM e;
    if (!BuildEntry(*info, e, true)) return E_INVALIDARG;
    // From here the pending list owns the two references that BuildEntry took; the local e is a
    // bare copy and releases nothing.
    pending.push_back(e);
    if (committed) {
      // Entries added after the commit of a run start a new pending round.
      committed = false;
      // With 5 committed entries this sets 4, and the increment below makes it 5, the index the
      // new entry gets at the next commit.
      lastAdded = static_cast<LONG>(entries.size()) - 1;
    }
    files.AddPath(e.sourceFile);
    if (e.targetFile != e.sourceFile) files.AddPath(e.targetFile);
    ++currentEntry;
    ++lastAdded;
    dirty = true;
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// ---- reading ----

HRESULT iErrorList::GetErrorCount(ULONG *count) {
  if (!count) return E_POINTER;
  *count = static_cast<ULONG>(entries.size());
  return S_OK;
}

// Sees committed entries only; a finding still pending is out of range. The caller sets size
// beforehand, and fields beyond it are not written.
HRESULT iErrorList::GetError(ULONG index, ERROR_INFO *info) {
  if (!info) return E_POINTER;
  if (info->size < ERRINFO_SIZE_BASE || index >= entries.size()) return E_INVALIDARG;
  const ERROR_ITEM &e = entries[index];
  // The two masks differ in bit 0x100 alone, which is left out when the finding has no plug-in.
  uint32_t flags = e.plugIn ? 0xFFF : 0xEFF;
  if (!e.importFilter) flags &= ~uint32_t(ERRINFO_IMPORTFILTER);
  info->segment = e.segment;
  info->sourceStart = e.sourceStart;
  info->sourceEnd = e.sourceEnd;
  info->targetStart = e.targetStart;
  info->targetEnd = e.targetEnd;
  info->errorType = e.errorType;
  info->message = e.message;
  info->value = e.value;
  info->param = e.param;
  info->weight = e.weight;
  // Both objects are lent without a new reference, and the texts are the list's own: the caller
  // must neither release nor free them, and must count the objects itself to keep them longer.
  info->plugIn = e.plugIn;
  info->importFilter = e.importFilter;
  info->sourceFile = e.sourceFile;
  info->targetFile = e.targetFile;
  if (info->size >= ERRINFO_SIZE_EXTENDED) {
    info->externalMatch = e.externalMatch;
    info->errorGroup = e.errorGroup;
    info->displayValue = e.displayValue ? e.displayValue : u"";
    info->errorId = e.errorId ? e.errorId : u"";
    flags |= 0xF000;
  }
  if (info->size >= ERRINFO_SIZE_STATE) {
    info->state = e.state;
    flags |= ERRINFO_STATE;
  }
  // Replaces whatever the caller had in flags; they report what was filled in and are not read as
  // a request.
  info->flags = flags;
  return S_OK;
}

HRESULT iErrorList::GetSourceFileName(ULONG index, WCHAR *buffer, ULONG *length) {
  if (!buffer || !length) return E_POINTER;
  if (index >= entries.size()) return E_INVALIDARG;
  return CopyNameInto(entries[index].sourceFile, buffer, length);
}

HRESULT iErrorList::GetTargetFileName(ULONG index, WCHAR *buffer, ULONG *length) {
  if (!buffer || !length) return E_POINTER;
  if (index >= entries.size()) return E_INVALIDARG;
  // Tells "no target of its own" (E_FAIL) apart from a bad index (E_INVALIDARG).
  if (!HasSeparateTarget(entries[index])) return E_FAIL;
  return CopyNameInto(entries[index].targetFile, buffer, length);
}

HRESULT iErrorList::QueryExtension(REFIID, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT iErrorList::GetSegmentTotal(ULONG *count) {
  if (!count) return E_POINTER;
  *count = segmentTotal;
  return S_OK;
}

HRESULT iErrorList::GetWordCount(ULONG *count, LONG kind) {
  if (!count) return E_POINTER;
  if (kind == 1)
    *count = sourceWords;
  else if (kind == 2)
    *count = targetWords;
  else
    return E_INVALIDARG;
  return S_OK;
}

HRESULT iErrorList::SetWordCount(ULONG count, LONG kind) {
  if (kind == 1)
    sourceWords = count;
  else if (kind == 2)
    targetWords = count;
  else
    return E_INVALIDARG;
  return S_OK;
}

HRESULT iErrorList::GetFileLanguages(ULONG index, LCID *source, LCID *target) {
  // The current document's languages are the fallback, for each side alone: an entry with source
  // 1033 and target 0 gives 1033 and the current target. An index outside the list is therefore no
  // error.
  LCID s = currentSourceLcid, t = currentTargetLcid;
  if (index < entries.size()) {
    if (entries[index].sourceLcid) s = static_cast<LCID>(entries[index].sourceLcid);
    if (entries[index].targetLcid) t = static_cast<LCID>(entries[index].targetLcid);
  }
  if (source) *source = s;
  if (target) *target = t;
  return S_OK;
}

HRESULT iErrorList::GetState(ULONG index, LONG *state) {
  if (!state) return E_POINTER;
  if (index >= entries.size()) return E_INVALIDARG;
  *state = entries[index].state;
  return S_OK;
}

HRESULT iErrorList::SetComment(ULONG index, const WCHAR *text) {
  if (!text || index >= entries.size()) return E_INVALIDARG;
  try {
    // Null was refused above, but an empty text is accepted and replaces the former comment.
    entries[index].comment = Intern(text);
    dirty = true;  // a changed comment must be offered for saving
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// Two sources: without a comments module the entry's own comment, or an empty text, is copied;
// with one, the module's last comment for the segment is returned and the entry's own is not
// consulted. The text comes from the caller's allocator and is the caller's to free.
HRESULT iErrorList::GetComment(ULONG index, IMalloc *alloc, WCHAR **text) {
  if (!text) return E_POINTER;
  if (index >= entries.size() || !alloc) return E_INVALIDARG;
  *text = nullptr;
  const ERROR_ITEM &e = entries[index];
  if (!comments && !commentsAsked) {
    commentsAsked = true;
    // The result is not checked because a refusal leaves comments null, which the next test
    // handles.
    QueryHostInterface(IID_ICommentFiles, reinterpret_cast<void **>(&comments));
  }
  int n = 0;
  if (!comments) return AllocStringCopy(text, &n, alloc, e.comment ? e.comment : u"", -1);
  ULONG file = 0;
  if (FAILED(comments->OpenFile(e.sourceFile, &file))) return E_FAIL;
  IObjectCapabilites *maker = nullptr;
  if (FAILED(comments->QueryInterface(IID_IObjectCapabilites, reinterpret_cast<void **>(&maker))) || !maker)
    return E_FAIL;
  ICommentEnumSegment *walk = nullptr;
  HRESULT hr = maker->CreateObject(nullptr, IID_ICommentEnumSegment, reinterpret_cast<void **>(&walk));
  maker->Release();
  if (FAILED(hr) || !walk) return E_FAIL;
  ULONG count = 0;
  // Set back after the successful creation, so that a segment without comments ends in E_FAIL.
  hr = E_FAIL;
  walk->Select(file, static_cast<ULONG>(e.segment));
  // The count must be above 0 before 1 is taken from it, as it is unsigned.
  if (SUCCEEDED(walk->GetCount(&count)) && count > 0) {
    COMMENT_INFO comment{};
    comment.size = sizeof(COMMENT_INFO);
    if (SUCCEEDED(walk->GetComment(count - 1, COMMENTINFO_TEXT, alloc, &comment)) && comment.text) {
      *text = comment.text;
      // Only the text passes to the caller; the two paths came from the same allocator and would
      // leak if they were not freed here.
      if (comment.documentPath) alloc->Free(comment.documentPath);
      if (comment.sideFilePath) alloc->Free(comment.sideFilePath);
      hr = S_OK;
    }
  }
  walk->Release();
  return hr;
}
