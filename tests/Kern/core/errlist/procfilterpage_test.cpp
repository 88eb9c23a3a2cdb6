// The segment filter's settings page per user mode: which panels and controls it shows,
// the "Pass skipped terms" panel following "Skip invalid character terms", the ranges of the
// up-downs, the match range's controls following their check box, and what a save keeps.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <interfaces/profile.h>
#include <win32/commctrl.h>
#include <win32/user.h>
#include "fakeframe.h"
#include "procfilter.h"
#include "settings/xmlexchange.h"
#include "support/fakeprofile.h"
#include "support/testdoc.h"
#include "user/golden.h"

namespace {

using PF = iProcessFilter;

// Show builds the page and every other helper reads from the filter it made, so a test calls Show
// first and only once: a second call would overwrite the three pointers that TearDown releases.
class FilterPage : public ::testing::Test {
 protected:
  void SetUp() override { BindCoreTexts(); }
  void TearDown() override {
    // The filter is null when a test ends before Show. The order matters: the page is deactivated
    // while its parent window still exists, and the host is detached before the profile is
    // released.
    if (filter) {
      static_cast<IPropertyPage *>(filter)->Deactivate();
      static_cast<IPlugIn *>(filter)->SetHost(nullptr);
      filter->Release();
    }
    if (parent) DestroyWindow(parent);
    if (profile) profile->Release();
  }
  // The page shown in a top-level window with the profile's user mode.
  HWND Show(DWORD mode, LONG options = PROCF_DEFAULT) {
    profile = new qvtest::FakeProfile;
    // The user mode is stored before SetHost hands over the profile, and the options before
    // Activate, so both are in place when the page is built.
    profile->values[QVPROF_USERMODE] = mode;
    filter = new iProcessFilter;
    static_cast<IPlugIn *>(filter)->SetHost(profile);
    filter->Values().options = options;
    parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 700, 600, nullptr, nullptr, nullptr,
                             nullptr);
    RECT area{0, 0, 640, 560};
    EXPECT_EQ(static_cast<IPropertyPage *>(filter)->Activate(parent, &area, FALSE), S_OK);
    static_cast<IPropertyPage *>(filter)->Show(SW_SHOWNA);
    return filter->GetHwnd();
  }
  // GetDlgItem finds only direct children of the page, so a control that sits inside a panel needs
  // the second lookup.
  HWND Item(UINT id) const {
    HWND page = filter->GetHwnd();
    if (HWND direct = GetDlgItem(page, static_cast<int>(id))) return direct;
    return filter->Panels().FindPanelItem(id);
  }
  // Tests the control's own WS_VISIBLE style and not that of its parents. A control that can't be
  // found also counts as hidden, so a false result doesn't prove that it exists.
  bool Visible(UINT id) const {
    HWND item = Item(id);
    return item && (GetWindowLongPtrW(item, GWL_STYLE) & WS_VISIBLE) != 0;
  }
  bool Enabled(UINT id) const { return Item(id) && IsWindowEnabled(Item(id)); }
  std::vector<std::u16string> PanelCaptions() const {
    std::vector<std::u16string> captions;
    for (int k = 0; k < filter->Panels().PanelCount(); ++k) {
      // Holds 63 characters and the terminator; a longer caption would be cut and fail the
      // comparison.
      WCHAR text[64] = {};
      GetWindowTextW(filter->Panels().GetPanel(k)->window, text, 64);
      captions.push_back(text);
    }
    return captions;
  }
  void Click(UINT id, bool checked) {
    HWND item = Item(id);
    ASSERT_NE(item, nullptr);
    // BM_SETCHECK changes the box without notifying its parent, so the WM_COMMAND of a real click
    // is sent by hand, to the page even when the box is in a panel. The ASSERT above leaves only
    // this helper, not the calling test.
    SendMessageW(item, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    SendMessageW(filter->GetHwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(item));
  }

  qvtest::FakeProfile *profile = nullptr;
  iProcessFilter *filter = nullptr;
  HWND parent = nullptr;
};

struct ModeCase {
  const char *name;
  DWORD mode;
  std::vector<std::u16string> panels;
  // A control in neither list is simply not checked, as 104 and 107 in ModeZero.
  std::vector<UINT> shown, hidden;
};

class FilterPageModes : public FilterPage, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(FilterPageModes, ShowThePanelsAndControlsOfTheMode) {
  const ModeCase &c = GetParam();
  ASSERT_NE(Show(c.mode), nullptr);
  EXPECT_EQ(PanelCaptions(), c.panels);
  for (UINT id : c.shown) EXPECT_TRUE(Visible(id)) << id;
  for (UINT id : c.hidden) EXPECT_FALSE(Visible(id)) << id;
  // The case name is part of the golden's name, for example segment_filter_page_ModeTwo, so
  // renaming a case needs a golden of the new name.
  usertest::ExpectMatchesGolden(filter->GetHwnd(), std::string("segment_filter_page_") + c.name);
}

// Controls that stay hidden in every mode.
#define QV_ALWAYS_HIDDEN 121, 123, 125, 221, 223, 225, 228, 105, 106

const ModeCase kModeCases[] = {
    {"ModeZero",
     0,
     {u"Filter", u"Exclude segments"},
     {109, 110, 101, 120, 122, 124, 126, 127, 129},
     {QV_ALWAYS_HIDDEN, 103, 108, 128, 209, 220, 222, 224, 226, 227, 229}},
    {"ModeTwo",
     2,
     {u"Filter", u"Exclude segments", u"Pass skipped terms"},
     {103, 108, 104, 107, 128, 209, 220, 222, 229},
     {QV_ALWAYS_HIDDEN}},
    {"AdvancedMode",
     5,
     {u"Filter", u"Exclude segments", u"Pass skipped terms", u"Adjust segment usage", u"Filter segments"},
     {103, 108, 104, 113, 114, 115, 116, 150, 151, 153, 220},
     {QV_ALWAYS_HIDDEN}},
};

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FilterPageModes, ::testing::ValuesIn(kModeCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(FilterPage, PassSkippedTermsFollowsSkipInvalidCharacterTerms) {
  ASSERT_NE(Show(2), nullptr);
  const int panel = filter->PassPanel();
  ASSERT_GE(panel, 0);
  // False only when neither bit is set. The check after the click compares with the full mask
  // instead, so there the panel must be both closed and disabled.
  EXPECT_FALSE(filter->Panels().GetPanelState(panel) & (BLIND_CLOSED | BLIND_DISABLED));
  Click(PF::kSkipUnsegmented, false);
  EXPECT_FALSE(filter->Values().options & PROCF_UNSEGMENTED);
  EXPECT_EQ(filter->Panels().GetPanelState(panel) & (BLIND_CLOSED | BLIND_DISABLED),
            static_cast<DWORD>(BLIND_CLOSED | BLIND_DISABLED));
  EXPECT_FALSE(Visible(PF::kPassSkipped));
  EXPECT_FALSE(Visible(PF::kValidators));
  Click(PF::kSkipUnsegmented, true);
  EXPECT_TRUE(filter->Values().options & PROCF_UNSEGMENTED);
  EXPECT_FALSE(filter->Panels().GetPanelState(panel) & (BLIND_CLOSED | BLIND_DISABLED));
  EXPECT_TRUE(Visible(PF::kPassSkipped));
  EXPECT_TRUE(Visible(PF::kValidators));
}

TEST_F(FilterPage, TheMatchRangeBoxSwitchesItsControls) {
  ASSERT_NE(Show(2), nullptr);
  // Proves that the controls exist and start enabled. Without it the second loop could pass on
  // missing controls, as Enabled is false for those too.
  for (UINT id : {110u, 101u, 111u, 102u, 209u}) EXPECT_TRUE(Enabled(id)) << id;
  Click(PF::kMatchRange, false);
  for (UINT id : {110u, 101u, 111u, 102u, 209u}) EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(FilterPage, UpDownsStopAtTheirRanges) {
  ASSERT_NE(Show(5), nullptr);
  const struct {
    UINT id;
    int low, high;
  } ranges[] = {{111, 0, 100}, {102, 0, 100}, {152, 0, 100000}, {154, 0, 100000}};
  for (const auto &r : ranges) {
    // Starts at -1, which no expected range contains, so an up-down that doesn't fill in the
    // values fails both checks.
    int low = -1, high = -1;
    ASSERT_NE(Item(r.id), nullptr) << r.id;
    SendMessageW(Item(r.id), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
    EXPECT_EQ(low, r.low) << r.id;
    EXPECT_EQ(high, r.high) << r.id;
  }
}

// A save keeps every value whose control the mode hides and takes what the user changed.
struct SaveCase {
  const char *name;
  DWORD mode;
  bool advanced;
};

class FilterPageSave : public FilterPage, public ::testing::WithParamInterface<SaveCase> {
 protected:
  static LONG Saved(const std::string &text, const std::string &key) {
    // The opening quote keeps a search for options from matching admin_options. With the text
    // Name="options">12</val> the number starts right after the tag and stol stops at the angle
    // bracket, giving 12. A missing key gives -1.
    const std::string tag = "\"" + key + "\">";
    const size_t at = text.find(tag);
    if (at == std::string::npos) return -1;
    return std::stol(text.substr(at + tag.size()));
  }
};

TEST_P(FilterPageSave, KeepsWhatTheModeHidesAndTakesTheUsersChange) {
  const SaveCase &c = GetParam();
  // Every option a page can carry, the ones the basic modes put aside only where they count.
  const LONG options = PROCF_DEFAULT | PROCF_VALIDATE_SOURCE | 0x100 | 0x400 | 0x10000 |
                       (c.advanced ? PROCF_TARGET_BOTH | PROCF_INVERT : 0);
  // Differs from the options on purpose, so that a save mixing up the two values would show.
  const LONG unlock = PROCF_MATCHRANGE | 0x100 | 0x10000;
  ASSERT_NE(Show(c.mode), nullptr);
  qvtest::Doc out(("<page><val Name=\"options\">" + std::to_string(options) + "</val><val Name=\"edit_unlock\">" +
                   std::to_string(unlock) + "</val></page>"));
  CXMLExchange top(out.doc, out.root);
  top.SelectChild(u"page", nullptr, FALSE);
  // SetObjects takes the document first and the selected page element second; LoadValues comes
  // after it, since the values are read from there.
  IUnknown *objects[2] = {static_cast<IQVXmlDocument *>(out.doc), top.Selected()};
  ASSERT_EQ(static_cast<IPropertyPage *>(filter)->SetObjects(2, objects), S_OK);
  ASSERT_EQ(static_cast<IPropertyValidate *>(filter)->LoadValues(), S_OK);
  // Loading must keep every bit, including those without a visible control, and replace the
  // defaults from Show. Any difference found after the save then comes from the click or the save
  // itself.
  ASSERT_EQ(filter->Values().options, options);
  Click(PF::kMatchRange, false);
  ASSERT_EQ(static_cast<IPropertyValidate *>(filter)->SaveValues(), S_OK);
  const std::string saved = out.Save();
  // Only the clicked bit may go. The unlock value below keeps its own PROCF_MATCHRANGE bit, and
  // admin_options may appear only in the advanced case.
  EXPECT_EQ(Saved(saved, "options"), options & ~PROCF_MATCHRANGE) << saved;
  EXPECT_EQ(Saved(saved, "edit_unlock"), unlock) << saved;
  EXPECT_EQ(saved.find("admin_options") != std::string::npos, c.advanced) << saved;
}

// Advanced is mode 5 alone, not every mode from 5 up: 100 is expected to save like the basic
// modes.
const SaveCase kSaveCases[] = {
    {"ModeZero", 0, false}, {"ModeOne", 1, false},     {"ModeTwo", 2, false},
    {"ModeThree", 3, false}, {"AdvancedMode", 5, true}, {"FreeMode", 100, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, FilterPageSave, ::testing::ValuesIn(kSaveCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Mode 1 separates the two thresholds: 209 is available there, while 103 needs mode 2. Ids 0 and
// 0xFFFF must be available in all the modes tested.
TEST(FilterControls, AvailabilityByUserMode) {
  for (DWORD mode : {0u, 1u, 2u, 3u, 5u, 100u}) {
    for (UINT id : {121u, 123u, 125u, 221u, 223u, 225u, 228u}) EXPECT_FALSE(IsFilterControlAvailable(id, mode));
    for (UINT id : {0u, 0xFFFFu, 109u, 120u, 129u, 150u}) EXPECT_TRUE(IsFilterControlAvailable(id, mode));
    for (UINT id : {103u, 104u, 107u, 108u, 128u}) EXPECT_EQ(IsFilterControlAvailable(id, mode), mode >= 2) << mode;
    for (UINT id : {209u, 220u, 229u}) EXPECT_EQ(IsFilterControlAvailable(id, mode), mode >= 1) << mode;
  }
}

}  // namespace
