// The correction page of a typography finding: binding through CheckSegment, the
// selections read from the segment displays in its three modes, and the replacements
// it hands to the error list.
#include <gtest/gtest.h>

#include <win32/dialog.h>
#include <win32/user.h>
#include "correction.h"
#include "pagehost.h"
#include "support.h"

using namespace typotest;
using checktest::CPageHost;

namespace {

// The owner as the host's records print it, at the end of each expected line.
const char *const kOwner = "{4A8C8536-A98F-4D45-963C-564B573145C6}";

// A finding of the correction code over the target's characters [start, end) in segment 4.
ERROR_INFO Finding(int32_t start, int32_t end) {
  ERROR_INFO info{};
  info.size = sizeof(ERROR_INFO);
  // The flags say which fields count: the parameter, the segment and the target range. The source
  // range is not announced and stays zero.
  info.flags = ERRINFO_PARAM | ERRINFO_SEGMENT | ERRINFO_TARGETRANGE;
  info.param = -1;
  info.segment = 4;
  info.targetStart = start, info.targetEnd = end;
  return info;
}

// The check bound to the host, and the page it hands out for a finding of "Quoi?" over
// the question mark.
struct Bound {
  // The host is set before CheckSegment, so the page is made for a check that already has one. In
  // "Quoi? Maintenant" the question mark is character 4, hence the range 4-5.
  explicit Bound(CPageHost *host) : check(NewCheck()), segment(u"What? Now", u"Quoi? Maintenant") {
    static_cast<IHostDepends *>(static_cast<biPropertyPage *>(check))->SetHost(static_cast<IErrorList *>(host));
    ERROR_INFO info = Finding(4, 5);
    // The finding is a local of this constructor, so nothing may rely on its address once the page
    // is bound.
    EXPECT_EQ(check->CheckSegment(&segment.data, reinterpret_cast<IUnknown *>(&info), &object), S_OK);
    page = check->CorrectionPage();
  }
  // The page's reference goes first, then the host is detached, and the check is released last.
  // The object is null if CheckSegment failed.
  ~Bound() {
    if (object) object->Release();
    check->SetHost(nullptr);
    check->Release();
  }
  iQVPlugIn *check;
  CSegment segment;
  // An owned reference that keeps the page in use for as long as this struct lives.
  IUnknown *object = nullptr;
  // Borrowed from the check and not released here.
  iTypoCorrection *page = nullptr;
};

TEST(TypographyCorrection, ReplaceInModeZeroWritesTheFieldOverTheFindingEvenWhenEmpty) {
  CPageHost *host = new CPageHost;
  {
    // The inner block ends this object before the host is released; the records are read
    // afterwards from the host, which the test still holds.
    Bound bound(host);
    ASSERT_TRUE(bound.page);
    EXPECT_EQ(bound.page->Mode(), iTypoCorrection::kNothing);
    // The field is still empty, and the replacement is written all the same: it deletes the
    // characters 4-5.
    bound.page->Replace();
    bound.page->SetReplacement(u" ?");
    bound.page->Replace();
  }
  ASSERT_EQ(host->records.size(), 2u);
  EXPECT_EQ(host->records[0], std::string("72 2 4 4-5 '' -1 ") + kOwner);
  EXPECT_EQ(host->records[1], std::string("72 2 4 4-5 ' ?' -1 ") + kOwner);
  host->Release();
}

TEST(TypographyCorrection, SourceSelectionFillsTheReplacementInModeOne) {
  CPageHost *host = new CPageHost;
  {
    Bound bound(host);
    // Characters 4-5 of "What? Now" are its question mark. The source selection supplies only the
    // text; the range replaced remains that of the finding.
    host->source->start = 4, host->source->end = 5;
    bound.page->ReadSelections();
    EXPECT_EQ(bound.page->Mode(), iTypoCorrection::kSource);
    EXPECT_EQ(bound.page->Replacement(), u"?");
    bound.page->Replace();
  }
  ASSERT_EQ(host->records.size(), 1u);
  EXPECT_EQ(host->records[0], std::string("72 2 4 4-5 '?' -1 ") + kOwner);
  host->Release();
}

TEST(TypographyCorrection, TargetSelectionInModeTwoAndUndoOverTheFinding) {
  CPageHost *host = new CPageHost;
  {
    Bound bound(host);
    // The target has 16 characters, so the text read is cut to "Maintenant", while the record
    // keeps the selected range 6-40.
    host->target->start = 6, host->target->end = 40;  // past the text's end
    bound.page->ReadSelections();
    EXPECT_EQ(bound.page->Mode(), iTypoCorrection::kTarget);
    EXPECT_EQ(bound.page->ToReplace(), u"Maintenant");
    bound.page->SetReplacement(u"maintenant");
    bound.page->Replace();
    // Nothing selected any more: the fields and the mode stay.
    host->target->start = host->target->end = 0;
    bound.page->ReadSelections();
    EXPECT_EQ(bound.page->Mode(), iTypoCorrection::kTarget);
    EXPECT_EQ(bound.page->ToReplace(), u"Maintenant");
    // Undo writes the text to replace over the finding's range 4-5, not over the selection 6-40.
    bound.page->Undo();
  }
  ASSERT_EQ(host->records.size(), 2u);
  EXPECT_EQ(host->records[0], std::string("72 2 4 6-40 'maintenant' -1 ") + kOwner);
  EXPECT_EQ(host->records[1], std::string("72 2 4 4-5 'Maintenant' -1 ") + kOwner);
  host->Release();
}

TEST(TypographyCorrection, ShownPageReadsItsFieldsAndButtons) {
  CPageHost *host = new CPageHost;
  {
    Bound bound(host);
    ASSERT_TRUE(bound.page);
    HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 500, 300, nullptr, nullptr, nullptr, nullptr);
    RECT area{0, 0, 400, 200};
    HWND window = nullptr;
    ASSERT_EQ(bound.page->Activate(parent, &area, FALSE), S_OK);
    bound.page->GetWindow(&window);
    ASSERT_TRUE(window);
    WCHAR title[64] = {};
    bound.page->GetTitle(title, 64, nullptr);
    EXPECT_EQ(std::u16string(title), u"Typography");
    host->source->start = 0, host->source->end = 4;
    // Sent directly, so the selection is read before the call returns and the test doesn't have to
    // wait for a real timer.
    SendMessageW(window, WM_TIMER, iTypoCorrection::kTimer, 0);
    WCHAR text[64] = {};
    GetDlgItemTextW(window, iTypoCorrection::kReplacement, text, 64);
    EXPECT_EQ(std::u16string(text), u"What");
    // Imitates the notification a clicked button sends to its parent, so the replacement goes
    // through the page's own command handling.
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(iTypoCorrection::kReplace, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(window, iTypoCorrection::kReplace)));
    // The page closes its window before the parent is destroyed, which would otherwise take the
    // child window with it.
    bound.page->Deactivate();
    DestroyWindow(parent);
  }
  ASSERT_EQ(host->records.size(), 1u);
  EXPECT_EQ(host->records[0], std::string("72 2 4 4-5 'What' -1 ") + kOwner);
  host->Release();
}

TEST(TypographyCorrection, APageHeldElsewhereIsReplacedByANewOne) {
  CPageHost *host = new CPageHost;
  {
    Bound bound(host);
    // The struct still holds this page, so it can't be bound to another finding. It also stays
    // alive, which keeps its address from being reused and makes the comparison below reliable.
    iTypoCorrection *first = bound.page;
    IUnknown *second = nullptr;
    ERROR_INFO info = Finding(0, 4);
    ASSERT_EQ(bound.check->CheckSegment(&bound.segment.data, reinterpret_cast<IUnknown *>(&info), &second), S_OK);
    EXPECT_NE(bound.check->CorrectionPage(), first);
    // Leaves the check as the only holder of the new page, the condition for using it again.
    second->Release();
    // Held by nobody but the check: the same page is bound again.
    iTypoCorrection *kept = bound.check->CorrectionPage();
    ASSERT_EQ(bound.check->CheckSegment(&bound.segment.data, reinterpret_cast<IUnknown *>(&info), &second), S_OK);
    EXPECT_EQ(bound.check->CorrectionPage(), kept);
    second->Release();
    // A missing place for the result and a missing segment have different error codes.
    EXPECT_EQ(bound.check->CheckSegment(&bound.segment.data, reinterpret_cast<IUnknown *>(&info), nullptr), E_POINTER);
    EXPECT_EQ(bound.check->CheckSegment(nullptr, reinterpret_cast<IUnknown *>(&info), &second), E_INVALIDARG);
  }
  host->Release();
}

}  // namespace
