// System metrics and parameters: Windows 10 values at 96 DPI with the classic look;
// what depends on the screen follows the monitors.
#include <algorithm>

#include "user/core/state.h"
#include "user/input/state.h"
#include "user/paint/paint.h"
#include "user/sys/display.h"
#include <win32/error.h>
#include <win32/sysmetrics.h>

namespace qv::user {
namespace {

// Answers metric and parameter queries from constants, the monitor list and a little input state.
// Metric asks Screen first for values that follow the monitors, then looks in kFixed and scales
// the entry from 96 to the wanted DPI. GetSystemMetrics uses the system DPI and
// GetSystemMetricsForDpi the caller's. SystemParametersInfoW is separate: it writes a typed value
// through Put, or leaves the font records to SystemFontParameters.
struct Metric {
  int index;
  int value;
};

// Fixed values (pixels at 96 DPI).
constexpr Metric kFixed[] = {
    {SM_CXVSCROLL, 17},      {SM_CYHSCROLL, 17},       {SM_CYCAPTION, 23},       {SM_CXBORDER, 1},
    {SM_CYBORDER, 1},        {SM_CXDLGFRAME, 3},       {SM_CYDLGFRAME, 3},       {SM_CYVTHUMB, 17},
    {SM_CXHTHUMB, 17},       {SM_CXICON, 32},          {SM_CYICON, 32},          {SM_CXCURSOR, 32},
    {SM_CYCURSOR, 32},       {SM_CYMENU, 20},          {SM_CYKANJIWINDOW, 0},    {SM_MOUSEPRESENT, 1},
    {SM_CYVSCROLL, 17},      {SM_CXHSCROLL, 17},       {SM_DEBUG, 0},            {SM_SWAPBUTTON, 0},
    {SM_CXMIN, 136},         {SM_CYMIN, 39},           {SM_CXSIZE, 36},          {SM_CYSIZE, 22},
    {SM_CXFRAME, 4},         {SM_CYFRAME, 4},          {SM_CXMINTRACK, 136},     {SM_CYMINTRACK, 39},
    {SM_CXDOUBLECLK, 4},     {SM_CYDOUBLECLK, 4},      {SM_CXICONSPACING, 75},   {SM_CYICONSPACING, 75},
    {SM_MENUDROPALIGNMENT, 0}, {SM_PENWINDOWS, 0},     {SM_DBCSENABLED, 0},      {SM_CMOUSEBUTTONS, 5},
    {SM_SECURE, 0},          {SM_CXEDGE, 2},           {SM_CYEDGE, 2},           {SM_CXMINSPACING, 160},
    {SM_CYMINSPACING, 28},   {SM_CXSMICON, 16},        {SM_CYSMICON, 16},        {SM_CYSMCAPTION, 23},
    {SM_CXSMSIZE, 22},       {SM_CYSMSIZE, 22},        {SM_CXMENUSIZE, 19},      {SM_CYMENUSIZE, 19},
    {SM_ARRANGE, 8},         {SM_CXMINIMIZED, 160},    {SM_CYMINIMIZED, 28},     {SM_NETWORK, 3},
    {SM_CLEANBOOT, 0},       {SM_CXDRAG, 4},           {SM_CYDRAG, 4},           {SM_SHOWSOUNDS, 0},
    {SM_CXMENUCHECK, 13},    {SM_CYMENUCHECK, 13},     {SM_SLOWMACHINE, 0},      {SM_MIDEASTENABLED, 0},
    {SM_MOUSEWHEELPRESENT, 1}, {SM_SAMEDISPLAYFORMAT, 1}, {SM_IMMENABLED, 0},    {SM_CXFOCUSBORDER, 1},
    {SM_CYFOCUSBORDER, 1},   {SM_TABLETPC, 0},         {SM_MEDIACENTER, 0},      {SM_STARTER, 0},
    {SM_SERVERR2, 0},        {SM_MOUSEHORIZONTALWHEELPRESENT, 1}, {SM_CXPADDEDBORDER, 4}, {SM_DIGITIZER, 0},
    {SM_MAXIMUMTOUCHES, 0},  {SM_REMOTESESSION, 0},    {SM_SHUTTINGDOWN, 0},     {SM_REMOTECONTROL, 0},
    {SM_CARETBLINKINGENABLED, 1},
};

// Metrics that scale with DPI (borders of one pixel stay one pixel).
bool Scales(int index) {
  // Double-click and drag tolerances stay the same at any DPI, like the thin borders.
  switch (index) {
    case SM_CXBORDER: case SM_CYBORDER: case SM_CXFOCUSBORDER: case SM_CYFOCUSBORDER:
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: case SM_CXDRAG: case SM_CYDRAG:
      return false;
  }
  return true;
}

int Screen(int index) {
  const Monitor &primary = Monitors().front();
  RECT v = VirtualScreen();
  // These 8 pixels equal SM_CXFRAME plus SM_CXPADDEDBORDER in the table; like the other numbers
  // here, they do not follow the DPI.
  int frame = 4 + 4;
  switch (index) {
    case SM_CXSCREEN: return primary.area.right - primary.area.left;
    case SM_CYSCREEN: return primary.area.bottom - primary.area.top;
    case SM_CXFULLSCREEN: return primary.work.right - primary.work.left;
    // 23 is the same height as SM_CYCAPTION in the table: on the default monitor 1080 - 40 - 23
    // gives 1017.
    case SM_CYFULLSCREEN: return primary.work.bottom - primary.work.top - 23;
    // A maximized window hangs its frame over each side of the work area: 1920 + 16 is 1936.
    case SM_CXMAXIMIZED: return primary.work.right - primary.work.left + 2 * frame;
    case SM_CYMAXIMIZED: return primary.work.bottom - primary.work.top + 2 * frame;
    // Measured across all monitors together; one default monitor gives 1920 + 16 + 4, or 1940.
    case SM_CXMAXTRACK: return v.right - v.left + 2 * frame + 4;
    case SM_CYMAXTRACK: return v.bottom - v.top + 2 * frame + 4;
    case SM_XVIRTUALSCREEN: return v.left;
    case SM_YVIRTUALSCREEN: return v.top;
    case SM_CXVIRTUALSCREEN: return v.right - v.left;
    case SM_CYVIRTUALSCREEN: return v.bottom - v.top;
    case SM_CMONITORS: return static_cast<int>(Monitors().size());
  }
  // Tells Metric that the index does not depend on the screen.
  return -1;
}

// From here on the name Metric means this function and hides the struct, so the loop needs auto or
// "struct Metric".
int Metric(int index, UINT dpi) {
  if (int s = Screen(index); s != -1) return s;
  for (const auto &m : kFixed) {
    if (m.index != index) continue;
    // Values of 0 and 1 are returned as they are, which keeps yes-or-no answers intact at a high
    // DPI.
    if (dpi == 96 || !Scales(index) || m.value <= 1) return m.value;
    // Adding 48, half of 96, rounds to nearest: 17 at 144 DPI is (2448 + 48) / 96, or 26.
    return (m.value * static_cast<int>(dpi) + 48) / 96;
  }
  // An unknown index gives 0 and sets no error.
  return 0;
}

// T fixes how many bytes are written, so it must match the type the action's caller expects; the
// type is named where a plain literal would give int.
template <class T>
BOOL Put(PVOID out, const T &value) {
  if (!out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *static_cast<T *>(out) = value;
  return TRUE;
}

}  // namespace

int SystemMetric(int index) { return Metric(index, SystemDpi()); }

}  // namespace qv::user

using namespace qv::user;

int GetSystemMetrics(int index) {
  // The swap state is live input state read under the lock, so it must be caught before the
  // table's fixed 0.
  if (index == SM_SWAPBUTTON) {
    Guard g(Lock());
    return Input().swapped ? 1 : 0;
  }
  return SystemMetric(index);
}

// A DPI of 0 counts as 96. Screen values ignore the argument.
int GetSystemMetricsForDpi(int index, UINT dpi) { return Metric(index, dpi ? dpi : 96); }

// The unnamed size and update-flag arguments are ignored, and no action that sets a value is
// handled.
BOOL SystemParametersInfoW(UINT action, UINT, PVOID pvParam, UINT) {
  switch (action) {
    case SPI_GETWORKAREA: return Put(pvParam, Monitors().front().work);
    case SPI_GETWHEELSCROLLLINES: return Put<UINT>(pvParam, 3);
    case SPI_GETWHEELSCROLLCHARS: return Put<UINT>(pvParam, 3);
    case SPI_GETKEYBOARDDELAY: return Put<int>(pvParam, 1);
    case SPI_GETKEYBOARDSPEED: return Put<DWORD>(pvParam, 31);
    case SPI_GETCARETWIDTH: return Put<DWORD>(pvParam, 1);
    case SPI_GETFOCUSBORDERWIDTH:
    case SPI_GETFOCUSBORDERHEIGHT: return Put<UINT>(pvParam, 1);
    case SPI_GETBORDER: return Put<int>(pvParam, 1);
    case SPI_GETMOUSEHOVERWIDTH:
    case SPI_GETMOUSEHOVERHEIGHT: return Put<UINT>(pvParam, 4);
    case SPI_GETMOUSEHOVERTIME: return Put<UINT>(pvParam, 400);
    case SPI_GETMENUSHOWDELAY: return Put<DWORD>(pvParam, 400);
    case SPI_GETDRAGFULLWINDOWS:
    case SPI_GETFONTSMOOTHING:
    case SPI_GETKEYBOARDCUES:
    case SPI_GETGRADIENTCAPTIONS:
    case SPI_GETHOTTRACKING:
    case SPI_GETICONTITLEWRAP:
      // Keyboard cues are the one setting of this group that is off.
      return Put<BOOL>(pvParam, action == SPI_GETKEYBOARDCUES ? FALSE : TRUE);
    case SPI_GETMENUANIMATION:
    case SPI_GETCOMBOBOXANIMATION:
    case SPI_GETLISTBOXSMOOTHSCROLLING:
    case SPI_GETMENUFADE:
    case SPI_GETSELECTIONFADE:
    case SPI_GETTOOLTIPANIMATION:
    case SPI_GETTOOLTIPFADE:
    case SPI_GETCURSORSHADOW:
    case SPI_GETCLIENTAREAANIMATION:
    case SPI_GETUIEFFECTS:
    case SPI_GETSCREENREADER:
    case SPI_GETSNAPTODEFBUTTON:
    case SPI_GETBEEP:
    case SPI_GETSHOWSOUNDS:
    case SPI_GETSCREENSAVEACTIVE:
    case SPI_GETSCREENSAVERRUNNING:
    case SPI_GETMENUDROPALIGNMENT:
    case SPI_GETACTIVEWINDOWTRACKING:
      return Put<BOOL>(pvParam, FALSE);
    case SPI_GETFONTSMOOTHINGTYPE: return Put<UINT>(pvParam, 2);
    case SPI_GETFONTSMOOTHINGCONTRAST: return Put<UINT>(pvParam, 1200);
    case SPI_GETMOUSESPEED: return Put<int>(pvParam, 10);
    case SPI_GETFOREGROUNDLOCKTIMEOUT: return Put<DWORD>(pvParam, 0);
    case SPI_GETNONCLIENTMETRICS:
    case SPI_GETICONTITLELOGFONT:
      return SystemFontParameters(action, pvParam);
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
