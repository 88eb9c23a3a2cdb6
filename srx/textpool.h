// The library's pool of unique strings: names, patterns and segment texts live here until unload.
#pragma once
#include <win32/types.h>

#if __has_include("objects/strpool.h")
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
    return pool.AddN(text, static_cast<int>(length));
#else
    return texts.emplace(text, length).first->c_str();
#endif
  }
  const WCHAR *Empty() { return Intern(u"", 0); }

 private:
#ifdef SRX_HAVE_STRPOOL
  tStrPool<WCHAR> pool;
#else
  // Stand-in until the class library's pool is available to this module.
  std::unordered_set<std::u16string> texts;
#endif
};

}  // namespace srx
