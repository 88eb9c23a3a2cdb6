// A second process for the clipboard tests: "put TEXT" places UTF-8 text on the clipboard
// as CF_UNICODETEXT; "get" prints the clipboard's CF_TEXT.
#include <cstdio>
#include <cstring>
#include <string>

#include <win32/win32.h>

namespace {

int Put(const char *utf8) {
  std::u16string text = qv::FromUtf8(utf8);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(WCHAR));
  if (!h) return 2;
  std::memcpy(GlobalLock(h), text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  GlobalUnlock(h);
  if (!OpenClipboard(nullptr)) return 3;
  EmptyClipboard();
  bool ok = SetClipboardData(CF_UNICODETEXT, h) != nullptr;
  CloseClipboard();
  return ok ? 0 : 4;
}

int Get() {
  if (!OpenClipboard(nullptr)) return 3;
  HANDLE h = GetClipboardData(CF_TEXT);
  if (h) std::fputs(static_cast<const char *>(GlobalLock(h)), stdout);
  CloseClipboard();
  return h ? 0 : 4;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 3 && std::strcmp(argv[1], "put") == 0) return Put(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "get") == 0) return Get();
  return 1;
}
