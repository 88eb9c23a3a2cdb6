// Output paths of the report writers.
#include "reports/reportpaths.h"

#include <win32/file.h>
#include "objects/paths.h"
#include "objects/strings.h"

namespace {

// Works out where a report file goes and makes the folders for it. BuildOutputPath takes the
// source's folder, lets CombinePath apply the configured folder to it in place, has CreateFolders
// make the result on disk and then joins folder, title and extension. StartsAbsolute reads path[0]
// at once, so its caller must rule out null first.
bool StartsAbsolute(const WCHAR *path) {
  if (IsPathSeparator(path[0])) return true;  // also "\\server"
  // The tests stop at the terminator, so a text as short as "C" is not read past its end. "C:x"
  // counts as relative.
  return path[0] && path[1] == ':' && IsPathSeparator(path[2]);
}

// Drops the last folder of the base (and the separator before it).
void DropLastPart(String &base) {
  // Three cuts in turn: "C:/a/b/" loses its closing separator, then "b", then the separator before
  // it, leaving "C:/a". The last loop stops at 1 so that "/a" leaves "/".
  int n = static_cast<int>(WcsLen(base.Text()));
  while (n > 0 && IsPathSeparator(base[n - 1])) --n;
  while (n > 0 && !IsPathSeparator(base[n - 1])) --n;
  while (n > 1 && IsPathSeparator(base[n - 1])) --n;
  base.WriteText(n, u"", 0);  // cut in place
}

}  // namespace

int CombinePath(const WCHAR *path, String &base) {
  if (!path || !path[0]) return static_cast<int>(WcsLen(base.Text()));
  if (StartsAbsolute(path)) {
    base.WriteText(0, path, -1);
    return static_cast<int>(WcsLen(base.Text()));
  }
  // For base "C:/work/src" the path "../out" cuts the base to "C:/work" and leaves "out" to
  // append. A name such as ".cache" ends the loop and is kept whole.
  while (path[0] == '.') {
    if (IsPathSeparator(path[1])) {
      path += 2;
    } else if (path[1] == '.' && IsPathSeparator(path[2])) {
      DropLastPart(base);
      path += 3;
    } else if (path[1] == '.' && !path[2]) {
      DropLastPart(base);
      path += 2;
    } else if (!path[1]) {
      ++path;
    } else {
      break;
    }
  }
  int n = static_cast<int>(WcsLen(base.Text()));
  if (path[0]) {
    // An empty base gets no separator, which would turn a relative path into an absolute one.
    if (n > 0 && !IsPathSeparator(base[n - 1])) n = base.WriteChar(n, '/');
    n = base.WriteText(n, path, static_cast<int>(WcsLen(path)));
  }
  return n;
}

int CreateFolders(const WCHAR *path) {
  if (!path) return 0;
  String copy;
  int n = static_cast<int>(WcsLen(path));
  copy.WriteText(0, path, n);
  for (int i = 0; i < n; ++i)
    if (copy[i] == '\\') copy[i] = '/';
  int made = 0;
  for (int i = 0; i < n; ++i) {
    if (copy[i] != '/') continue;
    // CreateDirectoryW makes one level at a time, so parents come first: "C:/a/b" is cut to
    // "C:/a", restored, then used whole.
    int end = i + 1;
    while (end < n && copy[end] != '/') ++end;
    if (end == i + 1) continue;  // a doubled or closing separator
    WCHAR saved = copy[end];
    copy[end] = 0;
    if (CreateDirectoryW(copy.Text(), nullptr)) ++made;
    copy[end] = saved;
  }
  return made;
}

void BuildOutputPath(const WCHAR *sourcePath, const WCHAR *outputFolder, const WCHAR *name, const WCHAR *extension,
                     String &out) {
  String folder;
  CopyFolderPath(sourcePath ? sourcePath : u"", folder);
  CombinePath(outputFolder, folder);
  for (UINT i = 0; i < folder.Count() && folder[i]; ++i)
    if (folder[i] == '\\') folder[i] = '/';  // the path the system writes
  CreateFolders(folder.Text());
  String title;
  if (name && name[0])
    title.WriteText(0, name, -1);
  else
    CopyFileTitle(sourcePath ? sourcePath : u"", title);
  int n = 0;
  out.RemoveAll();
  n = out.WriteText(0, folder.Text(), static_cast<int>(WcsLen(folder.Text())));
  if (n > 0 && !IsPathSeparator(out[n - 1])) n = out.WriteChar(n, '/');
  n = out.WriteText(n, title.Text(), static_cast<int>(WcsLen(title.Text())));
  n = out.WriteChar(n, '.');
  out.WriteText(n, extension ? extension : u"", static_cast<int>(WcsLen(extension)));
}
