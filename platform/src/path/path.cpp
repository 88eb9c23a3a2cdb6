// The path routines: splitting, joining, canonical forms and matching of path text.
#include <win32/error.h>
#include <win32/file.h>
#include <win32/path.h>

#include "file/guard.h"
#include "file/names.h"
#include "file/textout.h"
#include "path/pathtext.h"
#include "path/wildcard.h"

namespace qv::path {
namespace {

// Implements the Path* functions on UTF-16 text. Those that build a new path normalize their input
// to '/', work on std::u16string and copy the result out after a length check. The smaller ones
// edit the caller's buffer in place or return a pointer into it, and accept both separators. No
// sizes are passed, so a buffer that can grow or receive a result must hold MAX_PATH characters.
// PathCombineW and PathAppendW share Combined, which decides when the second part replaces the
// first.
size_t Length(LPCWSTR s) { return std::char_traits<char16_t>::length(s); }

bool HasDrive(std::u16string_view p) { return p.size() >= 2 && p[1] == u':'; }

// Writes `text` into a MAX_PATH buffer; false (buffer emptied) when it does not fit.
bool Store(const std::u16string &text, LPWSTR dest) {
  // The terminator needs a place too, so the longest text that fits has MAX_PATH - 1 characters.
  if (text.size() >= MAX_PATH) {
    dest[0] = 0;
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  file::CopyTruncated(text, dest, MAX_PATH);
  return true;
}

// A null part counts as empty. A second part with a drive or a leading "//" replaces the first:
// "C:/a" and "D:/b" give "D:/b".
std::u16string Combined(LPCWSTR dir, LPCWSTR file) {
  std::u16string d = dir ? Normalize(dir) : u"";
  std::u16string f = file ? Normalize(file) : u"";
  if (f.empty()) return Canonical(d);
  if (d.empty() || HasDrive(f) || f.starts_with(u"//")) return Canonical(f);
  if (f[0] == u'/') {
    // One leading separator: the root of dir's drive.
    size_t root = RootLength(d);
    // "C:/a" with "/b" keeps "C:" and gives "C:/b"; "//srv/share/a" keeps "//srv/share/", loses
    // the last separator below and gives "//srv/share/b".
    std::u16string drive = HasDrive(d) ? d.substr(0, 2) : d.starts_with(u"//") ? d.substr(0, root) : u"";
    if (!drive.empty() && drive.back() == u'/') drive.pop_back();
    return Canonical(drive + f);
  }
  // A bare "C:" gets no separator, since "C:x" is relative to the drive's current folder and
  // "C:/x" is not.
  if (d.back() != u'/' && !(d.size() == 2 && HasDrive(d))) d += u'/';
  return Canonical(d + f);
}

// Drops the common leading components, climbs with ".." for what is left of `from` and then
// appends the rest of `to`. From folder "C:/a/b" to "C:/a/c" one component is shared, which gives
// "../c"; from folder "C:/a" the result is "./c".
std::u16string RelativePath(LPCWSTR from, DWORD fromAttributes, LPCWSTR to, bool *ok) {
  std::u16string a = Normalize(from), b = Normalize(to);
  size_t ra = RootLength(a), rb = RootLength(b);
  *ok = file::SameNameNoCase(std::u16string_view(a).substr(0, ra), std::u16string_view(b).substr(0, rb));
  // Between different roots, such as two drives, no relative path exists.
  if (!*ok) return {};
  std::vector<std::u16string> fa = Components(Canonical(a)), fb = Components(Canonical(b));
  // When `from` is a file, its name goes first, so that the climb starts at its folder.
  if (!(fromAttributes & FILE_ATTRIBUTE_DIRECTORY) && !fa.empty()) fa.pop_back();
  size_t common = 0;
  while (common < fa.size() && common < fb.size() && file::SameNameNoCase(fa[common], fb[common])) ++common;
  std::u16string out = common == fa.size() ? u"." : u"";
  for (size_t i = common; i < fa.size(); ++i) out += out.empty() ? u".." : u"/..";
  for (size_t i = common; i < fb.size(); ++i) out += u"/" + fb[i];
  return out;
}

// Tries each pattern of a list separated by ';', without the spaces around it: "*.cpp; *.h" is two
// patterns. Empty patterns are skipped, so an empty spec matches nothing.
bool MatchSpec(std::u16string_view file, std::u16string_view spec) {
  size_t pos = 0;
  while (pos <= spec.size()) {
    size_t end = spec.find(u';', pos);
    if (end == std::u16string_view::npos) end = spec.size();
    std::u16string_view one = spec.substr(pos, end - pos);
    while (!one.empty() && one.front() == u' ') one.remove_prefix(1);
    while (!one.empty() && one.back() == u' ') one.remove_suffix(1);
    if (!one.empty() && WildcardMatch(one, file, WildcardRules::kSpec)) return true;
    pos = end + 1;
  }
  return false;
}

}  // namespace
}  // namespace qv::path

using namespace qv::path;
using qv::file::Guarded;

LPWSTR PathFindFileNameW(LPCWSTR path) {
  if (!path) return nullptr;
  LPCWSTR last = path;
  for (LPCWSTR p = path; *p; ++p) {
    // A separator at the end starts no new name, so "a/b/" gives "b/" and "C:/" comes back whole.
    // p[1] is at worst the terminator.
    if ((IsSeparator(*p) || *p == u':') && p[1] && !IsSeparator(p[1])) last = p + 1;
  }
  return const_cast<LPWSTR>(last);
}

LPWSTR PathFindExtensionW(LPCWSTR path) {
  if (!path) return nullptr;
  LPCWSTR dot = nullptr, p = path;
  for (; *p; ++p) {
    // A dot before a separator or space is not an extension: "a.b/c" has none, while "a.tar.gz"
    // gives ".gz".
    if (IsSeparator(*p) || *p == u' ') {
      dot = nullptr;
    } else if (*p == u'.') {
      dot = p;
    }
  }
  // Without an extension the result points at the terminator, never null. PathRemoveExtensionW and
  // PathRenameExtensionW write through it and depend on that.
  return const_cast<LPWSTR>(dot ? dot : p);
}

BOOL PathRemoveFileSpecW(LPWSTR path) {
  if (!path || !*path) return FALSE;
  std::u16string_view text(path);
  size_t slash = text.find_last_of(u"/\\");
  size_t keep;
  if (slash == std::u16string_view::npos) {
    // "C:a" is cut to "C:", and a plain name to the empty string.
    keep = HasDrive(text) ? 2 : 0;
  } else if (slash == 0 || (slash == 1 && IsSeparator(text[0]))) {
    keep = slash + 1;  // "/" and the "//" of a UNC name stay
  } else if (slash == 2 && HasDrive(text)) {
    // The separator of a drive root stays: "C:/a" becomes "C:/", not "C:".
    keep = 3;
  } else {
    keep = slash;
  }
  // Nothing to cut, as with "C:/": the path stays as it is and the result is FALSE.
  if (keep >= text.size()) return FALSE;
  path[keep] = 0;
  return TRUE;
}

void PathRemoveExtensionW(LPWSTR path) {
  if (path) *PathFindExtensionW(path) = 0;
}

// The extension is taken as given, with its dot: "a.txt" and ".md" give "a.md". A path without an
// extension has it appended. When the result would not fit, the path is left unchanged.
BOOL PathRenameExtensionW(LPWSTR path, LPCWSTR extension) {
  if (!path || !extension) return FALSE;
  LPWSTR dot = PathFindExtensionW(path);
  size_t stem = static_cast<size_t>(dot - path), add = Length(extension);
  if (stem + add >= MAX_PATH) return FALSE;
  std::char_traits<char16_t>::copy(dot, extension, add + 1);
  return TRUE;
}

LPWSTR PathAddBackslashW(LPWSTR path) {
  if (!path) return nullptr;
  size_t length = Length(path);
  // Leaves room for one separator and the terminator. The test comes first, so a path of this
  // length fails even if it already ends in a separator.
  if (length >= MAX_PATH - 1) return nullptr;
  if (length && !IsSeparator(path[length - 1])) {
    path[length++] = u'/';
    path[length] = 0;
  }
  // Points at the terminator, where the caller can go on appending.
  return path + length;
}

BOOL PathAppendW(LPWSTR path, LPCWSTR more) {
  if (!path || !more) return FALSE;
  return Guarded(FALSE, [&]() -> BOOL {
    std::u16string tail = Normalize(more);
    // Leading separators are stripped so that the tail lands below `path`: "C:/a" and "/b" give
    // "C:/a/b", where PathCombineW gives "C:/b". A tail with a drive or "//" is kept whole and
    // replaces `path` in Combined.
    if (!tail.starts_with(u"//") && !(tail.size() >= 2 && tail[1] == u':')) {
      size_t skip = tail.find_first_not_of(u'/');
      tail.erase(0, skip == std::u16string::npos ? tail.size() : skip);
    }
    std::u16string joined = Combined(path, tail.c_str());
    // On overflow `path` keeps its old text, unlike the destination of PathCombineW, which is
    // emptied.
    if (joined.size() >= MAX_PATH) return qv::file::Fail(ERROR_FILENAME_EXCED_RANGE);
    qv::file::CopyTruncated(joined, path, MAX_PATH);
    return TRUE;
  });
}

LPWSTR PathCombineW(LPWSTR dest, LPCWSTR dir, LPCWSTR file) {
  if (!dest) return nullptr;
  if (!dir && !file) {
    dest[0] = 0;
    return nullptr;
  }
  return Guarded(static_cast<LPWSTR>(nullptr), [&]() -> LPWSTR {
    // Combined has finished its own string before Store writes, so `dest` may be the same buffer
    // as `dir` or `file`.
    return Store(Combined(dir, file), dest) ? dest : nullptr;
  });
}

BOOL PathCanonicalizeW(LPWSTR dest, LPCWSTR path) {
  if (!dest || !path) return qv::file::Fail(ERROR_INVALID_PARAMETER);
  return Guarded(FALSE, [&]() -> BOOL { return Store(Canonical(Normalize(path)), dest); });
}

BOOL PathFileExistsW(LPCWSTR path) { return path && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

BOOL PathIsDirectoryW(LPCWSTR path) {
  if (!path) return FALSE;
  DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return FALSE;
  // Returns the attribute bit itself, so callers should test for nonzero and not compare with
  // TRUE.
  return attributes & FILE_ATTRIBUTE_DIRECTORY;
}

BOOL PathIsRelativeW(LPCWSTR path) {
  if (!path || !*path) return TRUE;
  // "C:a" counts as not relative, because any second character ':' is taken for a drive.
  return !(IsSeparator(path[0]) || path[1] == u':');
}

BOOL PathIsRootW(LPCWSTR path) {
  if (!path || !*path) return FALSE;
  return Guarded(FALSE, [&]() -> BOOL {
    std::u16string p = Normalize(path);
    if (p == u"/") return TRUE;
    if (p.size() == 3 && HasDrive(p) && p[2] == u'/') return TRUE;
    if (!p.starts_with(u"//")) return FALSE;
    // "//srv/share" is a root with or without the last separator; "//srv/share/a" is not, as a
    // component is left over.
    return RootLength(p) == p.size() && Components(p).empty() ? TRUE : FALSE;
  });
}

void PathStripPathW(LPWSTR path) {
  if (!path) return;
  LPWSTR name = PathFindFileNameW(path);
  // Source and destination overlap in the same buffer, hence move and not copy; the extra
  // character is the terminator.
  if (name != path) std::char_traits<char16_t>::move(path, name, Length(name) + 1);
}

BOOL PathRelativePathToW(LPWSTR path, LPCWSTR from, DWORD fromAttributes, LPCWSTR to, DWORD) {
  if (!path || !from || !to) return qv::file::Fail(ERROR_INVALID_PARAMETER);
  // Emptied first so that every later failure leaves an empty string. `from` and `to` are read
  // after this and must not point into `path`.
  path[0] = 0;
  return Guarded(FALSE, [&]() -> BOOL {
    bool ok = false;
    std::u16string relative = RelativePath(from, fromAttributes, to, &ok);
    return ok && Store(relative, path);
  });
}

BOOL PathMatchSpecW(LPCWSTR file, LPCWSTR spec) {
  if (!file || !spec) return FALSE;
  return Guarded(FALSE, [&]() -> BOOL { return MatchSpec(file, spec); });
}

BOOL PathQuoteSpacesW(LPWSTR path) {
  if (!path) return FALSE;
  size_t length = Length(path);
  // Two quotes and the terminator must fit. A path without spaces is left alone and gives FALSE
  // too.
  if (std::u16string_view(path, length).find(u' ') == std::u16string_view::npos || length + 2 >= MAX_PATH) return FALSE;
  // Shifts the text by one to make room for the opening quote. For "a b" of length 3 the quotes go
  // to 0 and 4 and the terminator to 5.
  std::char_traits<char16_t>::move(path + 1, path, length);
  path[0] = path[length + 1] = u'"';
  path[length + 2] = 0;
  return TRUE;
}

BOOL PathUnquoteSpacesW(LPWSTR path) {
  if (!path) return FALSE;
  size_t length = Length(path);
  // The length test keeps a lone quote from counting as both the opening and the closing one.
  if (length < 2 || path[0] != u'"' || path[length - 1] != u'"') return FALSE;
  std::char_traits<char16_t>::move(path, path + 1, length - 2);
  path[length - 2] = 0;
  return TRUE;
}
