// The module's kept login passwords: the connection texts handed out to be stored carry no
// password, and a text that comes back without one is opened with the password kept for its
// host and user. Wiped at module end.
#pragma once
#include "objects/keptpasswords.h"

namespace qvsqlserver {

CKeptPasswords &KeptPasswords();

}  // namespace qvsqlserver
