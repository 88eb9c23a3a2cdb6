// Path splitting and joining on both separators.
#include "objects/paths.h"

namespace {
// Splits and joins paths purely as text, without looking at the file system. The helpers here find
// the last separator and the last dot of the file name, and the public functions cut the path at
// those indexes. Results go either into fixed buffers, cut to fit, or into a String whose old
// content is dropped first.
int LastSeparator(const WCHAR *path, int n) {
  for (int i = n - 1; i >= 0; --i)
    if (IsPathSeparator(path[i])) return i;
  return -1;
}

// The dot that starts the extension of the file name that begins at `nameStart`.
int ExtensionDot(const WCHAR *path, int nameStart, int n) {
  for (int i = n - 1; i >= nameStart; --i)
    if (path[i] == '.') return i;
  return -1;
}

void Store(const WCHAR *text, int n, WCHAR *dest, int capacity) {
  if (!dest) return;
  WcsPutText(dest, capacity, 0, text, n < capacity ? n : capacity - 1);
}

void Put(String &out, const WCHAR *text, int n) {
  out.SetSize(0);
  out.PutText(0, text, n);
}

int Length(const WCHAR *path) { return static_cast<int>(StrLenW(path)); }
}  // namespace

void SplitPath(const WCHAR *path, WCHAR *drive, WCHAR *folder, WCHAR *name, WCHAR *extension) {
  if (!path) path = g_emptyText;
  int n = Length(path);
  int start = (n >= 2 && path[1] == ':') ? 2 : 0;
  Store(path, start, drive, 3);
  int sep = LastSeparator(path, n);
  // For "C:\dir\a.txt" start is 2, sep 6 and nameStart 7, which gives "C:", "\dir\", "a" and
  // ".txt". With no separator after the drive, the name begins right behind it.
  int nameStart = sep >= start ? sep + 1 : start;
  Store(path + start, nameStart - start, folder, 260);
  int dot = ExtensionDot(path, nameStart, n);
  int nameEnd = dot >= 0 ? dot : n;
  Store(path + nameStart, nameEnd - nameStart, name, 256);
  Store(path + nameEnd, n - nameEnd, extension, 256);
}

int LastBackslashIndex(const WCHAR *path, int n) {
  if (!path) return 0;
  for (int i = n - 1; i >= 1; --i)
    if (IsPathSeparator(path[i])) return i;
  return 0;
}

void CopyFolderPath(const WCHAR *path, String &out) {
  int n = Length(path);
  Put(out, path, LastBackslashIndex(path, n));
}

void PutFolderPart(const WCHAR *path, String &out) { CopyFolderPath(path, out); }

void CopyFileName(const WCHAR *path, String &out) {
  int n = Length(path);
  int sep = LastSeparator(path, n);
  // Without a separator sep is -1, so the copy starts at 0 and takes the whole path.
  Put(out, path + sep + 1, n - sep - 1);
}

void CopyFileTitle(const WCHAR *path, String &out) {
  int n = Length(path);
  int nameStart = LastSeparator(path, n) + 1;
  int dot = ExtensionDot(path, nameStart, n);
  Put(out, path + nameStart, (dot >= 0 ? dot : n) - nameStart);
}

void CopyExtension(const WCHAR *path, String &out) {
  int n = Length(path);
  // The search starts at the file name, so a dot in a folder name is not taken for an extension.
  int dot = ExtensionDot(path, LastSeparator(path, n) + 1, n);
  if (dot < 0) Put(out, g_emptyText, 0);
  else Put(out, path + dot + 1, n - dot - 1);
}

int IsAbsolutePath(const WCHAR *path) {
  if (!path || !path[0]) return 0;
  if (path[0] == '\\' && path[1] == '\\') return 1;
  if (path[0] == '/') return 1;
  return path[1] == ':' ? 1 : 0;
}

const WCHAR *CombinePath(const WCHAR *base, const WCHAR *relative, String &out) {
  if (!base) base = g_emptyText;
  if (!relative) relative = g_emptyText;
  // An absolute second path replaces the base entirely.
  if (IsAbsolutePath(relative)) {
    Put(out, relative, -1);
    return out.Text();
  }
  int keep = Length(base);
  const WCHAR *r = relative;
  for (;;) {
    if (r[0] == '.' && r[1] == '.') {
      // Each leading ".." shortens the part of the base that is kept, down to 2 characters at the
      // least, so a drive such as "C:" survives. For "C:\a\b" and "..\c.txt", keep goes from 6 to
      // 4 and the result is "C:\a\c.txt".
      if (keep > 2) keep = LastBackslashIndex(base, keep);
      r += 2;
      if (IsPathSeparator(*r)) ++r;
    } else if (r[0] == '.' && IsPathSeparator(r[1])) {
      r += 2;
    } else {
      break;
    }
  }
  // Drops a separator still leading the rest, so that it is not doubled at the joint.
  if (IsPathSeparator(*r)) ++r;
  int last = LastSeparator(base, Length(base));
  WCHAR separator = last >= 0 ? base[last] : WCHAR('/');
  out.SetSize(0);
  int end = out.PutText(0, base, keep);
  // An empty base gets no separator, so the relative path does not turn into an absolute one.
  if (end > 0 && !IsPathSeparator(base[keep - 1])) end = out.WriteChar(end, separator);
  out.PutText(end, r, -1);
  return out.Text();
}
