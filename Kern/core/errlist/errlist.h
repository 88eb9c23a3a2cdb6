// iErrorList: the core's one store of findings. Check plug-ins and the run add to it
// through IErrorList; reports, the editor and scripts read it through IErrorListReport,
// the run's summary and the replacement and group enumerations. New entries wait in a
// pending list during a run and join the committed entries in the commit step.
#pragma once
#include <string>
#include <vector>
#include <interfaces/errorlist.h>
#include <interfaces/importfilter.h>
#include <interfaces/plugin.h>
#include "filetable.h"
#include "automation/dispatch.h"
#include "objects/alloc.h"
#include "objects/hostdepends.h"
#include "objects/strpool.h"
#include "objects/unk.h"

class CProgressState;
struct ICommentFiles;
struct IQVXmlDocument;
struct IQVXmlNode;

// One finding as the list keeps it. The list owns one reference to importFilter and one
// to plugIn; interned texts own nothing.
struct ERROR_ITEM {
  const WCHAR *sourceFile;
  const WCHAR *targetFile;  // the same pointer as sourceFile for a single document
  IUnknown *importFilter;
  int32_t segment;
  int32_t sourceStart, sourceEnd, targetStart, targetEnd;
  const WCHAR *errorType;
  const WCHAR *message;
  const WCHAR *value;
  int32_t param;
  int32_t weight;
  int32_t state;
  IUnknown *plugIn;
  int32_t sourceLcid, targetLcid;
  const WCHAR *comment;  // null for none
  int32_t externalMatch;
  int32_t errorGroup;
  const WCHAR *displayValue;
  const WCHAR *errorId;
  int32_t aux1, aux2;
  uint32_t matchFlags;
};

// The list's copy of a replacement.
struct REPLACE_ITEM {
  enum : uint32_t { kKey3 = 0x1, kKey4 = 0x2, kKeyId = 0x4, kFileIndex = 0x8 };
  uint32_t mask;
  int32_t kind;
  int32_t segment;
  int32_t key1, key2;
  const WCHAR *text;
  int32_t key3;
  int32_t entry;  // the entry it belongs to, -1 for none
  int32_t key4;
  GUID keyId;
  int32_t fileIndex;
};

// The creation record of the list's class factory function: two options, both 1.
struct ERRORLIST_CREATE {
  DWORD flags;
  DWORD option;
};

// The open project, a host service; its document list (IEnumProjectFiles, asked through the
// project's host look-up) gives a document's 0-based position in the project.
QV_DEFINE_GUID(IID_IProjectDocumentHost, 0x4296BAC3, 0xE5C6, 0x4FE5, 0x9C, 0xB3, 0xE2, 0x9A, 0x83, 0x6B, 0x5A, 0x8B);

// Internal identity query: the object itself (core code only).
QV_DEFINE_GUID(IID_iErrorListSelf, 0x5C1E7A20, 0x3B9D, 0x4E61, 0x9A, 0x0F, 0x6D, 0x2B, 0x81, 0x4C, 0xE7, 0x13);

// The two interfaces whose Reset would otherwise share one slot body.
struct vErrorSummarySet : IErrorSummarySet {
  HRESULT Reset() final { return ResetSummary(); }
  virtual HRESULT ResetSummary() = 0;
};
struct vErrorGroupEnum : IErrorGroupEnum {
  HRESULT Reset() final { return ResetGroupCursor(); }
  HRESULT Free(SEGMENT_DATA *segment, ERROR_INFO *info) final { return FreeGroupRecords(segment, info); }
  virtual HRESULT ResetGroupCursor() = 0;
  virtual HRESULT FreeGroupRecords(SEGMENT_DATA *segment, ERROR_INFO *info) = 0;
};
struct vReplacementEnum : IReplacementEnum {
  HRESULT GetCount(ULONG *count) final { return GetReplacementCount(count); }
  virtual HRESULT GetReplacementCount(ULONG *count) = 0;
};

class iErrorList : public bDispatch,
                   public IErrorListReport,
                   public vErrorSummarySet,
                   public IErrorSummary,
                   public vReplacementEnum,
                   public vErrorGroupEnum,
                   public IReplacementIndex,
                   public IErrorListAccumulate,
                   public IDataContainer,
                   public IErrorListSaveInternal,
                   public IPreparePack,
                   public bHostDepends {
 public:
  explicit iErrorList(const ERRORLIST_CREATE &create);
  ~iErrorList() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bDispatch)

  // Scripting: "Clear,Count,EditComment,EditError,NextError,ActiveImport,Selection,NoUI,Rows".
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD kind, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  // IErrorList
  HRESULT BeginFile(const WCHAR *source, const WCHAR *target, IUnknown *importFilter) override;
  HRESULT GetSourceFile(WCHAR *buffer, ULONG *length) override;
  HRESULT GetTargetFile(WCHAR *buffer, ULONG *length) override;
  HRESULT GetImportFilter(IUnknown **importFilter) override;
  HRESULT AddError(const ERROR_INFO *info) override;
  HRESULT Reserved() override { return S_OK; }
  HRESULT AddReplacement(const REPLACEMENT *replacement) override;
  HRESULT FindReplacement(REPLACEMENT *replacement) override;
  // IErrorListReport
  HRESULT GetErrorCount(ULONG *count) override;
  HRESULT GetError(ULONG index, ERROR_INFO *info) override;
  HRESULT GetReplacement(ULONG n, REPLACEMENT *replacement) override;
  HRESULT GetSourceFileName(ULONG index, WCHAR *buffer, ULONG *length) override;
  HRESULT GetTargetFileName(ULONG index, WCHAR *buffer, ULONG *length) override;
  HRESULT GetSourceSegment(ULONG index, IMalloc *allocator, WCHAR **text) override;
  HRESULT GetTargetSegment(ULONG index, IMalloc *allocator, WCHAR **text) override;
  HRESULT QueryExtension(REFIID riid, void **ppv) override;
  HRESULT GetSegmentTotal(ULONG *count) override;
  HRESULT GetWordCount(ULONG *count, LONG kind) override;
  HRESULT SetWordCount(ULONG count, LONG kind) override;
  HRESULT GetFileLanguages(ULONG index, LCID *source, LCID *target) override;
  HRESULT GetState(ULONG index, LONG *state) override;
  HRESULT SetComment(ULONG index, const WCHAR *text) override;
  HRESULT GetComment(ULONG index, IMalloc *allocator, WCHAR **text) override;
  // IErrorSummarySet, IErrorSummary
  HRESULT ResetSummary() override;
  HRESULT AddFile(const WCHAR *source, const WCHAR *target, LCID sourceLcid, LCID targetLcid) override;
  HRESULT GetCount(LONG kind, ULONG *count) override;
  HRESULT GetItem(LONG kind, ULONG index, void *buffer, ULONG *length) override;
  // IReplacementEnum
  HRESULT GetReplacementCount(ULONG *count) override;
  HRESULT GetAt(ULONG index, IMalloc *allocator, REPLACEMENT *replacement, ULONG *size) override;
  HRESULT Free(IMalloc *allocator, REPLACEMENT *replacement, ULONG size) override;
  // IErrorGroupEnum
  HRESULT ResetGroupCursor() override;
  HRESULT Next(LONG group, SEGMENT_DATA *segment, ERROR_INFO *info) override;
  HRESULT FreeGroupRecords(SEGMENT_DATA *segment, ERROR_INFO *info) override;
  // IReplacementIndex
  HRESULT FindEntry(const REPLACEMENT *replacement, LONG *entry) override;
  // IErrorListAccumulate
  // S_OK after a merge, E_FAIL when the source is no error list.
  HRESULT AddList(IUnknown *source, DWORD stateMask) override;
  HRESULT AddOne(const ERROR_INFO *info, DWORD stateFlags) override;
  HRESULT Drop(IUnknown *filterSource) override;
  HRESULT Collect(IUnknown *filterSource) override;
  // IDataContainer
  HRESULT IsDirty() override;
  HRESULT SetDirty(int dirty) override;
  HRESULT Save(IUnknown *document, IUnknown *element, IUnknown *host, const WCHAR *baseFolder) override;
  HRESULT Load(IUnknown *document, IUnknown *element, IUnknown *host, const WCHAR *baseFolder) override;
  // IErrorListSaveInternal
  HRESULT SaveResults(iProcessResults *results) override;
  HRESULT RestoreResults(iProcessResults *results) override;
  // IPreparePack
  HRESULT Begin(int packing) override;
  HRESULT GetFileName(ULONG index, WCHAR *buffer, ULONG *size) override;
  HRESULT SetFileName(ULONG index, const WCHAR *path) override;
  // IHostDepends
  HRESULT SetHost(IUnknown *host) override;
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;

  // For the core's own parts (the run, the table, the saved list).
  // Moves the pending entries behind the committed ones; nothing when committed already.
  void Commit();
  // Mode 0 empties the list.
  void Clear(int mode);
  // The languages of the current document; kept for its documents in the file table.
  void SetFileLanguages(LCID source, LCID target);
  // The table's selection: the first selected row's entry and the number of rows.
  void SetSelection(LONG entry, ULONG rows);
  // The state-change rule for one entry (profile value 6 decides what may change).
  void ChangeState(LONG index, int32_t state);
  bool Modified() const { return dirty; }
  void SetModified(bool on) { dirty = on; }
  // The save of a list without user interface reports failures to the log only.
  void SetNoUI(bool on) { noUI = on; }
  // The delay before the progress window of a large save appears (milliseconds).
  void SetProgressDelay(DWORD milliseconds) { progressDelay = milliseconds; }
  // The progress of the save that is running; null otherwise.
  const CProgressState *SaveProgress() const { return saveProgress; }
  ULONG PendingCount() const { return static_cast<ULONG>(pending.size()); }
  ULONG DecidedCount() const { return decided; }
  const ERROR_ITEM *Entry(ULONG index) const { return index < entries.size() ? &entries[index] : nullptr; }
  CErrorFileTable &Files() { return files; }
  const DWORD *CreateOptions() const { return options; }

  // Display texts of an entry.
  void ExternalMatchText(const ERROR_ITEM &e, std::u16string &out) const;
  void WeightText(const ERROR_ITEM &e, std::u16string &out) const;
  void GroupText(const ERROR_ITEM &e, std::u16string &out) const;
  void DocumentText(const ERROR_ITEM &e, std::u16string &out);
  static const WCHAR *StateText(int32_t state);

 private:
  // Entries and records.
  // askMatch: an entry without its own external match asks the import filter (AddError).
  bool BuildEntry(const ERROR_INFO &info, ERROR_ITEM &e, bool askMatch);
  int32_t AskExternalMatch(const ERROR_INFO &info, uint32_t flags) const;
  void ReleaseEntry(ERROR_ITEM &e);
  void ReleaseEntries();
  const WCHAR *Intern(const WCHAR *text) { return text ? pool.Add(text) : pool.Empty(); }
  void FillGroupInfo(const ERROR_ITEM &e, ERROR_INFO &info) const;

  // Replacements.
  REPLACE_ITEM KeyOf(const REPLACEMENT &r) const;
  int FindKey(const REPLACE_ITEM &key, uint32_t mode) const;
  void FillReplacement(const REPLACE_ITEM &item, REPLACEMENT &r) const;
  HRESULT MarkSegmentEdited(const REPLACEMENT &r);
  bool StatesMayChange(int32_t oldState) const;
  void SetEntryState(ERROR_ITEM &e, int32_t state);

  // Documents: the kept open document and the segment texts.
  HRESULT OpenDocument(const ERROR_ITEM &e, IImportFilter **filter);
  void CloseKeptDocument();
  void ResolveLanguages(const ERROR_ITEM &e, bool pair, LCID &source, LCID &target);
  HRESULT GetSegmentText(ULONG index, IMalloc *allocator, WCHAR **text, bool target);
  void FillSegmentCache(ULONG index, IImportFilter *filter, IMalloc *allocator);
  HRESULT ReadGroupSegment(const ERROR_ITEM &e, SEGMENT_DATA &data);

  // Merging and filtering (accumulate.cpp).
  HRESULT FilterPass(IUnknown *filterSource, bool drop);
  void AppendEntry(ERROR_ITEM &e);
  // Clear in mode 1: false when the filter could not be made.
  bool DropSingleRunFindings();

  // The saved form (persist.cpp).
  HRESULT SaveInto(IQVXmlDocument *document, IQVXmlNode *element, const WCHAR *baseFolder,
                   CProgressState &progress);
  HRESULT SaveItem(IQVXmlDocument *document, IQVXmlNode *element, const ERROR_ITEM &e);
  HRESULT SaveReplacements(IQVXmlDocument *document, IQVXmlNode *container, CProgressState &progress);
  // The window of the save's host (the list's own host when none is given): owner of the
  // progress window and of the failure message.
  HWND OwnerWindow(IUnknown *host);
  void ReportSaveFailure(IUnknown *host);
  void LoadFrom(IQVXmlNode *element, IUnknown *host, const WCHAR *baseFolder);
  void LoadProjectPairs(IUnknown *host);
  // Whether a path may be handed to the package code: a document of the open project or
  // a path inside the project's folder.
  bool MayPack(const WCHAR *path);
  // A document's 0-based position in the open project; -1 when the project does not list it
  // or there is no project.
  LONG ProjectPosition(const WCHAR *path);
  // The table texts and the view's widths are rebuilt once the table data exists.
  void RebuildTableTexts() {}

  // Presentation hooks: they act only once the main window's table takes the list.
  void RefreshTable(LONG entry);
  void ResetPresentation();
  void WriteStatusPanes();

  DWORD options[2];
  std::vector<ERROR_ITEM> entries;
  std::vector<ERROR_ITEM> pending;
  bool committed = false;
  const WCHAR *currentSource = nullptr;
  const WCHAR *currentTarget = nullptr;
  LCID currentSourceLcid = 0, currentTargetLcid = 0;
  IUnknown *currentFilter = nullptr;
  LONG lastAdded = -1;
  LONG currentEntry = -1;
  ULONG selectedRows = 0;
  std::vector<REPLACE_ITEM> replacements;
  uint32_t firstMask = 0;
  ULONG segmentTotal = 0, sourceWords = 0, targetWords = 0, decided = 0, visibleRows = 0;
  tStrPool<WCHAR> pool;
  tStrPool<WCHAR> segmentPool;
  iMallocHeap *allocator;
  CErrorFileTable files;
  struct SEGMENT_CACHE {
    const WCHAR *source;
    const WCHAR *target;
  };
  std::vector<SEGMENT_CACHE> segmentCache;
  bool dirty = false;
  bool noUI = false;
  DWORD progressDelay = 222;  // the progress window's usual delay
  CProgressState *saveProgress = nullptr;  // while a save runs
  std::u16string projectFolder;  // the base folder of the last load
  bool classWarned = false;  // one log line per save for findings whose class is unknown
  // The 16 column widths of the error table, kept and saved as they are.
  int32_t columnWidths[16] = {};
  ICommentFiles *comments = nullptr;
  // The run's documents.
  std::vector<const WCHAR *> summarySources, summaryTargets;
  ULONG groupCursor = 0;
  // The kept open document.
  IUnknown *keptFilter = nullptr;
  const WCHAR *keptSource = nullptr;
  const WCHAR *keptTarget = nullptr;
};

// The list's class factory function: refuses aggregation, E_OUTOFMEMORY when the object
// cannot be made, else the interface asked for.
HRESULT CreateErrorList(IUnknown *outer, const ERRORLIST_CREATE *create, REFIID riid, void **ppv);
// The object behind one of the list's interfaces; null for another object.
iErrorList *ErrorListOf(IUnknown *object);

// A document path into a caller's buffer whose length is its capacity, closing zero
// included: E_POINTER, E_INVALIDARG, E_FAIL for a null path, TYPE_E_BUFFERTOOSMALL (with the
// length needed when asked), else S_OK and the path's length.
HRESULT HandOutPath(const WCHAR *path, WCHAR *buffer, ULONG *length, bool tellNeeded);

// Texts compared without regard to the case of the letters A to Z.
bool EqualNoCaseAscii(const WCHAR *a, const WCHAR *b);
bool EqualText(const WCHAR *a, const WCHAR *b);
// The class identifier an object names through IPersist.
bool ClassIdOf(IUnknown *object, GUID &clsid);
// A finding names a target document of its own (not empty, not the source path in other case).
bool HasSeparateTarget(const ERROR_ITEM &e);
