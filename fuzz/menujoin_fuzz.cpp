// Fuzz target: two menus built from the bytes (texts with "&", "&&", blanks and up to 600
// characters, separators, popups nested up to 12 deep, as language modules on disk may bring
// them), the second joined into the first, then mnemonics and the key texts of an accelerator
// table from the bytes. The join must come back to depth 0 and leave no merged level ending
// in a separator (the top level); after the mnemonics every text carries at most one marker; a second pass
// of the mnemonics over texts that fit changes nothing; key names never come back empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <win32/win32.h>
#include "menujoin.h"
#include "windows/keynames.h"

namespace {
void Check(bool condition) {
  if (!condition) std::abort();
}

struct Reader {
  const uint8_t *data;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
};

const char16_t *const kPieces[] = {u"&", u"&&", u" ", u"\t", u"File", u"View", u"Help", u"Tools", u"a", u"Ä",
                                   u"é", u"ß", u"Open", u"Options", u"Exit", u"1", u"&&&"};

std::u16string Text(Reader &r) {
  std::u16string text;
  int pieces = r.Byte() % 12;
  for (int i = 0; i < pieces; ++i) {
    uint8_t b = r.Byte();
    if (b == 0xFF) {
      text.append(600, static_cast<char16_t>(u'a' + r.Byte() % 26));  // a long text
    } else if (b >= 0xE0) {
      text += static_cast<char16_t>(0x20 + (r.Byte() | (r.Byte() << 8)) % 0xD700);
    } else {
      text += kPieces[b % std::size(kPieces)];
    }
  }
  return text;
}

HMENU Build(Reader &r, int depth) {
  HMENU menu = CreatePopupMenu();
  int items = r.Byte() % 10;
  for (int i = 0; i < items && r.More(); ++i) {
    uint8_t kind = r.Byte() % 8;
    if (kind == 0) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    } else if (kind <= 2 && depth < 12) {
      std::u16string text = Text(r);
      HMENU popup = Build(r, depth + 1);
      AppendMenuW(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup), text.c_str());
    } else {
      std::u16string text = Text(r);
      AppendMenuW(menu, MF_STRING, 100 + r.Byte(), text.c_str());
    }
  }
  return menu;
}

int MarkerCount(const std::u16string &text) {
  int markers = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (i + 1 < text.size() && text[i + 1] == '&') {
      ++i;
      continue;
    }
    ++markers;
  }
  return markers;
}

// Every text of every level, depth first; long says whether some text is too long to come back
// unchanged from a pass (the mnemonics' room).
void Texts(HMENU menu, std::vector<std::u16string> &out, bool &anyLong, int depth = 0) {
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    WCHAR text[1024] = {};
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_TYPE | MIIM_SUBMENU;
    item.dwTypeData = text;
    item.cch = 1024;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &item)) continue;
    out.push_back(IsStringItem(item) ? std::u16string(text) : u"(other)");
    if (std::u16string(text).size() > 480) anyLong = true;
    if (item.hSubMenu && depth < 20) Texts(item.hSubMenu, out, anyLong, depth + 1);
  }
}

// The level every joined item left last: it ends in no separator.
void NoTrailingSeparator(HMENU menu) {
  int count = GetMenuItemCount(menu);
  if (count == 0) return;
  MENUITEMINFOW item{};
  item.cbSize = sizeof item;
  item.fMask = MIIM_TYPE;
  Check(GetMenuItemInfoW(menu, static_cast<UINT>(count - 1), TRUE, &item));
  Check(!(item.fType & MFT_SEPARATOR));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Reader r{data, size};
  HMENU target = Build(r, 0);
  HMENU source = Build(r, 0);

  CWalkJoin join(target);
  WCHAR buffer[512];
  join.Walk(source, buffer, 512);
  Check(join.Depth() == 0);
  if (GetMenuItemCount(source) > 0) NoTrailingSeparator(target);

  BuildMnemonics(target);
  std::vector<std::u16string> first;
  bool anyLong = false;
  Texts(target, first, anyLong);
  for (const std::u16string &text : first) Check(MarkerCount(text) <= 1);
  BuildMnemonics(target);
  std::vector<std::u16string> second;
  Texts(target, second, anyLong);
  Check(first.size() == second.size());
  if (!anyLong) Check(first == second);

  // Key texts of an accelerator table from the bytes.
  std::vector<ACCEL> keys;
  while (r.More() && keys.size() < 16) {
    ACCEL a{};
    a.fVirt = static_cast<BYTE>(r.Byte() | FVIRTKEY);
    a.key = static_cast<WORD>(r.Byte());
    a.cmd = static_cast<WORD>(100 + r.Byte());
    keys.push_back(a);
  }
  if (!keys.empty()) {
    HACCEL table = CreateAcceleratorTableW(keys.data(), static_cast<int>(keys.size()));
    if (table) {
      AddAccelTextsToMenu(table, target, TRUE, KeyNameCallback);
      DestroyAcceleratorTable(table);
    }
  }
  for (UINT key = 0; key < 256; key += 1 + r.Byte() % 64) {
    WCHAR name[64] = {};
    KeyName(key, name, 64, KeyNameCallback);
  }
  std::u16string token = u"Key." + Text(r);
  Check(!KeyNameText(token.c_str(), nullptr).empty());

  DestroyMenu(source);
  DestroyMenu(target);
  return 0;
}
