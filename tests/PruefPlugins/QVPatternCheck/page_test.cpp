// The normal pattern check's settings page in a window: its template, panels and table
// columns by user mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <interfaces/profile.h>
#include "plugin.h"
#include "support.h"
#include "support/com_ptr.h"
#include "support/fakeprofile.h"
#include "windows/blindgroup.h"

using namespace pattest;

namespace {

// A host with a profile of the user mode.
class CHost final : public bUnk {
 public:
  explicit CHost(DWORD userMode) : profile(new qvtest::FakeProfile) { profile->values[QVPROF_USERMODE] = userMode; }
  ~CHost() override { profile->Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IProfileW)) return profile->QueryInterface(riid, ppv);
    return bUnk::QueryInterface(riid, ppv);
  }
  qvtest::FakeProfile *profile;
};

// The plug-in's page shown in a parent window.
struct CShownPage {
  explicit CShownPage(DWORD userMode) : check(new iQVPlugIn), host(new CHost(userMode)) {
    BindTexts();
    static_cast<IPlugIn *>(check)->SetHost(host);
    parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 700, 700, nullptr, nullptr, nullptr, nullptr);
    RECT area{0, 0, 600, 600};
    if (check->Activate(parent, &area, FALSE) == S_OK) check->GetWindow(&window);
  }
  ~CShownPage() {
    check->Deactivate();
    DestroyWindow(parent);
    static_cast<IPlugIn *>(check)->SetHost(nullptr);
    static_cast<IPlugIn *>(check)->Release();
    host->Release();
  }
  std::vector<std::string> PanelTitles() const {
    std::vector<std::string> titles;
    CBlindGroupBox *panels = check->Panels();
    for (int i = 0; panels && i < panels->PanelCount(); ++i) {
      WCHAR text[80] = {};
      GetWindowTextW(panels->GetPanel(i)->window, text, 80);
      titles.push_back(Narrow(text));
    }
    return titles;
  }
  bool Shown(UINT id) const {
    HWND control = check->Panels() ? check->Panels()->FindPanelItem(id) : nullptr;
    return control && (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE);
  }
  iQVPlugIn *check;
  CHost *host;
  HWND parent = nullptr, window = nullptr;
};

struct ModeCase {
  const char *name;
  DWORD userMode;
  UINT templateId;
  std::vector<std::string> panels;
  int columns;
  bool showFound;  // "Show found " may be shown (its state handler decides further)
};

const std::vector<std::string> kAllPanels = {"Options",
                                             "Expressions",
                                             "Source expression options",
                                             "Target expression options",
                                             "Expression options - error conditions",
                                             "Expression list"};
const std::vector<std::string> kNormalPanels = {"Options", "Expressions", "Expression options", "Expression list"};

const ModeCase kModes[] = {
    {"UserModeTwo", 2, 102, kNormalPanels, 4, false},
    {"UserModeFour", 4, 101, kAllPanels, 8, true},
    {"UserModeFive", 5, 101, kAllPanels, 8, true},
    {"UserModeHundred", 100, 102, kNormalPanels, 4, false},
};

class PageModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(PageModes, TemplatePanelsAndColumns) {
  const ModeCase &c = GetParam();
  CShownPage shown(c.userMode);
  ASSERT_TRUE(shown.window);
  EXPECT_EQ(shown.check->TemplateId(), c.templateId);
  EXPECT_EQ(shown.PanelTitles(), c.panels);
  EXPECT_EQ(shown.Shown(120), c.showFound);
  EXPECT_EQ(shown.Shown(118), c.showFound);
  EXPECT_EQ(shown.Shown(122), true);
  EXPECT_EQ(shown.Shown(108), false);  // "Update list item" is never visible
  // The table stands in place of the list placeholder, with the allowed columns.
  HWND table = shown.check->Panels()->FindPanelItem(106);
  ASSERT_TRUE(table);
  WCHAR className[64] = {};
  GetClassNameW(table, className, 64);
  EXPECT_NE(Narrow(className), "Static");
  int columns = 0, rows = 0;
  shown.check->TableData()->GetSize(&columns, &rows);
  EXPECT_EQ(columns, c.columns);
  EXPECT_EQ(shown.check->Rows().ColumnId(c.columns - 1), static_cast<UINT>(c.columns - 1));
  // The combo box of the predefined sets only in the basic template.
  EXPECT_EQ(shown.Shown(114), c.templateId == 102);
}

INSTANTIATE_TEST_SUITE_P(Pattern, PageModes, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<ModeCase> &info) { return std::string(info.param.name); });

TEST(PatternPage, PanelsShrinkToTheirVisibleControls) {
  CShownPage basic(2), full(4);
  ASSERT_TRUE(basic.window && full.window);
  // The options panel loses "Show found " in the basic template and so ends higher.
  RECT small{}, large{};
  GetClientRect(basic.check->Panels()->GetPanel(0)->window, &small);
  GetClientRect(full.check->Panels()->GetPanel(0)->window, &large);
  EXPECT_LT(small.bottom, large.bottom);
}

}  // namespace
