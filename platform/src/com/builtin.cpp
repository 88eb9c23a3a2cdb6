// Classes served from bin/ that every installation has (the JScript engine, the web browser
// control, the core):
// registered in the user's registry on first need, so that ProgID and CLSID look-ups
// find them without setup.
#include <win32/activscp.h>
#include <win32/module.h>
#include <win32/wstring.h>

#include "com/internal.h"

namespace qv::com {
namespace {

struct BuiltinServer {
  const char16_t *progId;
  const GUID *clsid;
  const char16_t *module;  // a bare name, found in bin/ beside the platform library
};

// The core's class, so that scripts reach it as "Quorvix".
constexpr GUID kCoreClsid = {0xDD9D0B43, 0x0E74, 0x4BE2, {0xB5, 0x92, 0xC3, 0xBD, 0x01, 0x5A, 0x4D, 0xCA}};

// The web browser control (bin/qvweb.dll).
constexpr GUID kWebBrowserClsid = {0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};

const BuiltinServer kBuiltinServers[] = {
    {u"JScript", &CLSID_JScript, u"jscript.dll"},
    {u"Quorvix", &kCoreClsid, u"QVCore.dll"},
    {u"Shell.Explorer.2", &kWebBrowserClsid, u"qvweb.dll"},
};

bool SameText(const std::u16string &a, const char16_t *b) { return _wcsicmp(a.c_str(), b) == 0; }

// Runs the module's DllRegisterServer; true when it succeeded.
bool Register(const BuiltinServer &server) {
  HMODULE module = LoadLibraryW(server.module);
  if (!module) return false;
  auto reg = reinterpret_cast<PFN_DLLREGISTERSERVER>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "DllRegisterServer")));
  bool done = false;
  try {
    done = reg && SUCCEEDED(reg());
  } catch (...) {
    done = false;
  }
  FreeLibrary(module);
  return done;
}

}  // namespace

bool RegisterBuiltinProgId(const std::u16string &progId) {
  for (const auto &server : kBuiltinServers)
    if (SameText(progId, server.progId)) return Register(server);
  return false;
}

bool RegisterBuiltinClass(REFCLSID clsid) {
  for (const auto &server : kBuiltinServers)
    if (clsid == *server.clsid) return Register(server);
  return false;
}

}  // namespace qv::com
