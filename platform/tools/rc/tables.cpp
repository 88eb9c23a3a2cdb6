// STRINGTABLE, ACCELERATORS and TOOLBAR statements.
#include <cctype>

#include "bytes.h"
#include "parser.h"

namespace qv::rc {

// Parses three statements that list small entries in a block. Each starts from the current
// language, lets options change it for that statement alone, then reads entries until the block
// ends. Accelerators and toolbar items are gathered first and written afterwards, because the
// last-entry flag and the item count are known only then; strings go one at a time to AddString.
void ParseStringTable(Parser &p) {
  uint16_t language = p.CurrentLanguage();
  while (p.CommonOption(&language)) {
  }
  p.ExpectBegin();
  while (!p.AcceptEndOfBlock()) {
    if (p.AtEnd()) p.Fail("END expected");
    const Token at = p.Peek();
    uint32_t id = p.Expression();
    p.Accept(",");
    p.AddString(language, id, p.String().Text(), at);
  }
}

namespace {

// kLast comes from no source word; it is added when the table is written.
constexpr uint16_t kVirtKey = 0x01, kNoInvert = 0x02, kShift = 0x04, kControl = 0x08, kAlt = 0x10, kLast = 0x80;

struct Accel {
  uint16_t flags = 0;
  uint16_t key = 0;
  uint16_t id = 0;
};

// The key of an entry written as a string: "a", or "^C" for a control character.
uint16_t KeyFromString(Parser &p, const Token &at, const std::u16string &text, bool *control) {
  *control = false;
  // A lone "^" has length one and so is an ordinary key.
  if (text.size() == 2 && text[0] == u'^') {
    char16_t c = text[1];
    if (c >= u'a' && c <= u'z') c -= 32;
    if (c < u'@' || c > u'_') p.FailAt(at, "bad control character in accelerator");
    *control = true;
    // "^c" is folded to C, and 0x43 - 0x40 gives 3. The range check above keeps results within
    // 0..31.
    return static_cast<uint16_t>(c - u'@');
  }
  if (text.size() != 1) p.FailAt(at, "accelerator key must be one character");
  return text[0];
}

}  // namespace

void ParseAccelerators(Parser &p, const ResId &name, const Token &at) {
  uint16_t language = p.CurrentLanguage();
  while (p.CommonOption(&language)) {
  }
  p.ExpectBegin();
  std::vector<Accel> entries;
  while (!p.AcceptEndOfBlock()) {
    if (p.AtEnd()) p.Fail("END expected");
    const Token keyToken = p.Peek();
    Accel a;
    bool fromString = keyToken.kind == Tok::String, caret = false;
    a.key = fromString ? KeyFromString(p, keyToken, p.String().Text(), &caret) : static_cast<uint16_t>(p.Expression());
    p.Expect(",");
    a.id = static_cast<uint16_t>(p.Expression());
    // Options come in any order, with or without commas, and the first other token ends the list.
    // Between VIRTKEY and ASCII the later one wins, as ASCII clears the bit.
    for (;;) {
      p.Accept(",");
      if (p.AcceptWord("VIRTKEY")) {
        a.flags |= kVirtKey;
      } else if (p.AcceptWord("ASCII")) {
        a.flags &= ~kVirtKey;
      } else if (p.AcceptWord("NOINVERT")) {
        a.flags |= kNoInvert;
      } else if (p.AcceptWord("SHIFT")) {
        a.flags |= kShift;
      } else if (p.AcceptWord("CONTROL")) {
        a.flags |= kControl;
      } else if (p.AcceptWord("ALT")) {
        a.flags |= kAlt;
      } else {
        break;
      }
    }
    // This has to wait until the options are read, since VIRTKEY follows the key.
    if (caret && (a.flags & kVirtKey)) p.FailAt(keyToken, "\"^x\" keys cannot be VIRTKEY");
    // Virtual keys name letters by their capitals.
    if (fromString && (a.flags & kVirtKey) && a.key >= u'a' && a.key <= u'z') a.key -= 32;
    entries.push_back(a);
  }
  Bytes b;
  for (size_t i = 0; i < entries.size(); ++i) {
    // Only the final entry carries kLast, which tells a reader where the table ends. An empty
    // block writes no entries and so has no such mark.
    b.U16(entries[i].flags | (i + 1 == entries.size() ? kLast : 0));
    b.U16(entries[i].key);
    b.U16(entries[i].id);
    // A zero WORD pads the entry to eight bytes.
    b.U16(0);
  }
  p.Add(ResId::Number(9), name, language, b.Take(), at);
}

void ParseToolbar(Parser &p, const ResId &name, const Token &at) {
  uint32_t width = p.Expression();
  p.Expect(",");
  uint32_t height = p.Expression();
  uint16_t language = p.CurrentLanguage();
  while (p.CommonOption(&language)) {
  }
  p.ExpectBegin();
  std::vector<uint16_t> items;
  while (!p.AcceptEndOfBlock()) {
    if (p.AtEnd()) p.Fail("END expected");
    if (p.AcceptWord("SEPARATOR")) {
      // A separator is stored as id 0 and takes a place in the list like a button.
      items.push_back(0);
    } else if (p.AcceptWord("BUTTON")) {
      items.push_back(static_cast<uint16_t>(p.Expression()));
    } else {
      p.Fail("BUTTON or SEPARATOR expected");
    }
  }
  // The toolbar layout of the MFC-style resource: version 1, sizes, count, ids.
  Bytes b;
  b.U16(1);
  b.U16(width);
  b.U16(height);
  // The count includes separators: two buttons with one between them give 3.
  b.U16(static_cast<uint32_t>(items.size()));
  for (uint16_t id : items) b.U16(id);
  p.Add(ResId::Number(241), name, language, b.Take(), at);
}

}  // namespace qv::rc
