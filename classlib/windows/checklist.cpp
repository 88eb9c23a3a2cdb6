// Check lists, radio lists, check-box trees, the choice list and list-box refilling.
#include "windows/checklist.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "objects/arr.h"

namespace {

// Turns plain list-view, tree-view, list-box and combo controls into check lists, radio lists,
// check-box trees and refillable lists. A prepare step gives a list view or tree its styles,
// colours and glyph images; a fill step then writes texts and states, reusing the rows already
// there and deleting the surplus. The choice itself lives in the control as each item's state
// image, so the notification handlers change that image and the read functions translate it back
// into the caller's array. The choice list picks between the check and radio functions, while list
// boxes and combos are refilled between a begin and an end call that hold back redrawing.
constexpr DWORD kGlyphKey = 5;       // frame metrics kind 9: check and radio glyph size
// GetFrameMetrics takes its key by address, so the colour indexes need named objects to point at.
constexpr DWORD kBackgroundKey = COLOR_BTNFACE;
constexpr DWORD kTextKey = COLOR_BTNTEXT;
constexpr UINT kDrawButtonGlyph = 4;  // DrawControl part: a button-like glyph
// Two bits of the state image field, enough for images 0 to 3. Tree images combine by OR, so 1 and
// 2 together give 3 and still fit.
constexpr UINT kTreeStateBits = 0x3000;

// The state image number sits in bits 12 to 15 of the item state: 0x2000 gives 2. Zero means that
// the item has no state image.
UINT StateImageOf(UINT state) { return (state & LVIS_STATEIMAGEMASK) >> 12; }

// The look's colours, font and glyph size, or the system's without a look.
struct LookValues {
  COLORREF background;
  COLORREF text;
  HFONT font;
  int glyph;
};

// Starts from the system's values and replaces each one only when the look answers for it, so a
// look that knows just some of them still gives a complete set. The font can stay null when there
// is neither a look font nor a fallback.
LookValues ReadLook(IDrawFrame *frame, HFONT fallbackFont) {
  LookValues look{GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNTEXT), fallbackFont,
                  GetSystemMetrics(SM_CXMENUCHECK)};
  if (!frame) return look;
  COLORREF color = 0;
  // Only S_OK counts as an answer; any other result leaves the system colour in place.
  if (frame->GetFrameMetrics(DFM_FILLCOLOR, &kBackgroundKey, &color, sizeof color) == S_OK) look.background = color;
  if (frame->GetFrameMetrics(DFM_TEXTCOLOR, &kTextKey, &color, sizeof color) == S_OK) look.text = color;
  HGDIOBJ font = nullptr;
  if (SUCCEEDED(frame->GetFont(DFF_NORMAL, &font)) && font) look.font = static_cast<HFONT>(font);
  int glyph = 0;
  // A size of zero or less is refused because it would become the cell size of the image list.
  if (frame->GetFrameMetrics(DFM_GLYPHSIZE, &kGlyphKey, &glyph, sizeof glyph) == S_OK && glyph > 0) look.glyph = glyph;
  return look;
}

// One image per state flag word: the cell filled with the background and the glyph drawn
// by the look (over the whole cell) or by DrawFrameControl (centred at the glyph size).
HIMAGELIST MakeGlyphImages(IDrawFrame *frame, const UINT *states, int n, int cell, int glyph, COLORREF background,
                           UINT colorFlags) {
  if (cell <= 0) return nullptr;
  HIMAGELIST list = ImageList_Create(cell, cell, colorFlags | ILC_MASK, n, 0);
  if (!list) return nullptr;
  // The images carry this background colour, so it has to match the control's own background or
  // the glyphs show up as squares.
  ImageList_SetBkColor(list, background);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen DC on purpose: a fresh memory DC holds a monochrome bitmap, and a bitmap
  // compatible with it would have no colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, cell, cell);
  ReleaseDC(nullptr, screen);
  HBRUSH brush = CreateSolidBrush(background);
  RECT whole{0, 0, cell, cell};
  // Centres the system glyph: a cell of 16 and a glyph of 13 give an inset of 1 and a rectangle
  // from 1 to 14. With equal sizes the inset is 0.
  int inset = (cell - glyph) / 2;
  RECT glyphRect{inset, inset, inset + glyph, inset + glyph};
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  DRAW_CONTEXT context{DRAWCTX_DC | DRAWCTX_CLIP, dc, whole, {0, 0}};
  // Remembers whether the look accepted the drawing, because EndDraw may only follow a BeginDraw
  // that succeeded. Without it every glyph comes from DrawFrameControl.
  bool framed = frame && SUCCEEDED(frame->BeginDraw(&context));
  for (int i = 0; i < n; ++i) {
    SelectObject(dc, bitmap);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    // The one bitmap serves all images, so each pass must wipe the previous glyph first.
    PatBlt(dc, 0, 0, cell, cell, PATCOPY);
    SelectObject(dc, oldBrush);
    // The fallback is decided per image, so a look that declines one state still draws the others.
    if (!framed || frame->DrawControl(&whole, kDrawButtonGlyph, states[i]) != S_OK)
      DrawFrameControl(dc, &glyphRect, DFC_BUTTON, states[i]);
    // The bitmap must be out of the DC before the image list reads it. Pixels in the background
    // colour become the transparent part of the mask.
    SelectObject(dc, oldBitmap);
    ImageList_AddMasked(list, bitmap, background);
  }
  if (framed) frame->EndDraw();
  SelectObject(dc, oldBitmap);
  DeleteObject(brush);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return list;
}

// Asked wherever an item is selected, so that the focus flag is given only in a list that holds
// the keyboard focus.
bool HasFocus(HWND list) { return GetFocus() == list; }

int ItemCount(HWND list) { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

UINT GetItemState(HWND list, int i, UINT mask) {
  return static_cast<UINT>(SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(i), mask));
}

// Only the bits in the mask change; a bit in the mask but not in the state is cleared. The callers
// rely on this to alter the check image, selection and cut flag independently.
void SetItemState(HWND list, int i, UINT state, UINT mask) {
  LVITEMW item{};
  item.state = state;
  item.stateMask = mask;
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
}

void SetStateImage(HWND list, int i, UINT image) { SetItemState(list, i, INDEXTOSTATEIMAGEMASK(image), LVIS_STATEIMAGEMASK); }

// Counts through the header control; a list without one reports 0 columns.
int ColumnCount(HWND list) {
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  return header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

bool IsReportView(HWND list) { return (GetWindowLongW(list, GWL_STYLE) & LVS_TYPEMASK) == LVS_REPORT; }

// Holds back the width of a vertical scroll bar, so that its appearance during the fill does not
// make the column wider than the list.
int CheckColumnWidth(HWND list) {
  RECT client{};
  GetClientRect(list, &client);
  return client.right - client.left - GetSystemMetrics(SM_CXVSCROLL);
}

// Widths of texts in the list's font.
class TextMeter {
 public:
  // Holds the list's DC with the list's font selected for the life of the object, so keep meters
  // short-lived. The destructor puts the old font back before releasing the DC.
  explicit TextMeter(HWND list) : list(list), dc(GetDC(list)) {
    old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(list, WM_GETFONT, 0, 0)));
  }
  ~TextMeter() {
    SelectObject(dc, old);
    ReleaseDC(list, dc);
  }
  int Width(const WCHAR *text) {
    SIZE size{};
    // Null and empty texts measure 0, which lets callers pass missing headers and cells straight
    // in.
    if (text && *text) GetTextExtentPoint32W(dc, text, static_cast<int>(StrLenW(text)), &size);
    return size.cx;
  }

 private:
  HWND list;
  HDC dc;
  HGDIOBJ old;
};

void InsertColumn(HWND list, int index, const WCHAR *header, int width) {
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  // A missing header is stored as a dot; for the first column ListViewFill then hides the header
  // row altogether.
  column.pszText = const_cast<WCHAR *>(header && *header ? header : u".");
  column.cx = width;
  column.iSubItem = index;
  SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column));
}

// Toggles a check item unless it is cut: image 2 becomes 1, any other 2.
bool ToggleCheckItem(HWND list, int i) {
  // The cut flag is how ListViewSetAvailable marks an item as unavailable, so both the space key
  // and clicks leave such an item alone. The result tells the caller whether anything changed.
  UINT state = GetItemState(list, i, LVIS_STATEIMAGEMASK | LVIS_CUT);
  if (state & LVIS_CUT) return false;
  SetStateImage(list, i, StateImageOf(state) == 2 ? 1 : 2);
  return true;
}

// The two key notifications carry different structures, so the code decides which cast is valid
// before the key is read.
bool IsSpaceKey(const NMHDR *header) {
  if (header->code == LVN_KEYDOWN) return reinterpret_cast<const NMLVKEYDOWN *>(header)->wVKey == VK_SPACE;
  if (header->code == static_cast<UINT>(NM_KEYDOWN)) return reinterpret_cast<const NMKEY *>(header)->nVKey == VK_SPACE;
  return false;
}

// The tree counterpart of IsSpaceKey: TVN_KEYDOWN has its own structure, while NM_KEYDOWN is
// shared by the common controls.
bool IsTreeSpaceKey(const NMHDR *header) {
  if (header->code == TVN_KEYDOWN) return reinterpret_cast<const NMTVKEYDOWN *>(header)->wVKey == VK_SPACE;
  if (header->code == static_cast<UINT>(NM_KEYDOWN)) return reinterpret_cast<const NMKEY *>(header)->nVKey == VK_SPACE;
  return false;
}

bool IsClick(const NMHDR *header) {
  return header->code == static_cast<UINT>(NM_CLICK) || header->code == static_cast<UINT>(NM_DBLCLK);
}

// The item under the cursor and the hit-test flags.
int HitTestCursor(HWND list, UINT *flags) {
  LVHITTESTINFO hit{};
  // Takes the cursor position at the time of the call, not one stored in the notification, so the
  // answer fits a click only while that click is being handled.
  GetCursorPos(&hit.pt);
  ScreenToClient(list, &hit.pt);
  int item = static_cast<int>(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  if (flags) *flags = hit.flags;
  return item;
}

// The clicked item that a click (on the state image) or a double click (on the label)
// acts on, else -1.
int ClickedItem(HWND list, const NMHDR *header) {
  UINT flags = 0;
  int item = HitTestCursor(list, &flags);
  if (item < 0) return -1;
  // With several columns the label flag is dropped, so a double click there acts on nothing and
  // gives -1; only a click on the check image still works.
  if (ColumnCount(list) > 1) flags &= ~static_cast<UINT>(LVHT_ONITEMLABEL);
  // The low four bits must equal the state icon flag exactly, so a hit that also reports the icon
  // or label does not count.
  if (header->code == static_cast<UINT>(NM_CLICK)) return (flags & 0xF) == LVHT_ONITEMSTATEICON ? item : -1;
  return (flags & LVHT_ONITEMLABEL) ? item : -1;
}

void PrepareList(HWND list, IDrawFrame *frame, BOOL keepColors, UINT buttonKind, DWORD clearStyles) {
  // The view type is forced to report: the list type is 3, clearing the small-icon bit 2 leaves 1,
  // and setting report (1) keeps 1. Icon view (0) and small-icon view (2) end at 1 as well.
  ModifyWindowStyle(list, LVS_REPORT | LVS_NOSORTHEADER, LVS_SMALLICON | clearStyles);
  LookValues look = ReadLook(frame, nullptr);
  // Without a look the list keeps the font it has.
  if (frame && look.font) SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(look.font), FALSE);
  if (!keepColors) {
    SendMessageW(list, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(look.background));
    SendMessageW(list, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(look.background));
    SendMessageW(list, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(look.text));
  }
  // Read back from the control rather than taken from the look, so the glyph cells match the
  // background in force even when the caller keeps its own colours.
  COLORREF background = static_cast<COLORREF>(SendMessageW(list, LVM_GETBKCOLOR, 0, 0));
  HIMAGELIST images = MakeCheckImages(frame, buttonKind, look.glyph, look.glyph, background);
  HIMAGELIST old = reinterpret_cast<HIMAGELIST>(
      SendMessageW(list, LVM_SETIMAGELIST, LVSIL_STATE, reinterpret_cast<LPARAM>(images)));
  // Setting the images returns the list used before, which nobody else frees here; preparing the
  // same control again would leak it otherwise.
  if (old && old != images) ImageList_Destroy(old);
}

}  // namespace

// Builds the images for states 0, 1 and 2. List views number state images from 1, so state s is
// shown by image s + 1. The third is the mixed glyph for check boxes and a checked, inactive glyph
// for any other kind.
HIMAGELIST MakeCheckImages(IDrawFrame *frame, UINT buttonKind, int imageSize, int glyphSize, COLORREF background) {
  UINT third = buttonKind == DFCS_BUTTONCHECK ? DFCS_BUTTON3STATE | DFCS_CHECKED
                                               : buttonKind | DFCS_CHECKED | DFCS_INACTIVE;
  const UINT states[3] = {buttonKind, buttonKind | DFCS_CHECKED, third};
  return MakeGlyphImages(frame, states, 3, imageSize, glyphSize, background, ILC_COLOR24);
}

// A bit given in both sets ends up set, because the clearing comes first. An unchanged style
// returns early and so causes no frame recalculation or repaint.
void ModifyWindowStyle(HWND window, DWORD set, DWORD clear) {
  DWORD old = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  DWORD style = set | (old & ~clear);
  if (style == old) return;
  SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(style));
  // Windows caches frame data, so a style written with SetWindowLongW takes full effect only after
  // SWP_FRAMECHANGED.
  SetWindowPos(window, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Also clears LVS_SHOWSELALWAYS, so the selection is not shown while the list lacks the focus and
// the check marks stand alone.
void ListViewPrepareChecks(HWND list, IDrawFrame *frame, BOOL keepColors) {
  PrepareList(list, frame, keepColors, DFCS_BUTTONCHECK, LVS_SHOWSELALWAYS);
}

void ListViewPrepareRadios(HWND list, IDrawFrame *frame, BOOL keepColors) {
  PrepareList(list, frame, keepColors, DFCS_BUTTONRADIO, 0);
}

// Overwrites rows that exist, inserts the missing ones and deletes the rest, instead of emptying
// the list. Null texts or a null entry give empty rows, null states count as 0, and each row's
// lParam is its index.
void ListViewFill(HWND list, const WCHAR *const *texts, const DWORD *states, int count, const WCHAR *header,
                  int columnWidth) {
  if (count < 0) count = 0;
  if (IsReportView(list)) {
    // Removes column 0 until the control refuses, so columns from an earlier fill with more of
    // them are gone before the single new one goes in.
    while (SendMessageW(list, LVM_DELETECOLUMN, 0, 0)) {
    }
    InsertColumn(list, 0, header, columnWidth);
    bool hidden = !header || !*header;
    ModifyWindowStyle(list, hidden ? LVS_NOCOLUMNHEADER : 0, hidden ? 0 : LVS_NOCOLUMNHEADER);
  }
  int old = ItemCount(list);
  // These bits are in the mask but not in the state, so a reused row loses its old selection. The
  // cut flag is in neither, so a reused row keeps its availability until ListViewSetAvailable is
  // called again.
  UINT clearMask = LVIS_SELECTED | (HasFocus(list) ? LVIS_FOCUSED : 0);
  for (int i = 0; i < count; ++i) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
    item.iItem = i;
    item.pszText = const_cast<WCHAR *>(texts && texts[i] ? texts[i] : g_emptyText);
    item.lParam = i;
    // States above 2 are cut down to 2 because there are only three images: 0 gives image 1, 1
    // gives 2, and both 2 and 7 give 3.
    item.state = INDEXTOSTATEIMAGEMASK((states ? std::min<DWORD>(states[i], 2) : 0u) + 1);
    item.stateMask = LVIS_STATEIMAGEMASK | clearMask;
    SendMessageW(list, i < old ? LVM_SETITEMW : LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  // Goes from the end so that the indexes still to be deleted do not shift. With 5 old rows and a
  // count of 3, rows 4 and 3 go.
  for (int i = old - 1; i >= count; --i) SendMessageW(list, LVM_DELETEITEM, static_cast<WPARAM>(i), 0);
}

void ListViewFillChecks(HWND list, const WCHAR *const *texts, const DWORD *states, int count, const WCHAR *header) {
  ListViewFill(list, texts, states, count, header, CheckColumnWidth(list));
  if (count > 0)
    SetItemState(list, 0, LVIS_SELECTED | (HasFocus(list) ? LVIS_FOCUSED : 0), LVIS_SELECTED | LVIS_FOCUSED);
}

// Turns the chosen index into a state array with a single 1 and uses the common fill. An index
// outside the range, such as -1, leaves every radio empty, selects nothing and does not scroll.
void ListViewFillRadios(HWND list, const WCHAR *const *texts, int count, int chosen, const WCHAR *header,
                        BOOL scroll) {
  tArr<DWORD> states;
  states.SetSize(count > 0 ? static_cast<UINT>(count) : 0);
  for (int i = 0; i < count; ++i) states[static_cast<UINT>(i)] = i == chosen ? 1 : 0;
  ListViewFill(list, texts, states.Items(), count, header, CheckColumnWidth(list));
  if (chosen < 0 || chosen >= count) return;
  ListViewSelectItem(list, chosen);
  if (!scroll) return;
  RECT bounds{};
  // The message reads the wanted rectangle kind from the left field before it overwrites the
  // structure.
  bounds.left = LVIR_BOUNDS;
  if (!SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&bounds))) return;
  int height = bounds.bottom - bounds.top;
  int top = static_cast<int>(SendMessageW(list, LVM_GETTOPINDEX, 0, 0));
  // Report view scrolls vertically by pixels, so the row distance is multiplied by the row height:
  // chosen 12 with top row 4 and a height of 17 scrolls by 136.
  SendMessageW(list, LVM_SCROLL, 0, static_cast<LPARAM>((chosen - top) * height));
}

// The texts are indexed by column first, then by item. ListViewFill must run before the other
// columns are added, because it deletes all columns and creates the items whose subitems are set
// afterwards.
void ListViewFillColumns(HWND list, const WCHAR *const *const *columnTexts, const DWORD *states, int itemCount,
                         int columnCount, const WCHAR *const *headers) {
  auto header = [&](int j) { return headers ? headers[j] : nullptr; };
  auto text = [&](int j, int i) {
    const WCHAR *t = columnTexts && columnTexts[j] ? columnTexts[j][i] : nullptr;
    return t ? t : g_emptyText;
  };
  // The header takes part in the measuring, so a column is never narrower than its title or its
  // longest text.
  auto widest = [&](TextMeter &meter, int j) {
    int width = meter.Width(header(j));
    for (int i = 0; i < itemCount; ++i) width = std::max(width, meter.Width(text(j, i)));
    return width;
  };
  int firstWidth = 0;
  {
    TextMeter meter(list);
    // The first column also has to hold the check image, hence the extra icon width: a text of 100
    // with 16-pixel small icons gives 100 + 16 + 16 + 8 = 140.
    firstWidth = widest(meter, 0) + 16 + GetSystemMetrics(SM_CXSMICON) + 8;
  }
  ListViewFill(list, columnCount > 0 && columnTexts ? columnTexts[0] : nullptr, states, itemCount, header(0),
               firstWidth);
  if (itemCount > 0)
    SetItemState(list, 0, LVIS_SELECTED | (HasFocus(list) ? LVIS_FOCUSED : 0), LVIS_SELECTED | LVIS_FOCUSED);
  TextMeter meter(list);
  for (int j = 1; j < columnCount; ++j) {
    InsertColumn(list, j, header(j), widest(meter, j) + 16);
    for (int i = 0; i < itemCount; ++i) {
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = i;
      item.iSubItem = j;
      item.pszText = const_cast<WCHAR *>(text(j, i));
      SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
  }
}

// A nonzero flag makes the item available, zero marks it as cut so that it cannot be toggled.
// Items beyond the shorter of the two counts are left as they are.
void ListViewSetAvailable(HWND list, const DWORD *flags, int count) {
  int n = std::min(count, ItemCount(list));
  for (int i = 0; i < n; ++i) SetItemState(list, i, flags[i] ? 0 : LVIS_CUT, LVIS_CUT);
}

// Adds 1 without the limit that ListViewFill applies, so the caller must keep the states within 0
// to 2.
void ListViewSetCheckStates(HWND list, const DWORD *states, int count) {
  int n = std::min(count, ItemCount(list));
  for (int i = 0; i < n; ++i) SetStateImage(list, i, states[i] + 1);
}

// The array is input and output: the old values are compared with the control before they are
// replaced. The changed flag is only ever raised here, so the caller clears it first. The result
// is the number of entries read.
int ListViewGetCheckStates(HWND list, DWORD *states, int count, BOOL *changed) {
  int n = std::min(count, ItemCount(list));
  for (int i = 0; i < n; ++i) {
    UINT image = StateImageOf(GetItemState(list, i, LVIS_STATEIMAGEMASK));
    // An item without a state image reads as unchecked, the same as image 1.
    DWORD value = image ? image - 1 : 0;
    if (states[i] != value && changed) *changed = TRUE;
    states[i] = value;
  }
  return n < 0 ? 0 : n;
}

// The chosen item is the first one with image 2; -1 means that none is chosen.
int ListViewGetRadio(HWND list) {
  int n = ItemCount(list);
  for (int i = 0; i < n; ++i)
    if (StateImageOf(GetItemState(list, i, LVIS_STATEIMAGEMASK)) == 2) return i;
  return -1;
}

// Rewrites every item, which is what keeps at most one radio chosen. An index of -1 clears them
// all.
void ListViewSetRadio(HWND list, int index) {
  int n = ItemCount(list);
  for (int i = 0; i < n; ++i) SetStateImage(list, i, i == index ? 2 : 1);
}

// Moves a single selection: only the first selected item is deselected, so this fits lists with
// one selected item. An index of -1 just deselects.
void ListViewSelectItem(HWND list, int index) {
  int previous = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  if (previous == index) return;
  if (previous >= 0) SetItemState(list, previous, 0, LVIS_SELECTED | LVIS_FOCUSED);
  if (index >= 0) SetItemState(list, index, LVIS_SELECTED | (HasFocus(list) ? LVIS_FOCUSED : 0), LVIS_SELECTED | LVIS_FOCUSED);
}

void ListViewFitColumn(HWND list) {
  if (ColumnCount(list) != 1) return;
  RECT client{};
  GetClientRect(list, &client);
  int width = client.right - client.left;
  // Once the scroll bar is showing, the client width already excludes it; otherwise its width is
  // held back here.
  if (!(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL)) width -= GetSystemMetrics(SM_CXVSCROLL);
  SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, width);
}

// Handles the space key, clicks and custom drawing for a check list. The changed flag is raised
// but never cleared, so the caller sets it to FALSE beforehand.
LRESULT ListViewOnNotifyChecks(HWND list, NMHDR *header, BOOL *changed) {
  if (!header) return 0;
  if (IsSpaceKey(header)) {
    int first = -1;
    for (int i = -1;;) {
      i = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED));
      // The walk ends when no selected item follows, or when the search comes back to the first
      // one, so a list cannot be toggled twice by one key press.
      if (i < 0 || i == first) break;
      if (first < 0) first = i;
      if (ToggleCheckItem(list, i) && changed) *changed = TRUE;
    }
    return 0;
  }
  if (IsClick(header)) {
    int item = ClickedItem(list, header);
    if (item >= 0 && ToggleCheckItem(list, item)) {
      if (changed) *changed = TRUE;
      ListViewSelectItem(list, item);
    }
    return 0;
  }
  if (header->code == static_cast<UINT>(NM_CUSTOMDRAW)) {
    auto *draw = reinterpret_cast<NMLVCUSTOMDRAW *>(header);
    // The control sends the per-item stage only if it is asked for at the start of the painting.
    if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT &&
        (GetItemState(list, static_cast<int>(draw->nmcd.dwItemSpec), LVIS_SELECTED) & LVIS_SELECTED)) {
      COLORREF hot = GetSysColor(COLOR_HOTLIGHT);
      // Selected rows get the hot-light text colour, except where it equals the text background
      // and would make the text vanish.
      if (hot != draw->clrTextBk) draw->clrText = hot;
    }
  }
  return 0;
}

// Acts only when the item is not already chosen, so choosing the same radio again reports no
// change. Going through ListViewSetRadio clears the previous choice in the same step.
LRESULT ListViewOnNotifyRadios(HWND list, NMHDR *header, BOOL *changed) {
  if (!header) return 0;
  if (IsSpaceKey(header)) {
    int selected = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (selected >= 0 && StateImageOf(GetItemState(list, selected, LVIS_STATEIMAGEMASK)) == 1) {
      ListViewSetRadio(list, selected);
      if (changed) *changed = TRUE;
    }
  } else if (IsClick(header)) {
    int item = ClickedItem(list, header);
    if (item >= 0 && StateImageOf(GetItemState(list, item, LVIS_STATEIMAGEMASK)) != 2) {
      ListViewSetRadio(list, item);
      if (changed) *changed = TRUE;
      ListViewSelectItem(list, item);
    }
  }
  return 0;
}

// ---- CListFill ----

bool CListFill::Begin(UINT countMessage) {
  if (!IsAlive()) return false;
  SendMessageW(window, WM_SETREDRAW, FALSE, 0);
  LRESULT n = SendMessageW(window, countMessage, 0, 0);
  items = filled = n > 0 ? static_cast<int>(n) : 0;
  flags |= 1;
  return true;
}

// Puts a row at an index, replacing it if it exists and appending it otherwise. New rows should be
// given in order without gaps, because the counters assume that an append lands at the given
// index.
int CListFill::SetItem(int index, const WCHAR *text, LPARAM data, UINT deleteMessage, UINT insertMessage,
                       UINT addMessage, UINT dataMessage) {
  if (!IsAlive() || index < 0) return -1;
  if (!text) text = g_emptyText;
  int at = index;
  if (index < items) {
    // List boxes and combos have no message to change a row's text, so the row is deleted and
    // inserted again in the same place.
    SendMessageW(window, deleteMessage, static_cast<WPARAM>(index), 0);
    at = static_cast<int>(SendMessageW(window, insertMessage, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
  } else {
    at = static_cast<int>(SendMessageW(window, addMessage, 0, reinterpret_cast<LPARAM>(text)));
    items = filled = index + 1;
  }
  // The data goes to the row the control reports, and only if there is one; a negative value is
  // the control's error and is returned to the caller.
  if (at >= 0) SendMessageW(window, dataMessage, static_cast<WPARAM>(at), data);
  filled = std::max(filled, index + 1);
  return at;
}

int CListFill::SetListItem(int index, const WCHAR *text, LPARAM data, BOOL repaint) {
  // Must be read before SetItem, which raises the row count and would make an appended row look
  // like a replaced one.
  bool replaced = index < items;
  const int at = SetItem(index, text, data, LB_DELETESTRING, LB_INSERTSTRING, LB_ADDSTRING, LB_SETITEMDATA);
  if (replaced && repaint) InvalidateListItem(index);
  return at;
}

// The repaint argument is accepted but has no effect for combos.
int CListFill::SetComboItem(int index, const WCHAR *text, LPARAM data, BOOL) {
  return SetItem(index, text, data, CB_DELETESTRING, CB_INSERTSTRING, CB_ADDSTRING, CB_SETITEMDATA);
}

void CListFill::ResetCombo() {
  if (!IsAlive()) return;
  SendMessageW(window, CB_RESETCONTENT, 0, 0);
  items = filled = 0;
}

void CListFill::ResetList() {
  if (!IsAlive()) return;
  SendMessageW(window, LB_RESETCONTENT, 0, 0);
  items = filled = 0;
}

void CListFill::InvalidateListItem(int index) {
  RECT r{};
  if (Send(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)) != LB_ERR)
    InvalidateRect(window, &r, FALSE);
}

// The deletion and the redraw switch run only after a Begin, so a stray call does nothing. With 5
// rows held and 3 filled, rows 4 and 3 are deleted, last first, to keep the indexes valid.
void CListFill::End(UINT deleteMessage, bool invalidate) {
  if ((flags & 1) && IsAlive()) {
    for (int i = items - 1; i >= filled; --i) SendMessageW(window, deleteMessage, static_cast<WPARAM>(i), 0);
    if (items > filled) items = filled;
    SendMessageW(window, WM_SETREDRAW, TRUE, 0);
    // Switching redrawing back on does not paint by itself, so the changed rows would stay unseen
    // without this.
    if (invalidate) InvalidateRect(window, nullptr, FALSE);
  }
  flags &= ~1u;
}

// For rows that carry data without text of their own: an existing row keeps its text, a new one is
// appended with an empty text.
void CListFill::SetListItemData(int index, LPARAM data, BOOL repaint) {
  if (!IsAlive() || index < 0) return;
  if (index < items) {
    SendMessageW(window, LB_SETITEMDATA, WPARAM(index), data);
    if (repaint) InvalidateListItem(index);
  } else {
    const LRESULT at = SendMessageW(window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(g_emptyText));
    if (at >= 0) SendMessageW(window, LB_SETITEMDATA, WPARAM(at), data);
    items = filled = index + 1;
  }
  filled = std::max(filled, index + 1);
}

int CListFill::GetListCount() {
  if (!IsAlive()) return 0;
  // During a fill the answer is the filled count, not the control's, which may still include rows
  // that End will remove.
  if (flags & 1) return filled;
  return int(SendMessageW(window, LB_GETCOUNT, 0, 0));
}

// The fallback stands for "nothing selected" only; a window that is gone gives 0 instead.
LRESULT CListFill::GetSelectedItemData(LRESULT fallback) {
  if (!IsAlive()) return 0;
  const LRESULT selected = SendMessageW(window, LB_GETCURSEL, 0, 0);
  if (selected == LB_ERR) return fallback;
  return SendMessageW(window, LB_GETITEMDATA, WPARAM(selected), 0);
}

// Returns the length in characters. An empty row and an error both give 0 and an empty text.
int CListFill::GetListItemText(int index, std::u16string &text) {
  text.clear();
  if (!IsAlive()) return 0;
  const LRESULT length = SendMessageW(window, LB_GETTEXTLEN, WPARAM(index), 0);
  if (length == LB_ERR || length < 0) return 0;
  // The reported length excludes the terminating null that LB_GETTEXT writes, so the buffer must
  // be larger; the resize below trims it again.
  text.assign(size_t(length) + 8, u'\0');
  const LRESULT got = SendMessageW(window, LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(got == LB_ERR || got < 0 ? 0 : std::min(size_t(got), size_t(length)));
  return int(text.size());
}

void CListFill::MeasureListItem(MEASUREITEMSTRUCT *item) {
  if (!item || !IsAlive()) return;
  HDC dc = GetDC(window);
  if (!dc) return;
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SIZE size{};
  GetTextExtentPoint32W(dc, u"X", 1, &size);
  if (old) SelectObject(dc, old);
  ReleaseDC(window, dc);
  // The two extra pixels match the one-pixel margin that DrawListItemText leaves at the top and
  // bottom: a text height of 16 gives a row of 18.
  item->itemHeight = UINT(size.cy + 2);
}

// Prefers the source's text and falls back to the control's own. Colours and background mode must
// already be set in the DC, as DrawListItem does.
void CListFill::DrawListItemText(vListItemSource *source, const DRAWITEMSTRUCT *item) {
  if (!item) return;
  const WCHAR *text = source ? source->GetItemText(item->itemID, item->itemData) : nullptr;
  // Declared outside the branch because the text pointer refers into it until DrawTextW is done.
  std::u16string own;
  if (!text) {
    GetListItemText(int(item->itemID), own);
    text = own.c_str();
  }
  RECT rect = item->rcItem;
  InflateRect(&rect, -1, -1);
  // DT_NOPREFIX draws an ampersand as it stands instead of underlining the next letter.
  DrawTextW(item->hDC, text, -1, &rect, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
}

// Paints the whole row: background, then highlight, then text, so that each layer stays visible.
// Without a look from the source it uses the system selection colours and a focus rectangle.
void CListFill::DrawListItem(vListItemSource *source, const DRAWITEMSTRUCT *item) {
  if (!item || !item->hDC) return;
  IDrawFrame *frame = nullptr;
  if (source && FAILED(source->QueryItemDrawFrame(item, &frame))) frame = nullptr;
  HDC dc = item->hDC;
  RECT rect = item->rcItem;
  auto fill = [&](COLORREF back, COLORREF fore) {
    HBRUSH brush = CreateSolidBrush(back);
    HGDIOBJ old = SelectObject(dc, brush);
    PatBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, PATCOPY);
    SelectObject(dc, old);
    DeleteObject(brush);
    SetBkColor(dc, back);
    SetTextColor(dc, fore);
  };
  if (!frame) {
    SetBkMode(dc, TRANSPARENT);
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    fill(GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW), GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    DrawListItemText(source, item);
    if (item->itemState & ODS_FOCUS) DrawFocusRect(dc, &rect);
    return;
  }
  DRAW_CONTEXT context{DRAWCTX_DC | DRAWCTX_CLIP, dc, rect, {0, 0}};
  frame->BeginDraw(&context);
  COLORREF back = GetSysColor(COLOR_WINDOW), fore = GetSysColor(COLOR_WINDOWTEXT), answer = 0;
  DWORD key = COLOR_WINDOW;
  if (frame->GetFrameMetrics(DFM_TEXTCOLOR, &key, &answer, sizeof(answer)) == S_OK) back = answer;
  key = COLOR_WINDOWTEXT;
  if (frame->GetFrameMetrics(DFM_TEXTCOLOR, &key, &answer, sizeof(answer)) == S_OK) fore = answer;
  SetBkMode(dc, TRANSPARENT);
  fill(back, fore);
  if (item->itemState & (ODS_SELECTED | ODS_FOCUS))
    frame->DrawControl(&rect, 102, (item->itemState & ODS_FOCUS) ? (DFCS_HOT | DFCS_TRANSPARENT) : DFCS_TRANSPARENT);
  DrawListItemText(source, item);
  frame->EndDraw();
  // The source hands over a reference with the frame, which is given back here once the drawing is
  // finished.
  frame->Release();
}

// ---- check-box trees ----

namespace {

HTREEITEM TreeNext(HWND tree, HTREEITEM item, UINT how) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
}

// Visits an item before and after its children, reading it afresh each time. If the first visitor
// returns false, the children and the second visit are skipped. A null item is not visited itself
// but stands for the whole tree.
void WalkItem(HWND tree, TVITEMW *record, PFN_TREEVISIT pre, PFN_TREEVISIT post, void *data) {
  HTREEITEM self = record->hItem;
  if (self) {
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(record));
    // One record is shared by the entire recursion, so the handle is put back after each read and
    // each subtree.
    record->hItem = self;
    if (pre && !pre(tree, record, data)) return;
  }
  for (HTREEITEM child = self ? TreeNext(tree, self, TVGN_CHILD) : TreeNext(tree, nullptr, TVGN_ROOT); child;) {
    record->hItem = child;
    WalkItem(tree, record, pre, post, data);
    // The next sibling is looked up after the visit, so a visitor must not delete the item it is
    // given.
    child = TreeNext(tree, child, TVGN_NEXT);
  }
  record->hItem = self;
  if (self && post) {
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(record));
    record->hItem = self;
    post(tree, record, data);
  }
}

// A failed read also gives 0, so callers that must tell it from an item without an image pass the
// flag.
UINT TreeStateImage(HWND tree, HTREEITEM item, bool *ok = nullptr) {
  TVITEMW record{};
  record.mask = TVIF_STATE | TVIF_HANDLE;
  record.hItem = item;
  record.stateMask = TVIS_STATEIMAGEMASK;
  bool read = SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&record)) != 0;
  if (ok) *ok = read;
  return read ? (record.state & TVIS_STATEIMAGEMASK) >> 12 : 0;
}

void SetTreeStateImage(HWND tree, HTREEITEM item, UINT image) {
  TVITEMW record{};
  record.mask = TVIF_STATE | TVIF_HANDLE;
  record.hItem = item;
  record.state = INDEXTOSTATEIMAGEMASK(image);
  record.stateMask = kTreeStateBits;
  SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&record));
}

void DeleteSiblingsFrom(HWND tree, HTREEITEM item) {
  while (item) {
    // Fetched first, because the handle is no longer valid once the item is deleted.
    HTREEITEM next = TreeNext(tree, item, TVGN_NEXT);
    SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item));
    item = next;
  }
}

// Builds the tree from a table with one text per level and row, where neighbouring rows with equal
// leading texts share their parents. The count grows by one for each row or group that has a text.
struct CheckFill {
  HWND tree;
  const DWORD *states;
  const WCHAR *const *const *rows;
  int levels;
  int rowCount;
  int expandDepth;
  int count = 0;

  const WCHAR *Text(int level, int row) const {
    const WCHAR *t = rows && rows[level] ? rows[level][row] : nullptr;
    return t ? t : g_emptyText;
  }
  UINT RowImage(int row) const { return states && states[row] ? 2 : 1; }
  // A group at a level ends at the last row or where any text above that level changes. The
  // level's own text is not compared, so two leaves with the same text remain two items.
  bool GroupEnds(int level, int row) const {
    if (row + 1 >= rowCount) return true;
    for (int l = 0; l < level; ++l)
      if (std::u16string_view(Text(l, row)) != std::u16string_view(Text(l, row + 1))) return true;
    return false;
  }

  // Fills one sibling group and returns the OR of its images. The row is shared with the caller
  // and ends on the group's last row. For (A,x), (A,y), (B,z), item A takes rows 0 and 1, comes
  // back with row 1, and the loop goes on to B at row 2, which makes 5 items.
  UINT FillLevel(int level, HTREEITEM parent, HTREEITEM reuse, int &row) {
    UINT result = 0;
    HTREEITEM last = nullptr;
    bool leaf = level == levels - 1;
    for (;;) {
      const WCHAR *text = Text(level, row);
      HTREEITEM item = nullptr;
      if (*text) {
        UINT image = leaf ? RowImage(row) : 1;
        TVITEMW record{};
        record.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE;
        record.pszText = const_cast<WCHAR *>(text);
        // For a parent this is the first row of its group, since the recursion has not moved on
        // yet. ReadCheckVisit depends on a parent's row never being greater than its children's.
        record.lParam = row;
        record.state = INDEXTOSTATEIMAGEMASK(image);
        record.stateMask = kTreeStateBits;
        if (reuse) {
          record.mask |= TVIF_HANDLE;
          record.hItem = reuse;
          if (SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&record))) item = reuse;
        }
        if (!item) {
          TVINSERTSTRUCTW insert{};
          insert.hParent = parent;
          insert.hInsertAfter = TVI_LAST;
          record.mask &= ~static_cast<UINT>(TVIF_HANDLE);
          record.hItem = nullptr;
          insert.item = record;
          item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
          // After an insertion there is no old sibling left to overwrite, so the rest of the group
          // is inserted too.
          reuse = nullptr;
        }
        ++count;
        if (!leaf) {
          image = FillLevel(level + 1, item, item ? TreeNext(tree, item, TVGN_CHILD) : nullptr, row);
          // The parent's image is known only after its children: all unchecked gives 1, all
          // checked gives 2, and a mixture gives 1 | 2 = 3.
          if (item) SetTreeStateImage(tree, item, image);
        }
        if (item)
          SendMessageW(tree, TVM_EXPAND, level < expandDepth ? TVE_EXPAND : TVE_COLLAPSE, reinterpret_cast<LPARAM>(item));
        result |= image;
        if (item) last = item;
      } else {
        // A row without a text at this level gets no item, but its state still counts towards the
        // parent's image.
        result |= RowImage(row);
      }
      if (GroupEnds(level, row)) break;
      if (*text) reuse = item && reuse ? TreeNext(tree, item, TVGN_NEXT) : nullptr;
      ++row;
    }
    // What an earlier, larger fill left at this level.
    if (last) DeleteSiblingsFrom(tree, TreeNext(tree, last, TVGN_NEXT));
    else DeleteSiblingsFrom(tree, reuse);
    return result;
  }
};

// The image is passed by address through the data pointer and is the same for every item of the
// walk.
bool SetImageVisit(HWND tree, TVITEMW *item, void *data) {
  SetTreeStateImage(tree, item->hItem, *static_cast<UINT *>(data));
  return true;
}

struct ReadChecks {
  DWORD *states;
  UINT count;
  BOOL changed;
};

bool ReadCheckVisit(HWND, TVITEMW *item, void *data) {
  auto *read = static_cast<ReadChecks *>(data);
  // Returning false skips the subtree. That loses nothing in a filled tree, because the children's
  // rows are at least as high as the parent's.
  if (item->lParam < 0 || static_cast<ULONG_PTR>(item->lParam) >= read->count) return false;
  // Parents only sum up their children, so they write no state of their own.
  if (item->cChildren) return true;
  // Image 1 reads as 0 and any other image as 1.
  DWORD value = ((item->state & TVIS_STATEIMAGEMASK) >> 12) == 1 ? 0 : 1;
  DWORD &slot = read->states[item->lParam];
  if (slot != value) read->changed = TRUE;
  slot = value;
  return true;
}

}  // namespace

int TreeViewWalkItems(HWND tree, TVITEMW *item, PFN_TREEVISIT pre, PFN_TREEVISIT post, void *data) {
  // TVI_ROOT is a placeholder that cannot be read as an item, so the top-level items are walked
  // one by one. The record gets it back at the end and can be used again.
  if (item->hItem == TVI_ROOT) {
    for (HTREEITEM top = TreeNext(tree, nullptr, TVGN_ROOT); top; top = TreeNext(tree, top, TVGN_NEXT)) {
      item->hItem = top;
      WalkItem(tree, item, pre, post, data);
    }
    item->hItem = TVI_ROOT;
    return 1;
  }
  WalkItem(tree, item, pre, post, data);
  return 1;
}

HIMAGELIST MakeTreeCheckImages(IDrawFrame *frame, UINT buttonKind, int cellSize, int glyphSize, COLORREF background) {
  // Tree views do not show state image 0, so the first entry is a filler. The others are unchecked
  // (1), checked (2) and mixed (3), the numbers that the OR of child images produces.
  const UINT states[4] = {buttonKind, buttonKind, buttonKind | DFCS_CHECKED,
                          buttonKind | DFCS_CHECKED | DFCS_BUTTON3STATE};
  return MakeGlyphImages(frame, states, 4, cellSize, glyphSize, background, ILC_COLOR32);
}

// The result is borrowed, either the parent's font or a stock font, so the caller must not delete
// it.
HFONT GetParentFont(HWND window) {
  HWND parent = window ? GetParent(window) : nullptr;
  if (parent) {
    if (HFONT font = reinterpret_cast<HFONT>(SendMessageW(parent, WM_GETFONT, 0, 0))) return font;
  }
  return static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT));
}

BOOL TreeViewPrepareChecks(HWND tree, IDrawFrame *frame, DWORD extraStyles) {
  // The parent's font is wanted only without a look; with one, a missing font leaves the tree's
  // own in place.
  LookValues look = ReadLook(frame, frame ? nullptr : GetParentFont(tree));
  SendMessageW(tree, TVM_SETBKCOLOR, 0, static_cast<LPARAM>(look.background));
  SendMessageW(tree, TVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(look.text));
  if (look.font) SendMessageW(tree, WM_SETFONT, reinterpret_cast<WPARAM>(look.font), FALSE);
  HIMAGELIST images = MakeTreeCheckImages(frame, DFCS_BUTTONCHECK, look.glyph, look.glyph, look.background);
  HIMAGELIST old = reinterpret_cast<HIMAGELIST>(
      SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(images)));
  // The state images set by an earlier call are replaced above and have to be freed here.
  if (old && old != images) ImageList_Destroy(old);
  const DWORD style = static_cast<DWORD>(GetWindowLongW(tree, GWL_STYLE));
  const DWORD wanted = (style & ~DWORD(TVS_EDITLABELS)) | TVS_DISABLEDRAGDROP | TVS_NOHSCROLL | extraStyles;
  SetWindowLongW(tree, GWL_STYLE, static_cast<LONG>(wanted));
  return SetWindowPos(tree, nullptr, 0, 0, 0, 0,
                      SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int TreeViewFillCheckTree(HWND tree, const DWORD *states, const WCHAR *const *const *rows, int levelCount,
                          int rowCount, int expandDepth) {
  if (rowCount <= 0 || levelCount <= 0) {
    // No rows or no levels empties the tree; deleting the top-level items takes their children
    // along.
    DeleteSiblingsFrom(tree, TreeNext(tree, nullptr, TVGN_ROOT));
    return 0;
  }
  CheckFill fill{tree, states, rows, levelCount, rowCount, expandDepth};
  int row = 0;
  fill.FillLevel(0, TVI_ROOT, TreeNext(tree, nullptr, TVGN_ROOT), row);
  // Counts tree items, parents included, and so usually differs from the number of rows.
  return fill.count;
}

bool TreeViewToggleCheck(HWND tree, HTREEITEM item) {
  bool ok = false;
  UINT old = TreeStateImage(tree, item, &ok);
  if (!ok) return false;
  // A mixed item (3) becomes checked first, and only a checked one (2) becomes unchecked.
  UINT image = old == 2 ? 1 : 2;
  TVITEMW record{};
  record.mask = TVIF_HANDLE;
  record.hItem = item;
  // The new image goes to the item and everything below it, so a parent and its children agree.
  TreeViewWalkItems(tree, &record, SetImageVisit, nullptr, &image);
  // Goes upwards because each parent is combined from its direct children, whose images must be
  // final by then. Children with 2 and 1 give 3, children with 2 and 2 give 2.
  for (HTREEITEM parent = TreeNext(tree, item, TVGN_PARENT); parent; parent = TreeNext(tree, parent, TVGN_PARENT)) {
    UINT combined = 0;
    for (HTREEITEM child = TreeNext(tree, parent, TVGN_CHILD); child; child = TreeNext(tree, child, TVGN_NEXT))
      combined |= TreeStateImage(tree, child);
    SetTreeStateImage(tree, parent, combined);
  }
  return true;
}

// Unlike the list handlers, this clears the changed flag itself at the start. The result tells
// whether the notification was used, which holds for the space key even if no item could be
// toggled.
bool TreeViewCheckNotify(HWND tree, NMHDR *header, BOOL *changed) {
  if (changed) *changed = FALSE;
  if (!header) return false;
  if (IsTreeSpaceKey(header)) {
    HTREEITEM caret = TreeNext(tree, nullptr, TVGN_CARET);
    if (caret && TreeViewToggleCheck(tree, caret) && changed) *changed = TRUE;
    return true;
  }
  if (!IsClick(header)) return false;
  TVHITTESTINFO hit{};
  GetCursorPos(&hit.pt);
  ScreenToClient(tree, &hit.pt);
  HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  if (!item) return false;
  // A single click acts on the check box and a double click on the label, so a plain click on the
  // label can still just select.
  bool acts = header->code == static_cast<UINT>(NM_CLICK) ? (hit.flags & TVHT_ONITEMSTATEICON) != 0
                                                          : (hit.flags & TVHT_ONITEMLABEL) != 0;
  if (!acts) return false;
  if (TreeViewToggleCheck(tree, item) && changed) *changed = TRUE;
  return true;
}

int TreeViewReadChecks(HWND tree, DWORD *states, int count, BOOL *changed) {
  ReadChecks read{states, count > 0 ? static_cast<UINT>(count) : 0u, FALSE};
  TVITEMW record{};
  // ReadCheckVisit needs all three: the row from the parameter, the image from the state, and the
  // child count to pass over parents.
  record.mask = TVIF_STATE | TVIF_CHILDREN | TVIF_PARAM;
  record.stateMask = TVIS_STATEIMAGEMASK;
  record.hItem = TVI_ROOT;
  if (states) TreeViewWalkItems(tree, &record, ReadCheckVisit, nullptr, &read);
  // Written in both cases, so the caller need not clear it. The result is the given count, not the
  // number of items read.
  if (changed) *changed = read.changed;
  return count;
}

// ---- CChoiceList ----

void CChoiceList::Prepare(HWND list, IDrawFrame *frame, BOOL keepColors) {
  if (IsRadio()) ListViewPrepareRadios(list, frame, keepColors);
  else ListViewPrepareChecks(list, frame, keepColors);
  // A mask of 0 applies the whole style word, so extended styles set before are replaced by this
  // one.
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
}

void CChoiceList::Fill(HWND list, const WCHAR *const *const *columnTexts, const DWORD *states, int count,
                       int columnCount, const WCHAR *const *headers) {
  if (IsRadio()) {
    int chosen = -1;
    // The first nonzero state wins, since a radio list can show only one choice; null states leave
    // it without one.
    for (int i = 0; states && i < count && chosen < 0; ++i)
      if (states[i]) chosen = i;
    // A radio list shows the first column only; further columns and headers are ignored.
    ListViewFillRadios(list, columnTexts && columnCount > 0 ? columnTexts[0] : nullptr, count, chosen,
                       headers ? headers[0] : nullptr, TRUE);
  } else {
    ListViewFillColumns(list, columnTexts, states, count, columnCount, headers);
  }
}

// Has no effect on radio lists, whose choice is set by Fill or by the user.
void CChoiceList::SetStates(HWND list, const DWORD *states, int count) {
  if (!IsRadio()) ListViewSetCheckStates(list, states, count);
}

void CChoiceList::SetAvailable(HWND list, const DWORD *flags, int count) {
  if (!IsRadio()) ListViewSetAvailable(list, flags, count);
}

int CChoiceList::GetStates(HWND list, DWORD *states, int count, BOOL *changed) {
  if (!IsRadio()) return ListViewGetCheckStates(list, states, count, changed);
  // Rebuilds the state array from the single choice. All entries are written, so without a choice
  // each becomes 0.
  int chosen = ListViewGetRadio(list);
  for (int i = 0; i < count; ++i) {
    DWORD value = i == chosen ? 1 : 0;
    if (states[i] != value && changed) *changed = TRUE;
    states[i] = value;
  }
  return count;
}

// Passes the notification to the check or radio handler, then reports the item under the cursor.
// The changed flag is written on every call with a header, not just raised.
LRESULT CChoiceList::OnNotify(HWND list, NMHDR *header, BOOL *changed, int *item, int *stateImage) {
  if (!header) return 0;
  BOOL now = FALSE;
  LRESULT result = 0;
  // Called after the handler has run, so the state image it reports is the one after a toggle.
  auto report = [&]() {
    UINT flags = 0;
    int hit = HitTestCursor(list, &flags);
    if (item) *item = hit;
    if (stateImage) *stateImage = hit >= 0 ? static_cast<int>(StateImageOf(GetItemState(list, hit, LVIS_STATEIMAGEMASK))) : 0;
  };
  if (!IsRadio()) {
    if (header->code == static_cast<UINT>(NM_CUSTOMDRAW)) {
      auto *draw = reinterpret_cast<NMLVCUSTOMDRAW *>(header);
      DWORD stage = draw->nmcd.dwDrawStage;
      if (stage == CDDS_PREPAINT || stage == CDDS_ITEMPREPAINT) {
        // This value equals CDRF_NOTIFYITEMDRAW, so one answer asks for the item stage first and
        // for the subitem stage after it.
        result = CDRF_NOTIFYSUBITEMDRAW;
      } else if (stage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM) &&
                 (GetItemState(list, static_cast<int>(draw->nmcd.dwItemSpec), LVIS_CUT) & LVIS_CUT)) {
        // Unavailable items are drawn grey here. Custom drawing does not reach
        // ListViewOnNotifyChecks in this class, so its highlight for selected rows is not used.
        draw->clrText = GetSysColor(COLOR_GRAYTEXT);
        result = CDRF_NEWFONT;
      }
    } else {
      result = ListViewOnNotifyChecks(list, header, &now);
    }
    report();
    if (changed) *changed = now;
    return result;
  }
  bool doubleClick = header->code == static_cast<UINT>(NM_DBLCLK);
  if (!doubleClick) result = ListViewOnNotifyRadios(list, header, &now);
  // A double click on a radio list is reported as a change although the choice is not touched, so
  // the caller can take it as a confirmation. Other notifications without a change leave the item
  // and image outputs alone.
  if (now || doubleClick) {
    report();
    now = TRUE;
  }
  if (changed) *changed = now;
  return result;
}
