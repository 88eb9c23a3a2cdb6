// The database login password of the look-up module: one value for the whole module, set when
// the plug-in loads its settings and read by every table factory when it sets up a query.
// Empty until set. Never logged.
#pragma once
#include <string>

namespace lookup {

void SetLoginPassword(const std::u16string &password);
std::u16string LoginPassword();

}  // namespace lookup
