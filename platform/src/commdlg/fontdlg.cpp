// The font dialog: template, set-up from CHOOSEFONTW, the sample, the hook and its
// WM_CHOOSEFONT_* messages, and ChooseFontW.
#include <new>

#include <win32/nls.h>

#include "commdlg/error.h"
#include "commdlg/fontdlg.h"

namespace qv::commdlg {
namespace {

constexpr int kSampleGroup = 0x0431, kEffectsGroup = 0x0430, kColorLabel = 0x0443, kScriptLabel = 0x0446;

Template BuildTemplate(const FontDialog &d) {
  DWORD flags = d.cf->Flags;
  Template t = NewTemplate(u"Font", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 252, 200);
  DWORD list = WS_VSCROLL | WS_TABSTOP;
  AddItem(t, kStatic, 0xFFFF, u"&Font:", SS_LEFT, 7, 7, 98, 9);
  AddItem(t, kComboBox, kFaceCombo, u"", CBS_DROPDOWN | CBS_SORT | CBS_AUTOHSCROLL | list, 7, 16, 98, 120);
  AddItem(t, kStatic, 0xFFFF, u"Font st&yle:", SS_LEFT, 110, 7, 66, 9);
  AddItem(t, kComboBox, kStyleCombo, u"", CBS_DROPDOWNLIST | list, 110, 16, 66, 80);
  AddItem(t, kStatic, 0xFFFF, u"&Size:", SS_LEFT, 182, 7, 40, 9);
  AddItem(t, kComboBox, kSizeCombo, u"", CBS_DROPDOWN | CBS_AUTOHSCROLL | list, 182, 16, 40, 120);
  AddItem(t, kButton, IDOK, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 196, 40, 50, 14);
  AddItem(t, kButton, IDCANCEL, u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 196, 57, 50, 14);
  DWORD effects = (flags & CF_EFFECTS) ? 0 : WS_DISABLED;
  AddItem(t, kButton, kEffectsGroup, u"Effects", BS_GROUPBOX | effects, 7, 40, 98, 72);
  AddItem(t, kButton, kStrikeCheck, u"Stri&keout", BS_AUTOCHECKBOX | WS_TABSTOP | effects, 13, 52, 80, 10);
  AddItem(t, kButton, kUnderlineCheck, u"&Underline", BS_AUTOCHECKBOX | WS_TABSTOP | effects, 13, 66, 80, 10);
  AddItem(t, kStatic, kColorLabel, u"&Color:", SS_LEFT | effects, 13, 81, 30, 9);
  AddItem(t, kComboBox, kColorCombo, u"", CBS_DROPDOWNLIST | list | effects, 13, 91, 82, 100);
  AddItem(t, kButton, kSampleGroup, u"Sample", BS_GROUPBOX, 110, 97, 136, 49);
  AddItem(t, kStatic, kSample, u"", SS_LEFT, 116, 107, 124, 33);
  DWORD script = (flags & CF_NOSCRIPTSEL) ? WS_DISABLED : 0;
  AddItem(t, kStatic, kScriptLabel, u"Sc&ript:", SS_LEFT | script, 110, 150, 130, 9);
  AddItem(t, kComboBox, kScriptCombo, u"", CBS_DROPDOWNLIST | list | script, 110, 160, 136, 80);
  return t;
}

// The sample is drawn in the dialog over the (empty) static that marks its place.
void PaintSample(FontDialog &d) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(d.dialog, &ps);
  RECT r;
  GetWindowRect(GetDlgItem(d.dialog, kSample), &r);
  MapWindowPoints(nullptr, d.dialog, reinterpret_cast<POINT *>(&r), 2);
  LOGFONTW font = *d.cf->lpLogFont;
  int tenths = 0;
  if (ReadFont(d, font, tenths, false)) {
    HFONT f = CreateFontIndirectW(&font);
    HGDIOBJ old = SelectObject(dc, f);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, (d.cf->Flags & CF_EFFECTS) ? ChosenColor(d) : GetSysColor(COLOR_WINDOWTEXT));
    DrawTextW(dc, u"AaBbYyZz", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteObject(f);
  }
  EndPaint(d.dialog, &ps);
}

void InvalidateSample(FontDialog &d) {
  RECT r;
  GetWindowRect(GetDlgItem(d.dialog, kSample), &r);
  MapWindowPoints(nullptr, d.dialog, reinterpret_cast<POINT *>(&r), 2);
  InvalidateRect(d.dialog, &r, TRUE);
}

void Finish(FontDialog &d) {
  CHOOSEFONTW &cf = *d.cf;
  LOGFONTW font = *cf.lpLogFont;
  int tenths = 0;
  if (!ReadFont(d, font, tenths, true)) return;
  *cf.lpLogFont = font;
  cf.iPointSize = tenths;
  if (cf.Flags & CF_EFFECTS) cf.rgbColors = ChosenColor(d);
  bool bold = font.lfWeight >= FW_SEMIBOLD, italic = font.lfItalic != 0;
  cf.nFontType = static_cast<WORD>(SCREEN_FONTTYPE | (bold ? BOLD_FONTTYPE : 0) | (italic ? ITALIC_FONTTYPE : 0) |
                                   (!bold && !italic ? REGULAR_FONTTYPE : 0));
  if ((cf.Flags & CF_USESTYLE) && cf.lpszStyle) {
    const char16_t *style = bold ? (italic ? u"Bold Italic" : u"Bold") : (italic ? u"Italic" : u"Regular");
    CopyOut(style, cf.lpszStyle, LF_FACESIZE);
  }
  EndDialog(d.dialog, IDOK);
}

BOOL Init(HWND dialog, FontDialog &d) {
  d.dialog = dialog;
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(&d));
  FillLists(d);
  LOGFONTW start{};
  if ((d.cf->Flags & CF_INITTOLOGFONTSTRUCT) && d.cf->lpLogFont)
    start = *d.cf->lpLogFont;
  else
    start.lfCharSet = ANSI_CHARSET;
  if ((d.cf->Flags & CF_USESTYLE) && d.cf->lpszStyle) {
    std::u16string style = d.cf->lpszStyle;
    if (style.find(u"Bold") != std::u16string::npos) start.lfWeight = FW_BOLD;
    if (style.find(u"Italic") != std::u16string::npos) start.lfItalic = 1;
  }
  ShowFont(d, start, (d.cf->Flags & CF_EFFECTS) ? d.cf->rgbColors : 0);
  if (TakeFontAnswer(d.answer)) {
    d.answered = true;
    PostMessageW(dialog, kApplyAnswer, 0, 0);
  }
  return TRUE;
}

void ApplyAnswer(FontDialog &d) {
  if (!d.answered) return;
  d.answered = false;
  if (d.answer.answer != IDOK) {
    EndDialog(d.dialog, IDCANCEL);
    return;
  }
  ShowFont(d, d.answer.font, d.answer.color);
  Finish(d);
}

// The messages a hook sends to the dialog; WM_CHOOSEFONT_GETLOGFONT shares its number with
// DM_SETDEFID, which never carries a pointer.
INT_PTR OnGetLogFont(HWND, FontDialog &d, WPARAM, LPARAM l) {
  if (!l) return FALSE;
  auto *font = reinterpret_cast<LOGFONTW *>(l);
  int tenths = 0;
  *font = *d.cf->lpLogFont;
  ReadFont(d, *font, tenths, false);
  return TRUE;
}

INT_PTR OnSetLogFont(HWND, FontDialog &d, WPARAM, LPARAM l) {
  if (!l) return FALSE;
  ShowFont(d, *reinterpret_cast<const LOGFONTW *>(l), ChosenColor(d));
  InvalidateSample(d);
  return TRUE;
}

INT_PTR OnSetFlags(HWND, FontDialog &d, WPARAM, LPARAM l) {
  d.cf->Flags = static_cast<DWORD>(l);
  return TRUE;
}

INT_PTR OnCommand(HWND dialog, FontDialog &d, WPARAM w, LPARAM) {
  if (LOWORD(w) == IDOK)
    Finish(d);
  else if (LOWORD(w) == IDCANCEL)
    EndDialog(dialog, IDCANCEL);
  else
    InvalidateSample(d);
  return TRUE;
}

INT_PTR OnPaint(HWND, FontDialog &d, WPARAM, LPARAM) {
  PaintSample(d);
  return TRUE;
}

INT_PTR OnApplyAnswer(HWND, FontDialog &d, WPARAM, LPARAM) {
  ApplyAnswer(d);
  return TRUE;
}

constexpr auto kHandlers = MakeMessageMap<DialogHandler<FontDialog>>({
    {WM_CHOOSEFONT_GETLOGFONT, OnGetLogFont},
    {WM_CHOOSEFONT_SETLOGFONT, OnSetLogFont},
    {WM_CHOOSEFONT_SETFLAGS, OnSetFlags},
    {WM_COMMAND, OnCommand},
    {WM_PAINT, OnPaint},
    {kApplyAnswer, OnApplyAnswer},
});

constexpr DLGPROC FontProc = HookedDialogProc<FontDialog, &FontDialog::cf, CF_ENABLEHOOK, Init, kHandlers>;

DWORD Check(const CHOOSEFONTW *cf) {
  if (!cf || !cf->lpLogFont) return CDERR_INITIALIZATION;
  if (cf->lStructSize != sizeof(CHOOSEFONTW)) return CDERR_STRUCTSIZE;
  if ((cf->Flags & CF_ENABLEHOOK) && !cf->lpfnHook) return CDERR_NOHOOK;
  if ((cf->Flags & CF_LIMITSIZE) && cf->nSizeMax < cf->nSizeMin) return CFERR_MAXLESSTHANMIN;
  return 0;
}

int ScreenDpi(const CHOOSEFONTW &cf) {
  if ((cf.Flags & CF_PRINTERFONTS) && cf.hDC) return GetDeviceCaps(cf.hDC, LOGPIXELSY);
  HDC dc = GetDC(nullptr);
  int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : 96;
}

}  // namespace
}  // namespace qv::commdlg

BOOL ChooseFontW(LPCHOOSEFONTW cf) {
  using namespace qv::commdlg;
  SetError(0);
  if (DWORD error = Check(cf)) {
    SetError(error);
    return FALSE;
  }
  try {
    FontDialog d;
    d.cf = cf;
    d.dpi = ScreenDpi(*cf);
    d.faces = ListFaces(cf->Flags);
    if (d.faces.empty()) {
      SetError(CFERR_NOFONTS);
      return FALSE;
    }
    INT_PTR r = RunDialog(BuildTemplate(d), cf->hwndOwner, FontProc, reinterpret_cast<LPARAM>(&d));
    if (r == IDOK) return TRUE;
    if (r == -1) SetError(CDERR_DIALOGFAILURE);
  } catch (const std::bad_alloc &) {
    SetError(CDERR_MEMALLOCFAILURE);
  }
  return FALSE;
}
