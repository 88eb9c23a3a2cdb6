// The editor's settings service: its folders and values by number.
#pragma once
#include <win32/com.h>

QV_DEFINE_GUID(IID_IEditorSettings, 0xE6F5D3BC, 0xAC7F, 0x4D0A, 0x8C, 0x2B, 0x59, 0xCC, 0xF2, 0xB5, 0x48, 0x08);

// Folder numbers of GetPathByNumber, value numbers of GetValueByNumber.
enum : UINT {
  kEditorPathAutoStart = 12,
  kEditorPathMultiLang = 13,
  kEditorPathBinaries = 14,
  kEditorValueUserMode = 15,
  kEditorPathUserData = 16,
};

struct IEditorSettings : IUnknown {
  // The folder into the buffer; *count: its room in characters, then the length. S_OK
  // on success.
  virtual HRESULT GetPathByNumber(UINT number, WCHAR *buffer, ULONG *count) = 0;
  virtual HRESULT GetValueByNumber(UINT number, LONG *value) = 0;
};
