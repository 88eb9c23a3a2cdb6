// Loading the import-filter modules of a folder, their clean-up, and the filter choice.
#include "document/filtermodules.h"

#include <win32/file.h>
#include <win32/module.h>
#include "objects/module.h"
#include "objects/paths.h"
#include "objects/strings.h"
#include <interfaces/plugin.h>

namespace {
// The present flag tells a missing export from one that itself returns E_NOTIMPL. An exception
// thrown by the module's function ends here as E_FAIL, so one module cannot break off a folder
// scan or a clean-up.
HRESULT CallExport(HMODULE module, const char *name, bool *present = nullptr) {
  auto function = ProcAs<HRESULT (*)()>(GetProcAddress(module, name));
  if (present) *present = function != nullptr;
  if (!function) return E_NOTIMPL;
  try {
    return function();
  } catch (...) {
    return E_FAIL;
  }
}

bool IsNullGuid(const GUID *guid) { return !guid || IsEqualGuid(*guid, GUID_NULL); }
}  // namespace

void iFilterModuleHolder::CleanUp() {
  // The handle is cleared at the end, so a second call does nothing.
  if (!module) return;
  if (!declined) {
    bool present = false;
    // A module that answers S_OK is idle and left alone. Otherwise it is told to clean up and then
    // asked once more; the results of these two calls are not used, as the handle is forgotten
    // either way.
    if (CallExport(module, "DllCanUnloadNow", &present) != S_OK || !present) {
      CallExport(module, "DllCleanUp");
      CallExport(module, "DllCanUnloadNow");
    }
  }
  module = nullptr;
}

namespace {
// The holder reference of a list entry or of a module that gave no filter goes: the
// clean-up rule runs when it was the last one.
void DropHolder(iFilterModuleHolder *holder) {
  if (!holder) return;
  // The extra AddRef and Release only read the count. With one reference left it goes 1, 2, 1, so
  // the clean-up runs before the final Release; with two it goes 2, 3, 2 and the module is left to
  // the other owner.
  holder->AddRef();
  if (holder->Release() == 1) holder->CleanUp();
  holder->Release();
}
}  // namespace

CFilterModules::~CFilterModules() {
  for (ENTRY &entry : entries) {
    // The filter goes before its holder: a live object normally keeps a module from reporting
    // itself idle, and DropHolder may ask exactly that.
    if (entry.filter) entry.filter->Release();
    DropHolder(entry.holder);
  }
}

HRESULT CFilterModules::Append(IImportFilter *filter, iFilterModuleHolder *holder) {
  if (!filter || !holder) return E_INVALIDARG;
  try {
    if (entries.size() == entries.capacity()) entries.reserve(entries.size() + 32);
    entries.push_back(ENTRY{filter, holder});
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  // References are added only once the entry is stored, so a failed Append leaves both counts as
  // they were and the caller has nothing to undo.
  filter->AddRef();
  holder->AddRef();
  return S_OK;
}

HRESULT LoadModule(const WCHAR *path, iFilterModuleHolder **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!path || !*path) return E_INVALIDARG;
  DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return E_INVALIDARG;
  // The full path loads that file; the loader finds its dependants beside it, so the
  // process's current folder is left alone.
  HMODULE module = LoadLibraryW(path);
  if (!module) return E_FAIL;
  if (!GetProcAddress(module, "DllGetClassObject")) return E_FAIL;  // stays loaded, as modules do
  bool present = false;
  // Asked before any object is created, so the answer shows the module's resting state. One that
  // lacks the export or returns anything but S_OK here counts as declined, and CleanUp later makes
  // no calls into it.
  bool declined = CallExport(module, "DllCanUnloadNow", &present) != S_OK || !present;
  try {
    *out = new iFilterModuleHolder(module, declined);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CreateFilter(iFilterModuleHolder *holder, IImportFilter **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!holder) return E_NOINTERFACE;
  // The filter is reached through the plug-in object, so a module whose plug-in is of another kind
  // ends in E_NOINTERFACE here and is not listed by AddModule.
  IPlugIn *plugin = nullptr;
  if (FAILED(holder->CreateInstance(IID_IPlugIn, reinterpret_cast<void **>(&plugin))) || !plugin)
    return E_NOINTERFACE;
  HRESULT hr = plugin->QueryInterface(IID_IImportFilter, reinterpret_cast<void **>(out));
  plugin->Release();
  if (FAILED(hr) || !*out) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  return S_OK;
}

HRESULT AddModule(CFilterModules *list, const WCHAR *path) {
  if (!list) return E_POINTER;
  iFilterModuleHolder *holder = nullptr;
  HRESULT hr = LoadModule(path, &holder);
  if (FAILED(hr)) return hr;
  IImportFilter *filter = nullptr;
  hr = CreateFilter(holder, &filter);
  if (SUCCEEDED(hr)) {
    hr = list->Append(filter, holder);
    filter->Release();
  }
  // After a successful Append the list holds its own reference, so this only gives back the local
  // one. When no filter came or Append failed, it is the last reference and the module is cleaned
  // up.
  DropHolder(holder);
  return hr;
}

HRESULT ScanFolder(const WCHAR *folder, CFilterModules **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!folder) return E_INVALIDARG;
  try {
    std::u16string base(folder);
    if (!base.empty() && !IsPathSeparator(base.back())) base += u'/';
    std::u16string pattern = base + u"*.dll";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return E_INVALIDARG;
    auto *list = new CFilterModules;
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      // The result is ignored on purpose: a library that does not load or is no import filter is
      // passed over. The scan can therefore succeed with an empty list.
      AddModule(list, (base + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
    *out = list;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CreateInstance(CFilterModules *list, UINT index, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!list || index >= list->Count()) return E_INVALIDARG;
  IImportFilter *filter = nullptr;
  HRESULT hr = CreateFilter(list->Entry(index).holder, &filter);
  if (FAILED(hr)) return hr;
  hr = filter->QueryInterface(riid, ppv);
  // The interface handed out carries its own reference, so the object lives on after this release;
  // if the query failed, the fresh object goes away here.
  filter->Release();
  return hr;
}

HRESULT GetModuleCount(CFilterModules *list, UINT *count) {
  if (!count) return E_POINTER;
  *count = list ? list->Count() : 0;
  return *count ? S_OK : S_FALSE;
}

HRESULT QueryModuleEntry(CFilterModules *list, UINT index, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!list || index >= list->Count()) return E_INVALIDARG;
  return list->Entry(index).filter->QueryInterface(riid, ppv);
}

HRESULT ChooseImportFilter(CFilterModules *list, const WCHAR *sourcePath, const WCHAR *, const GUID *requested,
                           REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!list) return E_NOINTERFACE;
  // The entry count stands for "nothing chosen", as no valid index can equal it; it also ends the
  // class id loop at the first match.
  UINT chosen = list->Count();
  // A requested id is binding: when no module has it, the scores are not tried and the call fails.
  if (!IsNullGuid(requested)) {
    for (UINT i = 0; i < list->Count() && chosen == list->Count(); ++i) {
      IPersist *persist = nullptr;
      if (FAILED(list->Entry(i).filter->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) ||
          !persist)
        continue;
      CLSID clsid{};
      if (SUCCEEDED(persist->GetClassID(&clsid)) && IsEqualGuid(clsid, *requested)) chosen = i;
      persist->Release();
    }
  } else if (sourcePath) {
    LONG best = 0;
    for (UINT i = 0; i < list->Count(); ++i) {
      LONG score = 0;
      HRESULT hr = list->Entry(i).filter->CanOpen(sourcePath, &score);
      // Scores 40, 70, 70 choose the third module, because an equal score replaces the earlier
      // one. The test for above 0 is needed since best starts at 0 and a score of 0 would
      // otherwise pass.
      if (SUCCEEDED(hr) && score > 0 && score >= best) {
        best = score;
        chosen = i;
      }
    }
  }
  if (chosen == list->Count()) return E_NOINTERFACE;
  // The stored object only served for identity and scoring; the file gets a filter object of its
  // own, so files opened by the same module do not share one.
  return CreateInstance(list, chosen, riid, ppv);
}
