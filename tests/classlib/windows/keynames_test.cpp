// Key names and the accelerator texts written into menus.
#include <gtest/gtest.h>
#include <win32/win32.h>

#include <string>

#include "windows/keynames.h"

namespace {

// Gives the key's name as a string, so that one comparison checks both the text and its
// terminating null. Without a translate function the names come back as their ids, such as
// "Key.Delete".
std::u16string Name(UINT key, PFN_KEYTRANSLATE translate = nullptr) {
  WCHAR out[64];
  KeyName(key, out, 64, translate);
  return out;
}

// Marks whatever passes through translation with angle brackets, so an expected text shows which
// parts were handed over: "Key.Alt" turns into "<Key.Alt>" while "K" stays bare.
void Shout(const WCHAR *text, WCHAR *out, int size) {
  std::u16string shown = u"<" + std::u16string(text) + u">";
  lstrcpynW(out, shown.c_str(), size);
}

// An empty translation; KeyName is then expected to keep the untranslated name.
void Nothing(const WCHAR *, WCHAR *out, int) { out[0] = 0; }

TEST(KeyName, TableFunctionKeysAndUnlisted) {
  EXPECT_EQ(Name(VK_HOME), u"Key.Pos1");  // the first matching row wins
  EXPECT_EQ(Name(VK_F12), u"F12");
  EXPECT_EQ(Name(VK_F1), u"F1");
  EXPECT_EQ(Name(VK_F24), u"F24");
  EXPECT_EQ(Name('Q'), u"Q");
  EXPECT_EQ(Name(VK_HOME | 0x100), u"Key.Pos1");  // matched on the low 8 bits
  EXPECT_EQ(Name(VK_DELETE, Shout), u"<Key.Delete>");
  EXPECT_EQ(Name(VK_DELETE, Nothing), u"Key.Delete");
}

TEST(KeyName, CharNames) {
  WCHAR out[32];
  KeyCharName(VK_NUMPAD7, out, 32, nullptr);
  EXPECT_EQ(std::u16string(out), u"Num 7");
  KeyCharName('7', out, 32, Shout);
  EXPECT_EQ(std::u16string(out), u"7");
  KeyCharName(VK_ESCAPE, out, 32, Shout);
  EXPECT_EQ(std::u16string(out), u"<Key.Esc>");
  KeyCharName(VK_F5, out, 32, Shout);
  EXPECT_EQ(std::u16string(out), u"F5");
}

TEST(KeyName, OutputIsCutToItsSize) {
  // Five units hold four characters and the terminating null, hence "Key." from "Key.Delete".
  WCHAR out[5];
  KeyName(VK_DELETE, out, 5, nullptr);
  EXPECT_EQ(std::u16string(out), u"Key.");
}

TEST(AccelText, ModifiersInOrderAndOldKeyTextReplaced) {
  // Control stands before Shift in the flags, yet the text has Shift first: its order doesn't
  // follow the entry.
  ACCEL accel{FVIRTKEY | FCONTROL | FSHIFT, VK_DELETE, 7};
  WCHAR text[64] = u"&Remove\tCtrl+R";
  AccelText(&accel, text, 64, nullptr);
  EXPECT_EQ(std::u16string(text), u"&Remove\tKey.Shift+Key.Ctrl+Key.Delete");
  // Without FVIRTKEY the key is a character code, so 'x' appears as it is and Shout leaves no
  // brackets on it.
  ACCEL plain{0, 'x', 8};
  WCHAR other[64] = u"Cut";
  AccelText(&plain, other, 64, Shout);
  EXPECT_EQ(std::u16string(other), u"Cut\tx");
  ACCEL alt{FVIRTKEY | FALT, 'K', 9};
  WCHAR third[64] = u"Keep";
  AccelText(&alt, third, 64, Shout);
  EXPECT_EQ(std::u16string(third), u"Keep\t<Key.Alt>+K");
}

std::u16string ItemText(HMENU menu, UINT id) {
  WCHAR text[128] = {};
  GetMenuStringW(menu, id, text, 128, MF_BYCOMMAND);
  return text;
}

TEST(AccelText, MenuItemsAnnotatedAndStaleTextsRemoved) {
  HMENU bar = CreateMenu();
  HMENU popup = CreatePopupMenu();
  AppendMenuW(popup, MF_STRING, 7, u"&Delete");
  AppendMenuW(popup, MF_STRING, 8, u"&Old\tCtrl+O");
  AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), u"&Edit");
  AppendMenuW(bar, MF_STRING, 9, u"&Go");
  // Command 7 has two entries, Delete and then F6. Command 8 has none, so its old "Ctrl+O" must
  // go.
  ACCEL entries[] = {{FVIRTKEY | FCONTROL | FSHIFT, VK_DELETE, 7}, {FVIRTKEY, VK_F5, 9}, {FVIRTKEY, VK_F6, 7}};
  HACCEL table = CreateAcceleratorTableW(entries, 3);

  AddAccelTextsToMenu(table, bar, FALSE, nullptr);
  EXPECT_EQ(ItemText(bar, 7), u"&Delete\tKey.Shift+Key.Ctrl+Key.Delete");  // the first entry
  EXPECT_EQ(ItemText(bar, 8), u"&Old");
  EXPECT_EQ(ItemText(bar, 9), u"&Go");  // top level left alone
  AddAccelTextsToMenu(table, bar, TRUE, nullptr);
  EXPECT_EQ(ItemText(bar, 9), u"&Go\tF5");

  DestroyAcceleratorTable(table);
  // Destroys the popup too, since it is attached to the bar.
  DestroyMenu(bar);
}

}  // namespace
