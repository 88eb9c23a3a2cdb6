// The replacement, logging and editor pages of the program settings over a real profile:
// what each shows for the stored values and what it stores back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include "profilepagesfixture.h"
#include "settings/profileoptions.h"
#include "user/golden.h"

namespace {

// The helpers are public: the cases of the table below run as functions of the fixture.
class OptionPages : public qvtest::ProfilePagesFixture {
 public:
  using ProfilePagesFixture::document;
  using ProfilePagesFixture::SetValue;
  using ProfilePagesFixture::Value;
  void SetUp() override {
    ProfilePagesFixture::SetUp();
    // Each test starts in user mode 2. The value must be stored before Open, because the page
    // reads the document there; a case that needs another mode overwrites it first.
    SetValue<DWORD>(QVPROF_USERMODE, 2);
  }
  // The page made, given the host, loaded from the document and shown.
  template <class Page>
  Page *Open() {
    auto *page = new Page;
    page->SetHost(static_cast<IUnknown *>(host));
    page->LoadFrom(document, nullptr);
    window = Show(static_cast<IPropertyPage *>(page));
    // A missing window is only recorded, since the ASSERT macros need a function that returns
    // void. The page is still remembered below, so TearDown closes and releases it.
    EXPECT_TRUE(window);
    opened = page;
    return page;
  }
  void TearDown() override {
    // A test that never calls Open leaves this null. An opened page is closed, parted from its
    // host and released before the base fixture destroys the parent window and releases the host
    // and the document.
    if (opened) {
      static_cast<IPropertyPage *>(opened)->Deactivate();
      opened->SetHost(nullptr);
      static_cast<IPropertyPage *>(opened)->Release();
    }
    ProfilePagesFixture::TearDown();
  }
  bool Checked(int id) { return IsDlgButtonChecked(window, id) == BST_CHECKED; }
  bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(window, id)) != 0; }
  // CheckDlgButton changes the mark but sends no notification, so the WM_COMMAND of a real click
  // is sent by hand. It works for a check box; radio buttons need CheckRadioButton, which also
  // clears the rest of the group.
  void Click(int id, bool check) {
    CheckDlgButton(window, id, check ? BST_CHECKED : BST_UNCHECKED);
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
  }
  // The page's fields read back from the controls and saved into the document.
  void Save(biPropertyPage *page) {
    page->ReadControls(window);
    page->OnSaveValues(document, nullptr);
  }
  // A text value; an empty one reads as missing.
  std::u16string Text(DWORD id) {
    // The size passed below is in bytes: 2048 characters make 4096. The tests store names without
    // a terminator, so the zero fill is what ends the text when c_str is read.
    std::u16string buffer(2048, u'\0');
    if (ProfileGetValue(document, id, buffer.data(), 4096) != S_OK) return u"";
    return buffer.c_str();
  }

  biPropertyPage *opened = nullptr;
  HWND window = nullptr;
};

// One row of the table: a function that runs on a fresh fixture, and the name that becomes the
// last part of the test's name.
struct PageCase {
  const char *name;
  std::function<void(OptionPages &)> run;
};

// A class of its own carries the parameter, so OptionPages itself stays usable with the plain
// TEST_F tests further down.
class OptionPageCases : public OptionPages, public ::testing::WithParamInterface<PageCase> {};

// SetUp and TearDown run around each row. An ASSERT that fails inside a row's lambda leaves just
// the lambda, so the page is still closed.
TEST_P(OptionPageCases, ShowAndStore) { GetParam().run(*this); }

const PageCase kPageCases[] = {
    {"ReplacementDefaultsWithoutValue",
     [](OptionPages &f) {
       auto &t = f;
       auto *page = t.Open<iProfile_ReplaceOptions>();
       // Without a stored value both flags are set. The next case clears 101 and stores 2, so 101
       // stands for bit 1 and 102 for bit 2.
       EXPECT_EQ(page->Flags(), 3u);
       EXPECT_TRUE(t.Checked(101));
       EXPECT_TRUE(t.Checked(102));
       EXPECT_TRUE(t.Enabled(102));
     }},
    {"ReplacementOnlyUndefinedKeepsItsMarkWhileDisabled",
     [](OptionPages &f) {
       auto &t = f;
       auto *page = t.Open<iProfile_ReplaceOptions>();
       t.Click(101, false);
       EXPECT_FALSE(t.Enabled(102));
       EXPECT_TRUE(t.Checked(102));
       t.Save(page);
       // Of the default 3 only bit 1 is gone, although 102 is disabled: a disabled box still
       // counts with its mark. The fallback 99 would show that nothing was stored.
       EXPECT_EQ(t.Value<DWORD>(QVPROF_STATEOPTIONS, 99), 2u);
     }},
    {"ReplacementStoredValueShown",
     [](OptionPages &f) {
       auto &t = f;
       // A stored 0 is not the same as no value: the missing value gives 3 and marks both boxes,
       // the stored 0 clears both and disables 102.
       t.SetValue<DWORD>(QVPROF_STATEOPTIONS, 0);
       t.Open<iProfile_ReplaceOptions>();
       EXPECT_FALSE(t.Checked(101));
       EXPECT_FALSE(t.Checked(102));
       EXPECT_FALSE(t.Enabled(102));
     }},
    {"LoggingDefaultsWithoutValues",
     [](OptionPages &f) {
       auto &t = f;
       auto *page = t.Open<iProfile_LogFile>();
       EXPECT_EQ(page->Level(), 0);
       EXPECT_EQ(page->FileName(), u"");
       EXPECT_FALSE(t.Checked(101));
       EXPECT_EQ(SendDlgItemMessageW(t.window, 104, CB_GETCOUNT, 0, 0), 5);  // no "debug" in mode 2
       EXPECT_EQ(SendDlgItemMessageW(t.window, 104, CB_GETCURSEL, 0, 0), 0);
     }},
    {"LoggingOffStoresAnEmptyFileName",
     [](OptionPages &f) {
       auto &t = f;
       const std::u16string name = u"session.log";  // only shown and cleared, never written
       // The length is given in bytes and leaves out the terminator: 11 characters make 22.
       ASSERT_EQ(ProfileSetValue(t.document, QVPROF_LOGFILE, name.c_str(), static_cast<ULONG>(name.size() * 2)), S_OK);
       t.SetValue<DWORD>(QVPROF_LOGLEVEL, 20);
       auto *page = t.Open<iProfile_LogFile>();
       EXPECT_TRUE(t.Checked(101));
       EXPECT_EQ(qvtest::ItemText(t.window, 102), name);
       t.Click(101, false);
       t.Save(page);
       EXPECT_EQ(t.Text(QVPROF_LOGFILE), u"");
       // Switching logging off clears the name alone; the level stays at 20 for the next time it
       // is switched on.
       EXPECT_EQ(t.Value<DWORD>(QVPROF_LOGLEVEL, 99), 20u);
     }},
    {"LoggingLevel100InMode2SelectsNothingAndStoresZero",
     [](OptionPages &f) {
       auto &t = f;
       t.SetValue<DWORD>(QVPROF_LOGLEVEL, 100);
       auto *page = t.Open<iProfile_LogFile>();
       // The five entries of mode 2 hold no level 100, so the box has no selection. Reading the
       // controls back then yields level 0, which replaces the stored 100.
       EXPECT_EQ(SendDlgItemMessageW(t.window, 104, CB_GETCURSEL, 0, 0), CB_ERR);
       t.Save(page);
       EXPECT_EQ(t.Value<DWORD>(QVPROF_LOGLEVEL, 99), 0u);
     }},
    {"LoggingLevel100OfferedFromMode4",
     [](OptionPages &f) {
       auto &t = f;
       // Replaces the 2 from SetUp. It has to happen before Open, since the mode decides which
       // levels the box offers.
       t.SetValue<DWORD>(QVPROF_USERMODE, 4);
       t.SetValue<DWORD>(QVPROF_LOGLEVEL, 100);
       auto *page = t.Open<iProfile_LogFile>();
       EXPECT_EQ(SendDlgItemMessageW(t.window, 104, CB_GETCOUNT, 0, 0), 6);
       // The sixth entry is the one mode 2 lacks. With it the stored 100 finds its entry and
       // survives saving, unlike in the case before.
       EXPECT_EQ(SendDlgItemMessageW(t.window, 104, CB_GETCURSEL, 0, 0), 5);
       t.Save(page);
       EXPECT_EQ(t.Value<DWORD>(QVPROF_LOGLEVEL, 99), 100u);
     }},
    {"LoggingNameOf600CharactersCutTo515",
     [](OptionPages &f) {
       auto &t = f;
       const std::u16string name(600, u'n');
       // 600 characters go in as 1200 bytes, so the profile holds more than the page keeps; the
       // page cuts the name while loading instead of refusing it.
       ASSERT_EQ(ProfileSetValue(t.document, QVPROF_LOGFILE, name.c_str(), static_cast<ULONG>(name.size() * 2)), S_OK);
       auto *page = t.Open<iProfile_LogFile>();
       EXPECT_EQ(page->FileName().size(), 515u);
     }},
    {"EditorValue7IsKept",
     [](OptionPages &f) {
       auto &t = f;
       t.SetValue<DWORD>(QVPROF_ENUMEDITOR, 7);
       auto *page = t.Open<iProfile_Editor>();
       // 7 belongs to none of the buttons' own values and is shown as 102. Saving without a click
       // keeps the number as it was, so opening and storing the page doesn't change it.
       EXPECT_TRUE(t.Checked(102));
       EXPECT_FALSE(t.Checked(101));
       t.Save(page);
       EXPECT_EQ(t.Value<DWORD>(QVPROF_ENUMEDITOR, 99), 7u);
     }},
    // The program's own editor on its tab page until the user chooses another.
    {"EditorWithoutValueShowsTheTabPage",
     [](OptionPages &f) {
       auto &t = f;
       auto *page = t.Open<iProfile_Editor>();
       EXPECT_TRUE(t.Checked(103));
       EXPECT_FALSE(t.Checked(102));
       // The choice doesn't follow the order of the buttons: 103 stands for 2, while the click on
       // 101 in the next case stores 1.
       EXPECT_EQ(page->Choice(), 2);
     }},
    {"EditorClickChoosesAtOnce",
     [](OptionPages &f) {
       auto &t = f;
       auto *page = t.Open<iProfile_Editor>();
       // CheckRadioButton moves the mark within 101 to 103 without a notification, so each click
       // is completed by a WM_COMMAND. The page takes its choice from that message, before any
       // Save.
       CheckRadioButton(t.window, 101, 103, 103);
       SendMessageW(t.window, WM_COMMAND, MAKEWPARAM(103, BN_CLICKED), 0);
       EXPECT_EQ(page->Choice(), 2);
       CheckRadioButton(t.window, 101, 103, 101);
       SendMessageW(t.window, WM_COMMAND, MAKEWPARAM(101, BN_CLICKED), 0);
       t.Save(page);
       EXPECT_EQ(t.Value<DWORD>(QVPROF_ENUMEDITOR, 99), 1u);
     }},
};
// The row's name ends the test's name, as in
// Table/OptionPageCases.ShowAndStore/EditorValue7IsKept. Names must therefore be unique and made
// of letters and digits, without spaces.
INSTANTIATE_TEST_SUITE_P(Table, OptionPageCases, ::testing::ValuesIn(kPageCases),
                         [](const ::testing::TestParamInfo<PageCase> &info) { return std::string(info.param.name); });

TEST_F(OptionPages, ThePagesAnswerTheirClassesAndTemplates) {
  struct Row {
    // Lambdas without captures convert to this plain function pointer. Each one returns a page
    // whose reference the loop below has to release.
    IPropertyPage *(*make)();
    const CLSID *clsid;
  };
  const Row rows[] = {
      {[]() -> IPropertyPage * { IPropertyPage *p = nullptr; CreateReplaceOptionsPage(&p); return p; },
       &CLSID_iProfile_ReplaceOptions},
      {[]() -> IPropertyPage * { IPropertyPage *p = nullptr; CreateLoggingPage(&p); return p; }, &CLSID_iProfile_LogFile},
      {[]() -> IPropertyPage * { IPropertyPage *p = nullptr; CreateEditorPage(&p); return p; }, &CLSID_iProfile_Editor},
  };
  for (const Row &row : rows) {
    IPropertyPage *page = row.make();
    ASSERT_TRUE(page);
    IPersist *persist = nullptr;
    ASSERT_EQ(page->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)), S_OK);
    CLSID clsid{};
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualGuid(clsid, *row.clsid));
    persist->Release();
    // The page has neither a host nor loaded values here, so Activate must manage with the
    // template alone. The window is closed again before the page is released.
    RECT rect{0, 0, 400, 300};
    EXPECT_EQ(page->Activate(parent, &rect, FALSE), S_OK);
    page->Deactivate();
    page->Release();
  }
}

}  // namespace

namespace {
TEST_F(OptionPages, TheReplacementPageLooksAsBefore) {
  Open<iProfile_ReplaceOptions>();
  // The fixture makes the parent without WS_VISIBLE, so the page stays invisible until the parent
  // is shown. The messages are pumped before the picture is compared.
  ShowWindow(parent, SW_SHOW);
  qvtest::ui::Pump();
  usertest::ExpectMatchesGolden(window, "profile_replace_page");
}

TEST_F(OptionPages, TheLoggingPageLooksAsBefore) {
  const std::u16string name = u"/home/user/QuorvixLog.txt";
  ASSERT_EQ(ProfileSetValue(document, QVPROF_LOGFILE, name.c_str(), static_cast<ULONG>(name.size() * 2)), S_OK);
  // With a file name and a level stored, the picture shows logging switched on, as in the case
  // with level 20 above.
  SetValue<DWORD>(QVPROF_LOGLEVEL, 20);
  Open<iProfile_LogFile>();
  ShowWindow(parent, SW_SHOW);
  qvtest::ui::Pump();
  usertest::ExpectMatchesGolden(window, "profile_logging_page");
}

TEST_F(OptionPages, TheEditorPageLooksAsBefore) {
  // 2 is the choice of button 103. It is stored here, so the picture doesn't depend on what a
  // missing value shows.
  SetValue<DWORD>(QVPROF_ENUMEDITOR, 2);
  Open<iProfile_Editor>();
  ShowWindow(parent, SW_SHOW);
  qvtest::ui::Pump();
  usertest::ExpectMatchesGolden(window, "profile_editor_page");
}
}  // namespace
