/*
 * Holds the module's one store of kept passwords, made on first use.
 */
#include "passwords.h"

namespace qvsqlserver {

CKeptPasswords &KeptPasswords() {
  static CKeptPasswords kept;
  return kept;
}

}  // namespace qvsqlserver
