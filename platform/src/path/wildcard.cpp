// Wildcard matching. Directory searches follow the rules Windows applies to patterns:
// '*' before a dot stops at the name's last dot, a dot before a wildcard or at the end
// also matches the end of the name, and '?' matches nothing at a dot or the end.
#include "path/wildcard.h"

#include <vector>

#include "file/names.h"

namespace qv::path {
namespace {

// Matches a name against a wildcard pattern in two stages: Compile turns the pattern into a list
// of Items, and Matcher tries them recursively from a pattern and a name position. Most of the
// Windows search rules are settled by the token Compile chooses; the matcher adds the one for '?'
// at a dot or the end. Results are remembered for each pair of positions, so patterns with several
// stars do not repeat work. The whole name has to match, not a part of it.
enum class Token : char16_t { kStar = 1, kQuestion, kStarToDot, kDotOrEnd, kLiteral };

struct Item {
  Token token;
  char16_t ch;
};

std::vector<Item> Compile(std::u16string_view pattern, WildcardRules rules) {
  std::vector<Item> items;
  // "*.*" becomes a single star under both rule sets, so it matches names without a dot too.
  if (rules == WildcardRules::kSpec || pattern == u"*.*") {
    if (pattern == u"*.*") return {{Token::kStar, 0}};
    for (char16_t c : pattern) {
      items.push_back({c == u'*' ? Token::kStar : c == u'?' ? Token::kQuestion : Token::kLiteral, c});
    }
    return items;
  }
  for (size_t i = 0; i < pattern.size(); ++i) {
    char16_t c = pattern[i];
    char16_t next = i + 1 < pattern.size() ? pattern[i + 1] : 0;
    if (c == u'*') {
      // "*.txt" starts with kStarToDot and a literal dot; "*." becomes kStarToDot and kDotOrEnd.
      items.push_back({next == u'.' ? Token::kStarToDot : Token::kStar, c});
    } else if (c == u'?') {
      items.push_back({Token::kQuestion, c});
    } else if (c == u'.' && (next == u'*' || next == u'?' || next == 0)) {
      // This lets "a.*" match plain "a".
      items.push_back({Token::kDotOrEnd, c});
    } else {
      items.push_back({Token::kLiteral, c});
    }
  }
  return items;
}

class Matcher {
 public:
  Matcher(std::vector<Item> items, std::u16string_view name, WildcardRules rules, bool ignoreCase)
      : items_(std::move(items)), name_(name), search_(rules == WildcardRules::kSearch), ignore_case_(ignoreCase),
        memo_((items_.size() + 1) * (name.size() + 1), -1) {
    last_dot_ = name.rfind(u'.');
  }

  bool Match(size_t p, size_t n) {
    // The table has one row per item plus one for the end of the pattern; -1 means not yet tried.
    // Step only asks about p + 1, so an entry is not needed while it is being worked out.
    int8_t &seen = memo_[p * (name_.size() + 1) + n];
    if (seen < 0) seen = Step(p, n) ? 1 : 0;
    return seen == 1;
  }

 private:
  bool Step(size_t p, size_t n) {
    if (p == items_.size()) return n == name_.size();
    const Item &item = items_[p];
    bool atEnd = n == name_.size();
    switch (item.token) {
      case Token::kStar:
        // Runs up to and including the end, so the star may take nothing or all the rest.
        for (size_t k = n; k <= name_.size(); ++k) {
          if (Match(p + 1, k)) return true;
        }
        return false;
      case Token::kStarToDot: {
        // Stopping at the last dot is what makes "*." refuse "a.b": the star may reach 1 but not
        // the end, where kDotOrEnd would match. "ab" has no dot, so the star reaches the end and
        // matches.
        size_t limit = (last_dot_ != std::u16string_view::npos && last_dot_ >= n) ? last_dot_ : name_.size();
        for (size_t k = n; k <= limit; ++k) {
          if (Match(p + 1, k)) return true;
        }
        return false;
      }
      case Token::kQuestion:
        // In a search '?' takes nothing at a dot or the end, so "a?.txt" matches "a.txt".
        if (search_ && (atEnd || name_[n] == u'.')) return Match(p + 1, n);
        return !atEnd && Match(p + 1, n + 1);
      case Token::kDotOrEnd:
        if (atEnd) return Match(p + 1, n);
        return name_[n] == u'.' && Match(p + 1, n + 1);
      case Token::kLiteral:
        return !atEnd && Same(item.ch, name_[n]) && Match(p + 1, n + 1);
    }
    return false;
  }

  bool Same(char16_t a, char16_t b) const {
    if (a == b) return true;
    if (!ignore_case_) return false;
    // ASCII pairs are settled here without a call; other characters go to the file name
    // comparison.
    if (a < 0x80 && b < 0x80) return Lower(a) == Lower(b);
    return file::SameNameNoCase(std::u16string_view(&a, 1), std::u16string_view(&b, 1));
  }

  static char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

  // Must stay declared before memo_, whose size is computed from this member after the parameter
  // has been moved into it.
  std::vector<Item> items_;
  // A view only: the name has to outlive the matcher.
  std::u16string_view name_;
  bool search_;
  bool ignore_case_;
  size_t last_dot_;
  std::vector<int8_t> memo_;
};

}  // namespace

bool HasWildcards(std::u16string_view pattern) { return pattern.find_first_of(u"*?") != std::u16string_view::npos; }

bool WildcardMatch(std::u16string_view pattern, std::u16string_view name, WildcardRules rules, bool ignoreCase) {
  Matcher matcher(Compile(pattern, rules), name, rules, ignoreCase);
  return matcher.Match(0, 0);
}

}  // namespace qv::path
