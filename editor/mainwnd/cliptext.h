// Plain text on the clipboard: the editor's copy of a text and its reading back.
#pragma once
#include <string>
#include <win32/com.h>

// Opens the clipboard (E_FAIL when it cannot), empties it and puts the text as CF_TEXT
// (converted to the system's code page, closed with a zero) and as CF_UNICODETEXT.
HRESULT PutClipboardText(const WCHAR *text, UINT length);
// CF_UNICODETEXT, else CF_TEXT (converted from the system's code page); E_FAIL when the
// clipboard cannot be opened or holds neither.
HRESULT GetClipboardText(std::u16string *text);
