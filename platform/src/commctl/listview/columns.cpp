// List-view columns and the header that shows them, image lists, extended styles and the
// check-box state images.
#include <algorithm>
#include <cstring>

#include "commctl/listview/listview.h"
#include <win32/sysmetrics.h>

namespace qv::commctl::listview {
namespace {

// Room added to the measured text when a column is sized to its content.
constexpr int kSubItemPadding = 12;

bool ValidColumn(const State &s, int index) { return index >= 0 && index < static_cast<int>(s.columns.size()); }

// The justification bits are copied across unchanged because LVCFMT_LEFT, LVCFMT_RIGHT and
// LVCFMT_CENTER have the same values as their HDF_ counterparts.
int HeaderFormat(const Column &c) {
  int fmt = HDF_STRING | (c.format & LVCFMT_JUSTIFYMASK);
  if (c.format & LVCFMT_IMAGE) fmt |= HDF_IMAGE;
  if (c.format & LVCFMT_BITMAP_ON_RIGHT) fmt |= HDF_BITMAP_ON_RIGHT;
  return fmt;
}

// Copies a stored column into the header control, so the column must already be up to date in
// s.columns. The text pointer refers to the column's own string and has to stay valid only while
// the message is sent.
void SyncHeaderItem(State &s, int index, bool insert, const LVCOLUMNW *in) {
  const Column &c = s.columns[size_t(index)];
  HDITEMW hd{};
  hd.mask = HDI_TEXT | HDI_FORMAT | HDI_WIDTH | HDI_IMAGE;
  hd.pszText = const_cast<LPWSTR>(c.text.c_str());
  hd.fmt = HeaderFormat(c);
  hd.cxy = c.width;
  hd.iImage = c.image;
  // The display order isn't kept in Column; the header owns it, so it is passed on only when the
  // caller gave one.
  if (in && (in->mask & LVCF_ORDER)) hd.mask |= HDI_ORDER, hd.iOrder = in->iOrder;
  SendMessageW(s.header, insert ? HDM_INSERTITEMW : HDM_SETITEMW, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(&hd));
}

// Changes just the fields named in the mask, so the same code serves a fresh column and an
// existing one.
void Apply(Column &c, const LVCOLUMNW &in, bool first) {
  if (in.mask & LVCF_FMT) c.format = in.fmt;
  // The first column's text is always left-aligned.
  if (first) c.format &= ~static_cast<int>(LVCFMT_JUSTIFYMASK);
  // A negative width is stored as 0.
  if (in.mask & LVCF_WIDTH) c.width = std::max(in.cx, 0);
  // A null pointer or the callback marker becomes empty text; the marker is not a real address and
  // must not be read.
  if (in.mask & LVCF_TEXT) c.text = in.pszText && in.pszText != LPSTR_TEXTCALLBACKW ? in.pszText : u"";
  if (in.mask & LVCF_SUBITEM) c.subItem = in.iSubItem;
  if (in.mask & LVCF_IMAGE) c.image = in.iImage;
  if (in.mask & LVCF_MINWIDTH) c.minWidth = in.cxMin;
}

// Reads the text of each item, which for callback or owner-data items means asking the parent once
// per row.
int Widest(State &s, int column) {
  int widest = 0;
  int n = Count(s);
  for (int i = 0; i < n; ++i) widest = std::max(widest, StringWidth(s, TextOf(s, i, column)));
  if (column > 0) return widest + kSubItemPadding;
  RECT label{};
  // In the first column the label starts after whatever is drawn to its left, so that offset
  // counts too. With the column at 0, the label at 22 and 80 pixels of text, the result is 22 + 80
  // + 12 = 114.
  if (n > 0 && SubItemRect(s, 0, 0, LVIR_LABEL, &label)) {
    int left = 0, right = 0;
    ColumnEdges(s, 0, &left, &right);
    return label.left - left + widest + kSubItemPadding;
  }
  return widest + kSubItemPadding;
}

// Builds a two-image list, unchecked box first and checked box second. State image numbers start
// at 1, so they are states 1 and 2. The caller owns the result.
HIMAGELIST MakeCheckImages() {
  int cx = GetSystemMetrics(SM_CXSMICON), cy = GetSystemMetrics(SM_CYSMICON);
  HIMAGELIST list = ImageList_Create(cx, cy, ILC_COLOR32 | ILC_MASK, 2, 0);
  if (!list) return nullptr;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, cx * 2, cy);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const COLORREF kMask = RGB(255, 0, 255);
  HBRUSH mask = CreateSolidBrush(kMask);
  RECT all{0, 0, cx * 2, cy};
  // The background is filled with the key colour so that ImageList_AddMasked makes whatever the
  // boxes don't cover transparent.
  FillRect(dc, &all, mask);
  DeleteObject(mask);
  for (int i = 0; i < 2; ++i) {
    // With 16x16 icons the boxes span columns 2 to 15 and 18 to 31, one in each cell of the strip.
    RECT box{i * cx + 2, 2, i * cx + cx - 1, cy - 1};
    DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_FLAT | (i ? DFCS_CHECKED : 0));
  }
  // The bitmap must be out of the device context before ImageList_AddMasked reads it, since
  // GetDIBits requires a bitmap that is not selected.
  SelectObject(dc, old);
  DeleteDC(dc);
  // The image list copies the pixels, so the bitmap can be deleted straight after.
  ImageList_AddMasked(list, bitmap, kMask);
  DeleteObject(bitmap);
  return list;
}

void Relayout(State &s) {
  Remeasure(s);
  UpdateScrollBars(s);
  InvalidateRect(s.self, nullptr, TRUE);
}

}  // namespace

// The header is created without WS_VISIBLE and with no size; LayoutHeader then places it and
// decides whether it shows.
void CreateHeader(State &s) {
  DWORD style = StyleOf(s.self);
  DWORD hs = WS_CHILD | HDS_HORZ | ((style & LVS_NOSORTHEADER) ? 0 : HDS_BUTTONS);
  s.header = CreateWindowExW(0, WC_HEADERW, u"", hs, 0, 0, 0, 0, s.self, nullptr, nullptr, nullptr);
  LayoutHeader(s);
}

void LayoutHeader(State &s) {
  if (!s.header) return;
  DWORD style = StyleOf(s.self);
  bool show = (style & LVS_TYPEMASK) == LVS_REPORT && !(style & LVS_NOCOLUMNHEADER);
  RECT client;
  GetClientRect(s.self, &client);
  WINDOWPOS pos{};
  RECT area = client;
  HDLAYOUT layout{&area, &pos};
  // The header answers with the position and height it wants in `pos`.
  SendMessageW(s.header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
  // The header scrolls with the columns: it moves left by the scroll offset and grows by the same
  // amount, so its right edge stays put. With a width of 300 and an offset of 50 it runs from -50
  // to 300.
  SetWindowPos(s.header, nullptr, -s.origin.x, pos.y, pos.cx + s.origin.x, pos.cy,
               SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

// Entry i is the column shown at position i. The array is filled with 0, 1, 2 and so on first, so
// without a header the columns simply keep their own order.
std::vector<int> ColumnOrder(const State &s) {
  std::vector<int> order(s.columns.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  if (s.header && !order.empty())
    SendMessageW(s.header, HDM_GETORDERARRAY, order.size(), reinterpret_cast<LPARAM>(order.data()));
  return order;
}

// An index past the end is clamped, and the index really used is returned. Column 0 is the item
// itself, so column i keeps its data in subs[i - 1]: a new column 2 puts an empty entry at
// subs[1], and items with fewer than two sub-items need no shift.
LRESULT InsertColumn(State &s, int index, const LVCOLUMNW *in) {
  if (!in || index < 0) return -1;
  index = std::min(index, static_cast<int>(s.columns.size()));
  Column c;
  // Set before Apply, so a sub-item number given by the caller replaces this default.
  c.subItem = index;
  Apply(c, *in, index == 0);
  s.columns.insert(s.columns.begin() + index, c);
  // Sub-items follow their columns' positions.
  if (index > 0)
    for (Item &item : s.items)
      if (item.subs.size() >= static_cast<size_t>(index)) item.subs.insert(item.subs.begin() + (index - 1), SubItem{});
  SyncHeaderItem(s, index, true, in);
  Relayout(s);
  return index;
}

LRESULT SetColumn(State &s, int index, const LVCOLUMNW *in) {
  if (!in || !ValidColumn(s, index)) return FALSE;
  Apply(s.columns[size_t(index)], *in, index == 0);
  SyncHeaderItem(s, index, false, in);
  Relayout(s);
  return TRUE;
}

LRESULT GetColumn(State &s, int index, LVCOLUMNW *io) {
  if (!io || !ValidColumn(s, index)) return FALSE;
  const Column &c = s.columns[size_t(index)];
  if (io->mask & LVCF_FMT) io->fmt = c.format;
  if (io->mask & LVCF_WIDTH) io->cx = c.width;
  if ((io->mask & LVCF_TEXT) && io->pszText && io->cchTextMax > 0) {
    // One place in the buffer is kept for the terminator, so long text is cut to cchTextMax - 1
    // characters.
    size_t n = std::min(c.text.size(), static_cast<size_t>(io->cchTextMax - 1));
    std::memcpy(io->pszText, c.text.data(), n * sizeof(WCHAR));
    io->pszText[n] = 0;
  }
  if (io->mask & LVCF_SUBITEM) io->iSubItem = c.subItem;
  if (io->mask & LVCF_IMAGE) io->iImage = c.image;
  if (io->mask & LVCF_MINWIDTH) io->cxMin = c.minWidth;
  if (io->mask & LVCF_ORDER) {
    std::vector<int> order = ColumnOrder(s);
    // Turns the order array round to find a column's position: with {2, 0, 1}, column 0 is at
    // position 1.
    io->iOrder = static_cast<int>(std::find(order.begin(), order.end(), index) - order.begin());
  }
  return TRUE;
}

// Mirrors InsertColumn: the stored sub-item of the removed column goes as well, so later sub-items
// stay under their own columns.
LRESULT DeleteColumn(State &s, int index) {
  if (!ValidColumn(s, index)) return FALSE;
  s.columns.erase(s.columns.begin() + index);
  if (index > 0)
    for (Item &item : s.items)
      if (item.subs.size() >= static_cast<size_t>(index)) item.subs.erase(item.subs.begin() + (index - 1));
  SendMessageW(s.header, HDM_DELETEITEM, static_cast<WPARAM>(index), 0);
  Relayout(s);
  return TRUE;
}

LRESULT SetColumnWidth(State &s, int index, int width) {
  DWORD view = ViewOf(s.self);
  // The list view has one width shared by its columns, reachable through index 0 only.
  if (view == LVS_LIST) {
    if (index != 0) return FALSE;
    s.listColumnWidth = std::max(width, 0);
    Relayout(s);
    return TRUE;
  }
  if (view != LVS_REPORT || !ValidColumn(s, index)) return FALSE;
  if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
    int wanted = Widest(s, index);
    if (width == LVSCW_AUTOSIZE_USEHEADER) {
      wanted = std::max(wanted, StringWidth(s, s.columns[size_t(index)].text) + kSubItemPadding);
      // The last column takes what is left of the client width.
      if (index == static_cast<int>(s.columns.size()) - 1) {
        RECT client;
        GetClientRect(s.self, &client);
        int left = 0, right = 0;
        ColumnEdges(s, index, &left, &right);
        // The scroll offset is added back so the result doesn't depend on scrolling. With a client
        // width of 500, a left edge of 250 and an offset of 50, the last column gets at least 200.
        wanted = std::max(wanted, static_cast<int>(client.right) - (left + s.origin.x));
      }
    }
    width = wanted;
  }
  HDITEMW hd{};
  hd.mask = HDI_WIDTH;
  hd.cxy = std::max(width, 0);
  SendMessageW(s.header, HDM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&hd));
  // Stored here too, so the column has its new width before Relayout whether or not the header's
  // own change notification came through HeaderNotify.
  s.columns[size_t(index)].width = hd.cxy;
  Relayout(s);
  return TRUE;
}

LRESULT GetColumnWidth(State &s, int index) {
  if (ViewOf(s.self) == LVS_LIST) return CellWidth(s);
  return ValidColumn(s, index) ? s.columns[size_t(index)].width : 0;
}

LRESULT HeaderNotify(State &s, NMHDR *hdr) {
  // The parent hears the header first, as it would from a header of its own.
  LRESULT answer = SendMessageW(s.notify, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
  auto *nm = reinterpret_cast<NMHEADERW *>(hdr);
  switch (hdr->code) {
    case HDN_ITEMCHANGEDW:
      // The header sends this for other changes too, so the width is read only when the mask says
      // it is there.
      if (nm->pitem && (nm->pitem->mask & HDI_WIDTH) && ValidColumn(s, nm->iItem)) {
        s.columns[size_t(nm->iItem)].width = nm->pitem->cxy;
        Relayout(s);
      }
      return 0;
    case HDN_ITEMCLICKW: NotifyList(s, LVN_COLUMNCLICK, -1, nm->iItem); return 0;
    case HDN_DIVIDERDBLCLICKW: SetColumnWidth(s, nm->iItem, LVSCW_AUTOSIZE); return 0;
    case HDN_ENDDRAG: InvalidateRect(s.self, nullptr, TRUE); return 0;
    // TRUE keeps the header from starting its drag, so columns can be reordered only with
    // LVS_EX_HEADERDRAGDROP, and then only if the parent agrees.
    case HDN_BEGINDRAG: return (s.exStyle & LVS_EX_HEADERDRAGDROP) ? answer : TRUE;
  }
  return answer;
}

LRESULT SetImageList(State &s, WPARAM which, HIMAGELIST list) {
  // `which` is unsigned, so this one test keeps it within the three slots.
  if (which > LVSIL_STATE) return 0;
  HIMAGELIST old = s.images[which];
  // The check-box images made by the control belong to it and are destroyed when replaced. The
  // caller then gets null, as the old handle is no longer valid.
  if (which == LVSIL_STATE && s.ownStateImages && old != list) {
    ImageList_Destroy(old);
    old = nullptr;
    s.ownStateImages = false;
  }
  s.images[which] = list;
  if (which == LVSIL_SMALL && s.header) SendMessageW(s.header, HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list));
  Relayout(s);
  return reinterpret_cast<LRESULT>(old);
}

LRESULT SetExtendedStyle(State &s, DWORD mask, DWORD style) {
  DWORD old = s.exStyle;
  // A zero mask means all bits are replaced. Otherwise bits outside the mask survive: old 0x4 with
  // mask and style 0x20 gives 0x24.
  if (!mask) mask = ~0u;
  s.exStyle = (old & ~mask) | (style & mask);
  bool checks = s.exStyle & LVS_EX_CHECKBOXES, had = old & LVS_EX_CHECKBOXES;
  if (checks && !had) {
    if (!s.ownStateImages) {
      if (HIMAGELIST images = MakeCheckImages()) {
        SetImageList(s, LVSIL_STATE, images);
        // Set only after SetImageList has run. Set earlier, it would make that call destroy a
        // state list supplied by the application.
        s.ownStateImages = true;
      }
    }
    // Items with no state image get number 1, the unchecked box; items that already have one keep
    // it.
    for (int i = 0; i < Count(s); ++i)
      if (!(GetState(s, i) & LVIS_STATEIMAGEMASK)) SetState(s, i, INDEXTOSTATEIMAGEMASK(1), LVIS_STATEIMAGEMASK);
  } else if (!checks && had && s.ownStateImages) {
    // SetImageList destroys the control's own images here. State images supplied by the
    // application, and the item states that refer to them, are left alone.
    SetImageList(s, LVSIL_STATE, nullptr);
    for (int i = 0; i < Count(s); ++i) SetState(s, i, 0, LVIS_STATEIMAGEMASK);
  }
  if (s.header) {
    LONG hs = GetWindowLongW(s.header, GWL_STYLE);
    hs = (s.exStyle & LVS_EX_HEADERDRAGDROP) ? (hs | HDS_DRAGDROP) : (hs & ~static_cast<LONG>(HDS_DRAGDROP));
    SetWindowLongW(s.header, GWL_STYLE, hs);
  }
  MakeTips(s);
  Relayout(s);
  return old;
}

void DestroyImageLists(State &s) {
  bool shared = StyleOf(s.self) & LVS_SHAREIMAGELISTS;
  for (int i = 0; i < 3; ++i) {
    // The control's own check-box images are destroyed even with LVS_SHAREIMAGELISTS, which covers
    // lists the application handed over.
    bool own = i == LVSIL_STATE && s.ownStateImages;
    if (s.images[i] && (own || !shared)) ImageList_Destroy(s.images[i]);
    // Cleared so that a second call finds nothing left to destroy.
    s.images[i] = nullptr;
  }
  s.ownStateImages = false;
}

}  // namespace qv::commctl::listview
