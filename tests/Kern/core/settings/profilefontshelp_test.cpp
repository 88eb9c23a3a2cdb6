// The fonts page and the help-system page of the program settings.
#include <gtest/gtest.h>

#include <cstring>
#include <interfaces/profile.h>
#include "automation/dispargs.h"
#include "profilepagesfixture.h"
#include "settings/profilefonts.h"
#include "settings/profilehelppage.h"

namespace {

// Zeroes the whole structure first, which also ends the name. The face must be shorter than
// LF_FACESIZE characters, as the copy does not check its length.
LOGFONTW Font(const char16_t *face, LONG height) {
  LOGFONTW font{};
  font.lfHeight = height;
  std::memcpy(font.lfFaceName, face, std::char_traits<char16_t>::length(face) * 2);
  return font;
}

// Gives each test a fresh page of the given type, connected to the fixture's profile. Values are
// put into the document first and reach the page through LoadFrom.
template <class Page>
class PageTest : public qvtest::ProfilePagesFixture {
 protected:
  void SetUp() override {
    ProfilePagesFixture::SetUp();
    page = new Page;
    page->SetHost(static_cast<IProfileW *>(profile));
  }
  // The page must let go of its window and of the profile before the base class takes the profile
  // down.
  void TearDown() override {
    page->Deactivate();
    page->SetHost(nullptr);
    page->Release();
    ProfilePagesFixture::TearDown();
  }
  Page *page = nullptr;
};

using FontsPage = PageTest<iProfile_FontColors>;
// The id under which the edit font is stored, next to QVPROF_TABLEFONT for the table font.
constexpr DWORD kTextboxFont = 12;

// A document with only the table font gives the edit font the same face. Saving then writes it
// under the edit font's own id too, so the next load finds both.
TEST_F(FontsPage, OnlyTheTableFontServesBothAndIsSavedTwice) {
  SetValue(QVPROF_TABLEFONT, Font(u"DejaVu Sans", -20));
  page->LoadFrom(document, nullptr);
  EXPECT_EQ(std::u16string(page->TableFont().GetLogFont().lfFaceName), u"DejaVu Sans");
  EXPECT_EQ(std::u16string(page->EditFont().GetLogFont().lfFaceName), u"DejaVu Sans");
  page->OnSaveValues(document, nullptr);
  LOGFONTW edit = Value<LOGFONTW>(kTextboxFont);
  EXPECT_EQ(std::u16string(edit.lfFaceName), u"DejaVu Sans");
  EXPECT_EQ(edit.lfHeight, -20);
}

TEST_F(FontsPage, ShortOrMissingValuesKeepArial) {
  // 40 bytes are fewer than the 92 of a LOGFONTW. The value must be dropped as a whole, not laid
  // over the first fields, so face and height both keep their defaults.
  BYTE shortValue[40] = {1, 2, 3};
  ASSERT_EQ(ProfileSetValue(document, QVPROF_TABLEFONT, shortValue, sizeof shortValue), S_OK);
  page->LoadFrom(document, nullptr);
  EXPECT_EQ(std::u16string(page->TableFont().GetLogFont().lfFaceName), u"Arial");
  EXPECT_EQ(page->TableFont().GetLogFont().lfHeight, -17);
  EXPECT_EQ(std::u16string(page->EditFont().GetLogFont().lfFaceName), u"Arial");
}

TEST_F(FontsPage, AFaceNameFromDiskIsEndedWithinItsField) {
  LOGFONTW font{};
  font.lfHeight = -15;
  for (WCHAR &c : font.lfFaceName) c = u'A';  // no closing zero anywhere
  SetValue(QVPROF_TABLEFONT, font);
  page->LoadFrom(document, nullptr);
  const LOGFONTW &loaded = page->TableFont().GetLogFont();
  // The field has 32 characters. The last one is overwritten with the zero, which leaves a name of
  // 31; otherwise reading it would run on past the structure.
  EXPECT_EQ(loaded.lfFaceName[LF_FACESIZE - 1], 0);
  EXPECT_EQ(std::u16string(loaded.lfFaceName).size(), static_cast<size_t>(LF_FACESIZE - 1));
}

TEST_F(FontsPage, TheFontDialogChangesOnlyWhenConfirmed) {
  SetValue(QVPROF_TABLEFONT, Font(u"DejaVu Sans", -20));
  page->LoadFrom(document, nullptr);
  HWND window = Show(static_cast<IPropertyPage *>(page));
  ASSERT_TRUE(window);
  // The answer is queued before the click, because the dialog runs inside the WM_COMMAND call. A
  // font is supplied even for Cancel, to show that the page ignores it.
  qvtest::ui::QueueFontDialogAnswer(Font(u"DejaVu Serif", -30), 0, IDCANCEL);
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(iProfile_FontColors::kTableChoose, BN_CLICKED), 0);
  page->OnSaveValues(document, nullptr);
  EXPECT_EQ(std::u16string(Value<LOGFONTW>(QVPROF_TABLEFONT).lfFaceName), u"DejaVu Sans");
  qvtest::ui::QueueFontDialogAnswer(Font(u"DejaVu Serif", -30));
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(iProfile_FontColors::kEditChoose, BN_CLICKED), 0);
  page->OnSaveValues(document, nullptr);
  // The confirmed choice was for the edit font, so from here on the two fonts differ and the table
  // font must keep its face.
  EXPECT_EQ(std::u16string(Value<LOGFONTW>(QVPROF_TABLEFONT).lfFaceName), u"DejaVu Sans");
  EXPECT_EQ(std::u16string(Value<LOGFONTW>(kTextboxFont).lfFaceName), u"DejaVu Serif");
  // The sample has to use the font object the page holds now, not the one from before the choice.
  EXPECT_EQ(SendDlgItemMessageW(window, iProfile_FontColors::kEditSample, WM_GETFONT, 0, 0),
            reinterpret_cast<LRESULT>(page->EditFont().GetHFont()));
}

using HelpPage = PageTest<iProfile_HelpSystem>;

// Stores the characters without a closing zero: "browser" becomes 14 bytes. The page has to end
// the text itself when it loads it.
void SetText(IQVXmlDocument *document, DWORD id, const std::u16string &text) {
  ASSERT_EQ(ProfileSetValue(document, id, text.c_str(), static_cast<ULONG>(text.size() * 2)), S_OK);
}

TEST_F(HelpPage, StoredBrowserTypesAreReadSafely) {
  struct Case {
    int stored;
    const char16_t *program;
    int loaded;
  };
  // Type 2 needs a program: with an empty one it falls back to 1. Types outside 0 to 2, here 5 and
  // -1, read as 0. One page loads all cases in turn, so each load must also replace the previous
  // result.
  const Case cases[] = {{2, u"", 1}, {2, u"firefox", 2}, {5, u"firefox", 0}, {-1, u"", 0}, {0, u"", 0}, {1, u"", 1}};
  for (const Case &c : cases) {
    SetValue(QVPROF_USEBROWSER, c.stored);
    SetText(document, QVPROF_BROWSERAPP, c.program);
    page->LoadFrom(document, nullptr);
    EXPECT_EQ(page->browserType, c.loaded) << c.stored;
  }
}

TEST_F(HelpPage, AMissingTypeReadsAsWindowsHelpAndTheValuesGoBack) {
  // The 1 of a new page differs from the 0 expected after loading, which proves that LoadFrom sets
  // the value when the document has none.
  EXPECT_EQ(page->browserType, 1);  // a new page
  page->LoadFrom(document, nullptr);
  EXPECT_EQ(page->browserType, 0);
  page->pattern = u"x/%CLSID%.htm";
  page->startPage = u"start.htm";
  page->program = u"browser";
  page->parameters = u"-new";
  page->browserType = 2;
  page->OnSaveValues(document, nullptr);
  WCHAR text[64] = {};
  ASSERT_EQ(ProfileGetValue(document, QVPROF_HELPURLFILTER, text, sizeof text), S_OK);
  EXPECT_EQ(std::u16string(text), u"x/%CLSID%.htm");
  // The buffer still holds the longer pattern, so the comparison succeeds only if "-new" arrives
  // with a closing zero.
  ASSERT_EQ(ProfileGetValue(document, QVPROF_BROWSERPARAM, text, sizeof text), S_OK);
  EXPECT_EQ(std::u16string(text), u"-new");
  EXPECT_EQ(Value<int>(QVPROF_USEBROWSER), 2);
}

TEST_F(HelpPage, TheProgramFieldsFollowTheRadioButtonAtOnce) {
  // The page is offered from mode 2 on. The mode is picked up when the host is set, hence the
  // detour through a null host.
  SetValue(QVPROF_USERMODE, 2);
  page->SetHost(nullptr);
  page->SetHost(static_cast<IProfileW *>(profile));
  SetText(document, QVPROF_BROWSERAPP, u"browser");
  page->LoadFrom(document, nullptr);
  HWND window = Show(static_cast<IPropertyPage *>(page));
  ASSERT_TRUE(window);
  auto enabled = [window](int id) { return IsWindowEnabled(GetDlgItem(window, id)) != 0; };
  for (int id : {107, 108, 110}) EXPECT_FALSE(enabled(id));
  // The range is button 112 alone and 0 is not in it, so this only clears that button. It sends no
  // notification; the message below is what the page reacts to.
  CheckRadioButton(window, 112, 112, 0);
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(iProfile_HelpSystem::kOtherBrowser, BN_CLICKED), 0);
  for (int id : {107, 108, 110}) EXPECT_TRUE(enabled(id));
  EXPECT_EQ(page->browserType, 2);
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(iProfile_HelpSystem::kWindowsHelp, BN_CLICKED), 0);
  for (int id : {107, 108, 110}) EXPECT_FALSE(enabled(id));
  // Going back to Windows help disables the fields but does not empty them, so the program is
  // still there when the user changes his mind.
  EXPECT_EQ(qvtest::ItemText(window, iProfile_HelpSystem::kProgram), u"browser");
  EXPECT_EQ(page->browserType, 0);
}

TEST_F(HelpPage, OfferedFromAdvancedUsersOn) {
  struct Case {
    int mode;
    bool offered;
  };
  // Mode 1 is the last that hides the page and 2 the first that offers it. The missing template
  // and S_FALSE from IsChecked must agree in each case.
  for (const Case &c : {Case{0, false}, Case{1, false}, Case{2, true}, Case{4, true}}) {
    SetValue(QVPROF_USERMODE, c.mode);
    page->SetHost(nullptr);
    page->SetHost(static_cast<IProfileW *>(profile));
    DWORD size = 0;
    EXPECT_EQ(page->GetTemplate(&size) != nullptr, c.offered) << c.mode;
    EXPECT_EQ(page->IsChecked(), c.offered ? S_OK : S_FALSE) << c.mode;
  }
}

TEST_F(HelpPage, ScriptMembers) {
  IDispatchEx *script = page;
  DISPID id = 0;
  BSTR name = SysAllocString(u"BrowserTyp");
  ASSERT_EQ(script->GetDispID(name, 0, &id), S_OK);
  SysFreeString(name);
  EXPECT_EQ(id, iProfile_HelpSystem::kBrowserTyp);
  // A property put passes its value as a named argument with the id DISPID_PROPERTYPUT. The
  // VARIANT is copied flat, without copying a string inside it, so the caller still owns that
  // string and clears it.
  auto put = [&](DISPID member, VARIANT value) {
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &named, 1, 1};
    VARIANT result;
    VariantInit(&result);
    script->InvokeEx(member, 0, DISPATCH_PROPERTYPUT, &params, &result, nullptr, nullptr);
    VariantClear(&result);
  };
  VARIANT value;
  VariantInit(&value);
  VariantSetInt(&value, 2);
  put(iProfile_HelpSystem::kBrowserTyp, value);
  EXPECT_EQ(page->browserType, 2);
  // 3 lies outside the known types, so the put must leave the 2 in place.
  VariantSetInt(&value, 3);
  put(iProfile_HelpSystem::kBrowserTyp, value);
  EXPECT_EQ(page->browserType, 2);
  VariantSetString(&value, u"x/%CLSID%");
  put(iProfile_HelpSystem::kContextURL, value);
  // Clearing frees the string before the comparison, so the page must have made its own copy.
  VariantClear(&value);
  EXPECT_EQ(page->pattern, u"x/%CLSID%");
}
}  // namespace
