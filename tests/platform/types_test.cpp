// Windows type sizes and HRESULT helpers.
#include <gtest/gtest.h>
#include <type_traits>
#include <thread>
#include <win32/win32.h>

// Pins down the sizes of Win32 types, the wide-character aliases, the HRESULT macros and the
// per-thread last error. The size and alias checks are static_asserts, so a mismatch stops the
// build, while the EXPECT lines report at run time and let the test go on.
TEST(Types, WindowsSizes) {
  static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(ULONG) == 4 && sizeof(BYTE) == 1);
  static_assert(sizeof(WORD) == 2 && sizeof(WCHAR) == 2 && sizeof(BOOL) == 4);
  static_assert(sizeof(WPARAM) == 8 && sizeof(LPARAM) == 8 && sizeof(LRESULT) == 8 && sizeof(INT_PTR) == 8);
  static_assert(sizeof(VARIANT) == 24 && sizeof(GUID) == 16 && sizeof(FILETIME) == 8);
  // A Win32 code goes into the low 16 bits under the failure bit and facility 7, so error 2
  // becomes 0x80070002. Zero passes through unchanged as S_OK.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), (HRESULT)0x80070002);
  EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
  EXPECT_EQ(MAKE_HRESULT(1, FACILITY_ITF, 0x201), SELFREG_E_CLASS);
  EXPECT_TRUE(FAILED(E_FAIL));
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
}

// The wide-character names of Win32 signatures name the same records.
TEST(Types, WideNamesOfSignatures) {
  static_assert(std::is_same_v<LPCDLGTEMPLATEW, const DLGTEMPLATE *>);
  static_assert(std::is_same_v<LPDLGTEMPLATEW, DLGTEMPLATE *>);
  static_assert(std::is_same_v<LPDLGITEMTEMPLATEW, DLGITEMTEMPLATE *>);
  static_assert(std::is_same_v<LPENUMLOGFONTEXW, ENUMLOGFONTEXW *>);
  static_assert(std::is_same_v<LPNEWTEXTMETRICW, NEWTEXTMETRICW *>);
  // The typed pointers make the compiler compare the full signature; neither function is called.
  HWND (*create)(HINSTANCE, LPCDLGTEMPLATEW, HWND, DLGPROC, LPARAM) = CreateDialogIndirectParamW;
  INT_PTR (*box)(HINSTANCE, LPCDLGTEMPLATEW, HWND, DLGPROC, LPARAM) = DialogBoxIndirectParamW;
  EXPECT_NE(create, nullptr);
  EXPECT_NE(box, nullptr);
}

TEST(Types, LastErrorIsPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  // Starts at 1 so that the expected 0 can only come from the new thread.
  DWORD other = 1;
  std::thread([&] { other = GetLastError(); }).join();
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
}
