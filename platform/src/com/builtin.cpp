// Classes served from bin/ that every installation has (the JScript engine, the web browser
// control, the core, the office stand-in, the ADO stand-in):
// registered in the user's registry on first need, so that ProgID and CLSID look-ups
// find them without setup.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <win32/activscp.h>
#include <win32/module.h>
#include <win32/qvtest.h>
#include <win32/wstring.h>

#include "com/internal.h"
#include "office/common/switch.h"

namespace qv::com {
namespace {

struct BuiltinServer {
  const char16_t *progId;
  const GUID *clsid;
  const char16_t *module;  // a bare name, found in bin/ beside the platform library
  const char *program;      // the office program the QUORVIX_OFFICE switch names, or null
};

// The core's class, so that scripts reach it as "Quorvix".
constexpr GUID kCoreClsid = {0xDD9D0B43, 0x0E74, 0x4BE2, {0xB5, 0x92, 0xC3, 0xBD, 0x01, 0x5A, 0x4D, 0xCA}};

// The web browser control (bin/qvweb.dll).
constexpr GUID kWebBrowserClsid = {0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};

// The ribbon framework (bin/uiribbon.dll); it has no ProgID.
constexpr GUID kRibbonClsid = {0x926749FA, 0x2615, 0x4987, {0x88, 0x45, 0xC3, 0x3E, 0x65, 0xF2, 0xB9, 0x57}};

// The spreadsheet application of the office stand-in (bin/excel.dll).
constexpr GUID kExcelClsid = {0x00024500, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The word processor of the office stand-in (bin/winword.dll).
constexpr GUID kWordClsid = {0x000209FF, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// Its document classes, which the .doc and .docx document types name.
constexpr GUID kWordDocument8Clsid = {0x00020906, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kWordDocument12Clsid = {0xF4754C9B, 0x64F5, 0x4B40, {0x8A, 0xF4, 0x67, 0x97, 0x32, 0xAC, 0x06, 0x07}};

// The ADO stand-in's classes (bin/msado.dll).
constexpr GUID kAdoConnectionClsid = {0x00000514, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
constexpr GUID kAdoRecordsetClsid = {0x00000535, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
constexpr GUID kAdoCommandClsid = {0x00000507, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};

const BuiltinServer kBuiltinServers[] = {
    {u"JScript", &CLSID_JScript, u"jscript.dll", nullptr},
    {u"Quorvix", &kCoreClsid, u"QVCore.dll", nullptr},
    {u"Shell.Explorer.2", &kWebBrowserClsid, u"qvweb.dll", nullptr},
    {nullptr, &kRibbonClsid, u"uiribbon.dll", nullptr},
    {u"Excel.Application", &kExcelClsid, u"excel.dll", "excel"},
    {u"Word.Application", &kWordClsid, u"winword.dll", "word"},
    {u"Word.Document.8", &kWordDocument8Clsid, u"winword.dll", "word"},
    {u"Word.Document.12", &kWordDocument12Clsid, u"winword.dll", "word"},
    {u".doc", &kWordDocument8Clsid, u"winword.dll", "word"},
    {u".docx", &kWordDocument12Clsid, u"winword.dll", "word"},
    {u"ADODB.Connection", &kAdoConnectionClsid, u"msado.dll", nullptr},
    {u"ADODB.Recordset", &kAdoRecordsetClsid, u"msado.dll", nullptr},
    {u"ADODB.Command", &kAdoCommandClsid, u"msado.dll", nullptr},
};

// Tests switch the ribbon framework off to run the classic menu and toolbars: in process, or
// for a whole process with QUORVIX_RIBBON=absent in its environment.
bool RibbonOffByEnvironment() {
  const char *value = std::getenv("QUORVIX_RIBBON");
  return value && std::strcmp(value, "absent") == 0;
}
std::atomic<bool> gRibbonOff{RibbonOffByEnvironment()};

// An office program switched off has no classes at all; nor has a ribbon framework switched off.
bool Absent(const BuiltinServer &server) {
  if (server.clsid == &kRibbonClsid) return gRibbonOff.load();
  return server.program && qv::office::ProgramPresence(server.program) == qv::office::Presence::Absent;
}

bool SameText(const std::u16string &a, const char16_t *b) { return b && _wcsicmp(a.c_str(), b) == 0; }

// Set on a thread while it runs a module's registration: the registration's own look-ups of
// its keys (a registrar that opens a key before creating it) must not register again.
thread_local bool tRegistering = false;

// Runs the module's DllRegisterServer; true when it succeeded.
bool Register(const BuiltinServer &server) {
  if (tRegistering) return false;
  struct Flag {
    Flag() { tRegistering = true; }
    ~Flag() { tRegistering = false; }
  } flag;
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
    if (SameText(progId, server.progId)) return !Absent(server) && Register(server);
  return false;
}

bool RegisterBuiltinClass(REFCLSID clsid) {
  for (const auto &server : kBuiltinServers)
    if (clsid == *server.clsid) return !Absent(server) && Register(server);
  return false;
}

bool BuiltinClassAbsent(REFCLSID clsid) {
  for (const auto &server : kBuiltinServers)
    if (clsid == *server.clsid) return Absent(server);
  return false;
}

BuiltinKey BuiltinClassesKey(const std::u16string &first, const std::u16string &second, bool *registered) {
  for (const auto &server : kBuiltinServers) {
    bool named = SameText(first, server.progId) ||
                 (SameText(first, u"CLSID") && SameText(second, GuidText(*server.clsid).c_str()));
    if (!named) continue;
    if (Absent(server)) return BuiltinKey::Hidden;
    // Only the office classes, whose callers read their keys directly, are registered by a
    // plain look-up; the others keep being registered by activation and ProgID look-ups.
    if (!server.program) return BuiltinKey::Other;
    if (registered) *registered = Register(server);
    return BuiltinKey::Builtin;
  }
  return BuiltinKey::Other;
}

}  // namespace qv::com

void qvtest::ui::SetRibbonFrameworkAvailable(bool available) { qv::com::gRibbonOff = !available; }
