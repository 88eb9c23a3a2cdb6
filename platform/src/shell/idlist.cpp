// Item ID lists: one item per path component, the marker 0x5146 then the name in UTF-16;
// the empty list is the desktop. Lists are task memory.
#include "shell/idlist.h"

#include <cstring>
#include <new>

#include <win32/com.h>
#include <win32/shfolder.h>

namespace qv::shell {
namespace {

// Converts between paths and item ID lists, which are runs of items that each start with their own
// size in bytes and end with a size of 0. Going in, Normalize cleans a path, Components cuts it up
// and MakeList packs the names; PathOf walks the items back into a path. The list functions after
// them work on sizes alone and so do not look at the marker. Lists made here come from
// CoTaskMemAlloc and are released with ILFree.
constexpr USHORT kMarker = 0x5146;  // "QF"
constexpr size_t kHead = 4;         // size and marker

// Copied rather than read through a pointer, because an item of odd size would leave the next one
// unaligned.
USHORT SizeAt(const BYTE *p) {
  USHORT cb;
  std::memcpy(&cb, p, 2);
  return cb;
}

}  // namespace

// Works on the text alone: "/a/./b/../c\d" gives "/a/c/d", and ".." at the root stays there. A
// path that does not start with a separator gives an empty text, which callers take as failure.
std::u16string Normalize(std::u16string_view path) {
  if (path.empty() || (path[0] != u'/' && path[0] != u'\\')) return {};
  std::vector<std::u16string> parts;
  std::u16string part;
  auto flush = [&] {
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    part.clear();
  };
  for (char16_t c : path) {
    if (c == u'/' || c == u'\\') flush();
    else part += c;
  }
  // The last part has no separator after it to trigger this.
  flush();
  std::u16string out;
  for (const std::u16string &p : parts) out += u"/" + p;
  return out.empty() ? u"/" : out;
}

std::vector<std::u16string> Components(const std::u16string &path) {
  std::vector<std::u16string> out;
  // Expects the output of Normalize and skips its leading slash; "/" alone gives no components.
  size_t at = 1;
  while (at < path.size()) {
    size_t end = path.find(u'/', at);
    if (end == std::u16string::npos) end = path.size();
    out.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

PIDLIST_ABSOLUTE MakeList(const std::vector<std::u16string> &components) {
  // The 2 is for the closing zero: "a" and "bc" need 2 + 6 + 8 = 16 bytes.
  size_t total = 2;
  for (const std::u16string &c : components) {
    // An item's size must fit 16 bits, so a name may have at most 32765 characters.
    if (c.size() > (0xFFFF - kHead) / 2) return nullptr;
    total += kHead + c.size() * 2;
  }
  auto *p = static_cast<BYTE *>(CoTaskMemAlloc(total));
  if (!p) return nullptr;
  BYTE *at = p;
  for (const std::u16string &c : components) {
    auto cb = static_cast<USHORT>(kHead + c.size() * 2);
    std::memcpy(at, &cb, 2);
    std::memcpy(at + 2, &kMarker, 2);
    std::memcpy(at + kHead, c.data(), c.size() * 2);
    at += cb;
  }
  std::memset(at, 0, 2);
  return reinterpret_cast<PIDLIST_ABSOLUTE>(p);
}

bool PathOf(PCIDLIST_ABSOLUTE idl, std::u16string &path) {
  if (!idl) return false;
  const auto *p = reinterpret_cast<const BYTE *>(idl);
  path.clear();
  for (USHORT cb; (cb = SizeAt(p)) != 0; p += cb) {
    USHORT marker;
    std::memcpy(&marker, p + 2, 2);
    // An item of another maker, or one whose name is not whole UTF-16 units, fails the whole list;
    // `path` may then hold the part already built.
    if (cb < kHead || marker != kMarker || (cb - kHead) % 2) return false;
    std::u16string name((cb - kHead) / 2, u'\0');
    std::memcpy(name.data(), p + kHead, cb - kHead);
    path += u"/" + name;
  }
  if (!path.empty()) return true;
  char16_t desktop[MAX_PATH];
  // The flag asks for the desktop's path without checking that the folder exists.
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY | CSIDL_FLAG_DONT_VERIFY, nullptr, 0, desktop)))
    return false;
  path = desktop;
  return true;
}

bool Exists(const std::u16string &path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsFolder(const std::u16string &path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
  // as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::u16string Parent(const std::u16string &path) {
  size_t slash = path.rfind(u'/');
  // "/a/b" gives "/a"; "/a" and "/" both give "/".
  return slash == 0 || slash == std::u16string::npos ? u"/" : path.substr(0, slash);
}

std::u16string LastName(const std::u16string &path) {
  size_t slash = path.rfind(u'/');
  return path == u"/" || slash == std::u16string::npos ? path : path.substr(slash + 1);
}

}  // namespace qv::shell

using namespace qv::shell;

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE idl, LPWSTR path) {
  if (!path) return FALSE;
  path[0] = 0;
  try {
    std::u16string p;
    // One place is kept for the closing null, and a longer path fails instead of being cut.
    if (!PathOf(idl, p) || p.size() >= MAX_PATH) return FALSE;
    std::memcpy(path, p.c_str(), (p.size() + 1) * sizeof(WCHAR));
    return TRUE;
  } catch (const std::bad_alloc &) {
    return FALSE;
  }
}

PIDLIST_ABSOLUTE ILCreateFromPathW(LPCWSTR path) {
  if (!path) return nullptr;
  try {
    std::u16string p = Normalize(path);
    if (p.empty() || !Exists(p)) return nullptr;
    return MakeList(Components(p));
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

HRESULT SHGetSpecialFolderLocation(HWND owner, int folder, PIDLIST_ABSOLUTE *idl) {
  if (!idl) return E_INVALIDARG;
  *idl = nullptr;
  // The desktop is the empty list and needs no path; other folders go by way of theirs.
  if (folder == CSIDL_DESKTOP) {
    *idl = MakeList({});
    return *idl ? S_OK : E_OUTOFMEMORY;
  }
  char16_t path[MAX_PATH];
  HRESULT hr = SHGetFolderPathW(owner, folder, nullptr, SHGFP_TYPE_CURRENT, path);
  if (FAILED(hr)) return hr;
  *idl = ILCreateFromPathW(path);
  return *idl ? S_OK : E_OUTOFMEMORY;
}

HRESULT SHGetMalloc(IMalloc **malloc) { return CoGetMalloc(MEMCTX_TASK, malloc); }

void ILFree(PIDLIST_RELATIVE idl) { CoTaskMemFree(idl); }

UINT ILGetSize(PCUIDLIST_RELATIVE idl) {
  if (!idl) return 0;
  const auto *p = reinterpret_cast<const BYTE *>(idl);
  UINT size = 2;
  // `size` counts the closing 2 bytes from the start, so the next item lies at size - 2: items of
  // 6 and 8 bytes take it from 2 to 8 to 16.
  for (USHORT cb; (cb = SizeAt(p + size - 2)) != 0;) size += cb;
  return size;
}

PIDLIST_RELATIVE ILClone(PCUIDLIST_RELATIVE idl) {
  if (!idl) return nullptr;
  UINT size = ILGetSize(idl);
  void *copy = CoTaskMemAlloc(size);
  if (copy) std::memcpy(copy, idl, size);
  return static_cast<PIDLIST_RELATIVE>(copy);
}

PIDLIST_ABSOLUTE ILCombine(PCIDLIST_ABSOLUTE first, PCUIDLIST_RELATIVE second) {
  if (!first && !second) return nullptr;
  // The first list gives up its closing zero and the second brings its own: 8 and 10 bytes make
  // 16. Without a second list, b is 2 for a zero written here.
  UINT a = first ? ILGetSize(first) - 2 : 0, b = second ? ILGetSize(second) : 2;
  auto *p = static_cast<BYTE *>(CoTaskMemAlloc(a + b));
  if (!p) return nullptr;
  if (a) std::memcpy(p, first, a);
  if (second) std::memcpy(p + a, second, b);
  else std::memset(p + a, 0, 2);
  return reinterpret_cast<PIDLIST_ABSOLUTE>(p);
}

// The result points into the given list, so it must not be freed and lasts no longer than the
// list. For an empty list it is the closing zero.
PUITEMID_CHILD ILFindLastID(PCUIDLIST_RELATIVE idl) {
  if (!idl) return nullptr;
  auto *p = reinterpret_cast<BYTE *>(const_cast<ITEMIDLIST *>(idl));
  BYTE *last = p;
  for (USHORT cb; (cb = SizeAt(p)) != 0; p += cb) last = p;
  return reinterpret_cast<PUITEMID_CHILD>(last);
}
