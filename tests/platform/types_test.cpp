// Windows type sizes and HRESULT helpers.
#include <gtest/gtest.h>
#include <thread>
#include <win32/win32.h>

TEST(Types, WindowsSizes) {
  static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(ULONG) == 4 && sizeof(BYTE) == 1);
  static_assert(sizeof(WORD) == 2 && sizeof(WCHAR) == 2 && sizeof(BOOL) == 4);
  static_assert(sizeof(WPARAM) == 8 && sizeof(LPARAM) == 8 && sizeof(LRESULT) == 8 && sizeof(INT_PTR) == 8);
  static_assert(sizeof(VARIANT) == 24 && sizeof(GUID) == 16 && sizeof(FILETIME) == 8);
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), (HRESULT)0x80070002);
  EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
  EXPECT_EQ(MAKE_HRESULT(1, FACILITY_ITF, 0x201), SELFREG_E_CLASS);
  EXPECT_TRUE(FAILED(E_FAIL));
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
}

TEST(Types, LastErrorIsPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  DWORD other = 1;
  std::thread([&] { other = GetLastError(); }).join();
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
}
