// The new-language dialog: the list of the system's languages the database lacks, the
// user-defined language of the advanced user modes, and a language added on the selection
// page through it.
#include <functional>
#include <filesystem>
#include <win32/controls.h>
#include <win32/nls.h>
#include <win32/qvtest.h>
#include "newlang.h"
#include "page_general.h"
#include "pagetest.h"
#include "support/fakeprofile.h"

using namespace pagetest;

namespace {
namespace fs = std::filesystem;

std::function<bool()> g_step;
// Ticks run inside the dialog's own message loop; a false return from the step stops them.
void CALLBACK StepTimer(HWND, UINT, UINT_PTR id, DWORD) {
  if (g_step && !g_step()) {
    KillTimer(nullptr, id);
    g_step = nullptr;
  }
}

// Runs the dialog with one step per timer tick; the dialog's result.
int RunDialog(CNewLang &dialog, HWND owner, std::function<bool(HWND)> step) {
  // Dialog and step are captured by reference, which holds because DoModal does not return before
  // the dialog ends and the function is cleared right after. Ticks without a window are passed
  // over, so a step can rely on its handle.
  g_step = [&]() {
    HWND window = dialog.GetHwnd();
    return window ? step(window) : true;
  };
  UINT_PTR timer = SetTimer(nullptr, 0, 20, StepTimer);
  int result = dialog.DoModal(owner);
  KillTimer(nullptr, timer);
  g_step = nullptr;
  return result;
}

// Together with AcceptAll this gives the two extremes of the filter: 0 keeps a language out of the
// list and 1 lets it in.
class AcceptNone : public vFillLang {
 public:
  int Accept(LCID) override { return 0; }
};
class AcceptAll : public vFillLang {
 public:
  int Accept(LCID) override { return 1; }
};

int ComboCount(HWND dialog) { return static_cast<int>(SendDlgItemMessageW(dialog, CNewLang::kList, CB_GETCOUNT, 0, 0)); }
// IsWindowVisible also looks at the parents, so a control counts as shown only while the dialog
// itself is visible.
bool Shown(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE; }
bool OkEnabled(HWND dialog) { return IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE; }

class NewLanguage : public PageFixture {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    profile = new qvtest::FakeProfile;
    // The profile stands behind the language object, from which each dialog made later gets its
    // user mode.
    German()->SetHost(profile);
  }
  void TearDown() override {
    // The language object lets go of the profile before the fixture releases it.
    German()->SetHost(nullptr);
    profile->Release();
    PageFixture::TearDown();
  }
  qvtest::FakeProfile *profile = nullptr;
};

TEST_F(NewLanguage, FilterRefusesTheDatabasesLanguages) {
  CFillNotExistingLanguages filter(German());
  ASSERT_EQ(12u, filter.Lcids().size());
  // The identifiers must stay in ascending order.
  EXPECT_TRUE(std::is_sorted(filter.Lcids().begin(), filter.Lcids().end()));
  EXPECT_EQ(0, filter.Accept(1031));
  EXPECT_EQ(0, filter.Accept(2052));
  // 0x0425 is Estonian, which the twelve languages do not include.
  EXPECT_EQ(1, filter.Accept(0x0425));
  // Without a database nothing counts as present, so even German is accepted.
  CFillNotExistingLanguages none(nullptr);
  EXPECT_EQ(1, none.Accept(1031));
  HWND combo = CreateWindowExW(0, u"COMBOBOX", u"", CBS_DROPDOWNLIST | CBS_SORT | WS_CHILD, 0, 0, 200, 200, parent,
                               nullptr, nullptr, nullptr);
  AcceptNone refuse;
  EXPECT_EQ(0, FillSystemLanguages(combo, &refuse, 0));
  AcceptAll all;
  int every = FillSystemLanguages(combo, &all, 1040);
  EXPECT_GT(every, 12);
  // The last argument of the fill asks for a language to preselect, here Italian.
  EXPECT_EQ(1040, SelectedSystemLanguage(combo));
  int lacking = FillSystemLanguages(combo, &filter, 1040);
  // If the system lists 200 languages, 188 must remain: each of the twelve takes away exactly one
  // entry.
  EXPECT_EQ(every - 12, lacking) << "every language of the list is a system language";
  // Italian is in the database and therefore filtered out, so the requested preselection finds no
  // entry and 0 comes back.
  EXPECT_EQ(0, SelectedSystemLanguage(combo));
  DestroyWindow(combo);
}

TEST_F(NewLanguage, EveryLanguagePresentLeavesTheListEmptyAndOkDisabled) {
  // Every system language into the database.
  HWND combo = CreateWindowExW(0, u"COMBOBOX", u"", CBS_DROPDOWNLIST | WS_CHILD, 0, 0, 200, 200, parent, nullptr,
                               nullptr, nullptr);
  CFillNotExistingLanguages present(German());
  FillSystemLanguages(combo, &present, 0);
  // The combo box was filled before any language is added, so its entries stay fixed while the
  // database grows; their item data are the LCIDs.
  int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i)
    db->List().AddLanguage(static_cast<LCID>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)));
  DestroyWindow(combo);
  // Made only after the additions, so that the dialog sees the full database.
  CNewLang dialog(German());
  int items = -1;
  // Both start as the opposite of what is expected, so a step that never ran cannot pass.
  bool ok = true, userBox = true;
  EXPECT_EQ(IDCANCEL, RunDialog(dialog, parent, [&](HWND window) {
              items = ComboCount(window);
              ok = OkEnabled(window);
              userBox = Shown(window, CNewLang::kUserDefined);
              PostMessageW(GetDlgItem(window, IDCANCEL), BM_CLICK, 0, 0);
              return false;
            }));
  EXPECT_EQ(0, items);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(userBox) << "user mode 0";
  EXPECT_EQ(0u, dialog.Lcid());
}

TEST_F(NewLanguage, UserDefinedIsOfferedOnlyInTheAdvancedModes) {
  // The values sit on both sides of each limit: 3 and 4 at the lower one, 99 and 100 at the upper.
  for (DWORD mode : {DWORD{1}, DWORD{3}, DWORD{4}, DWORD{99}, DWORD{100}}) {
    SCOPED_TRACE(mode);
    // Set before the dialog is constructed, as the mode is checked before the dialog is even run.
    profile->values[QVPROF_USERMODE] = mode;
    CNewLang dialog(German());
    EXPECT_EQ(mode, dialog.UserMode());
    bool shown = false;
    RunDialog(dialog, parent, [&](HWND window) {
      shown = Shown(window, CNewLang::kUserDefined);
      PostMessageW(GetDlgItem(window, IDCANCEL), BM_CLICK, 0, 0);
      return false;
    });
    // Only modes 4 to 99 offer the box; 100 is outside again.
    EXPECT_EQ(mode >= 4 && mode <= 99, shown);
  }
}

TEST_F(NewLanguage, UserDefinedLanguageNeedsItsNameAndMayBeUnknownToTheSystem) {
  // The lowest mode that offers the user-defined language.
  profile->values[QVPROF_USERMODE] = 4;
  CNewLang dialog(German());
  // Each step acts and leaves the result to the next one, so the dialog has handled the change
  // before it is looked at.
  int step = 0;
  bool fieldsShown = false, okWithName = false, okCleared = true, okUnchecked = false, fieldsHidden = false;
  LRESULT selection = 0;
  EXPECT_EQ(IDOK, RunDialog(dialog, parent, [&](HWND window) {
              switch (step++) {
                case 0:
                  // The sent click toggles the box, so the same line later unchecks it and then
                  // checks it again.
                  SendDlgItemMessageW(window, CNewLang::kUserDefined, BM_CLICK, 0, 0);
                  return true;
                case 1:
                  fieldsShown = Shown(window, CNewLang::kNumber) && Shown(window, CNewLang::kName) &&
                                Shown(window, CNewLang::kNameLabel);
                  SetDlgItemTextW(window, CNewLang::kNumber, u"64999");  // no system language
                  SetDlgItemTextW(window, CNewLang::kName, u"Klingon");
                  return true;
                case 2:
                  okWithName = OkEnabled(window);
                  // The typed number belongs to no entry, so the list must have no selection, and
                  // yet OK is enabled by number and name together.
                  selection = SendDlgItemMessageW(window, CNewLang::kList, CB_GETCURSEL, 0, 0);
                  // Taking away the name alone must disable OK while the box is checked.
                  SetDlgItemTextW(window, CNewLang::kName, u"");
                  return true;
                case 3:
                  okCleared = OkEnabled(window);
                  SendDlgItemMessageW(window, CNewLang::kUserDefined, BM_CLICK, 0, 0);
                  return true;
                case 4:
                  // Unchecked: the fields hide, the LCID stays, the name no longer counts.
                  okUnchecked = OkEnabled(window);
                  fieldsHidden = !Shown(window, CNewLang::kNumber) && !Shown(window, CNewLang::kName);
                  SendDlgItemMessageW(window, CNewLang::kUserDefined, BM_CLICK, 0, 0);
                  // The name was emptied two steps earlier and has to be given again before OK can
                  // be pressed.
                  SetDlgItemTextW(window, CNewLang::kName, u"Klingon");
                  return true;
                default:
                  PostMessageW(GetDlgItem(window, IDOK), BM_CLICK, 0, 0);
                  return false;
              }
            }));
  EXPECT_TRUE(fieldsShown);
  EXPECT_TRUE(okWithName);
  EXPECT_EQ(CB_ERR, selection);
  EXPECT_FALSE(okCleared);
  EXPECT_TRUE(okUnchecked);
  EXPECT_TRUE(fieldsHidden);
  EXPECT_EQ(64999u, dialog.Lcid());
  EXPECT_TRUE(dialog.UserDefined());
  EXPECT_EQ(std::u16string(u"Klingon"), std::u16string(dialog.Name()));
}

TEST_F(NewLanguage, AddedOnTheSelectionPageAfterTheCurrentLanguageIsStored) {
  // Italian out of the list, so that the dialog offers it.
  ASSERT_EQ(6, db->List().RowOfLcid(1040));
  // The row stays and only its LCID changes, so 1040 is missing while the count remains twelve.
  db->List().SetCell(6, u"LCID", u"1");
  INode *node = nullptr;
  ASSERT_EQ(S_OK, German()->GetSettingsPages(1031, &node));
  Ptr<INode> root(node);
  iParseTable_PageGeneral *page = German()->SelectionPage();
  RECT area{0, 0, 600, 450};
  ASSERT_EQ(S_OK, page->Activate(parent, &area, FALSE));
  // The result is German's row in the list, 2.
  ASSERT_EQ(2, German()->SelectLanguageLcid(1031));
  // An edit that exists only in memory; finding the tilde in German's file at the end shows that
  // it was written.
  ASSERT_EQ(S_OK, German()->SetValueText(LOCALE_SDECIMAL, u"~", 1));
  int step = 0;
  bool listed = false;
  g_step = [&]() {
    // The page creates this dialog itself, so it is found by its title; the control is checked
    // too, so that a dialog still being built is left for a later tick.
    HWND dialog = FindWindowW(nullptr, u"New language");
    if (!dialog || !GetDlgItem(dialog, CNewLang::kUserDefined)) return true;
    HWND combo = GetDlgItem(dialog, CNewLang::kList);
    if (step++ == 0) {
      int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
      for (int i = 0; i < count; ++i)
        if (SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == 1040) {
          listed = true;
          SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
          // Setting the selection by message notifies nobody, so the dialog is told explicitly
          // that an entry was chosen.
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(CNewLang::kList, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
        }
      return true;
    }
    // Without Italian the dialog is cancelled, so the modal loop ends and the test fails on the
    // flag instead of hanging.
    PostMessageW(GetDlgItem(dialog, listed ? IDOK : IDCANCEL), BM_CLICK, 0, 0);
    return false;
  };
  UINT_PTR timer = SetTimer(nullptr, 0, 20, StepTimer);
  // The call returns only after the dialog has closed, since the dialog runs inside the page's
  // handling of the button; the timer must therefore be running beforehand.
  SendMessageW(page->GetHwnd(), WM_COMMAND, MAKEWPARAM(iParseTable_PageGeneral::kNewLanguage, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(page->GetHwnd(), iParseTable_PageGeneral::kNewLanguage)));
  KillTimer(nullptr, timer);
  g_step = nullptr;
  EXPECT_TRUE(listed);
  // Twelve rows plus the added one; the new language takes the last row, index 12, and becomes the
  // selected one.
  ASSERT_EQ(13u, db->List().Rows());
  EXPECT_EQ(1040u, db->List().LcidOfRow(12));
  EXPECT_EQ(std::u16string(u"IT-IT"), std::u16string(db->List().CellText(12, u"ShortLang")));
  EXPECT_EQ(12, German()->GetSelectedLanguage());
  EXPECT_EQ(1040u, German()->Lcid());
  // German's edit was stored before the language object was reset for Italian.
  EXPECT_NE(std::string::npos, langtest::ReadFile(folder + "/1031.langdef").find("~"));
  page->Deactivate();
}

}  // namespace
