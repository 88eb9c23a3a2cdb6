// The table of modules loaded by name, and object creation through their exports.
#include "objects/depmod.h"

#include <win32/sync.h>
#include "objects/factory.h"
#include "objects/module.h"
#include "objects/paths.h"

namespace {
// The folder of a module file (its full path up to the last separator), or 0.
int ModuleFolder(HMODULE module, WCHAR *buffer, int capacity) {
  // GetModuleFileNameW returns the full capacity when it cuts a path, so that count is refused
  // along with 0. The folder of a cut path could be a different one.
  DWORD n = GetModuleFileNameW(module, buffer, static_cast<DWORD>(capacity));
  if (n == 0 || n >= static_cast<DWORD>(capacity)) return 0;
  return LastBackslashIndex(buffer, static_cast<int>(n));
}

// folder + separator + tail + name, or null when it does not fit.
const WCHAR *JoinInto(WCHAR *buffer, int folderLength, const WCHAR *tail, const WCHAR *name) {
  // The folder already stands in `buffer`, put there by ModuleFolder. With "C:\app\x.exe" the
  // length is 6: '/' replaces the backslash at 6, the tail "bin/" fills 7 to 10 and the name
  // starts at 11.
  if (folderLength <= 0) return nullptr;
  int i = folderLength;
  buffer[i++] = '/';
  i = WcsPutText(buffer, DependentModules::kPathRoom, i, tail, -1);
  int end = WcsPutText(buffer, DependentModules::kPathRoom, i, name, -1);
  // Comparing the written length with the name's own catches a name cut at the buffer's end, which
  // would otherwise point to another file.
  if (end >= DependentModules::kPathRoom || end - i != static_cast<int>(StrLenW(name))) return nullptr;
  return buffer;
}

// Looks only at the last path component: "sub.d/mod" has no extension, while "mod." counts as
// having one.
bool HasExtension(const WCHAR *name) {
  int n = static_cast<int>(StrLenW(name));
  for (int i = n - 1; i >= 0 && !IsPathSeparator(name[i]); --i)
    if (name[i] == '.') return true;
  return false;
}
}  // namespace

HRESULT StandbyGetClassObject(REFCLSID, REFIID, void **ppv) {
  if (ppv) *ppv = nullptr;
  return E_NOINTERFACE;
}

DependentModules::DependentModules(PFN_CANDIDATE_PATH candidatePaths, PFN_LOAD_CHECK loadCheck)
    : candidates(candidatePaths ? candidatePaths : &DefaultCandidatePath), check(loadCheck) {
  // S_FALSE (COM was already initialised on this thread) also counts as success, and it too must
  // be balanced by a CoUninitialize.
  comInitialised = SUCCEEDED(CoInitialize(nullptr));
  initThread = GetCurrentThreadId();
}

DependentModules::~DependentModules() {
  // Each recorded handle holds one LoadLibraryW reference, given back here. The function pointers
  // handed out earlier must not be called after this.
  for (UINT i = 0; i < modules.Count(); ++i) FreeLibrary(modules[i]);
  // COM's initialisation is counted per thread: ended only where it began, never another
  // thread's own.
  if (comInitialised && GetCurrentThreadId() == initThread) CoUninitialize();
}

const WCHAR *DependentModules::DefaultCandidatePath(int index, const WCHAR *name, WCHAR *buffer) {
  switch (index) {
    case 0: return JoinInto(buffer, ModuleFolder(GetModuleInstance(), buffer, kPathRoom), u"", name);
    case 1: return JoinInto(buffer, ModuleFolder(nullptr, buffer, kPathRoom), u"bin/", name);
    case 2: return JoinInto(buffer, ModuleFolder(nullptr, buffer, kPathRoom), u"", name);
    default: return nullptr;
  }
}

int DependentModules::Find(const WCHAR *name) const {
  const WCHAR *p = names.Items();
  const WCHAR *end = p + names.Count();
  // `k` counts the closed names passed, so it is also the index into `functions` and `modules`.
  // With the names "a" and "bc" stored, "bc" gives 1.
  for (int k = 0; p && p < end; ++k) {
    const WCHAR *stored = p;
    while (p < end && *p) ++p;
    // Equal over the stored length is not enough: stored "abc" also matches the start of "abcd",
    // so the name must end there too.
    if (p < end && WcsCompareN(stored, name, static_cast<size_t>(p - stored)) == 0 && name[p - stored] == 0) return k;
    ++p;  // over the closing zero
  }
  return -1;
}

HMODULE DependentModules::LoadModuleInFolder(const WCHAR *path) {
  // Only full paths: a bare name would go through a search, which loads whatever lies first.
  if (!path || !IsAbsolutePath(path)) return nullptr;
  HMODULE module = LoadLibraryW(path);
  // Only E_FAIL refuses the module; any other answer, even another failure code, keeps it.
  if (module && check && check(module, path) == E_FAIL) {
    FreeLibrary(module);
    return nullptr;
  }
  return module;
}

HMODULE DependentModules::LoadFromCandidates(const WCHAR *name) {
  WCHAR buffer[kPathRoom];
  // The first candidate that loads wins, and a null path ends the search.
  for (int index = 0;; ++index) {
    const WCHAR *path = candidates(index, name, buffer);
    if (!path) return nullptr;
    if (HMODULE module = LoadModuleInFolder(path)) return module;
  }
}

PFN_DLLGETCLASSOBJECT DependentModules::LoadDependentModule(const WCHAR *name) {
  if (!name || !*name) return &StandbyGetClassObject;
  int found = Find(name);
  if (found >= 0) return functions[static_cast<UINT>(found)];

  HMODULE module = IsAbsolutePath(name) ? LoadModuleInFolder(name) : LoadFromCandidates(name);
  // The second attempt adds ".dll" only to a name without an extension; "mod.ocx" is tried just as
  // given.
  if (!module && !HasExtension(name)) {
    // Holds at most 506 characters of name, the four of ".dll" and the closing zero.
    WCHAR withDll[511];
    int n = WcsPutText(withDll, 511, 0, name, -1);
    // A name too long for the buffer is not tried cut short: that would be another file.
    if (n + 4 < 511 && static_cast<size_t>(n) == StrLenW(name)) {
      WcsPutText(withDll, 511, n, u".dll", -1);
      module = IsAbsolutePath(withDll) ? LoadModuleInFolder(withDll) : LoadFromCandidates(withDll);
    }
  }
  // A failure is not recorded, so the next request for the same name tries to load it again.
  if (!module) return &StandbyGetClassObject;

  auto getClassObject = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  if (!getClassObject) {
    FreeLibrary(module);
    return &StandbyGetClassObject;
  }
  // The three arrays grow together, which keeps their indexes matched. The name is stored as
  // requested, without an added ".dll", because Find compares it with later requests.
  int end = names.PutText(static_cast<int>(names.Count()), name, -1);
  names.SetSize(static_cast<UINT>(end) + 1);  // the names end with this one's closing zero
  functions.Add(getClassObject);
  modules.Add(module);
  // Called after the entry is recorded, so a request for the same name made during this call finds
  // it instead of loading again.
  if (auto depends = ProcAs<PFN_DLLDEPENDS>(GetProcAddress(module, "DllDepends")))
    depends(own ? own : GetModuleInstance());
  return getClassObject;
}

int DependentModules::IsLoadedModule(const WCHAR *name, HMODULE module) const {
  if (!name) return 0;
  int k = Find(name);
  return k >= 0 && modules[static_cast<UINT>(k)] == module ? 1 : 0;
}

HRESULT CreateFromGetClassObject(void **pointer, PFN_DLLGETCLASSOBJECT getClassObject, REFIID riid,
                                 IUnknown *outer) {
  if (!pointer) return E_POINTER;
  if (auto *held = static_cast<IUnknown *>(*pointer)) {
    *pointer = nullptr;
    // The variable is cleared before the release, so code run by that release cannot reach the old
    // object through it.
    held->Release();
  }
  if (!getClassObject) return E_NOINTERFACE;
  // DllGetClassObject has no parameter for an outer object, so only a plain request can go to it
  // directly; aggregation needs CreateInstance below.
  if (!outer) return getClassObject(GUID_NULL, riid, pointer);
  IClassFactory *factory = nullptr;
  if (FAILED(getClassObject(GUID_NULL, IID_IClassFactory, reinterpret_cast<void **>(&factory))) || !factory)
    return E_NOINTERFACE;
  HRESULT hr = factory->CreateInstance(outer, riid, pointer);
  factory->Release();
  return hr;
}

namespace {
const WCHAR *OwnFolderCandidate(int index, const WCHAR *name, WCHAR *buffer) {
  if (index != 0) return nullptr;
  return JoinInto(buffer, ModuleFolder(GetModuleInstance(), buffer, DependentModules::kPathRoom), u"", name);
}
}  // namespace

HRESULT LoadSiblingModule(const WCHAR *name, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The output was overwritten without a release, so the caller may pass an uninitialised
  // variable, and CreateFromGetClassObject then finds nothing to release.
  if (!name || !*name) return E_INVALIDARG;
  // Built on the first call, so COM is initialised on the thread that makes it.
  static DependentModules siblings(&OwnFolderCandidate);
  siblings.SetHost(GetModuleInstance());
  return CreateFromGetClassObject(ppv, siblings.LoadDependentModule(name), riid, nullptr);
}
