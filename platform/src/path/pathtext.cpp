// Roots, components and canonical forms of path text.
#include "path/pathtext.h"

namespace qv::path {

// Brings path text to one form with '/' as separator and takes it apart into a root and
// components. Normalize has to run first, because the other functions look for '/' only. Canonical
// uses RootLength and Components and joins what remains. All of it is plain text work: the file
// system is not asked, so ".." removes the component before it even where that is a symbolic link.
std::u16string Normalize(std::u16string_view path) {
  std::u16string s(path);
  for (auto &c : s) {
    if (c == u'\\') c = u'/';
  }
  // The longer prefix is tested first, since it also begins with "//?/". "//?/UNC/srv/x" becomes
  // "//srv/x".
  if (s.starts_with(u"//?/UNC/")) return u"//" + s.substr(8);
  if (s.starts_with(u"//?/")) return s.substr(4);
  return s;
}

size_t RootLength(std::u16string_view p) {
  if (p.size() >= 2 && p[1] == u':' && ((p[0] | 0x20) >= u'a' && (p[0] | 0x20) <= u'z')) {
    return p.size() >= 3 && p[2] == u'/' ? 3 : 2;
  }
  if (p.starts_with(u"//")) {
    size_t server = p.find(u'/', 2);
    if (server == std::u16string_view::npos) return p.size();
    size_t share = p.find(u'/', server + 1);
    // In "//srv/share/x" the separators are found at 5 and 11, so the root is 12 long.
    return share == std::u16string_view::npos ? p.size() : share + 1;
  }
  return p.starts_with(u"/") ? 1 : 0;
}

std::vector<std::u16string> Components(std::u16string_view path) {
  std::vector<std::u16string> parts;
  size_t pos = RootLength(path);
  while (pos < path.size()) {
    size_t end = path.find(u'/', pos);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > pos) parts.emplace_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  return parts;
}

std::u16string Canonical(std::u16string_view path) {
  std::u16string root(path.substr(0, RootLength(path)));
  std::vector<std::u16string> kept;
  std::vector<std::u16string> parts = Components(path);
  // The separator that belongs to the root does not count as a trailing one.
  bool trailing = !path.empty() && path.size() > root.size() && path.back() == u'/';
  for (size_t i = 0; i < parts.size(); ++i) {
    const auto &part = parts[i];
    bool last = i + 1 == parts.size();
    if (part == u"." || part == u"..") {
      if (part == u"..") {
        // A kept ".." cannot be cancelled by another: "a/../../b" gives "../b", while "/a/../../b"
        // stops at the root and gives "/b".
        if (!kept.empty() && kept.back() != u"..") {
          kept.pop_back();
        } else if (root.empty()) {
          kept.push_back(part);
        }
      }
      if (last) trailing = false;
      continue;
    }
    kept.push_back(part);
  }
  std::u16string out = root;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i) out += u'/';
    out += kept[i];
  }
  if (trailing && !kept.empty()) out += u'/';
  return out;
}

}  // namespace qv::path
