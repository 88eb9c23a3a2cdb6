// The login passwords the user gave on the connection page, kept for the module's lifetime in
// memory only: the connection texts handed out to be stored carry no password, and a text that
// comes back without one is opened with the password kept for its host and user. Never logged,
// never written.
#pragma once
#include <string>

#include "objects/connecttext.h"

namespace qvmysql {

// Keeps the text's password for its host and user (nothing for an empty password).
void KeepPassword(const CConnectText &parts);
// Without a password of its own, the text gets the one kept for its host and user.
void FillKeptPassword(CConnectText &parts);
// At module end: every kept password wiped and dropped.
void ForgetPasswords();

}  // namespace qvmysql
