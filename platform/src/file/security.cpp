// The owner-only security descriptor: files made with it get mode 0600, folders 0700.
#include "file/security.h"

#include <win32/file.h>

namespace qv::file {
namespace {
// Its address is the descriptor; nothing reads its contents.
const char kOwnerOnly = 0;
}  // namespace

bool IsOwnerOnly(const SECURITY_ATTRIBUTES *security) {
  return security && security->nLength >= sizeof(SECURITY_ATTRIBUTES) && security->lpSecurityDescriptor == &kOwnerOnly;
}
}  // namespace qv::file

BOOL QvOwnerOnlySecurity(SECURITY_ATTRIBUTES *security) {
  if (!security) return FALSE;
  security->nLength = sizeof(SECURITY_ATTRIBUTES);
  security->lpSecurityDescriptor = const_cast<char *>(&qv::file::kOwnerOnly);
  security->bInheritHandle = FALSE;
  return TRUE;
}
