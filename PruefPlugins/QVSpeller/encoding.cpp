// Encoding names, conversions and dictionary paths of the spell check.
#include "encoding.h"

#include <cstring>
#include <vector>
#include <win32/nls.h>

namespace {
// Looks up encoding names and Windows code pages in one constant table, converts text through the
// Win32 calls and builds dictionary paths purely as strings, without touching the disk. The append
// functions rest on the two converters, which give an empty string for null, empty or failing
// input; then only the terminator is written and the index comes back unchanged. No function keeps
// state between calls.
const struct {
  const char *name;
  UINT codePage;
} kEncodings[] = {
    {"GBK", 936},           {"JOHAB", 1361},        {"ASCII", 20127},       {"KOI8-R", 20866},
    {"GB2312", 20936},      {"KOI8-RU", 21866},     {"KOI8-U", 21866},      {"ISO8859-1", 28591},
    {"ISO8859-2", 28592},   {"ISO8859-3", 28593},   {"ISO8859-4", 28594},   {"ISO8859-5", 28595},
    {"ISO8859-6", 28596},   {"ISO8859-7", 28597},   {"ISO8859-8", 28598},   {"ISO8859-9", 28599},
    {"ISO8859-10", 28600},  {"ISO8859-13", 28603},  {"ISO8859-14", 28604},  {"ISO8859-15", 28605},
    {"EUC-JP", 51932},      {"EUC-KR", 51949},      {"EUC-TW", 51950},      {"GB18030", 54936},
    {"UTF-8", 65001},       {"microsoft-cp1251", 1251}, {"ISCII-DEVANAGARI", 57002},
};

bool IsSeparator(WCHAR c) { return c == u'\\' || c == u'/'; }
}  // namespace

UINT EncodingToCodePage(const char *name, int length, UINT defaultCodePage) {
  if (!name) return defaultCodePage;
  size_t n = length < 0 ? std::strlen(name) : static_cast<size_t>(length);
  // Lengths must agree before the bytes are compared, so a prefix does not match: "KOI8-RU" with
  // length 6 finds the row KOI8-R.
  for (const auto &row : kEncodings)
    if (std::strlen(row.name) == n && std::memcmp(row.name, name, n) == 0) return row.codePage;
  return defaultCodePage;
}

UINT CodePageFromEncoding(const char *name, int *known) {
  // No row has code page 0, so 0 can stand for "not found" here.
  UINT codePage = EncodingToCodePage(name, -1, 0);
  if (known) *known = codePage ? 1 : 0;
  return codePage ? codePage : 65001;
}

const char *CodePageToEncoding(UINT codePage) {
  // Two rows share 21866 and KOI8-RU comes first, so the loop would return that name.
  if (codePage == 21866) return "KOI8-U";
  if (codePage == 20936 || codePage == 51936) return "GB2312";
  for (const auto &row : kEncodings)
    if (row.codePage == codePage) return row.name;
  return "";
}

std::string WideToMultiByte(UINT codePage, const WCHAR *text, int count) {
  if (!text || count <= 0) return {};
  // The first call only measures. With an explicit count instead of -1 the result includes no
  // terminator.
  int n = WideCharToMultiByte(codePage, 0, text, count, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, text, count, out.data(), n, nullptr, nullptr);
  return out;
}

std::u16string MultiByteToWide(UINT codePage, const char *text, int count) {
  if (!text || count <= 0) return {};
  int n = MultiByteToWideChar(codePage, 0, text, count, nullptr, 0);
  if (n <= 0) return {};
  std::u16string out(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(codePage, 0, text, count, out.data(), n);
  return out;
}

UINT AppendMultiByte(UINT codePage, const WCHAR *text, int count, tArr<char> &bytes, UINT index) {
  std::string converted = WideToMultiByte(codePage, text, count);
  UINT end = index + static_cast<UINT>(converted.size());
  // Two elements past the end are required, one of them for the zero. With index 10 and 5
  // converted bytes, end is 15, and an array below 17 grows to 47.
  if (bytes.Count() < end + 2) bytes.SetSize(end + 32);
  if (!converted.empty()) std::memcpy(bytes.Items() + index, converted.data(), converted.size());
  // The returned index is that of the zero, so a following append overwrites it and the text stays
  // continuous.
  bytes.Items()[end] = 0;
  return end;
}

UINT AppendWide(UINT codePage, const char *text, int count, tArr<WCHAR> &wide, UINT index) {
  std::u16string converted = MultiByteToWide(codePage, text, count);
  UINT end = index + static_cast<UINT>(converted.size());
  if (wide.Count() < end + 2) wide.SetSize(end + 32);
  // Indexes and counts are in WCHAR units; only the copy needs bytes.
  if (!converted.empty()) std::memcpy(wide.Items() + index, converted.data(), converted.size() * sizeof(WCHAR));
  wide.Items()[end] = 0;
  return end;
}

std::u16string MakeAffixPath(const std::u16string &path) {
  // Searches backwards: "de/de_DE.dic" becomes "de/de_DE.aff", while "v1.2/de" stops at the '/'
  // and becomes "v1.2/de.aff".
  for (size_t i = path.size(); i-- > 0;) {
    if (IsSeparator(path[i])) break;
    if (path[i] == u'.') return path.substr(0, i + 1) + u"aff";
  }
  return path + u".aff";
}

std::u16string JoinFolder(const std::u16string &folder, const std::u16string &name) {
  if (folder.empty() || IsSeparator(folder.back())) return folder + name;
  return folder + u"/" + name;
}

std::u16string ResolveInsideFolder(const std::u16string &folder, const std::u16string &name) {
  if (name.empty() || IsSeparator(name[0]) || (name.size() >= 2 && name[1] == u':')) return {};
  std::vector<std::u16string> parts;
  size_t start = 0;
  // Runs one step past the last character so that the end closes the final component:
  // "de/../en/./x.dic" leaves "en/x.dic".
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && !IsSeparator(name[i])) continue;
    std::u16string part = name.substr(start, i - start);
    start = i + 1;
    if (part.empty() || part == u".") continue;
    if (part == u"..") {
      // Checked at each "..", so "a/../../a" fails too, although it has more names to follow.
      if (parts.empty()) return {};
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  if (parts.empty()) return {};
  std::u16string relative;
  for (const auto &part : parts) relative += (relative.empty() ? u"" : u"/") + part;
  return JoinFolder(folder, relative);
}
