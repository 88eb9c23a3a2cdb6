// Look-ups under HKEY_CLASSES_ROOT that reach the platform's built-in classes: registered on a
// miss, hidden while the office switch turns their program off. The protocol handlers every
// desktop has (http, https, file, mailto) are registered on a miss too.
#include <win32/registry.h>
#include <win32/wstring.h>

#include "com/internal.h"
#include "registry/handles.h"

namespace qv::registry {
namespace {

const char16_t *const kProtocols[] = {u"http", u"https", u"file", u"mailto"};

// Set while the handlers are written: their own look-ups must not register again.
thread_local bool tRegisteringHandlers = false;

bool IsHandlerKey(const std::vector<std::u16string> &path) {
  return path.size() >= 2 && _wcsicmp(path[0].c_str(), u"PROTOCOLS") == 0 &&
         _wcsicmp(path[1].c_str(), u"Handler") == 0;
}

bool RegisterProtocolHandlers() {
  if (tRegisteringHandlers) return false;
  tRegisteringHandlers = true;
  bool done = true;
  for (const char16_t *scheme : kProtocols) {
    std::u16string name = std::u16string(u"PROTOCOLS\\Handler\\") + scheme;
    HKEY made = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &made,
                        nullptr) == ERROR_SUCCESS) {
      RegCloseKey(made);
    } else {
      done = false;
    }
  }
  tRegisteringHandlers = false;
  return done;
}

}  // namespace

LSTATUS ClassesLookup(HKEY key, const std::vector<std::u16string> &path, const std::function<LSTATUS()> &lookup) {
  if (key != HKEY_CLASSES_ROOT || path.empty()) return lookup();
  if (IsHandlerKey(path)) {
    LSTATUS status = lookup();
    if (status != ERROR_FILE_NOT_FOUND || tRegisteringHandlers) return status;
    // Registered once: a scheme missing after that stays missing.
    HKEY handlers = nullptr;
    tRegisteringHandlers = true;
    bool known = RegOpenKeyExW(HKEY_CLASSES_ROOT, u"PROTOCOLS\\Handler\\http", 0, KEY_READ, &handlers) == ERROR_SUCCESS;
    tRegisteringHandlers = false;
    if (handlers) RegCloseKey(handlers);
    if (known || !RegisterProtocolHandlers()) return status;
    return lookup();
  }
  const std::u16string second = path.size() > 1 ? path[1] : std::u16string();
  qv::com::BuiltinKey kind = qv::com::BuiltinClassesKey(path[0], second, nullptr);
  if (kind == qv::com::BuiltinKey::Hidden) return ERROR_FILE_NOT_FOUND;
  LSTATUS status = lookup();
  if (status != ERROR_FILE_NOT_FOUND || kind != qv::com::BuiltinKey::Builtin) return status;
  bool registered = false;
  qv::com::BuiltinClassesKey(path[0], second, &registered);
  return registered ? lookup() : status;
}

}  // namespace qv::registry
