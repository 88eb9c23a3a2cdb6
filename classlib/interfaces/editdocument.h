// The editor's document as its panes, its grid and scripts reach it (IEditDocument,
// IEditDocumentIndex), the editor window's events (IEditorBroadcast, IEditorEvents), the
// editor host's questions (IEditHostSettings) and project information, and the records a
// document hands out: the full coded segment and the segment information.
#pragma once
#include <cstddef>
#include <cstdint>
#include <win32/com.h>
#include <interfaces/editproject.h>

struct IParseTable;
struct SEGMENT_STYLE;

QV_DEFINE_GUID(IID_IEditDocument, 0x18444A4D, 0x7904, 0x45C6, 0x82, 0xC1, 0x64, 0x1B, 0xF7, 0xCB, 0x5B, 0xA0);
QV_DEFINE_GUID(IID_IEditDocumentIndex, 0x7FF81DC4, 0x318B, 0x4979, 0xB9, 0xD2, 0xCE, 0x79, 0x39, 0x6E, 0xCA, 0xB7);
QV_DEFINE_GUID(IID_IEditorBroadcast, 0xCCE07ECD, 0x5812, 0x49A1, 0xB4, 0x15, 0x70, 0x61, 0x65, 0x74, 0x67, 0x07);
QV_DEFINE_GUID(IID_IEditorEvents, 0x5F1A100D, 0xCE04, 0x4F3B, 0x9E, 0xE0, 0x25, 0x84, 0x41, 0xA9, 0x15, 0xA4);
QV_DEFINE_GUID(IID_IEditHostSettings, 0x5E8EC00E, 0xDE99, 0x4F46, 0xAB, 0x0C, 0x59, 0xCD, 0xF6, 0x2E, 0x10, 0x69);

// A row or segment past the end (FindSegment): a plain value, not an error code.
constexpr HRESULT EDITDOC_PAST_END = 1413;

// One segment with its coded texts. The caller frees the six arrays with the allocator it
// passed (FreeSegmentRecord). Attribute words: one per character, 0x80000 for a tag
// character; style numbers: the document's, 0 for none, null when the filter has none.
struct SEGMENT_FULL {
  uint64_t reserved;  // the document leaves it alone
  WCHAR *sourceText;
  DWORD *sourceMarks;
  DWORD *sourceStyles;
  uint32_t sourceLength;
  uint32_t unused1;
  WCHAR *targetText;
  DWORD *targetMarks;
  DWORD *targetStyles;
  uint32_t targetLength;
  uint32_t unused2;
};
static_assert(sizeof(SEGMENT_FULL) == 72);
static_assert(offsetof(SEGMENT_FULL, sourceText) == 8 && offsetof(SEGMENT_FULL, targetText) == 40 &&
              offsetof(SEGMENT_FULL, targetLength) == 64);

// What GetSegmentInfo is asked for (flags on entry) and what it filled (on return).
enum : DWORD {
  SEGMENTINFO_HASCOMMENTS = 0x1,
  SEGMENTINFO_PROPERTY2 = 0x2,
  SEGMENTINFO_FILENAME = 0x4,  // file name, file count and file index
  SEGMENTINFO_COMMENTTEXT = 0x8,
  SEGMENTINFO_POSITION = 0x10,  // file index and index in file: always filled
  SEGMENTINFO_LANGUAGES = 0x100,
  SEGMENTINFO_PROPERTY16 = 0x200,
  SEGMENTINFO_PROPERTY20 = 0x400,
  SEGMENTINFO_PROPERTY12 = 0x800,
  SEGMENTINFO_PROPERTY13 = 0x1000,
  SEGMENTINFO_PROPERTY14 = 0x2000,
  SEGMENTINFO_PROPERTY18 = 0x4000,
  SEGMENTINFO_RECORDEDCHANGE = 0x8000,
  SEGMENTINFO_HASFINDING = 0x10000,
  SEGMENTINFO_PROPERTY19 = 0x20000,
  SEGMENTINFO_MARKUPSTATE = 0x40000,
  SEGMENTINFO_COMMENTSWRITABLE = 0x100000,
  SEGMENTINFO_ADDCOMMENT = 0x8,       // SetSegmentInfo: add the comments text
  SEGMENTINFO_ADDREPLACEMENT = 0x40,  // SetSegmentInfo: tell the error list of a replacement
};

// A segment's information. size: the caller's record in bytes, at most 88; the document
// writes only fields that lie inside it. Texts come from the caller's allocator; the
// parsers carry no reference.
struct SEGMENT_INFO {
  uint32_t size;
  uint32_t flags;
  uint32_t property2;
  uint32_t unused1;
  WCHAR *fileName;
  uint32_t fileCount;
  uint32_t fileIndex;
  WCHAR *comments;  // joined with CR LF
  uint32_t indexInFile;
  uint32_t sourceLanguage;
  uint32_t targetLanguage;
  uint32_t unused2;
  IParseTable *sourceParser;
  IParseTable *targetParser;
  uint64_t reserved;
  uint32_t markupState;
  uint32_t unused3;
};
static_assert(sizeof(SEGMENT_INFO) == 88);
static_assert(offsetof(SEGMENT_INFO, fileName) == 16 && offsetof(SEGMENT_INFO, fileIndex) == 28 &&
              offsetof(SEGMENT_INFO, comments) == 32 && offsetof(SEGMENT_INFO, indexInFile) == 40 &&
              offsetof(SEGMENT_INFO, sourceParser) == 56 && offsetof(SEGMENT_INFO, markupState) == 80);

// The document's segments by row: the rows are the shown segments, in order. Every
// segment operation takes the editor's document lock for its run; Lock/Unlock hold it
// across several calls (the same thread may take it again).
struct IEditDocument : IUnknown {
  virtual HRESULT Lock() = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetSegmentCount(UINT *rows) = 0;
  virtual HRESULT GetSourceText(UINT row, IMalloc *allocator, WCHAR **text, int *length) = 0;
  virtual HRESULT GetTargetText(UINT row, IMalloc *allocator, WCHAR **text, int *length) = 0;
  virtual HRESULT GetSegmentFull(UINT row, IMalloc *allocator, SEGMENT_FULL *segment) = 0;
  // Writes the record's target; the source fields are not used.
  virtual HRESULT SetSegmentFull(UINT row, SEGMENT_FULL *segment) = 0;
  virtual HRESULT GetSegmentInfo(UINT row, IMalloc *allocator, SEGMENT_INFO *info) = 0;
  virtual HRESULT SetSegmentInfo(UINT row, SEGMENT_INFO *info) = 0;
  // Style number 1, 2, ...; S_FALSE past the table.
  virtual HRESULT EnumStyles(UINT number, SEGMENT_STYLE *style) = 0;
  // The filter's tag texts of the row's segment (IImportFilterEdit::GetSourceTag/GetTargetTag).
  virtual HRESULT GetSourceTagInfo(UINT row, ULONG position, ULONG ignored, IMalloc *allocator, WCHAR **text,
                                   ULONG *length) = 0;
  virtual HRESULT GetTargetTagInfo(UINT row, ULONG position, ULONG ignored, IMalloc *allocator, WCHAR **text,
                                   ULONG *length) = 0;
  // The row of a segment by its file's source path and its index in file; EDITDOC_PAST_END
  // for an index at or past the file's end.
  virtual HRESULT FindSegment(const WCHAR *fileName, UINT indexInFile, UINT *row) = 0;
  virtual HRESULT GetSegmentInterface(UINT row, int *indexInFile, REFIID riid, void **ppv) = 0;
  virtual HRESULT SetFilter(IUnknown *filter) = 0;
};

// Rows and (file, index in file) pairs. FileToRow answers S_FALSE and row 0xFFFFFFFF for
// a segment that no row shows.
struct IEditDocumentIndex : IUnknown {
  virtual HRESULT RowToFile(UINT row, UINT *file, UINT *indexInFile) = 0;
  virtual HRESULT FileToRow(UINT file, UINT indexInFile, UINT *row) = 0;
};

// Codes of the editor's events (the data each carries is the sender's record).
enum : UINT {
  EDITEVENT_REFRESH = 101,
  EDITEVENT_ROWSCHANGED = 102,
  EDITEVENT_TEXTCHANGED = 104,
  EDITEVENT_FILESLOADED = 105,
  EDITEVENT_PROJECTINFO = 106,
  EDITEVENT_FILESSAVED = 107,
  EDITEVENT_FILTERRECORD = 109,
  EDITEVENT_NAVIGATE = 110,
  EDITEVENT_REPLACENEXT = 111,
  EDITEVENT_APPLYFILTER = 112,
  EDITEVENT_GROUPSCHANGED = 114,
  EDITEVENT_CURRENTHIT = 115,
  EDITEVENT_SEARCHING = 116,
  EDITEVENT_LISTHITS = 121,
  EDITEVENT_REPLACEALL = 124,
  EDITEVENT_FINDALL = 130,
};

// A search hit. position: the segment number of the hit's segment (event 115 carries the
// row in its place, -1 when no row shows the segment).
struct HIT_RECORD {
  uint32_t file;
  uint32_t indexInFile;
  uint32_t position;
  uint32_t column;  // 1: the target
  int32_t start;
  int32_t length;
  uint32_t flags;  // HIT_*
};
static_assert(sizeof(HIT_RECORD) == 28);

enum : uint32_t {
  HIT_REPLACED = 0x1,
  HIT_REPLACEABLE = 0x2,
  HIT_NAVIGABLE = 0x4,
  HIT_SHOWN = 0x8,  // a row shows the hit's segment
};

// One replacement: the range start .. start + length (-1: to the end) of a segment's
// column by the text. position: the segment number.
struct REPLACE_ENTRY {
  uint32_t file;
  uint32_t indexInFile;
  uint32_t position;
  uint32_t column;
  int32_t start;
  int32_t length;
  uint32_t flags;
  const WCHAR *text;
};
static_assert(sizeof(REPLACE_ENTRY) == 40);

// Data of event 110 (and the first part of 111): mode 0 first, 1 relative, 2 last.
struct EDITEVENT_NAVIGATION {
  int32_t mode;
  int32_t step;
  int32_t select;
  int32_t unused;
  uint64_t further;
};
static_assert(sizeof(EDITEVENT_NAVIGATION) == 24);

enum : uint32_t {
  REPLACE_ALL = 0x1,         // every replaceable hit, else the first from the current one on
  REPLACE_THEN_NEXT = 0x2,   // navigate on afterwards
  REPLACE_SELECT = 0x4,      // ... and select the hit
  REPLACE_ONLY_SHOWN = 0x8,  // only hits that a row shows
};

// Data of event 111: replace the current hit (and navigate).
struct EDITEVENT_REPLACE {
  EDITEVENT_NAVIGATION navigation;
  uint32_t flags;  // REPLACE_*
  uint32_t unused;
  const WCHAR *text;
  int32_t length;  // -1: up to its zero
  int32_t unused2;
};
static_assert(sizeof(EDITEVENT_REPLACE) == 48);

// An item of event 124: a range of a row's target, with its own text or none.
struct REPLACE_ITEM {
  uint32_t row;
  int32_t start;
  int32_t length;
  uint32_t unused;
  const WCHAR *text;
};
static_assert(sizeof(REPLACE_ITEM) == 24);

// Data of event 124: the items, the common text; count is written back.
struct REPLACEALL_REQUEST {
  const REPLACE_ITEM *items;
  uint32_t itemCount;
  uint32_t unused;
  const WCHAR *text;
  int32_t length;
  uint32_t count;  // out: the number of replacement entries
};
static_assert(sizeof(REPLACEALL_REQUEST) == 32);

struct IHitCollector;
struct IFilterMatcher;

// Data of event 121: with mode 1 the hits are listed to the collector.
struct LISTHITS_REQUEST {
  int32_t mode;
  int32_t onlyVisible;
  IHitCollector *collector;
};

// Data of event 130: find every match of the matcher (reported to its IHitSink).
struct FINDALL_REQUEST {
  IFilterMatcher *matcher;
};

// Data of event 105: the document's site object, its files' source paths.
struct EDITEVENT_FILES {
  IUnknown *site;
  uint64_t count;
  const WCHAR *const *paths;
};
static_assert(sizeof(EDITEVENT_FILES) == 24);

// Data of event 106: the document's site, a title and names (the project's or the files').
struct EDITEVENT_PROJECT {
  IUnknown *site;
  const WCHAR *title;
  uint64_t count;
  const WCHAR *const *names;
};
static_assert(sizeof(EDITEVENT_PROJECT) == 32);

// Data of event 107: the document's site, the save's result, every file's source path.
struct EDITEVENT_SAVED {
  IUnknown *site;
  HRESULT result;
  uint32_t count;
  const WCHAR *const *paths;
};
static_assert(sizeof(EDITEVENT_SAVED) == 24 && offsetof(EDITEVENT_SAVED, paths) == 16);

// The editor window's event service: every pane's OnEvent, then OnAfterEvent of the panes
// whose OnEvent answered S_OK.
struct IEditorBroadcast : IUnknown {
  virtual HRESULT Broadcast(IUnknown *sender, UINT code, void *data) = 0;
};

struct IEditorEvents : IUnknown {
  virtual HRESULT OnEvent(IUnknown *sender, UINT code, void *data) = 0;
  virtual HRESULT OnAfterEvent(IUnknown *sender, UINT code, void *data) = 0;
};

// Questions of the editor host (its IQVEditHost object): S_OK is yes. AskEdit(2) and
// AskMode(1) answering S_OK mean plain texts may not be handed out for editing.
struct IEditHostSettings : IUnknown {
  virtual HRESULT AskEdit(LONG kind) = 0;
  virtual HRESULT AskMode(LONG mode) = 0;
  // An object of the host by interface (the project-settings page for IPropertyPage).
  virtual HRESULT GetSettingsObject(REFIID riid, void **ppv) = 0;
};

