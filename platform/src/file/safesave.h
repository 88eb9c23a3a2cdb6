// The one durable save of the platform: new content in a temporary file beside the old
// one, flushed, given the old file's permissions, renamed over it, the folder flushed.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "kernel/fd.h"

namespace qv::file {

// Fills the temporary file: through `fd` or by opening `temp` (the same file; replacing
// it with another file is allowed too). False on failure, errno set (0: no system error).
using SaveWriter = std::function<bool(int fd, const std::string &temp)>;

// Replaces the file at `path` (an on-disk path; a symbolic link is written through to its
// target, which is created when it does not exist yet) by what `write` puts into a temporary file beside it. A new file gets `mode` less
// the umask. On failure the old file is untouched, no temporary file remains, and errno
// tells why. `kept` (optional) receives the new file, open.
bool SafeSave(const std::string &path, const SaveWriter &write, mode_t mode, kernel::UniqueFd *kept = nullptr);
// The same for content at hand.
bool SafeSave(const std::string &path, std::string_view bytes, mode_t mode, kernel::UniqueFd *kept = nullptr);

// write() until everything is written; false with errno on failure.
bool WriteFully(int fd, const void *data, size_t size);

}  // namespace qv::file
