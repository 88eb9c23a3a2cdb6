// The menu join, the mnemonics and the key names.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "fronttexts.h"
#include "lang/multilang.h"
#include "menujoin.h"

namespace {

struct Item {
  // The defaults keep the tables short: {u"-"} is a separator, {text, id} a command, {text, 0,
  // {...}} a popup.
  Item(std::u16string text, UINT id = 0, std::vector<Item> popup = {})
      : text(std::move(text)), id(id), popup(std::move(popup)) {}
  std::u16string text;  // "-" a separator
  UINT id;
  std::vector<Item> popup;
};

// Builds the tree from the inside out. An appended popup belongs to its parent menu, so one
// DestroyMenu on the result frees all levels; the caller has to make that call.
HMENU Make(const std::vector<Item> &items) {
  HMENU menu = CreatePopupMenu();
  for (const Item &item : items) {
    // The order of the tests matters: a separator has id 0 as well and would otherwise become an
    // empty popup.
    if (item.text == u"-")
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    else if (!item.popup.empty() || item.id == 0)
      AppendMenuW(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(Make(item.popup)), item.text.c_str());
    else
      AppendMenuW(menu, MF_STRING, item.id, item.text.c_str());
  }
  return menu;
}

// "text" or "text=id" per item, popups as "text[...]", separators "-".
std::string Dump(HMENU menu) {
  std::string out;
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    WCHAR text[512] = {};
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_TYPE | MIIM_ID | MIIM_SUBMENU;
    item.dwTypeData = text;
    item.cch = 512;
    // TRUE looks items up by position, which also reaches separators and popups that have no
    // command id of their own.
    GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &item);
    if (i) out += ",";
    if (item.fType & MFT_SEPARATOR) {
      out += "-";
      continue;
    }
    // Characters beyond ASCII come out as '?', so the result can be compared as a plain string.
    for (const WCHAR *p = text; *p; ++p) out += static_cast<char>(*p < 0x80 ? *p : '?');
    if (item.hSubMenu)
      out += "[" + Dump(item.hSubMenu) + "]";
    else
      out += "=" + std::to_string(item.wID);
  }
  return out;
}

// (The frame's separator in Help lands at the end of the core's Help when it is joined and is
// dropped there as a trailing separator, before Modul versions... follows.)
TEST(MenuJoin, TheFramesPopupsMergeIntoTheCoresAndNewOnesKeepTheFramesOrder) {
  HMENU core = Make({{u"File", 0, {{u"Open", 1}}},
                     {u"Edit", 0, {{u"Copy", 2}}},
                     {u"View", 0, {{u"Zoom", 3}}},
                     {u"Help", 0, {{u"Content", 4}}}});
  HMENU frame = Make({{u"View", 0, {{u"Toolbar", 103}, {u"-"}}},
                      {u"Tools", 0, {{u"Customize...", 107}}},
                      {u"Help", 0, {{u"-"}, {u"Modul versions...", 202}}}});
  // View and Help are found in both menus and merged. Tools is new to the core and goes in before
  // Help, the next of the frame's popups that the core has too.
  JoinMenus(core, frame);
  EXPECT_EQ(Dump(core),
            "File[Open=1],Edit[Copy=2],View[Zoom=3,Toolbar=103],Tools[Customize...=107],"
            "Help[Content=4,Modul versions...=202]");
  DestroyMenu(core);
  // The join leaves the frame's menu as a separate menu, which still has to be destroyed.
  DestroyMenu(frame);
}

TEST(MenuJoin, AnItemTheCoreLacksGoesBeforeTheNextMatchOrAtTheEnd) {
  // Status bar has 1104 here and 104 in the frame, so the dump shows whose item stayed.
  HMENU core = Make({{u"View", 0, {{u"Zoom", 3}, {u"Status bar", 1104}, {u"Grid", 5}}}});
  HMENU frame = Make({{u"View", 0, {{u"Toolbar", 103}, {u"Status bar", 104}, {u"Caption", 105}}}});
  JoinMenus(core, frame);
  // Toolbar before the matching Status bar, which the frame's item takes over; Caption, with
  // no later match, at the end.
  EXPECT_EQ(Dump(core), "View[Zoom=3,Toolbar=103,Status bar=104,Grid=5,Caption=105]");
  DestroyMenu(core);
  DestroyMenu(frame);
}

TEST(MenuJoin, ASeparatorLeftAtTheEndOfAMergedPopupIsRemoved) {
  HMENU core = Make({{u"View", 0, {{u"Zoom", 3}}}});
  HMENU frame = Make({{u"View", 0, {{u"Toolbar", 103}, {u"-"}}}});
  // Toolbar and the separator both land after Zoom; with nothing following it, the separator would
  // close the popup, so it goes.
  JoinMenus(core, frame);
  EXPECT_EQ(Dump(core), "View[Zoom=3,Toolbar=103]");
  DestroyMenu(core);
  DestroyMenu(frame);
}

TEST(MenuJoin, RaisedCoreIdsIncludeSeparators) {
  HMENU core = Make({{u"Project", 0, {{u"Save", 106}, {u"-"}, {u"Exit", 101}}}});
  RaiseMenuIds(core, 1000);
  EXPECT_EQ(GetMenuItemID(GetSubMenu(core, 0), 0), 1106u);
  // A separator has id 0 and becomes 0 + 1000, just as 106 becomes 1106.
  EXPECT_EQ(GetMenuItemID(GetSubMenu(core, 0), 1), 1000u);
  EXPECT_EQ(GetMenuItemID(GetSubMenu(core, 0), 2), 1101u);
  DestroyMenu(core);
}

TEST(SystemMenu, TheAdditionsGoBeforeCloseWithASeparator) {
  HMENU system = CreatePopupMenu();
  AppendMenuW(system, MF_STRING, SC_MOVE, u"Move");
  AppendMenuW(system, MF_STRING, SC_CLOSE, u"Close");
  HMENU popup = Make({{u"Menu", 102}, {u"Always on top", 106}});
  JoinIntoSystemMenu(system, SC_CLOSE, popup);
  // The numbers are the values of SC_MOVE (0xF010) and SC_CLOSE (0xF060). The separator sets the
  // additions off from Close.
  EXPECT_EQ(Dump(system), "Move=61456,Menu=102,Always on top=106,-,Close=61536");
  HMENU none = CreatePopupMenu();
  AppendMenuW(none, MF_STRING, SC_MOVE, u"Move");
  // The same popup is joined a second time, so the first join must have left its items in place.
  // Without a Close item the additions go to the end and need no separator.
  JoinIntoSystemMenu(none, SC_CLOSE, popup);
  EXPECT_EQ(Dump(none), "Move=61456,Menu=102,Always on top=106");
  DestroyMenu(system);
  DestroyMenu(none);
  DestroyMenu(popup);
}

TEST(Mnemonics, EachLevelChoosesByCapitalsWordStartsThenAnyCharacter) {
  // Letters count without regard to case and once per level. In "Options" the O is taken by "Open"
  // and no other capital or word start is left, so the next free character, p, is marked. In "Save
  // as" the S is taken, and the start of "as" comes before the second letter of "Save".
  const struct {
    const char *name;
    std::vector<Item> items;
    const char *expected;
  } cases[] = {
      {"open options exit", {{u"Open", 1}, {u"Options", 2}, {u"Exit", 3}}, "&Open=1,O&ptions=2,&Exit=3"},
      {"old markers are replaced", {{u"&Save", 1}, {u"S&ave as", 2}}, "&Save=1,Save &as=2"},
      {"a word start in lower case", {{u"Load", 1}, {u"last project", 2}}, "&Load=1,last &project=2"},
      {"blanks only take the first blank", {{u"   ", 1}}, "&   =1"},
      {"an empty text takes none", {{u"", 1}, {u"Go", 2}}, "=1,&Go=2"},
      {"no free character leaves the text alone", {{u"A", 1}, {u"a", 2}}, "&A=1,a=2"},
      {"a literal ampersand stays literal", {{u"Find && replace", 1}}, "&Find && replace=1"},
      {"a literal ampersand never carries the mnemonic", {{u"F", 1}, {u"&&F", 2}}, "&F=1,&&F=2"},
      {"separators are passed over", {{u"Cut", 1}, {u"-"}, {u"Copy", 2}}, "&Cut=1,-,C&opy=2"},
  };
  for (const auto &c : cases) {
    HMENU menu = Make(c.items);
    // Old markers are removed before new ones are chosen; otherwise the second pass below could
    // give another result.
    BuildMnemonics(menu);
    EXPECT_EQ(Dump(menu), c.expected) << c.name;
    // A second pass finds the same.
    BuildMnemonics(menu);
    EXPECT_EQ(Dump(menu), c.expected) << c.name << " (again)";
    DestroyMenu(menu);
  }
}

TEST(Mnemonics, SubmenusHaveTheirOwnLetters) {
  HMENU menu = Make({{u"View", 0, {{u"Views", 1}, {u"Layouts", 0, {{u"Edit", 2}}}}}, {u"Edit", 0, {{u"Copy", 3}}}});
  BuildMnemonics(menu);
  // V serves both View and Views, and E both the outer and the inner Edit, because each popup
  // starts with all letters free.
  EXPECT_EQ(Dump(menu), "&View[&Views=1,&Layouts[&Edit=2]],&Edit[&Copy=3]");
  DestroyMenu(menu);
}

TEST(KeyNames, TokensByTheirTextsOthersUnchanged) {
  // The names come from the bound texts, so binding has to come before the first lookup.
  FrontTexts().Bind(GetModuleHandleW(nullptr));
  const struct {
    const char16_t *token, *text;
  } cases[] = {
      {u"Key.Pos1", u"Home"},   {u"Key.Home", u"Home"},     {u"Key.Esc", u"Esc"},
      {u"Key.Right", u"Right arrow "}, {u"Key.Num/", u"Num /"}, {u"Key.Ctrl", u"Ctrl"},
      {u"Key.Unknown", u"Key.Unknown"}, {u"F5", u"F5"},
  };
  // Two tokens may share a name, as Key.Pos1 and Key.Home do. A token without a text comes back as
  // it is. The failure message takes three characters, which for F5 just includes the closing
  // zero.
  for (const auto &c : cases)
    EXPECT_EQ(KeyNameText(c.token, &FrontTexts()), c.text) << std::string(c.token, c.token + 3);
}

}  // namespace
