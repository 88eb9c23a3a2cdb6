// The Unicode 5.0 character records and the class bits derived from them.
#include <gtest/gtest.h>

#include "chartable.h"

namespace srx {
namespace {

TEST(CharTable, HoldsTheRecordsOfUnicode50) {
  UINT count = 0;
  const CharRecord *records = CCharTable::Records(&count);
  EXPECT_EQ(count, 13416u);
  EXPECT_EQ(records[count - 1].code, 0xFFFD);
  EXPECT_STREQ(CCharTable::Get().Record(0x0009).name, "<control>");
  // One record at the first code stands for the ideograph range; 0x4E01 gets the default record in
  // the next test.
  EXPECT_STREQ(CCharTable::Get().Record(0x4E00).name, "<CJK Ideograph, First>");
  EXPECT_STREQ(CCharTable::Get().Record(0x0041).name, "LATIN CAPITAL LETTER A");
}

struct ClassCase {
  WCHAR code;
  const char *category;  // "" for the default record
  DWORD bits;
};

// Bits are compared for equality, so an extra bit fails too. They do not follow from the category
// alone: the space and 0x00A0 are both Zs, yet only the former has kClassSpace, and tab has it as
// Cc. The titlecase 0x01C5 is a word character but neither upper nor lower.
TEST(CharTable, ClassBitsPerCategory) {
  const ClassCase cases[] = {
      {u'A', "Lu", kClassWord | kClassUpper},
      {0x00C4, "Lu", kClassWord | kClassUpper},
      {u'z', "Ll", kClassWord | kClassLower},
      {0x00DF, "Ll", kClassWord | kClassLower},
      {0x01C5, "Lt", kClassWord},
      {0x05D0, "Lo", kClassWord},
      {0x4E00, "Lo", kClassWord},
      {u'7', "Nd", kClassWord | kClassDigit},
      {0x0663, "Nd", kClassWord | kClassDigit},
      {u'_', "Pc", kClassPunct},
      {u'.', "Po", kClassPunct},
      {u'(', "Ps", kClassPunct},
      {0x2019, "Pf", kClassPunct},
      {u' ', "Zs", kClassSpace},
      {u'\t', "Cc", kClassSpace},
      {u'\n', "Cc", kClassSpace},
      {0x00A0, "Zs", 0},
      {0x2028, "Zl", 0},
      {u'+', "Sm", 0},
      {0x00B2, "No", 0},
      {0x0301, "Mn", 0},
      {0x4E01, "", 0},  // inside the ideograph range: no record of its own
      {0xAC01, "", 0},  // inside the Hangul syllables
      {0x0378, "", 0},  // unassigned
      {0x2C6D, "", 0},  // assigned after Unicode 5.0
  };
  const CCharTable &table = CCharTable::Get();
  for (const ClassCase &c : cases) {
    // Names the failing row by its code, since all rows share the same two checks.
    SCOPED_TRACE(testing::Message() << std::hex << static_cast<unsigned>(c.code));
    const CharRecord &r = table.Record(c.code);
    // Two characters are read by explicit length, so no terminator is needed; a leading zero marks
    // the default record and gives "".
    EXPECT_EQ(std::string(r.category, r.category[0] ? 2 : 0), c.category);
    EXPECT_EQ(table.Bits(c.code), c.bits);
  }
}

TEST(CharTable, CategoryTestsMajorClassAndExactCategory) {
  const CCharTable &table = CCharTable::Get();
  // A zero third argument accepts every subcategory, so both Lu and Ll pass as 'L'; with 'u', the
  // Ll letter fails.
  EXPECT_TRUE(table.IsCategory(u'A', 'L', 0));
  EXPECT_TRUE(table.IsCategory(u'a', 'L', 0));
  EXPECT_TRUE(table.IsCategory(u'A', 'L', 'u'));
  EXPECT_FALSE(table.IsCategory(u'a', 'L', 'u'));
  EXPECT_FALSE(table.IsCategory(0x4E01, 'L', 0));
}

TEST(CharTable, NamesMatchExactlyWithoutCase) {
  const CCharTable &table = CCharTable::Get();
  WCHAR found = 0;
  EXPECT_TRUE(table.FindName("LATIN SMALL LETTER A", &found));
  EXPECT_EQ(found, u'a');
  EXPECT_TRUE(table.FindName("euro sign", &found));
  EXPECT_EQ(found, 0x20AC);
  // Beginnings of longer names must not match, nor may the placeholder "<control>", although the
  // record of 0x0009 carries it as its name.
  EXPECT_FALSE(table.FindName("LATIN SMALL LETTER A WITH", &found));
  EXPECT_FALSE(table.FindName("LATIN SMALL LETTER", &found));
  EXPECT_FALSE(table.FindName("", &found));
  EXPECT_FALSE(table.FindName("<control>", &found));
}

}  // namespace
}  // namespace srx
