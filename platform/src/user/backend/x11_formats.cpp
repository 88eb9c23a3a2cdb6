/*
 * Converts text and file lists in both directions between the clipboard's byte blocks
 * (low-byte-first UTF-16, DROPFILES) and the UTF-8, Latin-1 and URI text of X programs. The
 * functions share no state: each reads a complete buffer and returns a new one, so they can be
 * called in any order. Text goes through ToUtf8 or FromUtf8, and its line ends are adjusted while
 * it is UTF-16. File lists pass through a vector of paths, and on the URI side an entry that is no
 * absolute path is dropped without failing the rest.
 */
#include "user/backend/x11_formats.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <win32/shellapi.h>
#include <win32/wstring.h>

namespace qv::user::backend {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decodes; false on a bad escape or a null, plain or encoded.
bool Decode(std::string_view in, std::string &out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '\0') return false;
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    // An escape needs two more characters. For "%4", i + 2 equals the size, so it fails here
    // before anything past the end is read.
    if (i + 2 >= in.size()) return false;
    int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
    // HexValue answers -1 for a non-digit, and "%00" is refused as an encoded null. "%2F" gives 2
    // * 16 + 15 = 47, a '/'.
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

// '/' counts as unreserved so that UriListOf keeps path separators plain; each byte of a
// multi-byte UTF-8 character is escaped.
bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~' || c == '/';
}

}  // namespace

std::string Utf8OfClipboardText(const std::vector<BYTE> &unicode) {
  std::u16string text;
  // Stopping at i + 1 leaves an odd last byte unread.
  for (size_t i = 0; i + 1 < unicode.size(); i += 2) {
    char16_t c = static_cast<char16_t>(unicode[i] | (unicode[i + 1] << 8));
    if (c == 0) break;
    // A CR is dropped only before a complete LF unit; a lone CR stays. The high byte is compared
    // too, because U+010A has the same low byte as LF.
    if (c == u'\r' && i + 3 < unicode.size() && unicode[i + 2] == '\n' && unicode[i + 3] == 0) continue;
    text += c;
  }
  return ToUtf8(text);
}

std::vector<BYTE> ClipboardTextOf(std::string_view utf8) {
  // Without a null, find answers npos and min turns that into the full length.
  std::u16string text = FromUtf8(utf8.substr(0, std::min(utf8.size(), utf8.find('\0'))));
  std::vector<BYTE> out;
  out.reserve(text.size() * 2 + 2);
  auto put = [&](char16_t c) {
    out.push_back(static_cast<BYTE>(c & 0xFF));
    out.push_back(static_cast<BYTE>(c >> 8));
  };
  for (size_t i = 0; i < text.size(); ++i) {
    // An LF that already follows a CR gets no second one: "a\nb\r\nc" becomes "a\r\nb\r\nc".
    if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) put(u'\r');
    put(text[i]);
  }
  put(0);
  return out;
}

std::string Utf8OfLatin1(std::string_view latin1) {
  std::string out;
  for (char ch : latin1) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Latin-1 codes are the first 256 Unicode code points, so two bytes are enough: 0xE9 becomes
      // 0xC3 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::vector<std::u16string> PathsOfDropFiles(const std::vector<BYTE> &block) {
  std::vector<std::u16string> paths;
  DROPFILES head;
  if (block.size() < sizeof head) return paths;
  std::memcpy(&head, block.data(), sizeof head);
  // The names start at this offset from the block's start. An offset past the end skips the loops
  // and yields no paths.
  size_t at = head.pFiles;
  if (head.fWide) {
    for (std::u16string name; at + 2 <= block.size(); at += 2) {
      char16_t c = static_cast<char16_t>(block[at] | (block[at + 1] << 8));
      // A null with no name before it ends the list. A name still unfinished when the block ends
      // is not added.
      if (c == 0 && name.empty()) break;
      if (c == 0) paths.push_back(std::exchange(name, {}));
      else name += c;
    }
  } else {
    for (std::string name; at < block.size(); ++at) {
      char c = static_cast<char>(block[at]);
      if (c == 0 && name.empty()) break;
      if (c == 0) paths.push_back(FromUtf8(std::exchange(name, {})));
      else name += c;
    }
  }
  return paths;
}

std::vector<BYTE> DropFilesOf(const std::vector<std::u16string> &paths) {
  DROPFILES head{};
  head.pFiles = sizeof head;
  head.fWide = TRUE;
  std::vector<BYTE> out(sizeof head);
  std::memcpy(out.data(), &head, sizeof head);
  auto put = [&](char16_t c) {
    out.push_back(static_cast<BYTE>(c & 0xFF));
    out.push_back(static_cast<BYTE>(c >> 8));
  };
  for (const std::u16string &p : paths) {
    for (char16_t c : p) put(c);
    put(0);
  }
  // This second null ends the list; with no paths it is the only unit after the header.
  put(0);
  return out;
}

std::string UriListOf(const std::vector<std::u16string> &paths) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const std::u16string &p : paths) {
    std::string utf8 = ToUtf8(p);
    if (utf8.empty() || utf8[0] != '/') continue;
    out += "file://";
    for (char ch : utf8) {
      auto c = static_cast<unsigned char>(ch);
      if (Unreserved(c)) {
        out += static_cast<char>(c);
      } else {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
    out += "\r\n";
  }
  return out;
}

std::vector<std::u16string> PathsOfUriList(std::string_view list, std::string_view host) {
  std::vector<std::u16string> paths;
  size_t at = 0;
  while (at < list.size() && paths.size() < kMaxForeignFiles) {
    size_t end = list.find('\n', at);
    std::string_view line = list.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    // Advanced before the checks below, so that their continue moves on to the next line. The last
    // line needs no line feed.
    at = end == std::string_view::npos ? list.size() : end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    constexpr std::string_view kScheme = "file://";
    if (line.size() <= kScheme.size() || line.substr(0, kScheme.size()) != kScheme) continue;
    std::string_view rest = line.substr(kScheme.size());
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos) continue;
    std::string_view authority = rest.substr(0, slash);
    if (!authority.empty() && authority != "localhost" && authority != host) continue;
    std::string path;
    if (!Decode(rest.substr(slash), path) || path.empty() || path[0] != '/') continue;
    paths.push_back(FromUtf8(path));
  }
  return paths;
}

}  // namespace qv::user::backend
