// The open project's document list as plug-ins and reports read it (the project, its
// documents page and the package's documents node answer it).
#pragma once
#include <win32/com.h>

QV_DEFINE_GUID(IID_IEnumProjectFiles, 0xCE34955C, 0x69AA, 0x1176, 0xBE, 0x02, 0xCB, 0x96, 0x2A, 0x31, 0xB2, 0xF1);

// Every document entry, active or not, partners included.
struct IEnumProjectFiles : IUnknown {
  virtual HRESULT GetCount(UINT *count) = 0;
  virtual HRESULT GetFile(UINT index, IMalloc *allocator, WCHAR **text, UINT *length) = 0;
  virtual HRESULT FindFile(const WCHAR *path, ULONG unused, LONG *index) = 0;
};
