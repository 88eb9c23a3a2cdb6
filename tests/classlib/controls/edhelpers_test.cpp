// Helpers of the editor's panes: paths and text search, font descriptions and system fonts,
// the property texts, the text view's run search, another process's command line, and the
// check list filled five into three rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <win32/qvtest.h>
#include <win32/registry.h>
#include <win32/win32.h>

#include "controls.h"
#include "windows/checklist.h"
#include "windows/filehelpers.h"
#include "windows/fontdesc.h"
#include "windows/viewhelpers.h"

namespace {
using namespace controltest;

// Checks the pane helpers one by one, the pure ones with tables of inputs and expected results,
// the others against the system they work on: GDI fonts, a registry key, a child process and a
// list control. The tests do not depend on each other. Those that change something outside the
// program undo it: the font fixture deletes its registry key before and after each test, and the
// process test ends its child.
TEST(PathParts, ExtensionsAndFileNames) {
  const struct {
    const char16_t *path, *extension, *name;
  } cases[] = {
      {u"C:\\a.b\\file", u"", u"file"},        {u"doc.final.rtf", u"rtf", u"doc.final.rtf"},
      {u"/x/y/report.csv", u"csv", u"report.csv"}, {u"name", u"", u"name"},
      {u"folder\\", u"", u""},
  };
  for (const auto &c : cases) {
    // The failure message copies three characters of the path, so every path in the table needs at
    // least that many.
    EXPECT_EQ(std::u16string(FindExtension(c.path)), c.extension) << std::string(c.path, c.path + 3);
    EXPECT_EQ(std::u16string(GetFileNamePart(c.path)), c.name);
  }
  EXPECT_EQ(std::u16string(GetFileNamePart(nullptr)), u"");
}

// Null and empty parts count the same, and a separator stands only between parts that are there.
// In the fourth row folder and name are empty, so the extension follows the sub-folder directly:
// "sub.ext".
TEST(PathParts, BuildPathLeavesOutEmptyParts) {
  const struct {
    const char16_t *folder, *sub, *name, *extension, *expected;
  } cases[] = {
      {nullptr, nullptr, u"name", u"txt", u"name.txt"},
      {u"/home/u", u"sub", u"name", u"txt", u"/home/u/sub/name.txt"},
      {u"/home/u", u"", u"name", nullptr, u"/home/u/name"},
      {u"", u"sub", u"", u"ext", u"sub.ext"},
      {nullptr, nullptr, nullptr, nullptr, u""},
  };
  for (const auto &c : cases) {
    String out;
    EXPECT_EQ(std::u16string(BuildPath(c.folder, c.sub, c.name, c.extension, out)), c.expected);
  }
}

// The arguments are the text sought, its length, the start index, the text searched and its end
// index. The result is an index from the start of the text, not from the start index; the end
// index itself means not found.
TEST(TextSearch, WcsFindNLooksOnlyWhereTheTextFits) {
  const WCHAR *s = u"abcabcab";
  EXPECT_EQ(WcsFindN(u"bc", 2, 0, s, 8), 1);
  EXPECT_EQ(WcsFindN(u"bc", 2, 2, s, 8), 4);
  EXPECT_EQ(WcsFindN(u"ab", 2, 4, s, 8), 6);
  EXPECT_EQ(WcsFindN(u"ab", 2, 4, s, 7), 7);  // would end past the end index
  EXPECT_EQ(WcsFindN(u"xy", 2, 0, s, 8), 8);
}

TEST(FontDesc, FactorStyleBitsAndReset) {
  const struct {
    LONG height;
    double factor;
    DWORD style;
    LONG madeHeight, weight;
    BYTE italic, underline;
  } rows[] = {
      {-13, 1.5, 0, -19, FW_NORMAL, 0, 0},
      {-13, 1.0, FONTDESC_BOLD, -13, FW_BOLD, 0, 0},
      {20, 0.5, FONTDESC_ITALIC | FONTDESC_UNDERLINE, 10, FW_NORMAL, 1, 1},
      {-11, 2.3, FONTDESC_BOLD | FONTDESC_ITALIC, -25, FW_BOLD, 1, 0},
  };
  for (const auto &row : rows) {
    CFontDesc desc;
    desc.logFont.lfHeight = row.height;
    desc.factor = row.factor;
    desc.style = row.style;
    HFONT font = desc.GetFont();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(desc.GetFont(), font);  // made once
    LOGFONTW made{};
    GetObjectW(font, sizeof made, &made);
    EXPECT_EQ(made.lfHeight, row.madeHeight);
    EXPECT_EQ(made.lfWeight, row.weight);
    EXPECT_EQ(made.lfItalic, row.italic);
    EXPECT_EQ(made.lfUnderline, row.underline);
    EXPECT_EQ(desc.logFont.lfHeight, row.height);  // the description keeps its own height
  }
  CFontDesc desc;
  desc.style = FONTDESC_BOLD;
  desc.factor = 3;
  // Makes the font, so that Reset has one to let go of and the null check below means something.
  desc.GetFont();
  desc.Reset();
  EXPECT_EQ(desc.font, nullptr);
  EXPECT_EQ(desc.style, 0u);
  EXPECT_EQ(desc.factor, 1.0);
  LOGFONTW stock{};
  GetObjectW(GetStockObject(ANSI_VAR_FONT), sizeof stock, &stock);
  // Reset goes back to the stock ANSI_VAR_FONT. The comparison is byte by byte, so the unused end
  // of the face name must match as well.
  EXPECT_EQ(std::memcmp(&stock, &desc.logFont, sizeof stock), 0);
  HFONT other = CreateFontW(-30, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"Arial");
  // The result is the number of bytes GetObjectW copies for a font, the full LOGFONTW.
  EXPECT_EQ(desc.SetFromFont(other), int(sizeof(LOGFONTW)));
  EXPECT_EQ(desc.logFont.lfHeight, -30);
  HGDIOBJ held = other;
  // Takes the address of the handle, so that it can set it to null and a second call finds nothing
  // to delete.
  ReleaseGdiObject(&held);
  EXPECT_EQ(held, nullptr);
  ReleaseGdiObject(&held);  // nothing held: nothing happens
}

// Keeps the user's StatusFont value under test control. SetUp deletes the whole WindowMetrics key,
// so a test that stores nothing runs without it, and TearDown does the same to leave no stored
// font for the next test.
class SystemFont : public ::testing::Test {
 protected:
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, u"Control Panel\\Desktop\\WindowMetrics"); }
  void TearDown() override { SetUp(); }
  void Store(LONG weight) {
    LOGFONTW font{};
    font.lfHeight = -15;
    font.lfWeight = weight;
    // Twelve bytes are the five characters of the name and the closing zero, two bytes each.
    std::memcpy(font.lfFaceName, u"Arial", 12);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Control Panel\\Desktop\\WindowMetrics", &key), 0);
    // The value is the plain LOGFONTW record as binary data.
    RegSetValueExW(key, u"StatusFont", 0, REG_BINARY, reinterpret_cast<const BYTE *>(&font), sizeof font);
    RegCloseKey(key);
  }
  static LOGFONTW Read(HFONT font) {
    LOGFONTW made{};
    GetObjectW(font, sizeof made, &made);
    return made;
  }
};

TEST_F(SystemFont, WithoutTheMetricsFontNoneIsMade) {
  // Starts as a non-null value, so that the null below proves the call cleared it and did not just
  // leave it alone.
  HFONT font = reinterpret_cast<HFONT>(1);
  EXPECT_EQ(CreateSystemFont(&font, 1, FALSE, FALSE), nullptr);
  EXPECT_EQ(font, nullptr);
}

TEST_F(SystemFont, BoldToggleAndUnderline) {
  const struct {
    LONG stored;
    BOOL toggle, underline;
    LONG weight;
  } rows[] = {{FW_BOLD, TRUE, FALSE, FW_EXTRABOLD}, {FW_NORMAL, TRUE, TRUE, FW_BOLD}, {FW_NORMAL, FALSE, TRUE, FW_NORMAL}};
  for (const auto &row : rows) {
    Store(row.stored);
    HFONT font = nullptr;
    ASSERT_NE(CreateSystemFont(&font, 1, row.toggle, row.underline), nullptr);
    LOGFONTW made = Read(font);
    EXPECT_EQ(made.lfWeight, row.weight);
    EXPECT_EQ(made.lfUnderline, row.underline ? 1 : 0);
    EXPECT_EQ(made.lfHeight, -15);
    DeleteObject(font);
  }
}

TEST(PropertyTexts, KindsBuffersAndSizes) {
  CPropertyTexts texts(u"first", u"second text");
  WCHAR buffer[32];
  // The size goes in as the buffer's room in characters and comes out as the text's length without
  // the zero, here 5.
  ULONG size = 32;
  EXPECT_EQ(texts.GetPropertyText(1, buffer, &size), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"first");
  EXPECT_EQ(size, 5u);
  // The text has 11 characters and needs 12 with its zero. On failure the size comes back as that
  // need, so the same variable serves for the second try at once.
  size = 11;
  EXPECT_EQ(texts.GetPropertyText(4, buffer, &size), TYPE_E_BUFFERTOOSMALL);  // no room for the zero
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(texts.GetPropertyText(4, buffer, &size), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"second text");
  // Kinds 1 and 4 have a text here; kind 2 is refused even with a good buffer and size.
  EXPECT_EQ(texts.GetPropertyText(2, buffer, &size), E_INVALIDARG);
  EXPECT_EQ(texts.GetPropertyText(1, nullptr, &size), E_POINTER);
  EXPECT_EQ(texts.GetPropertyText(1, buffer, nullptr), E_POINTER);
}

TEST(TextRuns, NeighboursOfKindOne) {
  // Each run is start, length and kind, and the starts follow on without gaps: 0, 3, 5, 9, 10.
  const TEXT_RUN runs[] = {{0, 3, 1}, {3, 2, 0}, {5, 4, 1}, {9, 1, 0}, {10, 5, 0}};
  const struct {
    // Before is the end of the nearest earlier run of kind 1, or 0 without one; after is the start
    // of the next, or the limit of 20. From 3 that gives 0 + 3 = 3 and 5. Positions 4 and 50 start
    // no run, so both results are the position itself.
    int position, before, after;
  } rows[] = {{3, 3, 5}, {9, 9, 20}, {0, 0, 5}, {10, 9, 20}, {4, 4, 4}, {50, 50, 50}};
  for (const auto &row : rows) {
    int before = -1, after = -1;
    FindKindOneNeighbours(runs, 5, row.position, 20, &before, &after);
    EXPECT_EQ(before, row.before) << row.position;
    EXPECT_EQ(after, row.after) << row.position;
  }
}

TEST(ProcessCommandLine, OfAChildAndOfAMissingProcess) {
  // A string object rather than a literal, because CreateProcessW may write into the command line.
  // The exit after the sleep keeps a shell that replaces itself with its last command from doing
  // so, which would change the line read.
  std::u16string line = u"sh -c \"sleep 30 >/dev/null 2>&1; exit 0\" \"two words\"";
  STARTUPINFOW startup{};
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  // Leaves out the program name, which may be shown in another form, such as with its path.
  const std::u16string tail = u" -c \"sleep 30 >/dev/null 2>&1; exit 0\" \"two words\"";
  std::u16string seen;
  // Tries up to 200 times with 10 ms between, about two seconds, since the new process may not
  // show its own command line at once.
  for (int i = 0; i < 200; ++i) {  // until the child runs its program
    String text;
    seen = ReadProcessCommandLine(info.dwProcessId, text);
    if (seen.size() > tail.size() && seen.substr(seen.size() - tail.size()) == tail) break;
    Sleep(10);
  }
  EXPECT_GT(seen.size(), tail.size());
  // The condition keeps the subtraction from wrapping round when the text read is shorter than the
  // tail; the whole text is then shown in the failure.
  EXPECT_EQ(seen.substr(seen.size() > tail.size() ? seen.size() - tail.size() : 0), tail);
  // The child would sleep on for up to 30 seconds, so it is ended and waited for before both
  // handles are closed.
  TerminateProcess(info.hProcess, 1);
  WaitForSingleObject(info.hProcess, 20000);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  String text;
  EXPECT_EQ(std::u16string(ReadProcessCommandLine(0, text)), u"");
  EXPECT_EQ(std::u16string(ReadProcessCommandLine(0x7FFFFFF0, text)), u"");
}

TEST(CheckList, FiveRowsIntoThree) {
  CPanel panel;
  HWND list = panel.AddList(LVS_REPORT);
  const WCHAR *const five[] = {u"a", u"b", u"c", u"d", u"e"};
  const DWORD states[] = {1, 0, 1, 0, 1};
  ListViewInitCheckList(list, five, states, 5, u"Title");
  ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 5);
  EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 0);
  EXPECT_FALSE(GetWindowLongW(list, GWL_STYLE) & LVS_NOCOLUMNHEADER);
  RECT client{};
  GetClientRect(list, &client);
  // With a title and no width given, the column fills the client area less the room for a vertical
  // scroll bar.
  EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), client.right - GetSystemMetrics(SM_CXVSCROLL));
  const WCHAR *const three[] = {u"x", u"y", u"z"};
  const DWORD others[] = {0, 1, 0};
  // Refills the same list with fewer rows, no title and a fixed width: two rows must go, the
  // header must hide and the column must be 80 wide.
  ListViewFillCheckList(list, three, others, 3, nullptr, 80);
  ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_TRUE(GetWindowLongW(list, GWL_STYLE) & LVS_NOCOLUMNHEADER);
  EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), 80);
  for (int i = 0; i < 3; ++i) {
    LVITEMW item{};
    item.mask = LVIF_PARAM | LVIF_STATE;
    item.iItem = i;
    item.stateMask = LVIS_STATEIMAGEMASK | LVIS_SELECTED;
    SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    // Each row carries its own index as its data, also after the refill.
    EXPECT_EQ(item.lParam, i);
    // State 0 shows as image 1 and state 1 as image 2, so row 1 alone is checked.
    EXPECT_EQ((item.state & LVIS_STATEIMAGEMASK) >> 12, others[i] + 1);
    EXPECT_FALSE(item.state & LVIS_SELECTED);  // the refill clears the selection
  }
}

}  // namespace
