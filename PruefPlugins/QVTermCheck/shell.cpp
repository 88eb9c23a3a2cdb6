// HTML templates: a file beside the module first, else the module's resource.
#include "shell.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <win32/wstring.h>
#include "streams/resreader.h"

// Fetches a numbered HTML template as bytes. The overload without a folder derives the module's
// own folder and passes it on to this one, which falls back to the resource if no file opens
// there.
std::vector<BYTE> LoadHtmlTemplate(HMODULE module, const WCHAR *folder, int number) {
  if (folder && *folder) {
    char name[32];
    std::snprintf(name, sizeof name, "term_%i.htt", number);
    std::string path = qv::ToUtf8(folder);
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    path += name;
    std::ifstream in(path, std::ios::binary);
    if (in) return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::vector<BYTE> bytes;
  CResourceReader reader;
  if (!module || !reader.Load(module, MAKEINTRESOURCEW(number), MAKEINTRESOURCEW(23))) return bytes;
  bytes.resize(reader.Size() + 1);
  DWORD got = reader.Read(bytes.data(), reader.Size());
  // Cut to the bytes really read plus the closing 0: 90 read of 100 leave 91.
  bytes.resize(got + 1);
  bytes[got] = 0;
  return bytes;
}

std::vector<BYTE> LoadHtmlTemplate(HMODULE module, int number) {
  WCHAR path[1024];
  DWORD n = module ? GetModuleFileNameW(module, path, 1024) : 0;
  // 0 means no module or a failed call, 1024 a truncated path; both leave only the resource.
  if (!n || n >= 1024) return LoadHtmlTemplate(module, nullptr, number);
  while (n && path[n - 1] != u'/' && path[n - 1] != u'\\') --n;
  path[n] = 0;
  return LoadHtmlTemplate(module, path, number);
}
