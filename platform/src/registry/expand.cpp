// Environment references in registry text.
#include "registry/expand.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>
#include <win32/wstring.h>

namespace qv::registry {
namespace {

// Windows names compare without case; ours are usually spelled like the reference.
const char *Lookup(const std::string &name) {
  if (const char *value = std::getenv(name.c_str())) return value;
  for (char **entry = environ; *entry; ++entry) {
    const char *eq = std::strchr(*entry, '=');
    if (eq && static_cast<size_t>(eq - *entry) == name.size() && strncasecmp(*entry, name.c_str(), name.size()) == 0)
      return eq + 1;
  }
  return nullptr;
}

}  // namespace

std::u16string ExpandEnvironment(std::u16string_view text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t open = text.find(u'%', i);
    size_t close = open == std::u16string_view::npos ? open : text.find(u'%', open + 1);
    if (close == std::u16string_view::npos) break;
    out.append(text.substr(i, open - i));
    const char *value = close > open + 1 ? Lookup(ToUtf8(text.substr(open + 1, close - open - 1))) : nullptr;
    if (value) {
      out += FromUtf8(value);
      i = close + 1;
    } else {
      // Not a reference: keep the text, and let the closing '%' open the next one.
      out.append(text.substr(open, close - open));
      i = close;
    }
  }
  out.append(text.substr(i));
  return out;
}

}  // namespace qv::registry
