// The command-state text of a rich-edit control: streamed out of the control, so that a
// text of any length arrives whole (the window-text read stops at the control's limit).
#include <cstring>
#include <win32/richedit.h>
#include "windows/cmdui.h"

DWORD CALLBACK CmdUI::AppendStreamText(DWORD_PTR cookie, LPBYTE bytes, LONG count, LONG *done) {
  auto *record = reinterpret_cast<CmdUI *>(cookie);
  if (done) *done = 0;
  if (!record || !bytes || count <= 0) return 0;
  // A last odd byte is no character: it is left to the control, which then stops.
  UINT characters = static_cast<UINT>(count) / 2;
  UINT length = record->stored ? record->stored - 1 : 0;
  WCHAR *room = record->Room(length + characters + 1);
  std::memcpy(room + length, bytes, static_cast<size_t>(characters) * sizeof(WCHAR));
  room[length + characters] = 0;
  record->stored = length + characters + 1;
  if (done) *done = static_cast<LONG>(characters * 2);
  return 0;
}

const WCHAR *CmdUI::StreamRichText() {
  Room(1)[0] = 0;
  stored = 0;
  EDITSTREAM stream{};
  stream.dwCookie = reinterpret_cast<DWORD_PTR>(this);
  stream.pfnCallback = &CmdUI::AppendStreamText;
  SendMessageW(hwnd, EM_STREAMOUT, SF_TEXT | SF_UNICODE, reinterpret_cast<LPARAM>(&stream));
  return text;
}
