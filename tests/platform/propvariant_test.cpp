// Property variants: task-memory texts copied and freed, the VARIANT types through the VARIANT
// functions.
#include <gtest/gtest.h>
#include <win32/propvariant.h>

namespace {

// Copies a text variant and a number variant and checks that the text copy has a buffer of its
// own, so source and copy can each be cleared without freeing the same memory twice.
TEST(PropVariant, TextsAreCopiedAndFreedAsTaskMemory) {
  PROPVARIANT text;
  PropVariantInit(&text);
  text.vt = VT_LPWSTR;
  const char16_t source[] = u"Label";
  text.pwszVal = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof source));
  // Six units are the five letters of Label and the terminator, which fills the 12 bytes
  // allocated.
  std::copy(source, source + 6, text.pwszVal);
  PROPVARIANT copy;
  ASSERT_EQ(PropVariantCopy(&copy, &text), S_OK);
  EXPECT_EQ(copy.vt, VT_LPWSTR);
  EXPECT_NE(copy.pwszVal, text.pwszVal);
  EXPECT_EQ(std::u16string(copy.pwszVal), u"Label");
  EXPECT_EQ(PropVariantClear(&text), S_OK);
  EXPECT_EQ(text.vt, VT_EMPTY);
  EXPECT_EQ(PropVariantClear(&copy), S_OK);

  PROPVARIANT number, numberCopy;
  PropVariantInit(&number);
  number.vt = VT_UI4;
  number.ulVal = 1153;
  ASSERT_EQ(PropVariantCopy(&numberCopy, &number), S_OK);
  EXPECT_EQ(numberCopy.vt, VT_UI4);
  EXPECT_EQ(numberCopy.ulVal, 1153u);
  EXPECT_EQ(PropVariantCopy(nullptr, &number), E_POINTER);
}

}  // namespace
