// The exchange formats of the X11 backend: text and file lists between the clipboard's
// formats (CF_UNICODETEXT, CF_HDROP) and what other X programs offer (UTF-8 text, URI lists).
// Everything read here comes from other programs: sizes are bounded and only local
// file:// URIs become paths.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include <win32/types.h>

namespace qv::user::backend {

// At most this many bytes are taken from another program.
constexpr size_t kMaxForeignBytes = size_t{64} << 20;
// At most this many files from one list.
constexpr size_t kMaxForeignFiles = 65536;

// CF_UNICODETEXT bytes (UTF-16, up to the first null) as UTF-8 with LF line ends.
std::string Utf8OfClipboardText(const std::vector<BYTE> &unicode);
// UTF-8 text from another program as CF_UNICODETEXT bytes: CR LF line ends, a final null.
std::vector<BYTE> ClipboardTextOf(std::string_view utf8);
// Latin-1 (the STRING target) as UTF-8.
std::string Utf8OfLatin1(std::string_view latin1);

// The paths of a CF_HDROP block (wide or ANSI names).
std::vector<std::u16string> PathsOfDropFiles(const std::vector<BYTE> &block);
// A wide CF_HDROP block over the paths.
std::vector<BYTE> DropFilesOf(const std::vector<std::u16string> &paths);

// "file:///..." URIs, one per line ending in CR LF (text/uri-list).
std::string UriListOf(const std::vector<std::u16string> &paths);
// The local paths of a text/uri-list (or of the lines of x-special/gnome-copied-files after
// its first line): comments and other schemes are skipped, as are hosts other than
// "localhost" and `host`, and names with a null or without a leading '/'.
std::vector<std::u16string> PathsOfUriList(std::string_view list, std::string_view host);

}  // namespace qv::user::backend
