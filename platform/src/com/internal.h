// Shared parts of the COM runtime: per-thread initialisation, server modules, class registrations.
#pragma once
#include <string>
#include <win32/com.h>

namespace qv::com {

// True when the calling thread has called CoInitialize(Ex)/OleInitialize and not left yet.
bool ThreadInitialized();

// Lets go of every server module (the last initialised thread left COM).
void FreeAllServers();

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
std::u16string GuidText(REFGUID guid);
// Strict braced form only; false for anything else.
bool ParseGuid(const char16_t *text, GUID *guid);

// The default value of a key under HKEY_CLASSES_ROOT as text; false when
// the key or value is missing, empty or not text.
bool ReadClassesString(const std::u16string &subKey, std::u16string *value);

// Registers a class the platform serves itself (see builtin.cpp) when the name or class is
// one of them; true when it was registered now, so that a look-up may try again.
bool RegisterBuiltinProgId(const std::u16string &progId);
bool RegisterBuiltinClass(REFCLSID clsid);
// A built-in class switched off (an office program absent, the ribbon framework off in a test):
// activation answers as for a class that is not registered.
bool BuiltinClassAbsent(REFCLSID clsid);

// Runs the DllRegisterServer of every module of bin/ (the platform library's folder), once
// per process, the first time a look-up misses (see installed.cpp); entries already in the
// registry stay as they are. True when that has been done, so that a look-up may try
// again; false while the calling thread is itself registering them.
bool RegisterInstalledModules();
// For a registered server file that no longer exists (a build moved or removed): the path of
// the installed module of the same file name in bin/, when there is one; else empty.
std::u16string InstalledModuleInPlaceOf(const std::u16string &registered);

// A look-up under HKEY_CLASSES_ROOT whose first two names are `first` and `second`: a key of
// an office class of the platform (its ProgID key, or CLSID\{its class}), hidden (an office program switched
// off by QUORVIX_OFFICE: the key counts as missing) or another key. With `registered`, a
// built-in class is registered now and *registered tells whether that worked.
enum class BuiltinKey { Other, Hidden, Builtin };
BuiltinKey BuiltinClassesKey(const std::u16string &first, const std::u16string &second, bool *registered);

// Classes served by the platform library itself (the shell link object): true when the
// class is one of them, with the look-up's result in *result.
bool PlatformClassObject(REFCLSID clsid, REFIID riid, void **ppv, HRESULT *result);

}  // namespace qv::com
