/*
 * Hands out the module's one password store, built on first use.
 */
#include "passwords.h"

namespace qvmysql {

CKeptPasswords &KeptPasswords() {
  static CKeptPasswords kept;
  return kept;
}

}  // namespace qvmysql
