// The mini-markup static control.
#include "windows/mmlstatic.h"

#include <climits>
#include <functional>
#include <win32/nls.h>

#include "lang/multilang.h"

MessageMap CMMLStatic::map_{};
MessageMapEntry CMMLStatic::entries_[4] = {
    MapEntry(WM_PAINT, &CMMLStatic::OnPaint),
    MapEntry(WM_ERASEBKGND, &CMMLStatic::OnEraseBkgnd),
    MapEntry(WM_SIZE, &CMMLStatic::OnSize),
    MapEntry(WM_GETMINMAXINFO, &CMMLStatic::OnGetMinMaxInfo),
};

namespace {
constexpr DWORD kZoomKey = 1;
constexpr int kTextRoom = 4096;
}  // namespace

CMMLStatic::CMMLStatic(bMultiLangModule *texts) : texts(texts) {
  zoom = 1.0;
  // The message map and its entries are static, so all instances share them and each construction
  // links them again.
  LinkMessageMap(map_, entries_);
}

CMMLStatic::~CMMLStatic() {
  // A font borrowed from the draw frame stays alive. Only one marked with MMLSTATIC_OWNSFONT is
  // deleted.
  if ((flags & MMLSTATIC_OWNSFONT) && font) DeleteObject(font);
  // The control goes back to its own procedure before the base destroys the window.
  if (previous.Held()) previous.GiveBack(hwnd);
}

void CMMLStatic::DefaultProcessing() {
  current.result = previous.Call(hwnd, current.message, current.wParam, current.lParam);
}

int CMMLStatic::SetTextId(UINT id) {
  tArr<WCHAR> text;
  text.SetSize(kTextRoom);
  text[0] = 0;
  // A missing module or a failed load leaves an empty string. SetText still runs, so the previous
  // layout is replaced either way.
  if (!texts || texts->LoadString(id, text.Items(), kTextRoom) <= 0) text[0] = 0;
  return SetText(text.Items());
}

MarkupLabelSettings &MarkupLabels() {
  static MarkupLabelSettings settings;
  return settings;
}

int CMMLStatic::SetMarkup(UINT number, const WCHAR *resourceType) {
  // An integer resource type is a small number stored in the pointer, so IS_INTRESOURCE has to be
  // tested before the first character is read.
  if (!resourceType || (!IS_INTRESOURCE(resourceType) && !*resourceType)) return SetTextId(number);
  DWORD size = 0;
  const void *data = texts ? texts->LoadResourceData(resourceType, MAKEINTRESOURCEW(number), &size) : nullptr;
  // The resource's own length bounds the text: it need not end with a zero.
  const char *bytes = static_cast<const char *>(data);
  // The count ends at the resource's size or at the first zero byte. Stopping at INT_MAX - 1 keeps
  // n + 1 within an int.
  int n = 0;
  while (bytes && static_cast<DWORD>(n) < size && n < INT_MAX - 1 && bytes[n]) ++n;
  tArr<WCHAR> text;
  // The extra element is for the terminator, which MultiByteToWideChar does not write when it is
  // given an explicit byte count. A failed conversion puts it at index 0.
  text.SetSize(static_cast<UINT>(n) + 1);
  int made = n ? MultiByteToWideChar(CP_ACP, 0, bytes, n, text.Items(), n) : 0;
  text[static_cast<UINT>(made > 0 ? made : 0)] = 0;
  return SetText(text.Items());
}

int CMMLStatic::SetText(const WCHAR *markup) {
  layout.SetContext(this);
  layout.Parse(markup ? markup : g_emptyText);
  SIZE size{};
  layout.PlaceTexts(&size, this, nullptr);
  minWidth = size.cx;
  minHeight = size.cy;
  return 1;
}

void CMMLStatic::SetDrawFrame(IDrawFrame *frame) {
  // An owned font must go before the pointer is overwritten. Clearing the flag then marks the
  // frame's font as borrowed, so the destructor leaves it alone.
  if ((flags & MMLSTATIC_OWNSFONT) && font) DeleteObject(font);
  flags &= ~static_cast<DWORD>(MMLSTATIC_OWNSFONT);
  font = nullptr;
  zoom = 1.0;
  if (!frame) return;
  HGDIOBJ normal = nullptr;
  if (MarkupLabels().lookFont && SUCCEEDED(frame->GetFont(DFF_NORMAL, &normal))) font = static_cast<HFONT>(normal);
  double value = 1.0;
  if (frame->GetFrameMetrics(DFM_ZOOM, &kZoomKey, &value, sizeof value) == S_OK && value > 0) zoom = value;
}

// The names are ordered by pointer address, not by spelling, so the argument must come from the
// same pool. On a miss the position is where the name belongs: with addresses 10, 20 and 30, a
// search for 28 ends at 2. std::less orders unrelated pointers, which the plain operator does not
// guarantee.
bool CMMLStatic::FindName(const WCHAR *pooled, UINT *position) const {
  UINT low = 0, high = names.Count();
  std::less<const WCHAR *> before;
  while (low < high) {
    UINT mid = (low + high) / 2;
    if (names[mid] == pooled) {
      *position = mid;
      return true;
    }
    if (before(names[mid], pooled)) low = mid + 1;
    else high = mid;
  }
  *position = low;
  return false;
}

void CMMLStatic::SetVariable(const WCHAR *name, const WCHAR *value) {
  const WCHAR *pooledName = variables.Add(name ? name : g_emptyText);
  const WCHAR *pooledValue = variables.Add(value ? value : g_emptyText);
  UINT at = 0;
  if (FindName(pooledName, &at)) {
    values[at] = pooledValue;
  } else {
    // Both arrays take the insertion at the same index, because names[i] and values[i] form one
    // variable.
    names.InsertAt(at, pooledName);
    values.InsertAt(at, pooledValue);
  }
  if (hwnd && IsWindow(hwnd)) InvalidateRect(hwnd, nullptr, TRUE);
}

int CMMLStatic::GetData(const WCHAR *id, const WCHAR **text, int *length, void *) {
  UINT at = 0;
  // Adding the id to the pool gives the pointer that FindName compares. An unknown id becomes no
  // variable and returns 0.
  if (!FindName(variables.Add(id ? id : g_emptyText), &at)) return 0;
  if (text) *text = values[at];
  if (length) *length = static_cast<int>(StrLenW(values[at]));
  return 1;
}

void CMMLStatic::OnPaint(WPARAM *, LPARAM *) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(hwnd, &paint);
  if (!dc) return;
  RECT client{};
  GetClientRect(hwnd, &client);
  // The inner rectangle's corner is the layout's origin: a 200 by 50 client with margins of 6
  // gives 6,6 to 194,44.
  InflateRect(&client, -marginX, -marginY);
  if (MarkupLabels().clipToMargins) IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  layout.Draw(dc, POINT{client.left, client.top}, this, nullptr);
  if (old) SelectObject(dc, old);
  EndPaint(hwnd, &paint);
}

void CMMLStatic::OnEraseBkgnd(WPARAM *wParam, LPARAM *) {
  // The result is set before the early returns, so Windows takes the background as erased even
  // where a transparent control paints nothing.
  SetResult(1);
  if (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TRANSPARENT) return;
  HDC dc = reinterpret_cast<HDC>(*wParam);
  RECT client{};
  GetClientRect(hwnd, &client);
  if (GetWindowLongW(hwnd, GWL_STYLE) & WS_BORDER) {
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_ACTIVECAPTION));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(COLOR_WINDOW));
    RoundRect(dc, client.left, client.top, client.right, client.bottom, marginX, marginY);
    // The pen must leave the device context before it is deleted. The system colour brush belongs
    // to Windows and is not deleted.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    return;
  }
  RECT box{};
  GetClipBox(dc, &box);
  RECT area{};
  if (!IntersectRect(&area, &box, &client)) return;
  HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(COLOR_WINDOW));
  PatBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, PATCOPY);
  SelectObject(dc, oldBrush);
}

// The border follows the client size, so the whole control is redrawn, not just a newly uncovered
// strip.
void CMMLStatic::OnSize(WPARAM *, LPARAM *) { InvalidateRect(hwnd, nullptr, TRUE); }

void CMMLStatic::OnGetMinMaxInfo(WPARAM *, LPARAM *lParam) {
  auto *info = reinterpret_cast<MINMAXINFO *>(*lParam);
  if (!info) return;
  info->ptMinTrackSize = POINT{minWidth, minHeight};
  if (flags & MMLSTATIC_FIXEDHEIGHT) info->ptMaxTrackSize.y = minHeight;
  if (flags & MMLSTATIC_FIXEDWIDTH) info->ptMaxTrackSize.x = minWidth;
}
