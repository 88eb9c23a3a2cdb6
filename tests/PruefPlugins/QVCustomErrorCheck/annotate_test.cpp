// The annotation page: the selection it takes from the target display, the tag-free text
// it shows, groups and messages, drops onto its fields, and the annotation OK adds; run in
// the modal page frame as the core's command runs it.
#include <gtest/gtest.h>

#include "annotate.h"
#include "framehost.h"
#include "support.h"

using uetest::CSegment;
using uetest::Narrow;

namespace {

class Annotation : public ::testing::Test {
 protected:
  void SetUp() override {
    // OLE has to be initialized on this thread before a window can take part in drag and drop. If
    // it fails, Google Test skips the test body but still runs TearDown.
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    plugin = uetest::NewPlugIn();
    // The frame is a member of the fixture and not reference counted by it, so TearDown has to
    // detach it before the fixture goes.
    static_cast<IPlugIn *>(plugin)->SetHost(static_cast<IFrameHost *>(&frame));
    owner = CreateWindowExW(0, u"STATIC", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 700, 500, nullptr,
                            nullptr, nullptr, nullptr);
  }
  // Goes from the inside out: page, host link, plug-in, then the owner window. Pump handles
  // messages still waiting, and OLE is shut down last because the objects before it may still use
  // it.
  void TearDown() override {
    if (page) page->Release();
    static_cast<IPlugIn *>(plugin)->SetHost(nullptr);
    static_cast<IPlugIn *>(plugin)->Release();
    DestroyWindow(owner);
    qvtest::ui::Pump();
    OleUninitialize();
  }
  // The page of the segment, the display reporting the selection (start, end).
  iSegmentAnnotation *Create(const CSegment &segment, LONG start, LONG end) {
    // The display's selection has to be in place before the page is created, as the page works out
    // its own selection from it.
    frame.target.start = start;
    frame.target.end = end;
    // The fixture holds one page at a time, so a test can call Create repeatedly without releasing
    // anything.
    if (page) page->Release(), page = nullptr;
    EXPECT_EQ(static_cast<ISegmentAnnotation *>(plugin)->CreateAnnotation(const_cast<SEGMENT_DATA *>(&segment.data),
                                                                          IID_IPropertyPage,
                                                                          reinterpret_cast<void **>(&page)),
              S_OK);
    // The tests run in the same process as the class, so the interface pointer can be cast down to
    // it. The pointer is borrowed; the reference stays in the page field.
    return page ? static_cast<iSegmentAnnotation *>(page) : nullptr;
  }
  // Gives null when the page has no IOleWindow or no window yet, so it is useful only while the
  // page is active.
  HWND PageWindow() {
    HWND window = nullptr;
    IOleWindow *ole = nullptr;
    if (SUCCEEDED(page->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&ole)))) {
      ole->GetWindow(&window);
      ole->Release();
    }
    return window;
  }
  // Runs the page modally; the step runs inside the loop, then OK (or Cancel) ends it.
  HRESULT RunModal(std::function<void(HWND)> step, bool ok = true) {
    // The work is queued before Activate, because a modal Activate returns only when the page is
    // closed. The lambda copies the step, while the step may capture a test's locals by reference,
    // since the test is still waiting in RunModal.
    uetest::InNextLoop([this, step, ok] {
      HWND window = PageWindow();
      if (step) step(window);
      // Posted rather than sent, so the callback returns before the frame around the page handles
      // OK or Cancel.
      PostMessageW(GetParent(window), WM_COMMAND, ok ? IDOK : IDCANCEL, 0);
    });
    return page->Activate(owner, nullptr, TRUE);
  }
  // Writes each item as type/segment/message/start+length and a trailing space. "0/4/wrong
  // words/7+11 " is an item of type 0 in segment 4 that covers 11 characters from position 7.
  std::string Items() {
    std::string out;
    for (const auto &item : plugin->Model().Items())
      out += std::to_string(item.type) + "/" + std::to_string(item.segment) + "/" + Narrow(item.value) + "/" +
             std::to_string(item.dseek) + "+" + std::to_string(item.dsize) + " ";
    return out;
  }

  uetest::CFrameHost frame;
  iQVPlugIn *plugin = nullptr;
  IPropertyPage *page = nullptr;
  HWND owner = nullptr;
};

TEST_F(Annotation, CreationRefusals) {
  CSegment segment(1, u"text");
  void *out = nullptr;
  auto *annotation = static_cast<ISegmentAnnotation *>(plugin);
  EXPECT_EQ(annotation->CreateAnnotation(nullptr, IID_IPropertyPage, &out), E_POINTER);
  EXPECT_EQ(annotation->CreateAnnotation(&segment.data, IID_IPropertyPage, nullptr), E_POINTER);
  // Changes the size that the segment's constructor filled in; a block with this size is refused.
  segment.data.size = 80;
  EXPECT_EQ(annotation->CreateAnnotation(&segment.data, IID_IPropertyPage, &out), E_INVALIDARG);
  // None of the refused calls may leave a pointer behind.
  EXPECT_EQ(out, nullptr);
}

// One selection as the display reports it, from start to end, and the start and length the page
// should make of it. The display flag says whether the frame offers displays at all.
struct SelectionCase {
  const char *name;
  const char16_t *target;
  LONG start, end;
  bool display;
  LONG wantStart, wantLength;
  const char *pageText;
};

class Selections : public Annotation, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(Selections, FromTheTargetDisplay) {
  const SelectionCase &c = GetParam();
  // Set before Create, since the page asks for the display while it is being created.
  frame.hasDisplays = c.display;
  // The segment is a temporary that is gone after this statement, so the checks below rely on the
  // page having kept what it needs.
  iSegmentAnnotation *created = Create(CSegment(3, c.target), c.start, c.end);
  ASSERT_TRUE(created);
  EXPECT_EQ(created->SelectionStart(), c.wantStart);
  EXPECT_EQ(created->SelectionLength(), c.wantLength);
  EXPECT_EQ(Narrow(created->PageText()), c.pageText);
  EXPECT_EQ(created->Segment(), 3);
}

// An end of 40 in a text of 6 is cut to 6, so 4 to 40 gives length 2. A selection made backwards,
// 5 to 2, is turned round to start 2, length 3. In the tagged case the word starts at 3, behind
// the tag, and stays at 3 although the page text has no tags. The names become test names, so they
// may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, Selections,
    ::testing::Values(SelectionCase{"Plain", u"abcdef", 1, 4, true, 1, 3, "abcdef"},
                      SelectionCase{"PastTheEnd", u"abcdef", 4, 40, true, 4, 2, "abcdef"},
                      SelectionCase{"RightToLeft", u"abcdef", 5, 2, true, 2, 3, "abcdef"},
                      SelectionCase{"WithoutDisplay", u"abcdef", 1, 4, false, 0, 0, "abcdef"},
                      SelectionCase{"TagsLeftOut", u"{b}bold{/b} text", 3, 7, true, 3, 4, "bold text"}),
    [](const ::testing::TestParamInfo<SelectionCase> &info) { return std::string(info.param.name); });

// The display's selection is in positions of the full target; the edit box shows the text
// without tags, and what is marked there is stored in full-target positions again.
TEST_F(Annotation, TaggedTargetShowsWithoutTagsAndStoresFullTargetPositions) {
  CSegment segment(4, u"{1}Fix these words{2} now");
  // Seven is the three characters of {1} plus the four of "Fix ", and the eleven characters of the
  // selection end at 18.
  Create(segment, 7, 18);  // "these words"
  std::u16string shown;
  DWORD from = 0, to = 0;
  ASSERT_EQ(RunModal([&](HWND window) {
              HWND edit = GetDlgItem(window, iSegmentAnnotation::kSelection);
              shown.resize(64);
              // GetWindowTextW returns the length without the null, so the second resize cuts the
              // string to the text itself.
              shown.resize(static_cast<size_t>(GetWindowTextW(edit, shown.data(), 64)));
              SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
              SetWindowTextW(GetDlgItem(window, iSegmentAnnotation::kGroup), u"Style");
              SetWindowTextW(GetDlgItem(window, iSegmentAnnotation::kMessage), u"wrong words");
            }),
            S_OK);
  EXPECT_EQ(Narrow(shown), "Fix these words now");
  // The tag before the selection takes three characters, so 7 to 18 in the full target is 4 to 15
  // in the box.
  EXPECT_EQ(from, 4u);
  EXPECT_EQ(to, 15u);
  // On OK the three characters are added back: the marked 4 to 15 is stored as start 7 with length
  // 11.
  EXPECT_EQ(Items(), "0/4/wrong words/7+11 ");
}

TEST_F(Annotation, UntaggedTargetIsStoredAsSelected) {
  CSegment segment(2, u"plain words here");
  Create(segment, 6, 11);
  ASSERT_EQ(RunModal([&](HWND window) {
              // The mark is moved from "words" to "plain" inside the page. What is marked when OK
              // comes counts, not the selection the page was created with; without tags both kinds
              // of position are equal.
              SendMessageW(GetDlgItem(window, iSegmentAnnotation::kSelection), EM_SETSEL, 0, 5);
              SetWindowTextW(GetDlgItem(window, iSegmentAnnotation::kGroup), u"Style");
              SetWindowTextW(GetDlgItem(window, iSegmentAnnotation::kMessage), u"m");
            }),
            S_OK);
  EXPECT_EQ(Items(), "0/2/m/0+5 ");
}

TEST_F(Annotation, ChosenGroupAddsNoTypeAndNewGroupTheNextEid) {
  // Prepares one group with two messages and one with none, so the size of the message list shows
  // which group it was filled for.
  int style = plugin->AddType(u"Style");
  plugin->AddItem(style, u"first", 1, 0, 0);
  plugin->AddItem(style, u"second", 2, 0, 0);
  plugin->AddType(u"Empty");
  CSegment segment(5, u"abc");
  Create(segment, 0, 0);
  int messages = -1, emptyMessages = -1;
  ASSERT_EQ(RunModal([&](HWND window) {
              HWND groups = GetDlgItem(window, iSegmentAnnotation::kGroup);
              HWND list = GetDlgItem(window, iSegmentAnnotation::kMessage);
              // Setting the selection by message does not notify the parent, so the notification a
              // user's choice would cause is sent by hand. The page then refills the message list,
              // whose length is returned.
              auto choose = [&](const char16_t *name) {
                LRESULT at = SendMessageW(groups, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(name));
                SendMessageW(groups, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
                SendMessageW(window, WM_COMMAND, MAKEWPARAM(iSegmentAnnotation::kGroup, CBN_SELENDOK),
                             reinterpret_cast<LPARAM>(groups));
                return static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
              };
              // The empty group is chosen first, so the two messages counted next must come from a
              // fresh fill, and Style is the group in force when OK comes.
              emptyMessages = choose(u"Empty");
              messages = choose(u"Style");
              SetWindowTextW(list, u"third");
            }),
            S_OK);
  EXPECT_EQ(emptyMessages, 0);
  EXPECT_EQ(messages, 2);
  EXPECT_EQ(plugin->Model().Types().size(), 2u);
  // The typed message joins the existing Style group as type 0, in segment 5, next to the two
  // items that were there.
  EXPECT_EQ(Items(), "0/1/first/0+0 0/2/second/0+0 0/5/third/0+0 ");

  // The second page starts from the model the first one changed; a group name that is not in it
  // yet becomes a new type on OK.
  Create(segment, 0, 0);
  ASSERT_EQ(RunModal([&](HWND window) {
              SetWindowTextW(GetDlgItem(window, iSegmentAnnotation::kGroup), u"Terms");
              SetWindowTextW(GetDlgItem(window, iSegmentAnnotation::kMessage), u"t");
            }),
            S_OK);
  // An ASSERT, because the next line reads the third type and would go out of range with fewer.
  ASSERT_EQ(plugin->Model().Types().size(), 3u);
  EXPECT_EQ(plugin->Model().Types()[2].eid, 3);
}

TEST_F(Annotation, EmptyMessageOrCancelAddsNothing) {
  CSegment segment(5, u"abc");
  Create(segment, 0, 1);
  // A group without a message adds no item, and the group itself is not created either, as the
  // check on the types at the end confirms.
  RunModal([&](HWND window) { SetWindowTextW(GetDlgItem(window, iSegmentAnnotation::kGroup), u"Style"); });
  Create(segment, 0, 1);
  // Both fields are filled here, so only the Cancel keeps the annotation out.
  RunModal(
      [&](HWND window) {
        SetWindowTextW(GetDlgItem(window, iSegmentAnnotation::kGroup), u"Style");
        SetWindowTextW(GetDlgItem(window, iSegmentAnnotation::kMessage), u"m");
      },
      false);
  EXPECT_EQ(Items(), "");
  EXPECT_TRUE(plugin->Model().Types().empty());
}

// Drops onto the group and the message field fill them; anywhere else nothing changes.
TEST_F(Annotation, DropsOntoTheTwoFields) {
  CSegment segment(5, u"abc");
  Create(segment, 0, 0);
  std::string texts;
  // Effects and results start with values that no drag in this test should give, so an entry that
  // was not written fails its check.
  DWORD effects[3] = {9, 9, 9};
  HRESULT results[3] = {E_FAIL, E_FAIL, E_FAIL};
  ASSERT_EQ(RunModal([&](HWND window) {
              HWND groups = GetDlgItem(window, iSegmentAnnotation::kGroup);
              HWND messages = GetDlgItem(window, iSegmentAnnotation::kMessage);
              HWND label = GetDlgItem(window, 106);
              IDataObject *group = uetest::UnicodeData(u"Gruppe \u0416\u4E2D");
              IDataObject *message = uetest::UnicodeData(u"Wortstellung");
              IDataObject *elsewhere = uetest::UnicodeData(u"ignored");
              POINT start = uetest::Centre(label);
              results[0] = uetest::DragTo(group, start, uetest::Centre(groups), &effects[0]);
              results[1] = uetest::DragTo(message, start, uetest::Centre(messages), &effects[1]);
              // Dragged the other way, from the message field onto the label, so this text must
              // not show up in either field.
              results[2] = uetest::DragTo(elsewhere, uetest::Centre(messages), start, &effects[2]);
              group->Release();
              message->Release();
              elsewhere->Release();
              // Read inside the step, because the controls are gone once the page closes.
              std::u16string a(64, u'\0'), b(64, u'\0');
              a.resize(static_cast<size_t>(GetWindowTextW(groups, a.data(), 64)));
              b.resize(static_cast<size_t>(GetWindowTextW(messages, b.data(), 64)));
              texts = Narrow(a) + "|" + Narrow(b);
            }),
            S_OK);
  EXPECT_EQ(texts, "Gruppe \xD0\x96\xE4\xB8\xAD|Wortstellung");
  // The page copies the text and tells the source that nothing was moved.
  EXPECT_EQ(results[0], DRAGDROP_S_DROP);
  EXPECT_EQ(results[1], DRAGDROP_S_DROP);
  EXPECT_EQ(results[2], DRAGDROP_S_CANCEL);  // nothing accepts it there
  // Holds for the accepted drops as well, so the results above, not the effects, tell an accepted
  // drop from a refused one.
  for (DWORD e : effects) EXPECT_EQ(e, DWORD{DROPEFFECT_NONE});
  // The dropped texts count like typed ones: OK makes the first the name of a new group and the
  // second the message, with no characters selected.
  EXPECT_EQ(Items(), "0/5/Wortstellung/0+0 ");
  EXPECT_EQ(Narrow(plugin->Model().Types()[0].name), "Gruppe \xD0\x96\xE4\xB8\xAD");
}

TEST(DroppedText, UnicodeFirstThenAnsiThroughTheCodePage) {
  // This test does not use the fixture, so it starts and ends OLE itself. DroppedText needs no
  // page.
  ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
  std::u16string text;
  IDataObject *unicode = uetest::UnicodeData(u"caf\u00E9 \u20AC");
  EXPECT_TRUE(iSegmentAnnotation::DroppedText(unicode, text));
  EXPECT_EQ(Narrow(text), "caf\xC3\xA9 \xE2\x82\xAC");
  unicode->Release();
  // Windows-1252 bytes: 0xE9 is e acute, 0x80 the euro sign (not U+0080).
  const char ansi[] = "caf\xE9 \x80";
  // sizeof counts the terminating null, so the data carries the end of the text with it.
  IDataObject *bytes = uetest::TextData(CF_TEXT, ansi, sizeof ansi);
  EXPECT_TRUE(iSegmentAnnotation::DroppedText(bytes, text));
  std::u16string expected;
  WCHAR wide[16] = {};
  // With -1 as the length the returned count includes the null, hence n - 1 below. The expected
  // text is made with the system's own ANSI code page, so the comparison does not depend on which
  // one is set.
  int n = MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide, 16);
  expected.assign(wide, static_cast<size_t>(n > 0 ? n - 1 : 0));
  EXPECT_EQ(text, expected);
  EXPECT_NE(text.back(), u'\x80');
  bytes->Release();
  // Data offered only in a format that is neither Unicode nor ANSI text is refused, even though
  // its bytes could be read as text.
  IDataObject *none = uetest::TextData(CF_HDROP, "x", 2);
  EXPECT_FALSE(iSegmentAnnotation::DroppedText(none, text));
  none->Release();
  OleUninitialize();
}

}  // namespace
