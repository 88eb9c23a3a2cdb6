// CBlind: panels, layout, scroll bars, placement, state blocks and the window class.
#include "windows/blind.h"

#include <algorithm>
#include <cstring>
#include "objects/module.h"
#include "settings/xmlprops.h"
#include "streams/lightstream.h"
#include "windows/winhelpers.h"

namespace {

// AND masks of the closed glyph, the open glyph and the default panel icon.
constexpr WORD kGlyphRows[3][16] = {
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xE7E7, 0xC7E3, 0x8FF1, 0x1FF8, 0x3FFC, 0x7FFE, 0xFFFF, 0xFFFF, 0xFFFF,
     0xFFFF, 0xFFFF},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x7FFE, 0x3FFC, 0x1FF8, 0x8FF1, 0xC7E3, 0xE7E7, 0xFFFF, 0xFFFF, 0xFFFF,
     0xFFFF, 0xFFFF},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x3FFC, 0x3FFC, 0x3FFC, 0x3FFC, 0x3FFC, 0x3FFC, 0x3FFC, 0x3FFC, 0xFFFF, 0xFFFF,
     0xFFFF, 0xFFFF},
};

// The low word holds the styles private to the window's class. Bits outside this mask, such as the
// popup, caption, sizing border and system menu bits, are lost when a window becomes a panel.
constexpr DWORD kKeptStyle = 0xFFFF | WS_MINIMIZE | WS_VISIBLE | WS_DISABLED | WS_CLIPSIBLINGS | WS_CLIPCHILDREN |
                             WS_MAXIMIZE | WS_VSCROLL | WS_HSCROLL;
constexpr DWORD kDroppedExStyle =
    WS_EX_APPWINDOW | WS_EX_TOOLWINDOW | WS_EX_MDICHILD | WS_EX_TOPMOST | WS_EX_DLGMODALFRAME;

// At the module's unload the class of its instance goes with it: a module mapped later at the
// same address would otherwise find the class with a procedure no longer there.
void UnregisterOwnClass() {
  HINSTANCE module = bWnd::Instance();
  bWnd::UnregisterClassOf(module, CBlind::ClassName(module), &bWnd::WndProc);
}

}  // namespace

// Builds "blind" plus the low 32 bits of the instance in hex: 0x10000000 gives blind10000000. The
// buffer is static, so the next call overwrites the text behind any pointer returned earlier.
const WCHAR *CBlind::ClassName(HINSTANCE instance) {
  static WCHAR name[16];
  static const char kHex[] = "0123456789ABCDEF";
  auto low = uint32_t(reinterpret_cast<uintptr_t>(instance));
  std::memcpy(name, u"blind", 5 * sizeof(WCHAR));
  for (int i = 0; i < 8; ++i) name[5 + i] = WCHAR(kHex[(low >> (28 - 4 * i)) & 0xF]);
  name[13] = 0;
  return name;
}

CBlind::CBlind(HINSTANCE instance) {
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  const COLORREF colours[7] = {ShadeColor(face, -1), ShadeColor(face, -8), ShadeColor(face, -1), ShadeColor(face, -4),
                               GetSysColor(COLOR_BTNTEXT), GetSysColor(COLOR_BTNTEXT), GetSysColor(COLOR_GRAYTEXT)};
  std::copy(colours, colours + 7, defaults);
  HINSTANCE module = instance ? instance : bWnd::Instance();
  const WCHAR *name = ClassName(module);
  WNDCLASSW wc{};
  // Controls of the same module share one class, so only the first one registers it.
  if (!GetClassInfoW(module, name, &wc)) {
    wc = WNDCLASSW{};
    wc.lpfnWndProc = &bWnd::WndProc;
    wc.cbWndExtra = 8;
    wc.hInstance = module;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = name;
    // The detach handler unregisters the class of this module alone, so it is queued only when
    // that class was registered here and now. A class registered for another instance gets no such
    // handler.
    if (RegisterClassW(&wc) && module == bWnd::Instance()) AtModuleDetach(&UnregisterOwnClass);
  }
  SetClassName(name);
}

// Panels go before the glyphs because a panel without an icon of its own borrows glyphs[2]. The
// window may already be gone along with its parent, hence the IsWindow test.
CBlind::~CBlind() {
  RemoveAllPanels();
  for (HICON &g : glyphs)
    if (g) DestroyIcon(g), g = nullptr;
  if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
}

// Gives nullptr for an index out of range. The pointer leads into the vector, so adding or
// removing panels invalidates it.
CBlind::Panel *CBlind::At(int index) {
  return index >= 0 && index < int(panels.size()) ? &panels[size_t(index)] : nullptr;
}

const CBlind::Panel *CBlind::GetPanel(int index) const {
  return index >= 0 && index < int(panels.size()) ? &panels[size_t(index)] : nullptr;
}

void CBlind::BuildGlyphs() {
  for (int i = 0; i < 3; ++i) {
    // Create runs this again on a reused window. It empties the panel list first, so no panel
    // still holds the default icon destroyed here.
    if (glyphs[i]) DestroyIcon(glyphs[i]);
    BYTE andMask[32], xorMask[32] = {};
    for (int row = 0; row < 16; ++row) {
      // Icon masks are read byte by byte with the leftmost pixel in the top bit, so the high byte
      // goes first: 0x8FF1 is stored as 0x8F, 0xF1. With an all-zero XOR mask, a 0 bit paints
      // black and a 1 bit leaves the background.
      andMask[2 * row] = BYTE(kGlyphRows[i][row] >> 8);
      andMask[2 * row + 1] = BYTE(kGlyphRows[i][row]);
    }
    glyphs[i] = CreateIcon(bWnd::Instance(), 16, 16, 1, 1, andMask, xorMask);
  }
  glyph = SIZE{16, 16};
}

void CBlind::MeasureFont() {
  if (!hwnd) return;
  HDC dc = ::GetDC(hwnd);
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SIZE x{};
  // A failed or empty measurement keeps the previous charSize. Without a caption font, the
  // context's default font is measured.
  if (GetTextExtentPoint32W(dc, u"X", 1, &x) && x.cy > 0) charSize = x;
  if (old) SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
}

void CBlind::SetCaptionFont(HFONT f) {
  // Only the handle is kept and the destructor does not delete it, so the font must outlive its
  // use here.
  font = f;
  MeasureFont();
  Changed();
}

// Can be called again: a live window is moved to the new parent, rectangle and id instead of being
// made anew, but its panels are destroyed either way.
HWND CBlind::Create(HWND parent, const RECT *rect, UINT id) {
  RemoveAllPanels();
  content = SIZE{};
  client = SIZE{};
  RECT r = rect ? *rect : RECT{};
  if (hwnd && IsWindow(hwnd)) {
    SetParent(hwnd, parent);
    MoveWindow(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    SetWindowLongPtrW(hwnd, GWLP_ID, LONG_PTR(id));
  } else if (!bWnd::Create(WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, parent, 0, u"", r.left, r.top, r.right - r.left,
                           r.bottom - r.top, id, nullptr)) {
    return nullptr;
  }
  BuildGlyphs();
  // A font set earlier through SetCaptionFont takes precedence over the parent's.
  if (!font && parent) font = reinterpret_cast<HFONT>(SendMessageW(parent, WM_GETFONT, 0, 0));
  MeasureFont();
  return hwnd;
}

HWND CBlind::CreatePanelDialog(HINSTANCE instance, const DLGTEMPLATE *dialogTemplate) {
  if (!hwnd || !dialogTemplate) return nullptr;
  HWND dialog =
      CreateDialogIndirectParamW(instance, dialogTemplate, hwnd, &CBlind::PanelDialogProc, reinterpret_cast<LPARAM>(this));
  if (!dialog) return nullptr;
  SetWindowLongPtrW(dialog, GWL_EXSTYLE, GetWindowLongPtrW(dialog, GWL_EXSTYLE) & ~LONG_PTR(WS_EX_CONTROLPARENT));
  // The minimize box bit is left alone here, because AdoptChildWindow reads it later to decide
  // whether the panel can collapse.
  SetWindowLongPtrW(dialog, GWL_STYLE,
                    GetWindowLongPtrW(dialog, GWL_STYLE) & ~LONG_PTR(WS_CAPTION | DS_MODALFRAME | DS_SETFOREGROUND));
  return dialog;
}

void CBlind::AdoptChildWindow(HWND window, Panel *record) {
  DWORD style = DWORD(GetWindowLongPtrW(window, GWL_STYLE));
  DWORD exStyle = DWORD(GetWindowLongPtrW(window, GWL_EXSTYLE));
  // Must be read before the restyling below, since kKeptStyle does not include this bit.
  if (style & WS_MINIMIZEBOX)
    record->state |= BLIND_COLLAPSIBLE;
  else
    record->state &= ~DWORD(BLIND_COLLAPSIBLE);
  // The client size is taken under the old frame and the outer size is then computed for the new
  // one. Losing a caption therefore makes the window smaller instead of stretching the area its
  // controls were laid out for.
  RECT inner{};
  ::GetClientRect(window, &inner);
  DWORD newStyle = WS_CHILD | WS_TABSTOP | (style & kKeptStyle);
  DWORD newExStyle = exStyle & ~kDroppedExStyle;
  SetWindowLongPtrW(window, GWL_STYLE, LONG_PTR(newStyle));
  SetWindowLongPtrW(window, GWL_EXSTYLE, LONG_PTR(newExStyle));
  // WS_CHILD has to be set before SetParent, which does not change the style bits itself.
  SetParent(window, hwnd);
  RECT outer = inner;
  AdjustWindowRectEx(&outer, newStyle, FALSE, newExStyle);
  // SWP_FRAMECHANGED makes the system apply the new frame styles, which it otherwise keeps cached.
  SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A window that is not found yields the panel count, not -1, so callers compare the result with
// panels.size().
int CBlind::FindPanel(HWND window) const {
  for (size_t i = 0; i < panels.size(); ++i)
    if (panels[i].window == window) return int(i);
  return int(panels.size());
}

// A window that is already a panel keeps its record, and its present index is returned.
int CBlind::AddPanel(HWND window) {
  int found = FindPanel(window);
  if (found < int(panels.size())) return found;
  Panel panel;
  panel.window = window;
  std::copy(defaults, defaults + 7, panel.colours);
  // Tries the small icon, then the big one, then the built-in glyph. All three are borrowed:
  // BLIND_OWNICON is not set, so RemoveAllPanels leaves them alone.
  panel.icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_SMALL, 0));
  if (!panel.icon) panel.icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0));
  if (!panel.icon) panel.icon = glyphs[2];
  ::GetClientRect(window, &panel.addedClient);
  // Comes before the measuring below, so that a minimum taken from the window's own size already
  // reflects its child frame.
  AdoptChildWindow(window, &panel);
  RECT outer{};
  GetWindowRect(window, &outer);
  MINMAXINFO info{};
  // The maximum is preset to unlimited and the minimum to zero, so a window that ignores the
  // message gets its current outer size as minimum and no upper limit.
  info.ptMaxTrackSize = POINT{0x7FFFFFFF, 0x7FFFFFFF};
  SendMessageW(window, WM_GETMINMAXINFO, 0, LPARAM(&info));
  panel.minWidth = info.ptMinTrackSize.x > 0 ? info.ptMinTrackSize.x : outer.right - outer.left;
  panel.minHeight = info.ptMinTrackSize.y > 0 ? info.ptMinTrackSize.y : outer.bottom - outer.top;
  panel.maxWidth = info.ptMaxTrackSize.x > 0 ? info.ptMaxTrackSize.x : 0x7FFFFFFF;
  panel.maxHeight = info.ptMaxTrackSize.y > 0 ? info.ptMaxTrackSize.y : 0x7FFFFFFF;
  panels.push_back(std::move(panel));
  Changed();
  return int(panels.size()) - 1;
}

int CBlind::AddPanelWindow(HWND window, DWORD flag, BOOL startClosed) {
  if (!window || !IsWindow(window)) return -1;
  int index = AddPanel(window);
  Panel *panel = At(index);
  if (!panel) return -1;
  // Only bit 0 of the flag is kept, so 3 is stored as 1. Adding a window that is already a panel
  // replaces its user word too.
  panel->user = (flag & 1) | (startClosed ? BLIND_USER_STARTCLOSED : 0);
  // The panel was laid out before it was marked: a framed one takes its indented place now.
  if (flag & 1) Changed();
  if (startClosed) SetPanelOpen(index, FALSE);
  return index;
}

HWND CBlind::AddPanelFromTemplate(HINSTANCE instance, const void *dialogTemplate) {
  HWND panel = dialogTemplate ? CreatePanelDialog(instance, static_cast<const DLGTEMPLATE *>(dialogTemplate)) : nullptr;
  if (panel) AddPanelWindow(panel, 1, FALSE);
  return panel;
}

// Without a window this does nothing, so setters called before Create merely store their values.
// Layout comes first, as the scroll bars and panel positions follow from it.
void CBlind::Changed() {
  if (!hwnd) return;
  CalcLayout();
  UpdateScrollBars();
  MovePanels();
  InvalidateRect(hwnd, nullptr, TRUE);
}

void CBlind::SetPanelState(int index, DWORD set, DWORD clear) {
  Panel *panel = At(index);
  if (!panel) return;
  DWORD old = panel->state;
  // A bit named in both arguments ends up set. When the word stays the same, no layout or repaint
  // takes place.
  panel->state = set | (panel->state & ~clear);
  if (panel->state != old) Changed();
}

DWORD CBlind::GetPanelState(int index) const {
  const Panel *panel = GetPanel(index);
  return panel ? panel->state : 0;
}

void CBlind::SetPanelOpen(int index, BOOL open) {
  if (open)
    SetPanelState(index, 0, BLIND_CLOSED);
  else
    SetPanelState(index, BLIND_CLOSED, 0);
}

void CBlind::OpenPanel(int index, BOOL open) {
  Panel *panel = At(index);
  // A panel marked as starting closed refuses to open by this route, while closing is always let
  // through. SetPanelOpen skips the check.
  if (!panel || (open && (panel->user & BLIND_USER_STARTCLOSED))) return;
  SetPanelOpen(index, open);
}

// Writes the state word directly instead of through SetPanelState, so it repaints without a new
// layout.
void CBlind::EnablePanel(int index, BOOL enable) {
  Panel *panel = At(index);
  if (!panel) return;
  if (enable)
    panel->state &= ~DWORD(BLIND_DISABLED);
  else
    panel->state |= BLIND_DISABLED;
  EnableWindow(panel->window, enable);
  if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
}

void CBlind::ShowPanelCaption(int index, BOOL show) {
  if (show)
    SetPanelState(index, 0, BLIND_NOCAPTION);
  else
    SetPanelState(index, BLIND_NOCAPTION, 0);
}

DWORD CBlind::GetUserWord(int index) const {
  const Panel *panel = GetPanel(index);
  return panel ? panel->user : 0;
}

// Replaces the whole word, including the BLIND_USER_STARTCLOSED bit that OpenPanel checks. A
// result of 0 can mean either a bad index or an old value of 0.
DWORD CBlind::SetUserWord(int index, DWORD value) {
  Panel *panel = At(index);
  if (!panel) return 0;
  DWORD old = panel->user;
  panel->user = value;
  return old;
}

// When several panels contain the same control id, the first panel in order wins.
HWND CBlind::FindPanelItem(UINT id) const {
  for (const Panel &panel : panels)
    if (HWND item = GetDlgItem(panel.window, int(id))) return item;
  return nullptr;
}

// The first call for a control records its rectangle in the panel's client coordinates, so it must
// come while the control is at the place to be remembered. Later calls change only the kind.
void CBlind::SetPanelItemState(UINT id, DWORD kind) {
  for (Panel &panel : panels) {
    HWND item = GetDlgItem(panel.window, int(id));
    if (!item) continue;
    for (Anchor &a : panel.anchors)
      if (a.child == item) {
        a.kind = kind;
        return;
      }
    RECT r{};
    GetWindowRect(item, &r);
    MapWindowPoints(nullptr, panel.window, reinterpret_cast<POINT *>(&r), 2);
    panel.anchors.push_back(Anchor{r, item, kind});
    return;
  }
}

void CBlind::SetMetrics(int m1, int m2, int m3, int m4, int m5, int m6, int m7, int m8) {
  const int values[8] = {m1, m2, m3, m4, m5, m6, m7, m8};
  // A negative value leaves that metric as it is; zero is a real value and is stored.
  for (int i = 0; i < 8; ++i)
    if (values[i] >= 0) metrics[i] = values[i];
  Changed();
}

void CBlind::SetPanelColours(const COLORREF colours[7]) {
  // A panel colour equal to its default counts as not customised and is replaced. This has to run
  // before the defaults change below, or the comparison would miss them.
  for (Panel &panel : panels)
    for (int i = 0; i < 7; ++i)
      if (panel.colours[i] == defaults[i]) panel.colours[i] = colours[i];
  static const int kSystem[7] = {COLOR_ACTIVECAPTION,   COLOR_ACTIVECAPTION,       COLOR_INACTIVECAPTION,
                                 COLOR_INACTIVECAPTION, COLOR_CAPTIONTEXT,         COLOR_INACTIVECAPTIONTEXT,
                                 COLOR_GRAYTEXT};
  for (int i = 0; i < 7; ++i) defaults[i] = GetSysColor(kSystem[i]);
  if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
}

COLORREF CBlind::BackColor() const {
  // All bits set is no RGB colour and stands for "not set". The system colour is then fetched at
  // each call, so it follows a change of scheme.
  return background == COLORREF(-1) ? GetSysColor(COLOR_BTNFACE) : background;
}

void CBlind::RemoveAllPanels() {
  for (Panel &panel : panels) {
    // Only icons marked as owned are destroyed. The others belong to the panel's window or are the
    // shared glyph.
    if ((panel.state & BLIND_OWNICON) && panel.icon) DestroyIcon(panel.icon);
    if (panel.window && IsWindow(panel.window)) DestroyWindow(panel.window);
  }
  panels.clear();
}

// ---- state blocks ----

ULONG CBlind::GetState(void *buffer, ULONG size) {
  CBlindStream into(buffer, size);
  CBlindStreamGetSize counter;
  // Without a buffer the same writes go to the counting stream, so the measured size and the
  // written block cannot drift apart. The block is a 4 byte count and 4 bytes per panel: 16 bytes
  // for three panels.
  CBlindStream &stream = buffer && size ? into : counter;
  DWORD count = DWORD(panels.size());
  if (stream.Write(&count, sizeof count))
    for (const Panel &panel : panels) stream.Write(&panel.state, sizeof panel.state);
  return stream.GetPosition();
}

// Returns the size given, even for a block too short to use. With 12 bytes, a stored count of 5
// and three panels, min(5, 3, 2) restores the first two and leaves the third as it was.
ULONG CBlind::SetState(const void *bytes, ULONG size) {
  if (!bytes || size < 4) return size;
  const BYTE *p = static_cast<const BYTE *>(bytes);
  DWORD stored = 0;
  std::memcpy(&stored, p, 4);
  // The block comes from settings on disk: its count is believed only as far as its bytes go.
  size_t count = std::min<size_t>({stored, panels.size(), (size - 4) / 4});
  // The other bits describe the live panel and stay as they are. Taking BLIND_OWNICON from a
  // stored word, for instance, would make RemoveAllPanels destroy a borrowed icon.
  constexpr DWORD kRestored = BLIND_CLOSED | BLIND_DISABLED | BLIND_NOCAPTION | BLIND_STRETCH;
  for (size_t i = 0; i < count; ++i) {
    DWORD word = 0;
    std::memcpy(&word, p + 4 + 4 * i, 4);
    Panel &panel = panels[i];
    DWORD was = panel.state;
    panel.state = (word & kRestored) | (was & ~kRestored);
    if ((was ^ panel.state) & BLIND_DISABLED) EnableWindow(panel.window, !(panel.state & BLIND_DISABLED));
  }
  // Runs over all the panels, not just the restored ones, so a stored word cannot leave a panel
  // closed that has no means of collapsing.
  for (Panel &panel : panels)
    if (!(panel.state & BLIND_COLLAPSIBLE)) panel.state &= ~DWORD(BLIND_CLOSED);
  if (hwnd) {
    CalcLayout();
    UpdateScrollBars();
    MovePanels();
    // Unlike Changed, this repaints at once and includes the child windows.
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  }
  return size;
}

ULONG ApplyBlindState(CBlind *blind, DWORD version, const BYTE *bytes, ULONG size) {
  if (!blind || !bytes) return 0;
  // A nonzero version requires the block to start with that same word; a mismatch applies nothing
  // and returns 0. The result leaves out the version word, so a 20 byte block returns 16.
  if (version) {
    DWORD word = 0;
    if (size < 4) return 0;
    std::memcpy(&word, bytes, 4);
    if (word != version) return 0;
    return blind->SetState(bytes + 4, size - 4);
  }
  return blind->SetState(bytes, size);
}

HRESULT SaveBlindState(CBlind *blind, BlindStateRecord *record, CXmlProps *values, IQVXmlDocument *document,
                       IQVXmlNode *element) {
  if (!blind || !record || !values) return E_POINTER;
  // The first call only measures and the second fills the block behind the optional version word.
  // With a version and three panels, 4 + 16 = 20 bytes are written.
  ULONG size = blind->GetState(nullptr, 0);
  ULONG head = record->version ? 4 : 0;
  record->block.assign(head + size, 0);
  if (head) std::memcpy(record->block.data(), &record->version, 4);
  record->size = blind->GetState(record->block.data() + head, size);
  return values->WriteBinary(document, element, u"blind_state", record->block.data(), head + record->size);
}

ULONG LoadBlindState(CBlind *blind, BlindStateRecord *record, CXmlProps *values, IQVXmlNode *element) {
  if (!blind || !record || !values) return 0;
  tArr<BYTE> bytes;
  if (values->ReadBinary(element, u"blind_state", bytes) != S_OK) return 0;
  // An empty array has no element 0 to take the address of, so it is turned into an empty range.
  record->block.assign(bytes.Count() ? &bytes[0] : nullptr, bytes.Count() ? &bytes[0] + bytes.Count() : nullptr);
  record->size = ULONG(record->block.size());
  // record->version must be set before loading, since it decides whether a leading version word is
  // expected.
  return ApplyBlindState(blind, record->version, record->block.data(), record->size);
}
