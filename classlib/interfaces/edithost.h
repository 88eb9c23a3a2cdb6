// What the bilingual editor and plug-ins use of the core's application object, and the
// parts of the main window the core docks the editor into.
#pragma once
#include <win32/com.h>
#include <win32/gdi.h>

struct IImportFilter;

QV_DEFINE_GUID(IID_IQVEditHost, 0xF05D700F, 0x5134, 0x4961, 0xAE, 0x95, 0x25, 0x89, 0xCD, 0x92, 0xFA, 0x3E);
QV_DEFINE_GUID(IID_IQVEditHostFilePairs, 0x0EAE1FD7, 0x9D0A, 0x4FC4, 0x9E, 0x54, 0x39, 0xFF, 0x88, 0x83, 0x09, 0x25);
QV_DEFINE_GUID(IID_IRecentFiles, 0x590FCD42, 0xFAAD, 0x0B45, 0x95, 0x6B, 0xCD, 0x9B, 0xD2, 0xE2, 0xEB, 0x54);
QV_DEFINE_GUID(IID_IFactoryImport, 0x6C4C4949, 0x5C2C, 0x0D47, 0xB2, 0xAE, 0x69, 0x0C, 0xE7, 0x21, 0x83, 0x64);
QV_DEFINE_GUID(IID_IProcessFilterChain, 0x8DEFA85B, 0x9857, 0x4623, 0x92, 0x13, 0x14, 0xFA, 0x30, 0x04, 0xC6, 0xFA);
QV_DEFINE_GUID(IID_IEditorService, 0x71580E8F, 0x0EEC, 0x436B, 0xB2, 0x21, 0xBD, 0x39, 0xA7, 0xA1, 0x7E, 0xCC);
QV_DEFINE_GUID(IID_IViewHost, 0x3AB1BA15, 0xC6AD, 0x5116, 0xBD, 0x00, 0x36, 0xA0, 0x6F, 0xCC, 0x94, 0xD5);
QV_DEFINE_GUID(IID_ITabControl, 0x01253FF8, 0xCA2B, 0xBEC0, 0xA5, 0x56, 0x53, 0x0F, 0x5C, 0x94, 0xB6, 0x83);
// The editor's application object.
QV_DEFINE_GUID(CLSID_QVEditor, 0x4C4286BC, 0x1C9A, 0x4883, 0xB7, 0x29, 0xE3, 0x20, 0x70, 0x10, 0x65, 0xFC);

// The project's documents as the editor sees them.
struct IQVEditHost : IUnknown {
  // The document's path into the buffer (length: its room in, the characters copied out);
  // S_OK for an active document that is not a reference file, S_FALSE for the others.
  virtual HRESULT GetImportFile(LONG index, WCHAR *buffer, ULONG *length) = 0;
  // S_OK when the editor may use the right (0: macros at all), S_FALSE when not.
  virtual HRESULT IsAllowed(LONG right) = 0;
  // 1: the editor closed; 2: its window object (value) takes the frame's forwarding;
  // 3: it gives the forwarding back. Always E_NOTIMPL.
  virtual HRESULT Notify(LONG kind, IUnknown *value) = 0;
};

struct IQVEditHostFilePairs : IUnknown {
  // The document's paired file, copied as IQVEditHost::GetImportFile copies.
  virtual HRESULT GetFilePair(LONG index, WCHAR *buffer, ULONG *length) = 0;
};

// The recent projects. GetItem allocates one block through the allocator holding the path
// and the display title; path and again point to the path, title to the title. The caller
// frees the block (*path) with its allocator. An index past the list answers 1413.
struct IRecentFiles : IUnknown {
  virtual HRESULT GetCount(LONG *count) = 0;
  virtual HRESULT GetItem(LONG index, IMalloc *allocator, WCHAR **path, WCHAR **title, WCHAR **again) = 0;
  virtual HRESULT Reserved() = 0;
};

// Opens a document (and its paired file) with the import filter that rates it best.
struct IFactoryImport : IUnknown {
  virtual HRESULT OpenImport(const WCHAR *sourcePath, const WCHAR *targetPath, IImportFilter **filter) = 0;
};

// The segment filters of the current run put around an opened import filter.
struct IProcessFilterChain : IUnknown {
  virtual HRESULT GetFilterChain(IUnknown *filter, IImportFilter **chain) = 0;
};

// The views of the main window by number (228: the tab view).
struct IViewHost : IUnknown {
  virtual HRESULT CreateView(UINT id, IUnknown *parent, HWND parentWindow, const RECT *rect, IUnknown **view) = 0;
  virtual HRESULT RemoveView(IUnknown *view) = 0;
  virtual HRESULT GetView(UINT id, IUnknown **view) = 0;
  virtual HRESULT SetLayout(UINT layout) = 0;
};

// A tab of the tab view: which fields count is said by the mask.
enum : UINT { TABITEM_POSITION = 0x1, TABITEM_ID = 0x2, TABITEM_STATE = 0x4, TABITEM_TEXT = 0x8, TABITEM_TEXTID = 0x10 };
struct TAB_ITEM {
  UINT mask;
  INT position;
  UINT id;
  DWORD state;
  const WCHAR *text;
  UINT textId;
};

struct ITabControl : IUnknown {
  virtual HRESULT RemoveAll() = 0;
  virtual HRESULT BeginUpdate() = 0;
  virtual HRESULT EndUpdate() = 0;
  virtual HRESULT SetTab(const TAB_ITEM *item) = 0;
  virtual HRESULT AddTab(const TAB_ITEM *item) = 0;
  virtual HRESULT RemoveTab(UINT id) = 0;
  virtual HRESULT SetTabHidden(UINT id, DWORD state) = 0;
  virtual HRESULT IsTabHidden(UINT id, int *hidden) = 0;
  virtual HRESULT SetView(UINT id, IUnknown *view) = 0;
  virtual HRESULT Reserved(UINT id, IUnknown **view) = 0;
  virtual HRESULT SelectTab(UINT id) = 0;
};
