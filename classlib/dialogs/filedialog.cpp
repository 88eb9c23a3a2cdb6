// The file open and save dialogs: filter and extension bookkeeping, the record handed
// to the system, the recent folder and the split of a multiple selection.
#include "dialogs/filedialog.h"

#include <algorithm>
#include <new>
#include <win32/systime.h>
#include "objects/profile.h"
#include "windows/dropdata.h"

namespace {
constexpr size_t kSingleRoom = 1024;
constexpr size_t kMultipleRoom = 2048;

bool IsSeparator(WCHAR c) { return c == '/' || c == '\\'; }

// Only the ASCII letters fold, so 'T' (84) becomes 't' (116), while accented letters match only
// themselves.
WCHAR FoldCase(WCHAR c) { return (c >= 'A' && c <= 'Z') ? static_cast<WCHAR>(c + 32) : c; }

// The length is passed in because `b` may point into the middle of a filter text, with no zero
// behind it.
bool EqualNoCase(const std::u16string &a, const WCHAR *b, size_t length) {
  if (a.size() != length) return false;
  for (size_t i = 0; i < length; ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

// Counts up to the first zero, or the whole buffer when it has none, so it never reads past the
// end.
size_t TextLength(const std::vector<WCHAR> &buffer) {
  return static_cast<size_t>(std::find(buffer.begin(), buffer.end(), WCHAR(0)) - buffer.begin());
}

// The part of a path before its last separator; empty without one.
std::u16string FolderPart(const WCHAR *path, size_t length) {
  // Counting i down to 1 and reading i - 1 keeps the unsigned index from wrapping. "C:\a\b.txt"
  // gives "C:\a", without the separator.
  for (size_t i = length; i > 0; --i)
    if (IsSeparator(path[i - 1])) return std::u16string(path, i - 1);
  return {};
}
}  // namespace

// ---- bFileOpenSave ---------------------------------------------------------------------

bFileOpenSave::bFileOpenSave() : fileName(1, 0) {
  // The version steps below build on each other: Windows 10 passes the tests for 4, 5 and 6 in
  // turn, so the last one has to undo what the earlier ones set.
  ofn.lStructSize = sizeof(OPENFILENAMEW);
  ofn.Flags = OFN_FILEMUSTEXIST;
  DWORD major = GetWindowsMajorVersion();
  // Systems up to version 4 know only the shorter record without FlagsEx and refuse a larger size.
  if (major <= 4) ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
  if (major >= 4) ofn.Flags |= OFN_EXPLORER | OFN_LONGNAMES | OFN_ENABLESIZING;
  if (major >= 5) {
    ofn.Flags |= OFN_DONTADDTORECENT;
    ofn.FlagsEx = OFN_EX_NOPLACESBAR;
  }
  if (major >= 6) {
    // The system's own dialog sizes itself and keeps its places bar.
    ofn.FlagsEx = 0;
    // With a hook enabled, newer systems fall back to the old-style dialog, so both the flag and
    // the pointer are cleared.
    ofn.Flags &= ~static_cast<DWORD>(OFN_ENABLESIZING | OFN_ENABLEHOOK);
    ofn.lpfnHook = nullptr;
  }
}

// The buffer shrinks or grows to the name plus its zero; Prepare widens it again before the system
// writes into it.
void bFileOpenSave::SetFileName(const std::u16string &name) {
  fileName.assign(name.begin(), name.end());
  fileName.push_back(0);
}

void bFileOpenSave::SetInitialFolder(const WCHAR *folder) { initialFolder = folder ? folder : u""; }

ULONG bFileOpenSave::GetFolder(std::u16string &folder) const {
  folder = FolderPart(fileName.data(), TextLength(fileName));
  return static_cast<ULONG>(folder.size());
}

ULONG bFileOpenSave::GetFolderInto(WCHAR *buffer, ULONG size) const {
  if (!buffer || size == 0) return 0;
  std::u16string folder;
  GetFolder(folder);
  // One place is kept for the zero, so a long folder is cut: with size 4, "C:\data" is stored as
  // "C:\" and the answer is 3.
  ULONG n = std::min<ULONG>(static_cast<ULONG>(folder.size()), size - 1);
  std::copy_n(folder.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

// "C:\data\a.csv" is split into the folder "C:\data" and the name "a.csv". A recent folder loaded
// by a derived constructor already counts as chosen, so it wins over the one in the path.
void bFileOpenSave::SetInitialPath(const WCHAR *path) {
  std::u16string text = path ? path : u"";
  size_t slash = text.find_last_of(u"/\\");
  if (slash != std::u16string::npos) {
    // A folder chosen before wins; the path's folder is only kept aside.
    (initialFolder.empty() ? initialFolder : scratch) = text.substr(0, slash);
    text.erase(0, slash + 1);
  }
  SetFileName(text);
}

// Answers the zero-based number of the extension, adding it only when no entry matches without
// regard to ASCII case.
int bFileOpenSave::RegisterExtension(const WCHAR *extension, size_t length) {
  for (size_t i = 0; i < extensions.size(); ++i)
    if (EqualNoCase(extensions[i], extension, length)) return static_cast<int>(i);
  extensions.emplace_back(extension, length);
  return static_cast<int>(extensions.size() - 1);
}

// The pointer leads into the list's own string, so use it before another extension is registered.
const WCHAR *bFileOpenSave::Extension(int number) const {
  if (number < 0 || static_cast<size_t>(number) >= extensions.size()) return nullptr;
  return extensions[static_cast<size_t>(number)].c_str();
}

// Turns "Text|*.txt|All|*.*" into the system's form, each field closed by a zero and one more zero
// at the end. Even fields are descriptions, odd ones patterns; here "txt" is registered as number
// 0 and "*" as number 1. A text without '|' leaves the filter empty, which Prepare passes as null.
void bFileOpenSave::SetFilter(const WCHAR *text) {
  filter.clear();
  std::u16string copy = text ? text : u"";
  if (copy.find(u'|') == std::u16string::npos) return;
  size_t start = 0;
  for (int field = 0; start <= copy.size(); ++field) {
    size_t end = std::min(copy.find(u'|', start), copy.size());
    if (field % 2 == 1) {
      // The extension of a pattern: after its last '.', the whole pattern without one.
      std::u16string_view pattern(copy.data() + start, end - start);
      size_t dot = pattern.find_last_of(u'.');
      std::u16string_view extension = dot == std::u16string_view::npos ? pattern : pattern.substr(dot + 1);
      RegisterExtension(extension.data(), extension.size());
    }
    filter.insert(filter.end(), copy.begin() + static_cast<std::ptrdiff_t>(start),
                  copy.begin() + static_cast<std::ptrdiff_t>(end));
    filter.push_back(0);
    // "||" ends the list; so does the end of the text.
    if (end >= copy.size() || end + 1 >= copy.size() || copy[end + 1] == u'|') break;
    start = end + 1;
  }
  filter.push_back(0);
}

void bFileOpenSave::SetTitle(const WCHAR *text) { title = text ? text : u""; }

// The extension comes without its dot, as SetFilter registers them. Null leaves the filter index
// alone.
void bFileOpenSave::SetDefaultExtension(const WCHAR *extension) {
  if (!extension) return;
  SetFilterIndex(RegisterExtension(extension, std::char_traits<char16_t>::length(extension)));
}

// The system counts filters from 1, so extension number 0 becomes index 1, and -1 becomes 0, for
// which Prepare gives no default extension.
void bFileOpenSave::SetFilterIndex(int extensionNumber) { ofn.nFilterIndex = static_cast<DWORD>(extensionNumber + 1); }

void bFileOpenSave::SetFilterIndexRaw(DWORD index) { ofn.nFilterIndex = index; }

void bFileOpenSave::SetMultiSelect(bool on) {
  if (on)
    ofn.Flags |= OFN_ALLOWMULTISELECT;
  else
    ofn.Flags &= ~static_cast<DWORD>(OFN_ALLOWMULTISELECT);
}

// Must run right before the dialog call: the record gets bare pointers into the strings and
// buffers here, and changing one of those afterwards can leave its pointer stale.
void bFileOpenSave::Prepare() {
  size_t room = (ofn.Flags & OFN_ALLOWMULTISELECT) ? kMultipleRoom : kSingleRoom;
  // The buffer is only ever enlarged here, so a preset name longer than the usual room is kept
  // whole.
  if (fileName.size() < room) fileName.resize(room, 0);
  fileName.back() = 0;
  ofn.lpstrFile = fileName.data();
  ofn.nMaxFile = static_cast<DWORD>(fileName.size());
  // Zeroing the offset keeps one left from an earlier call from making CFileOpen::IsMultiple see
  // several files.
  ofn.nFileOffset = 0;
  ofn.nFileExtension = 0;
  ofn.lpstrFilter = filter.empty() ? nullptr : filter.data();
  ofn.lpstrInitialDir = initialFolder.c_str();
  ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
  ofn.lpstrDefExt = ofn.nFilterIndex > 0 ? Extension(static_cast<int>(ofn.nFilterIndex) - 1) : nullptr;
}

// Answers 1 for a choice and 0 for a cancelled dialog; -1 means the system reported an error,
// which a cancel does not.
int bFileOpenSave::Finish(BOOL result) {
  if (result == TRUE) RememberFolder();
  return CommDlgExtendedError() != 0 ? -1 : static_cast<int>(result);
}

// ---- CFileOpen -------------------------------------------------------------------------

CFileOpen::CFileOpen(IUnknown *owner) : bRecentPath(owner) { LoadRecentFolder(); }

CFileOpen::CFileOpen(IProfileW *profile) : bRecentPath(profile) { LoadRecentFolder(); }

void CFileOpen::LoadRecentFolder() {
  std::u16string folder;
  if (Load(folder, true)) SetInitialFolder(folder.c_str());
}

int CFileOpen::DoModal() {
  Prepare();
  selected.clear();
  return Finish(GetOpenFileNameW(&ofn));
}

// For several files the system writes the folder, a zero, then the names, with the offset at the
// first name. "C:\a" has length 4 and offset 5, so 4 < 5; a single "C:\a\x.txt" has length 10 and
// offset 5.
bool CFileOpen::IsMultiple() const {
  return (ofn.Flags & OFN_ALLOWMULTISELECT) && TextLength(fileName) < ofn.nFileOffset;
}

ULONG CFileOpen::GetFolder(std::u16string &folder) const {
  if (!IsMultiple()) return bFileOpenSave::GetFolder(folder);
  // Reading as a zero-ended string stops after the folder, before the first name.
  folder = fileName.data();
  return static_cast<ULONG>(folder.size());
}

void CFileOpen::RememberFolder() {
  std::u16string folder;
  GetFolder(folder);
  Save(folder.c_str());
}

int CFileOpen::Finish(BOOL result) {
  // The base remembers the folder before the names are split; that works because GetFolder needs
  // only the buffer and the offset, not `selected`.
  int answer = bFileOpenSave::Finish(result);
  selected.clear();
  if (result == TRUE && IsMultiple()) SplitSelection();
  return answer;
}

// Collects pointers to the names behind the folder; an empty name, meaning two zeros in a row,
// ends the list. The pointers lead into fileName and last only until that buffer is changed or
// resized.
void CFileOpen::SplitSelection() {
  size_t limit = std::min<size_t>(ofn.nMaxFile, fileName.size());
  size_t at = TextLength(fileName) + 1;
  while (at < limit && fileName[at]) {
    selected.push_back(&fileName[at]);
    while (at < limit && fileName[at]) ++at;
    ++at;
  }
}

std::u16string CFileOpen::GetSelectedFile(int n) const {
  if (n < 0 || n >= GetCount()) return {};
  // Without a split selection the buffer holds one full path already.
  if (selected.empty()) return fileName.data();
  std::u16string path = fileName.data();
  const WCHAR *name = selected[static_cast<size_t>(n)];
  // Exactly one separator has to stand between folder and name: "C:\a" and "x.txt" give
  // "C:\a/x.txt", while a root "C:\" gets none added.
  if (!path.empty() && !IsSeparator(path.back()) && !IsSeparator(name[0])) path += u'/';
  if (!path.empty() && IsSeparator(path.back()) && IsSeparator(name[0])) ++name;
  return path + name;
}

// ---- CFileSave -------------------------------------------------------------------------

CFileSave::CFileSave(IUnknown *owner) : bRecentPath(owner) { LoadRecentFolder(); }

CFileSave::CFileSave(IProfileW *profile) : bRecentPath(profile) { LoadRecentFolder(); }

void CFileSave::LoadRecentFolder() {
  // A file saved is often new: it need not exist.
  ofn.Flags &= ~static_cast<DWORD>(OFN_FILEMUSTEXIST);
  std::u16string folder;
  if (Load(folder, true)) SetInitialFolder(folder.c_str());
}

void CFileSave::Prepare() {
  ofn.Flags |= saveOptions & (OFN_OVERWRITEPROMPT | OFN_NOREADONLYRETURN);
  // Multiple selection is cleared before the base Prepare, which reads that flag to choose the
  // buffer's room.
  ofn.Flags &= ~static_cast<DWORD>(OFN_READONLY | OFN_ALLOWMULTISELECT);
  ofn.Flags |= OFN_EXTENSIONDIFFERENT;
  bFileOpenSave::Prepare();
}

int CFileSave::DoModal() {
  Prepare();
  return Finish(GetSaveFileNameW(&ofn));
}

void CFileSave::RememberFolder() {
  std::u16string folder;
  GetFolder(folder);
  Save(folder.c_str());
}

// The table's own stored folder comes first, and the named profile entry is read only when that
// load fails. An empty or overlong result keeps the initial folder as it was; any other replaces
// it.
void CFileSave::SetInitialFolderFromProfile(const WCHAR *name) {
  std::u16string folder;
  if (!Load(folder, false) && name) folder = ReadProfilePath(Profile(), name, kRoom);
  if (!folder.empty() && folder.size() < kRoom) SetInitialFolder(folder.c_str());
}
