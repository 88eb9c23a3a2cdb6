// The one decimal text of whole numbers: every integer type, their extremes, signs and zero.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "objects/decimaltext.h"

namespace {

TEST(DecimalText, EveryIntegerTypeAndItsExtremes) {
  struct Case {
    std::u16string text, expected;
  } cases[] = {
      {DecimalText(0), u"0"},
      {DecimalText(7), u"7"},
      {DecimalText(-42), u"-42"},
      {DecimalText(INT_MIN), u"-2147483648"},
      {DecimalText(INT_MAX), u"2147483647"},
      {DecimalText(uint32_t(4294967295u)), u"4294967295"},
      {DecimalText(LLONG_MIN), u"-9223372036854775808"},
      {DecimalText(ULLONG_MAX), u"18446744073709551615"},
      {DecimalText(size_t(1000)), u"1000"},
      {DecimalText(short(-5)), u"-5"},
      {DecimalText(false), u"0"},
      {DecimalText(true), u"1"},
  };
  int row = 0;
  for (const Case &c : cases) EXPECT_EQ(c.text, c.expected) << "case " << row++;
}

}  // namespace
