// The last-error texts and exception record, and the allocator copy of a text.
#include <gtest/gtest.h>
#include <string>

#include <win32/com.h>
#include <win32/oleauto.h>

#include "scriptpieces.h"

namespace {

TEST(DispatchError, TextsAndExceptionRecord) {
  bDispatchError error;
  EXPECT_EQ(error.Text(), u"(no error)");
  // Set hands back the code it was given, so a caller can store the error and return it in one
  // step. A null text is replaced by "(unknown error)", which differs from the "(no error)" of an
  // untouched object.
  EXPECT_EQ(error.Set(E_INVALIDARG, nullptr), E_INVALIDARG);
  EXPECT_EQ(error.Text(), u"(unknown error)");
  error.Set(static_cast<HRESULT>(0x80041234), u"broken");
  EXPECT_EQ(error.Text(), u"broken");
  EXCEPINFO info;
  EXPECT_EQ(error.Fill(&info), DISP_E_EXCEPTION);
  // The low 16 bits of the HRESULT: 0x80041234 & 0xFFFF is 0x1234, while scode keeps all 32 bits.
  EXPECT_EQ(info.wCode, 0x1234);
  EXPECT_EQ(info.scode, static_cast<HRESULT>(0x80041234));
  EXPECT_EQ(std::u16string(info.bstrDescription), u"broken");
  EXPECT_EQ(info.bstrSource, nullptr);
  // The description is a BSTR that belongs to the caller of Fill.
  SysFreeString(info.bstrDescription);
  EXPECT_EQ(error.Fill(nullptr), E_FAIL);
}

// An allocator with no memory left. It lives on the stack, so its reference counts are constants.
struct FailingMalloc : IMalloc {
  HRESULT QueryInterface(REFIID, void **out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  void *Alloc(SIZE_T) override { return nullptr; }
  void *Realloc(void *, SIZE_T) override { return nullptr; }
  void Free(void *) override {}
  SIZE_T GetSize(void *) override { return 0; }
  int DidAlloc(void *) override { return 0; }
  void HeapMinimize() override {}
};

TEST(CopyTextWithAllocator, CopiesAndRefuses) {
  IMalloc *malloc = nullptr;
  ASSERT_EQ(CoGetMalloc(MEMCTX_TASK, &malloc), S_OK);
  WCHAR *copy = nullptr;
  ULONG length = 99;
  ASSERT_EQ(CopyTextWithAllocator(malloc, &copy, &length, u"abcdef", 3), S_OK);
  EXPECT_EQ(std::u16string(copy), u"abc");
  EXPECT_EQ(length, 3u);
  // Three units plus the terminator need 8 bytes; at least 10 are asked for.
  EXPECT_GE(malloc->GetSize(copy), 5 * sizeof(WCHAR));
  malloc->Free(copy);
  EXPECT_EQ(CopyTextWithAllocator(nullptr, &copy, &length, u"a", 1), E_POINTER);
  EXPECT_EQ(CopyTextWithAllocator(malloc, nullptr, &length, u"a", 1), E_POINTER);
  EXPECT_EQ(CopyTextWithAllocator(malloc, &copy, nullptr, u"a", 1), E_POINTER);
  FailingMalloc failing;
  EXPECT_EQ(CopyTextWithAllocator(&failing, &copy, &length, u"a", 1), E_OUTOFMEMORY);
  malloc->Release();
}

}  // namespace
