// X keysyms to virtual-key codes: letters and digits by their Latin character, the rest by table.
#include <X11/keysym.h>

#include "user/backend/x11.h"
#include <win32/vkeys.h>

namespace qv::user::backend {
namespace {

// One row of the table: the virtual key a keysym stands for, and the flag VirtualKeyOfKeysym hands
// back with it.
struct KeyEntry {
  unsigned long keysym;
  UINT vk;
  // Tells apart keys that share a virtual key: XK_Return and XK_KP_Enter both give VK_RETURN, but
  // only the keypad's is extended. For arrows, Home or Insert it is the other way round, and the
  // keypad's are the plain ones.
  bool extended;
};

// Several keysyms may name one key, since the keysym changes with Shift or the layout:
// XK_semicolon, XK_colon and XK_udiaeresis all give VK_OEM_1. The search stops at the first match,
// so a second row for the same keysym would have no effect.
constexpr KeyEntry kKeys[] = {
    {XK_BackSpace, VK_BACK, false},     {XK_Tab, VK_TAB, false},           {XK_ISO_Left_Tab, VK_TAB, false},
    {XK_Return, VK_RETURN, false},      {XK_Pause, VK_PAUSE, false},       {XK_Scroll_Lock, VK_SCROLL, false},
    {XK_Escape, VK_ESCAPE, false},      {XK_Delete, VK_DELETE, true},      {XK_Home, VK_HOME, true},
    {XK_Left, VK_LEFT, true},           {XK_Up, VK_UP, true},              {XK_Right, VK_RIGHT, true},
    {XK_Down, VK_DOWN, true},           {XK_Page_Up, VK_PRIOR, true},      {XK_Page_Down, VK_NEXT, true},
    {XK_End, VK_END, true},             {XK_Insert, VK_INSERT, true},      {XK_Menu, VK_APPS, true},
    {XK_Num_Lock, VK_NUMLOCK, true},    {XK_Caps_Lock, VK_CAPITAL, false}, {XK_Print, VK_SNAPSHOT, true},
    {XK_Shift_L, VK_SHIFT, false},      {XK_Shift_R, VK_SHIFT, false},     {XK_Control_L, VK_CONTROL, false},
    {XK_Control_R, VK_CONTROL, true},   {XK_Alt_L, VK_MENU, false},        {XK_Alt_R, VK_MENU, true},
    {XK_Meta_L, VK_MENU, false},        {XK_Super_L, VK_LWIN, true},       {XK_Super_R, VK_RWIN, true},
    {XK_space, VK_SPACE, false},  // AltGr (ISO_Level3_Shift) is no key of its own: it chooses text
    {XK_KP_Enter, VK_RETURN, true},     {XK_KP_Home, VK_HOME, false},      {XK_KP_Left, VK_LEFT, false},
    {XK_KP_Up, VK_UP, false},           {XK_KP_Right, VK_RIGHT, false},    {XK_KP_Down, VK_DOWN, false},
    {XK_KP_Page_Up, VK_PRIOR, false},   {XK_KP_Page_Down, VK_NEXT, false}, {XK_KP_End, VK_END, false},
    {XK_KP_Begin, VK_CLEAR, false},     {XK_KP_Insert, VK_INSERT, false},  {XK_KP_Delete, VK_DELETE, false},
    {XK_KP_Multiply, VK_MULTIPLY, false}, {XK_KP_Add, VK_ADD, false},      {XK_KP_Subtract, VK_SUBTRACT, false},
    {XK_KP_Decimal, VK_DECIMAL, false}, {XK_KP_Separator, VK_DECIMAL, false}, {XK_KP_Divide, VK_DIVIDE, true},
    {XK_semicolon, VK_OEM_1, false},    {XK_colon, VK_OEM_1, false},       {XK_equal, VK_OEM_PLUS, false},
    {XK_plus, VK_OEM_PLUS, false},      {XK_comma, VK_OEM_COMMA, false},   {XK_minus, VK_OEM_MINUS, false},
    {XK_period, VK_OEM_PERIOD, false},  {XK_slash, VK_OEM_2, false},       {XK_grave, VK_OEM_3, false},
    {XK_dead_grave, VK_OEM_3, false},   {XK_bracketleft, VK_OEM_4, false}, {XK_backslash, VK_OEM_5, false},
    {XK_bracketright, VK_OEM_6, false}, {XK_apostrophe, VK_OEM_7, false},  {XK_dead_acute, VK_OEM_7, false},
    {XK_less, VK_OEM_102, false},       {XK_numbersign, VK_OEM_2, false},  {XK_ssharp, VK_OEM_4, false},
    {XK_dead_circumflex, VK_OEM_5, false}, {XK_udiaeresis, VK_OEM_1, false}, {XK_odiaeresis, VK_OEM_3, false},
    {XK_adiaeresis, VK_OEM_7, false},
};

}  // namespace

// Tries the contiguous ranges by arithmetic first and then the table, so a table row for a keysym
// inside one of those ranges would never be reached. `extended` is written on every path and is
// true only when a table row says so.
UINT VirtualKeyOfKeysym(unsigned long keysym, bool &extended) {
  extended = false;
  // Both cases give the same key, because virtual keys for letters are the capital's code: XK_b
  // becomes 'A' + 1 = 'B'.
  if (keysym >= XK_a && keysym <= XK_z) return static_cast<UINT>('A' + (keysym - XK_a));
  // Keysyms of capitals and digits equal their Latin-1 codes, which are also the virtual-key
  // codes, so no offset is needed here or for the digits below.
  if (keysym >= XK_A && keysym <= XK_Z) return static_cast<UINT>(keysym);
  if (keysym >= XK_0 && keysym <= XK_9) return static_cast<UINT>(keysym);
  // Both sides number the function keys consecutively: XK_F5 gives VK_F1 + 4, which is VK_F5.
  if (keysym >= XK_F1 && keysym <= XK_F24) return static_cast<UINT>(VK_F1 + (keysym - XK_F1));
  // Keypad digits get codes of their own, apart from the digit row. With Num Lock off the same
  // keys send keysyms such as XK_KP_Home, which the table handles.
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return static_cast<UINT>(VK_NUMPAD0 + (keysym - XK_KP_0));
  for (const KeyEntry &k : kKeys)
    if (k.keysym == keysym) {
      extended = k.extended;
      return k.vk;
    }
  // No virtual key is known for this keysym; `extended` is still false.
  return 0;
}

}  // namespace qv::user::backend
