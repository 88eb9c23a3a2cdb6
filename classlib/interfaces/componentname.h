// IComponentName: the name of a component known by its class identifier (the editor
// names the change-log source this way for the comment module).
#pragma once
#include <win32/com.h>

QV_DEFINE_GUID(IID_IComponentName, 0x14D906E9, 0xFFC9, 0x400B, 0x8F, 0x86, 0x1B, 0x91, 0xCD, 0x9A, 0xF0, 0x7D);

struct IComponentName : IUnknown {
  // The identifier as its text in braces ("{XXXXXXXX-...}", compared exactly). display:
  // the interface name, else the internal one. The name is a copy from the allocator,
  // which the caller frees with it. E_FAIL for a component not known.
  virtual HRESULT GetNameByText(const WCHAR *identifier, BOOL display, IMalloc *allocator, WCHAR **name) = 0;
  virtual HRESULT GetName(REFCLSID identifier, BOOL display, IMalloc *allocator, WCHAR **name) = 0;
};
