// OLE drag and drop, the OLE clipboard, storage media and the shell's data formats.
#pragma once
#include "dataobject.h"

#define DRAGDROP_S_DROP _HRESULT_TYPEDEF_(0x00040100L)
#define DRAGDROP_S_CANCEL _HRESULT_TYPEDEF_(0x00040101L)
#define DRAGDROP_S_USEDEFAULTCURSORS _HRESULT_TYPEDEF_(0x00040102L)
#define DRAGDROP_E_NOTREGISTERED _HRESULT_TYPEDEF_(0x80040100L)
#define DRAGDROP_E_ALREADYREGISTERED _HRESULT_TYPEDEF_(0x80040101L)
#define DRAGDROP_E_INVALIDHWND _HRESULT_TYPEDEF_(0x80040102L)
#define DATA_S_SAMEFORMATETC _HRESULT_TYPEDEF_(0x00040130L)
#define OLE_E_ADVISENOTSUPPORTED _HRESULT_TYPEDEF_(0x80040003L)
#define CLIPBRD_E_CANT_OPEN _HRESULT_TYPEDEF_(0x800401D0L)
#define CLIPBRD_E_CANT_EMPTY _HRESULT_TYPEDEF_(0x800401D1L)
#define CLIPBRD_E_CANT_SET _HRESULT_TYPEDEF_(0x800401D2L)
#define CLIPBRD_E_CANT_CLOSE _HRESULT_TYPEDEF_(0x800401D4L)

// Same layouts as POINT and SIZE (LONG members).
typedef POINT POINTL;
typedef SIZE SIZEL;

typedef IDataObject *LPDATAOBJECT;
typedef DWORD DROPEFFECT;
#define DROPEFFECT_NONE 0
#define DROPEFFECT_COPY 1
#define DROPEFFECT_MOVE 2
#define DROPEFFECT_LINK 4
#define DROPEFFECT_SCROLL 0x80000000

// Key state of drag and drop: the MK_* mouse and key bits, with the Alt key as well.
#ifndef MK_ALT
#define MK_ALT 0x0020
#endif

struct IDropSource : IUnknown {
  // S_OK goes on, DRAGDROP_S_DROP drops, DRAGDROP_S_CANCEL ends without a drop.
  virtual HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) = 0;
  virtual HRESULT GiveFeedback(DWORD effect) = 0;
};
typedef IDropSource *LPDROPSOURCE;

struct IDropTarget : IUnknown {
  // The point is in screen coordinates; *effect comes in as the effects the source allows.
  virtual HRESULT DragEnter(IDataObject *data, DWORD keyState, POINTL point, DWORD *effect) = 0;
  virtual HRESULT DragOver(DWORD keyState, POINTL point, DWORD *effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT Drop(IDataObject *data, DWORD keyState, POINTL point, DWORD *effect) = 0;
};
typedef IDropTarget *LPDROPTARGET;

// ---- shell formats (registered clipboard formats by these names) ----------------------------
#define CFSTR_SHELLIDLIST u"Shell IDList Array"
#define CFSTR_FILEDESCRIPTORW u"FileGroupDescriptorW"
#define CFSTR_FILECONTENTS u"FileContents"
#define CFSTR_FILENAMEW u"FileNameW"
#define CFSTR_INETURLA u"UniformResourceLocator"
#define CFSTR_INETURLW u"UniformResourceLocatorW"
#define CFSTR_PREFERREDDROPEFFECT u"Preferred DropEffect"

// "Shell IDList Array": the count, then count + 1 offsets from the start of the record:
// the folder's item list first, then each item's list relative to it.
typedef struct _IDA {
  UINT cidl;
  UINT aoffset[1];
} CIDA, *LPIDA;

#define FD_CLSID 0x00000001
#define FD_SIZEPOINT 0x00000002
#define FD_ATTRIBUTES 0x00000004
#define FD_CREATETIME 0x00000008
#define FD_ACCESSTIME 0x00000010
#define FD_WRITESTIME 0x00000020
#define FD_FILESIZE 0x00000040
#define FD_PROGRESSUI 0x00004000
#define FD_LINKUI 0x00008000
#define FD_UNICODE 0x80000000

typedef struct _FILEDESCRIPTORW {
  DWORD dwFlags;
  CLSID clsid;
  SIZEL sizel;
  POINTL pointl;
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  WCHAR cFileName[260];
} FILEDESCRIPTORW, *LPFILEDESCRIPTORW;
static_assert(sizeof(FILEDESCRIPTORW) == 592);

typedef struct _FILEGROUPDESCRIPTORW {
  UINT cItems;
  FILEDESCRIPTORW fgd[1];
} FILEGROUPDESCRIPTORW, *LPFILEGROUPDESCRIPTORW;

QV_BEGIN_EXTERN_C
// The window's drop target is held (AddRef) until RevokeDragDrop.
QV_PLATFORM_API HRESULT RegisterDragDrop(HWND window, LPDROPTARGET target);
QV_PLATFORM_API HRESULT RevokeDragDrop(HWND window);
// Runs the drag until the source drops or cancels, following the mouse and keys of the
// calling thread's input. Over a window of another of the user's processes the drop is
// offered to that process. A window that accepts files (DragAcceptFiles) and has no drop
// target gets a CF_HDROP drop as WM_DROPFILES.
QV_PLATFORM_API HRESULT DoDragDrop(LPDATAOBJECT data, LPDROPSOURCE source, DWORD okEffects, LPDWORD effect);

// Frees the medium's data (or releases pUnkForRelease instead) and sets it to TYMED_NULL.
QV_PLATFORM_API void ReleaseStgMedium(LPSTGMEDIUM medium);
// A stream over a global memory block (a new one when `global` is null).
QV_PLATFORM_API HRESULT CreateStreamOnHGlobal(HGLOBAL global, BOOL deleteOnRelease, LPSTREAM *stream);
QV_PLATFORM_API HRESULT GetHGlobalFromStream(LPSTREAM stream, HGLOBAL *global);
// An enumerator over a copy of the formats.
QV_PLATFORM_API HRESULT SHCreateStdEnumFmtEtc(UINT count, const FORMATETC *formats, IEnumFORMATETC **out);
// With no folder and items: an empty data object that keeps what SetData gives it.
QV_PLATFORM_API HRESULT SHCreateDataObject(const void *folder, UINT count, const void **items, IDataObject *inner,
                                           REFIID riid, void **out);

// The data object's HGLOBAL and IStream formats are put on the clipboard at once; the
// object stays the current one until the clipboard changes or OleFlushClipboard.
QV_PLATFORM_API HRESULT OleSetClipboard(LPDATAOBJECT data);
// A data object over what the clipboard holds now.
QV_PLATFORM_API HRESULT OleGetClipboard(LPDATAOBJECT *data);
QV_PLATFORM_API HRESULT OleFlushClipboard(void);
// S_OK when the object is still the one on the clipboard, else S_FALSE.
QV_PLATFORM_API HRESULT OleIsCurrentClipboard(LPDATAOBJECT data);
QV_END_EXTERN_C
