// The per-user folder of the system ($QUORVIX_HOME) and the platform's diagnostics.
#pragma once
#include <string>
#include <win32/types.h>

namespace qv::platform {

// $QUORVIX_HOME, else $XDG_CONFIG_HOME/quorvix, else ~/.config/quorvix; created with
// mode 0700 on first use. UTF-8 path without a trailing slash.
QV_PLATFORM_API std::string HomeDir();

// A folder below the home folder (e.g. "registry"), created with mode 0700.
QV_PLATFORM_API std::string HomeSubdir(const char *name);

// One line to stderr and to $QUORVIX_HOME/logs/platform.log: problems the layer
// recovers from (a damaged store moved aside, ...) that someone should see.
QV_PLATFORM_API void LogMessage(const char *area, const std::string &message);

}  // namespace qv::platform
