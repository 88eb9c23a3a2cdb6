// MENU and MENUEX statements: MENUITEMTEMPLATE and MENUEX_TEMPLATE_ITEM trees.
#include "bytes.h"
#include "parser.h"

namespace qv::rc {
namespace {

// Builds a tree of items from a menu block and writes it out depth first. Items and ParseItem call
// each other, one level per nested block, and ParseMenu then hands the finished tree to Write for
// MENU or WriteEx for MENUEX. Neither format stores a count of items: the last item on a level
// carries an end mark, which is why a level is collected in full before it is written.
constexpr uint16_t MF_GRAYED = 0x1, MF_DISABLED = 0x2, MF_CHECKED = 0x8, MF_POPUP = 0x10, MF_MENUBARBREAK = 0x20,
                   MF_MENUBREAK = 0x40, MF_END = 0x80, MF_HELP = 0x4000;
constexpr uint32_t MFT_SEPARATOR = 0x800;

struct Item {
  bool popup = false;
  uint32_t flags = 0;  // MENU: MF_* options; MENUEX: type
  uint32_t state = 0;
  uint32_t id = 0;
  uint32_t helpId = 0;
  std::u16string text;
  std::vector<Item> children;
};

// MENU item options: CHECKED GRAYED HELP INACTIVE MENUBARBREAK MENUBREAK, with or
// without commas.
uint32_t Options(Parser &p) {
  static const struct {
    const char *word;
    uint16_t flag;
  } kOptions[] = {{"CHECKED", MF_CHECKED},           {"GRAYED", MF_GRAYED},        {"HELP", MF_HELP},
                  {"INACTIVE", MF_DISABLED},          {"MENUBARBREAK", MF_MENUBARBREAK}, {"MENUBREAK", MF_MENUBREAK}};
  uint32_t flags = 0;
  for (;;) {
    bool comma = p.Peek().Is(",");
    bool found = false;
    for (const auto &o : kOptions) {
      if (p.Peek(comma ? 1 : 0).IsWord(o.word)) {
        if (comma) p.Next();
        p.Next();
        flags |= o.flag;
        found = true;
      }
    }
    if (!found) return flags;
  }
}

std::vector<Item> Items(Parser &p, bool extended);

Item ParseItem(Parser &p, bool extended) {
  Item item;
  if (p.AcceptWord("POPUP")) {
    item.popup = true;
    item.text = p.String().Text();
    if (extended) {
      // A field between commas may be empty: "Text", , 3 leaves id at 0 and sets flags to 3.
      if (p.Accept(",") && p.AtExpression()) item.id = p.Expression();
      if (p.Accept(",") && p.AtExpression()) item.flags = p.Expression();
      if (p.Accept(",") && p.AtExpression()) item.state = p.Expression();
      if (p.Accept(",")) item.helpId = p.Expression();
    } else {
      item.flags = Options(p);
    }
    item.children = Items(p, extended);
    return item;
  }
  if (!p.AcceptWord("MENUITEM")) p.Fail("MENUITEM or POPUP expected");
  if (p.AcceptWord("SEPARATOR")) {
    // In a MENU a separator is an item with zero flags, zero id and empty text, so only MENUEX
    // needs a type here.
    if (extended) item.flags = MFT_SEPARATOR;
    return item;
  }
  item.text = p.String().Text();
  if (extended) {
    if (p.Accept(",") && p.AtExpression()) item.id = p.Expression();
    if (p.Accept(",") && p.AtExpression()) item.flags = p.Expression();
    if (p.Accept(",")) item.state = p.Expression();
  } else {
    p.Expect(",");
    item.id = p.Expression();
    item.flags = Options(p);
  }
  return item;
}

std::vector<Item> Items(Parser &p, bool extended) {
  p.ExpectBegin();
  std::vector<Item> items;
  while (!p.AcceptEndOfBlock()) {
    if (p.AtEnd()) p.Fail("END expected");
    items.push_back(ParseItem(p, extended));
  }
  return items;
}

void Write(Bytes &b, const std::vector<Item> &items) {
  for (size_t i = 0; i < items.size(); ++i) {
    const Item &item = items[i];
    // The end mark applies to this level only. A greyed popup that comes last gets 0x1 | 0x10 |
    // 0x80 = 0x91, and its children follow with a mark of their own.
    uint32_t option = item.flags | (item.popup ? MF_POPUP : 0) | (i + 1 == items.size() ? MF_END : 0);
    b.U16(option);
    // A popup has no id field in this format; writing one would shift its text.
    if (!item.popup) b.U16(item.id);
    b.Sz(item.text);
    if (item.popup) Write(b, item.children);
  }
}

void WriteEx(Bytes &b, const std::vector<Item> &items) {
  for (size_t i = 0; i < items.size(); ++i) {
    const Item &item = items[i];
    // Alignment counts from the start of the template, whose header takes 8 bytes, so the first
    // item needs no padding.
    b.Align(4);
    b.U32(item.flags);
    b.U32(item.state);
    b.U32(item.id);
    b.U16((item.popup ? 0x01 : 0) | (i + 1 == items.size() ? 0x80 : 0));
    b.Sz(item.text);
    if (!item.popup) continue;
    // Only popups carry a help id, and it needs alignment again since the text may end halfway
    // through a 4-byte unit.
    b.Align(4);
    b.U32(item.helpId);
    WriteEx(b, item.children);
  }
}

}  // namespace

void ParseMenu(Parser &p, const ResId &name, bool extended, const Token &at) {
  uint16_t language = p.CurrentLanguage();
  while (p.CommonOption(&language)) {
  }
  std::vector<Item> items = Items(p, extended);
  Bytes b;
  if (extended) {
    b.U16(1);  // version
    b.U16(4);  // offset of the items after this field
    b.U32(0);  // help id
    WriteEx(b, items);
  } else {
    b.U16(0);
    b.U16(0);
    Write(b, items);
  }
  // Both forms share type 4; the first word, 0 or 1, tells a reader which layout follows.
  p.Add(ResId::Number(4), name, language, b.Take(), at);
}

}  // namespace qv::rc
