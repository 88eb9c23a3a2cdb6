// The decimal text of a whole number of any integer type: its digits, '-' before a negative
// one, "0" for zero (false and true are "0" and "1").
#pragma once
#include <charconv>
#include <concepts>
#include <string>
#include <type_traits>

template <std::integral N>
std::u16string DecimalText(N value) {
  char digits[24];
  char *end;
  if constexpr (std::is_signed_v<N>)
    end = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(value)).ptr;
  else
    end = std::to_chars(digits, digits + sizeof digits, static_cast<unsigned long long>(value)).ptr;
  std::u16string text;
  text.reserve(size_t(end - digits));
  for (const char *p = digits; p != end; ++p) text += static_cast<char16_t>(*p);
  return text;
}
