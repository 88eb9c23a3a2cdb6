// The clipboard: opening rules, ownership, text formats made from each other, registered
// formats, CF_HDROP, rendering on demand, global memory blocks, and a second process.
#include <cstdio>
#include <thread>
#include <gtest/gtest.h>

#include "recorder.h"

using namespace usertest;

namespace {

// Exercises the clipboard within one thread, across threads and across processes. Block and
// WideBlock build global memory, Put hands it to the clipboard, and the tests reopen the clipboard
// to read it back with Bytes and Formats. Once SetClipboardData succeeds the clipboard owns the
// block, so the caller must not free it. The clipboard is state shared by all tests, so one that
// opens it also closes it again before it ends.
HGLOBAL Block(const void *data, size_t size, UINT flags = GMEM_MOVEABLE) {
  HGLOBAL h = GlobalAlloc(flags, size);
  std::memcpy(GlobalLock(h), data, size);
  GlobalUnlock(h);
  return h;
}

// The extra unit carries the terminating null that text formats need: "one" takes 4 units, or 8
// bytes.
HGLOBAL WideBlock(const std::u16string &text) { return Block(text.c_str(), (text.size() + 1) * sizeof(WCHAR)); }

// Emptying has to come between opening and setting, since it drops the old data and makes the
// opening window the owner. A failed ASSERT leaves only this helper, and the calling test goes on.
void Put(UINT format, HGLOBAL data, HWND owner = nullptr) {
  ASSERT_TRUE(OpenClipboard(owner));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_EQ(SetClipboardData(format, data), data);
  ASSERT_TRUE(CloseClipboard());
}

// The length comes from GlobalSize and not from a terminator, so embedded and trailing nulls are
// part of the result.
std::string Bytes(HANDLE h) {
  const char *p = static_cast<const char *>(GlobalLock(h));
  std::string s(p, GlobalSize(h));
  GlobalUnlock(h);
  return s;
}

// Each format found is passed back to get the next, and 0 ends the walk. The clipboard must be
// open, or the list comes back empty.
std::vector<UINT> Formats() {
  std::vector<UINT> out;
  for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) out.push_back(f);
  return out;
}

// The command goes through the shell, so callers quote their own arguments. The status is what
// pclose returns, where 0 means the peer exited with 0; it stays untouched if the pipe cannot be
// opened.
std::string RunPeer(const std::string &arguments, int *status = nullptr) {
  std::string command = std::string("'") + QV_CLIPBOARD_PEER + "' " + arguments;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return "<no peer>";
  std::string out;
  char buffer[256];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  int rc = pclose(pipe);
  if (status) *status = rc;
  return out;
}

TEST(Clipboard, UnicodeTextGivesAnsiOemAndLocale) {
  Put(CF_UNICODETEXT, WideBlock(u"Gr\u00FC\u00DFe \u20AC"));
  ASSERT_TRUE(OpenClipboard(nullptr));
  // Only the Unicode text was put there. The other three formats are derived from it and are
  // listed after it.
  EXPECT_EQ(Formats(), (std::vector<UINT>{CF_UNICODETEXT, CF_LOCALE, CF_TEXT, CF_OEMTEXT}));
  EXPECT_EQ(CountClipboardFormats(), 4);
  // Seven characters and the null make 8 bytes. The literal is split before the "e" because the
  // compiler would otherwise read it as another digit of the hex escape.
  EXPECT_EQ(Bytes(GetClipboardData(CF_TEXT)), std::string("Gr\xFC\xDF" "e \x80", 8));
  EXPECT_EQ(Bytes(GetClipboardData(CF_OEMTEXT)).substr(0, 4), "Gr\x81\xE1");
  HANDLE locale = GetClipboardData(CF_LOCALE);
  ASSERT_NE(locale, nullptr);
  EXPECT_EQ(GlobalSize(locale), sizeof(LCID));
  EXPECT_EQ(GetClipboardData(CF_HDROP), nullptr);
  EXPECT_TRUE(CloseClipboard());
}

TEST(Clipboard, AnsiTextGivesUnicode) {
  const char text[] = "caf\xE9";
  // sizeof counts the null, so 5 bytes go in and 5 wide characters are expected back.
  Put(CF_TEXT, Block(text, sizeof text));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE h = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(std::u16string(static_cast<const WCHAR *>(GlobalLock(h))), u"caf\u00E9");
  EXPECT_EQ(GlobalSize(h), 5 * sizeof(WCHAR));
  EXPECT_EQ(Formats().front(), static_cast<UINT>(CF_TEXT));
  CloseClipboard();
}

TEST(Clipboard, OpenedByOneThreadAtATime) {
  // Clears the last error so that the code checked below must come from the refused call.
  SetLastError(0);
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
  EXPECT_FALSE(CloseClipboard());
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_EQ(EnumClipboardFormats(0), 0u);
  HWND w = MakeTop(WS_POPUP);
  ASSERT_TRUE(OpenClipboard(w));
  EXPECT_EQ(GetOpenClipboardWindow(), w);
  // Starts as TRUE so that the check fails unless the thread's own attempt was refused.
  BOOL other = TRUE;
  DWORD error = 0;
  std::thread([&] {
    other = OpenClipboard(nullptr);
    error = GetLastError();
    // A refused SetClipboardData does not take the block, so here the thread still has to free it.
    HGLOBAL h = WideBlock(u"x");
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, h), nullptr);
    GlobalFree(h);
  }).join();
  EXPECT_FALSE(other);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
  DestroyWindow(w);
}

TEST(Clipboard, EmptyingTellsThePreviousOwner) {
  HWND first = MakeTop(WS_POPUP), second = MakeTop(WS_POPUP);
  DWORD before = GetClipboardSequenceNumber();
  Put(CF_UNICODETEXT, WideBlock(u"one"), first);
  EXPECT_EQ(GetClipboardOwner(), first);
  EXPECT_GT(GetClipboardSequenceNumber(), before);
  // Cleared between the two Puts, so the WM_DESTROYCLIPBOARD found below must come from the second
  // one emptying the clipboard.
  Log().clear();
  Put(CF_UNICODETEXT, WideBlock(u"two"), second);
  EXPECT_EQ(Messages({WM_DESTROYCLIPBOARD}, first), (std::vector<UINT>{WM_DESTROYCLIPBOARD}));
  EXPECT_EQ(GetClipboardOwner(), second);
  DestroyWindow(first);
  DestroyWindow(second);
}

TEST(Clipboard, RegisteredFormatsAndDropFiles) {
  UINT format = RegisterClipboardFormatW(u"Quorvix Segment");
  // Registered formats start at 0xC000. Names match without regard to case, and the spelling
  // registered first is the one returned.
  EXPECT_GE(format, 0xC000u);
  EXPECT_EQ(RegisterClipboardFormatW(u"quorvix segment"), format);
  WCHAR name[64] = {};
  EXPECT_EQ(GetClipboardFormatNameW(format, name, 64), 15);
  EXPECT_EQ(std::u16string(name), u"Quorvix Segment");
  // Predefined formats have no registered name, so the length is 0.
  EXPECT_EQ(GetClipboardFormatNameW(CF_TEXT, name, 64), 0);

  // A drop list ends each path with a null and the whole list with one more. The nulls are
  // appended one by one because building a string from a literal stops at the first null.
  std::u16string files = u"/data/a.xlf";
  files += u'\0';
  files += u"/data/b.xlf";
  files += u'\0';
  files += u'\0';
  std::string drop(sizeof(DROPFILES), '\0');
  // The first field is the offset from the start of the block to the paths, which here follow the
  // header directly. The final TRUE marks them as wide characters.
  DROPFILES head{sizeof(DROPFILES), {0, 0}, FALSE, TRUE};
  std::memcpy(drop.data(), &head, sizeof head);
  drop.append(reinterpret_cast<const char *>(files.data()), files.size() * sizeof(WCHAR));
  // The zero in the middle shows that custom data is kept by size and not cut like text.
  const char custom[] = {1, 2, 3, 0, 5};

  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(format, Block(custom, sizeof custom));
  SetClipboardData(CF_HDROP, Block(drop.data(), drop.size()));
  CloseClipboard();
  EXPECT_TRUE(IsClipboardFormatAvailable(format));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  // The formats are tried in array order. No text is present, so the second entry wins.
  UINT wanted[] = {CF_UNICODETEXT, CF_HDROP};
  EXPECT_EQ(GetPriorityClipboardFormat(wanted, 2), CF_HDROP);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(Bytes(GetClipboardData(format)), std::string(custom, sizeof custom));
  EXPECT_EQ(Bytes(GetClipboardData(CF_HDROP)), drop);
  EXPECT_EQ(Formats(), (std::vector<UINT>{format, CF_HDROP}));
  CloseClipboard();
}

// Supplies the promised text when a reader asks for it. It does not open the clipboard, because
// the reader already holds it open while this message is handled.
LRESULT CALLBACK Renderer(HWND, UINT m, WPARAM w, LPARAM, bool *handled) {
  if (m != WM_RENDERFORMAT || w != CF_UNICODETEXT) return 0;
  *handled = true;
  SetClipboardData(CF_UNICODETEXT, WideBlock(u"rendered"));
  return 0;
}

TEST(Clipboard, DelayedFormatsAreRenderedByTheOwner) {
  HWND owner = MakeTop(WS_POPUP);
  SetTap(Renderer);
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  // Null data only promises the format, so a null result is expected here and is no sign of
  // failure.
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, nullptr), nullptr);
  CloseClipboard();
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE h = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(std::u16string(static_cast<const WCHAR *>(GlobalLock(h))), u"rendered");
  CloseClipboard();
  // The tap outlives the test unless removed, and would go on answering for other windows.
  SetTap(nullptr);
  DestroyWindow(owner);
}

TEST(Clipboard, GlobalBlocks) {
  HGLOBAL zero = GlobalAlloc(GHND | GMEM_SHARE, 64);
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(GlobalSize(zero), 64u);
  auto *p = static_cast<BYTE *>(GlobalLock(zero));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::count(p, p + 64, 0), 64);
  p[63] = 7;
  GlobalUnlock(zero);
  // The block may get a new handle, so only the returned one is used from here on. The old bytes
  // are kept, as the 7 at index 63 shows, and just the added 64 are zeroed.
  HGLOBAL grown = GlobalReAlloc(zero, 128, GMEM_MOVEABLE | GMEM_ZEROINIT);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(GlobalSize(grown), 128u);
  p = static_cast<BYTE *>(GlobalLock(grown));
  EXPECT_EQ(p[63], 7);
  EXPECT_EQ(std::count(p + 64, p + 128, 0), 64);
  GlobalUnlock(grown);
  EXPECT_EQ(GlobalFree(grown), nullptr);
  HGLOBAL fixed = GlobalAlloc(GPTR, 3);
  // For fixed memory the handle is itself the address.
  EXPECT_EQ(GlobalLock(fixed), fixed);
  EXPECT_EQ(GlobalSize(fixed), 3u);
  GlobalFree(fixed);
}

TEST(Clipboard, SharedWithAnotherProcess) {
  HWND owner = MakeTop(WS_POPUP);
  ASSERT_TRUE(AddClipboardFormatListener(owner));
  Put(CF_UNICODETEXT, WideBlock(u"from the first process \u00E9"), owner);
  int status = -1;
  // The peer prints CF_TEXT, so the accented letter arrives as the single byte E9.
  EXPECT_EQ(RunPeer("get", &status), "from the first process \xE9");
  EXPECT_EQ(status, 0);

  // Delivers and discards what this process's own Put caused, so the counts at the end cover the
  // peer's change alone.
  qvtest::ui::Pump();
  Log().clear();
  RunPeer("put 'from the second process \xC3\xBC'", &status);  // UTF-8 argument
  EXPECT_EQ(status, 0);
  EXPECT_EQ(GetClipboardOwner(), nullptr);  // owned by a window of the other process
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE h = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(std::u16string(static_cast<const WCHAR *>(GlobalLock(h))), u"from the second process \u00FC");
  CloseClipboard();

  // The change arrives through the broadcast channel: the old owner hears that it lost the clipboard.
  for (int i = 0; i < 500 && Messages({WM_DESTROYCLIPBOARD, WM_CLIPBOARDUPDATE}, owner).size() < 2; ++i) {
    // Waits in 10 ms steps, at most 500 of them, so a lost notice fails the counts below after
    // about five seconds instead of hanging.
    Sleep(10);
    qvtest::ui::Pump();
  }
  EXPECT_EQ(Messages({WM_DESTROYCLIPBOARD}, owner).size(), 1u);
  EXPECT_EQ(Messages({WM_CLIPBOARDUPDATE}, owner).size(), 1u);
  RemoveClipboardFormatListener(owner);
  DestroyWindow(owner);
}

}  // namespace
