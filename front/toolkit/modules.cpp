// The module holder, the resource reader, the Startup-folder shortcut, the toolkit's clean-up
// and the search of a folder for a module by name.
#include "toolkit/modules.h"

#include <win32/file.h>
#include <win32/shfolder.h>
#include "objects/depmod.h"
#include "objects/paths.h"
#include "objects/strings.h"
#include "objects/version.h"

namespace {
// Loads partner modules, reads their resources, keeps a shortcut in the Startup folder and finds a
// module by its version name. The module holder pairs one module with one object from it, and lets
// the object go before the module. The resource reader also holds the module when it opened the
// file itself. The shortcut class keeps COM running for its lifetime and makes a fresh shell link
// for each save or search. Both folder searches build their paths with Join and close their find
// handle through FindHandle, whichever way they end.
typedef HRESULT (*PFN_DLLCLEANUP)(void);

// The result comes from new[] and belongs to the caller. CStartupLink frees its two copies with
// delete[].
WCHAR *Copy(const WCHAR *text) {
  size_t n = StrLenW(text);
  WCHAR *copy = new WCHAR[n + 1];
  for (size_t i = 0; i < n; ++i) copy[i] = text[i];
  copy[n] = 0;
  return copy;
}

// The part behind the last "\" or "/", the whole text when it has none.
const WCHAR *FilePart(const WCHAR *path) {
  const WCHAR *part = path;
  for (const WCHAR *p = path; *p; ++p)
    if (IsPathSeparator(*p)) part = p + 1;
  return part;
}

// Owns one search handle, so that every return or break in a search loop closes it. Copying is off
// because two owners would close the handle twice.
class FindHandle {
 public:
  explicit FindHandle(HANDLE h) : h(h) {}
  FindHandle(const FindHandle &) = delete;
  FindHandle &operator=(const FindHandle &) = delete;
  ~FindHandle() {
    if (Valid()) FindClose(h);
  }
  // FindFirstFileW reports failure with INVALID_HANDLE_VALUE, not null, so both values count as no
  // search.
  bool Valid() const { return h && h != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return h; }

 private:
  HANDLE h;
};

// folder, a separator when it lacks one, then name; the length, -1 when it does not fit.
int Join(const WCHAR *folder, const WCHAR *name, WCHAR *buffer, int capacity) {
  int n = WcsPutText(buffer, capacity, 0, folder, -1);
  // An empty folder gets no separator, so the result is then the name alone.
  if (n > 0 && !IsPathSeparator(buffer[n - 1])) n = WcsPutText(buffer, capacity, n, u"/", 1);
  n = WcsPutText(buffer, capacity, n, name, -1);
  // A length that reaches capacity - 1 counts as not fitting, since the text may have been cut
  // there. With a capacity of 772 the longest accepted path has 770 characters.
  return n < capacity - 1 ? n : -1;
}
}  // namespace

// ---- CInterfaceProvider ----

CInterfaceProvider::CInterfaceProvider(const WCHAR *path, REFIID riid) {
  // A failed load isn't reported from here; IsLoaded tells the caller afterwards.
  if (path && *path) Load(path, riid);
}

// The module goes even when its DllCanUnloadNow objects. Pointers obtained through CreateObject or
// QueryObject must be released before this, because their code leaves memory with the module.
CInterfaceProvider::~CInterfaceProvider() { ForceUnload(); }

HRESULT CInterfaceProvider::Load(const WCHAR *path, REFIID riid) {
  // The old module is asked, not forced. When it refuses, it stays in place and the new path isn't
  // tried, but Unload has already released the old object.
  if (Unload(0) == E_FAIL) return E_FAIL;
  if (object) object->Release();
  object = nullptr;
  if (!path || !*path) return E_NOINTERFACE;
  module = LoadLibraryW(path);
  if (!module) return E_NOINTERFACE;
  auto get = reinterpret_cast<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  if (get && SUCCEEDED(CreateFromGetClassObject(reinterpret_cast<void **>(&object), get, riid, nullptr)) && object)
    return 0;
  object = nullptr;
  return E_NOINTERFACE;
}

HRESULT CInterfaceProvider::CreateObject(REFIID riid, void **out) {
  if (!out) return E_POINTER;
  if (!module) return E_NOINTERFACE;
  auto get = reinterpret_cast<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  if (!get) return E_NOINTERFACE;
  if (FAILED(CreateFromGetClassObject(out, get, riid, nullptr)) || !*out) return E_NOINTERFACE;
  return 0;
}

HRESULT CInterfaceProvider::QueryObject(REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return object ? object->QueryInterface(riid, out) : E_NOINTERFACE;
}

// The answer is an HRESULT, so compare it with 0 or use SUCCEEDED; a plain truth test would read
// it the wrong way round.
HRESULT CInterfaceProvider::IsLoaded() const { return module && object ? 0 : E_FAIL; }

HRESULT CInterfaceProvider::Unload(int force) {
  // The object goes before the question below, because the reference held here could itself make
  // the module answer that it is still in use.
  if (object) object->Release();
  object = nullptr;
  if (!module) return 0;
  auto canUnload = reinterpret_cast<PFN_DLLCANUNLOADNOW>(GetProcAddress(module, "DllCanUnloadNow"));
  // A module without this export counts as free to go. With force the question is still asked, but
  // the answer is ignored.
  if (canUnload && canUnload() != S_OK && !force) return E_FAIL;
  // The export is optional and has to run while the module is still mapped, so before FreeLibrary.
  if (auto cleanUp = reinterpret_cast<PFN_DLLCLEANUP>(GetProcAddress(module, "DllCleanUp"))) cleanUp();
  FreeLibrary(module);
  module = nullptr;
  return 0;
}

// ---- vResFile ----

int vResFile::Open(HMODULE from, const WCHAR *name, const WCHAR *type) {
  Close();
  if (!from) return 0;
  HRSRC found = FindResourceW(from, name, type);
  if (!found) return 0;
  HGLOBAL loaded = LoadResource(from, found);
  if (!loaded) return 0;
  // The members are set only after the lookup and the load have both succeeded, so a failed Open
  // leaves the reader empty after its Close.
  data = loaded;
  size = SizeofResource(from, found);
  position = 0;
  // The bytes are part of the mapped module, not a copy. A caller of Open must keep its module
  // loaded for as long as it reads them.
  bytes = LockResource(loaded);
  return 1;
}

int vResFile::OpenFromFile(const WCHAR *path, const WCHAR *name, const WCHAR *type) {
  Close();
  HMODULE file = path && *path ? LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE) : nullptr;
  if (!file) return 0;
  if (!Open(file, name, type)) {
    FreeLibrary(file);
    return 0;
  }
  // Stored only after Open has succeeded, because Open starts with Close, which would free a
  // module already recorded here.
  fileModule = file;
  return 1;
}

// Clearing every member makes a repeated call do nothing, which Open, OpenFromFile and the
// destructor rely on.
void vResFile::Close() {
  if (data) FreeResource(data);
  if (fileModule) FreeLibrary(fileModule);
  data = nullptr;
  fileModule = nullptr;
  bytes = nullptr;
  size = 0;
  position = 0;
}

// ---- CStartupLink ----

CStartupLink::CStartupLink(const WCHAR *target, const WCHAR *arguments)
    : target(Copy(target ? target : u"")), arguments(Copy(arguments ? arguments : u"")) {
  OleInitialize(nullptr);
}

CStartupLink::~CStartupLink() {
  // The interfaces must be released before OleUninitialize ends COM for this object.
  ReleaseFaces();
  delete[] target;
  delete[] arguments;
  OleUninitialize();
}

void CStartupLink::ReleaseFaces() {
  if (file) file->Release();
  if (link) link->Release();
  file = nullptr;
  link = nullptr;
}

bool CStartupLink::MakeFaces() {
  ReleaseFaces();
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void **>(&link))) ||
      !link) {
    link = nullptr;
    return false;
  }
  return true;
}

// Tries the wanted folder, then the fallback, then the wanted folder once more through its item
// list. The buffer needs room for at least MAX_PATH characters, since its size isn't passed, and
// it is an empty text when all three fail.
int CStartupLink::GetShellFolderPath(HWND owner, WCHAR *buffer, int folder, int fallback) {
  if (!buffer) return 0;
  buffer[0] = 0;
  HMODULE shell = LoadLibraryW(u"shell32.dll");
  if (!SHGetSpecialFolderPathW(owner, buffer, folder, FALSE) || !buffer[0]) {
    buffer[0] = 0;
    if (!SHGetSpecialFolderPathW(owner, buffer, fallback, FALSE)) buffer[0] = 0;
  }
  if (!buffer[0]) {
    IMalloc *malloc = nullptr;
    if (SUCCEEDED(SHGetMalloc(&malloc)) && malloc) {
      PIDLIST_ABSOLUTE list = nullptr;
      if (SUCCEEDED(SHGetSpecialFolderLocation(owner, folder, &list)) && list) {
        if (!SHGetPathFromIDListW(list, buffer)) buffer[0] = 0;
        // The item list was allocated by the shell, so it goes back to the shell's allocator.
        malloc->Free(list);
      }
      malloc->Release();
    }
  }
  if (shell) FreeLibrary(shell);
  return buffer[0] != 0;
}

int CStartupLink::LinkPath(const WCHAR *given, WCHAR *buffer, int capacity, bool create) {
  if (!buffer || capacity <= 0) return 0;
  buffer[0] = 0;
  WCHAR folder[kFolderRoom];
  // The folder is made only with create set and only after the ordinary lookup found nothing.
  if (!GetShellFolderPath(nullptr, folder, CSIDL_STARTUP, CSIDL_ALTSTARTUP) &&
      !(create && SHGetSpecialFolderPathW(nullptr, folder, CSIDL_STARTUP, TRUE) && folder[0]))
    return 0;
  const WCHAR *used = given && *given ? given : arguments;
  int room = capacity - 1;  // every step cut to the room, the closing zero kept
  int n = WcsPutText(buffer, room, 0, folder, -1);
  n = WcsPutText(buffer, room, n, u"/", 1);
  // Only file parts enter the name, because a separator would point into another folder. Target
  // "C:\App\run.exe" with arguments "/min" gives "run.exe_min.lnk"; without arguments it is
  // "run.exe.lnk".
  n = WcsPutText(buffer, room, n, FilePart(target), -1);
  if (*used) {
    n = WcsPutText(buffer, room, n, u"_", 1);
    n = WcsPutText(buffer, room, n, FilePart(used), -1);
  }
  n = WcsPutText(buffer, room, n, u".lnk", 4);
  buffer[n] = 0;
  return n;
}

int CStartupLink::Create(HWND, const WCHAR *given) {
  WCHAR path[kFolderRoom];
  if (LinkPath(given, path, kFolderRoom, true) <= 0) return 0;
  const WCHAR *used = given && *given ? given : arguments;
  if (!MakeFaces()) return 0;
  int saved = 0;
  link->SetPath(target);
  link->SetArguments(used);
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file))) && file) {
    WCHAR name[kLinkRoom];
    name[WcsPutText(name, kLinkRoom - 1, 0, path, -1)] = 0;
    if (file->Save(name, FALSE) == S_OK) {
      saved = 1;
    } else {
      // Whatever a failed save left behind is removed, so no broken shortcut stays in the folder.
      DeleteFileW(name);
    }
    file->Release();
    file = nullptr;
  }
  ReleaseFaces();
  return saved;
}

int CStartupLink::Remove(HWND) {
  if (!MakeFaces()) return 0;
  // Both interfaces belong to the same object: loading a file through this one fills the link that
  // is asked below.
  if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file))) || !file) {
    file = nullptr;
    ReleaseFaces();
    return 0;
  }
  WCHAR folder[kFolderRoom];
  if (GetShellFolderPath(nullptr, folder, CSIDL_STARTUP, CSIDL_ALTSTARTUP)) {
    WCHAR pattern[kFolderRoom];
    if (Join(folder, u"*.lnk", pattern, kFolderRoom) > 0) {
      WIN32_FIND_DATAW entry;
      FindHandle find(FindFirstFileW(pattern, &entry));
      if (find.Valid()) {
        do {
          // In this loop continue jumps to the FindNextFileW test, so a skipped entry still moves
          // the search on.
          if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
          WCHAR linkFile[kFolderRoom];
          if (Join(folder, entry.cFileName, linkFile, kFolderRoom) <= 0) continue;
          if (file->Load(linkFile, 0) != S_OK) continue;
          // A moved target is looked for without showing any dialog; a link that can't be resolved
          // is passed over.
          if (FAILED(link->Resolve(nullptr, SLR_NO_UI | SLR_ANY_MATCH))) continue;
          WCHAR pointed[kLinkRoom] = {};
          // GetPath can succeed with S_FALSE and no path, so only S_OK is accepted.
          if (link->GetPath(pointed, kLinkRoom, nullptr, 0) != S_OK) continue;
          if (lstrcmpiW(pointed, target) != 0) continue;
          WCHAR linkArguments[kLinkRoom] = {};
          if (FAILED(link->GetArguments(linkArguments, kLinkRoom))) continue;
          // Target and arguments are compared without regard to case, and against the stored
          // arguments, not those once given to Create.
          if (lstrcmpiW(linkArguments, arguments) == 0) {
            DeleteFileW(linkFile);
            break;
          }
        } while (FindNextFileW(find.Get(), &entry));
      }
    }
  }
  ReleaseFaces();
  return 0;
}

// ---- clean-up ----

void ToolkitCleanup() {
  // The worker's stop event exists only once something started the worker; nothing in the
  // program does, so there is nothing to stop or free.
}

// ---- FindModuleByName ----

int FindModuleByName(const WCHAR *key, DWORD *language, const WCHAR *folder, WCHAR *path, int capacity,
                     HMODULE *module) {
  if (language) *language = 0;
  if (module) *module = nullptr;
  if (!key || !folder || !*folder || !path || capacity <= 0) return 0;
  path[0] = 0;
  WCHAR pattern[1540];
  if (Join(folder, u"*.*", pattern, 1540) <= 0) return 0;
  WIN32_FIND_DATAW entry;
  FindHandle find(FindFirstFileW(pattern, &entry));
  if (!find.Valid()) return 0;
  do {
    // The dot test drops "." and "..", and with them every file whose name starts with a dot.
    if (entry.cFileName[0] == '.' || (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    WCHAR candidate[1540];
    if (Join(folder, entry.cFileName, candidate, 1540) <= 0) continue;
    // Every file of the folder is looked at, so none of them is run: the version resource is
    // read from the file, and a match is mapped as data.
    CVersionInfo info(candidate);
    if (!info.HasData()) continue;
    String name;
    // The length includes the closing zero, so a longer name doesn't match: key "abc" compares
    // four characters and "abcd" differs at the fourth.
    if (!info.GetString(name, 4) || WcsCompareN(name.Text(), key, StrLenW(key) + 1) != 0) continue;
    HMODULE found = LoadLibraryExW(candidate, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!found) continue;
    int n = WcsPutText(path, capacity - 1, 0, candidate, -1);
    path[n] = 0;
    // The language is the upper half of the translation value: 0x040904B0 gives 0x0409.
    if (language) *language = info.Translation() >> 16;
    // A handle passed out belongs to the caller, who must free it.
    if (module)
      *module = found;
    else
      FreeLibrary(found);
    return n;
  } while (FindNextFileW(find.Get(), &entry));
  return 0;
}
