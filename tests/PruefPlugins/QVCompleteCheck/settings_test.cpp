// The settings in the settings node (mode-suffixed keys, absent keys), the page's
// layouts by user mode, the change of counting unit, and the object's identity.
#include <gtest/gtest.h>

#include <win32/user.h>
#include "pluginshell/settingsstring.h"
#include "streams/streammem.h"
#include "support.h"
#include "xml/xmldocument.h"

using namespace comptest;

namespace {

// A settings document with its "qvcomp" node, the check and a host of the user mode.
struct Fixture {
  // The fixture owns one reference each to host, check, document and node. The user mode is put
  // into the profile before SetHost, so the check finds it whenever it first asks.
  explicit Fixture(DWORD userMode) : host(new CHost), check(NewCheck()) {
    host->profile->values[QVPROF_USERMODE] = userMode;
    check->SetHost(static_cast<IEnumShareData *>(host));
    EXPECT_EQ(checktest::SettingsNode("<qvcomp/>", &document, &node), S_OK);
  }
  // The check lets go of the host while the host is still alive. The host goes last, because its
  // destructor also releases the profile and the services.
  ~Fixture() {
    check->SetHost(nullptr);
    check->Release();
    node->Release();
    document->Release();
    host->Release();
  }
  // The ASSERT leaves only Put, so a failed write marks the test as failed but the rest of its
  // body still runs.
  void Put(const WCHAR *key, const WCHAR *value) {
    ASSERT_EQ(WriteSettingString(*check, document, node, key, value), S_OK);
  }
  // Any result other than S_OK gives the marker text, so a key that is absent can be told from one
  // stored with an empty value.
  std::u16string Get(const WCHAR *key) {
    WCHAR value[256] = {};
    if (ReadSettingString(*check, document, node, key, value, 256) != S_OK) return u"<none>";
    return value;
  }
  CHost *host;
  iQVCompletenessPlugin *check;
  IQVXmlDocument *document = nullptr;
  IQVXmlNode *node = nullptr;
};

// Returns at most 63 characters, since the terminating null takes the last place of the buffer.
std::u16string EditText(HWND edit) {
  WCHAR text[64] = {};
  GetWindowTextW(edit, text, 64);
  return text;
}

// The check's page shown in a parent window.
struct ShownPage {
  // Activates the page in a parent that is never made visible. The window stays null when
  // activation or GetWindow gives none, which is why tests check it before they use the page.
  explicit ShownPage(iQVCompletenessPlugin *check) : check(check) {
    parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 700, 700, nullptr, nullptr, nullptr, nullptr);
    RECT area{0, 0, 600, 600};
    if (check->Activate(parent, &area, FALSE) == S_OK) check->GetWindow(&window);
  }
  // The page is deactivated first, because destroying the parent would take the page's child
  // windows with it. Declared after the Fixture, a ShownPage is destroyed before it, while the
  // check still exists.
  ~ShownPage() {
    check->Deactivate();
    DestroyWindow(parent);
  }
  // Borrowed pointer without a reference of its own; the check must outlive the shown page.
  iQVCompletenessPlugin *check;
  HWND parent = nullptr, window = nullptr;
};

// Each factor is stored under both suffixes with different values, so 80 in minFactor can only
// come from the characters key and 90 only from the words key.
TEST(Settings, ReadTheKeysOfTheStoredMode) {
  Fixture f(2);
  f.Put(u"comp_default_test", u"0");
  f.Put(u"comp_min_exp_factor_chars", u"80");
  f.Put(u"comp_min_exp_factor_words", u"90");
  f.Put(u"comp_chk_target_length_chars", u"1");
  f.Put(u"comp_target_length_chars", u"40");
  f.Put(u"omitted_transl_case_sensitive", u"1");
  f.check->LoadValues(f.document, f.node);
  // A reference to the check's own settings, so the change to minFactor further down is what
  // SaveValues writes.
  COMPLETE_SETTINGS &s = f.check->Settings();
  EXPECT_EQ(s.mode, COUNT_CHARACTERS);
  EXPECT_EQ(std::u16string(s.minFactor), u"80");
  EXPECT_EQ(std::u16string(s.targetLength), u"40");
  EXPECT_EQ(s.checkTargetLength, 1);
  EXPECT_EQ(s.caseSensitive, 1);
  // Saving writes the current mode's keys and leaves the other mode's values alone.
  WcsCopyLimit(s.minFactor, u"70", 32);
  f.check->SaveValues(f.document, f.node);
  EXPECT_EQ(f.Get(u"comp_min_exp_factor_chars"), u"70");
  EXPECT_EQ(f.Get(u"comp_min_exp_factor_words"), u"90");
  // The test stored neither this key nor the next one; both exist now because saving also writes
  // settings that were absent when loading.
  EXPECT_EQ(f.Get(u"comp_empty_target_segment"), u"0");
  EXPECT_EQ(f.Get(u"comp_user_expression"), u"\\w+");
}

// With no comp_default_test stored, the words unit applies. The values 7 and 70 differ so that the
// result shows which key was read.
TEST(Settings, WithoutModeKeyTheWordsKeysAreRead) {
  Fixture f(2);
  f.Put(u"comp_min_length_words", u"7");
  f.Put(u"comp_min_length_chars", u"70");
  f.check->LoadValues(f.document, f.node);
  EXPECT_EQ(f.check->Settings().mode, COUNT_WORDS);
  EXPECT_EQ(std::u16string(f.check->Settings().minLength), u"7");
}

TEST(Settings, WithoutIgnoreCharactersOnlyTheFixedOnesAreIgnored) {
  Fixture f(2);
  // A new check starts with this default list; loading from a node without the key replaces it
  // instead of keeping it.
  EXPECT_EQ(std::u16string(f.check->Settings().ignoreCharacters), u",.:;+-()[]{}<>!\"'");
  f.check->LoadValues(f.document, f.node);
  EXPECT_EQ(std::u16string(f.check->Settings().ignoreCharacters), u"");
  f.check->PrepareRun();
  // Vector equality also compares the order, so the set must come out ascending, from tab (U+0009)
  // to the no-break space (U+00A0).
  EXPECT_EQ(f.check->IgnoreSet(), (std::vector<WCHAR>{u'\t', u'\n', u'\r', u' ', u'\u00A0'}));
}

TEST(Settings, SwitchesWithoutKeysStartSwitchedOff) {
  Fixture f(2);
  f.check->LoadValues(f.document, f.node);
  // Starts at neither 0 nor 1, so an answer that was not written cannot pass for a real one.
  int enabled = -1;
  for (const WCHAR *id : {u"1.6.1.1", u"1.6.1.2", u"1.6.1.5"}) {
    ASSERT_EQ(f.check->IsErrorEnabled(id, &enabled), S_OK);
    EXPECT_EQ(enabled, 0);
  }
  // The counterpart to the loop: this error is on although the node has no key for it either.
  ASSERT_EQ(f.check->IsErrorEnabled(u"1.6.1.3", &enabled), S_OK);
  EXPECT_EQ(enabled, 1);
}

// The stored 0 selects characters under user mode 2, as the first test shows. User mode 1
// overrides it and fixes the unit to words.
TEST(Page, UserModeOneOpensTheWordsUnitWithTheOtherUnitsDisabled) {
  Fixture f(1);
  f.Put(u"comp_default_test", u"0");
  f.check->LoadValues(f.document, f.node);
  EXPECT_EQ(f.check->Settings().mode, COUNT_WORDS);
  ShownPage page(f.check);
  ASSERT_NE(page.window, nullptr);
  EXPECT_EQ(f.check->TemplateNumber(), 101u);
  ASSERT_NE(f.check->Panels(), nullptr);
  EXPECT_EQ(f.check->Panels()->PanelCount(), 3);  // no panel for the count expression
  HWND words = f.check->Panels()->FindPanelItem(202);
  HWND characters = f.check->Panels()->FindPanelItem(203);
  ASSERT_NE(words, nullptr);
  EXPECT_TRUE(IsWindowEnabled(words));
  EXPECT_FALSE(IsWindowEnabled(characters));
  EXPECT_FALSE(IsWindowEnabled(f.check->Panels()->FindPanelItem(226)));
  EXPECT_EQ(SendMessageW(words, BM_GETCHECK, 0, 0), BST_CHECKED);
}

// The state has to travel through the settings node: one check closes panel 2 and saves, and a
// second check that shares only document, node and host has to show it closed.
TEST(Page, PanelsKeepTheirOpenAndClosedStates) {
  Fixture f(3);
  f.check->LoadValues(f.document, f.node);
  {
    ShownPage page(f.check);
    ASSERT_NE(f.check->Panels(), nullptr);
    ASSERT_EQ(f.check->Panels()->PanelCount(), 4);
    EXPECT_EQ(SendMessageW(f.check->Panels()->FindPanelItem(223), EM_GETLIMITTEXT, 0, 0), 128);
    f.check->Panels()->OpenPanel(2, FALSE);
    // Saved while the page is still shown, because the panels are gone once it is deactivated, as
    // the check after this block confirms.
    f.check->SaveValues(f.document, f.node);
  }
  EXPECT_EQ(f.check->Panels(), nullptr);
  iQVCompletenessPlugin *other = NewCheck();
  other->SetHost(static_cast<IEnumShareData *>(f.host));
  other->LoadValues(f.document, f.node);
  {
    ShownPage page(other);
    ASSERT_NE(other->Panels(), nullptr);
    // Only the closed bit is tested, so other bits in the panel state do not matter.
    EXPECT_TRUE(other->Panels()->GetPanelState(2) & BLIND_CLOSED);
    EXPECT_FALSE(other->Panels()->GetPanelState(1) & BLIND_CLOSED);
  }
  other->SetHost(nullptr);
  other->Release();
}

TEST(Page, LayoutFollowsTheUserMode) {
  // The first entry names the pair type and the plain braces after it convert to that type. Each
  // mode gets a fixture of its own, so no check carries a layout over from the case before.
  for (auto [mode, layout] : {std::pair<DWORD, UINT>{0, 103}, {100, 102}, {3, 101}}) {
    Fixture f(mode);
    DWORD size = 0;
    // The layout number is read after GetTemplate has been called; no page window is needed for
    // this.
    EXPECT_NE(f.check->GetTemplate(&size), nullptr);
    EXPECT_EQ(f.check->TemplateNumber(), layout) << mode;
  }
}

TEST(Page, UnitChangeKeepsTheValuesOfEachUnit) {
  Fixture f(3);
  f.Put(u"comp_min_exp_factor_words", u"90");
  f.Put(u"comp_min_exp_factor_chars", u"80");
  f.check->LoadValues(f.document, f.node);
  ShownPage page(f.check);
  ASSERT_NE(page.window, nullptr);
  ASSERT_NE(f.check->Panels(), nullptr);
  // The same edit box serves both units. Only its text is exchanged when the unit changes, so the
  // handle stays usable through the whole test.
  HWND factor = f.check->Panels()->FindPanelItem(204);
  EXPECT_EQ(EditText(factor), u"90");
  SetWindowTextW(factor, u"120");
  // The click reaches the page through its panel and the container.
  SendMessageW(GetParent(f.check->Panels()->FindPanelItem(203)), WM_COMMAND, MAKEWPARAM(203, BN_CLICKED), 0);
  EXPECT_EQ(f.check->Settings().mode, COUNT_CHARACTERS);
  EXPECT_EQ(EditText(factor), u"80");
  // This time the command goes straight to the page window instead of through a panel; both ways
  // must change the unit.
  SendMessageW(page.window, WM_COMMAND, MAKEWPARAM(202, BN_CLICKED), 0);
  EXPECT_EQ(EditText(factor), u"120");
  // Nothing in this test calls SaveValues, so the 120 typed into the box reached the node through
  // the unit change itself.
  EXPECT_EQ(f.Get(u"comp_min_exp_factor_words"), u"120");
}

}  // namespace
