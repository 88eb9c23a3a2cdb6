// The folder picker's dialog template and the placing of its controls for any frame size.
#include <algorithm>

#include <win32/controls.h>
#include <win32/dialog.h>
#include <win32/user.h>
#include <win32/winstyle.h>

#include "shell/browse.h"

namespace qv::shell {
namespace {

// Builds the in-memory DLGTEMPLATE that the dialog manager reads as a packed byte stream: Head
// once, then one Item for each control, then Take. The order of the writes is the format itself,
// so a field left out or moved shifts the meaning of everything after it.
class TemplateWriter {
 public:
  void U16(WORD v) {
    bytes_.push_back(static_cast<BYTE>(v));
    bytes_.push_back(static_cast<BYTE>(v >> 8));
  }
  void U32(DWORD v) {
    U16(static_cast<WORD>(v));
    U16(static_cast<WORD>(v >> 16));
  }
  void Sz(const std::u16string &s) {
    for (char16_t c : s) U16(c);
    U16(0);
  }
  void Head(DWORD style, WORD count, short cx, short cy, const std::u16string &caption) {
    U32(style);
    U32(0);
    // Must equal the number of Item calls that follow, because the dialog manager reads just that
    // many controls.
    U16(count);
    for (short v : {short{0}, short{0}, cx, cy}) U16(static_cast<WORD>(v));
    U16(0);  // no menu
    U16(0);  // the standard class
    Sz(caption);
    // DS_SETFONT in the style announces this point size and face name; without that flag they must
    // not be written.
    U16(8);
    Sz(u"MS Shell Dlg");
  }
  // A control of a standard class (atom) or, with an empty atom, of the named class.
  void Item(DWORD style, WORD id, WORD atom, const std::u16string &cls, const std::u16string &text) {
    while (bytes_.size() % 4) bytes_.push_back(0);
    // An item header must start on a DWORD boundary, hence the padding just above: the strings
    // before it can end at any even offset.
    U32(style | WS_CHILD);
    U32(0);
    for (int i = 0; i < 4; ++i) U16(0);  // Layout places it
    U16(id);
    if (atom) {
      // 0xFFFF marks the next word as a class atom instead of the first character of a class name.
      U16(0xFFFF);
      U16(atom);
    } else {
      Sz(cls);
    }
    Sz(text);
    U16(0);
  }
  std::vector<BYTE> Take() {
    while (bytes_.size() % 4) bytes_.push_back(0);
    return std::move(bytes_);
  }

 private:
  std::vector<BYTE> bytes_;
};

constexpr WORD kButton = 0x80, kEdit = 0x81, kStatic = 0x82;

// A missing control is skipped, so Layout can name the optional ones without knowing the flags the
// template was built from.
void Place(HWND dialog, int id, int x, int y, int cx, int cy) {
  HWND control = GetDlgItem(dialog, id);
  if (control) SetWindowPos(control, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Reads the style bit and not IsWindowVisible, which is also false while the parent dialog is
// hidden.
bool Visible(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  return control && (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE);
}

}  // namespace

std::vector<BYTE> PickerTemplate(UINT flags) {
  bool edit = flags & BIF_EDITBOX, newStyle = flags & BIF_NEWDIALOGSTYLE;
  bool newFolder = newStyle && !(flags & BIF_NONEWFOLDERBUTTON);
  DWORD frame = newStyle ? WS_THICKFRAME : DS_MODALFRAME;
  TemplateWriter w;
  // Five controls are there for any flags: title, status line, tree, OK and Cancel. The edit box
  // brings its label and adds two, the new folder button adds one, so with both the count is 8. A
  // new Item below needs its share here.
  w.Head(WS_POPUP | WS_CAPTION | WS_SYSMENU | frame | DS_SETFONT | DS_CENTER,
         static_cast<WORD>(5 + (edit ? 2 : 0) + (newFolder ? 1 : 0)), 240, 220, u"Browse For Folder");
  w.Item(SS_LEFT | SS_NOPREFIX | WS_VISIBLE, IDC_BROWSE_TITLE, kStatic, {}, u"");
  // The status line is there for callers that write into it; it shows with BIF_STATUSTEXT.
  DWORD status = flags & BIF_STATUSTEXT ? WS_VISIBLE : 0;
  w.Item(SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS | status, IDC_BROWSE_STATUS, kStatic, {}, u"");
  w.Item(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP | WS_VISIBLE,
         IDC_BROWSE_FOLDERS, 0, WC_TREEVIEWW, u"");
  if (edit) {
    w.Item(SS_LEFT | WS_VISIBLE, IDC_BROWSE_EDITLABEL, kStatic, {}, u"Folder:");
    w.Item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, IDC_BROWSE_EDIT, kEdit, {}, u"");
  }
  if (newFolder)
    w.Item(BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, IDC_BROWSE_NEWFOLDER, kButton, {}, u"&Make New Folder");
  w.Item(BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, IDOK, kButton, {}, u"OK");
  w.Item(BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, IDCANCEL, kButton, {}, u"Cancel");
  return w.Take();
}

// Dialog units to pixels, across and down.
static int X(HWND dialog, int units) {
  RECT r{0, 0, units, 0};
  MapDialogRect(dialog, &r);
  return r.right;
}
static int Y(HWND dialog, int units) {
  RECT r{0, 0, 0, units};
  MapDialogRect(dialog, &r);
  return r.bottom;
}

// Top down: title, status line, tree taking what is left, edit box, then the buttons along
// the bottom edge.
void Layout(HWND dialog) {
  RECT c;
  GetClientRect(dialog, &c);
  int margin = X(dialog, 8), gap = Y(dialog, 6), buttonW = X(dialog, 54), buttonH = Y(dialog, 14);
  int width = c.right - 2 * margin;
  int y = gap;
  Place(dialog, IDC_BROWSE_TITLE, margin, y, width, Y(dialog, 18));
  y += Y(dialog, 18) + gap / 2;
  if (Visible(dialog, IDC_BROWSE_STATUS)) {
    Place(dialog, IDC_BROWSE_STATUS, margin, y, width, Y(dialog, 10));
    y += Y(dialog, 10) + gap / 2;
  }
  // The bottom rows are measured up from the client edge and the tree gets the rest. Were one unit
  // one pixel, in a client area 220 high the buttons would start at 220 - 6 - 14 = 200 and the
  // tree would end at 194, or at 176 when the edit box takes 182 to 194.
  int buttonY = c.bottom - gap - buttonH;
  Place(dialog, IDCANCEL, c.right - margin - buttonW, buttonY, buttonW, buttonH);
  Place(dialog, IDOK, c.right - margin - 2 * buttonW - margin / 2, buttonY, buttonW, buttonH);
  Place(dialog, IDC_BROWSE_NEWFOLDER, margin, buttonY, X(dialog, 74), buttonH);
  int treeBottom = buttonY - gap;
  if (GetDlgItem(dialog, IDC_BROWSE_EDIT)) {
    int editH = Y(dialog, 12), label = X(dialog, 28);
    int editY = treeBottom - editH;
    Place(dialog, IDC_BROWSE_EDITLABEL, margin, editY + Y(dialog, 2), label, editH - Y(dialog, 2));
    Place(dialog, IDC_BROWSE_EDIT, margin + label, editY, width - label, editH);
    treeBottom = editY - gap;
  }
  // In a very short frame the rows meet and the difference turns negative; the tree then gets
  // height 0.
  Place(dialog, IDC_BROWSE_FOLDERS, margin, y, width, std::max(0, treeBottom - y));
}

}  // namespace qv::shell
