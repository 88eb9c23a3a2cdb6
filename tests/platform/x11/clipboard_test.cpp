// The clipboard with other X programs, with xclip as the other program: our text and files
// read there, theirs read here; large data goes by INCR; foreign file lists keep only local files.
#include "xserver.h"

#include <cstdio>

#include "support/test_env.h"
#include <win32/clipboard.h>
#include <win32/heap.h>
#include <win32/shellapi.h>

namespace qvtest::x11 {
namespace {

// Each test puts data on one side and reads it on the other. Put and PutText own the clipboard for
// window_ and Xclip reads it, or Xclip owns the selection and GetText or GetFiles reads it.
class Clipboard : public XServerTest {
 protected:
  void SetUp() override {
    XServerTest::SetUp();
    // A skip or failed assertion in the base SetUp returns only from that function, so it must be
    // checked here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    xclip_ = access("/usr/bin/xclip", X_OK) == 0;
    if (!xclip_) GTEST_SKIP() << "xclip is not installed (package xclip): the clipboard exchange is not tested";
  }

  // Runs xclip with the arguments and the input; its output.
  std::string Xclip(const std::string &args, const std::string &input = {}) {
    std::string command = "DISPLAY=" + display_ + " xclip -selection clipboard " + args;
    // Input decides the direction. With input, xclip takes over the selection and the result is
    // empty; without it, xclip's output is returned. An empty text therefore cannot be handed over
    // this way.
    if (!input.empty()) {
      std::string file = (HomeFolder("x11") / "xclip-input").string();
      FILE *f = std::fopen(file.c_str(), "wb");
      std::fwrite(input.data(), 1, input.size(), f);
      std::fclose(f);
      command += " < " + file + " 2>/dev/null";
      // After taking input, xclip stays in the background to serve the selection. system waits
      // only for the shell, while reading a pipe to its end could wait for that background
      // process.
      int rc = std::system(command.c_str());
      std::remove(file.c_str());
      EXPECT_EQ(rc, 0);
      return {};
    }
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    char buffer[65536];
    // Appends by the count read, so null bytes in the output are kept.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
    return out;
  }

  // Once SetClipboardData succeeds the block belongs to the clipboard, so it is not freed here. A
  // failed ASSERT leaves only this helper; the calling test runs on.
  void Put(UINT format, const void *bytes, size_t size) {
    // SetClipboardData wants a movable block, which has to be locked to get its address.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(block), bytes, size);
    GlobalUnlock(block);
    ASSERT_TRUE(OpenClipboard(window_));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(SetClipboardData(format, block));
    ASSERT_TRUE(CloseClipboard());
  }

  // The size counts the closing null: two characters make (2 + 1) * 2 = 6 bytes.
  void PutText(const std::u16string &text) { Put(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * 2); }

  // The text is empty when the clipboard has none. It is copied before CloseClipboard because the
  // handle stays the clipboard's own and must be neither freed nor used later.
  std::u16string GetText() {
    EXPECT_TRUE(OpenClipboard(window_));
    std::u16string text;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
      text = static_cast<const char16_t *>(GlobalLock(h));
      GlobalUnlock(h);
    }
    CloseClipboard();
    return text;
  }

  std::vector<std::u16string> GetFiles() {
    EXPECT_TRUE(OpenClipboard(window_));
    std::vector<std::u16string> files;
    if (HANDLE h = GetClipboardData(CF_HDROP)) {
      // The index 0xFFFFFFFF asks for the number of files instead of a name.
      UINT count = DragQueryFileW(static_cast<HDROP>(h), 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        char16_t name[1024];
        DragQueryFileW(static_cast<HDROP>(h), i, name, 1024);
        files.push_back(name);
      }
    }
    CloseClipboard();
    return files;
  }

  HWND window_ = CreateWindowExW(0, u"Static", u"Clipboard", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  bool xclip_ = false;
};

TEST_F(Clipboard, OurTextIsReadByAnotherProgram) {
  PutText(u"Grüße\r\nzweite Zeile 😀");
  // The CR LF of the Windows text leaves as a plain LF, and the emoji, a surrogate pair here, as
  // one UTF-8 sequence.
  EXPECT_EQ(Xclip("-o -target UTF8_STRING"), "Grüße\nzweite Zeile 😀");
  std::string targets = Xclip("-o -target TARGETS");
  EXPECT_NE(targets.find("text/plain;charset=utf-8"), std::string::npos) << targets;
  EXPECT_EQ(targets.find("text/uri-list"), std::string::npos) << targets;
}

TEST_F(Clipboard, LargeTextGoesInPieces) {
  std::u16string text(3u << 20, u'x');  // 3 MB of UTF-8: more than one request holds
  // Every 1000th character is a digit counting 0 to 9 in turn, so 12000 holds '2'. A piece lost,
  // repeated or swapped can then show up in the comparison, which a run of equal letters would
  // hide.
  for (size_t i = 0; i < text.size(); i += 1000) text[i] = u'0' + static_cast<char16_t>(i / 1000 % 10);
  PutText(text);
  std::string read = Xclip("-o -target UTF8_STRING");
  // All characters are ASCII, so bytes there and UTF-16 units here match one to one.
  ASSERT_EQ(read.size(), text.size());
  EXPECT_TRUE(std::equal(read.begin(), read.end(), text.begin()));
}

TEST_F(Clipboard, OurFilesAreOfferedAsUriLists) {
  std::u16string names = u"/tmp/a b/ä.txt";
  // The nulls are added one by one, since a literal would end at its first null. Each name ends
  // with one, and another ends the list.
  names += u'\0';
  names += u"/srv/plain";
  names += u'\0';
  names += u'\0';
  std::vector<BYTE> block(sizeof(DROPFILES) + names.size() * 2);
  DROPFILES head{};
  // pFiles is the byte offset from the start of the block to the names, which follow the header
  // directly.
  head.pFiles = sizeof head;
  head.fWide = TRUE;
  std::memcpy(block.data(), &head, sizeof head);
  std::memcpy(block.data() + sizeof head, names.data(), names.size() * 2);
  Put(CF_HDROP, block.data(), block.size());
  // Both forms escape the space and the two UTF-8 bytes of ä but keep the slashes. The URI list
  // ends each line with CR LF; the other form starts with the action and has no line end after the
  // last file.
  EXPECT_EQ(Xclip("-o -target text/uri-list"), "file:///tmp/a%20b/%C3%A4.txt\r\nfile:///srv/plain\r\n");
  EXPECT_EQ(Xclip("-o -target x-special/gnome-copied-files"), "copy\nfile:///tmp/a%20b/%C3%A4.txt\nfile:///srv/plain");
}

TEST_F(Clipboard, AnotherProgramsTextIsReadHere) {
  Xclip("-i", "from xclip\nline 2");
  // Reads again until the text is there, because the other program's ownership reaches us only as
  // messages are taken. The LF arrives as CR LF.
  EXPECT_TRUE(PumpUntil([&] { return GetText() == u"from xclip\r\nline 2"; }));
  // Without line ends the size stays the same, and it cannot be mistaken for the short text before
  // it.
  std::string large(400000, 'y');
  Xclip("-i", large);
  EXPECT_TRUE(PumpUntil([&] { return GetText().size() == large.size(); }));
}

TEST_F(Clipboard, AnotherProgramsFilesKeepOnlyLocalOnes) {
  // The lines end in both CR LF and LF. Only the empty host and localhost count as local; the
  // comment, the http address, the other host and the name with an encoded null are dropped.
  Xclip("-i -target text/uri-list",
        "# a comment\nfile:///home/u/r%C3%A9sum%C3%A9.pdf\r\nhttp://example.com/x\nfile://elsewhere/etc/passwd\n"
        "file:///bad%00name\nfile://localhost/srv/ok\n");
  std::vector<std::u16string> files;
  // The condition stores what it read, so the list compared below is the one that ended the wait.
  EXPECT_TRUE(PumpUntil([&] { return !(files = GetFiles()).empty(); }));
  EXPECT_EQ(files, (std::vector<std::u16string>{u"/home/u/résumé.pdf", u"/srv/ok"}));
}

}  // namespace
}  // namespace qvtest::x11
