// DIALOG and DIALOGEX statements: DLGTEMPLATE / DLGTEMPLATEEX with their items.
#include <strings.h>

#include "bytes.h"
#include "parser.h"

namespace qv::rc {
namespace {

// Parses a dialog statement into a Dialog with its list of controls and then serialises that as
// one binary template. ParseDialog drives the work: it reads the position and options, settles the
// final style, and picks for each control keyword the kControls row that steers ParseControl.
// Nothing is written until the whole block is parsed, because the header holds the control count
// and the finished style. The extended flag is passed down the calls and selects the syntax
// accepted as well as the field order and widths in Write.
constexpr uint32_t WS_POPUP = 0x80000000, WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000, WS_CAPTION = 0x00C00000,
                   WS_BORDER = 0x00800000, WS_SYSMENU = 0x00080000, WS_GROUP = 0x00020000, WS_TABSTOP = 0x00010000,
                   DS_SETFONT = 0x40;
constexpr uint16_t kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kListBox = 0x83, kScrollBar = 0x84,
                   kComboBox = 0x85;

// Selects the operand order in ParseControl: all but NoText begin with a text or ordinal, Icon may
// omit its size, and Control names class and style after the id.
enum class Form { Text, NoText, Icon, Control };

struct ControlKind {
  const char *word;
  Form form;
  uint16_t atom;
  uint32_t style;  // besides WS_CHILD | WS_VISIBLE
  // The style is the default only when the statement gives none: a given style replaces it
  // (COMBOBOX, so that CBS_DROPDOWN stays an editable drop-down and does not become
  // CBS_SIMPLE | CBS_DROPDOWN, a drop-down list).
  bool defaultOnly = false;
};

// The control statements with the class and default style rc gives each.
constexpr ControlKind kControls[] = {
    {"LTEXT", Form::Text, kStatic, 0x0 | WS_GROUP},              // SS_LEFT
    {"RTEXT", Form::Text, kStatic, 0x2 | WS_GROUP},              // SS_RIGHT
    {"CTEXT", Form::Text, kStatic, 0x1 | WS_GROUP},              // SS_CENTER
    {"PUSHBUTTON", Form::Text, kButton, 0x0 | WS_TABSTOP},       // BS_PUSHBUTTON
    {"DEFPUSHBUTTON", Form::Text, kButton, 0x1 | WS_TABSTOP},    // BS_DEFPUSHBUTTON
    {"CHECKBOX", Form::Text, kButton, 0x2 | WS_TABSTOP},         // BS_CHECKBOX
    {"AUTOCHECKBOX", Form::Text, kButton, 0x3 | WS_TABSTOP},     // BS_AUTOCHECKBOX
    {"RADIOBUTTON", Form::Text, kButton, 0x4 | WS_TABSTOP},      // BS_RADIOBUTTON
    {"STATE3", Form::Text, kButton, 0x5 | WS_TABSTOP},           // BS_3STATE
    {"AUTO3STATE", Form::Text, kButton, 0x6 | WS_TABSTOP},       // BS_AUTO3STATE
    {"GROUPBOX", Form::Text, kButton, 0x7},                      // BS_GROUPBOX
    {"AUTORADIOBUTTON", Form::Text, kButton, 0x9 | WS_TABSTOP},  // BS_AUTORADIOBUTTON
    {"PUSHBOX", Form::Text, kButton, 0xA | WS_TABSTOP},          // BS_PUSHBOX
    {"EDITTEXT", Form::NoText, kEdit, 0x0 | WS_BORDER | WS_TABSTOP},  // ES_LEFT
    {"COMBOBOX", Form::NoText, kComboBox, 0x1 | WS_TABSTOP, true},    // CBS_SIMPLE
    {"LISTBOX", Form::NoText, kListBox, 0x1 | WS_BORDER},             // LBS_NOTIFY
    {"SCROLLBAR", Form::NoText, kScrollBar, 0x0},                     // SBS_HORZ
    {"ICON", Form::Icon, kStatic, 0x3},                               // SS_ICON
    {"CONTROL", Form::Control, 0, 0},
};

struct Control {
  uint32_t helpId = 0, exStyle = 0, style = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  uint32_t id = 0;
  NameOrOrdinal cls, text;
  std::vector<uint8_t> data;
};

struct Dialog {
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  uint32_t helpId = 0, exStyle = 0, style = 0;
  bool hasStyle = false, hasCaption = false, hasFont = false;
  std::u16string caption;
  NameOrOrdinal menu, cls;
  bool hasMenu = false, hasClass = false;
  uint16_t pointSize = 0, weight = 0;
  // Charset 1 is DEFAULT_CHARSET, which stands when a FONT statement names no charset.
  uint8_t italic = 0, charset = 1;
  std::u16string face;
  std::vector<Control> controls;
};

// Keeps the low 16 bits as a signed value, so 0xFFFFFFF6 becomes -10.
int16_t Coordinate(Parser &p) { return static_cast<int16_t>(p.Expression()); }

// Maps the six predefined class names to their atoms without regard to case, so "button" gives
// 0x80; ordinals and other names pass through unchanged.
NameOrOrdinal ClassOf(const NameOrOrdinal &given) {
  static const struct {
    const char16_t *name;
    uint16_t atom;
  } kAtoms[] = {{u"BUTTON", kButton},       {u"EDIT", kEdit},           {u"STATIC", kStatic},
                {u"LISTBOX", kListBox},     {u"SCROLLBAR", kScrollBar}, {u"COMBOBOX", kComboBox}};
  if (given.isOrdinal) return given;
  std::u16string upper = UpperName(given.name);
  for (const auto &a : kAtoms) {
    if (upper == a.name) return NameOrOrdinal{true, a.atom, {}};
  }
  return given;
}

void WriteNameOrOrdinal(Bytes &b, const NameOrOrdinal &n) {
  // The 0xFFFF word marks an ordinal; without it a reader would take the value for the first
  // character of a name.
  if (n.isOrdinal) {
    b.U16(0xFFFF);
    b.U16(n.ordinal);
  } else {
    b.Sz(n.name);
  }
}

// The trailing ", style, exstyle, helpid" of a control.
void Trailing(Parser &p, Control &c, bool extended, bool withStyle, uint32_t givenBase) {
  // A statement that ends here keeps the default already in c.style. CONTROL passes withStyle as
  // false because its style stands before the position.
  if (withStyle) {
    if (!p.Accept(",")) return;
    c.style = p.Style(givenBase);
  }
  if (!p.Accept(",")) return;
  c.exStyle = p.Style(0);
  if (!extended || !p.Accept(",")) return;
  c.helpId = p.Expression();
}

void Position(Parser &p, Control &c) {
  c.x = Coordinate(p);
  p.Expect(",");
  c.y = Coordinate(p);
  p.Expect(",");
  c.cx = Coordinate(p);
  p.Expect(",");
  c.cy = Coordinate(p);
}

Control ParseControl(Parser &p, const ControlKind &kind, bool extended) {
  Control c;
  c.cls = NameOrOrdinal{true, kind.atom, {}};
  c.style = WS_CHILD | WS_VISIBLE | kind.style;
  if (kind.form != Form::NoText) {
    c.text = p.TextOrOrdinal();
    p.Expect(",");
  }
  c.id = p.Expression();
  p.Expect(",");
  switch (kind.form) {
    case Form::Text:
    case Form::NoText:
      Position(p, c);
      // A COMBOBOX with no style keeps 0x50010001 from above; with one, Style is handed the bare
      // 0x50000000 as its base. The other kinds pass their full default.
      Trailing(p, c, extended, true, kind.defaultOnly ? WS_CHILD | WS_VISIBLE : c.style);
      break;
    case Form::Icon:
      c.x = Coordinate(p);
      p.Expect(",");
      c.y = Coordinate(p);
      // The size of an ICON is optional; left out, cx and cy stay 0 and no style can follow.
      if (p.Accept(",")) {
        c.cx = Coordinate(p);
        p.Expect(",");
        c.cy = Coordinate(p);
        Trailing(p, c, extended, true, kind.defaultOnly ? WS_CHILD | WS_VISIBLE : c.style);
      }
      break;
    case Form::Control:
      c.cls = ClassOf(p.TextOrOrdinal());
      p.Expect(",");
      c.style = p.Style(WS_CHILD | WS_VISIBLE);
      p.Expect(",");
      Position(p, c);
      Trailing(p, c, extended, false, c.style);
      break;
  }
  if (p.Peek().IsWord("BEGIN") || p.Peek().Is("{")) {
    if (!extended) p.Fail("creation data needs DIALOGEX");
    c.data = ParseInlineData(p);
  }
  return c;
}

// Handles one option per call, leaving unknown words to CommonOption; a false result ends the loop
// in ParseDialog. A repeated option overwrites the earlier value.
bool DialogOption(Parser &p, Dialog &d, bool extended, uint16_t *language) {
  if (p.AcceptWord("STYLE")) {
    d.style = p.Style(0);
    d.hasStyle = true;
  } else if (p.AcceptWord("EXSTYLE")) {
    d.exStyle = p.Style(0);
  } else if (p.AcceptWord("CAPTION")) {
    d.caption = p.String().Text();
    d.hasCaption = true;
  } else if (p.AcceptWord("MENU")) {
    d.menu = p.TextOrOrdinal();
    d.hasMenu = true;
  } else if (p.AcceptWord("CLASS")) {
    d.cls = p.TextOrOrdinal();
    d.hasClass = true;
  } else if (p.AcceptWord("FONT")) {
    d.hasFont = true;
    d.pointSize = static_cast<uint16_t>(p.Expression());
    p.Expect(",");
    d.face = p.String().Text();
    if (extended && p.Accept(",")) {
      d.weight = static_cast<uint16_t>(p.Expression());
      if (p.Accept(",")) d.italic = p.Expression() ? 1 : 0;
      if (p.Accept(",")) d.charset = static_cast<uint8_t>(p.Expression());
    }
  } else {
    return p.CommonOption(language);
  }
  return true;
}

std::vector<uint8_t> Write(const Dialog &d, bool extended) {
  Bytes b;
  if (extended) {
    // Version 1 and the 0xFFFF signature sit where a plain template has its style, which is how a
    // reader tells the two apart.
    b.U16(1);
    b.U16(0xFFFF);
    b.U32(d.helpId);
    b.U32(d.exStyle);
    b.U32(d.style);
  } else {
    b.U32(d.style);
    b.U32(d.exStyle);
  }
  b.U16(static_cast<uint32_t>(d.controls.size()));
  for (int16_t v : {d.x, d.y, d.cx, d.cy}) b.U16(static_cast<uint16_t>(v));
  if (d.hasMenu) {
    WriteNameOrOrdinal(b, d.menu);
  } else {
    b.U16(0);
  }
  if (d.hasClass) {
    WriteNameOrOrdinal(b, d.cls);
  } else {
    b.U16(0);
  }
  b.Sz(d.caption);
  // The style bit, not hasFont, decides, because a reader looks at that bit to know whether font
  // fields follow the caption.
  if (d.style & DS_SETFONT) {
    b.U16(d.pointSize);
    if (extended) {
      b.U16(d.weight);
      b.U8(d.italic);
      b.U8(d.charset);
    }
    b.Sz(d.face);
  }
  for (const Control &c : d.controls) {
    // Items start on a 4-byte boundary counted from the template's start, whatever length the
    // texts and data before them have.
    b.Align(4);
    if (extended) {
      b.U32(c.helpId);
      b.U32(c.exStyle);
      b.U32(c.style);
    } else {
      b.U32(c.style);
      b.U32(c.exStyle);
    }
    for (int16_t v : {c.x, c.y, c.cx, c.cy}) b.U16(static_cast<uint16_t>(v));
    if (extended) {
      b.U32(c.id);
    } else {
      // The plain format has 16 bits for the id, so 0xFFFFFFFF is stored as 0xFFFF.
      b.U16(c.id);
    }
    WriteNameOrOrdinal(b, c.cls);
    WriteNameOrOrdinal(b, c.text);
    // The byte count is written even when it is 0, since a reader needs it to find the next item.
    b.U16(static_cast<uint32_t>(c.data.size()));
    b.Raw(c.data);
  }
  return b.Take();
}

}  // namespace

void ParseDialog(Parser &p, const ResId &name, bool extended, const Token &at) {
  Dialog d;
  uint16_t language = p.CurrentLanguage();
  while (p.CommonOption(&language)) {
  }
  d.x = Coordinate(p);
  p.Expect(",");
  d.y = Coordinate(p);
  p.Expect(",");
  d.cx = Coordinate(p);
  p.Expect(",");
  d.cy = Coordinate(p);
  if (extended && p.Accept(",")) d.helpId = p.Expression();
  while (DialogOption(p, d, extended, &language)) {
  }
  // Settled after the option loop so that STYLE cannot wipe out the bits implied by CAPTION and
  // FONT, whichever came first. Without STYLE, those two together give 0x80C80040.
  if (!d.hasStyle) d.style = WS_POPUP | WS_BORDER | WS_SYSMENU;
  if (d.hasCaption) d.style |= WS_CAPTION;
  if (d.hasFont) d.style |= DS_SETFONT;
  p.ExpectBegin();
  while (!p.AcceptEndOfBlock()) {
    if (p.AtEnd()) p.Fail("END expected");
    const ControlKind *kind = nullptr;
    for (const auto &k : kControls) {
      if (p.Peek().IsWord(k.word)) kind = &k;
    }
    // Fail must not return here, because *kind is dereferenced below.
    if (!kind) p.Fail("control statement expected");
    p.Next();
    d.controls.push_back(ParseControl(p, *kind, extended));
    // The count field in the header has 16 bits, so 65535 controls is the limit.
    if (d.controls.size() > 0xFFFF) p.Fail("too many controls");
  }
  p.Add(ResId::Number(5), name, language, Write(d, extended), at);
}

}  // namespace qv::rc
