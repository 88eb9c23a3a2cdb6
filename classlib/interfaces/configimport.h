// Configuration importers: a module beside the core that turns a configuration file of a
// foreign kind into a configuration document of the project file's XML form.
#pragma once
#include <win32/com.h>

QV_DEFINE_GUID(IID_IConfigImport, 0xB4DF5391, 0xF814, 0x46DB, 0xBF, 0xDF, 0x98, 0x19, 0x96, 0x2A, 0xE3, 0xA1);

// Obtained from the module's DllGetClassObject with GUID_NULL (no class factory).
struct IConfigImport : IUnknown {
  // A file-dialog filter list (description and pattern alternating, each ended by a NUL).
  // In: *count = the buffer's capacity in characters; out: the characters written, NULs
  // included. S_OK when a filter was written.
  virtual HRESULT GetFileFilter(WCHAR *buffer, UINT32 *count) = 0;
  // S_OK when the importer can convert the file; anything else means no.
  virtual HRESULT CanImport(const WCHAR *path, INT32 flags) = 0;
  // Converts the file into a new stream holding a configuration document.
  virtual HRESULT Import(const WCHAR *path, INT32 flags, IStream **out) = 0;
};
