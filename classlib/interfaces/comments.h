// The comments module's interfaces as the rest of the system uses them: the side files
// of segment comments beside each document (ICommentFiles, a host service), comments the
// program writes itself, the object maker, the segment-comment enumerator and the
// comment pane. A comment is addressed by the pair (file index, segment index).
#pragma once
#include <cstddef>
#include <cstdint>
#include <win32/com.h>
#include <interfaces/objectcaps.h>

QV_DEFINE_GUID(IID_ICommentFiles, 0x6EAB3B7C, 0x0B76, 0x45A6, 0xA4, 0x92, 0xBB, 0xCD, 0x09, 0xF2, 0x28, 0xCF);
QV_DEFINE_GUID(IID_ICommentAutoInsert, 0xB33D457A, 0x1AE7, 0x4FBC, 0x90, 0x0A, 0x52, 0x01, 0x0F, 0x5D, 0x6C, 0xF1);
QV_DEFINE_GUID(IID_ICommentEnumSegment, 0x3E382364, 0x469E, 0x4B17, 0x9F, 0x79, 0xFB, 0x25, 0x3D, 0x66, 0xF0, 0xD1);
QV_DEFINE_GUID(IID_ICommentArray, 0x9BE013C4, 0x4509, 0x4724, 0xA4, 0xB8, 0x38, 0x02, 0xB0, 0x60, 0x0D, 0xE2);
QV_DEFINE_GUID(IID_ICommentSelection, 0xD489E5FD, 0xD1E9, 0x42B1, 0x97, 0x48, 0xB2, 0x9C, 0xB3, 0x64, 0x5B, 0x87);

// One comment read by index; the caller sets the size and passes the wanted fields
// (COMMENTINFO_*) separately; flags say which were filled.
struct COMMENT_INFO {
  uint32_t size;  // at least 48
  uint32_t flags;
  WCHAR *text;
  uint32_t fileIndex;
  int32_t segment;
  WCHAR *documentPath;
  WCHAR *sideFilePath;
  const WCHAR *original;  // owned by the module
};
static_assert(sizeof(COMMENT_INFO) == 48);
static_assert(offsetof(COMMENT_INFO, text) == 8);
static_assert(offsetof(COMMENT_INFO, documentPath) == 24);
static_assert(offsetof(COMMENT_INFO, original) == 40);
enum : DWORD {
  COMMENTINFO_TEXT = 0x1,
  COMMENTINFO_FILEINDEX = 0x2,
  COMMENTINFO_SEGMENT = 0x4,
  COMMENTINFO_DOCUMENT = 0x8,
  COMMENTINFO_SIDEFILE = 0x10,
  COMMENTINFO_ORIGINAL = 0x20,
};

struct ICommentFiles : IUnknown {
  virtual HRESULT CloseAll() = 0;
  // S_OK when a side file has unsaved changes, else S_FALSE.
  virtual HRESULT IsModified() = 0;
  // Opens the document's side file; fileIndex may be null.
  virtual HRESULT OpenFile(const WCHAR *documentPath, ULONG *fileIndex) = 0;
  virtual HRESULT SaveFile(const WCHAR *documentPath) = 0;
  virtual HRESULT SaveAll() = 0;
  virtual HRESULT SaveModified() = 0;
};

struct ICommentAutoInsert : IUnknown {
  // flags: PARAM_* give (insert) or want and answer (EnumLast) the fields.
  struct PARAM {
    DWORD flags;
    LONG segment;
    const WCHAR *category;
    const WCHAR *text;
    const WCHAR *original;
  };
  enum : DWORD { PARAM_SEGMENT = 0x1, PARAM_CATEGORY = 0x2, PARAM_TEXT = 0x4, PARAM_ORIGINAL = 0x8 };

  virtual HRESULT Insert(ULONG fileIndex, PARAM *param) = 0;
  virtual HRESULT InsertFor(const WCHAR *documentPath, PARAM *param) = 0;
  virtual HRESULT EnumLast(ULONG fileIndex, ULONG segment, ULONG n, IMalloc *allocator, void **block,
                           PARAM *param) = 0;
};
static_assert(sizeof(ICommentAutoInsert::PARAM) == 32);

// The comments of one segment, one by one.
struct ICommentEnumSegment : IUnknown {
  virtual HRESULT Select(ULONG fileIndex, ULONG segment) = 0;
  virtual HRESULT GetCount(ULONG *count) = 0;
  virtual HRESULT GetComment(ULONG position, DWORD wanted, IMalloc *allocator, COMMENT_INFO *info) = 0;
};

// The comment pane: all comments of the store, moved from segment to segment.
struct ICommentArray : IUnknown {
  virtual HRESULT GetCount(ULONG *count) = 0;
  virtual HRESULT GetComment(ULONG index, DWORD wanted, IMalloc *allocator, COMMENT_INFO *info) = 0;
  virtual HRESULT SetSegment(LONG fileIndex, LONG segment) = 0;
  virtual HRESULT GetSegmentCommentCount(ULONG fileIndex, ULONG segment, ULONG *count) = 0;
};

// The editor window's service that hears which comment the user picked in a comment pane
// (index -1: none).
struct ICommentSelection : IUnknown {
  virtual HRESULT OnCommentSelected(ICommentArray *pane, ULONG index) = 0;
};
