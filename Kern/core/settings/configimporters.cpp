/*
 * Collects the objects that answer IConfigImport from the DLLs of one folder, then uses them to
 * convert a configuration file into a stream and to extend a file dialog's filter text. A scan
 * fills two lists, the objects and the holders of their modules, and a release empties both.
 * FindImporter records the index of the first object that accepts a path; Import uses that index
 * and searches only when there is none. An exception thrown while an importer is created, asked or
 * converting counts as a failure.
 */
#include "settings/configimporters.h"
#include <cstring>
#include <win32/file.h>
#include <win32/module.h>
#include "objects/depmod.h"
#include "objects/module.h"
#include "objects/paths.h"
#include "objects/strings.h"
#include "plugins.h"
#include "windows/filehelpers.h"

CConfigImporters::CConfigImporters(const WCHAR *folderForTest) {
  if (folderForTest) {
    // A text of 516 characters or more is not copied, so folder stays empty and the scan uses the
    // module's folder. The NUL needs no copy because the member starts zeroed.
    UINT n = static_cast<UINT>(StrLenW(folderForTest));
    if (n < kPathRoom) std::memcpy(folder, folderForTest, n * sizeof(WCHAR));
  }
  ScanImporters();
}

CConfigImporters::~CConfigImporters() { ReleaseImporters(); }

// Starts from empty lists, so objects given through AddImporter are dropped by a rescan too.
UINT CConfigImporters::ScanImporters() {
  ReleaseImporters();
  WCHAR path[kPathRoom];
  int n = 0;
  if (folder[0]) {
    n = static_cast<int>(StrLenW(folder));
    std::memcpy(path, folder, (static_cast<size_t>(n) + 1) * sizeof(WCHAR));
  } else {
    n = GetModuleFolder(path, static_cast<int>(kPathRoom));
  }
  // Only a full folder: never the current folder nor a search path.
  if (n <= 0 || !IsAbsolutePath(path)) return 0;
  WCHAR separator = u'\\';
  for (int i = 0; i < n; ++i)
    if (path[i] == u'/') separator = u'/';
  if (!IsPathSeparator(path[n - 1])) {
    if (static_cast<UINT>(n) + 1 >= kPathRoom) return 0;
    path[n++] = separator;
  }
  static const WCHAR kPattern[] = u"*.dll";
  constexpr int kPatternLength = 5;
  // The pattern needs five characters and a NUL: with n at 510 it ends exactly at the 516th place.
  if (static_cast<UINT>(n + kPatternLength) >= kPathRoom) return 0;
  std::memcpy(path + n, kPattern, sizeof(kPattern));

  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW(path, &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    // Regular files only: a folder, or a link that may lead out of the folder, is skipped.
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    UINT leaf = static_cast<UINT>(StrLenW(data.cFileName));
    // The name is written over the pattern at n, so the folder part serves every file; the check
    // keeps a place for the NUL.
    if (!leaf || n + leaf >= kPathRoom) continue;
    std::memcpy(path + n, data.cFileName, (leaf + 1) * sizeof(WCHAR));
    iModuleHolder *holder = nullptr;
    // A module loaded before the scan is only asked, never cleaned up.
    if (FAILED(LoadModuleHolder(path, &holder, TRUE)) || !holder) continue;
    auto getClassObject = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(holder->Module(), "DllGetClassObject"));
    IConfigImport *importer = nullptr;
    HRESULT hr = E_FAIL;
    if (getClassObject) {
      try {
        hr = CreateFromGetClassObject(&importer, getClassObject, IID_IConfigImport);
      } catch (...) {
        hr = E_FAIL;
      }
    }
    if (FAILED(hr) || !importer) {
      if (importer) importer->Release();
      holder->Release();
      continue;
    }
    // The lists take over both references. AddImporter adds an object without a holder, so never
    // pair the lists by index.
    importers.Add(importer);
    holders.Add(holder);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  current = -1;
  return importers.Count();
}

void CConfigImporters::AddImporter(IConfigImport *importer) {
  if (!importer) return;
  importer->AddRef();
  importers.Add(importer);
}

void CConfigImporters::ReleaseImporters() {
  // Objects go before holders: an object's Release runs code in the module its holder keeps
  // loaded.
  for (UINT i = 0; i < importers.Count(); ++i) {
    if (importers[i]) importers[i]->Release();
    importers[i] = nullptr;
  }
  importers.RemoveAll();
  // A holder asks its module to clean up only when it answered it can be unloaded, and
  // never one that was kept at load time.
  for (UINT i = 0; i < holders.Count(); ++i) {
    if (holders[i]) holders[i]->Release();
    holders[i] = nullptr;
  }
  holders.RemoveAll();
  current = -1;
}

int CConfigImporters::FindImporter(const WCHAR *path) {
  for (UINT i = 0; i < importers.Count(); ++i) {
    HRESULT hr = E_FAIL;
    try {
      hr = importers[i]->CanImport(path, 1);
    } catch (...) {
      hr = E_FAIL;
    }
    // S_FALSE is a success code too but does not count as acceptance.
    if (hr == S_OK) {
      current = static_cast<int>(i);
      return 1;
    }
  }
  return 0;
}

HRESULT CConfigImporters::Import(const WCHAR *path, IStream **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // With nothing chosen, -1 becomes 4294967295 as UINT, beyond the count, so one comparison covers
  // both cases.
  if (static_cast<UINT>(current) >= importers.Count()) FindImporter(path);
  if (static_cast<UINT>(current) >= importers.Count()) return E_FAIL;
  HRESULT hr = E_FAIL;
  try {
    hr = importers[static_cast<UINT>(current)]->Import(path, 1, out);
  } catch (...) {
    hr = E_FAIL;
  }
  // S_OK without a stream is a failure, and a stream that comes with another code is released.
  if (hr == S_OK && *out) return S_OK;
  if (*out) (*out)->Release();
  *out = nullptr;
  return E_FAIL;
}

// Leaves one bar as separator: "A|*.a||" goes from 7 characters to 6.
void CConfigImporters::CutTrailingBars(UINT &n) const {
  while (n > 2 && Items()[n - 1] == u'|' && Items()[n - 2] == u'|') --n;
}

const WCHAR *CConfigImporters::BuildFilter(const WCHAR *base) {
  UINT n = static_cast<UINT>(StrLenW(base));
  SetSize(n);
  if (n) std::memcpy(Items(), base, n * sizeof(WCHAR));
  CutTrailingBars(n);
  for (UINT i = 0; i < importers.Count(); ++i) {
    WCHAR buffer[kFilterRoom];
    UINT32 count = kFilterRoom;
    HRESULT hr = E_FAIL;
    try {
      hr = importers[i]->GetFileFilter(buffer, &count);
    } catch (...) {
      hr = E_FAIL;
    }
    if (hr != S_OK) continue;
    // A count beyond the buffer, or a filter not closed by its NUL, is no filter.
    if (count == 0 || count > kFilterRoom || buffer[count - 1] != 0) continue;
    // The closing NUL becomes a bar as well: "B", NUL, "*.b", NUL has count 6 and turns into
    // "B|*.b|".
    for (UINT k = 0; k < count; ++k)
      if (buffer[k] == 0) buffer[k] = u'|';
    CutTrailingBars(n);
    SetSize(n + count);
    std::memcpy(Items() + n, buffer, count * sizeof(WCHAR));
    n += count;
  }
  UINT length = Count();
  SetSize(length + 3);
  Items()[length] = u'|';
  Items()[length + 1] = u'|';
  Items()[length + 2] = 0;
  return Items();
}
