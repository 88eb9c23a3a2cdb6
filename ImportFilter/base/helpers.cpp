// Helper routines of the import filters and the working copy.
#include "helpers.h"
#include "automation/comcreator.h"

#include <algorithm>
#include <new>

#include <win32/registry.h>
#include <win32/user.h>
#include <win32/userinput.h>
#include "interfaces/errorlist.h"
#include "objects/strings.h"

namespace {
// Does the file chores of the import filters: temporary files, dated backups, path splitting, the
// lookup of a ProgID in the registry and the numbered working copy of a document. Temporary names
// are claimed by creating the file with CREATE_NEW, so test and claim are one step. CWorkingCopy
// only picks a name: the caller makes the copy and then calls RecordCopyState, and CopyChanged
// later compares the file with that record. Reset, which the destructor runs too, ends this cycle.
bool Exists(const std::u16string &path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

size_t LastSeparator(const std::u16string &path) { return path.find_last_of(u"\\/"); }

// Joins the halves into one 64-bit number, the high half on top, so that two write times compare
// with a single test.
uint64_t Ticks(const FILETIME &time) { return static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime; }

// Reads size and write time from the directory entry without opening the file itself.
bool FindData(const std::u16string &path, WIN32_FIND_DATAW &data) {
  HANDLE find = FindFirstFileW(path.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}
}  // namespace

// Tries the hexadecimal numbers 0001 to FFFF after the prefix: folder "C:/t", prefix "qv" and no
// extension give "C:/t/qv0001.tmp" first. Without a folder the name is relative to the current
// directory.
bool MakeTempName(const WCHAR *folder, const WCHAR *prefix, const WCHAR *extension, std::u16string &path) {
  std::u16string base = folder ? folder : u"";
  if (!base.empty() && base.back() != '/' && base.back() != '\\') base += u'/';
  base += prefix ? prefix : u"";
  for (int i = 1; i <= 0xFFFF; ++i) {
    WCHAR number[32];
    WcsFormat(number, 32, u"%04X.%s", i, extension && *extension ? extension : u"tmp");
    std::u16string candidate = base + number;
    // Created exclusively: a name taken meanwhile by anyone else is passed over.
    HANDLE file = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      path = candidate;
      return true;
    }
    // Only a taken name is worth another number; an error such as a missing folder would come back
    // for each of them.
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

CTempNames::CTempNames(const WCHAR *folder) : folder(folder ? folder : u"") {
  if (this->folder.empty()) {
    WCHAR buffer[MAX_PATH + 1] = {};
    DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    // A value above MAX_PATH is the size the buffer would have needed, not a length. The folder
    // then stays empty and MakeTempName returns false.
    if (n > 0 && n <= MAX_PATH) this->folder.assign(buffer, n);
  }
  if (!this->folder.empty() && this->folder.back() != '/' && this->folder.back() != '\\') this->folder += u'/';
}

CTempNames::~CTempNames() { DeleteNamed(); }

// A file that cannot be deleted, for example because it is still open, stays on the list for the
// next attempt; one that is already gone drops out.
void CTempNames::DeleteNamed() {
  std::vector<std::u16string> kept;
  for (const std::u16string &name : named)
    if (Exists(name) && !DeleteFileW(name.c_str())) kept.push_back(name);
  named.swap(kept);
}

bool CTempNames::MakeTempName(const WCHAR *extension, std::u16string &path) {
  // Asking for a new name ends the life of the earlier files, so the caller must be done with them
  // first. It also frees their numbers: "ttx0000.ttx" may be handed out again.
  DeleteNamed();
  if (folder.empty()) return false;
  const WCHAR *ext = extension && *extension ? extension : u"tmp";
  for (int i = 0; i < 1000; ++i) {
    WCHAR name[64];
    WcsFormat(name, 64, u"%s%04X.%s", ext, i, ext);
    std::u16string candidate = folder + name;
    HANDLE file = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      named.push_back(candidate);
      path = candidate;
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

bool BackupFile(const WCHAR *path, const SYSTEMTIME *now, std::u16string *backup) {
  if (!path || !*path) return false;
  DWORD attributes = GetFileAttributesW(path);
  // A folder is refused here because MoveFileW would rename it as well.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  SYSTEMTIME time{};
  if (now)
    time = *now;
  else
    GetLocalTime(&time);
  WCHAR stamp[32];
  WcsFormat(stamp, 32, u"%04i%02i%02i%02i%02i%02i.", time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute,
            time.wSecond);
  std::u16string name = path;
  size_t separator = LastSeparator(name);
  size_t dot = name.rfind(u'.');
  // A dot before the last separator belongs to a folder, so the file gets a dot of its own at the
  // end: "a.b/Manual" becomes "a.b/Manual.20261219170000." and the closing dot is dropped below.
  if (dot == std::u16string::npos || (separator != std::u16string::npos && dot < separator)) {
    name += u'.';
    dot = name.size() - 1;
  }
  name.insert(dot + 1, stamp);
  if (name.back() == u'.') name.pop_back();
  // MoveFileW does not replace an existing file either, so a name taken after the Exists test
  // still ends in false.
  if (Exists(name) || !MoveFileW(path, name.c_str())) return false;
  if (backup) *backup = name;
  return true;
}

int FindReplacement(int segment, int side, const REPLACEMENT *records, size_t count, REPLACEMENT *out) {
  if (!records || !out) return 0;
  const REPLACEMENT *end = records + count;
  // The search by halving relies on the sorted order; from its result the loop walks only the
  // records of this segment.
  const REPLACEMENT *at =
      std::lower_bound(records, end, segment, [](const REPLACEMENT &r, int s) { return r.segment < s; });
  for (; at != end && at->segment == segment; ++at)
    if (at->kind == side) {
      *out = *at;
      return 1;
    }
  return 0;
}

std::u16string FolderOfPath(const WCHAR *path) {
  std::u16string text = path ? path : u"";
  size_t at = LastSeparator(text);
  // The separator belongs to neither part: "C:/t/a.ttx" splits into "C:/t" here and "a.ttx" in
  // FileOfPath.
  return at == std::u16string::npos ? u"" : text.substr(0, at);
}

std::u16string FileOfPath(const WCHAR *path) {
  std::u16string text = path ? path : u"";
  size_t at = LastSeparator(text);
  return at == std::u16string::npos ? text : text.substr(at + 1);
}

HRESULT CreateComObjectByProgId(const WCHAR *progId, REFIID riid, void **out, CComCreator *creator) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!progId) return E_NOINTERFACE;
  std::u16string key = progId;
  key += u"\\CLSID";
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return E_NOINTERFACE;
  // The buffer has 257 characters but only 512 bytes, or 256 characters, are offered to the
  // registry, so the zeroed last one ends the text even when the stored value has no null.
  WCHAR text[257] = {};
  DWORD type = 0, size = 512;
  LONG read = RegQueryValueExW(opened, nullptr, nullptr, &type, reinterpret_cast<BYTE *>(text), &size);
  RegCloseKey(opened);
  CLSID clsid{};
  if (read != ERROR_SUCCESS || type != REG_SZ || FAILED(CLSIDFromString(text, &clsid))) return E_NOINTERFACE;
  HRESULT hr = creator ? creator->Create(clsid, riid, out) : CoCreateInstance(clsid, nullptr, CLSCTX_ALL, riid, out);
  if (FAILED(hr)) *out = nullptr;
  return hr;
}

// Climbs from a control to the first window without WS_CHILD. The result is null when the window
// is not valid and the thread has no active one.
HWND OwnerWindow(HWND window) {
  if (!IsWindow(window)) window = GetActiveWindow();
  while (window && (GetWindowLongW(window, GWL_STYLE) & WS_CHILD)) window = GetParent(window);
  return window;
}

// ---- CWorkingCopy -----------------------------------------------------------------------

bool CWorkingCopy::MakeCopyName(const WCHAR *path) {
  copy.clear();
  document = path ? path : u"";
  if (document.empty()) return false;
  size_t separator = LastSeparator(document);
  size_t dot = document.find_last_of(u'.');
  if (dot != std::u16string::npos && separator != std::u16string::npos && dot < separator) dot = std::u16string::npos;
  // The dot goes into both head and tail, which puts the number between two dots. Without an
  // extension the number follows directly: "a.b/doc" becomes "a.b/doc0001".
  std::u16string head = dot == std::u16string::npos ? document : document.substr(0, dot + 1);
  std::u16string tail = dot == std::u16string::npos ? u"" : document.substr(dot);
  for (int i = 1; i <= 9999; ++i) {
    WCHAR number[16];
    WcsFormat(number, 16, u"%04i", i);
    std::u16string candidate = head + number + tail;
    if (!Exists(candidate)) {
      copy = candidate;
      return true;
    }
  }
  return false;
}

bool CWorkingCopy::IsCopyOf(const WCHAR *path) const {
  if (document.empty() || !path) return false;
  std::u16string_view other(path);
  // Folding replaces one character by one, so paths of different length cannot match.
  if (other.size() != document.size()) return false;
  auto fold = [](char16_t c) { return c >= 'a' && c <= 'z' ? static_cast<char16_t>(c - 32) : c; };
  for (size_t i = 0; i < other.size(); ++i)
    if (fold(other[i]) != fold(document[i])) return false;
  return true;
}

bool CWorkingCopy::RecordCopyState() {
  hasRecord = !copy.empty() && FindData(copy, recorded);
  if (!hasRecord) recorded = WIN32_FIND_DATAW{};
  return hasRecord;
}

// Without a record, or when the copy is gone, the answer is false: a deleted copy does not count
// as changed. The size is compared too, because a write within the same time stamp may still alter
// the length.
bool CWorkingCopy::CopyChanged() const {
  WIN32_FIND_DATAW now{};
  if (!hasRecord || copy.empty() || !FindData(copy, now)) return false;
  return Ticks(now.ftLastWriteTime) > Ticks(recorded.ftLastWriteTime) ||
         now.nFileSizeHigh != recorded.nFileSizeHigh || now.nFileSizeLow != recorded.nFileSizeLow;
}

void CWorkingCopy::Reset() {
  // The file goes before the path is cleared, as the path is needed to delete it. The flag itself
  // stays set for the next document.
  if (deleteOnReset && !copy.empty()) DeleteFileW(copy.c_str());
  document.clear();
  copy.clear();
  recorded = WIN32_FIND_DATAW{};
  hasRecord = false;
}
