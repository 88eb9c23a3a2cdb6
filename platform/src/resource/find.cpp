// FindResourceW/ExW, LoadResource, LockResource, SizeofResource, FreeResource.
#include "resource/find.h"

#include <algorithm>

#include <win32/error.h>
#include <win32/resource.h>
#include "resource/modules.h"

namespace qv::resource {

// Resolves a resource to its data entry and from there to its bytes. FindResourceExW parses the
// arguments, gets the module's directory and lets FindIn walk type, name and language, with
// FallbackLanguages giving the order of languages to try. The resulting handle is the entry's
// address, so LoadResource and SizeofResource have DirectoryOwning confirm it before they read
// through it. Nothing is copied: LoadResource points into the module's own bytes, and LockResource
// passes that pointer through.
void FallbackLanguages(WORD language, LANGID ui, WORD out[6]) {
  // For language 0x0C07 and ui 0x0C0C the order is 0x0C07, 0x0007, 0x0000, 0x0C0C, 0x040C, 0x0409.
  out[0] = language;
  out[1] = MAKELANGID(PRIMARYLANGID(language), SUBLANG_NEUTRAL);
  out[2] = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
  out[3] = ui;
  out[4] = MAKELANGID(PRIMARYLANGID(ui), SUBLANG_DEFAULT);
  out[5] = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
}

const qv::rsrc::DataEntry *FindIn(const Directory &dir, const Key &type, const Key &name, WORD language) {
  uint32_t names, languages;
  if (!dir.Lookup(dir.Root(), type, &names)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  if (!dir.Lookup(names, name, &languages)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  std::vector<Directory::Entry> present;
  // An empty node counts as a missing language; present.front() below needs at least one entry.
  if (!dir.ReadDir(languages, &present) || present.empty()) {
    SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
    return nullptr;
  }
  WORD order[6];
  FallbackLanguages(language, GetThreadUILanguage(), order);
  const Directory::Entry *chosen = &present.front();
  for (WORD want : order) {
    auto it = std::find_if(present.begin(), present.end(),
                           [want](const Directory::Entry &e) { return !e.key.isName && e.key.id == want; });
    if (it != present.end()) {
      chosen = &*it;
      break;
    }
  }
  // At this level the target is an index into the data-entry table, not an offset; one out of
  // range gives null.
  const qv::rsrc::DataEntry *entry = dir.DataEntryAt(chosen->target);
  if (!entry) SetLastError(ERROR_BAD_FORMAT);
  return entry;
}

}  // namespace qv::resource

using namespace qv::resource;

HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
  try {
    Key typeKey, nameKey;
    if (!KeyFromArg(type, &typeKey) || !KeyFromArg(name, &nameKey)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    Directory dir;
    if (!DirectoryOf(module, &dir)) return nullptr;
    // An HRSRC is the address of the resource's data entry inside the module.
    return reinterpret_cast<HRSRC>(const_cast<qv::rsrc::DataEntry *>(FindIn(dir, typeKey, nameKey, language)));
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

// Name comes before type here, the reverse of FindResourceExW. Asking for neutral makes the first
// three candidates the same, so a neutral resource wins over one in the UI language.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  return FindResourceExW(module, type, name, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  try {
    Directory dir;
    // With a null module, DirectoryOwning also tries the modules already in its cache.
    if (!resource || !DirectoryOwning(module, resource, &dir)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    const uint8_t *bytes;
    uint32_t size;
    dir.DataOf(reinterpret_cast<const qv::rsrc::DataEntry *>(resource), &bytes, &size);
    return const_cast<uint8_t *>(bytes);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE module, HRSRC resource) {
  try {
    Directory dir;
    if (!resource || !DirectoryOwning(module, resource, &dir)) {
      SetLastError(ERROR_INVALID_HANDLE);
      // An empty resource gives 0 too, but without setting the last error.
      return 0;
    }
    const uint8_t *bytes;
    uint32_t size;
    dir.DataOf(reinterpret_cast<const qv::rsrc::DataEntry *>(resource), &bytes, &size);
    return size;
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

BOOL FreeResource(HGLOBAL) { return TRUE; }
