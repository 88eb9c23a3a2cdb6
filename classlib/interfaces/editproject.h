// The editor host's project information (IEditProjectInfo), apart from the document's
// interfaces so that the core answering it needs no more of the editor's.
#pragma once
#include <win32/com.h>

QV_DEFINE_GUID(IID_IEditProjectInfo, 0xCD900974, 0x4A2A, 0x335A, 0xA2, 0xB7, 0x11, 0x6A, 0x20, 0x0C, 0xD0, 0xC3);

// The current project's name and title, both from the allocator (either may be null).
struct IEditProjectInfo : IUnknown {
  virtual HRESULT Reserved() = 0;
  virtual HRESULT GetProjectInfo(IMalloc *allocator, WCHAR **name, WCHAR **title) = 0;
};
