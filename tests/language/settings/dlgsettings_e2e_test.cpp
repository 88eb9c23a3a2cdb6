// End to end: a script gets a settings dialog of the language module's build from its host
// and runs it modally, twice. The tree holds a page, a node that is no page, an unchecked
// optional element and an invalid page with a hint; the invalid page is bold and red, its hint
// shows and OK waits until it validates; the navigation menu lists the siblings and selects
// one; Tab and Shift+Tab wrap; OK saves (not the unchecked element), tells the host once and
// stores the dialog's state, and the second run opens on the same page at the same place.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <win32/qvtest.h>
#include <win32/win32.h>
#include "automation/dispargs.h"
#include "classbuild.h"
#include "menubar/testdialog.h"
#include "settingsfakes.h"
#include "support/script_env.h"
#include "user/golden.h"
#include "windows/wndutil.h"

namespace {

// One OleInitialize of a test, undone at its end whatever it answered.
struct OleScope {
  HRESULT result = OleInitialize(nullptr);
  OleScope() = default;
  OleScope(const OleScope &) = delete;
  OleScope &operator=(const OleScope &) = delete;
  ~OleScope() {
    if (SUCCEEDED(result)) OleUninitialize();
  }
};

using namespace settingstest;

std::u16string ItemText(HWND tree, HTREEITEM item) {
  WCHAR text[64] = {};
  TVITEMW record{};
  record.mask = TVIF_TEXT | TVIF_HANDLE;
  record.hItem = item;
  record.pszText = text;
  record.cchTextMax = 64;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&record));
  return text;
}

// The item whose text is given, depth first; null when there is none.
HTREEITEM FindItem(HWND tree, HTREEITEM from, const std::u16string &text) {
  for (HTREEITEM item = from; item;
       item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
    if (ItemText(tree, item) == text) return item;
    auto child = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
    if (HTREEITEM found = FindItem(tree, child, text)) return found;
  }
  return nullptr;
}

HTREEITEM FindItem(HWND tree, const std::u16string &text) {
  return FindItem(tree, reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), text);
}

bool Bold(HWND tree, HTREEITEM item) {
  return (SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_BOLD) & TVIS_BOLD) != 0;
}

void ClickControl(HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  qvtest::ui::Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

std::vector<std::u16string> MenuTexts(HMENU menu) {
  std::vector<std::u16string> texts;
  for (int i = 0; menu && i < GetMenuItemCount(menu); ++i) {
    WCHAR text[64] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
    texts.push_back(text[0] ? text : u"-");
  }
  return texts;
}

TEST(LanguageSettingsEndToEnd, AScriptRunsTheDialogTwice) {
  // OLE may be on already (S_FALSE) when another test of the binary ran first.
  const OleScope ole;
  ASSERT_TRUE(SUCCEEDED(ole.result));
  ModuleTexts();
  ApplyLanguageModuleBuild();
  auto *host = new Host;
  host->profile->values[1] = 2;

  // A (B, N (C), Optional, I): N is no page, Optional is unchecked, I is invalid.
  std::vector<Page *> pages;
  auto page = [&](const char16_t *title) {
    pages.push_back(new Page(title));
    return pages.back();
  };
  Page *a = page(u"A"), *b = page(u"B"), *c = page(u"C"), *optional = page(u"Optional"), *invalid = page(u"I");
  auto *node = new Folder;
  node->Add(c);
  a->Add(b);
  a->Add(static_cast<INodeEx *>(node));
  optional->optional = true;
  optional->checked = false;
  a->Add(optional);
  invalid->hint = u"Enter a name";
  a->Add(invalid);
  node->Release();

  auto *dialog = new TestDialog(static_cast<INodeEx *>(a), LanguageSettingsBuild());
  dialog->withNaviBar = true;
  dialog->SetPlacementKey(u"LanguageSettingsTest");
  dialog->SetHost(static_cast<IHostDepends *>(host));

  HWND window = nullptr;
  RECT first{}, closing{}, again{};
  int closingIndex = -1, againIndex = -2, openedOn = -1;
  bool unknownShown = false, invalidBold = false, okWhileInvalid = true, okOnceValid = false, boldOnceValid = true;
  std::u16string hint, navigation;
  std::vector<std::u16string> siblings;
  HWND firstStop = nullptr, lastStop = nullptr, afterTab = nullptr, afterShiftTab = nullptr;
  auto &steps = mbtest::Steps();
  steps.clear();
  steps.push_back([&] {
    window = dialog->GetHwnd();
    GetWindowRect(window, &first);
    HWND tree = dialog->GetTreeWindow();
    unknownShown = FindItem(tree, u"(unknown)") != nullptr;
    openedOn = dialog->CurrentIndex();
    // The tree keeps its selection on A, so that I shows in red.
    dialog->SelectPage(3, 0);
    invalidBold = Bold(tree, FindItem(tree, u"I"));
    hint = dialog->HeaderVariable(u"PageHint");
    okWhileInvalid = dialog->Enabled(kSettingsOk);
    usertest::ExpectMatchesGolden(window, "language_settings_invalid");
    invalid->hint.clear();
    invalid->site->OnStatusChange(PROPPAGESTATUS_VALIDATE);
  });
  steps.push_back([&] {
    okOnceValid = dialog->Enabled(kSettingsOk);
    HWND tree = dialog->GetTreeWindow();
    boldOnceValid = Bold(tree, FindItem(tree, u"I"));
    HMENU popup = GetSubMenu(dialog->NaviMenu(), 0);
    siblings = MenuTexts(popup);
    PostMessageW(window, WM_COMMAND, GetMenuItemID(popup, 2), 0);
  });
  steps.push_back([&] {
    navigation = dialog->HeaderVariable(u"Plugin");
    TABSTOPS stops;
    FindTabStops(window, &stops);
    firstStop = stops.first;
    lastStop = stops.last;
    SetFocus(lastStop);
    qvtest::ui::Press(VK_TAB);
  });
  steps.push_back([&] {
    afterTab = GetFocus();
    // Shift held as the key is handled (the dialog asks the keyboard's state of the moment).
    qvtest::ui::KeyDown(VK_SHIFT);
    qvtest::ui::Press(VK_TAB);
  });
  steps.push_back([&] {
    afterShiftTab = GetFocus();
    qvtest::ui::KeyUp(VK_SHIFT);
    usertest::ExpectMatchesGolden(window, "language_settings_valid");
    GetWindowRect(window, &closing);
    closingIndex = dialog->CurrentIndex();
    ClickControl(dialog->Control(kSettingsOk));
  });
  steps.push_back([&] {
    GetWindowRect(dialog->GetHwnd(), &again);
    againIndex = dialog->CurrentIndex();
    usertest::ExpectMatchesGolden(dialog->GetHwnd(), "language_settings_again");
    ClickControl(dialog->Control(kSettingsCancel));
  });
  bDlg::SetModalMessageSource(&mbtest::SteppedGetMessage);
  {
    qvtest::Script script;
    ASSERT_NE(script.engine, nullptr);
    auto *factory = new qvtest::TestObject;
    factory->Add(u"Dialog", [&](WORD, std::vector<VARIANT *> &, VARIANT *result, EXCEPINFO *) {
      return VariantSetDispatch(result, dialog->AsDispatch());
    });
    script.site->AddItem(u"host", static_cast<IDispatchEx *>(factory));
    ASSERT_EQ(script.engine->AddNamedItem(u"host", SCRIPTITEM_ISVISIBLE), S_OK);
    factory->Release();
    EXPECT_EQ(script.EvalText(u"var d = host.Dialog(); d.Left = 70; d.Top = 60;"
                              u"var first = d.DoModal(); var second = d.DoModal(); first + ',' + second"),
              u"1,2");
  }
  bDlg::SetModalMessageSource(nullptr);
  EXPECT_TRUE(steps.empty());

  EXPECT_EQ(openedOn, 0);
  EXPECT_EQ(first.left, 70);
  EXPECT_EQ(first.top, 60);
  EXPECT_TRUE(unknownShown);
  EXPECT_TRUE(invalidBold);
  EXPECT_EQ(hint, u"Enter a name");
  EXPECT_FALSE(okWhileInvalid);
  EXPECT_TRUE(okOnceValid);
  EXPECT_FALSE(boldOnceValid);
  EXPECT_EQ(siblings, (std::vector<std::u16string>{u"A", u"-", u"Bee", u"I"}));
  EXPECT_EQ(navigation, u"A / Bee");
  EXPECT_NE(firstStop, lastStop);
  EXPECT_EQ(afterTab, firstStop);
  EXPECT_EQ(afterShiftTab, lastStop);

  EXPECT_EQ(host->applied, 1);
  EXPECT_EQ(a->saved, 1);
  EXPECT_EQ(b->saved, 1);
  EXPECT_EQ(invalid->saved, 1);
  EXPECT_EQ(optional->saved, 0);
  auto stored = [&](const char16_t *name) { return host->profile->binaries[{u"LanguageSettingsTest", name}].size(); };
  EXPECT_EQ(stored(u"wpos"), 16u);
  EXPECT_EQ(stored(u"cxtree"), 4u);
  EXPECT_EQ(stored(u"lastsel"), 4u);
  EXPECT_GT(stored(u"split00000000"), 0u);

  EXPECT_EQ(closingIndex, 1);
  EXPECT_EQ(againIndex, closingIndex);
  EXPECT_EQ(again.left, closing.left);
  EXPECT_EQ(again.top, closing.top);
  EXPECT_EQ(again.right, closing.right);
  EXPECT_EQ(again.bottom, closing.bottom);

  dialog->SetHost(nullptr);
  dialog->Release();
  Pump();
  static_cast<INodeEx *>(a)->Release();
  for (size_t i = 1; i < pages.size(); ++i) pages[i]->Release();
  host->Release();
  ApplyCoreBuild();
}

}  // namespace
