// Modules: loading shared objects by name, their entry point and exports.
#pragma once
#include "types.h"

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
#define LOAD_IGNORE_CODE_AUTHZ_LEVEL 0x00000010
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100
#define LOAD_LIBRARY_SEARCH_APPLICATION_DIR 0x00000200
#define LOAD_LIBRARY_SEARCH_USER_DIRS 0x00000400
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004

// A module's exported symbols: `QV_EXPORT HRESULT DllGetClassObject(...)`.
// Nothing else leaves a module (everything is built with hidden visibility).
#define QV_EXPORT extern "C" __attribute__((visibility("default")))

// Signatures of the standard module exports.
typedef BOOL (*PFN_DLLMAIN)(HINSTANCE instance, DWORD reason, LPVOID reserved);
typedef HRESULT (*PFN_DLLGETCLASSOBJECT)(REFCLSID clsid, REFIID riid, LPVOID *ppv);
typedef HRESULT (*PFN_DLLCANUNLOADNOW)(void);
typedef HRESULT (*PFN_DLLREGISTERSERVER)(void);
typedef HRESULT (*PFN_DLLUNREGISTERSERVER)(void);

QV_BEGIN_EXTERN_C
// Bare and relative names are searched in the calling module's folder, then the
// program's bin/ folder, then the program's folder, then the SetDllDirectoryW folder;
// never the current folder or PATH. A name differing only in case from a file is found.
// LOAD_LIBRARY_AS_DATAFILE(_EXCLUSIVE) / AS_IMAGE_RESOURCE map the file without running
// it; such handles have bit 0 / bit 1 set and name no code (GetProcAddress fails).
QV_PLATFORM_API HMODULE LoadLibraryW(LPCWSTR name);
QV_PLATFORM_API HMODULE LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags);
QV_PLATFORM_API BOOL FreeLibrary(HMODULE module);
QV_PLATFORM_API void FreeLibraryAndExitThread(HMODULE module, DWORD exitCode);
QV_PLATFORM_API FARPROC GetProcAddress(HMODULE module, LPCSTR name);
QV_PLATFORM_API HMODULE GetModuleHandleW(LPCWSTR name);
QV_PLATFORM_API BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE *module);
QV_PLATFORM_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
QV_PLATFORM_API BOOL SetDllDirectoryW(LPCWSTR path);
QV_PLATFORM_API BOOL DisableThreadLibraryCalls(HMODULE module);
QV_END_EXTERN_C

#ifdef __cplusplus
namespace qv::module {
// Platform-internal view of a loaded module, also used by the resource functions.
enum class Kind { Image, DataFile };
struct Info {
  Kind kind;
  const void *base;          // load address (image) or mapping (data file)
  size_t size;               // mapped size for data files, 0 for images
  const char16_t *path;      // full path of the module file
};
// Looks up a module handle; false when it names no loaded module.
QV_PLATFORM_API bool Query(HMODULE module, Info *info);
}  // namespace qv::module
#endif
