// Finding the modules behind the interface texts: a language's resource module and the
// interface-text module QVUiText.
#include "lang/multilang.h"

#include <win32/file.h>
#include "objects/module.h"
#include "objects/paths.h"
#include "objects/version.h"

namespace {
constexpr int kInternalNameIndex = 4;

// Closes a search handle on every way out.
class FindHandle {
 public:
  explicit FindHandle(HANDLE h) : h(h) {}
  FindHandle(const FindHandle &) = delete;
  FindHandle &operator=(const FindHandle &) = delete;
  ~FindHandle() {
    if (Valid()) FindClose(h);
  }
  bool Valid() const { return h && h != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return h; }

 private:
  HANDLE h;
};

// Whether a file's version resource names this module in this language. The resource
// is read from the file as data: a candidate is never run to ask it.
bool IsLanguageModule(const WCHAR *path, const WCHAR *internalName, DWORD language) {
  CVersionInfo info(path);
  if (!info.HasData() || (info.Translation() >> 16) != language) return false;
  String name;
  return info.GetString(name, kInternalNameIndex) && WcsCompareN(name.Text(), internalName, StrLenW(internalName) + 1) == 0;
}

// folder + "/" + name into the buffer; false when it does not fit.
bool JoinPath(const WCHAR *folder, int folderLength, const WCHAR *name, WCHAR *buffer, int capacity) {
  int n = WcsPutText(buffer, capacity, 0, folder, folderLength);
  if (n > 0 && !IsPathSeparator(buffer[n - 1])) n = WcsPutText(buffer, capacity, n, u"/", 1);
  n = WcsPutText(buffer, capacity, n, name, -1);
  return n < capacity - 1;
}
}  // namespace

int bMultiLangModule::FindLanguageModule(const WCHAR *internalName, DWORD language, const WCHAR *folder,
                                         WCHAR *path, int capacity, HMODULE *module) {
  if (module) *module = nullptr;
  if (!internalName || !*internalName || !folder || !*folder || !path || capacity <= 0) return 0;
  WCHAR pattern[kFolderRoom];
  if (!JoinPath(folder, -1, u"*.*", pattern, kFolderRoom)) return 0;
  WIN32_FIND_DATAW entry;
  FindHandle find(FindFirstFileW(pattern, &entry));
  if (!find.Valid()) return 0;
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || entry.cFileName[0] == '.') continue;
    if (!JoinPath(folder, -1, entry.cFileName, path, capacity)) continue;
    if (!IsLanguageModule(path, internalName, language)) continue;
    // Only its resources are used: mapped, never run.
    HMODULE found = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!found) continue;
    if (module) *module = found;
    else FreeLibrary(found);
    return static_cast<int>(StrLenW(path));
  } while (FindNextFileW(find.Get(), &entry));
  path[0] = 0;
  return 0;
}

int bMultiLangModule::LoadTextModule(HMODULE module, PFN_CANDIDATE_PATH candidates) {
  UnloadTextModule();
  WCHAR path[kPathRoom];
  DWORD n = GetModuleFileNameW(module, path, kPathRoom);
  int folder = n > 0 && n < static_cast<DWORD>(kPathRoom) ? LastBackslashIndex(path, static_cast<int>(n)) : 0;
  // Only full paths: a bare name would be searched for.
  if (folder > 0 && IsAbsolutePath(path)) {
    WCHAR candidate[kPathRoom];
    if (JoinPath(path, folder + 1, u"QVUiText.dll", candidate, kPathRoom)) textModule = LoadLibraryW(candidate);
    if (!textModule && JoinPath(path, folder + 1, u"bin/QVUiText.dll", candidate, kPathRoom))
      textModule = LoadLibraryW(candidate);
  }
  for (int i = 0; candidates && !textModule; ++i) {
    WCHAR buffer[kPathRoom] = {};
    const WCHAR *candidate = candidates(i, u"QVUiText.dll", buffer);
    if (!candidate || !*candidate) break;
    if (IsAbsolutePath(candidate)) textModule = LoadLibraryW(candidate);
  }
  if (!textModule) return 0;
  qvGetLocaleInfo = ProcAs<PFN_QVGETLOCALEINFOW>(GetProcAddress(textModule, "QVGetLocaleInfoW"));
  qvCodePageInfo = ProcAs<PFN_QVCODEPAGEINFOW>(GetProcAddress(textModule, "QVCodePageInfoW"));
  qvTranslate = ProcAs<PFN_QVTRANSLATEW>(GetProcAddress(textModule, "QVTranslateW"));
  return qvGetLocaleInfo ? 1 : 0;
}

void bMultiLangModule::UnloadTextModule() {
  qvGetLocaleInfo = nullptr;
  qvCodePageInfo = nullptr;
  qvTranslate = nullptr;
  FreeResourceModule(textModule);
  textModule = nullptr;
}
