// The look-up module's font object (the toolkit's iFont) through its script members: "Size"
// at 96 dpi, "Bold" refused while a grid holds the font, one GDI font for both users.
#include <gtest/gtest.h>

#include <win32/oleauto.h>

#include "toolkit/font.h"

namespace {

DISPID Member(iFont *font, const char16_t *name) {
  BSTR text = SysAllocString(name);
  DISPID id = DISPID_UNKNOWN;
  EXPECT_EQ(font->GetDispID(text, 0, &id), S_OK);
  SysFreeString(text);
  return id;
}

HRESULT Put(iFont *font, const char16_t *name, LONG value) {
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_I4;
  arg.lVal = value;
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{&arg, &named, 1, 1};
  return font->InvokeEx(Member(font, name), 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
}

LONG Get(iFont *font, const char16_t *name) {
  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(font->InvokeEx(Member(font, name), 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  VARIANT number;
  VariantInit(&number);
  EXPECT_EQ(VariantChangeType(&number, &result, 0, VT_I4), S_OK);
  VariantClear(&result);
  return number.lVal;
}

TEST(LookUpFont, SizeAndBoldWhileAcquired) {
  auto *font = new iFont();
  ASSERT_EQ(Put(font, u"Size", 10), S_OK);
  EXPECT_EQ(font->Description().lfHeight, -13);  // 10 * 96 / 72, rounded
  EXPECT_EQ(Get(font, u"Size"), 10);
  HFONT first = font->GetHFont();
  EXPECT_EQ(font->GetHFont(), first);
  EXPECT_EQ(Put(font, u"Bold", 700), E_FAIL);
  EXPECT_EQ(Get(font, u"Bold"), 0);
  font->ReleaseHFont();
  EXPECT_EQ(font->CurrentHFont(), first);  // still held by the second user
  font->ReleaseHFont();
  EXPECT_EQ(font->CurrentHFont(), nullptr);
  EXPECT_EQ(Put(font, u"Bold", 700), S_OK);
  EXPECT_EQ(Get(font, u"Bold"), 700);
  font->Release();
}

}  // namespace
