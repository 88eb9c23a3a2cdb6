// Registering file types and asking whether an extension is registered.
#pragma once
#include <win32/types.h>

struct FILE_TYPE_INFO {
  DWORD size;                 // at least sizeof(FILE_TYPE_INFO) (64)
  const WCHAR *extension;     // without the dot
  const WCHAR *typeName;      // the programmatic name (key under HKEY_CLASSES_ROOT)
  const WCHAR *description;
  const WCHAR *contentType;   // may be null
  const WCHAR *iconFile;
  const WCHAR *openCommand;   // may be null or empty
  INT iconIndex;
  DWORD flags;                // FTI_NEVER_SHOW_EXT
};
static_assert(sizeof(FILE_TYPE_INFO) == 64);
#define FTI_NEVER_SHOW_EXT 0x1

// Registers (reg non-zero) or removes a file type. Registering leaves an extension that
// already has a key alone; removing deletes the extension key only while it points at our
// type name, and the type-name key (ours by its name) in any case. Nothing happens for a
// null record or one shorter than 64 bytes.
void RegisterFileType(BOOL reg, const FILE_TYPE_INFO *info);
// 1 when HKEY_CLASSES_ROOT has the key "." + extension.
int IsExtensionRegistered(const WCHAR *extension);
