// Filters of the file dialog and the names it works with: parsing, matching, joining paths.
#include <sys/stat.h>

#include <filesystem>

#include <win32/file.h>
#include <win32/wstring.h>

#include "commdlg/filedlg.h"
#include "file/names.h"
#include "path/wildcard.h"

namespace qv::commdlg {

// "Text|*.txt;*.log|All|*.*" gives two filters, the first with the patterns "*.txt" and "*.log".
std::vector<Filter> ParseFilters(LPCWSTR filter) {
  std::vector<Filter> out;
  if (!filter) return out;
  // NUL-separated pairs end at an empty field (a double NUL); "|"-separated ones at an empty
  // field too or at the first NUL.
  std::vector<std::u16string> fields;
  const char16_t *p = filter;
  bool bars = false;
  for (;;) {
    std::u16string field;
    while (*p && *p != u'|') field += *p++;
    if (field.empty()) break;
    fields.push_back(field);
    // Once a bar has been seen, a NUL is the real end of the string and must not be stepped over.
    // Without bars the step past the NUL leads to the next field, so such a list has to end in a
    // double NUL.
    if (*p == u'|')
      bars = true;
    else if (bars)
      break;
    ++p;
  }
  // A last label without a pattern field is dropped.
  for (size_t i = 0; i + 1 < fields.size(); i += 2) {
    Filter f;
    f.label = fields[i];
    std::u16string pattern;
    // The added ';' closes the last pattern, so it needs no handling after the loop.
    for (char16_t c : fields[i + 1] + u';') {
      if (c != u';') {
        pattern += c;
        continue;
      }
      size_t b = pattern.find_first_not_of(u' '), e = pattern.find_last_not_of(u' ');
      // Spaces around a pattern are cut and blank pieces are left out: "*.txt; ;*.log" gives two
      // patterns.
      if (b != std::u16string::npos) f.patterns.push_back(pattern.substr(b, e - b + 1));
      pattern.clear();
    }
    out.push_back(std::move(f));
  }
  return out;
}

bool MatchesAny(const std::vector<std::u16string> &patterns, const std::u16string &name) {
  for (const auto &p : patterns)
    if (path::WildcardMatch(p, name, path::WildcardRules::kSpec)) return true;
  // A filter without patterns lets every name through.
  return patterns.empty();
}

// Only the part after the last dot counts: "*.tar.gz" gives "gz", while "*.*" and "*.t?t" give
// nothing.
std::u16string ConcreteExtension(const std::u16string &pattern) {
  size_t dot = pattern.rfind(u'.');
  if (dot == std::u16string::npos) return {};
  std::u16string ext = pattern.substr(dot + 1);
  if (ext.empty() || path::HasWildcards(ext)) return {};
  return ext;
}

std::u16string AbsolutePath(const std::u16string &name, const std::u16string &base) {
  std::string unix = file::UnixPath(std::u16string_view(name));
  std::filesystem::path p(unix);
  if (p.is_relative()) p = std::filesystem::path(qv::ToUtf8(base)) / p;
  // Dots are resolved in the text alone, without looking at the disk: "../b/./c.txt" on "/home/a"
  // becomes "/home/b/c.txt". Trailing slashes are then cut, except for the root.
  std::string normal = p.lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return qv::FromUtf8(file::Resolve(normal));
}

std::u16string JoinPath(const std::u16string &folder, const std::u16string &name) {
  if (folder.empty()) return name;
  // The root already ends in a slash and gets no second one.
  return folder.back() == u'/' ? folder + name : folder + u'/' + name;
}

std::u16string ParentPath(const std::u16string &path) {
  size_t slash = path.rfind(u'/');
  if (slash == std::u16string::npos) return {};
  // "/a/b" gives "/a", and both "/a" and "/" give "/", so climbing stops at the root.
  return slash == 0 ? u"/" : path.substr(0, slash);
}

std::u16string LeafName(const std::u16string &path) {
  // Accepts both separators because it also gets text as typed; a name ending in one has an empty
  // leaf.
  size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

bool IsFolder(const std::u16string &path) {
  struct stat st;
  // stat follows symbolic links, so a link to a folder counts as a folder.
  return stat(qv::ToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::u16string &path) {
  struct stat st;
  return stat(qv::ToUtf8(path).c_str(), &st) == 0;
}

bool IsReadOnlyFile(const std::u16string &path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  // A file whose attributes cannot be read counts as not read-only.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

std::vector<std::u16string> SplitNames(const std::u16string &text) {
  std::vector<std::u16string> names;
  size_t b = text.find_first_not_of(u' '), e = text.find_last_not_of(u' ');
  if (b == std::u16string::npos) return names;
  std::u16string t = text.substr(b, e - b + 1);
  // Without a leading quote the whole text is one name, inner spaces included.
  if (t.front() != u'"') {
    names.push_back(t);
    return names;
  }
  for (size_t i = 0; i < t.size();) {
    size_t open = t.find(u'"', i);
    if (open == std::u16string::npos) break;
    size_t close = t.find(u'"', open + 1);
    // A missing closing quote takes the rest of the text as the name.
    if (close == std::u16string::npos) close = t.size();
    // An empty pair of quotes yields no name.
    if (close > open + 1) names.push_back(t.substr(open + 1, close - open - 1));
    i = close + 1;
  }
  return names;
}

}  // namespace qv::commdlg
