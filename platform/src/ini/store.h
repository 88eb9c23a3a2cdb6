// Where INI files are, and reading and writing them through a cache of parsed files.
#pragma once
#include <memory>
#include <string>
#include <win32/types.h>

#include "ini/document.h"
#include "ini/encoding.h"

namespace qv::ini {

struct Loaded {
  std::shared_ptr<const Document> document;
  Encoding encoding = Encoding::kUtf8;
  bool exists = false;
};

// The on-disk path for a profile file name (a bare name lies in the home's "ini" folder).
std::string ProfilePath(LPCWSTR file);

// The parsed file; reused while the file's identity, size and times are unchanged.
// A missing or unreadable file gives an empty document with exists = false.
Loaded Load(const std::string &path);

// Writes the document atomically in the encoding given. FALSE with the error set.
BOOL Save(const std::string &path, const Document &document, Encoding encoding);

}  // namespace qv::ini
