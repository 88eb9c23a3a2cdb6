// The keyboard layout (US) and the characters of VK_PACKET input.
#pragma once
#include <win32/user.h>

namespace qv::user {

char16_t CharForKey(UINT vk, const BYTE *keys);
SHORT KeyForChar(char16_t ch);
UINT ScanCodeOf(UINT vk);
bool IsExtendedKey(UINT vk);
// The extra information of a key whose characters a display's input method delivers as
// VK_PACKET input: TranslateMessage makes no character of it.
constexpr ULONG_PTR kKeyTextFromDisplay = 0x51560054;
// Characters of KEYEVENTF_UNICODE input, in the order their WM_KEYDOWN messages were taken.
void PushPacketChar(char16_t ch);
char16_t TakePacketChar();

}  // namespace qv::user
