// Look-ups under HKEY_CLASSES_ROOT that reach the platform's built-in classes: registered on a
// miss, hidden while the office switch turns their program off.
#include "com/internal.h"
#include "registry/handles.h"

namespace qv::registry {

LSTATUS ClassesLookup(HKEY key, const std::vector<std::u16string> &path, const std::function<LSTATUS()> &lookup) {
  if (key != HKEY_CLASSES_ROOT || path.empty()) return lookup();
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
