// The host's user profile and its named folders.
#include "objects/profile.h"

#include <new>
#include <vector>
#include <win32/file.h>
#include "objects/unk.h"

// Finds an IProfileW through a host and reads the language and folder paths from it.
// QueryHostProfile asks the host itself first and its dependent services second; QueryHostLanguage
// builds on it and releases the reference it gets. ReadProfilePath works on a profile the caller
// already holds, while GetProfilePath fetches and releases its own.
HRESULT QueryHostProfile(IUnknown *host, IProfileW **profile) {
  if (!profile) return E_POINTER;
  *profile = nullptr;
  if (!host) return E_NOINTERFACE;
  if (SUCCEEDED(host->QueryInterface(IID_IProfileW, reinterpret_cast<void **>(profile))) && *profile) return S_OK;
  *profile = nullptr;
  HRESULT hr = QueryHostDependsInterface(host, IID_IProfileW, reinterpret_cast<void **>(profile));
  if (SUCCEEDED(hr) && *profile) return S_OK;
  *profile = nullptr;
  // A look-up that reports success but leaves a null pointer becomes E_NOINTERFACE, so success
  // guarantees a usable pointer.
  return FAILED(hr) ? hr : E_NOINTERFACE;
}

LANGID QueryHostLanguage(IUnknown *host) {
  IProfileW *profile = nullptr;
  if (!host || FAILED(QueryHostProfile(host, &profile)) || !profile) return 0;
  DWORD language = 0;
  if (FAILED(profile->GetValue(QVPROF_APPLANGUAGE, &language, sizeof(language)))) language = 0;
  profile->Release();
  return static_cast<LANGID>(language);
}

std::u16string ReadProfilePath(IProfileW *profile, const WCHAR *name, ULONG capacity) try {
  if (!profile || !name || capacity == 0) return {};
  std::vector<WCHAR> buffer(capacity + 1, 0);
  ULONG size = capacity;
  if (profile->GetPath(name, buffer.data(), &size) != S_OK) return {};
  // The buffer has capacity + 1 elements, so this index is valid and the text ends even if GetPath
  // filled all the room.
  buffer[capacity] = 0;
  return std::u16string(buffer.data());
} catch (const std::bad_alloc &) {
  return {};
}

ULONG GetProfilePath(IHostDepends *page, const WCHAR *name, WCHAR *buffer, ULONG capacity) {
  if (!buffer || capacity == 0) return 0;
  ULONG length = 0;
  IProfileW *profile = nullptr;
  if (page && name && SUCCEEDED(page->QueryHostInterface(IID_IProfileW, reinterpret_cast<void **>(&profile))) &&
      profile) {
    length = capacity;
    if (FAILED(profile->GetPath(name, buffer, &length))) length = 0;
    profile->Release();
    if (length) {
      buffer[capacity - 1] = 0;
      // The length is counted afresh; GetPath's own figure only tells zero from non-zero. An empty
      // path counts 0 and falls through to the current directory.
      length = 0;
      while (buffer[length]) ++length;
    }
  }
  if (length) return length;
  return GetCurrentDirectoryW(capacity, buffer);
}
