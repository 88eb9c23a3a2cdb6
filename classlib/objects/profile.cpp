// The host's user profile and its named folders.
#include "objects/profile.h"

#include <new>
#include <vector>
#include "objects/unk.h"

HRESULT QueryHostProfile(IUnknown *host, IProfileW **profile) {
  if (!profile) return E_POINTER;
  *profile = nullptr;
  if (!host) return E_NOINTERFACE;
  if (SUCCEEDED(host->QueryInterface(IID_IProfileW, reinterpret_cast<void **>(profile))) && *profile) return S_OK;
  *profile = nullptr;
  HRESULT hr = QueryHostDependsInterface(host, IID_IProfileW, reinterpret_cast<void **>(profile));
  if (SUCCEEDED(hr) && *profile) return S_OK;
  *profile = nullptr;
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
  buffer[capacity] = 0;
  return std::u16string(buffer.data());
} catch (const std::bad_alloc &) {
  return {};
}
