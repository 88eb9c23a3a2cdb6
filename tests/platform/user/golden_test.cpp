// Dialogs compared with golden captures in tests/data/user/ (QV_UPDATE_GOLDEN=1 rewrites them).
#include <cstdlib>
#include <gtest/gtest.h>

#include "dialog_support.h"
#include "dialogs_rc.h"
#include "gdi/surface_dc.h"
#include "support/test_env.h"
#include "golden.h"

namespace {

using usertest::ExpectMatchesGolden;

// Builds windows in a fixed state and hands them to ExpectMatchesGolden, which captures and
// compares them. Everything that affects the picture, such as check states, positions, fonts and
// selected parts, is set before the capture. Pens, brushes and fonts that the drawing uses are
// made here, and image lists and fonts are released only after the window using them is destroyed.
TEST(DialogGolden, SampleDialogWithKeyboardCues) {
  HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_SAMPLE), nullptr, dialogtest::RecordingProc, 0);
  ASSERT_NE(dialog, nullptr);
  ShowWindow(dialog, SW_SHOW);
  CheckDlgButton(dialog, IDC_CHECK, BST_CHECKED);
  CheckDlgButton(dialog, IDC_THREE, BST_INDETERMINATE);
  EnableWindow(GetDlgItem(dialog, IDC_APPLY), FALSE);
  // Clears the hide flags, so the capture includes the focus rectangle and the underlined access
  // keys.
  SendMessageW(dialog, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
  ExpectMatchesGolden(dialog, "dialog");
  DestroyWindow(dialog);
}

}  // namespace

namespace {

// Paints images of a list in the drawing styles, one per column, over a patterned background.
LRESULT CALLBACK ImagesProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m != WM_PAINT) return DefWindowProcW(h, m, w, l);
  auto list = reinterpret_cast<HIMAGELIST>(GetWindowLongPtrW(h, GWLP_USERDATA));
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT r;
  GetClientRect(h, &r);
  // A pattern behind the images shows which pixels a style leaves untouched; a flat colour could
  // hide that.
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 128, 128));
  FillRect(dc, &r, hatch);
  DeleteObject(hatch);
  const UINT styles[] = {ILD_NORMAL, ILD_TRANSPARENT, ILD_SELECTED, ILD_FOCUS, ILD_MASK, ILD_IMAGE,
                         ILD_TRANSPARENT | INDEXTOOVERLAYMASK(1)};
  int x = 4;
  for (UINT style : styles) {
    ImageList_Draw(list, 0, dc, x, 4, style);
    // The lower row passes its own background colour, yellow, in place of the list's, so both
    // sources of background appear in one picture.
    ImageList_DrawEx(list, 1, dc, x, 24, 0, 0, RGB(255, 255, 0), CLR_DEFAULT, style);
    // Seven columns of 20 after a margin of 4 reach 144, and a closing margin of 4 gives the 148
    // pixel width of the window.
    x += 20;
  }
  EndPaint(h, &ps);
  return 0;
}

// Draws three 16 by 16 images side by side: a disc, a check box and an overlay mark. Magenta fills
// the gaps, because the list is built with that colour as the transparent one. The caller owns the
// bitmap.
HBITMAP Glyphs() {
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 48, 16);
  ReleaseDC(nullptr, screen);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all{0, 0, 48, 16};
  HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
  FillRect(dc, &all, magenta);
  DeleteObject(magenta);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  Ellipse(dc, 1, 1, 15, 15);  // a white disc
  RECT check{17, 1, 31, 15};
  DrawFrameControl(dc, &check, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
  HBRUSH red = CreateSolidBrush(RGB(200, 0, 0));
  // The third image starts at x = 32, so within its own cell the mark covers 8 to 15 both ways.
  RECT mark{40, 8, 47, 15};  // the overlay: a red corner
  FillRect(dc, &mark, red);
  DeleteObject(red);
  // The bitmap must leave the DC before it is used elsewhere, since a bitmap can be selected into
  // only one DC at a time.
  SelectObject(dc, old);
  DeleteDC(dc);
  return bitmap;
}

TEST(CommonControlsGolden, ImageListDrawingStyles) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ImagesProc;
  wc.lpszClassName = u"GoldenImages";
  RegisterClassExW(&wc);
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 3, 1);
  HBITMAP glyphs = Glyphs();
  ASSERT_EQ(ImageList_AddMasked(list, glyphs, RGB(255, 0, 255)), 0);
  // Image 2 becomes overlay number 1, the number ImagesProc asks for in its last column.
  ImageList_SetOverlayImage(list, 2, 1);
  ImageList_SetBkColor(list, RGB(0, 0, 160));
  HWND window = CreateWindowExW(0, u"GoldenImages", u"images", WS_POPUP | WS_VISIBLE, 0, 0, 148, 44, nullptr,
                                nullptr, nullptr, nullptr);
  // The user data must be in place before the capture, or there would be no list to paint from.
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(list));
  ExpectMatchesGolden(window, "imagelist");
  DestroyWindow(window);
  ImageList_Destroy(list);
  DeleteObject(glyphs);
}

TEST(CommonControlsGolden, BarsSpinAndHotKey) {
  HWND dialog = CreateWindowExW(0, WC_DIALOG, u"Controls", WS_POPUP | WS_CAPTION | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 320, 160,
                                nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(dialog, nullptr);
  HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"MS Shell Dlg");
  // Creates a visible child of the dialog and gives it the shared font, so the text does not
  // depend on each control's default.
  auto child = [&](LPCWSTR cls, DWORD style, int x, int y, int w, int h, LPCWSTR text = u"", DWORD ex = 0) {
    HWND c = CreateWindowExW(ex, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, dialog, nullptr, nullptr,
                             nullptr);
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    return c;
  };
  HWND blocks = child(PROGRESS_CLASSW, 0, 8, 8, 200, 16);
  SendMessageW(blocks, PBM_SETPOS, 60, 0);
  HWND smooth = child(PROGRESS_CLASSW, PBS_SMOOTH, 8, 30, 200, 12);
  SendMessageW(smooth, PBM_SETPOS, 35, 0);
  HWND vertical = child(PROGRESS_CLASSW, PBS_VERTICAL | PBS_SMOOTH, 220, 8, 14, 60);
  SendMessageW(vertical, PBM_SETPOS, 50, 0);
  child(u"Static", SS_RIGHT, 8, 50, 80, 22, u"0", WS_EX_CLIENTEDGE);
  // UDS_AUTOBUDDY attaches to the window just before it in z-order, so this has to be created
  // directly after the static field, whose text then follows the position.
  HWND spin = child(UPDOWN_CLASSW, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 0, 0, 16, 22);
  SendMessageW(spin, UDM_SETRANGE32, 0, 9999);
  SendMessageW(spin, UDM_SETPOS32, 0, 2048);
  HWND hot = child(HOTKEY_CLASSW, 0, 100, 50, 120, 22, u"", WS_EX_CLIENTEDGE);
  SendMessageW(hot, HKM_SETHOTKEY, MAKEWORD('S', HOTKEYF_CONTROL | HOTKEYF_SHIFT), 0);
  // The size can be zero because a status bar places itself along the bottom of its parent.
  HWND bar = child(STATUSCLASSNAMEW, SBARS_SIZEGRIP, 0, 0, 0, 0, u"Ready");
  // These are the right edges of the parts; -1 stretches the last one to the end of the bar.
  int edges[3] = {120, 200, -1};
  SendMessageW(bar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges));
  SendMessageW(bar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(u"Ready"));
  // A leading tab centres the text and two tabs align it right. The drawing type is combined with
  // the part number in the same argument.
  SendMessageW(bar, SB_SETTEXTW, 1 | SBT_POPOUT, reinterpret_cast<LPARAM>(u"\t12 of 40"));
  SendMessageW(bar, SB_SETTEXTW, 2 | SBT_NOBORDERS, reinterpret_cast<LPARAM>(u"\t\tUTF-8"));
  ExpectMatchesGolden(dialog, "commctl_bars");
  DestroyWindow(dialog);
  DeleteObject(font);
}

}  // namespace
