// The general page of the program settings: the options each user mode lists, the user-mode
// list by level and its hidden keys, the minutes hint, and a stored mode the list does not
// offer.
#include <gtest/gtest.h>

#include <algorithm>
#include <interfaces/profile.h>
#include "profilepagesfixture.h"
#include "filetypes.h"
#include "settings/profilegeneral.h"

namespace {
using qvtest::ComboTexts;

// Connects a fresh general page to the fixture's profile for each test, with helpers to open it in
// a given user mode and to read its lists.
class GeneralPage : public qvtest::ProfilePagesFixture {
 protected:
  void SetUp() override {
    ProfilePagesFixture::SetUp();
    page = new iProfile_PageGeneral;
    page->SetHost(static_cast<IProfileW *>(profile));
  }
  void TearDown() override {
    page->Deactivate();
    page->SetHost(nullptr);
    page->Release();
    ProfilePagesFixture::TearDown();
  }
  // The mode has to be in the document before LoadFrom, and the page loaded before its window is
  // made, as both lists depend on it. Call Deactivate before opening the same page again.
  HWND Open(int mode) {
    SetValue(QVPROF_USERMODE, mode);
    page->LoadFrom(document, nullptr);
    return Show(static_cast<IPropertyPage *>(page));
  }
  // Gives the option number behind each row. The two differ as soon as an option is hidden: in
  // mode 0, row 3 is option 6.
  std::vector<int> Rows() const {
    const tArr<int> &rows = page->RowOptions();
    return std::vector<int>(rows.Items(), rows.Items() + rows.Count());
  }
  HWND ModeBox(HWND window) const { return GetDlgItem(window, iProfile_PageGeneral::kModeBox); }
  // A key pressed while the page has the focus; the page's accelerators see it first, as in
  // the settings dialog's message loop.
  void PressOnPage(HWND window, WORD key, bool shift = false, bool ctrl = false, bool alt = false) {
    // The key goes to the window with the focus, so a control inside the page must have it.
    SetFocus(GetDlgItem(window, iProfile_PageGeneral::kInterval));
    qvtest::ui::Press(key, shift, ctrl, alt);
    MSG msg;
    // PeekMessageW returns at once when the queue is empty, so the loop ends after the key's
    // messages. Those that the page takes as accelerators must not be dispatched as well.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (page->TranslateAccelerator(&msg) == S_OK) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  iProfile_PageGeneral *page = nullptr;
};

TEST_F(GeneralPage, EachUserModeListsItsOptions) {
  struct Case {
    int mode;
    std::vector<int> options;
  };
  // Each mode keeps the options of the one before: 1 adds option 13, 3 adds 3, and 4 adds 4, 5, 8,
  // 9 and 14.
  const Case cases[] = {
      {0, {0, 1, 2, 6, 7, 10, 11, 12}},
      {1, {0, 1, 2, 6, 7, 10, 11, 12, 13}},
      {3, {0, 1, 2, 3, 6, 7, 10, 11, 12, 13}},
      {4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
  };
  for (const Case &c : cases) {
    HWND window = Open(c.mode);
    ASSERT_TRUE(window);
    EXPECT_EQ(Rows(), c.options) << "mode " << c.mode;
    HWND list = GetDlgItem(window, iProfile_PageGeneral::kOptions);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), static_cast<LRESULT>(c.options.size()));
    page->Deactivate();
  }
}

TEST_F(GeneralPage, TheUserModeListGrowsByLevel) {
  HWND window = Open(4);
  EXPECT_EQ(ComboTexts(ModeBox(window)),
            (std::vector<std::u16string>{u"Default", u"Normal", u"Advanced", u"Professional", u"Administrator"}));
  EXPECT_EQ(SendMessageW(ModeBox(window), CB_GETCURSEL, 0, 0), 4);
  // The argument is a level, not a user mode: level 0 lists two modes, 1 lists five, and 2 adds
  // "admin+" as the sixth.
  page->FillModeList(0);
  EXPECT_EQ(ComboTexts(ModeBox(window)), (std::vector<std::u16string>{u"Default", u"Normal"}));
  page->FillModeList(2);
  EXPECT_EQ(ComboTexts(ModeBox(window)).size(), 6u);
  EXPECT_EQ(ComboTexts(ModeBox(window)).back(), u"admin+");
}

TEST_F(GeneralPage, CtrlAltShiftF2OffersTheModesUpToAdministrator) {
  HWND window = Open(0);
  EXPECT_EQ(ComboTexts(ModeBox(window)).size(), 2u);
  PressOnPage(window, VK_F2, true, true, true);
  EXPECT_EQ(ComboTexts(ModeBox(window)),
            (std::vector<std::u16string>{u"Default", u"Normal", u"Advanced", u"Professional", u"Administrator"}));
}

TEST_F(GeneralPage, FourQuickHiddenKeysAddAdminPlus) {
  struct Case {
    std::vector<int> gaps;  // milliseconds before presses 2, 3 and 4
    size_t modes;
  };
  // Four presses with short gaps add the entry. One gap of 300 ms among them spoils the series,
  // and three quick presses are too few.
  const Case cases[] = {{{150, 150, 150}, 6}, {{150, 300, 150}, 2}, {{150, 150}, 2}};
  // With a clock that moves only on request, the gaps are exact however slow the machine is.
  qvtest::ui::UseTestClock();
  for (const Case &c : cases) {
    HWND window = Open(0);
    PressOnPage(window, VK_F4);
    for (int gap : c.gaps) {
      qvtest::ui::AdvanceClock(static_cast<unsigned long long>(gap));
      PressOnPage(window, VK_F4);
    }
    EXPECT_EQ(ComboTexts(ModeBox(window)).size(), c.modes) << "presses " << c.gaps.size() + 1;
    page->Deactivate();
    // A long pause, so that the last presses of this case cannot count as the start of the next
    // series.
    qvtest::ui::AdvanceClock(1000);
  }
  qvtest::ui::UseRealClock();
}

TEST_F(GeneralPage, ChoosingAdministratorListsAllOptionsAtOnce) {
  HWND window = Open(0);
  EXPECT_EQ(Rows().size(), 8u);
  // In mode 0 the list holds only two entries; level 1 is needed before entry 4, "Administrator",
  // can be selected.
  page->FillModeList(1);
  HWND box = ModeBox(window);
  SendMessageW(box, CB_SETCURSEL, 4, 0);
  // CB_SETCURSEL sends no notification to the parent, so the message a user's choice would cause
  // is sent by hand.
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(iProfile_PageGeneral::kModeBox, CBN_SELENDOK),
               reinterpret_cast<LPARAM>(box));
  EXPECT_EQ(Rows().size(), 15u);
  EXPECT_EQ(page->userModeValue, 4);
  EXPECT_EQ(ComboTexts(ModeBox(window)).size(), 5u);
}

TEST_F(GeneralPage, TheMinutesHintFollowsTheNumber) {
  HWND window = Open(0);
  HWND box = GetDlgItem(window, iProfile_PageGeneral::kInterval);
  SetWindowTextW(box, u"0");
  EXPECT_EQ(page->MinutesHint().HintText(), u"(never)");
  SetWindowTextW(box, u"15");
  EXPECT_EQ(page->MinutesHint().HintText(), u"Minutes");
  // An empty field counts as 0 and gets the same hint.
  SetWindowTextW(box, u"");
  EXPECT_EQ(page->MinutesHint().HintText(), u"(never)");
}

TEST_F(GeneralPage, AStoredModeTheListDoesNotOfferIsKept) {
  for (int mode : {2, 3}) {
    HWND window = Open(mode);
    // The list holds only "Default" and "Normal" for these modes, so no entry is selected. Reading
    // the control back must not turn that into a mode.
    EXPECT_EQ(SendMessageW(ModeBox(window), CB_GETCURSEL, 0, 0), CB_ERR);
    page->Deactivate();  // reads the controls back
    IQVXmlNode *element = PageElement();
    page->OnSaveValues(document, element);
    element->Release();
    // The default of -1 would show up if nothing had been stored, or if the empty selection had
    // been saved as it is.
    EXPECT_EQ(Value<int>(QVPROF_USERMODE, -1), mode);
  }
}

TEST_F(GeneralPage, ValuesGoBackAsStored) {
  // Option n is bit n, so 0x1 and 0x400 are options 0 and 10. Ticking option 1 adds 0x2, and 0x403
  // is expected after saving.
  SetValue(QVPROF_APPOPTIONS, DWORD{0x1 | 0x400});
  SetValue(QVPROF_AUTOSAVETIME, 10);
  HWND window = Open(0);
  EXPECT_EQ(qvtest::ItemText(window, iProfile_PageGeneral::kInterval), u"10");
  SetDlgItemTextW(window, iProfile_PageGeneral::kInterval, u"25");
  HWND list = GetDlgItem(window, iProfile_PageGeneral::kOptions);
  // Row 1 is option 1 in mode 0: check it.
  LVITEMW item{};
  item.stateMask = LVIS_STATEIMAGEMASK;
  item.state = INDEXTOSTATEIMAGEMASK(2);
  SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&item));
  // Takes the values out of the controls; OnSaveValues then writes them from the page, whose
  // window is already gone.
  page->Deactivate();
  page->OnSaveValues(document, nullptr);
  EXPECT_EQ(Value<DWORD>(QVPROF_APPOPTIONS), 0x1u | 0x2u | 0x400u);
  EXPECT_EQ(Value<int>(QVPROF_AUTOSAVETIME), 25);
  EXPECT_EQ(Value<int>(QVPROF_USERMODE, -1), 0);
}

TEST_F(GeneralPage, TheLanguageListStartsWithEnglish) {
  HWND window = Open(0);
  std::vector<std::u16string> languages = ComboTexts(GetDlgItem(window, iProfile_PageGeneral::kLanguageBox));
  ASSERT_FALSE(languages.empty());
  EXPECT_EQ(languages.front(), u"English (Default)");
}

TEST_F(GeneralPage, ItsTitleClassAndHelpAddress) {
  WCHAR title[64] = {};
  DWORD context = 0;
  // The result is the number of characters without the closing zero, 7 for "General".
  EXPECT_EQ(page->GetTitle(title, 64, &context), 7);
  EXPECT_EQ(std::u16string(title), u"General");
  EXPECT_EQ(context, 1203u);
  const WCHAR pattern[] = u"x/%CLSID%.htm";
  // Unlike the texts of the help page's tests, this size includes the closing zero.
  ASSERT_EQ(ProfileSetValue(document, QVPROF_HELPURLFILTER, pattern, sizeof pattern), S_OK);
  WCHAR help[128] = {};
  EXPECT_GT(page->GetHelpFile(help, 128), 0);
  // The placeholder is replaced by the page's class id with its braces, and the rest of the
  // pattern is kept.
  EXPECT_EQ(std::u16string(help), u"x/{51A109ED-30A2-4D2F-9F70-079A3C3EB67B}.htm");
  IPersist *persist = nullptr;
  ASSERT_EQ(static_cast<IPropertyPage *>(page)->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)),
            S_OK);
  persist->Release();
  INode *node = nullptr;
  ASSERT_EQ(static_cast<IPropertyPage *>(page)->QueryInterface(IID_INode, reinterpret_cast<void **>(&node)), S_OK);
  node->Release();
}
}  // namespace

namespace {
// Option 12 of the page is the registration of the file types: saving it registers them,
// clearing it takes them away again.
TEST_F(GeneralPage, RegisterFileTypesFollowsOption12) {
  // The registration lies outside the document and may be left over from before, so the test
  // starts from a known state. Its last save takes the registration away again.
  RegisterFileTypes(FALSE);
  ASSERT_FALSE(FileTypesRegistered());
  page->LoadFrom(document, nullptr);
  // Set after LoadFrom, which would otherwise overwrite it with the stored options.
  page->flags[12] = 1;
  page->OnSaveValues(document, nullptr);
  EXPECT_TRUE(FileTypesRegistered());
  // Option 12 is bit 12, 0x1000, so the choice is stored in the options as well as carried out.
  EXPECT_EQ(Value<DWORD>(QVPROF_APPOPTIONS) & 0x1000u, 0x1000u);
  page->flags[12] = 0;
  page->OnSaveValues(document, nullptr);
  EXPECT_FALSE(FileTypesRegistered());
}
}  // namespace
