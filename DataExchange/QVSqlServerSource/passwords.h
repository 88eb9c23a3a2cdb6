// The login passwords of the module's connections, kept for the module's lifetime in memory
// only: the connection texts handed out to be stored carry no password, and a text that comes
// back without one is opened with the password kept for its host and user. Never logged,
// never written.
#pragma once
#include "objects/connecttext.h"

namespace qvsqlserver {

// Keeps the parts' password for their host and user (nothing for an empty password).
void KeepPassword(const CConnectText &parts);
// Without a password of their own, the parts get the one kept for their host and user.
void FillKeptPassword(CConnectText &parts);
// At module end: every kept password wiped and dropped.
void ForgetPasswords();

}  // namespace qvsqlserver
