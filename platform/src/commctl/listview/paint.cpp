// List-view drawing in the classic look, with NM_CUSTOMDRAW for the whole list, each item and,
// in the report view, each sub-item.
#include <algorithm>

#include "commctl/listview/listview.h"

namespace qv::commctl::listview {
namespace {

// Space in pixels on each side of a label. Selection marks sized to the text add it twice, to
// match what Text takes off.
constexpr int kPad = 2;

// Only CLR_DEFAULT is replaced; CLR_NONE passes through, so callers must test for it themselves.
COLORREF Resolve(COLORREF c, int system) { return c == CLR_DEFAULT ? GetSysColor(system) : c; }

// The state of one paint pass, built by Paint and driven by Run, which calls Item for each
// candidate item; Item in turn calls DrawMain and DrawSub for the cells.
struct Painter {
  State &s;
  HDC dc;
  RECT client;
  HGDIOBJ font;
  DWORD stages;  // the answer to CDDS_PREPAINT

  // The parent may edit the struct while it answers, so `cd` is passed by reference and its
  // changed colours and state bits are what the drawing then uses.
  LRESULT Custom(DWORD stage, NMLVCUSTOMDRAW &cd) {
    cd.nmcd.dwDrawStage = stage;
    cd.nmcd.hdc = dc;
    return SendNotify(s.self, s, NM_CUSTOMDRAW, &cd.nmcd.hdr);
  }

  bool ShowsSelection() const { return s.focused || (StyleOf(s.self) & LVS_SHOWSELALWAYS); }

  void DrawImage(HIMAGELIST list, int image, const RECT &r, UINT style) {
    int cx = 0, cy = 0;
    // Negative image numbers stand for no image and draw nothing.
    if (!list || image < 0 || !ImageList_GetIconSize(list, &cx, &cy)) return;
    // Centres the image vertically and keeps it at the left edge: 16 pixels in a row of 20 start 2
    // pixels down.
    ImageList_Draw(list, image, dc, r.left, r.top + (r.bottom - r.top - cy) / 2, style);
  }

  void Text(const std::u16string &text, RECT r, UINT format) {
    // `r` is a copy, so the caller's rectangle keeps its full width for the selection and focus
    // marks.
    r.left += kPad;
    r.right -= kPad;
    if (r.right <= r.left) return;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_NOPREFIX | DT_END_ELLIPSIS);
  }

  // The first column (or the item in the other views): images, label and its selection.
  void DrawMain(int i, const NMLVCUSTOMDRAW &cd, bool highlight, const RECT &cell) {
    UINT state = GetState(s, i);
    RECT st, icon, label;
    StateIconRect(s, i, &st);
    ItemRect(s, i, LVIR_ICON, &icon);
    ItemRect(s, i, LVIR_LABEL, &label);
    // Keeps the label, and with it the selection mark, inside the first column.
    if (ViewOf(s.self) == LVS_REPORT) label.right = std::min(label.right, cell.right);
    std::u16string text = TextOf(s, i, 0);
    DWORD view = ViewOf(s.self);
    bool report = view == LVS_REPORT, full = report && (s.exStyle & LVS_EX_FULLROWSELECT);
    if (cd.clrTextBk != CLR_NONE && report) {
      HBRUSH b = CreateSolidBrush(cd.clrTextBk);
      FillRect(dc, &cell, b);
      DeleteObject(b);
    }
    // State images count from 1 in bits 12 to 15, with 0 for none: 0x2000 shifted down gives 2,
    // which is image 1 in the list.
    if (UINT image = (state & LVIS_STATEIMAGEMASK) >> 12) DrawImage(s.images[LVSIL_STATE], int(image) - 1, st, ILD_TRANSPARENT);
    // The overlay number sits in the same bits of the item state and of the draw style, so it can
    // be copied without a shift.
    UINT style = ILD_TRANSPARENT | (state & LVIS_OVERLAYMASK);
    if (state & LVIS_CUT) style |= ILD_BLEND50;
    if (highlight && s.focused) style |= ILD_SELECTED;
    HIMAGELIST list = s.images[view == LVS_ICON ? LVSIL_NORMAL : LVSIL_SMALL];
    DrawImage(list, ImageOf(s, i, 0), icon, style);
    UINT format = view == LVS_ICON ? DT_CENTER | DT_WORDBREAK | DT_EDITCONTROL : DT_SINGLELINE | DT_VCENTER | DT_LEFT;
    RECT mark = label;
    if (view == LVS_ICON) {
      RECT measure = label;
      // DT_CALCRECT only measures and draws nothing; it resizes `measure`, which is why the label
      // is copied first.
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measure, format | DT_CALCRECT | DT_NOPREFIX);
      // The mark hugs the text but never exceeds the label: text 30 wide gives 34, and in a label
      // of 75 the mark starts (75 - 34) / 2 = 20 pixels in.
      int w = std::min<int>(measure.right - measure.left + 2 * kPad, label.right - label.left);
      mark = {label.left + (label.right - label.left - w) / 2, label.top, 0, std::min(label.bottom, measure.bottom)};
      mark.right = mark.left + w;
    } else if (report && !full) {
      mark.right = std::min<int>(label.right, label.left + StringWidth(s, text) + 2 * kPad);
    }
    // With full-row selection Item has already filled the whole row, so no separate mark is drawn
    // here.
    if (highlight && !full) FillRect(dc, &mark, GetSysColorBrush(s.focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    SetTextColor(dc, highlight ? GetSysColor(s.focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT) : cd.clrText);
    Text(text, label, format);
    if ((state & LVIS_FOCUSED) && s.focused && !user::controls::HidesFocus(s.self)) {
      RECT focus = mark;
      if (full) ItemRect(s, i, LVIR_BOUNDS, &focus);
      DrawFocusRect(dc, &focus);
    }
  }

  void DrawSub(int i, int sub, const NMLVCUSTOMDRAW &cd, bool highlight, const RECT &cell) {
    // CLR_NONE leaves what is already behind the cell, such as the full-row selection bar.
    if (cd.clrTextBk != CLR_NONE) {
      HBRUSH b = CreateSolidBrush(cd.clrTextBk);
      FillRect(dc, &cell, b);
      DeleteObject(b);
    }
    RECT label = cell;
    if (s.exStyle & LVS_EX_SUBITEMIMAGES) {
      RECT icon;
      SubItemRect(s, i, sub, LVIR_ICON, &icon);
      DrawImage(s.images[LVSIL_SMALL], ImageOf(s, i, sub), icon, ILD_TRANSPARENT);
      label.left = icon.right;
    }
    SetTextColor(dc, highlight ? GetSysColor(s.focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT) : cd.clrText);
    // Indexed by the column's justify bits: left 0, right 1, centre 2. The fourth entry covers the
    // remaining value of the two-bit mask, so the lookup stays inside the array.
    const UINT justify[] = {DT_LEFT, DT_RIGHT, DT_CENTER, DT_LEFT};
    int format = sub < static_cast<int>(s.columns.size()) ? s.columns[size_t(sub)].format : 0;
    Text(TextOf(s, i, sub), label, justify[format & LVCFMT_JUSTIFYMASK] | DT_SINGLELINE | DT_VCENTER);
  }

  void Item(int i) {
    UINT state = GetState(s, i);
    NMLVCUSTOMDRAW cd{};
    ItemRect(s, i, LVIR_BOUNDS, &cd.nmcd.rc);
    RECT bounds = cd.nmcd.rc;
    // rcText serves as scratch space for the overlap and is cleared right after. Items outside the
    // client area leave here, before the parent is asked for anything.
    if (!IntersectRect(&cd.rcText, &bounds, &client)) return;
    cd.rcText = {};
    cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(i);
    cd.nmcd.lItemlParam = ParamOf(s, i);
    if (state & LVIS_SELECTED) cd.nmcd.uItemState |= CDIS_SELECTED;
    if ((state & LVIS_FOCUSED) && s.focused) cd.nmcd.uItemState |= CDIS_FOCUS;
    cd.clrText = Resolve(s.text, COLOR_WINDOWTEXT);
    cd.clrTextBk = s.textBack == CLR_DEFAULT ? CLR_NONE : s.textBack;
    LRESULT answer = 0;
    // The parent hears about items only if it asked for that in its answer to CDDS_PREPAINT.
    if (stages & CDRF_NOTIFYITEMDRAW) {
      answer = Custom(CDDS_ITEMPREPAINT, cd);
      if (answer & CDRF_SKIPDEFAULT) return;
    }
    // The parent may take the selection look away by clearing CDIS_SELECTED.
    bool highlight = ((cd.nmcd.uItemState & CDIS_SELECTED) && ShowsSelection()) || (state & LVIS_DROPHILITED);
    bool full = ViewOf(s.self) == LVS_REPORT && (s.exStyle & LVS_EX_FULLROWSELECT);
    // The bar is painted once under all cells, and the text background is then switched off so
    // that no cell paints over it.
    if (highlight && full) FillRect(dc, &bounds, GetSysColorBrush(s.focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    if (highlight && full) cd.clrTextBk = CLR_NONE;
    if (ViewOf(s.self) != LVS_REPORT || s.columns.empty()) {
      DrawMain(i, cd, highlight, bounds);
    } else {
      for (int sub : ColumnOrder(s)) {
        // Each cell starts from the item's colours in a fresh copy, so a change the parent makes
        // for one cell does not leak into the next.
        NMLVCUSTOMDRAW sc = cd;
        SubItemRect(s, i, sub, LVIR_BOUNDS, &sc.nmcd.rc);
        // Column 0 takes its sides from the column's edges, so its background fill covers that
        // column alone.
        if (sub == 0) {
          int left = 0, right = 0;
          ColumnEdges(s, 0, &left, &right);
          sc.nmcd.rc.left = left, sc.nmcd.rc.right = right;
        }
        RECT cell = sc.nmcd.rc;
        if (cell.right <= client.left || cell.left >= client.right) continue;
        sc.iSubItem = sub;
        if (answer & CDRF_NOTIFYSUBITEMDRAW) {
          LRESULT subAnswer = Custom(CDDS_ITEMPREPAINT | CDDS_SUBITEM, sc);
          if (subAnswer & CDRF_SKIPDEFAULT) continue;
          // The parent may have set a background in its answer; on a highlighted full row it is
          // dropped again to keep the bar whole.
          if (highlight && full) sc.clrTextBk = CLR_NONE;
        }
        if (sub == 0) DrawMain(i, sc, highlight, cell);
        else DrawSub(i, sub, sc, highlight, cell);
      }
    }
    if (answer & CDRF_NEWFONT) SelectObject(dc, font);
    if (answer & CDRF_NOTIFYPOSTPAINT) Custom(CDDS_ITEMPOSTPAINT, cd);
  }

  void GridLines() {
    HBRUSH b = GetSysColorBrush(COLOR_BTNFACE);
    int top = HeaderHeight(s), h = ItemHeight(s);
    // The line takes the last pixel row of each item: unscrolled, with a header of 20 and rows of
    // 17, it starts at y = 36 and then 53.
    for (int y = top + h - 1 - (s.origin.y % h); y < client.bottom; y += h) {
      RECT line{client.left, y, client.right, y + 1};
      FillRect(dc, &line, b);
    }
    for (size_t j = 0; j < s.columns.size(); ++j) {
      int left = 0, right = 0;
      if (!ColumnEdges(s, static_cast<int>(j), &left, &right)) continue;
      RECT line{right - 1, top, right, client.bottom};
      FillRect(dc, &line, b);
    }
  }

  // The items that may be seen, without measuring every item of a long list.
  void Range(int *first, int *last) {
    // An empty list gives a last index of -1, so the loop in Run does not start.
    int n = Count(s);
    *first = 0, *last = n - 1;
    DWORD view = ViewOf(s.self);
    if (view == LVS_REPORT || view == LVS_LIST) {
      *first = TopIndex(s);
      // The margin covers a partly visible row or, in the list view, a partly visible column with
      // all its rows.
      int extra = view == LVS_LIST ? RowsPerColumn(s) : 1;
      *last = std::min(n - 1, *first + CountPerPage(s) + extra);
    }
  }

  void Run() {
    COLORREF back = Resolve(s.back, COLOR_WINDOW);
    // With CLR_NONE nothing is filled and whatever the device context already shows stays behind
    // the items.
    if (s.back != CLR_NONE) {
      HBRUSH b = CreateSolidBrush(back);
      FillRect(dc, &client, b);
      DeleteObject(b);
    }
    font = SelectObject(dc, user::controls::DrawFont(s.font));
    SetBkMode(dc, TRANSPARENT);
    NMLVCUSTOMDRAW cd{};
    cd.nmcd.rc = client;
    cd.clrText = Resolve(s.text, COLOR_WINDOWTEXT);
    cd.clrTextBk = back;
    stages = static_cast<DWORD>(Custom(CDDS_PREPAINT, cd));
    // Skipping the default drawing leaves out items and grid lines, but the post-paint notice
    // below depends on its own bit and still goes out if requested.
    if (!(stages & CDRF_SKIPDEFAULT)) {
      int first = 0, last = -1;
      Range(&first, &last);
      // The index is checked again each time round, since notifications sent while drawing let the
      // parent change the list.
      for (int i = first; i <= last && Valid(s, i); ++i) Item(i);
      // Grid lines come after the items, whose background fills would otherwise cover them.
      if (ViewOf(s.self) == LVS_REPORT && (s.exStyle & LVS_EX_GRIDLINES)) GridLines();
    }
    if (stages & CDRF_NOTIFYPOSTPAINT) Custom(CDDS_POSTPAINT, cd);
    SelectObject(dc, font);
  }
};

}  // namespace

void Paint(State &s, HDC given) {
  PAINTSTRUCT ps{};
  // BeginPaint also validates the update region, without which WM_PAINT would keep coming. It must
  // be paired with EndPaint, so a context handed in by the caller goes through neither.
  HDC dc = given ? given : BeginPaint(s.self, &ps);
  Painter p{s, dc, {}, nullptr, 0};
  GetClientRect(s.self, &p.client);
  p.Run();
  if (!given) EndPaint(s.self, &ps);
}

}  // namespace qv::commctl::listview
