// The import filter's interfaces as the check run and the error list call them: the
// filter's main interface, the pair interface of filters that read a document kept in
// two files, and the per-segment information. Texts handed out come from the caller's
// allocator; attribute words are one 32-bit word per UTF-16 unit (SEGCHAR_* marks).
#pragma once
#include <win32/com.h>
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

// Filters of documents kept in two files.
struct IImportFilterPair : IUnknown {
  virtual HRESULT IsPair(const WCHAR *sourcePath, const WCHAR *targetPath, LONG *score) = 0;
  virtual HRESULT OpenPair(const WCHAR *sourcePath, const WCHAR *targetPath, IProgress *progress) = 0;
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
