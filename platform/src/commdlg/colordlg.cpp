// The colour dialog: 48 basic colours, 16 custom ones kept in the caller's array, and the
// full part with red/green/blue and hue/saturation/luminosity fields; ChooseColorW.
#include <algorithm>
#include <array>
#include <new>
#include <string>

#include <win32/dlgs.h>
#include <win32/wstring.h>

#include "commdlg/common.h"
#include "commdlg/error.h"
#include "commdlg/hls.h"

namespace qv::commdlg {
namespace {

// Runs the colour dialog from a template built in code, with the colour cells painted straight
// onto the dialog and found again by hit testing. ColorDialog carries the state: a cell click or a
// typed field changes the current colour, and the number fields and swatches follow. Custom
// colours are edited in a copy, and Finish writes that copy and the result to the caller when the
// dialog ends with OK. A queued answer takes the same way out through a posted message. Cells 0 to
// 47 are the basic colours in table order, 48 to 63 the custom ones.
constexpr COLORREF kBasic[48] = {
    RGB(255, 128, 128), RGB(255, 255, 128), RGB(128, 255, 128), RGB(0, 255, 128),   RGB(128, 255, 255),
    RGB(0, 128, 255),   RGB(255, 128, 192), RGB(255, 128, 255), RGB(255, 0, 0),     RGB(255, 255, 0),
    RGB(128, 255, 0),   RGB(0, 255, 64),    RGB(0, 255, 255),   RGB(0, 128, 192),   RGB(128, 128, 192),
    RGB(255, 0, 255),   RGB(128, 64, 64),   RGB(255, 128, 64),  RGB(0, 255, 0),     RGB(0, 128, 128),
    RGB(0, 64, 128),    RGB(128, 128, 255), RGB(128, 0, 64),    RGB(255, 0, 128),   RGB(128, 0, 0),
    RGB(255, 128, 0),   RGB(0, 128, 0),     RGB(0, 128, 64),    RGB(0, 0, 255),     RGB(0, 0, 160),
    RGB(128, 0, 128),   RGB(128, 0, 255),   RGB(64, 0, 0),      RGB(128, 64, 0),    RGB(0, 64, 0),
    RGB(0, 64, 64),     RGB(0, 0, 128),     RGB(0, 0, 64),      RGB(64, 0, 64),     RGB(64, 0, 128),
    RGB(0, 0, 0),       RGB(128, 128, 0),   RGB(128, 128, 64),  RGB(128, 128, 128), RGB(64, 128, 128),
    RGB(192, 192, 192), RGB(64, 0, 64),     RGB(255, 255, 255)};

// Cells in dialog units: basic colours 8 x 6 from (6, 16), custom ones 8 x 2 from (6, 126).
constexpr int kCellX = 6, kCellW = 17, kCellH = 13, kBasicTop = 16, kCustomTop = 126;
// Widths and height in dialog units. kNarrow is also the dividing line for ShowFullPart: controls
// that start at or beyond it belong to the full part.
constexpr int kNarrow = 150, kWide = 310, kHeight = 190;
constexpr int kPreview = 720;  // id of the swatch showing the current colour

// Lives on ChooseColorW's stack for the length of the modal run, so the dialog may keep a plain
// pointer to it.
struct ColorDialog {
  CHOOSECOLORW *cc = nullptr;
  HWND dialog = nullptr;
  COLORREF current = 0;
  std::array<COLORREF, 16> custom{};
  int selected = -1;   // 0..47 basic, 48..63 custom
  int nextCustom = 0;  // the custom cell "Add to Custom Colors" fills
  // Set while the code itself fills number fields: that raises EN_CHANGE too, and OnField would
  // otherwise take it for typing.
  bool updating = false;
  bool answered = false;
  ColorAnswer answer;
};

COLORREF CellColor(const ColorDialog &d, int cell) { return cell < 48 ? kBasic[cell] : d.custom[cell - 48]; }

RECT CellRect(HWND dialog, int cell) {
  // Cell 50 is row 0, column 2 of the custom block: left 40, top 126, right 54, bottom 136 in
  // dialog units. The 3 units taken off the right and bottom leave the gaps between cells. cell %
  // 8 works for both blocks because 48 is a multiple of 8.
  int row = cell < 48 ? cell / 8 : (cell - 48) / 8, col = cell % 8;
  int top = cell < 48 ? kBasicTop : kCustomTop;
  RECT r{kCellX + col * kCellW, top + row * kCellH, kCellX + col * kCellW + kCellW - 3,
         top + row * kCellH + kCellH - 3};
  MapDialogRect(dialog, &r);
  return r;
}

Template BuildTemplate(const ColorDialog &d) {
  // CC_PREVENTFULLOPEN wins when both flags are set. The full part's controls are added either
  // way; in the narrow dialog they lie beyond its right edge until OpenFull widens it.
  bool full = (d.cc->Flags & CC_FULLOPEN) && !(d.cc->Flags & CC_PREVENTFULLOPEN);
  Template t =
      NewTemplate(u"Color", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, full ? kWide : kNarrow, kHeight);
  AddItem(t, kStatic, 0xFFFF, u"&Basic colors:", SS_LEFT, 6, 6, 130, 8);
  AddItem(t, kStatic, 0xFFFF, u"&Custom colors:", SS_LEFT, 6, 116, 130, 8);
  DWORD mix = WS_TABSTOP | (d.cc->Flags & CC_PREVENTFULLOPEN ? WS_DISABLED : 0);
  AddItem(t, kButton, COLOR_MIX, u"&Define Custom Colors >>", BS_PUSHBUTTON | mix, 6, 154, 138, 14);
  AddItem(t, kButton, IDOK, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 6, 172, 44, 14);
  AddItem(t, kButton, IDCANCEL, u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 54, 172, 44, 14);
  AddItem(t, kStatic, kPreview, u"", SS_LEFT | WS_BORDER, 160, 16, 60, 40);
  const struct {
    int id;
    const char16_t *label;
    short x, y;
  } fields[] = {{COLOR_HUE, u"Hu&e:", 160, 70}, {COLOR_SAT, u"&Sat:", 160, 86},     {COLOR_LUM, u"&Lum:", 160, 102},
                {COLOR_RED, u"&Red:", 235, 70}, {COLOR_GREEN, u"&Green:", 235, 86}, {COLOR_BLUE, u"Bl&ue:", 235, 102}};
  for (const auto &f : fields) {
    // The label sits 2 units lower to line up with the text in its edit field, which starts 4
    // units after the label's end.
    AddItem(t, kStatic, 0xFFFF, f.label, SS_RIGHT, f.x, static_cast<short>(f.y + 2), 28, 8);
    AddItem(t, kEdit, static_cast<DWORD>(f.id), u"", ES_NUMBER | WS_BORDER | WS_TABSTOP, static_cast<short>(f.x + 32),
            f.y, 26, 12);
  }
  AddItem(t, kButton, COLOR_ADD, u"&Add to Custom Colors", BS_PUSHBUTTON | WS_TABSTOP, 160, 172, 140, 14);
  return t;
}

void SetNumber(HWND dialog, int id, int value) {
  SetDlgItemTextW(dialog, id, qv::FromUtf8(std::to_string(value)).c_str());
}

void ShowCurrent(ColorDialog &d) {
  d.updating = true;
  SetNumber(d.dialog, COLOR_RED, GetRValue(d.current));
  SetNumber(d.dialog, COLOR_GREEN, GetGValue(d.current));
  SetNumber(d.dialog, COLOR_BLUE, GetBValue(d.current));
  Hls hls = ToHls(d.current);
  SetNumber(d.dialog, COLOR_HUE, hls.hue);
  SetNumber(d.dialog, COLOR_SAT, hls.saturation);
  SetNumber(d.dialog, COLOR_LUM, hls.luminosity);
  d.updating = false;
  // The cells and the preview are painted on the dialog itself, so it is the dialog that must be
  // redrawn.
  InvalidateRect(d.dialog, nullptr, TRUE);
}

void Select(ColorDialog &d, int cell) {
  d.selected = cell;
  d.current = CellColor(d, cell);
  // Clicking a custom cell also makes it the one that the next added colour replaces.
  if (cell >= 48) d.nextCustom = cell - 48;
  ShowCurrent(d);
}

int Number(HWND dialog, int id, int limit) {
  BOOL ok = FALSE;
  int v = static_cast<int>(GetDlgItemInt(dialog, id, &ok, FALSE));
  // An empty field counts as 0 and 300 in a red field as 255. The typed text itself stays as it
  // is.
  return ok ? std::min(v, limit) : 0;
}

// A field the user typed in changes the colour; the other fields follow.
void OnField(ColorDialog &d, int id) {
  if (d.updating) return;
  if (id == COLOR_RED || id == COLOR_GREEN || id == COLOR_BLUE) {
    d.current =
        RGB(Number(d.dialog, COLOR_RED, 255), Number(d.dialog, COLOR_GREEN, 255), Number(d.dialog, COLOR_BLUE, 255));
  } else {
    // The values go in as hue, luminosity, saturation, which is not the order of the fields on
    // screen. Hue ends at 239, the other two at 240.
    d.current =
        FromHls({Number(d.dialog, COLOR_HUE, 239), Number(d.dialog, COLOR_LUM, 240), Number(d.dialog, COLOR_SAT, 240)});
  }
  // A typed colour belongs to no cell, so the frame goes away even if the value equals one of the
  // cells.
  d.selected = -1;
  d.updating = true;
  // Relies on the red, green and blue ids being above the other three. Just the opposite group is
  // rewritten: setting the text of the field being typed in would disturb the caret and the user's
  // input.
  if (id >= COLOR_RED) {
    Hls hls = ToHls(d.current);
    SetNumber(d.dialog, COLOR_HUE, hls.hue);
    SetNumber(d.dialog, COLOR_SAT, hls.saturation);
    SetNumber(d.dialog, COLOR_LUM, hls.luminosity);
  } else {
    SetNumber(d.dialog, COLOR_RED, GetRValue(d.current));
    SetNumber(d.dialog, COLOR_GREEN, GetGValue(d.current));
    SetNumber(d.dialog, COLOR_BLUE, GetBValue(d.current));
  }
  d.updating = false;
  InvalidateRect(d.dialog, nullptr, TRUE);
}

// The fields right of the basic part are hidden while it is closed, so Tab skips them.
void ShowFullPart(ColorDialog &d, bool show) {
  // Child rectangles are in pixels, so the dividing line has to be converted from dialog units
  // before the comparison.
  RECT narrow{0, 0, kNarrow, 0};
  MapDialogRect(d.dialog, &narrow);
  for (HWND child = GetWindow(d.dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, d.dialog, reinterpret_cast<POINT *>(&r), 2);
    // The preview control is left out because it stays hidden; Paint draws the swatch in its
    // place.
    if (r.left >= narrow.right && GetDlgCtrlID(child) != kPreview) ShowWindow(child, show ? SW_SHOWNA : SW_HIDE);
  }
}

void OpenFull(ColorDialog &d) {
  RECT r{0, 0, kWide, kHeight}, frame;
  MapDialogRect(d.dialog, &r);
  GetWindowRect(d.dialog, &frame);
  RECT client;
  GetClientRect(d.dialog, &client);
  // The growth is measured on the client area and added to the outer frame, which keeps the
  // borders and caption out of the sum. If the client is 300 pixels wide and needs 620, the frame
  // grows by 320.
  int extra = r.right - client.right;
  if (extra > 0)
    SetWindowPos(d.dialog, nullptr, 0, 0, frame.right - frame.left + extra, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Opening goes one way, so the button has no more use once the full part is shown.
  EnableWindow(GetDlgItem(d.dialog, COLOR_MIX), FALSE);
  ShowFullPart(d, true);
}

void Paint(ColorDialog &d) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(d.dialog, &ps);
  auto swatch = [&](RECT r, COLORREF color, bool chosen) {
    // BF_ADJUST shrinks r to the inside of the sunken edge, so the fill leaves the edge visible. r
    // is a copy, so this doesn't reach the caller's rectangle.
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    if (chosen) {
      // Three pixels out from the inner area crosses the two-pixel edge and puts the frame just
      // outside it.
      InflateRect(&r, 3, 3);
      FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
  };
  for (int cell = 0; cell < 64; ++cell) swatch(CellRect(d.dialog, cell), CellColor(d, cell), cell == d.selected);
  RECT preview;
  // The control is hidden but still has a rectangle, which serves as the layout position of the
  // swatch.
  GetWindowRect(GetDlgItem(d.dialog, kPreview), &preview);
  MapWindowPoints(nullptr, d.dialog, reinterpret_cast<POINT *>(&preview), 2);
  swatch(preview, d.current, false);
  EndPaint(d.dialog, &ps);
}

int CellAt(HWND dialog, POINT p) {
  for (int cell = 0; cell < 64; ++cell) {
    RECT r = CellRect(dialog, cell);
    // Uses the same rectangles as Paint; a click in the gap between two cells hits none and gives
    // -1.
    if (PtInRect(&r, p)) return cell;
  }
  return -1;
}

void Finish(ColorDialog &d) {
  d.cc->rgbResult = d.current;
  // The caller's array is written here and nowhere else, so cancelling drops colours added during
  // the run.
  std::copy(d.custom.begin(), d.custom.end(), d.cc->lpCustColors);
  EndDialog(d.dialog, IDOK);
}

BOOL Init(HWND dialog, ColorDialog &d) {
  d.dialog = dialog;
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(&d));
  ShowWindow(GetDlgItem(dialog, kPreview), SW_HIDE);
  if (d.cc->Flags & CC_RGBINIT) {
    // The top byte is cleared, since a stray value there would keep the colour from matching a
    // cell.
    d.current = d.cc->rgbResult & 0xFFFFFF;
    const COLORREF *hit = std::find(std::begin(kBasic), std::end(kBasic), d.current);
    // RGB(64, 0, 64) is in the table twice; find stops at the first, so cell 38 gets the frame and
    // not cell 46. Without CC_RGBINIT the dialog starts on black with no cell chosen.
    if (hit != std::end(kBasic)) d.selected = static_cast<int>(hit - kBasic);
  }
  ShowCurrent(d);
  bool full = (d.cc->Flags & CC_FULLOPEN) && !(d.cc->Flags & CC_PREVENTFULLOPEN);
  if (full) EnableWindow(GetDlgItem(dialog, COLOR_MIX), FALSE);
  ShowFullPart(d, full);
  if (TakeColorAnswer(d.answer)) {
    d.answered = true;
    // Posting lets initialisation finish before the answer ends the dialog. The waiting message
    // also means that CancelWhenUndriven does not find an empty queue.
    PostMessageW(dialog, kApplyAnswer, 0, 0);
  }
  return TRUE;
}

INT_PTR OnCommand(HWND, ColorDialog &d, WPARAM w, LPARAM) {
  int id = LOWORD(w);
  switch (id) {
    case IDOK: Finish(d); return TRUE;
    case IDCANCEL: EndDialog(d.dialog, IDCANCEL); return TRUE;
    case COLOR_MIX: OpenFull(d); return TRUE;
    case COLOR_ADD:
      d.custom[static_cast<size_t>(d.nextCustom)] = d.current;
      d.selected = 48 + d.nextCustom;
      // The cells are filled in a ring: after index 15 the next colour goes to index 0 again.
      d.nextCustom = (d.nextCustom + 1) % 16;
      InvalidateRect(d.dialog, nullptr, TRUE);
      return TRUE;
    case COLOR_HUE:
    case COLOR_SAT:
    case COLOR_LUM:
    case COLOR_RED:
    case COLOR_GREEN:
    case COLOR_BLUE:
      // Other notifications from the fields, such as gaining focus, count as handled but change
      // nothing.
      if (HIWORD(w) == EN_CHANGE) OnField(d, id);
      return TRUE;
  }
  return FALSE;
}

INT_PTR OnPaint(HWND, ColorDialog &d, WPARAM, LPARAM) {
  Paint(d);
  return TRUE;
}

INT_PTR OnButtonDown(HWND dialog, ColorDialog &d, WPARAM, LPARAM l) {
  int cell = CellAt(dialog, POINT{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))});
  if (cell >= 0) Select(d, cell);
  return TRUE;
}

INT_PTR OnApplyAnswer(HWND dialog, ColorDialog &d, WPARAM, LPARAM) {
  // Clearing the flag below makes an answer count once; a further message of this kind is ignored.
  if (!d.answered) return TRUE;
  d.answered = false;
  if (d.answer.answer != IDOK) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  d.current = d.answer.color & 0xFFFFFF;
  Finish(d);
  return TRUE;
}

constexpr auto kHandlers = MakeMessageMap<DialogHandler<ColorDialog>>({
    {WM_COMMAND, OnCommand},
    {WM_PAINT, OnPaint},
    {WM_LBUTTONDOWN, OnButtonDown},
    {kApplyAnswer, OnApplyAnswer},
});

constexpr DLGPROC ColorProc = HookedDialogProc<ColorDialog, &ColorDialog::cc, CC_ENABLEHOOK, Init, kHandlers>;

}  // namespace
}  // namespace qv::commdlg

BOOL ChooseColorW(LPCHOOSECOLORW cc) {
  using namespace qv::commdlg;
  // Clears what an earlier call left, so FALSE with error 0 means the user cancelled.
  SetError(0);
  if (!cc) {
    SetError(CDERR_INITIALIZATION);
    return FALSE;
  }
  if (cc->lStructSize != sizeof(CHOOSECOLORW)) {
    SetError(CDERR_STRUCTSIZE);
    return FALSE;
  }
  if ((cc->Flags & CC_ENABLEHOOK) && !cc->lpfnHook) {
    SetError(CDERR_NOHOOK);
    return FALSE;
  }
  if (!cc->lpCustColors) {
    SetError(CDERR_INITIALIZATION);
    return FALSE;
  }
  try {
    ColorDialog d;
    d.cc = cc;
    // Reads 16 entries, so the caller's array must have at least that many.
    std::copy(cc->lpCustColors, cc->lpCustColors + 16, d.custom.begin());
    INT_PTR r = RunDialog(BuildTemplate(d), cc->hwndOwner, ColorProc, reinterpret_cast<LPARAM>(&d));
    if (r == IDOK) return TRUE;
    // -1 means the dialog could not be created. IDCANCEL falls through with the error still 0.
    if (r == -1) SetError(CDERR_DIALOGFAILURE);
  } catch (const std::bad_alloc &) {
    SetError(CDERR_MEMALLOCFAILURE);
  }
  return FALSE;
}
