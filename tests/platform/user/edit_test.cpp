// The Edit control: keys to text, selection and caret; lines of multi-line text; undo and
// redo; the clipboard commands; notifications; dialog codes and colours; mouse selection.
#include <cstdlib>
#include <gtest/gtest.h>

#include "gdi/surface_dc.h"
#include "recorder.h"
#include "support/test_env.h"

using namespace usertest;

namespace {

// The id shared by the test controls; Notifications picks out their messages by it.
constexpr int kId = 7;

// The length leaves out the terminator, so the buffer gets one more place and is then cut to the
// count really copied.
std::u16string TextOf(HWND e) {
  std::u16string s(static_cast<size_t>(GetWindowTextLengthW(e)) + 1, u'\0');
  s.resize(static_cast<size_t>(GetWindowTextW(e, s.data(), static_cast<int>(s.size()))));
  return s;
}

// Reads both ends through pointers, because the packed return value has just 16 bits for each. The
// start is the smaller offset, whichever way the selection was made.
std::pair<DWORD, DWORD> SelOf(HWND e) {
  DWORD start = 0, end = 0;
  SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return {start, end};
}

// Two different markers tell a clipboard that could not be opened from one that holds no text.
std::u16string ClipboardText() {
  if (!OpenClipboard(nullptr)) return u"<not open>";
  std::u16string text = u"<none>";
  // The block belongs to the clipboard, so the text is copied before the clipboard closes and the
  // handle is not freed.
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) text = static_cast<const WCHAR *>(GlobalLock(h));
  CloseClipboard();
  return text;
}

// Replaces the clipboard's contents with the text. The block must be movable, and after
// SetClipboardData it belongs to the clipboard. A failed ASSERT leaves this helper but not the
// test that called it.
void PutClipboardText(const std::u16string &text) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(WCHAR));
  std::memcpy(GlobalLock(h), text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  GlobalUnlock(h);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, h);
  CloseClipboard();
}

// The EN_* codes the parent was told of, in order.
std::vector<WORD> Notifications(HWND parent) {
  // The log is read from its last clearing on, so a test clears it before the step it wants to
  // examine.
  std::vector<WORD> out;
  for (const Seen &s : Log())
    if (s.hwnd == parent && s.message == WM_COMMAND && LOWORD(s.wParam) == kId) out.push_back(HIWORD(s.wParam));
  return out;
}

// Gives the tests a top-level parent and makes Edit controls in it. Controls that a test leaves
// behind go with the parent when TearDown destroys it.
class EditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::ui::UseTestClock();
    top_ = MakeTop(WS_POPUP | WS_VISIBLE, {100, 100, 500, 400});
  }
  void TearDown() override {
    SetTap(nullptr);
    DestroyWindow(top_);
  }

  // Makes a control ready for typing. The rectangle is in the parent's client coordinates and its
  // right and bottom edges become a width and height. A later call moves the focus to the new
  // control, so a test with several must mind which one gets the keys.
  HWND Make(DWORD style, const char16_t *text = u"", RECT r = {10, 10, 250, 40}) {
    HWND e = CreateWindowExW(0, u"Edit", text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                             r.bottom - r.top, top_, reinterpret_cast<HMENU>(static_cast<intptr_t>(kId)), nullptr,
                             nullptr);
    // A fixed stock font, so that measurements made with the same font elsewhere agree with the
    // control's layout.
    SendMessageW(e, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    SetFocus(e);
    qvtest::ui::Pump();
    // Creation and focus send notifications of their own. Clearing them lets a test see just what
    // its later actions cause.
    Log().clear();
    return e;
  }

  // The screen point of a character of the control.
  POINT At(HWND e, int index) {
    // The position comes packed as two signed 16-bit halves in client coordinates, negative for
    // text scrolled out to the left. The small offsets move the point off the character's edge, so
    // that a click lands on it.
    LRESULT p = SendMessageW(e, EM_POSFROMCHAR, static_cast<WPARAM>(index), 0);
    POINT pt{static_cast<SHORT>(LOWORD(p)) + 1, static_cast<SHORT>(HIWORD(p)) + 3};
    ClientToScreen(e, &pt);
    return pt;
  }

  HWND top_ = nullptr;
};

// One step of input: text to type when type is set, otherwise a key with its modifiers.
struct Step {
  WORD key = 0;
  bool shift = false, ctrl = false;
  const char16_t *type = nullptr;
};
// These helpers keep the table short: a plain key, with Shift, with Ctrl, with both, and typed
// text.
Step K(WORD key) { return Step{key, false, false, nullptr}; }
Step S(WORD key) { return Step{key, true, false, nullptr}; }
Step C(WORD key) { return Step{key, false, true, nullptr}; }
Step CS(WORD key) { return Step{key, true, true, nullptr}; }
Step T(const char16_t *text) { return Step{0, false, false, text}; }

// One row: the starting text and selection, the steps, and what must come out. Offsets count
// UTF-16 units, so a CR LF pair takes two.
struct KeyCase {
  const char *name;
  DWORD style;
  const char16_t *start;
  int selStart, selEnd;
  std::vector<Step> steps;
  const char16_t *text;
  DWORD wantStart, wantEnd;
};

// The rows give offsets that can be checked by hand. In "Down keeps the column" the second line of
// "ab", CR LF, "ab" starts at 4, so column 1 goes from offset 1 to 5. In "Shift+Left extends
// backwards" two steps from 5 give 3 to 5, with the lower end first.
TEST_F(EditTest, KeysChangeTextSelectionAndCaret) {
  const KeyCase cases[] = {
      {"End then Home", 0, u"hello world", 5, 5, {K(VK_END)}, u"hello world", 11, 11},
      {"Home", 0, u"hello world", 5, 5, {K(VK_HOME)}, u"hello world", 0, 0},
      {"Ctrl+Right by words", 0, u"hello world", 0, 0, {C(VK_RIGHT)}, u"hello world", 6, 6},
      {"Ctrl+Right to the end", 0, u"hello world", 0, 0, {C(VK_RIGHT), C(VK_RIGHT)}, u"hello world", 11, 11},
      {"Ctrl+Left by words", 0, u"hello world", 11, 11, {C(VK_LEFT)}, u"hello world", 6, 6},
      {"Shift+Right extends", 0, u"hello world", 0, 0, {S(VK_RIGHT), S(VK_RIGHT), S(VK_RIGHT)}, u"hello world", 0, 3},
      {"Shift+Left extends backwards", 0, u"hello world", 5, 5, {S(VK_LEFT), S(VK_LEFT)}, u"hello world", 3, 5},
      {"Ctrl+Shift+Left selects a word", 0, u"hello world", 11, 11, {CS(VK_LEFT)}, u"hello world", 6, 11},
      {"Shift+End", 0, u"hello world", 6, 6, {S(VK_END)}, u"hello world", 6, 11},
      {"Left collapses a selection", 0, u"hello world", 2, 5, {K(VK_LEFT)}, u"hello world", 2, 2},
      {"Backspace", 0, u"hello world", 5, 5, {K(VK_BACK)}, u"hell world", 4, 4},
      {"Delete", 0, u"hello world", 0, 0, {K(VK_DELETE)}, u"ello world", 0, 0},
      {"Delete a selection", 0, u"hello world", 0, 6, {K(VK_DELETE)}, u"world", 0, 0},
      {"Typing replaces the selection", 0, u"hello world", 0, 5, {T(u"bye")}, u"bye world", 3, 3},
      {"Ctrl+A selects all", 0, u"hello", 2, 2, {C('A')}, u"hello", 0, 5},
      {"ES_NUMBER refuses letters", ES_NUMBER, u"", 0, 0, {T(u"1a2.")}, u"12", 2, 2},
      {"ES_UPPERCASE", ES_UPPERCASE, u"", 0, 0, {T(u"abc")}, u"ABC", 3, 3},
      {"ES_LOWERCASE", ES_LOWERCASE, u"", 0, 0, {T(u"AbC")}, u"abc", 3, 3},
      {"ES_READONLY refuses typing", ES_READONLY, u"fixed", 5, 5, {T(u"x"), K(VK_BACK)}, u"fixed", 5, 5},
      {"single line ignores Enter", 0, u"ab", 2, 2, {K(VK_RETURN)}, u"ab", 2, 2},
      {"Enter breaks a line", ES_MULTILINE, u"ab", 1, 1, {K(VK_RETURN)}, u"a\r\nb", 3, 3},
      {"Backspace joins lines", ES_MULTILINE, u"a\r\nb", 3, 3, {K(VK_BACK)}, u"ab", 1, 1},
      {"Right steps over CR LF", ES_MULTILINE, u"a\r\nb", 1, 1, {K(VK_RIGHT)}, u"a\r\nb", 3, 3},
      {"Down keeps the column", ES_MULTILINE, u"ab\r\nab", 1, 1, {K(VK_DOWN)}, u"ab\r\nab", 5, 5},
      {"Shift+Up extends", ES_MULTILINE, u"ab\r\nab", 5, 5, {S(VK_UP)}, u"ab\r\nab", 1, 5},
      {"End ends the line", ES_MULTILINE, u"ab\r\ncd", 0, 0, {K(VK_END)}, u"ab\r\ncd", 2, 2},
      {"Ctrl+End and Ctrl+Home", ES_MULTILINE, u"ab\r\ncd", 1, 1, {C(VK_END)}, u"ab\r\ncd", 6, 6},
      {"Ctrl+Home", ES_MULTILINE, u"ab\r\ncd", 5, 5, {C(VK_HOME)}, u"ab\r\ncd", 0, 0},
      {"Tab in multi-line text", ES_MULTILINE, u"", 0, 0, {K(VK_TAB)}, u"\t", 1, 1},
  };
  for (const KeyCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Scrolling is switched on so that the control's width cannot refuse typed characters, which a
    // later test checks by itself.
    HWND e = Make(c.style | ES_AUTOHSCROLL, c.start);
    SendMessageW(e, EM_SETSEL, static_cast<WPARAM>(c.selStart), c.selEnd);
    for (const Step &s : c.steps) {
      if (s.type) qvtest::ui::Type(s.type);
      else qvtest::ui::Press(s.key, s.shift, s.ctrl);
      // Pumping after a step lets the control finish with it before the next one is sent.
      qvtest::ui::Pump();
    }
    EXPECT_EQ(TextOf(e), c.text);
    EXPECT_EQ(SelOf(e), std::make_pair(c.wantStart, c.wantEnd));
    DestroyWindow(e);
  }
}

TEST_F(EditTest, TheCaretFollowsTheSelection) {
  HWND e = Make(0, u"hello");
  SendMessageW(e, EM_SETSEL, 2, 2);
  POINT caret{};
  ASSERT_TRUE(GetCaretPos(&caret));
  LRESULT p = SendMessageW(e, EM_POSFROMCHAR, 2, 0);
  // With an empty selection the caret stands exactly at the left edge of the character it
  // precedes.
  EXPECT_EQ(caret.x, static_cast<SHORT>(LOWORD(p)));
  EXPECT_GT(caret.x, 0);
  qvtest::ui::Press(VK_END);
  qvtest::ui::Pump();
  POINT end{};
  GetCaretPos(&end);
  EXPECT_GT(end.x, caret.x);
}

TEST_F(EditTest, LimitCutsInputAndSendsMaxText) {
  HWND e = Make(0);
  SendMessageW(e, EM_LIMITTEXT, 3, 0);
  EXPECT_EQ(SendMessageW(e, EM_GETLIMITTEXT, 0, 0), 3);
  qvtest::ui::Type(u"abcd");
  qvtest::ui::Pump();
  EXPECT_EQ(TextOf(e), u"abc");
  auto codes = Notifications(top_);
  // Of "abcd" just the last character is over the limit, so one notification comes.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_MAXTEXT), 1);
  SendMessageW(e, EM_SETSEL, 0, -1);
  // The whole text is selected and replaced, which leaves room for three characters, so "12345" is
  // cut to "123".
  SendMessageW(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"12345"));
  EXPECT_EQ(TextOf(e), u"123");
  SetWindowTextW(e, u"longer than the limit");  // WM_SETTEXT is not limited
  EXPECT_EQ(TextOf(e), u"longer than the limit");
  // Zero does not forbid text; it restores the largest limit.
  SendMessageW(e, EM_LIMITTEXT, 0, 0);
  EXPECT_EQ(SendMessageW(e, EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);
}

// Without the scrolling styles the control refuses what does not fit. The exact number depends on
// the font, so the test requires just that some of the ten characters fit and others do not.
TEST_F(EditTest, TextThatDoesNotScrollMustFit) {
  HWND single = Make(0, u"", {0, 0, 40, 20});
  qvtest::ui::Type(u"wwwwwwwwww");
  qvtest::ui::Pump();
  size_t typed = TextOf(single).size();
  EXPECT_GT(typed, 0u);
  EXPECT_LT(typed, 10u);
  auto codes = Notifications(top_);
  // A refused character sends one notification: if four fitted, six would be expected.
  EXPECT_EQ(static_cast<size_t>(std::count(codes.begin(), codes.end(), EN_MAXTEXT)), 10 - typed);

  HWND multi = Make(ES_MULTILINE, u"", {0, 30, 100, 50});  // room for one line
  qvtest::ui::Type(u"one");
  // A second line would not fit the height, so Enter is refused and the text keeps a single line.
  qvtest::ui::Press(VK_RETURN);
  qvtest::ui::Pump();
  EXPECT_EQ(TextOf(multi), u"one");
}

TEST_F(EditTest, PasswordCharacterHidesAndDoesNotCopy) {
  HWND e = Make(ES_PASSWORD);
  EXPECT_EQ(SendMessageW(e, EM_GETPASSWORDCHAR, 0, 0), u'*');
  qvtest::ui::Type(u"secret");
  qvtest::ui::Pump();
  EXPECT_EQ(TextOf(e), u"secret");
  // Known contents put there first, so that finding them unchanged proves the copy did nothing.
  PutClipboardText(u"before");
  SendMessageW(e, EM_SETSEL, 0, -1);
  SendMessageW(e, WM_COPY, 0, 0);
  EXPECT_EQ(ClipboardText(), u"before");
  SendMessageW(e, EM_SETPASSWORDCHAR, u'#', 0);
  EXPECT_EQ(SendMessageW(e, EM_GETPASSWORDCHAR, 0, 0), u'#');
  // Setting the character to zero also clears the style bit.
  SendMessageW(e, EM_SETPASSWORDCHAR, 0, 0);
  EXPECT_FALSE(GetWindowLongW(e, GWL_STYLE) & ES_PASSWORD);
}

TEST_F(EditTest, MultiLineLineMessages) {
  // "first" CRLF "second line" CRLF (empty) CRLF "last"
  HWND e = Make(ES_MULTILINE | ES_AUTOHSCROLL, u"first\r\nsecond line\r\n\r\nlast", {10, 10, 250, 110});
  EXPECT_EQ(SendMessageW(e, EM_GETLINECOUNT, 0, 0), 4);
  // Line starts count the CR LF pairs: 5 + 2 = 7, then 7 + 11 + 2 = 20, then 20 + 0 + 2 = 22. A
  // line past the last gives -1.
  const std::pair<int, LRESULT> indexes[] = {{0, 0}, {1, 7}, {2, 20}, {3, 22}, {4, -1}};
  for (auto [line, index] : indexes) EXPECT_EQ(SendMessageW(e, EM_LINEINDEX, line, 0), index) << line;
  // This message takes a character index, not a line number: 8 lies in "second line" and gives 11.
  // An index past the text gives 0.
  const std::pair<int, LRESULT> lengths[] = {{0, 5}, {8, 11}, {20, 0}, {22, 4}, {99, 0}};
  for (auto [ch, length] : lengths) EXPECT_EQ(SendMessageW(e, EM_LINELENGTH, ch, 0), length) << ch;
  const std::pair<int, LRESULT> lines[] = {{0, 0}, {5, 0}, {7, 1}, {20, 2}, {22, 3}, {26, 3}};
  for (auto [ch, line] : lines) EXPECT_EQ(SendMessageW(e, EM_LINEFROMCHAR, ch, 0), line) << ch;

  WCHAR buffer[32] = {};
  // The first element carries the buffer's capacity into the call and must be set again before the
  // next one, because the text overwrites it. The result is not terminated, so the returned count
  // sets the string's length.
  buffer[0] = 32;
  LRESULT n = SendMessageW(e, EM_GETLINE, 1, reinterpret_cast<LPARAM>(buffer));
  EXPECT_EQ(std::u16string(buffer, static_cast<size_t>(n)), u"second line");
  buffer[0] = 3;
  n = SendMessageW(e, EM_GETLINE, 1, reinterpret_cast<LPARAM>(buffer));
  EXPECT_EQ(std::u16string(buffer, static_cast<size_t>(n)), u"sec");
  EXPECT_EQ(SendMessageW(e, EM_GETLINE, 9, reinterpret_cast<LPARAM>(buffer)), 0);

  SendMessageW(e, EM_SETSEL, 8, 8);
  EXPECT_EQ(SendMessageW(e, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0), 1);
  EXPECT_EQ(SendMessageW(e, EM_LINEINDEX, static_cast<WPARAM>(-1), 0), 7);

  LRESULT first = SendMessageW(e, EM_POSFROMCHAR, 0, 0), second = SendMessageW(e, EM_POSFROMCHAR, 7, 0);
  int height = static_cast<SHORT>(HIWORD(second)) - static_cast<SHORT>(HIWORD(first));
  EXPECT_GT(height, 8);
  EXPECT_EQ(LOWORD(first), LOWORD(second));
  // The last line is three line heights below the first, so the empty line takes up a full height
  // too.
  EXPECT_EQ(static_cast<SHORT>(HIWORD(SendMessageW(e, EM_POSFROMCHAR, 22, 0))), HIWORD(first) + 3 * height);
  // The answer holds the character index in the low half and the line in the high half.
  LRESULT hit = SendMessageW(e, EM_CHARFROMPOS, 0, second);
  EXPECT_EQ(LOWORD(hit), 7);
  EXPECT_EQ(HIWORD(hit), 1);
  // Two units below the top of the fourth line, and far to the right of its text.
  hit = SendMessageW(e, EM_CHARFROMPOS, 0, MAKELPARAM(200, HIWORD(first) + 3 * height + 2));
  EXPECT_EQ(LOWORD(hit), 26);  // beyond the last line's end: its end
  EXPECT_EQ(HIWORD(hit), 3);
}

TEST_F(EditTest, MultiLineTextWrapsAtBlanks) {
  // Measures the first two words in the control's own font, so that the width below fits them and
  // not the third word, whatever the font's metrics are.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE size{};
  GetTextExtentPoint32W(dc, u"aaa bbb ", 8, &size);
  // The old font goes back before the context is released, as it is borrowed.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  HWND e = Make(ES_MULTILINE, u"aaa bbb ccc", {0, 0, size.cx + 2, 100});
  EXPECT_EQ(SendMessageW(e, EM_GETLINECOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageW(e, EM_LINEINDEX, 1, 0), 8);
  // The blank at the break stays on the first line, so its length is 8, and the second line starts
  // at 8 with no line-break characters between.
  EXPECT_EQ(SendMessageW(e, EM_LINELENGTH, 0, 0), 8);
  EXPECT_EQ(TextOf(e), u"aaa bbb ccc");  // soft breaks are not in the text
}

// The undo buffer holds one step, and undoing swaps it with its opposite. The test follows that
// through typing, a caret move that begins a new step, and replacements made with and without
// undo.
TEST_F(EditTest, UndoAndRedoOfTypingAndReplaceSel) {
  HWND e = Make(0);
  qvtest::ui::Type(u"abc");
  qvtest::ui::Pump();
  EXPECT_TRUE(SendMessageW(e, EM_CANUNDO, 0, 0));
  EXPECT_TRUE(SendMessageW(e, EM_UNDO, 0, 0));  // typed characters are one step
  EXPECT_EQ(TextOf(e), u"");
  EXPECT_TRUE(SendMessageW(e, EM_UNDO, 0, 0));  // undoing the undo redoes
  EXPECT_EQ(TextOf(e), u"abc");
  // The text that came back is left selected.
  EXPECT_EQ(SelOf(e), std::make_pair(DWORD{0}, DWORD{3}));

  // Moving the caret closes the typing step, so the undo below removes just the "x".
  SendMessageW(e, EM_SETSEL, 1, 1);
  qvtest::ui::Type(u"x");
  qvtest::ui::Pump();
  EXPECT_EQ(TextOf(e), u"axbc");
  qvtest::ui::Press('Z', false, true);
  qvtest::ui::Pump();
  EXPECT_EQ(TextOf(e), u"abc");  // typing elsewhere began a new step

  SendMessageW(e, EM_SETSEL, 0, -1);
  SendMessageW(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"xyz"));
  EXPECT_EQ(TextOf(e), u"xyz");
  SendMessageW(e, WM_UNDO, 0, 0);
  EXPECT_EQ(TextOf(e), u"abc");
  SendMessageW(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"!"));
  // A replacement made with FALSE cannot be undone, and it also discards the step stored before
  // it.
  EXPECT_FALSE(SendMessageW(e, EM_CANUNDO, 0, 0));
  // Stores a fresh step, so that the emptying that follows has something to remove.
  SendMessageW(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"?"));
  SendMessageW(e, EM_EMPTYUNDOBUFFER, 0, 0);
  EXPECT_FALSE(SendMessageW(e, EM_UNDO, 0, 0));
}

// Typing and replacing set the flag, the latter even with undo off. Setting the whole text clears
// it, as the program then supplied the contents.
TEST_F(EditTest, ModifyFlag) {
  HWND e = Make(0, u"start");
  EXPECT_FALSE(SendMessageW(e, EM_GETMODIFY, 0, 0));
  qvtest::ui::Type(u"x");
  qvtest::ui::Pump();
  EXPECT_TRUE(SendMessageW(e, EM_GETMODIFY, 0, 0));
  SendMessageW(e, EM_SETMODIFY, FALSE, 0);
  EXPECT_FALSE(SendMessageW(e, EM_GETMODIFY, 0, 0));
  SendMessageW(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"y"));
  EXPECT_TRUE(SendMessageW(e, EM_GETMODIFY, 0, 0));
  SetWindowTextW(e, u"new");
  EXPECT_FALSE(SendMessageW(e, EM_GETMODIFY, 0, 0));
}

TEST_F(EditTest, CutCopyPasteGoThroughTheClipboard) {
  HWND e = Make(0, u"hello world");
  SendMessageW(e, EM_SETSEL, 0, 5);
  SendMessageW(e, WM_CUT, 0, 0);
  EXPECT_EQ(TextOf(e), u" world");
  EXPECT_EQ(ClipboardText(), u"hello");
  // The text left by the cut, " world", has six characters, so 6 is its end. After the paste, 1 to
  // 6 covers "world" without the leading blank.
  SendMessageW(e, EM_SETSEL, 6, 6);
  qvtest::ui::Press('V', false, true);
  qvtest::ui::Pump();
  EXPECT_EQ(TextOf(e), u" worldhello");
  SendMessageW(e, EM_SETSEL, 1, 6);
  qvtest::ui::Press(VK_INSERT, false, true);  // Ctrl+Insert copies
  qvtest::ui::Pump();
  EXPECT_EQ(ClipboardText(), u"world");
  // The copy in between changed no text, so the paste is still the step to undo.
  qvtest::ui::Press('Z', false, true);  // undoes the paste
  qvtest::ui::Pump();
  EXPECT_EQ(TextOf(e), u" world");

  PutClipboardText(u"one\r\ntwo");
  SendMessageW(e, EM_SETSEL, 0, -1);
  SendMessageW(e, WM_PASTE, 0, 0);
  EXPECT_EQ(TextOf(e), u"one");  // a single line takes the first line
  SendMessageW(e, EM_SETSEL, 0, 1);
  SendMessageW(e, WM_CLEAR, 0, 0);
  EXPECT_EQ(TextOf(e), u"ne");
}

// The style stops changes made by the user's commands, cut and paste, while copying still works.
TEST_F(EditTest, ReadOnlyCopiesButDoesNotChange) {
  HWND e = Make(ES_READONLY, u"fixed text");
  SendMessageW(e, EM_SETSEL, 0, 5);
  SendMessageW(e, WM_CUT, 0, 0);
  EXPECT_EQ(TextOf(e), u"fixed text");
  SendMessageW(e, WM_COPY, 0, 0);
  EXPECT_EQ(ClipboardText(), u"fixed");
  SendMessageW(e, WM_PASTE, 0, 0);
  EXPECT_EQ(TextOf(e), u"fixed text");
  SendMessageW(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"FIXED"));  // programs may still change it
  EXPECT_EQ(TextOf(e), u"FIXED text");
  // Changing the state by message is reflected in the window's style bit.
  SendMessageW(e, EM_SETREADONLY, FALSE, 0);
  EXPECT_FALSE(GetWindowLongW(e, GWL_STYLE) & ES_READONLY);
}

TEST_F(EditTest, NotificationsComeInOrder) {
  HWND e = Make(0);
  qvtest::ui::Type(u"a");
  qvtest::ui::Pump();
  // The update notice comes before the redraw and the change notice after it, so their order
  // matters to a parent.
  EXPECT_EQ(Notifications(top_), (std::vector<WORD>{EN_UPDATE, EN_CHANGE}));
  Log().clear();
  SetWindowTextW(e, u"set");
  EXPECT_EQ(Notifications(top_), (std::vector<WORD>{EN_UPDATE, EN_CHANGE}));
  Log().clear();
  SendMessageW(e, EM_SETSEL, 0, 1);
  // A change of selection alone tells the parent nothing.
  EXPECT_TRUE(Notifications(top_).empty());
  SetFocus(top_);
  EXPECT_EQ(Notifications(top_), (std::vector<WORD>{EN_KILLFOCUS}));
  Log().clear();
  SetFocus(e);
  EXPECT_EQ(Notifications(top_), (std::vector<WORD>{EN_SETFOCUS}));

  // Making this control takes the focus from the first one, but Make clears the log, so those
  // notices do not count below.
  HWND multi = Make(ES_MULTILINE);
  SetWindowTextW(multi, u"lines");  // multi-line controls do not report WM_SETTEXT as a change
  EXPECT_EQ(Notifications(top_), (std::vector<WORD>{EN_UPDATE}));
}

// Checks which keys the control claims from a dialog. A multi-line control asks for the keys in
// general, yet leaves Enter, Tab and Escape to the dialog, and ES_WANTRETURN claims Enter as well.
TEST_F(EditTest, DialogCodes) {
  HWND single = Make(0), multi = Make(ES_MULTILINE), wants = Make(ES_MULTILINE | ES_WANTRETURN);
  const LRESULT base = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
  auto code = [](HWND e, WORD key) {
    MSG msg{e, WM_KEYDOWN, key, 0, 0, {}};
    // Key 0 stands for the general question, which has no message attached, so a null pointer goes
    // with it.
    return SendMessageW(e, WM_GETDLGCODE, key, key ? reinterpret_cast<LPARAM>(&msg) : 0);
  };
  const struct {
    HWND e;
    WORD key;
    LRESULT want;
  } cases[] = {
      {single, 0, base},         {single, VK_RETURN, base},         {multi, 0, base | DLGC_WANTALLKEYS},
      {multi, VK_RETURN, base},  {wants, VK_RETURN, base | DLGC_WANTALLKEYS}, {multi, VK_TAB, base},
      {multi, VK_ESCAPE, base},  {multi, 'A', base | DLGC_WANTALLKEYS},
  };
  for (const auto &c : cases) EXPECT_EQ(code(c.e, c.key), c.want) << c.key;
}

// Answers for the parent when an editable control asks for its colours. A read-only one asks with
// WM_CTLCOLORSTATIC, which this leaves alone.
LRESULT CALLBACK RedEdits(HWND, UINT m, WPARAM w, LPARAM, bool *handled) {
  if (m != WM_CTLCOLOREDIT) return 0;
  // Made once and kept, because the control paints with the brush after this function has
  // returned.
  static HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  SetBkColor(reinterpret_cast<HDC>(w), RGB(255, 0, 0));
  *handled = true;
  return reinterpret_cast<LRESULT>(red);
}

TEST_F(EditTest, ColoursComeFromTheParent) {
  SetTap(RedEdits);
  HWND normal = Make(0, u"", {10, 10, 60, 40});
  HWND readOnly = Make(ES_READONLY, u"", {70, 10, 120, 40});
  // Painting done while the controls were made is dropped, so the redraw below must account for
  // exactly one request from each.
  Log().clear();
  RedrawWindow(top_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  std::vector<UINT> asked = Messages({WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC}, top_);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), WM_CTLCOLOREDIT), 1);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), WM_CTLCOLORSTATIC), 1);
  HDC dc = GetDC(normal);
  // The control is 50 by 30 and empty, so this point shows background and no text.
  EXPECT_EQ(GetPixel(dc, 40, 20), RGB(255, 0, 0));
  ReleaseDC(normal, dc);
  dc = GetDC(readOnly);
  EXPECT_NE(GetPixel(dc, 40, 20), RGB(255, 0, 0));
  ReleaseDC(readOnly, dc);
}

// Clicks at computed character positions, with the selection checked after each gesture.
TEST_F(EditTest, MouseSelectsByClickShiftClickDragAndDoubleClick) {
  HWND e = Make(0, u"hello world foo");
  qvtest::ui::Click(At(e, 2).x, At(e, 2).y);
  qvtest::ui::Pump();
  EXPECT_EQ(SelOf(e), std::make_pair(DWORD{2}, DWORD{2}));
  // Moves the test clock on, so that the next click is not taken as the second half of a
  // double-click.
  qvtest::ui::AdvanceClock(1000);
  // Shift keeps the earlier click at 2 as the fixed end, so clicking at 8 selects 2 to 8.
  qvtest::ui::KeyDown(VK_SHIFT);
  qvtest::ui::Click(At(e, 8).x, At(e, 8).y);
  qvtest::ui::KeyUp(VK_SHIFT);
  qvtest::ui::Pump();
  EXPECT_EQ(SelOf(e), std::make_pair(DWORD{2}, DWORD{8}));
  qvtest::ui::AdvanceClock(1000);
  qvtest::ui::Drag(At(e, 0), At(e, 5));
  qvtest::ui::Pump();
  EXPECT_EQ(SelOf(e), std::make_pair(DWORD{0}, DWORD{5}));
  // The drag must have given the mouse capture back when the button was released.
  EXPECT_EQ(GetCapture(), nullptr);
  qvtest::ui::AdvanceClock(1000);
  qvtest::ui::DoubleClick(At(e, 8).x, At(e, 8).y);
  qvtest::ui::Pump();
  // "world" covers 6 to 10 and the blank is 11, so the end is 12.
  EXPECT_EQ(SelOf(e), std::make_pair(DWORD{6}, DWORD{12}));  // the word and the blank after it
}

TEST_F(EditTest, MarginsRectAndCueBanner) {
  HWND e = Make(0, u"", {10, 10, 110, 40});
  SendMessageW(e, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(4, 6));
  EXPECT_EQ(SendMessageW(e, EM_GETMARGINS, 0, 0), MAKELRESULT(4, 6));
  RECT r{};
  SendMessageW(e, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.left, 4);
  // The control is 110 - 10 = 100 wide and has no border, so the right margin of 6 puts the edge
  // at 94.
  EXPECT_EQ(r.right, 100 - 6);
  RECT set{2, 3, 50, 20};
  SendMessageW(e, EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&set));
  SendMessageW(e, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
  EXPECT_TRUE(EqualRect(&r, &set));
  // Text starts at the left edge of the rectangle just set, 2; the margin of 4 set before is not
  // added.
  EXPECT_EQ(static_cast<SHORT>(LOWORD(SendMessageW(e, EM_POSFROMCHAR, 0, 0))), 2);

  EXPECT_TRUE(SendMessageW(e, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(u"Search")));
  WCHAR cue[16] = {};
  EXPECT_TRUE(SendMessageW(e, EM_GETCUEBANNER, reinterpret_cast<WPARAM>(cue), 16));
  EXPECT_EQ(std::u16string(cue), u"Search");
  // Cue text belongs to single-line controls, so a multi-line one refuses it.
  HWND multi = Make(ES_MULTILINE);
  EXPECT_FALSE(SendMessageW(multi, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(u"x")));
}

TEST_F(EditTest, AlignmentStyles) {
  // How many halves of the free room lie left of the text.
  const std::pair<DWORD, int> cases[] = {{ES_LEFT, 0}, {ES_CENTER, 1}, {ES_RIGHT, 2}};
  for (auto [style, halves] : cases) {
    HWND e = Make(style | ES_MULTILINE, u"abc", {0, 0, 200, 40});
    int start = static_cast<SHORT>(LOWORD(SendMessageW(e, EM_POSFROMCHAR, 0, 0)));
    int end = static_cast<SHORT>(LOWORD(SendMessageW(e, EM_POSFROMCHAR, 3, 0)));
    EXPECT_GT(end, start);
    // If the text were 20 wide, 180 would be free, giving starts of 0, 90 and 180 for left, centre
    // and right. Measuring the text by its two end positions keeps the check independent of the
    // font.
    EXPECT_EQ(start, (200 - (end - start)) * halves / 2) << style;
    DestroyWindow(e);
  }
}

TEST_F(EditTest, ScrollingKeepsTheCaretInView) {
  HWND e = Make(ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, u"", {10, 10, 200, 50});
  SetWindowTextW(e, u"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8");
  // Setting the text leaves the caret at the start, so the view starts at the first line.
  EXPECT_EQ(SendMessageW(e, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  qvtest::ui::Press(VK_END, false, true);
  qvtest::ui::Pump();
  LRESULT first = SendMessageW(e, EM_GETFIRSTVISIBLELINE, 0, 0);
  // There are eight lines and the control is 40 high. With the caret on the last one, the view
  // must have moved past the fifth line's index, 4.
  EXPECT_GT(first, 4);
  // The scroll bar's position is counted in lines, so it equals the first visible line.
  EXPECT_EQ(GetScrollPos(e, SB_VERT), first);
  Log().clear();
  SendMessageW(e, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(SendMessageW(e, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  EXPECT_EQ(Notifications(top_), (std::vector<WORD>{EN_VSCROLL}));
  // Scrolls by two lines without moving the caret, which is still on the last line.
  SendMessageW(e, EM_LINESCROLL, 0, 2);
  EXPECT_EQ(SendMessageW(e, EM_GETFIRSTVISIBLELINE, 0, 0), 2);
  SendMessageW(e, EM_SCROLLCARET, 0, 0);
  // Bringing the caret back into view ends at the same line as the key press did.
  EXPECT_EQ(SendMessageW(e, EM_GETFIRSTVISIBLELINE, 0, 0), first);

  HWND single = Make(ES_AUTOHSCROLL, u"", {10, 60, 60, 80});
  qvtest::ui::Type(u"a long line that does not fit");
  qvtest::ui::Pump();
  EXPECT_GT(SendMessageW(single, EM_GETFIRSTVISIBLELINE, 0, 0), 0);  // the first visible character
  POINT caret{};
  GetCaretPos(&caret);
  // The control is 50 wide, so a caret beyond that would be out of sight.
  EXPECT_LE(caret.x, 50);
}

// Pixels of two PNG files: the count that differ by more than a few levels (anti-aliased
// text edges may move a step between library versions), or -1 when sizes differ.
int DifferingPixels(const std::string &a, const std::string &b) {
  // The result stays -1 unless both files load and their sizes agree. A missing golden file is
  // thus reported in the same way as one with the wrong size.
  HBITMAP x = qv::gdi::ReadPng(a), y = qv::gdi::ReadPng(b);
  int off = -1;
  DIBSECTION dx{}, dy{};
  if (x && y && GetObjectW(x, sizeof dx, &dx) && GetObjectW(y, sizeof dy, &dy) &&
      dx.dsBm.bmWidth == dy.dsBm.bmWidth && dx.dsBm.bmHeight == dy.dsBm.bmHeight) {
    off = 0;
    const auto *p = static_cast<const uint32_t *>(dx.dsBm.bmBits), *q = static_cast<const uint32_t *>(dy.dsBm.bmBits);
    // Compares the three low bytes of a pixel and ignores the top one. A difference of 24 passes
    // and 25 counts, so 200 against 176 is equal and 200 against 175 is not.
    for (size_t i = 0; i < size_t(dx.dsBm.bmWidth) * size_t(dx.dsBm.bmHeight); ++i)
      for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((p[i] >> shift) & 255) - int((q[i] >> shift) & 255)) > 24) {
          ++off;
          // Leaves the loop over the channels, so a pixel counts once even if several of them
          // differ.
          break;
        }
  }
  if (x) DeleteObject(x);
  if (y) DeleteObject(y);
  return off;
}

// QV_UPDATE_GOLDEN=1 rewrites tests/data/user/edit_multiline.png.
TEST_F(EditTest, GoldenMultiLineWithSelection) {
  // Created directly and not through Make, because the picture needs the sunken edge, an extended
  // style that Make does not offer.
  HWND e = CreateWindowExW(WS_EX_CLIENTEDGE, u"Edit", u"The quick brown\r\nfox jumps over\r\nthe lazy dog.",
                           WS_CHILD | WS_VISIBLE | ES_MULTILINE | WS_VSCROLL, 10, 10, 170, 64, top_,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(kId)), nullptr, nullptr);
  SendMessageW(e, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
  SetFocus(e);
  // "The quick " is ten characters; five for "brown", two for the line break and three for "fox"
  // end at 20. The selection thus crosses a line end.
  SendMessageW(e, EM_SETSEL, 10, 20);  // "brown" CR LF "fox"
  qvtest::ui::Pump();
  std::string golden = std::string(QV_TEST_DATA) + "/user/edit_multiline.png";
  std::string actual = qvtest::Home() + "/edit_multiline.png";
  ASSERT_TRUE(qvtest::ui::CaptureWindow(e, actual));
  // With the variable set, the golden file is replaced before the comparison, so the check below
  // then compares two captures of the same window.
  if (std::getenv("QV_UPDATE_GOLDEN")) {
    ASSERT_TRUE(qvtest::ui::CaptureWindow(e, golden));
  }
  int off = DifferingPixels(actual, golden);
  // A negative count means there was nothing to compare, so the message names the file and the way
  // to make it.
  EXPECT_GE(off, 0) << "missing or differently sized " << golden << " (QV_UPDATE_GOLDEN=1 makes it)";
  // Allows one pixel in 200 to differ: 170 * 64 = 10880, which gives 54.
  EXPECT_LE(off, 170 * 64 / 200) << off << " pixels differ; see " << actual;
}

}  // namespace
