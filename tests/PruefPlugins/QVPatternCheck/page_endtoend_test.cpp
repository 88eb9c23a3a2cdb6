// The normal pattern check's page end to end in the modal page frame, headless: a host of
// user mode 4 over settings holding three rows; a row typed and added, the source's
// "Regular expression" box, a table saved, emptied and loaded back, an expression chosen
// from the split button's drop-down with keys, and OK storing everything into the settings
// node that a fresh plug-in reads back unchanged. User mode 2 shows the basic layout.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <win32/qvtest.h>
#include "checktest.h"
#include "modalsteps.h"
#include "pagehost.h"
#include "plugin.h"
#include "support.h"
#include "support/com_ptr.h"
#include "user/golden.h"
#include "windows/blindgroup.h"

using namespace pattest;

namespace {

std::u16string Wide(const std::filesystem::path &path) {
  const std::string text = path.string();
  return std::u16string(text.begin(), text.end());
}

// The plug-in over a settings node holding the rows, as the host hands it to the page.
struct CSettingsPage {
  CSettingsPage(DWORD userMode, const std::vector<ROW> &rows) : check(new iQVPlugIn), host(new CPageHost(userMode)) {
    BindTexts();
    EXPECT_EQ(checktest::SettingsNode("<qvtest/>", &document, &node), S_OK);
    {
      // The stored settings: written by a plug-in of their own.
      qvtest::Ptr<IPlugIn> seed;
      seed.p = static_cast<IPlugIn *>(new iQVPlugIn);
      Bind(seed);
      auto *object = static_cast<iQVPlugIn *>(seed.p);
      for (const ROW &r : rows) AddRow(object->Rows(), r);
      EXPECT_EQ(Save(seed), S_OK);
      Unbind(seed);
    }
    static_cast<IPlugIn *>(check)->SetHost(static_cast<IUnknown *>(host));
    Bind(static_cast<IPlugIn *>(check));
  }
  ~CSettingsPage() {
    Unbind(static_cast<IPlugIn *>(check));
    static_cast<IPlugIn *>(check)->SetHost(nullptr);
    static_cast<IPlugIn *>(check)->Release();
    host->Release();
    node->Release();
    document->Release();
  }
  static HRESULT Load(IUnknown *object) { return WithValidate(object, [](IPropertyValidate *v) { return v->LoadValues(); }); }
  static HRESULT Save(IUnknown *object) { return WithValidate(object, [](IPropertyValidate *v) { return v->SaveValues(); }); }
  template <class F>
  static HRESULT WithValidate(IUnknown *object, F use) {
    qvtest::Ptr<IPropertyValidate> validate;
    if (FAILED(object->QueryInterface(IID_IPropertyValidate, reinterpret_cast<void **>(&validate))) || !validate)
      return E_NOINTERFACE;
    return use(validate.p);
  }
  // The object gets the document and the node and loads its values.
  void Bind(IUnknown *object) {
    qvtest::Ptr<IPropertyPage> page;
    object->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page));
    IUnknown *objects[] = {document, node};
    EXPECT_EQ(page->SetObjects(2, objects), S_OK);
    EXPECT_EQ(Load(object), S_OK);
  }
  static void Unbind(IUnknown *object) {
    qvtest::Ptr<IPropertyPage> page;
    object->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page));
    page->SetObjects(0, nullptr);
  }
  HWND Item(UINT id) const { return check->Panels() ? check->Panels()->FindPanelItem(id) : nullptr; }
  void Press(UINT id) const { SendMessageW(Item(id), BM_CLICK, 0, 0); }
  // A click of the mouse at a point of the control (from its right edge when dx < 0).
  void ClickAt(UINT id, int dx) const {
    RECT r{};
    GetWindowRect(Item(id), &r);
    qvtest::ui::Click(dx < 0 ? r.right + dx : r.left + dx, (r.top + r.bottom) / 2);
  }
  void TypeInto(UINT id, const std::u16string &text) const {
    SetFocus(Item(id));
    qvtest::ui::Type(text);
  }
  std::vector<std::string> PanelTitles() const {
    std::vector<std::string> titles;
    for (int i = 0; check->Panels() && i < check->Panels()->PanelCount(); ++i) {
      WCHAR text[80] = {};
      GetWindowTextW(check->Panels()->GetPanel(i)->window, text, 80);
      titles.push_back(Narrow(text));
    }
    return titles;
  }
  bool Shown(UINT id) const { return Item(id) && (GetWindowLongW(Item(id), GWL_STYLE) & WS_VISIBLE); }
  int Columns() const {
    int columns = 0, rows = 0;
    check->TableData()->GetSize(&columns, &rows);
    return columns;
  }

  iQVPlugIn *check;
  CPageHost *host;
  IQVXmlDocument *document = nullptr;
  IQVXmlNode *node = nullptr;
};

std::string RowText(const _EXPRESSION_DATA &r) {
  return Narrow(r.src) + "|" + Narrow(r.dst) + "|" + Narrow(r.name) + "|" + Narrow(r.exclude) + "|" +
         std::to_string(r.flag) + "|" + std::to_string(r.srcflg) + "|" + std::to_string(r.dstflg);
}

std::vector<std::string> RowTexts(iQVPlugIn *check) {
  std::vector<std::string> texts;
  for (UINT i = 0; i < check->Rows().Count(); ++i) texts.push_back(RowText(check->Rows().Row(i)));
  return texts;
}

const std::vector<ROW> kThreeRows = {
    {u"\\d+", u"\\d+", u"Numbers", u"", 0x1, 1, 1},
    {u"ACME", u"ACME", u"Brand", u"", 0x5, 2, 2},
    {u"[A-Z]{3}", u"", u"Codes", u"", 0x345, 1, 1},
};

TEST(PatternPageEndToEnd, FullLayoutInTheModalFrame) {
  const std::filesystem::path folder = qvtest::FreshFolder("e2ewordlists");
  std::ofstream(folder / "dates.regex") << "[regex]\nname=Dates\nexpression=\\d{4}-\\d\\d\nexpression2=\\d\\d\\.\\d\\d\n";
  std::ofstream(folder / "DATES.REGEX") << "[regex]\nexpression=caps\n";
  std::ofstream(folder / ".regex") << "[regex]\nexpression=bare\n";
  g_wordLists = Wide(folder);
  CSettingsPage page(4, kThreeRows);
  g_wordLists.clear();
  ASSERT_EQ(page.check->Rows().Count(), 3u);
  const std::u16string table = Wide(folder / "saved.rextab");
  std::vector<std::string> afterAdd;

  const int code = RunModal(page.check, {
      [&] {
        EXPECT_EQ(page.check->TemplateId(), 101u);
        EXPECT_EQ(page.PanelTitles(), (std::vector<std::string>{"Options", "Expressions", "Source expression options",
                                                               "Target expression options",
                                                               "Expression options - error conditions",
                                                               "Expression list"}));
        EXPECT_EQ(page.Columns(), 8);
        EXPECT_TRUE(page.Shown(120));
        // The frame made high enough for every panel, the table with its drawn check boxes.
        SetWindowPos(g_frame, nullptr, 0, 0, 640, 1000, SWP_NOMOVE | SWP_NOZORDER);
      },
      [&] { usertest::ExpectMatchesGolden(g_frame, "pattern_page_full"); },
      [&] {
        page.Press(119);  // "New": no row selected, the typing goes into the edit row only
        page.TypeInto(105, u"Units");
      },
      [&] { page.TypeInto(101, u"kg"); },
      [&] { page.TypeInto(103, u"kg"); },
      [&] { page.ClickAt(107, 10); },  // "Add to list"
      [&] {
        ASSERT_EQ(page.check->Rows().Count(), 4u);
        EXPECT_EQ(RowText(page.check->Rows().Row(3)), "kg|kg|Units||0|1|1");
        EXPECT_EQ(page.check->GetSelectedRow(), 3);
        afterAdd = RowTexts(page.check);
        // "Regular expression" of the source: off enables case and words, on disables them.
        EXPECT_FALSE(IsWindowEnabled(page.Item(1006)));
        page.Press(1003);
        EXPECT_TRUE(IsWindowEnabled(page.Item(1006)));
        EXPECT_TRUE(IsWindowEnabled(page.Item(1007)));
        page.Press(1003);
        EXPECT_FALSE(IsWindowEnabled(page.Item(1006)));
        EXPECT_FALSE(IsWindowEnabled(page.Item(1007)));
        EXPECT_EQ(RowTexts(page.check), afterAdd);
      },
      [&] {
        qvtest::ui::QueueFileDialogAnswer(table);
        page.Press(111);  // "Save table..."
        EXPECT_TRUE(std::filesystem::exists(folder / "saved.rextab"));
        page.Press(112);  // "Empty table..."
        EXPECT_EQ(page.check->Rows().Count(), 0u);
        usertest::ExpectMatchesGolden(g_frame, "pattern_page_emptied");
        qvtest::ui::QueueFileDialogAnswer(table);
        page.Press(110);  // "Load table..."
        EXPECT_EQ(RowTexts(page.check), afterAdd);
        page.Press(119);
      },
      [&] {
        // The source's drop-down: the folder's one listed file at the top, chosen with keys.
        const std::vector<UINT> ids = {static_cast<UINT>(GetMenuItemID(page.check->ExpressionMenu(0).Popup(), 0))};
        EXPECT_EQ(ids[0], 210u);
        EXPECT_EQ(GetMenuItemCount(page.check->ExpressionMenu(0).Popup()), 3);
        page.ClickAt(102, -3);
        qvtest::ui::Press(VK_DOWN);
        qvtest::ui::Press(VK_RETURN);
      },
      [&] {
        EXPECT_EQ(page.check->ExpressionMenu(0).CurrentId(), 210u);
        EXPECT_EQ(Narrow(page.check->EditRow().Data().src), "\\d{4}-\\d\\d");
        EXPECT_EQ(Narrow(page.check->EditRow().Data().name), "Dates");
        EXPECT_EQ(page.check->Rows().Count(), 4u);
        usertest::ExpectMatchesGolden(g_frame, "pattern_page_expression_loaded");
        // A panel closed and an option changed, then OK.
        page.check->Panels()->SetPanelOpen(2, FALSE);
        page.Press(134);
        PostMessageW(g_frame, WM_COMMAND, IDOK, 0);
      },
  });
  EXPECT_EQ(code, IDOK);
  EXPECT_EQ(page.check->Options(), REXOPT_DEFAULT | REXOPT_NAME_MESSAGE);

  // A fresh plug-in reads the settings node back unchanged.
  auto *back = new iQVPlugIn;
  page.Bind(static_cast<IPlugIn *>(back));
  EXPECT_EQ(RowTexts(back), afterAdd);
  EXPECT_EQ(back->Options(), page.check->Options());
  const tArr<BYTE> &stored = back->PanelState();
  const tArr<BYTE> &kept = page.check->PanelState();
  ASSERT_EQ(stored.Count(), 8u + 6u * 4u);
  ASSERT_EQ(stored.Count(), kept.Count());
  EXPECT_EQ(std::memcmp(stored.Items(), kept.Items(), kept.Count()), 0);
  DWORD third = 0;
  std::memcpy(&third, stored.Items() + 16, 4);
  EXPECT_TRUE(third & BLIND_CLOSED);
  CSettingsPage::Unbind(static_cast<IPlugIn *>(back));
  static_cast<IPlugIn *>(back)->Release();
  qvtest::ui::ClearCommonDialogAnswers();
}

TEST(PatternPageEndToEnd, BasicLayoutInTheModalFrame) {
  CSettingsPage page(2, kThreeRows);
  const int code = RunModal(page.check, {
      [&] { SetWindowPos(g_frame, nullptr, 0, 0, 640, 720, SWP_NOMOVE | SWP_NOZORDER); },
      [&] {
        EXPECT_EQ(page.check->TemplateId(), 102u);
        EXPECT_EQ(page.PanelTitles(),
                  (std::vector<std::string>{"Options", "Expressions", "Expression options", "Expression list"}));
        EXPECT_EQ(page.Columns(), 4);
        EXPECT_FALSE(page.Shown(120));
        EXPECT_TRUE(page.Shown(114));
        EXPECT_GT(SendMessageW(page.Item(114), CB_GETCOUNT, 0, 0), 1);
        usertest::ExpectMatchesGolden(g_frame, "pattern_page_basic");
        PostMessageW(g_frame, WM_COMMAND, IDCANCEL, 0);
      },
  });
  EXPECT_EQ(code, IDCANCEL);
  EXPECT_EQ(page.check->Rows().Count(), 3u);
}

}  // namespace
