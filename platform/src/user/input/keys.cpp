// The keyboard: a US layout for characters and key names, key state, TranslateMessage.
#include <cstring>

#include "user/input/state.h"
#include "user/input/keyboard.h"
#include <win32/error.h>
#include <win32/userinput.h>

namespace qv::user {
namespace {

// Answers key questions from fixed US tables and the shared InputState: which character, scan code
// or name a key has, and whether it is down or toggled. CharForKey and KeyForChar read the same
// two character tables in opposite directions, so a change to a table affects both. MapVirtualKeyW
// likewise inverts ScanCodeOf by search. TranslateMessage joins the two halves, feeding the key
// state of the messages taken so far to CharForKey and posting the resulting character. State is
// read and written under Lock().
struct OemKey {
  BYTE vk;
  char16_t plain, shifted;
};
constexpr OemKey kOem[] = {{VK_OEM_1, u';', u':'},      {VK_OEM_PLUS, u'=', u'+'},  {VK_OEM_COMMA, u',', u'<'},
                           {VK_OEM_MINUS, u'-', u'_'},  {VK_OEM_PERIOD, u'.', u'>'}, {VK_OEM_2, u'/', u'?'},
                           {VK_OEM_3, u'`', u'~'},      {VK_OEM_4, u'[', u'{'},      {VK_OEM_5, u'\\', u'|'},
                           {VK_OEM_6, u']', u'}'},      {VK_OEM_7, u'\'', u'"'},     {VK_SPACE, u' ', u' '}};
// Indexed by the digit itself, so 0 comes first: Shift+0 gives ')' and Shift+1 gives '!'.
constexpr char16_t kShiftedDigits[] = u")!@#$%^&*(";

// A null array means that no key is down. Bit 0x80 is the down state; bit 1 is the toggle.
bool Down(const BYTE *keys, int vk) { return keys && (keys[vk] & 0x80); }

}  // namespace

// Returns 0 when the key makes no character. Ctrl counts only without Alt, so Ctrl+Alt falls
// through to the ordinary characters.
char16_t CharForKey(UINT vk, const BYTE *keys) {
  bool shift = Down(keys, VK_SHIFT), ctrl = Down(keys, VK_CONTROL), alt = Down(keys, VK_MENU);
  bool caps = keys && (keys[VK_CAPITAL] & 1);
  if (vk >= 'A' && vk <= 'Z') {
    // Ctrl+C: 0x43 - 0x41 + 1 gives control character 3.
    if (ctrl && !alt) return static_cast<char16_t>(vk - 'A' + 1);
    // Shift and Caps Lock cancel each other: with both on, the letter is lower case.
    return static_cast<char16_t>((shift != caps) ? vk : vk + 32);
  }
  // This must come before the digits and punctuation, or Ctrl+1 would type '1'.
  if (ctrl && !alt) {
    if (vk == VK_RETURN) return u'\n';
    if (vk == VK_BACK) return 0x7F;
    if (vk == VK_OEM_4) return 0x1B;
    return 0;
  }
  if (vk >= '0' && vk <= '9') return shift ? kShiftedDigits[vk - '0'] : static_cast<char16_t>(vk);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<char16_t>(u'0' + (vk - VK_NUMPAD0));
  switch (vk) {
    case VK_RETURN: return u'\r';
    case VK_BACK: return 8;
    case VK_TAB: return u'\t';
    case VK_ESCAPE: return 0x1B;
    case VK_MULTIPLY: return u'*';
    case VK_ADD: return u'+';
    case VK_SUBTRACT: return u'-';
    case VK_DECIMAL: return u'.';
    case VK_DIVIDE: return u'/';
  }
  for (const OemKey &k : kOem)
    if (k.vk == vk) return shift ? k.shifted : k.plain;
  return 0;
}

// The low byte is the virtual key and the high byte the modifiers: 1 for Shift, 2 for Ctrl. So 'a'
// gives 0x41, 'A' gives 0x141, and -1 means that no key makes the character. '*' is found as
// Shift+8, 0x138, and not as the keypad key.
SHORT KeyForChar(char16_t ch) {
  if (ch >= u'a' && ch <= u'z') return static_cast<SHORT>(ch - 32);
  if (ch >= u'A' && ch <= u'Z') return static_cast<SHORT>(0x100 | ch);
  if (ch >= u'0' && ch <= u'9') return static_cast<SHORT>(ch);
  for (int d = 0; d < 10; ++d)
    if (kShiftedDigits[d] == ch) return static_cast<SHORT>(0x100 | ('0' + d));
  switch (ch) {
    case u'\r': return VK_RETURN;
    // The reverse of Ctrl+Enter in CharForKey.
    case u'\n': return 0x200 | VK_RETURN;
    case u'\t': return VK_TAB;
    case 8: return VK_BACK;
    case 0x1B: return VK_ESCAPE;
  }
  // Space has the same character in both columns; testing the plain one first reports it without
  // Shift.
  for (const OemKey &k : kOem) {
    if (k.plain == ch) return k.vk;
    if (k.shifted == ch) return static_cast<SHORT>(0x100 | k.vk);
  }
  return -1;
}

// Returns 0 for keys that have no entry. Left and right Ctrl share a code, as do left and right
// Alt; IsExtendedKey tells them apart.
UINT ScanCodeOf(UINT vk) {
  static const BYTE kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (vk >= 'A' && vk <= 'Z') return kLetters[vk - 'A'];
  // '5' gives 0x02 + 4 = 0x06. Zero follows 9 on the keyboard, so it has its own line below.
  if (vk >= '1' && vk <= '9') return 0x02 + (vk - '1');
  if (vk == '0') return 0x0B;
  if (vk >= VK_F1 && vk <= VK_F10) return 0x3B + (vk - VK_F1);
  switch (vk) {
    case VK_ESCAPE: return 0x01;
    case VK_BACK: return 0x0E;
    case VK_TAB: return 0x0F;
    case VK_RETURN: return 0x1C;
    case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL: return 0x1D;
    case VK_SHIFT: case VK_LSHIFT: return 0x2A;
    case VK_RSHIFT: return 0x36;
    case VK_MENU: case VK_LMENU: case VK_RMENU: return 0x38;
    case VK_SPACE: return 0x39;
    case VK_CAPITAL: return 0x3A;
    case VK_F11: return 0x57;
    case VK_F12: return 0x58;
    case VK_HOME: return 0x47;
    case VK_UP: return 0x48;
    case VK_PRIOR: return 0x49;
    case VK_LEFT: return 0x4B;
    case VK_RIGHT: return 0x4D;
    case VK_END: return 0x4F;
    case VK_DOWN: return 0x50;
    case VK_NEXT: return 0x51;
    case VK_INSERT: return 0x52;
    case VK_DELETE: return 0x53;
  }
  return 0;
}

bool IsExtendedKey(UINT vk) {
  switch (vk) {
    case VK_RCONTROL: case VK_RMENU: case VK_INSERT: case VK_DELETE: case VK_HOME: case VK_END:
    case VK_PRIOR: case VK_NEXT: case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: case VK_DIVIDE:
      return true;
  }
  return false;
}

}  // namespace qv::user

using namespace qv::user;

// Reads threadKeys, which change as messages are taken, so the answer fits the message being
// handled, not the keyboard at this instant.
SHORT GetKeyState(int virtualKey) {
  Guard g(Lock());
  BYTE k = Input().threadKeys[virtualKey & 0xFF];
  // 0xFF80 makes the result negative while the key is down; a key both down and toggled gives
  // 0xFF81.
  return static_cast<SHORT>(((k & 0x80) ? 0xFF80 : 0) | (k & 1));
}

SHORT GetAsyncKeyState(int virtualKey) {
  Guard g(Lock());
  InputState &in = Input();
  int vk = virtualKey & 0xFF;
  SHORT r = static_cast<SHORT>(((in.asyncKeys[vk] & 0x80) ? 0x8000 : 0) | (in.asyncPressedSince[vk] ? 1 : 0));
  // Reading uses up the pressed mark: a second call without a new press returns a clear low bit.
  in.asyncPressedSince[vk] = 0;
  return r;
}

BOOL GetKeyboardState(PBYTE keys) {
  if (!keys) return FALSE;
  Guard g(Lock());
  std::memcpy(keys, Input().threadKeys, 256);
  return TRUE;
}

// Replaces threadKeys only, so GetKeyState and TranslateMessage see the change and
// GetAsyncKeyState does not. The caller must supply 256 bytes.
BOOL SetKeyboardState(PBYTE keys) {
  if (!keys) return FALSE;
  Guard g(Lock());
  std::memcpy(Input().threadKeys, keys, 256);
  return TRUE;
}

UINT MapVirtualKeyW(UINT code, UINT mapType) {
  switch (mapType) {
    case 0:  // MAPVK_VK_TO_VSC
    case 4:  // MAPVK_VK_TO_VSC_EX
      return ScanCodeOf(code);
    case 1:  // MAPVK_VSC_TO_VK
    case 3:  // MAPVK_VSC_TO_VK_EX
      // The lowest matching key wins, so a code shared by a generic key and its left or right form
      // yields the generic one: 0x1D gives VK_CONTROL.
      for (UINT vk = 1; vk < 256; ++vk)
        if (ScanCodeOf(vk) == code) return vk;
      return 0;
    case 2:  // MAPVK_VK_TO_CHAR
      // Letters are answered in upper case here because CharForKey without modifiers would return
      // lower case.
      if (code >= 'A' && code <= 'Z') return code;
      return CharForKey(code, nullptr);
  }
  return 0;
}

SHORT VkKeyScanW(WCHAR ch) { return KeyForChar(ch); }

// Returns 1 or 0 and writes one character at most; the terminator is added only if the buffer has
// room for it.
int ToUnicode(UINT virtualKey, UINT, const BYTE *keyState, LPWSTR buffer, int size, UINT) {
  char16_t ch = CharForKey(virtualKey, keyState);
  if (!ch || !buffer || size < 1) return 0;
  buffer[0] = ch;
  if (size > 1) buffer[1] = 0;
  return 1;
}

int GetKeyNameTextW(LONG lParam, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Bits 16 to 23 of a key message's lParam hold the scan code.
  UINT scan = (static_cast<DWORD>(lParam) >> 16) & 0xFF;
  UINT vk = MapVirtualKeyW(scan, 1);
  std::u16string name;
  // For function keys the tens digit appears from F10 on: F10 has offset 9, giving "1" and 10 % 10
  // = 0.
  if (vk >= 'A' && vk <= 'Z') name = std::u16string(1, static_cast<char16_t>(vk));
  else if (vk >= '0' && vk <= '9') name = std::u16string(1, static_cast<char16_t>(vk));
  else if (vk >= VK_F1 && vk <= VK_F12) name = u"F" + std::u16string(vk - VK_F1 >= 9 ? u"1" : u"") +
                                                 std::u16string(1, static_cast<char16_t>(u'0' + (vk - VK_F1 + 1) % 10));
  else {
    struct Named { UINT vk; const char16_t *text; };
    static const Named kNames[] = {{VK_ESCAPE, u"Esc"}, {VK_BACK, u"Backspace"}, {VK_TAB, u"Tab"},
                                   {VK_RETURN, u"Enter"}, {VK_CONTROL, u"Ctrl"}, {VK_SHIFT, u"Shift"},
                                   {VK_MENU, u"Alt"}, {VK_SPACE, u"Space"}, {VK_CAPITAL, u"Caps Lock"},
                                   {VK_HOME, u"Home"}, {VK_END, u"End"}, {VK_PRIOR, u"Page Up"},
                                   {VK_NEXT, u"Page Down"}, {VK_INSERT, u"Insert"}, {VK_DELETE, u"Delete"},
                                   {VK_LEFT, u"Left"}, {VK_RIGHT, u"Right"}, {VK_UP, u"Up"}, {VK_DOWN, u"Down"}};
    for (const Named &n : kNames)
      if (n.vk == vk || (n.vk == VK_CONTROL && vk == VK_LCONTROL) || (n.vk == VK_SHIFT && vk == VK_LSHIFT) ||
          (n.vk == VK_MENU && vk == VK_LMENU))
        name = n.text;
  }
  // One place is kept for the terminator: with size 4, "Enter" becomes "Ent" and 3 is returned.
  size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, name.data(), n * sizeof(WCHAR));
  buffer[n] = 0;
  return static_cast<int>(n);
}

HKL GetKeyboardLayout(DWORD) { return reinterpret_cast<HKL>(static_cast<uintptr_t>(0x04090409)); }

BOOL TranslateMessage(const MSG *msg) {
  if (!msg) return FALSE;
  bool sys = msg->message == WM_SYSKEYDOWN;
  if (msg->message != WM_KEYDOWN && !sys) return FALSE;
  char16_t ch;
  if (msg->wParam == VK_PACKET) {
    // Each packet key-down takes one character off the front, so translating the same message
    // twice would use up the next key's character.
    ch = TakePacketChar();
  } else if (static_cast<ULONG_PTR>(GetMessageExtraInfo()) == kKeyTextFromDisplay) {
    // The text arrives separately, so a character made here would be typed twice.
    return FALSE;
  } else {
    // The state as of this message matters: if Shift has been released since but that release is
    // still queued, the letter stays upper case.
    BYTE keys[256];
    GetKeyboardState(keys);
    ch = CharForKey(static_cast<UINT>(msg->wParam), keys);
  }
  if (!ch) return FALSE;
  PostMessageW(msg->hwnd, sys ? WM_SYSCHAR : WM_CHAR, ch, msg->lParam);
  return TRUE;
}
