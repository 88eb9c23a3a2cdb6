// The import filter's interfaces as the check run and the error list call them: the
// filter's main interface, the pair interface of filters that read a document kept in
// two files, and the per-segment information. Texts handed out come from the caller's
// allocator; attribute words are one 32-bit word per UTF-16 unit (SEGCHAR_* marks).
#pragma once
#include <win32/com.h>
#include <cstddef>
#include <cstdint>
#include <interfaces/checkrun.h>
#include <interfaces/progress.h>

QV_DEFINE_GUID(IID_IImportFilter, 0xECE07230, 0x1345, 0x43BE, 0x80, 0xE1, 0xC3, 0x67, 0x2B, 0x57, 0x8F, 0xE3);
QV_DEFINE_GUID(IID_IImportFilterPair, 0xC93FD4DB, 0xFD60, 0x406B, 0x88, 0xCD, 0x6C, 0x9D, 0xDA, 0x7C, 0x0B, 0xA6);
QV_DEFINE_GUID(IID_IImportSegmentInfo, 0x375CFED5, 0x5B9D, 0x408F, 0xA4, 0xBB, 0x19, 0xBA, 0x52, 0xFD, 0xC4, 0x06);

struct IParseTable;
struct IPropertyPage;

// Identifiers of IImportSegmentInfo::GetProperty.
enum : DWORD {
  SEGINFO_MATCHFRACTION = 1,  // double: match percent / 100
  SEGINFO_MATCH = 2,          // 32-bit match percent
  SEGINFO_UNSEGMENTED = 3,    // 1: a stretch of unsegmented text appended by the filter
  SEGINFO_SOURCELINE = 4,
  SEGINFO_SOURCECOLUMN = 5,
  SEGINFO_SOURCELINE2 = 6,
  SEGINFO_SOURCECOLUMN2 = 7,
  SEGINFO_TARGETLINE = 8,
  SEGINFO_TARGETCOLUMN = 9,
  SEGINFO_COMMENTCOUNT = 10,
  SEGINFO_COMMENTS = 11,
  SEGINFO_CATEGORYFIRST = 12,  // 12 to 20: the categories of the segment filter
  SEGINFO_CATEGORYLAST = 20,
};

struct IImportFilter : IUnknown {
  // S_OK with a score above 0 when the filter reads the file; S_FALSE leaves the score.
  virtual HRESULT CanOpen(const WCHAR *path, LONG *score) = 0;
  // errorList: an object answering IErrorList, kept until EndProcessing.
  virtual HRESULT BeginProcessing(IUnknown *errorList, IProgress *progress) = 0;
  virtual HRESULT EndProcessing(IProgress *progress) = 0;
  virtual HRESULT Open(const WCHAR *path, IProgress *progress) = 0;
  virtual HRESULT Close() = 0;
  // host: answers IResolveLanguage.
  virtual HRESULT GetLanguages(IUnknown *host, LCID *source, LCID *target) = 0;
  virtual HRESULT SetParsers(IParseTable *source, IParseTable *target) = 0;
  virtual HRESULT SetLanguages(LCID source, LCID target) = 0;
  virtual HRESULT GetSegmentCount(ULONG *count) = 0;
  // S_FALSE past the last segment (nothing handed out).
  virtual HRESULT GetSegment(ULONG index, IMalloc *allocator, WCHAR **source, DWORD **sourceMarks, WCHAR **target,
                             DWORD **targetMarks) = 0;
  virtual HRESULT GetSettingsPage(IPropertyPage **page) = 0;
  virtual HRESULT GetFileFilter(IMalloc *allocator, WCHAR **text, ULONG *length, LONG *index) = 0;
  // S_OK when exactly this single file is open, S_FALSE otherwise.
  virtual HRESULT IsOpenFile(const WCHAR *path) = 0;
};

// A filter that wraps another filter and changes how source and target reach the check;
// everything it does not change goes to the wrapped filter.
QV_DEFINE_GUID(IID_IImportFilterChain, 0x2CDA3501, 0x2016, 0x4C7D, 0x90, 0x6D, 0xAC, 0x81, 0x90, 0x6D, 0xD8, 0x40);
struct IImportFilterChain : IImportFilter {
  // E_FAIL for the chain itself; null leaves the chain without a wrapped filter.
  virtual HRESULT SetInner(IImportFilter *inner) = 0;
};

// Filters of documents kept in two files.
struct IImportFilterPair : IUnknown {
  virtual HRESULT IsPair(const WCHAR *sourcePath, const WCHAR *targetPath, LONG *score) = 0;
  virtual HRESULT OpenPair(const WCHAR *sourcePath, const WCHAR *targetPath, IProgress *progress) = 0;
  // The index-th partner file of a path, a copy with room for length + 1 characters from
  // the allocator; any answer but S_OK ends the list.
  virtual HRESULT FindPartner(ULONG index, const WCHAR *path, IMalloc *allocator, WCHAR **partner,
                              ULONG *length) = 0;
  // S_OK when that pair is open, S_FALSE when not.
  virtual HRESULT IsOpenPair(const WCHAR *sourcePath, const WCHAR *targetPath) = 0;
};

struct IImportSegmentInfo : IUnknown {
  // size in/out in bytes (SEGINFO_* identifiers).
  virtual HRESULT GetProperty(ULONG index, DWORD id, void *buffer, ULONG *size) = 0;
  // size in/out in characters.
  virtual HRESULT GetAttribute(ULONG index, const WCHAR *name, WCHAR *buffer, ULONG *size) = 0;
  virtual HRESULT Reserved1() = 0;
  virtual HRESULT Reserved2() = 0;
};

// ---- the optional interfaces of a filter ------------------------------------------

QV_DEFINE_GUID(IID_IImportFilterEdit, 0xEEAAA7D5, 0x05B4, 0x4385, 0x8E, 0xD7, 0x56, 0x05, 0x18, 0x74, 0x1F, 0xCE);
QV_DEFINE_GUID(IID_IImportSave, 0x95D0F532, 0xB350, 0x49EA, 0x9C, 0xD5, 0x94, 0x64, 0x40, 0x9F, 0x5F, 0xAA);
QV_DEFINE_GUID(IID_IImportSegmentInfo2, 0x41AD2969, 0xE3E9, 0x47CE, 0x9D, 0xCB, 0x19, 0x13, 0x84, 0x45, 0xAB, 0x18);
QV_DEFINE_GUID(IID_IImportFilterFormat, 0xAA57D5F3, 0xB8FD, 0x4AA8, 0xA0, 0x4A, 0x54, 0x46, 0x30, 0x57, 0x9B, 0xE2);
QV_DEFINE_GUID(IID_IImportFilterTransform, 0x6ED5C40D, 0x85E6, 0x4598, 0x85, 0x98, 0xCF, 0x3D, 0x4A, 0x91, 0xB9, 0x47);
QV_DEFINE_GUID(IID_IImportFilterPrefetch, 0x6A2820CD, 0x00E7, 0x4320, 0x83, 0x42, 0x19, 0xD4, 0xD5, 0xA1, 0x99, 0xE8);
QV_DEFINE_GUID(IID_IDependentFiles, 0x8ACDCCBE, 0xAAAC, 0x4694, 0x97, 0x2A, 0x60, 0x19, 0x6A, 0x84, 0xD8, 0xAC);
QV_DEFINE_GUID(IID_IImportCapabilities, 0xE57932A4, 0x7DAC, 0x4E32, 0x83, 0x51, 0x71, 0x43, 0xED, 0xA9, 0x4B, 0xA5);
QV_DEFINE_GUID(IID_IImportRestore, 0x60A627F5, 0x9504, 0x44B8, 0xA9, 0x9E, 0x7E, 0x89, 0x4F, 0x18, 0xAE, 0xDA);
// Interfaces of the family for other filter modules (multi-file saving, exports).
QV_DEFINE_GUID(IID_IImportSaveMultiple, 0xC849B385, 0x63CC, 0x4743, 0x80, 0x2B, 0x09, 0x91, 0x8F, 0x27, 0x1F, 0x47);
QV_DEFINE_GUID(IID_IExportFilter, 0xC48F4CBC, 0x91C9, 0xF6B8, 0x92, 0xAD, 0xD7, 0x38, 0x82, 0x1F, 0xD7, 0x6E);

// The coded source and target of one segment (IImportFilterEdit::GetCodedTarget; callers
// zero it first). Arrays come from the caller's allocator; attribute words have room for
// length + 4 words, style numbers for length + 2.
struct CODED_SEGMENT {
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
static_assert(sizeof(CODED_SEGMENT) == 64);
static_assert(offsetof(CODED_SEGMENT, targetText) == 32 && offsetof(CODED_SEGMENT, targetLength) == 56);

// Options of IImportSave::CopyFrom; flags count only when size is at least 32.
struct COPY_OPTIONS {
  uint32_t size;
  uint32_t flags;  // COPY_*
  uint32_t first;
  uint32_t end;  // exclusive
  uint32_t sourceLcid;
  uint32_t targetLcid;
  uint64_t reserved;
};
static_assert(sizeof(COPY_OPTIONS) == 32);
enum : DWORD { COPY_FIRST = 1, COPY_END = 2, COPY_SOURCELANG = 4, COPY_TARGETLANG = 8 };

// IImportRestore::GetRestoreInfo: flags on entry what is asked, on return what was filled.
struct RESTORE_INFO {
  uint32_t size;  // at least 1644
  uint32_t flags;  // RESTORE_*
  WCHAR extension[256];
  WCHAR document[512];
  uint32_t codePage;  // 0: the encoding is given by name
  WCHAR encoding[48];
};
static_assert(sizeof(RESTORE_INFO) == 1644);
static_assert(offsetof(RESTORE_INFO, document) == 520 && offsetof(RESTORE_INFO, codePage) == 1544 &&
              offsetof(RESTORE_INFO, encoding) == 1548);
enum : DWORD { RESTORE_EXTENSION = 1, RESTORE_DOCUMENT = 2, RESTORE_ENCODING = 4 };

struct SEGMENT_STYLE;
struct IStream;

struct IImportFilterEdit : IUnknown {
  virtual HRESULT GetCodedTarget(ULONG index, IMalloc *allocator, CODED_SEGMENT *segment) = 0;
  virtual HRESULT SetTarget(ULONG index, const WCHAR *text, const DWORD *marks, ULONG length) = 0;
  // S_FALSE when the style has no flags.
  virtual HRESULT GetSegmentRecord(ULONG style, SEGMENT_STYLE *out) = 0;
  virtual HRESULT GetSourceTag(ULONG index, ULONG position, ULONG ignored, IMalloc *allocator, WCHAR **text,
                               ULONG *length) = 0;
  virtual HRESULT GetTargetTag(ULONG index, ULONG position, ULONG ignored, IMalloc *allocator, WCHAR **text,
                               ULONG *length) = 0;
};

struct IImportSave : IUnknown {
  // Builds a new document from the segments of another filter with a document open.
  virtual HRESULT CopyFrom(IImportFilter *other, const COPY_OPTIONS *options) = 0;
  // flags 1: the document's comment side file is written beside it too.
  virtual HRESULT SaveTo(IStream *stream, DWORD flags, DWORD unused) = 0;
};

struct IImportSegmentInfo2 : IUnknown {
  // kind 0 the unit element, 1 the source element, 2 the target element.
  virtual HRESULT GetNode(ULONG kind, ULONG index, REFIID riid, void **out) = 0;
};

struct IImportFilterFormat : IUnknown {
  // One formatting word per raw-text character plus a summary word.
  virtual HRESULT GetSourceFormat(IMalloc *allocator, ULONG index, DWORD **words, ULONG *count) = 0;
  virtual HRESULT GetTargetFormat(IMalloc *allocator, ULONG index, DWORD **words, ULONG *count) = 0;
  virtual HRESULT Reserved1() = 0;
};

struct IImportFilterTransform : IUnknown {
  // Raw-text positions to coded-text positions of the same characters.
  virtual HRESULT MapSourcePositions(ULONG index, const ULONG *in, ULONG *out, ULONG count) = 0;
  virtual HRESULT MapTargetPositions(ULONG index, const ULONG *in, ULONG *out, ULONG count) = 0;
};

struct IImportFilterPrefetch : IUnknown {
  // flags: 1 in the two low bits; 4 asks for the preparation.
  virtual HRESULT Prefetch(DWORD flags, const WCHAR *path) = 0;
};

struct IDependentFiles : IUnknown {
  // index 0 only; S_FALSE when there is no such file.
  virtual HRESULT GetDependentFiles(ULONG index, IMalloc *allocator, WCHAR **path, ULONG *length) = 0;
};

struct IImportCapabilities : IUnknown {
  virtual HRESULT Supports(REFIID riid) = 0;
  // capability 1 to 7.
  virtual HRESULT HasCapability(ULONG capability) = 0;
};

// Filters whose document is kept in several files, each saved on its own.
struct IImportSaveMultiple : IUnknown {
  // part 0 the source file, 1 the target file. length: in the buffer's size, out the
  // name's length; TYPE_E_BUFFERTOOSMALL asks for the length given back. canSave may be
  // null. S_FALSE when the part has no document.
  virtual HRESULT GetFileName(ULONG part, WCHAR *buffer, ULONG *length, BOOL *canSave) = 0;
  virtual HRESULT SaveTo(ULONG part, IStream *stream, DWORD flags) = 0;
};

struct IImportRestore : IUnknown {
  virtual HRESULT GetRestoreInfo(RESTORE_INFO *info) = 0;
  virtual HRESULT SaveAsSource(IStream *stream) = 0;
  virtual HRESULT SaveAsTarget(IStream *stream) = 0;
};

// The comments of one segment (IImportSegmentInfo::GetProperty, SEGINFO_COMMENTS).
QV_DEFINE_GUID(IID_IEnumComments, 0x46152A8B, 0x460E, 0x42DC, 0xB1, 0x11, 0xE7, 0x03, 0x58, 0x6C, 0x9F, 0x9D);
struct IEnumComments : IUnknown {
  // A copy with room for length + 2 characters; E_INVALIDARG past the last comment.
  virtual HRESULT GetComment(ULONG index, IMalloc *allocator, WCHAR **text, ULONG *length) = 0;
  virtual HRESULT AddComment(const WCHAR *text, ULONG length) = 0;
};

// Writing segment texts as a new document (IID_IExportFilter): begin, declare the two
// languages, add texts unit by unit, end, save. Side 0 is the source, 1 the target.
struct IExportFilter : IUnknown {
  virtual HRESULT BeginExport() = 0;
  virtual HRESULT EndExport() = 0;
  virtual HRESULT SaveExport(IStream *stream, DWORD options) = 0;
  virtual HRESULT SetExportLanguage(ULONG side, const WCHAR *text, LONG value) = 0;
  virtual HRESULT ExportReserved1() = 0;
  virtual HRESULT ExportReserved2() = 0;
  virtual HRESULT ExportReserved3() = 0;
  // key: the unit; the same key as the last call adds to the same unit. length -1: up to
  // the closing zero.
  virtual HRESULT AddExportText(ULONG side, LONG key, const WCHAR *text, LONG length) = 0;
  virtual HRESULT ExportReserved4() = 0;
};

QV_DEFINE_GUID(IID_IImportConvert, 0x5DDEDC5C, 0x35F6, 0x4C35, 0x8E, 0xDF, 0xAC, 0xD0, 0x1B, 0xBD, 0xBA, 0xC5);
// A filter that reads a file only after converting it into another one (Word documents
// into RTF, for one).
struct IImportConvert : IUnknown {
  // S_OK when the file is converted before it is read; reserved is 0.
  virtual HRESULT CanConvert(const WCHAR *path, DWORD reserved) = 0;
  // S_OK with the converted file's path, allocated with the allocator.
  virtual HRESULT Convert(HWND owner, const WCHAR *path, IMalloc *allocator, WCHAR **newPath) = 0;
};
