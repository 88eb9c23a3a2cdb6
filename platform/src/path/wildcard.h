// Wildcard matching of file names, without case.
#pragma once
#include <string_view>

namespace qv::path {

enum class WildcardRules {
  // Directory searches: "*.*" matches every name, "*." names without a dot, a '?'
  // at the end or before a dot may match nothing, "*.ext" stops at the last dot.
  kSearch,
  // Pattern matching (PathMatchSpecW): '*' any run, '?' exactly one character;
  // "*.*" matches everything.
  kSpec,
};

bool WildcardMatch(std::u16string_view pattern, std::u16string_view name, WildcardRules rules,
                   bool ignoreCase = true);

bool HasWildcards(std::u16string_view pattern);

}  // namespace qv::path
