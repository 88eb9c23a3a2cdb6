// The error list as plug-ins, reports and the core see it: the record of one finding
// (ERROR_INFO) with its mark records, the record of a correction (REPLACEMENT), the
// states of an entry, and the list's interfaces: IErrorList (adding), IErrorListReport
// (reading), IErrorListAccumulate and IErrorListFilter (merging and filtering), the run's
// summary, and the replacement and group enumerations.
#pragma once
#include <cstddef>
#include <cstdint>
#include <win32/com.h>
#include <interfaces/checkrun.h>

#ifndef TYPE_E_BUFFERTOOSMALL
#define TYPE_E_BUFFERTOOSMALL _HRESULT_TYPEDEF_(0x80028016L)
#endif

QV_DEFINE_GUID(IID_IErrorList, 0x2A6D23B6, 0x338F, 0x4A85, 0x99, 0xC7, 0xAB, 0x3D, 0x98, 0xCF, 0x47, 0xD5);
QV_DEFINE_GUID(IID_IErrorListReport, 0xE89B5AC5, 0x2DFC, 0x42B8, 0xAD, 0x95, 0x84, 0x7E, 0xFA, 0xA2, 0xEE, 0xB1);
QV_DEFINE_GUID(IID_IErrorListAccumulate, 0x0F7E8442, 0x7981, 0x43D7, 0xB3, 0x5C, 0x05, 0x62, 0xA5, 0xF5, 0x8D, 0x8A);
QV_DEFINE_GUID(IID_IErrorListFilter, 0x17E990F5, 0xC8D9, 0x45C3, 0xB6, 0x90, 0x9D, 0x8C, 0x1D, 0xB4, 0xE8, 0x37);
QV_DEFINE_GUID(IID_IErrorSummarySet, 0x840C050C, 0x8AA0, 0x4F04, 0x92, 0x3E, 0x56, 0xE8, 0xC9, 0x0C, 0x54, 0x5E);
QV_DEFINE_GUID(IID_IErrorSummary, 0xEB5F60C8, 0x31F2, 0x4A33, 0x9F, 0x11, 0x4A, 0x83, 0xA8, 0xCA, 0x3A, 0xA7);
QV_DEFINE_GUID(IID_IReplacementEnum, 0x65746D35, 0x0EED, 0x43B6, 0xAD, 0x86, 0x5D, 0x69, 0x25, 0x40, 0x3E, 0x48);
QV_DEFINE_GUID(IID_IErrorGroupEnum, 0x9C6000D3, 0x205E, 0x4557, 0xA4, 0x2B, 0xE8, 0xA2, 0x97, 0x30, 0x65, 0x34);
QV_DEFINE_GUID(IID_IReplacementIndex, 0x13F47B00, 0xEE5E, 0x4267, 0x87, 0xCD, 0xA6, 0x16, 0x1C, 0x78, 0x6C, 0x2A);

// The ends of the list's enumerations. Both are positive, so FAILED() takes them for
// success: a walk goes on only while the answer is S_OK or S_FALSE.
#ifndef QV_S_NOMOREITEMS
#define QV_S_NOMOREITEMS ((HRESULT)1413L)  // IReplacementEnum::GetAt past the end
#endif
#define QV_S_NOMOREENTRIES ((HRESULT)626L)  // IErrorGroupEnum::Next past the group's last entry
inline bool QvWalkGoesOn(HRESULT hr) { return hr == S_OK || hr == S_FALSE; }

struct IErrorListReport;

// One mark of a check in a segment text (only records with flags 0 are shown).
struct ERROR_MARK {
  uint32_t flags;
  int32_t offset;  // UTF-16 units from the start of the segment text
  int32_t length;
};
static_assert(sizeof(ERROR_MARK) == 12);

// Which fields of an ERROR_INFO are set.
enum : uint32_t {
  ERRINFO_SEGMENT = 0x1,
  ERRINFO_SOURCERANGE = 0x2,
  ERRINFO_TARGETRANGE = 0x4,
  ERRINFO_ERRORTYPE = 0x8,
  ERRINFO_MESSAGE = 0x10,
  ERRINFO_VALUE = 0x20,
  ERRINFO_PARAM = 0x40,
  ERRINFO_WEIGHT = 0x80,
  ERRINFO_PLUGIN = 0x100,
  ERRINFO_IMPORTFILTER = 0x200,
  ERRINFO_SOURCEFILE = 0x400,
  ERRINFO_TARGETFILE = 0x800,
  ERRINFO_EXTERNALMATCH = 0x1000,  // from size 120
  ERRINFO_GROUP = 0x2000,
  ERRINFO_DISPLAYVALUE = 0x4000,
  ERRINFO_ERRORID = 0x8000,
  ERRINFO_AUX1 = 0x10000,  // from size 128
  ERRINFO_AUX2 = 0x20000,
  ERRINFO_STATE = 0x40000,  // from size 132
  ERRINFO_ALLOCATOR = 0x80000,
  ERRINFO_SOURCEMARKS = 0x100000,
  ERRINFO_TARGETMARKS = 0x200000,
  ERRINFO_LIST = 0x400000,
  ERRINFO_MATCHFLAGS = 0x800000,  // from size 188
};

// One finding as a check hands it to the list and the list hands it back; size first,
// flags second. Producers fill 192 bytes. Texts and objects the list places in a
// reader's record stay owned by the list.
struct ERROR_INFO {
  uint32_t size;
  uint32_t flags;
  int32_t segment;
  int32_t sourceStart;
  int32_t sourceEnd;
  int32_t targetStart;
  int32_t targetEnd;
  uint32_t reserved1;
  const WCHAR *errorType;
  const WCHAR *message;
  const WCHAR *value;
  int32_t param;
  int32_t weight;
  IUnknown *plugIn;
  IUnknown *importFilter;
  const WCHAR *sourceFile;
  const WCHAR *targetFile;
  int32_t externalMatch;  // 0 to 100
  int32_t errorGroup;
  const WCHAR *displayValue;
  const WCHAR *errorId;  // dotted, "1.2.2.0"
  int32_t aux1;          // background colour of the source-segment cell, 0 for none
  int32_t aux2;          // the same for the target-segment cell
  int32_t state;         // ErrorState
  uint32_t reserved2;
  IMalloc *allocator;    // allocates the mark arrays of a single-segment re-check
  ERROR_MARK *sourceMarks;
  uint32_t sourceMarkCount;
  uint32_t reserved3;
  ERROR_MARK *targetMarks;
  uint32_t targetMarkCount;
  uint32_t reserved4;
  IErrorListReport *list;  // not counted
  uint32_t matchFlags;
  uint32_t reserved5;
};
static_assert(sizeof(ERROR_INFO) == 192);
static_assert(offsetof(ERROR_INFO, errorType) == 32);
static_assert(offsetof(ERROR_INFO, param) == 56);
static_assert(offsetof(ERROR_INFO, plugIn) == 64);
static_assert(offsetof(ERROR_INFO, sourceFile) == 80);
static_assert(offsetof(ERROR_INFO, externalMatch) == 96);
static_assert(offsetof(ERROR_INFO, displayValue) == 104);
static_assert(offsetof(ERROR_INFO, errorId) == 112);
static_assert(offsetof(ERROR_INFO, aux1) == 120);
static_assert(offsetof(ERROR_INFO, state) == 128);
static_assert(offsetof(ERROR_INFO, allocator) == 136);
static_assert(offsetof(ERROR_INFO, sourceMarkCount) == 152);
static_assert(offsetof(ERROR_INFO, targetMarks) == 160);
static_assert(offsetof(ERROR_INFO, list) == 176);
static_assert(offsetof(ERROR_INFO, matchFlags) == 184);

// Sizes from which the later fields of an ERROR_INFO are read.
enum : uint32_t {
  ERRINFO_SIZE_BASE = 96,
  ERRINFO_SIZE_EXTENDED = 120,
  ERRINFO_SIZE_AUX = 128,
  ERRINFO_SIZE_STATE = 132,
  ERRINFO_SIZE_TEMPLIST = 152,  // the least a temporary list takes
  ERRINFO_SIZE_MATCHFLAGS = 188,
  ERRINFO_SIZE_FULL = 192,
};

// States of an entry; 1, 2, 3, 6 and 7 count as decided.
namespace ErrorState {
enum : int32_t {
  Undefined = 0,
  IsError = 1,
  NoError = 2,
  KOError = 3,
  SegmentEdited = 4,
  ReplacementCleared = 5,
  Potentially = 6,
  Locked = 7,  // set only by plug-ins; never changed afterwards
};
}  // namespace ErrorState
inline bool IsDecidedState(int32_t state) {
  return state == ErrorState::IsError || state == ErrorState::NoError || state == ErrorState::KOError ||
         state == ErrorState::Potentially || state == ErrorState::Locked;
}

// Bits of a state mask; the same bits ask for a state in IErrorListAccumulate::AddOne.
// States 4 and 5 have no bit and always pass a mask.
enum : uint32_t {
  ERRMASK_UNDEFINED = 0x01,
  ERRMASK_NOERROR = 0x02,
  ERRMASK_ISERROR = 0x04,
  ERRMASK_KOERROR = 0x08,
  ERRMASK_POTENTIALLY = 0x10,
  ERRMASK_LOCKED = 0x20,
};

// A correction handed to the list: size first, at least 32 bytes, 72 in full; the size
// decides which later fields exist.
struct REPLACEMENT {
  uint32_t size;
  int32_t kind;  // REPLACE_*
  int32_t segment;
  int32_t key1;  // kind 2: start of the corrected stretch of the target
  int32_t key2;  // kind 2: its end
  uint32_t reserved;
  const WCHAR *text;        // null asks to remove a stored replacement
  int32_t key3;             // from size 36
  int32_t key4;             // from size 40
  GUID keyId;               // from size 56
  const WCHAR *sourceFile;  // from size 64; empty: the list's current document
  const WCHAR *targetFile;  // from size 72
};
static_assert(sizeof(REPLACEMENT) == 72);
static_assert(offsetof(REPLACEMENT, text) == 24);
static_assert(offsetof(REPLACEMENT, key3) == 32);
static_assert(offsetof(REPLACEMENT, key4) == 36);
static_assert(offsetof(REPLACEMENT, keyId) == 40);
static_assert(offsetof(REPLACEMENT, sourceFile) == 56);
static_assert(offsetof(REPLACEMENT, targetFile) == 64);

enum : int32_t {
  REPLACE_WRITTEN = 0,  // a correction of the target once written into the document
  REPLACE_TARGET = 2,   // a correction of the target text
  REPLACE_EDITED = 3,   // stores nothing: marks the entries of the segment as edited
};
enum : uint32_t {
  REPLACEMENT_SIZE_MIN = 32,
  REPLACEMENT_SIZE_KEY3 = 36,
  REPLACEMENT_SIZE_KEY4 = 40,
  REPLACEMENT_SIZE_KEYID = 56,
  REPLACEMENT_SIZE_SOURCEFILE = 64,
  REPLACEMENT_SIZE_FULL = 72,
};

// Adding findings and corrections: what a check run and its plug-ins use.
struct IErrorList : IUnknown {
  // A document begins: the current source and target (null: no separate target) and
  // its import filter.
  virtual HRESULT BeginFile(const WCHAR *source, const WCHAR *target, IUnknown *importFilter) = 0;
  // length in: the buffer's capacity in characters, closing zero included; out: the
  // path's length (or the length needed, with TYPE_E_BUFFERTOOSMALL).
  virtual HRESULT GetSourceFile(WCHAR *buffer, ULONG *length) = 0;
  virtual HRESULT GetTargetFile(WCHAR *buffer, ULONG *length) = 0;
  virtual HRESULT GetImportFilter(IUnknown **importFilter) = 0;
  virtual HRESULT AddError(const ERROR_INFO *info) = 0;
  virtual HRESULT Reserved() = 0;
  virtual HRESULT AddReplacement(const REPLACEMENT *replacement) = 0;
  // S_OK and the record filled from the stored replacement, S_FALSE when none matches.
  virtual HRESULT FindReplacement(REPLACEMENT *replacement) = 0;
};

// Reading the list: reports, the editor, the table and scripts. Texts and objects handed
// out in records are borrowed; texts handed out as allocations belong to the caller.
struct IErrorListReport : IErrorList {
  virtual HRESULT GetErrorCount(ULONG *count) = 0;
  virtual HRESULT GetError(ULONG index, ERROR_INFO *info) = 0;
  virtual HRESULT GetReplacement(ULONG n, REPLACEMENT *replacement) = 0;
  // length in: the buffer's capacity in characters, closing zero included; out: the
  // number of characters copied.
  virtual HRESULT GetSourceFileName(ULONG index, WCHAR *buffer, ULONG *length) = 0;
  virtual HRESULT GetTargetFileName(ULONG index, WCHAR *buffer, ULONG *length) = 0;
  virtual HRESULT GetSourceSegment(ULONG index, IMalloc *allocator, WCHAR **text) = 0;
  virtual HRESULT GetTargetSegment(ULONG index, IMalloc *allocator, WCHAR **text) = 0;
  virtual HRESULT QueryExtension(REFIID riid, void **ppv) = 0;
  virtual HRESULT GetSegmentTotal(ULONG *count) = 0;
  // kind 1 source words, 2 target words.
  virtual HRESULT GetWordCount(ULONG *count, LONG kind) = 0;
  virtual HRESULT SetWordCount(ULONG count, LONG kind) = 0;
  virtual HRESULT GetFileLanguages(ULONG index, LCID *source, LCID *target) = 0;
  virtual HRESULT GetState(ULONG index, LONG *state) = 0;
  virtual HRESULT SetComment(ULONG index, const WCHAR *text) = 0;
  virtual HRESULT GetComment(ULONG index, IMalloc *allocator, WCHAR **text) = 0;
};

// Merging whole lists and filtering entries by the plug-ins that reported them.
struct IErrorListAccumulate : IUnknown {
  virtual HRESULT AddList(IUnknown *source, DWORD stateMask) = 0;
  virtual HRESULT AddOne(const ERROR_INFO *info, DWORD stateFlags) = 0;
  virtual HRESULT Drop(IUnknown *filterSource) = 0;
  virtual HRESULT Collect(IUnknown *filterSource) = 0;
};

// A plug-in's filter of entries; IPersist, when answered, names the plug-in whose
// entries it handles.
struct IErrorListFilter : IUnknown {
  // 1: take the entry out of the list.
  virtual HRESULT Accept(const ERROR_INFO *info, LONG state) = 0;
  virtual HRESULT Collect(const ERROR_INFO *info, LONG state) = 0;
};

// A part of the project file: unsaved changes, and writing and reading it into an element
// of the project document (document: IQVXmlDocument, element: IQVXmlNode). The base
// folder, when given and existing, lets document paths be written relative to it.
QV_DEFINE_GUID(IID_IDataContainer, 0xF8FCD585, 0xD8C9, 0x439E, 0x85, 0xB5, 0x47, 0x32, 0x95, 0x0A, 0xFB, 0x0D);
struct IDataContainer : IUnknown {
  // S_OK when there are unsaved changes, else S_FALSE.
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT SetDirty(int dirty) = 0;
  virtual HRESULT Save(IUnknown *document, IUnknown *element, IUnknown *host, const WCHAR *baseFolder) = 0;
  virtual HRESULT Load(IUnknown *document, IUnknown *element, IUnknown *host, const WCHAR *baseFolder) = 0;
};

// Carrying the user's states and comments from one check run to the next: SaveResults
// before the run empties the list, RestoreResults after it.
class iProcessResults;
QV_DEFINE_GUID(IID_IErrorListSaveInternal, 0x77E4225B, 0x88A0, 0x407F, 0x83, 0x2C, 0xF5, 0xBE, 0xC3, 0x4F, 0xEF, 0xC8);
struct IErrorListSaveInternal : IUnknown {
  virtual HRESULT SaveResults(iProcessResults *results) = 0;
  virtual HRESULT RestoreResults(iProcessResults *results) = 0;
};

// The run's list of documents.
struct IErrorSummarySet : IUnknown {
  virtual HRESULT Reset() = 0;
  // The languages are passed along by the run and not kept.
  virtual HRESULT AddFile(const WCHAR *source, const WCHAR *target, LCID sourceLcid, LCID targetLcid) = 0;
};
struct IErrorSummary : IUnknown {
  // kind 0: 3; kind 1 and 2: the number of documents.
  virtual HRESULT GetCount(LONG kind, ULONG *count) = 0;
  // kind 0 the index as a 32-bit value, 1 source paths, 2 target paths (empty: no
  // separate target); length in bytes.
  virtual HRESULT GetItem(LONG kind, ULONG index, void *buffer, ULONG *length) = 0;
};

// The stored replacements, texts copied with the caller's allocator.
struct IReplacementEnum : IUnknown {
  // S_FALSE when there is none.
  virtual HRESULT GetCount(ULONG *count) = 0;
  // QV_S_NOMOREITEMS past the end.
  virtual HRESULT GetAt(ULONG index, IMalloc *allocator, REPLACEMENT *replacement, ULONG *size) = 0;
  virtual HRESULT Free(IMalloc *allocator, REPLACEMENT *replacement, ULONG size) = 0;
};

// The entries of one error group with their segment texts.
struct IErrorGroupEnum : IUnknown {
  virtual HRESULT Reset() = 0;
  // QV_S_NOMOREENTRIES past the group's last entry; the segment texts belong to the
  // caller until Free.
  virtual HRESULT Next(LONG group, SEGMENT_DATA *segment, ERROR_INFO *info) = 0;
  virtual HRESULT Free(SEGMENT_DATA *segment, ERROR_INFO *info) = 0;
};

struct IReplacementIndex : IUnknown {
  // The entry a replacement stored with key3 belongs to; E_FAIL when there is none.
  virtual HRESULT FindEntry(const REPLACEMENT *replacement, LONG *entry) = 0;
};

// The list's internal face for the core's own parts: pages, column layouts, the current
// entry, entry segments and filtering. Records the layouts own are passed untyped here.
QV_DEFINE_GUID(IID_viErrorList, 0x619CBFBA, 0xF0EE, 0x44CF, 0xA8, 0xFB, 0x93, 0x61, 0x21, 0x7A, 0x9F, 0x58);
struct viErrorList : IUnknown {
  virtual HRESULT Reserved() = 0;
  virtual HRESULT GetResultPage(void **page) = 0;
  virtual HRESULT GetFilterPage(void **page) = 0;
  // The languages of the current document.
  virtual HRESULT SetLanguages(int source, int target) = 0;
  virtual HRESULT GetColumnInfo(unsigned id, void *info) = 0;
  virtual HRESULT ApplyColumnStates(const void *states, unsigned count, IUnknown *table) = 0;
  virtual HRESULT LoadLayout(IUnknown *table) = 0;
  virtual HRESULT SaveLayout(IUnknown *table) = 0;
  // Keeps, drops or re-states every entry through the filter (an IPostProcess or an
  // IErrorListFilter); the second argument is not used.
  virtual HRESULT FilterEntries(IUnknown *filter, IUnknown *unused) = 0;
  virtual HRESULT GetCurrentEntry(unsigned *entry) = 0;
  virtual HRESULT GetEntrySegment(unsigned entry, SEGMENT_DATA *segment, IMalloc *allocator) = 0;
  // Writes the corrections into their documents; with a filter object, only those of the
  // documents that filter has open.
  virtual HRESULT CleanReplacements(IUnknown *filter) = 0;
  virtual HRESULT GetTableStyle(int style, int *out) = 0;
};
