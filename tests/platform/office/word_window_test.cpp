// The word processor's document window: shown, sized and brought forward as the filters ask,
// following the active document, and taking in what the user types as the filters then read
// and save it.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <win32/qvtest.h>
#include <win32/win32.h>
#include <win32/wstring.h>

#include "office_support.h"
#include "objects.h"
#include "support/test_env.h"
#include "window.h"
#include "word_support.h"

namespace {

using namespace wordtest;

// ---- what the control shows and what typing changes ----

struct TypingCase {
  const char *name;
  std::u16string story;  // without the final mark
  std::u16string shown;  // expected display
  std::u16string typed;  // the control's text after typing
  // The range is half-open and counts story units, where a paragraph mark is one unit, not the two
  // of the displayed CR LF. Deleting the mark of "ab\rcd" is 2 to 3; equal values, as 2 and 2,
  // mean an insertion with nothing replaced.
  int32_t start, end;    // the story units replaced
  std::u16string text;   // by this
};

// Each row goes through two steps in order: DisplayText gives the shown text and the storyAt map,
// and FindTypedChange compares shown with typed and gives the difference in story units. For
// "ab\rcd" shown as "ab\r\ncd" and typed as "abcd", display units 2 to 4 are gone, which is story
// range 2 to 3. A CR LF already in the story keeps both units, so the same typing there gives 2 to
// 4.
TEST(WordWindowText, BreaksShowAsLinesAndTypingIsOneReplacement) {
  const TypingCase cases[] = {
      {"word typed into a paragraph", u"ab\rcd", u"ab\r\ncd", u"abX\r\ncd", 2, 2, u"X"},
      {"paragraph mark deleted", u"ab\rcd", u"ab\r\ncd", u"abcd", 2, 3, u""},
      {"new paragraph typed", u"ab", u"ab", u"a\r\nb", 1, 1, u"\r\n"},
      {"line and section breaks show as lines", u"a\vb\fc", u"a\r\nb\r\nc", u"a\r\nB\r\nc", 2, 3, u"B"},
      {"a text file's CR LF is two units", u"ab\r\ncd", u"ab\r\ncd", u"abcd", 2, 4, u""},
      {"word replaced", u"Title\rText", u"Title\r\nText", u"Heading\r\nText", 0, 5, u"Heading"},
      {"text cut across a paragraph mark", u"ab\rcd", u"ab\r\ncd", u"ad", 1, 4, u""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> storyAt;
    std::u16string shown = qv::word::DisplayText(c.story, &storyAt);
    EXPECT_EQ(qv::ToUtf8(shown), qv::ToUtf8(c.shown));
    qv::word::TypedChange change;
    ASSERT_TRUE(qv::word::FindTypedChange(shown, storyAt, c.typed, &change));
    EXPECT_EQ(change.start, c.start);
    EXPECT_EQ(change.end, c.end);
    EXPECT_EQ(qv::ToUtf8(change.text), qv::ToUtf8(c.text));
  }
  std::vector<int32_t> storyAt;
  std::u16string shown = qv::word::DisplayText(u"same", &storyAt);
  qv::word::TypedChange change;
  // Text equal to what is shown is no change and gives false, so there is no empty replacement to
  // apply.
  EXPECT_FALSE(qv::word::FindTypedChange(shown, storyAt, shown, &change));
}

// ---- the window through the automation objects ----

HRESULT Put(IDispatch *d, const char16_t *name, VARIANT value) {
  VARIANT out;
  HRESULT hr = Invoke(d, name, DISPATCH_PROPERTYPUT, {value}, &out);
  VariantClear(&out);
  return hr;
}

int32_t ReadLong(IDispatch *d, const char16_t *name) {
  VARIANT out;
  EXPECT_EQ(Invoke(d, name, DISPATCH_PROPERTYGET, {}, &out), S_OK) << qv::ToUtf8(name);
  // A true VARIANT_BOOL is -1 and false is 0, which is why the tests put Visible as -1 and compare
  // it with 0. A result of some other type reads as -99, which no test here expects, so it fails
  // the comparison.
  int32_t value = out.vt == VT_I4 ? out.lVal : out.vt == VT_BOOL ? out.boolVal : -99;
  VariantClear(&out);
  return value;
}

// Searches the whole desktop by class and gives null when there is none. With two applications it
// could find either one, so TwoApplicationsTwoWindows walks the windows itself.
HWND Frame() { return FindWindowW(qv::word::kWindowClass, nullptr); }
HWND EditOf(HWND frame) { return FindWindowExW(frame, nullptr, u"EDIT", nullptr); }

std::u16string WindowText(HWND window) {
  WCHAR buffer[4096] = {};
  SendMessageW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

// The window's thread works on its own: what it is sent to do is done when the send returns,
// but input typed here reaches it some time later.
template <typename Done>
bool WaitFor(Done done) {
  // Up to 500 checks 10 ms apart, about 5 seconds; the check after the loop counts a condition met
  // during the last sleep.
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    Sleep(10);
  }
  return done();
}

std::filesystem::path WriteRtf(const std::string &folder, const std::string &name, const std::string &bytes) {
  auto path = qvtest::FreshFolder(folder) / name;
  officetest::WriteFile(path, bytes);
  return path;
}

// The blank after \b only ends the control word, while the one before "and" is text, giving "Bold
// and plain". The last \par ends "second" with a mark of its own, so the control shows a line
// break after it and the story has that mark plus the final one.
const char kTwoParagraphs[] = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\b Bold} and plain\\par second\\par}";

TEST(WordWindow, MadeWhenShownAndGoneWithQuit) {
  auto path = WriteRtf("word_window_made", "two.rtf", kTwoParagraphs);
  Obj app(qv::word::NewApplication());
  Obj doc = Get(Get(app.p, u"Documents").p, u"Open", {Text(path.string())});
  ASSERT_NE(doc.p, nullptr);
  EXPECT_EQ(Frame(), nullptr) << "no window before Visible";
  EXPECT_EQ(Put(app.p, u"WindowState", Long(2)), S_OK);  // kept until shown
  ASSERT_EQ(Put(app.p, u"Visible", Long(-1)), S_OK);
  HWND frame = Frame();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(IsWindowVisible(frame));
  EXPECT_TRUE(IsIconic(frame)) << "shown in the state put before";
  EXPECT_NE(GetWindowThreadProcessId(frame, nullptr), GetCurrentThreadId()) << "the window has a thread of its own";
  EXPECT_EQ(qv::ToUtf8(WindowText(frame)).rfind("two.rtf - ", 0), 0u) << qv::ToUtf8(WindowText(frame));
  EXPECT_EQ(qv::ToUtf8(WindowText(EditOf(frame))), "Bold and plain\r\nsecond\r\n");
  EXPECT_EQ(Put(app.p, u"Visible", Long(0)), S_OK);
  EXPECT_FALSE(IsWindowVisible(frame));
  EXPECT_EQ(ReadLong(app.p, u"Visible"), 0);
  EXPECT_EQ(Do(app.p, u"Quit", {Long(0)}), S_OK);
  EXPECT_FALSE(IsWindow(frame)) << "Quit ends the window and its thread";

  // An application let go without Quit ends its window too.
  {
    // The inner block matters: the Obj is destroyed at its closing brace, and the outer frame
    // variable keeps the handle for the check that follows.
    Obj again(qv::word::NewApplication());
    ASSERT_EQ(Put(again.p, u"Visible", Long(-1)), S_OK);
    frame = Frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(qv::ToUtf8(WindowText(EditOf(frame))), "");
  }
  EXPECT_FALSE(IsWindow(frame));
}

// Every application has a window of its own; one ending leaves the other's working.
TEST(WordWindow, TwoApplicationsTwoWindows) {
  auto path = WriteRtf("word_window_two", "two.rtf", kTwoParagraphs);
  Obj first(qv::word::NewApplication());
  Obj second(qv::word::NewApplication());
  ASSERT_EQ(Put(first.p, u"Visible", Long(-1)), S_OK);
  ASSERT_EQ(Put(second.p, u"Visible", Long(-1)), S_OK);
  Obj doc = Get(Get(second.p, u"Documents").p, u"Open", {Text(path.string())});
  std::vector<HWND> frames;
  for (HWND h = FindWindowExW(nullptr, nullptr, qv::word::kWindowClass, nullptr); h;
       h = FindWindowExW(nullptr, h, qv::word::kWindowClass, nullptr))
    frames.push_back(h);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(Do(first.p, u"Quit"), S_OK);
  // The walk follows the windows' stacking order, so which frame belongs to which application
  // isn't known; the survivor is picked by testing. If both were alive this would take frames[0],
  // which the next check catches.
  HWND left = IsWindow(frames[0]) ? frames[0] : frames[1];
  EXPECT_FALSE(IsWindow(frames[0]) && IsWindow(frames[1]));
  EXPECT_EQ(qv::ToUtf8(WindowText(EditOf(left))), "Bold and plain\r\nsecond\r\n");
  EXPECT_EQ(Do(doc.p, u"Activate"), S_OK);
  EXPECT_EQ(GetForegroundWindow(), left);
  EXPECT_EQ(Do(second.p, u"Quit"), S_OK);
  EXPECT_FALSE(IsWindow(left));
}

TEST(WordWindow, WindowStateActivateAndTheUsersOwnChanges) {
  auto path = WriteRtf("word_window_state", "two.rtf", kTwoParagraphs);
  Obj app(qv::word::NewApplication());
  Obj doc = Get(Get(app.p, u"Documents").p, u"Open", {Text(path.string())});
  ASSERT_EQ(Put(app.p, u"Visible", Long(-1)), S_OK);
  HWND frame = Frame();
  ASSERT_NE(frame, nullptr);
  struct StateCase {
    const char *name;
    int32_t state;
    bool iconic, zoomed;
  };
  // The order matters, as each row starts from the state the row before left. If the window opens
  // as normal, the rows make the changes 0 to 1, 1 to 2, 2 to 0, 0 to 2, 2 to 1 and 1 to 0, which
  // are all the moves between the three states.
  const StateCase states[] = {
      {"maximised", 1, false, true},
      {"minimised from maximised", 2, true, false},
      {"normal from minimised", 0, false, false},
      {"minimised from normal", 2, true, false},
      {"maximised from minimised", 1, false, true},
      {"normal from maximised", 0, false, false},
  };
  for (const auto &c : states) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Put(app.p, u"WindowState", Long(c.state)), S_OK);
    EXPECT_EQ(bool(IsIconic(frame)), c.iconic);
    EXPECT_EQ(bool(IsZoomed(frame)), c.zoomed);
    EXPECT_EQ(ReadLong(app.p, u"WindowState"), c.state);
  }

  // Another window comes forward; Activate brings the document window back.
  HWND other = CreateWindowExW(0, u"STATIC", u"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  SetForegroundWindow(other);
  ASSERT_EQ(GetForegroundWindow(), other);
  EXPECT_EQ(Do(app.p, u"Activate"), S_OK);
  EXPECT_EQ(GetForegroundWindow(), frame);
  DestroyWindow(other);

  // The user maximises, minimises and closes the window: the application reads what it is.
  ShowWindow(frame, SW_MAXIMIZE);
  // The last state put was 0, so reading 1 shows that the value comes from the window and not from
  // a remembered put.
  EXPECT_EQ(ReadLong(app.p, u"WindowState"), 1);
  ShowWindow(frame, SW_MINIMIZE);
  EXPECT_EQ(ReadLong(app.p, u"WindowState"), 2);
  EXPECT_EQ(Put(app.p, u"WindowState", Long(0)), S_OK);
  EXPECT_FALSE(IsIconic(frame));
  // DefWindowProc would destroy the window on WM_CLOSE; here it must be hidden, so that Visible
  // can show the same handle again below.
  SendMessageW(frame, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(frame));
  EXPECT_EQ(ReadLong(app.p, u"Visible"), 0);
  EXPECT_TRUE(IsWindow(frame)) << "closing the window does not end the application";
  ASSERT_EQ(Put(app.p, u"Visible", Long(-1)), S_OK);
  EXPECT_TRUE(IsWindowVisible(frame));
  EXPECT_EQ(Do(app.p, u"Quit"), S_OK);
}

TEST(WordWindow, ShowsTheActiveDocumentAndItsChanges) {
  auto first = WriteRtf("word_window_docs", "first.rtf", "{\\rtf1\\ansi First text\\par}");
  auto second = qvtest::HomeFolder("word_window_docs") / "second.rtf";
  officetest::WriteFile(second, "{\\rtf1\\ansi Second text\\par}");
  Obj app(qv::word::NewApplication());
  Obj docs = Get(app.p, u"Documents");
  Obj one = Get(docs.p, u"Open", {Text(first.string())});
  ASSERT_EQ(Put(app.p, u"Visible", Long(-1)), S_OK);
  HWND frame = Frame();
  ASSERT_NE(frame, nullptr);
  HWND edit = EditOf(frame);
  EXPECT_EQ(qv::ToUtf8(WindowText(edit)), "First text\r\n");
  Obj two = Get(docs.p, u"Open", {Text(second.string())});
  EXPECT_EQ(qv::ToUtf8(WindowText(edit)), "Second text\r\n") << "the opened document is the active one";
  EXPECT_EQ(qv::ToUtf8(WindowText(frame)).rfind("second.rtf - ", 0), 0u);

  struct ActivateCase {
    const char *name;
    std::string window;  // named so
    const char *shows;
  };
  // second.rtf is active when the loop starts, so both rows change the document: the first by its
  // short name, the second back by its full path.
  const ActivateCase cases[] = {
      {"a window by name", "first.rtf", "First text\r\n"},
      {"a window by full name", second.string(), "Second text\r\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Obj window = Get(Get(app.p, u"Windows").p, u"Item", {Text(c.window)});
    ASSERT_NE(window.p, nullptr);
    EXPECT_EQ(Do(window.p, u"Activate"), S_OK);
    EXPECT_EQ(qv::ToUtf8(WindowText(edit)), c.shows);
    EXPECT_EQ(GetForegroundWindow(), frame);
  }
  EXPECT_EQ(Do(one.p, u"Activate"), S_OK);
  EXPECT_EQ(qv::ToUtf8(WindowText(edit)), "First text\r\n");

  // An edit through the objects shows at once.
  Obj range = Get(one.p, u"Range", {Long(0), Long(5)});
  // Units 0 to 5 are "First", so "First text" becomes "Changed text". The put comes from the
  // test's thread, and the control is read right after it with no wait.
  EXPECT_EQ(Put(range.p, u"Text", Text("Changed")), S_OK);
  EXPECT_EQ(qv::ToUtf8(WindowText(edit)), "Changed text\r\n");
  EXPECT_EQ(Do(one.p, u"Close", {Long(0)}), S_OK);
  EXPECT_EQ(qv::ToUtf8(WindowText(edit)), "Second text\r\n") << "the one left is shown";
  EXPECT_EQ(Do(app.p, u"Quit"), S_OK);
}

TEST(WordWindow, TypingIsTakenInAtItsPlaceAndSavedWithTheRestKept) {
  auto path = WriteRtf("word_window_typing", "two.rtf", kTwoParagraphs);
  Obj app(qv::word::NewApplication());
  Obj doc = Get(Get(app.p, u"Documents").p, u"Open", {Text(path.string())});
  ASSERT_EQ(Put(app.p, u"Visible", Long(-1)), S_OK);
  EXPECT_EQ(Do(app.p, u"Activate"), S_OK);  // the control has the focus
  HWND edit = EditOf(Frame());
  ASSERT_NE(edit, nullptr);

  SendMessageW(edit, EM_SETSEL, 4, 4);  // after "Bold"
  qvtest::ui::Type(u"-face");
  // The keys must have arrived before the caret moves, or the rest of them would land at the new
  // place.
  ASSERT_TRUE(WaitFor([&] { return WindowText(edit) == u"Bold-face and plain\r\nsecond\r\n"; }))
      << qv::ToUtf8(WindowText(edit));
  // The control counts both units of a line break: "Bold-face and plain" is 19, CR LF makes 21 and
  // "second" 27. In the story, where the mark is one unit, the same place is 26.
  SendMessageW(edit, EM_SETSEL, 27, 27);  // after "second": typing at another place
  qvtest::ui::Type(u"!");
  ASSERT_TRUE(WaitFor([&] { return WindowText(edit) == u"Bold-face and plain\r\nsecond!\r\n"; }))
      << qv::ToUtf8(WindowText(edit));

  EXPECT_EQ(ReadLong(doc.p, u"Saved"), 0);
  // Content has one CR for a paragraph, and its last CR is the story's final mark, which the
  // control doesn't show.
  EXPECT_EQ(qv::ToUtf8(TextOf(Get(doc.p, u"Content").p)), "Bold-face and plain\rsecond!\r\r");
  EXPECT_EQ(Do(doc.p, u"Save"), S_OK);
  // Each place's typing went in as one group; every other byte stays.
  EXPECT_EQ(officetest::ReadFile(path),
            "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\b Bold}{-face} and plain\\par second{!}\\par}");
  EXPECT_EQ(Do(app.p, u"Quit"), S_OK);
}

}  // namespace
