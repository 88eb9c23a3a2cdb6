// Key names and accelerator texts.
#include "windows/keynames.h"

#include <vector>

namespace {

// Writes accelerator keys into menu items as readable text. AddAccelTextsToMenu copies the table,
// ApplyAccelTexts walks the menu and its submenus, and AccelText builds one item's text from
// ModifierNames and KeyCharName, which falls back on KeyName and its table. Texts grow through
// Append, which cuts at the buffer size and needs a terminated text to start from. The translate
// function is optional; when it leaves its output empty, the untranslated key is shown.
struct KeyNameRow {
  UINT key;
  const char *name;
};

// The first matching row wins.
const KeyNameRow kKeyNames[] = {
    {VK_ESCAPE, "Esc"},       {VK_CANCEL, "Esc"},     {VK_BACK, "Back"},     {VK_TAB, "Tab"},
    {VK_PRIOR, "PageUp"},     {VK_NEXT, "PageDn"},    {VK_END, "End"},       {VK_HOME, "Pos1"},
    {VK_HOME, "Home"},        {VK_END, "End"},        {VK_LEFT, "Left"},     {VK_UP, "Up"},
    {VK_RIGHT, "Right"},      {VK_DOWN, "Down"},      {VK_SELECT, "Select"}, {VK_PRINT, "Print"},
    {VK_RETURN, "Return"},    {VK_EXECUTE, "Return"}, {VK_SNAPSHOT, "Snapshot"},
    {VK_INSERT, "Insert"},    {VK_DELETE, "Delete"},  {VK_HELP, "Help"},     {VK_LWIN, "Win"},
    {VK_RWIN, "Win"},         {VK_MULTIPLY, "Num*"},  {VK_ADD, "Num+"},      {VK_SUBTRACT, "Num-"},
    {VK_DIVIDE, "Num/"},      {0, nullptr},
};

// Appends text at the end of out, cut to size.
void Append(WCHAR *out, int size, const WCHAR *text) {
  int used = lstrlenW(out);
  // lstrcpynW counts the terminator in the room it gets: with size 8 and "Ctrl" already there,
  // three more characters fit.
  if (used < size - 1) lstrcpynW(out + used, text, size - used);
}

void AppendAscii(WCHAR *out, int size, const char *text) {
  // Holds 63 characters and the terminator; longer texts are cut. Widening each char by itself
  // suits only plain ASCII, which the names here are.
  WCHAR wide[64];
  int n = 0;
  while (text[n] != 0 && n < 63) wide[n] = static_cast<WCHAR>(text[n]), ++n;
  wide[n] = 0;
  Append(out, size, wide);
}

void SetEmpty(WCHAR *out, int size) {
  if (size > 0) out[0] = 0;
}

// The translated text, or the text itself without a function or with an empty answer.
void Translate(const WCHAR *text, WCHAR *out, int size, PFN_KEYTRANSLATE translate) {
  if (size <= 0) return;
  // Emptied beforehand, so that a function that writes nothing is taken as having no translation
  // and the text itself is used.
  out[0] = 0;
  if (translate != nullptr) translate(text, out, size);
  if (out[0] == 0) lstrcpynW(out, text, size);
}

bool FunctionKey(UINT key, WCHAR *out, int size) {
  if (key < VK_F1 || key > VK_F24) return false;
  SetEmpty(out, size);
  char number[8];
  // VK_F1 is 112, so subtracting 111 gives the number: VK_F12 (123) gives 12, written as the
  // digits 1 and 2.
  int n = static_cast<int>(key) - 111, i = 0;
  if (n >= 10) number[i++] = static_cast<char>('0' + n / 10);
  number[i++] = static_cast<char>('0' + n % 10);
  number[i] = 0;
  AppendAscii(out, size, "F");
  AppendAscii(out, size, number);
  return true;
}

void KeyCode(UINT key, WCHAR *out, int size) {
  if (size <= 0) return;
  WCHAR one[2] = {static_cast<WCHAR>(key), 0};
  lstrcpynW(out, one, size);
}

}  // namespace

void KeyName(UINT virtualKey, WCHAR *out, int size, PFN_KEYTRANSLATE translate) {
  if (out == nullptr || size <= 0) return;
  if (FunctionKey(virtualKey, out, size)) return;
  for (const KeyNameRow *row = kKeyNames; row->name != nullptr; ++row) {
    // Only the low byte is compared, so extra high bits do not hide a named key; the function key
    // test above and KeyCode below get the whole value.
    if (row->key != (virtualKey & 0xFF)) continue;
    WCHAR key[64] = {};
    AppendAscii(key, 64, "Key.");
    AppendAscii(key, 64, row->name);
    // Without a function the prefix stays in the result, for example "Key.Tab".
    if (translate != nullptr) {
      Translate(key, out, size, translate);
    } else {
      lstrcpynW(out, key, size);
    }
    return;
  }
  KeyCode(virtualKey, out, size);
}

void KeyCharName(UINT key, WCHAR *out, int size, PFN_KEYTRANSLATE translate) {
  if (out == nullptr || size <= 0) return;
  // The virtual key codes of digits and capitals equal their character codes, so they can be shown
  // directly.
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return KeyCode(key, out, size);
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) {
    SetEmpty(out, size);
    AppendAscii(out, size, "Num ");
    WCHAR digit[2] = {static_cast<WCHAR>('0' + key - VK_NUMPAD0), 0};
    Append(out, size, digit);
    return;
  }
  if (FunctionKey(key, out, size)) return;
  WCHAR name[64];
  // Asked without the function, so that the name is translated just once, below. This way a key
  // without a table row is offered to the function too, as its single character.
  KeyName(key, name, 64, nullptr);
  Translate(name, out, size, translate);
}

void ModifierNames(BYTE fVirt, WCHAR *out, int size, PFN_KEYTRANSLATE translate) {
  if (out == nullptr || size <= 0) return;
  out[0] = 0;
  // The order of the rows is the order shown: FCONTROL with FSHIFT gives shift first, then ctrl.
  static const struct {
    BYTE flag;
    const char *key;
  } kModifiers[] = {{FSHIFT, "Key.Shift"}, {FCONTROL, "Key.Ctrl"}, {FALT, "Key.Alt"}};
  for (const auto &modifier : kModifiers) {
    if ((fVirt & modifier.flag) == 0) continue;
    WCHAR key[32] = {}, shown[64];
    AppendAscii(key, 32, modifier.key);
    Translate(key, shown, 64, translate);
    if (out[0] != 0) AppendAscii(out, size, "+");
    Append(out, size, shown);
  }
}

void AccelText(const ACCEL *accel, WCHAR *menuText, int size, PFN_KEYTRANSLATE translate) {
  if (accel == nullptr || menuText == nullptr || size <= 0) return;
  // Cutting at the first tab lets the function run repeatedly on the same item: the old key text
  // is replaced, not added to.
  for (int i = 0; i < size && menuText[i] != 0; ++i) {
    if (menuText[i] == u'\t') {
      menuText[i] = 0;
      break;
    }
  }
  AppendAscii(menuText, size, "\t");
  WCHAR modifiers[200];
  ModifierNames(accel->fVirt, modifiers, 200, translate);
  if (modifiers[0] != 0) {
    Append(menuText, size, modifiers);
    AppendAscii(menuText, size, "+");
  }
  WCHAR key[64];
  // Without FVIRTKEY the key is a character code, not a virtual key, and is shown unchanged.
  if (accel->fVirt & FVIRTKEY) {
    KeyCharName(accel->key, key, 64, translate);
  } else {
    KeyCode(accel->key, key, 64);
  }
  Append(menuText, size, key);
}

void ApplyAccelTexts(HMENU menu, const ACCEL *table, int count, int depth, PFN_KEYTRANSLATE translate) {
  if (menu == nullptr) return;
  int items = GetMenuItemCount(menu);
  for (int i = 0; i < items; ++i) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) continue;
    // Submenus are handled before the depth test, so the popups of a menu bar get their texts
    // although the bar's own items are skipped.
    if (info.hSubMenu != nullptr) ApplyAccelTexts(info.hSubMenu, table, count, depth + 1, translate);
    if (depth <= 0 || (info.fType & (MFT_SEPARATOR | MFT_OWNERDRAW | MFT_BITMAP)) != 0) continue;
    WCHAR text[512] = {};
    MENUITEMINFOW read{};
    read.cbSize = sizeof(read);
    read.fMask = MIIM_STRING;
    read.dwTypeData = text;
    // One element less than the buffer, which leaves the terminator its place.
    read.cch = 511;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &read)) continue;
    const ACCEL *found = nullptr;
    for (int k = 0; table != nullptr && k < count; ++k) {
      // ACCEL holds a 16-bit command, so the item's id is narrowed to match: 0x10005 is found
      // under 5.
      if (table[k].cmd == static_cast<WORD>(info.wID)) {
        found = &table[k];
        break;
      }
    }
    if (found != nullptr) {
      AccelText(found, text, 512, translate);
    } else {
      // No entry for this command: the text is cut at the tab, so a key that was removed from the
      // table does not stay in the menu.
      for (WCHAR *c = text; *c != 0; ++c) {
        if (*c == u'\t') {
          *c = 0;
          break;
        }
      }
    }
    MENUITEMINFOW write{};
    write.cbSize = sizeof(write);
    write.fMask = MIIM_STRING;
    write.dwTypeData = text;
    SetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &write);
  }
}

void AddAccelTextsToMenu(HACCEL table, HMENU menu, BOOL topLevel, PFN_KEYTRANSLATE translate) {
  if (table == nullptr || menu == nullptr) return;
  // With a null buffer the call only answers the number of entries, which sizes the vector.
  int count = CopyAcceleratorTableW(table, nullptr, 0);
  if (count <= 0) return;
  std::vector<ACCEL> entries(static_cast<size_t>(count));
  count = CopyAcceleratorTableW(table, entries.data(), count);
  // The second call's count is used, since it says how many entries were really copied. Depth 1
  // makes the menu's own items eligible, as a popup needs; depth 0 spares them, as a menu bar
  // needs.
  ApplyAccelTexts(menu, entries.data(), count > 0 ? count : 0, topLevel ? 1 : 0, translate);
}
