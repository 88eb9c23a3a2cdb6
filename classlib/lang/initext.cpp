// The texts of a language's "resource.ini": section "string", keys are text numbers.
#include "lang/multilang.h"

#include <win32/profile.h>

namespace {
constexpr DWORD kFirstRoom = 256;
constexpr DWORD kRoomStep = 256;
// Translators write line breaks and tabs as escapes: a value is one line of the file.
WCHAR Unescaped(WCHAR c) {
  switch (c) {
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return c;  // '"', '\\' and anything else stand for themselves
  }
}

// Unescapes in place; the new length.
int Unescape(WCHAR *text, int n) {
  int out = 0;
  for (int i = 0; i < n; ++i) {
    if (text[i] != '\\') {
      text[out++] = text[i];
    } else if (i + 1 < n) {
      text[out++] = Unescaped(text[++i]);
    }
  }
  text[out] = 0;
  return out;
}
}  // namespace

void CIniText::SetPath(const WCHAR *folder, const WCHAR *name) {
  pool.Clear(false);
  path = g_emptyText;
  if (!folder || !*folder) return;
  String joined;
  int end = joined.PutText(0, folder, -1);
  if (end > 0 && folder[end - 1] != '\\' && folder[end - 1] != '/') end = joined.PutText(end, u"/", 1);
  joined.PutText(end, name, -1);
  path = pool.Add(joined.Text());
}

int CIniText::Read(UINT number, String &text) const {
  text.SetSize(0);
  text.PutText(0, g_emptyText, 0);
  if (!*path) return 0;
  WCHAR key[16];
  if (WcsFormat(key, 16, u"%u", number) < 0) return 0;
  DWORD room = kFirstRoom;
  DWORD n = 0;
  for (;;) {
    text.SetSize(room);
    n = GetPrivateProfileStringW(u"string", key, u"", text.Items(), room, path);
    // A value that fills the buffer up to its last two characters may have been cut.
    if (n + 2 < room) break;
    room += kRoomStep;
  }
  if (n == 0) return 0;
  return Unescape(text.Items(), static_cast<int>(n));
}
