// The correction page of a tag finding: its texts, the selections read from the segment
// displays, and the replacements it hands to the error list.
#include <gtest/gtest.h>

#include <interfaces/frame.h>
#include <win32/dialog.h>
#include <win32/user.h>
#include "correction.h"
#include "pagehost.h"
#include "support.h"

using namespace tagtest;

namespace {

using checktest::CPageHost;

// Opens the correction page for hand-made findings, with a CPageHost in the place of the error
// list and the segment displays. ShownCorrection builds the check, the segment and the page window
// and takes them down again. The tests move the host's selections, let the page read them by timer
// message or direct call, and compare the edit fields and the replacement records the host has
// collected.
std::u16string EditText(HWND page, int id) {
  WCHAR text[256] = {};
  GetDlgItemTextW(page, id, text, 256);
  return text;
}

// A finding of the code with the ranges of a source tag and a target tag.
ERROR_INFO Finding(int code, int32_t sourceStart, int32_t sourceEnd, int32_t targetStart, int32_t targetEnd) {
  ERROR_INFO info{};
  info.size = sizeof(ERROR_INFO);
  info.param = code;
  info.flags = ERRINFO_PARAM;
  // An empty range sets no flag: Finding(3, 6, 11, 0, 0) carries a source range only, as for a tag
  // missing in the target.
  if (sourceEnd > sourceStart) {
    info.flags |= ERRINFO_SOURCERANGE;
    info.sourceStart = sourceStart, info.sourceEnd = sourceEnd;
  }
  if (targetEnd > targetStart) {
    info.flags |= ERRINFO_TARGETRANGE;
    info.targetStart = targetStart, info.targetEnd = targetEnd;
  }
  return info;
}

// Both sample texts have their tag at 6-11. The host is not owned here and must outlive the
// object, whose destructor still works with the check that refers to it; the tests therefore keep
// it in an inner block.
struct ShownCorrection {
  ShownCorrection(CPageHost *host, int code, int32_t ss, int32_t se, int32_t ts, int32_t te)
      : check(NewCheck()), segment(u"Press <br/> now", u"Jetzt <hr/> dr\u00FCcken") {
    segment.data.index = 3;
    // Without this bit CheckSegment returns S_OK but supplies no page.
    check->Settings().options = TAGOPT_CHECKED;
    // The step through biPropertyPage picks the IHostDepends of that base.
    static_cast<IHostDepends *>(static_cast<biPropertyPage *>(check))->SetHost(static_cast<IErrorList *>(host));
    ERROR_INFO info = Finding(code, ss, se, ts, te);
    // The finding is a plain structure passed under an IUnknown pointer, so no interface method
    // may be called on it. It ends with this constructor, while Replace later still uses its
    // range, so the page needs its own copy of the values.
    EXPECT_EQ(check->CheckSegment(&segment.data, reinterpret_cast<IUnknown *>(&info), &object), S_OK);
    page = check->CorrectionPage();
    parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 500, 300, nullptr, nullptr, nullptr, nullptr);
    RECT area{0, 0, 400, 200};
    if (page && page->Activate(parent, &area, FALSE) == S_OK) page->GetWindow(&window);
  }
  // The page is deactivated while its parent window still exists, and released before the check
  // that made it.
  ~ShownCorrection() {
    if (page) page->Deactivate();
    DestroyWindow(parent);
    if (object) object->Release();
    check->SetHost(nullptr);
    check->Release();
  }
  iQVPlugIn *check;
  CSegment segment;
  IUnknown *object = nullptr;
  iTagCorrection *page = nullptr;
  HWND parent = nullptr, window = nullptr;
};

TEST(Correction, MissingTagOpensEmptyWithTheSourceTagAndReplacesAtTheCaret) {
  CPageHost *host = new CPageHost;
  {
    ShownCorrection shown(host, 3, 6, 11, 0, 0);
    ASSERT_TRUE(shown.window);
    EXPECT_EQ(EditText(shown.window, iTagCorrection::kToReplace), u"");
    EXPECT_EQ(EditText(shown.window, iTagCorrection::kReplacement), u"<br/>");
    host->target->start = host->target->end = 6;  // a click into the target
    // Delivers the timer message directly, so the test need not wait for the selection to be
    // polled.
    SendMessageW(shown.window, WM_TIMER, iTagCorrection::kTimer, 0);
    EXPECT_EQ(shown.page->Mode(), iTagCorrection::kTarget);
    for (UINT button : {iTagCorrection::kReplace, iTagCorrection::kUndo})
      SendMessageW(shown.window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(shown.window, static_cast<int>(button))));
  }
  // Counted after the page has closed, so this also shows that closing adds no record of its own.
  ASSERT_EQ(host->records.size(), 2u);
  EXPECT_EQ(host->records[0], "72 2 3 6-6 '<br/>' 5 {D488DA47-E6CC-47C7-ADE9-17771A6F84E7}");
  // Undo names the same 6-6 range as the replacement, with no text in place of the tag.
  EXPECT_EQ(host->records[1], "72 2 3 6-6 none 5 {D488DA47-E6CC-47C7-ADE9-17771A6F84E7}");
  host->Release();
}

TEST(Correction, BothSelectionsShowTheirTextsAndReplaceUsesTheFindingsRange) {
  CPageHost *host = new CPageHost;
  {
    ShownCorrection shown(host, 2, 0, 0, 6, 11);
    ASSERT_TRUE(shown.window);
    EXPECT_EQ(EditText(shown.window, iTagCorrection::kToReplace), u"<hr/>");
    EXPECT_EQ(EditText(shown.window, iTagCorrection::kReplacement), u"");
    host->target->start = 0, host->target->end = 5;
    // The end is cut to the text length: 99 becomes 15 and the whole source is shown.
    host->source->start = 0, host->source->end = 99;  // past the text's end
    shown.page->ReadSelections();
    EXPECT_EQ(EditText(shown.window, iTagCorrection::kToReplace), u"Jetzt");
    EXPECT_EQ(EditText(shown.window, iTagCorrection::kReplacement), u"Press <br/> now");
    EXPECT_EQ(shown.page->Mode(), iTagCorrection::kSource);
    shown.page->Replace();
  }
  ASSERT_EQ(host->records.size(), 1u);
  // The replacement goes to the finding's range 6-11, although 0-5 is selected in the target by
  // then.
  EXPECT_EQ(host->records[0], "72 2 3 6-11 'Press <br/> now' 5 {D488DA47-E6CC-47C7-ADE9-17771A6F84E7}");
  host->Release();
}

TEST(Correction, ReopeningSelectsTheStoredReplacement) {
  CPageHost *host = new CPageHost;
  host->stored = true;
  {
    ShownCorrection shown(host, 4, 6, 11, 6, 11);
    ASSERT_TRUE(shown.window);
    // 4 to 7 differs from the finding's 6-11, so the selection can only come from the stored
    // replacement.
    EXPECT_EQ(host->target->start, 4);
    EXPECT_EQ(host->target->end, 7);
  }
  host->Release();
}

TEST(Correction, UncheckedDocumentLeavesThePageAlone) {
  iQVPlugIn *check = NewCheck();
  check->Settings().options = 0;
  CSegment segment(u"<b>", u"");
  ERROR_INFO info = Finding(3, 0, 3, 0, 0);
  // A marker value that is never dereferenced; finding it unchanged shows that the output was not
  // written.
  IUnknown *page = reinterpret_cast<IUnknown *>(8);
  EXPECT_EQ(check->CheckSegment(&segment.data, reinterpret_cast<IUnknown *>(&info), &page), S_OK);
  EXPECT_EQ(page, reinterpret_cast<IUnknown *>(8));
  EXPECT_EQ(check->CheckSegment(nullptr, reinterpret_cast<IUnknown *>(&info), &page), E_INVALIDARG);
  check->Release();
}

}  // namespace
