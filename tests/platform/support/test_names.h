// Case names of parameterised suites: made from the case, the same in every build
// (never addresses or raw bytes), and only [A-Za-z0-9_], so `ctest -R` can pick one.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace qvtest {

namespace names {
inline bool Kept(char32_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

template <class Char>
std::string Sanitized(std::basic_string_view<Char> text) {
  std::string out;
  for (Char c : text) {
    char32_t code = static_cast<std::make_unsigned_t<Char>>(c);
    if (Kept(code)) {
      out += static_cast<char>(code);
    } else if (!out.empty() && out.back() != '_') {
      out += '_';
    }
  }
  if (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

// The first and last words of a long name, about `limit` characters together.
inline std::string Shortened(const std::string &name, size_t limit) {
  if (name.size() <= limit) return name;
  size_t head = name.rfind('_', limit / 2);
  size_t tail = name.find('_', name.size() - (limit - limit / 2));
  if (head == std::string::npos || head == 0) head = limit / 2;
  if (tail == std::string::npos || tail <= head) return name.substr(0, limit);
  return name.substr(0, head) + name.substr(tail);
}
}  // namespace names

// A name from any text: ASCII letters and digits are kept, every other run of characters
// becomes one '_' (none at either end). A text longer than `limit` keeps its first and last
// words. Empty for a text without letters or digits.
inline std::string CaseName(std::string_view text, size_t limit = std::string::npos) {
  return names::Shortened(names::Sanitized(text), limit);
}
inline std::string CaseName(std::u16string_view text, size_t limit = std::string::npos) {
  return names::Shortened(names::Sanitized(text), limit);
}

// Generator: the case's `name` member.
struct NameMember {
  template <class T>
  std::string operator()(const testing::TestParamInfo<T> &info) const {
    return CaseName(info.param.name);
  }
};
inline constexpr NameMember ByName;

// Generator: the case's file, from its `path` member or the case itself when it is a path,
// folders and extension included ("xliff/a.xlf" gives xliff_a_xlf).
struct PathMember {
  template <class T>
  std::string operator()(const testing::TestParamInfo<T> &info) const {
    if constexpr (requires { info.param.path; }) {
      return CaseName(std::string_view(info.param.path));
    } else {
      return CaseName(std::string_view(info.param));
    }
  }
};
inline constexpr PathMember ByPath;

// For tables whose texts may repeat or say nothing: the case's position before the
// text ("n03_a_b_a"), unique and stable while the table keeps its order.
inline std::string Numbered(size_t index, const std::string &text) {
  std::string number = std::to_string(index);
  std::string name = "n" + std::string(number.size() < 2 ? 2 - number.size() : 0, '0') + number;
  return text.empty() ? name : name + "_" + text;
}

}  // namespace qvtest
