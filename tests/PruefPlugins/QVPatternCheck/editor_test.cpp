// The editor controls of a pattern page: what each state handler exchanges with the edit
// row and the option word, and which controls it enables or shows.
#include <gtest/gtest.h>

#include <string>
#include <win32/controls.h>
#include <win32/user.h>
#include "plugin.h"
#include "support.h"
#include "windows/cmdui.h"

using namespace pattest;

namespace {

// A control as the command-state walk hands it over: records what the handler told it.
class CFakeUI : public CmdUI {
 public:
  // With CMDUI_WRITE a handler passes the plug-in's state to the control; with flags 0 it reads
  // the control back. The second argument is the check state that a reading handler finds.
  explicit CFakeUI(DWORD flags, int check = 0) : CmdUI(CMDUI_CONTROL, nullptr, nullptr, flags), check(check) {}
  int Enable(int on) override { return enabled = on, 0; }
  int Show(int on) override { return shown = on, 0; }
  int GetCheck() override { return check; }
  void SetCheck(int c) override { check = c; }
  // -1 means the handler never called Enable or Show, which keeps "not told" apart from "told 0".
  int enabled = -1, shown = -1, check = 0;
};

// The plug-in with a table view whose current row the test sets.
class CPlugin : public iQVPlugIn {
 public:
  int GetSelectedRow() override { return selected; }
  // -1 stands for no current row; 0 is already a real row.
  int selected = -1;
};

using Handler = void (bRegexPlugin::*)(CmdUI *);

// Holds the one reference that new gives and gives it back through Release, not delete. Don't copy
// it: two holders would release the same reference twice. Handlers called through a member pointer
// need the raw p.p, because operator-> does not serve the ->* operator.
struct Plugin {
  Plugin() : p(new CPlugin) {}
  ~Plugin() { p->Release(); }
  CPlugin *operator->() const { return p; }
  CPlugin *p;
};

// Runs one handler in the write direction. The result is -1 if the handler left the enabled state
// alone, so a comparison with 0 or 1 fails in that case too.
int EnabledBy(CPlugin *p, Handler handler) {
  CFakeUI ui(CMDUI_WRITE);
  (p->*handler)(&ui);
  return ui.enabled;
}

}  // namespace

// The 0x10 condition closes the source edit only together with 0x300: 0x310 leaves just the target
// open, while 0x010 alone leaves both open. The exclude edit needs both low bits, so 0x003 opens
// it, but 0x001 or 0x002 alone does not.
TEST(Editor, WhichEditsAreEnabled) {
  const struct {
    const char *name;
    DWORD flag;
    int source, target, exclude;
  } cases[] = {
      {"ignore match, source exists but target not found", 0x300, 1, 0, 0},
      {"ignore match, target exists but source not found", 0x310, 0, 1, 0},
      {"ignore match, found in both", 0x340, 1, 1, 0},
      {"pairing, target exists but source not found", 0x010, 1, 1, 0},
      {"content match with exclude characters", 0x003, 1, 1, 1},
      {"content match alone", 0x001, 1, 1, 0},
      {"exclude characters alone", 0x002, 1, 1, 0},
  };
  Plugin p;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    p->EditRow().SetFlag(c.flag);
    EXPECT_EQ(EnabledBy(p.p, &bRegexPlugin::StateSource), c.source);
    EXPECT_EQ(EnabledBy(p.p, &bRegexPlugin::StateTarget), c.target);
    EXPECT_EQ(EnabledBy(p.p, &bRegexPlugin::StateExcludeChars), c.exclude);
  }
}

// Bit 0x1 of a side's flags marks a regular expression and disables that side's case and
// whole-word boxes. The common case box needs both sides plain, whereas the common regex box is
// checked only when both sides have the bit. With flags 0x1 and 0x0, common case is disabled and
// common regex stays unchecked.
TEST(Editor, SideAndCommonFlagBoxes) {
  const struct {
    const char *name;
    DWORD srcflg, dstflg;
    int sourceCase, targetWords, commonCase, commonRegexChecked;
  } cases[] = {
      {"both plain", 0x0, 0x0, 1, 1, 1, 0},
      {"source a regular expression", 0x1, 0x0, 0, 1, 0, 0},
      {"target a regular expression", 0x0, 0x1, 1, 0, 0, 0},
      {"both regular expressions", 0x1, 0x1, 0, 0, 0, 1},
  };
  Plugin p;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    p->EditRow().SetSourceFlags(c.srcflg);
    p->EditRow().SetTargetFlags(c.dstflg);
    EXPECT_EQ(EnabledBy(p.p, &bRegexPlugin::ExchangeSourceCase), c.sourceCase);
    EXPECT_EQ(EnabledBy(p.p, &bRegexPlugin::ExchangeSourceWords), c.sourceCase);
    EXPECT_EQ(EnabledBy(p.p, &bRegexPlugin::ExchangeTargetWords), c.targetWords);
    EXPECT_EQ(EnabledBy(p.p, &bRegexPlugin::ExchangeTargetCase), c.targetWords);
    EXPECT_EQ(EnabledBy(p.p, &bRegexPlugin::ExchangeCommonCase), c.commonCase);
    CFakeUI regex(CMDUI_WRITE);
    p->ExchangeCommonRegex(&regex);
    EXPECT_EQ(regex.check, c.commonRegexChecked);
  }
}

// The steps build on each other, so their order matters. In each side's word, 0x1 is the regular
// expression, 0x2 case and 0x4 whole words.
TEST(Editor, BoxesWriteTheirBitsBack) {
  Plugin p;
  p->EditRow().SetSourceFlags(0x0);
  p->EditRow().SetTargetFlags(0x0);
  CFakeUI on(0, 1), off(0, 0);
  p->ExchangeSourceCase(&on);
  p->ExchangeTargetWords(&on);
  EXPECT_EQ(p->EditRow().Data().srcflg, 0x2u);
  EXPECT_EQ(p->EditRow().Data().dstflg, 0x4u);
  // The common box sets 0x2 on both sides and keeps the other bits: the source already has it and
  // stays 0x2, the target goes from 0x4 to 0x6.
  p->ExchangeCommonCase(&on);
  EXPECT_EQ(p->EditRow().Data().srcflg, 0x2u);
  EXPECT_EQ(p->EditRow().Data().dstflg, 0x6u);
  p->ExchangeCommonRegex(&on);
  EXPECT_EQ(p->EditRow().Data().srcflg, 0x3u);
  EXPECT_EQ(p->EditRow().Data().dstflg, 0x7u);
  // Either side a regular expression: the common case box exchanges nothing.
  p->ExchangeCommonCase(&off);
  // Had the unchecked box been read, 0x2 would be gone and the source would be 0x1.
  EXPECT_EQ(p->EditRow().Data().srcflg, 0x3u);
  // Clearing the common regex box removes only 0x1, so the case and word bits set earlier survive:
  // 0x3 becomes 0x2 and 0x7 becomes 0x6.
  p->ExchangeCommonRegex(&off);
  EXPECT_EQ(p->EditRow().Data().srcflg, 0x2u);
  EXPECT_EQ(p->EditRow().Data().dstflg, 0x6u);
  // Checking "Regular expression" of the source, read back, disables its dependent boxes
  // at the next update.
  p->EditRow().SetSourceFlags(0x1);
  EXPECT_EQ(EnabledBy(p.p, &bRegexPlugin::ExchangeSourceCase), 0);
  EXPECT_EQ(EnabledBy(p.p, &bRegexPlugin::ExchangeSourceWords), 0);
}

// The five radios share one field of the flag word, the chosen number times 0x10. Starting from
// 0x305, radio 3 gives 0x335; the bits around the field must stay.
TEST(Editor, ErrorConditionRadios) {
  const Handler radios[] = {&bRegexPlugin::StateCondition0, &bRegexPlugin::StateCondition1,
                            &bRegexPlugin::StateCondition2, &bRegexPlugin::StateCondition3,
                            &bRegexPlugin::StateCondition4};
  Plugin p;
  for (int chosen = 0; chosen < 5; ++chosen) {
    SCOPED_TRACE(chosen);
    p->EditRow().SetFlag(0x305);
    // All five handlers read their buttons, as in a full exchange. An unchecked radio must write
    // nothing: with radio 1 chosen, radios 2 to 4 run afterwards and would otherwise undo its
    // 0x10.
    for (int k = 0; k < 5; ++k) {
      CFakeUI ui(0, k == chosen);
      (p.p->*radios[k])(&ui);
    }
    EXPECT_EQ(p->EditRow().Data().flag, 0x305u | DWORD(chosen) * 0x10);
    for (int k = 0; k < 5; ++k) {
      // Each button starts in the opposite of its expected state, so a handler that never calls
      // SetCheck fails here.
      CFakeUI ui(CMDUI_WRITE, 1 - (k == chosen));
      (p.p->*radios[k])(&ui);
      EXPECT_EQ(ui.check, k == chosen ? 1 : 0) << k;
    }
  }
}

TEST(Editor, OptionBoxes) {
  const struct {
    Handler handler;
    DWORD bit;
  } cases[] = {{&bRegexPlugin::StateShowFound, 0x1},
               {&bRegexPlugin::StateValueWithMatch, 0x2},
               {&bRegexPlugin::StateRemoveUT, 0x4},
               {&bRegexPlugin::StateNameInMessage, 0x8}};
  Plugin p;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.bit);
    // All option bits but the tested one are set, so a handler that touches a neighbour shows up.
    // For 0x4 the word goes from 0xB to 0xF and back to 0xB.
    p->SetOptions(0xF & ~c.bit);
    CFakeUI on(0, 1);
    (p.p->*c.handler)(&on);
    EXPECT_EQ(p->Options(), 0xFu);
    CFakeUI shown(CMDUI_WRITE);
    (p.p->*c.handler)(&shown);
    EXPECT_EQ(shown.check, 1);
    CFakeUI off(0, 0);
    (p.p->*c.handler)(&off);
    EXPECT_EQ(p->Options(), 0xFu & ~c.bit);
  }
  // The box for showing found matches is visible in mode 4 only; the higher mode 5 hides it again.
  for (int mode : {2, 4, 5}) {
    p->SetPageUserMode(mode);
    CFakeUI ui(CMDUI_WRITE);
    p->StateShowFound(&ui);
    EXPECT_EQ(ui.shown, mode == 4 ? 1 : 0) << mode;
  }
}

TEST(Editor, ListButtonsFollowTheCurrentRow) {
  Plugin p;
  // Row 0 must count as a selection, so the buttons have to test against -1 and not against zero.
  for (int row : {-1, 0, 3}) {
    SCOPED_TRACE(row);
    p->selected = row;
    CFakeUI add(CMDUI_WRITE), update(CMDUI_WRITE), remove(CMDUI_WRITE);
    p->StateAddToList(&add);
    p->StateUpdateItem(&update);
    p->StateDeleteSelected(&remove);
    EXPECT_EQ(add.enabled, 1);
    EXPECT_EQ(update.shown, 0) << "never visible";
    EXPECT_EQ(update.enabled, row != -1);
    EXPECT_EQ(remove.enabled, row != -1);
  }
}

// Uses a real edit window and the real CmdUI, since the text travels through the window itself.
TEST(Editor, EditsExchangeTheRowTexts) {
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  HWND edit = CreateWindowExW(0, u"EDIT", u"", WS_CHILD, 0, 0, 100, 20, parent, nullptr, nullptr, nullptr);
  ASSERT_TRUE(edit);
  const struct {
    Handler handler;
    // A pointer to the data member lets one loop check a different field of the row for each
    // handler.
    const WCHAR *_EXPRESSION_DATA::*field;
  } cases[] = {{&bRegexPlugin::StateName, &_EXPRESSION_DATA::name},
               {&bRegexPlugin::StateSource, &_EXPRESSION_DATA::src},
               {&bRegexPlugin::StateTarget, &_EXPRESSION_DATA::dst},
               {&bRegexPlugin::StateExcludeChars, &_EXPRESSION_DATA::exclude}};
  Plugin p;
  p->EditRow().SetName(u"Dates");
  p->EditRow().SetSource(u"\\d+");
  p->EditRow().SetTarget(u"[0-9]+");
  p->EditRow().SetExclude(u",.");
  // Same order as the cases, with four different texts, so a handler bound to the wrong field
  // shows the wrong one.
  const std::u16string before[] = {u"Dates", u"\\d+", u"[0-9]+", u",."};
  int k = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(k);
    // The edit still holds "typed" from the round before, so the handler must replace the text and
    // not merely fill an empty box.
    CmdUI write(CMDUI_CONTROL, edit, parent, CMDUI_WRITE);
    (p.p->*c.handler)(&write);
    WCHAR shown[64] = {};
    GetWindowTextW(edit, shown, 64);
    EXPECT_EQ(std::u16string(shown), before[k]);
    SetWindowTextW(edit, u"typed");
    CmdUI read(CMDUI_CONTROL, edit, parent, 0);
    (p.p->*c.handler)(&read);
    EXPECT_EQ(std::u16string(p->EditRow().Data().*c.field), u"typed");
    ++k;
  }
  // Destroying the parent also destroys its child edit.
  DestroyWindow(parent);
}

TEST(Editor, PredefinedSetsInTheComboBox) {
  BindTexts();
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  HWND combo = CreateWindowExW(0, u"COMBOBOX", u"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 200, 150, parent, nullptr,
                               nullptr, nullptr);
  ASSERT_TRUE(combo);
  // A set is selected only if the flag word and both side flags agree with the row. 0x300 with
  // sides 1 and 1 finds its entry; with sides 1 and 0 it finds none, which the empty name stands
  // for.
  const struct {
    const char *name;
    DWORD flag, srcflg, dstflg;
    const char *selected;
  } cases[] = {
      {"source regex match", 0x300, 1, 1, "Source regex match"},
      {"side flags differ", 0x300, 1, 0, ""},
      {"unknown row flags", 0x345, 1, 1, ""},
  };
  Plugin p;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    _EXPRESSION_DATA row{};
    row.flag = c.flag;
    row.srcflg = c.srcflg;
    row.dstflg = c.dstflg;
    p->FillPredefinedCombo(combo, row, nullptr);
    // The same box is filled again for each case, so a count that stays at 8 shows that filling
    // replaces the old entries.
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 8);
    const LRESULT selection = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    std::string text;
    // CB_GETCURSEL answers -1 when nothing is selected; the text then stays empty.
    if (selection >= 0) {
      WCHAR buffer[128] = {};
      SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(selection), reinterpret_cast<LPARAM>(buffer));
      text = Narrow(buffer);
      // The item data, not the position in the list, is the index into PredefinedSets.
      const LRESULT index = SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(selection), 0);
      EXPECT_EQ(p->PredefinedSets()[UINT(index)].codeFlags, c.flag);
    }
    EXPECT_EQ(text, c.selected);
  }
  p->FillPredefinedCombo(nullptr, p->EditRow().Data(), nullptr);  // no box: nothing
  DestroyWindow(parent);
}

namespace {

TEST(Editor, OptionSetListWithoutEntriesChoosesNoSet) {
  BindTexts();
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  HWND combo = CreateWindowExW(0, u"COMBOBOX", u"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 200, 150, parent, nullptr,
                               nullptr, nullptr);
  ASSERT_TRUE(combo);
  Plugin p;
  _EXPRESSION_DATA row{};
  p->FillPredefinedCombo(combo, row, nullptr);
  // These values must outlive both calls below. The handler runs in the reading direction, where a
  // chosen set would be written into the edit row.
  p->EditRow().SetFlag(0x345);
  p->EditRow().SetSourceFlags(4);
  p->EditRow().SetTargetFlags(4);
  // An emptied list, and one already gone (it answers 0, as if its first entry were chosen).
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  // An emptied list reports -1 as its selection, which must not be used as an index.
  CmdUI empty(CMDUI_CONTROL, combo, parent, 0);
  p->StatePredefined(&empty);
  DestroyWindow(combo);
  // The handle is stale on purpose; the answer 0 must not be mistaken for a choice of the first
  // set.
  CmdUI gone(CMDUI_CONTROL, combo, parent, 0);
  p->StatePredefined(&gone);
  EXPECT_EQ(p->EditRow().Data().flag, 0x345u);
  EXPECT_EQ(p->EditRow().Data().srcflg, 4u);
  EXPECT_EQ(p->EditRow().Data().dstflg, 4u);
  DestroyWindow(parent);
}

}  // namespace
