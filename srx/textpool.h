// The library's pool of unique strings: names, patterns and segment texts live here until unload.
#pragma once
#include <win32/types.h>

#if __has_include("objects/strpool.h")
#include <string_view>
#include <unordered_map>

#include "objects/strpool.h"
#define SRX_HAVE_STRPOOL 1
#else
#include <string>
#include <unordered_set>
#endif

namespace srx {

class CTextPool {
 public:
  // The pooled copy of text[0, length); equal texts share one copy.
  const WCHAR *Intern(const WCHAR *text, UINT length) {
#ifdef SRX_HAVE_STRPOOL
    // Segments of one text repeat often: a text met before skips the pool's copy and
    // ordered look-up.
    std::u16string_view key(text, length);
    if (auto found = known.find(key); found != known.end()) return found->second;
    const WCHAR *stored = pool.AddN(text, static_cast<int>(length));
    // Only a stored copy equal unit for unit can stand for the text (the pool's order ends at a zero).
    if (std::char_traits<char16_t>::length(stored) == length && key == std::u16string_view(stored, length))
      known.emplace(std::u16string_view(stored, length), stored);
    return stored;
#else
    return texts.emplace(text, length).first->c_str();
#endif
  }
  const WCHAR *Empty() { return Intern(u"", 0); }

 private:
#ifdef SRX_HAVE_STRPOOL
  tStrPool<WCHAR> pool;
  std::unordered_map<std::u16string_view, const WCHAR *> known;  // views into the pool's copies
#else
  // Stand-in until the class library's pool is available to this module.
  std::unordered_set<std::u16string> texts;
#endif
};

}  // namespace srx
