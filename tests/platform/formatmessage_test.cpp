// FormatMessageW: system texts, inserts and formats, escapes, buffers; local memory blocks.
#include <gtest/gtest.h>
#include <cstdarg>
#include <cstring>
#include <string>
#include <win32/error.h>
#include <win32/message.h>

namespace {

// The length returned leaves out the terminating null, and 0 means failure.
// FORMAT_MESSAGE_IGNORE_INSERTS is needed because no arguments are passed while some system texts
// contain %1.
std::u16string FromSystem(DWORD code, DWORD extra = 0) {
  char16_t buf[512];
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | extra, nullptr, code, 0,
                                 buf, 512, nullptr);
  return n ? std::u16string(buf, n) : u"<error>";
}

// FormatMessageW takes the address of a va_list. The format decides how the arguments are read, so
// their types must match it; a plain %1 takes a wide string. An empty result has length 0 and also
// comes back as "<error>".
std::u16string FromString(const char16_t *format, ...) {
  va_list args;
  va_start(args, format);
  char16_t buf[512];
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING, format, 0, 0, buf, 512, &args);
  va_end(args);
  return n ? std::u16string(buf, n) : u"<error>";
}

TEST(FormatMessage, SystemTexts) {
  // E_ACCESSDENIED (0x80070005) and E_INVALIDARG (0x80070057) carry the Win32 codes 5 and 87 in
  // their low word and are expected to give the texts of those codes.
  struct Case {
    DWORD code;
    std::u16string text;
  } cases[] = {
      {ERROR_SUCCESS, u"The operation completed successfully.\r\n"},
      {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified.\r\n"},
      {ERROR_ACCESS_DENIED, u"Access is denied.\r\n"},
      {static_cast<DWORD>(E_ACCESSDENIED), u"Access is denied.\r\n"},
      {static_cast<DWORD>(E_INVALIDARG), u"The parameter is incorrect.\r\n"},
      {static_cast<DWORD>(E_FAIL), u"Unspecified error\r\n"},
      {static_cast<DWORD>(E_NOINTERFACE), u"No such interface supported\r\n"},
      {static_cast<DWORD>(DISP_E_TYPEMISMATCH), u"Type mismatch.\r\n"},
      {static_cast<DWORD>(REGDB_E_CLASSNOTREG), u"Class not registered\r\n"},
      {ERROR_BAD_EXE_FORMAT, u"%1 is not a valid Win32 application.\r\n"},  // inserts left alone
  };
  for (const Case &c : cases) EXPECT_EQ(FromSystem(c.code), c.text) << std::hex << c.code;
  // Every Win32 code in error.h that the system shows has a text.
  for (DWORD code : {ERROR_INVALID_PARAMETER, ERROR_INSUFFICIENT_BUFFER, ERROR_NO_UNICODE_TRANSLATION,
                     ERROR_MR_MID_NOT_FOUND, ERROR_RESOURCE_TYPE_NOT_FOUND, ERROR_CANCELLED})
    EXPECT_NE(FromSystem(code), u"<error>") << code;
  // Width limits: regular line breaks become spaces.
  EXPECT_EQ(FromSystem(ERROR_ACCESS_DENIED, FORMAT_MESSAGE_MAX_WIDTH_MASK), u"Access is denied. ");
}

TEST(FormatMessage, UnknownCodesAndLanguages) {
  char16_t buf[64];
  // Clearing the last error first makes sure that the code read below was set by this call.
  SetLastError(0);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x12345678, 0, buf, 64, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
  // Code 5 has a text, but a request for German must fail and not fall back to English. The US
  // English request below gets "Access is denied." with its line break, 17 + 2 = 19 characters.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5, MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), buf, 64,
                           nullptr),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND));
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), buf,
                           64, nullptr),
            19u);
  // A null module stands for the running program itself, which is expected to have no message
  // table.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE, nullptr, 5, 0, buf, 64, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  // The text needs 19 characters and a null, so a buffer of 5 fails as a whole instead of
  // receiving a shortened text.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5, 0, buf, 5, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(FormatMessage, InsertsAndFormats) {
  EXPECT_EQ(FromString(u"%1 has %2!d! items", u"list", 3), u"list has 3 items");
  EXPECT_EQ(FromString(u"%2 before %1", u"one", u"two"), u"two before one");
  EXPECT_EQ(FromString(u"[%1!5d!|%2!-4s!|%3!04X!]", 42, u"ab", 0xBEEF), u"[   42|ab  |BEEF]");
  // The two asterisks take their numbers from the argument list ahead of the string: width 6 and
  // precision 2 cut "abcdef" to "ab" and pad it with four blanks.
  EXPECT_EQ(FromString(u"%1!*.*s!|", 6, 2, u"abcdef"), u"    ab|");
  EXPECT_EQ(FromString(u"%1!.2f! %2!s!", 3.14159, u"pi"), u"3.14 pi");
  EXPECT_EQ(FromString(u"%1!I64u!", 12345678901234ull), u"12345678901234");
  EXPECT_EQ(FromString(u"%1!S!", "narrow"), u"narrow");
  EXPECT_EQ(FromString(u"%1%1", u"x"), u"xx");  // an insert may repeat
  // %n gives a line break, %t a tab and %r a carriage return. Before a character without a meaning
  // of its own, the percent sign just drops out, so "%." gives "." and "% " a blank.
  EXPECT_EQ(FromString(u"a%nb%tc%rd%%e%.f%!g% h"), u"a\r\nb\tc\rd%e.f!g h");
  // %0 ends the message, and what follows it is dropped.
  EXPECT_EQ(FromString(u"cut%0 here"), u"cut");

  // With FORMAT_MESSAGE_ARGUMENT_ARRAY an insert takes one pointer-sized slot, whether it is a
  // string or a number. The cast to va_list * below merely satisfies the signature.
  DWORD_PTR array[] = {reinterpret_cast<DWORD_PTR>(u"arr"), 7};
  char16_t buf[64];
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, u"%1=%2!u!", 0, 0, buf, 64,
                           reinterpret_cast<va_list *>(array)),
            5u);
  EXPECT_EQ(std::u16string(buf), u"arr=7");
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, u"%1 and %2!d!", 0, 0, buf,
                           64, nullptr),
            12u);
  EXPECT_EQ(std::u16string(buf), u"%1 and %2!d!");
  // An insert without any argument list must be refused, not read from a null pointer.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"%1", 0, 0, buf, 64, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(FormatMessage, AllocatedBufferAndLineWidth) {
  LPWSTR text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer parameter is really the address of a pointer
  // that receives the new block, hence the cast. The caller owns the block and releases it with
  // LocalFree.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                                 ERROR_FILE_NOT_FOUND, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(n, 44u);
  EXPECT_EQ(std::u16string(text), u"The system cannot find the file specified.\r\n");
  // LocalSize counts bytes: 44 characters and the null need at least 90.
  EXPECT_GE(LocalSize(text), (n + 1) * sizeof(WCHAR));
  EXPECT_EQ(LocalFree(text), nullptr);

  char16_t buf[128];
  // The low byte of the flags is the line width, here 12. "one two" has 7 characters and " three"
  // would make it 13, so the line breaks there; %n breaks regardless of width.
  ASSERT_GT(FormatMessageW(FORMAT_MESSAGE_FROM_STRING | 12, u"one two three four%nfive", 0, 0, buf, 128, nullptr), 0u);
  EXPECT_EQ(std::u16string(buf), u"one two\r\nthree four\r\nfive");
}

TEST(LocalMemory, BlocksKeepTheirSize) {
  HLOCAL block = LocalAlloc(LPTR, 10);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(LocalSize(block), 10u);
  EXPECT_EQ(static_cast<char *>(block)[9], 0);
  // The block may move when it grows, so the returned handle replaces the old one. LMEM_ZEROINIT
  // covers the added bytes, of which index 99 is the last.
  block = LocalReAlloc(block, 100, LMEM_ZEROINIT);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(LocalSize(block), 100u);
  EXPECT_EQ(static_cast<char *>(block)[99], 0);
  EXPECT_EQ(LocalFree(block), nullptr);
  EXPECT_EQ(LocalFree(nullptr), nullptr);

  // GHND asks for a movable block, so its handle is not an address; GlobalLock gives the pointer,
  // to be used until GlobalUnlock.
  HGLOBAL global = GlobalAlloc(GHND, 4);
  ASSERT_NE(global, nullptr);
  void *p = GlobalLock(global);
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "abc", 4);
  GlobalUnlock(global);
  EXPECT_EQ(GlobalSize(global), 4u);
  EXPECT_EQ(GlobalFree(global), nullptr);
}

}  // namespace
