// The in-memory user profile of the tests.
#include "support/fakeprofile.h"

#include <algorithm>
#include "objects/unk.h"

namespace qvtest {

// The document is optional; when given, the profile holds a reference until its destructor.
FakeProfile::FakeProfile(IQVXmlDocument *doc) : document(doc) {
  if (document) document->AddRef();
}

FakeProfile::~FakeProfile() {
  if (document) document->Release();
}

HRESULT FakeProfile::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IProfileW)) {
    *ppv = static_cast<IProfileW *>(this);
    AddRef();
    return S_OK;
  }
  // This hands out the document itself, not the profile, so the new reference is counted there.
  if (document && IsEqualGuid(riid, IID_IQVXmlDocument)) return document->QueryInterface(riid, ppv);
  return E_NOINTERFACE;
}

ULONG FakeProfile::Release() {
  // The count starts at 1 and the destructor is private, so a profile must be made with new and
  // ends here. The result is kept in n because the members are gone after the delete.
  ULONG n = --refs;
  if (n == 0) delete this;
  return n;
}

// As the core's profile: at most *size characters, no closing zero.
HRESULT FakeProfile::GetString(const WCHAR *section, const WCHAR *entry, WCHAR *buffer, ULONG *size) {
  if (!section || !entry || !buffer || !size) return E_POINTER;
  // A missing entry is a success with 0 characters, so a caller cannot tell it from an empty text.
  auto found = strings.find({section, entry});
  if (found == strings.end()) {
    *size = 0;
    return S_OK;
  }
  // A longer text is cut without notice: 10 characters into a *size of 4 give 4, with S_OK and no
  // closing zero.
  ULONG n = std::min<ULONG>(*size, static_cast<ULONG>(found->second.size()));
  std::copy_n(found->second.data(), n, buffer);
  *size = n;
  return S_OK;
}

HRESULT FakeProfile::SetString(const WCHAR *section, const WCHAR *entry, const WCHAR *text) {
  if (!section || !entry || !text) return E_POINTER;
  strings[{section, entry}] = text;
  // An empty text is stored like any other, not removed; only the S_FALSE sets it apart.
  return *text ? S_OK : S_FALSE;
}

HRESULT FakeProfile::GetPath(const WCHAR *name, WCHAR *buffer, ULONG *size) {
  if (!buffer || !size) return E_POINTER;
  if (!name) return E_INVALIDARG;
  // Counts each lookup that passes the argument checks, including those that find nothing.
  ++pathReads;
  auto found = paths.find(name);
  if (found == paths.end() || found->second.empty()) {
    buffer[0] = 0;
    *size = 0;
    return S_FALSE;
  }
  // Unlike GetString the path is never cut and ends with a zero: 10 characters need a *size of 11.
  // The size returned leaves the zero out.
  if (found->second.size() + 1 > *size) return TYPE_E_BUFFERTOOSMALL;
  std::copy_n(found->second.c_str(), found->second.size() + 1, buffer);
  *size = static_cast<ULONG>(found->second.size());
  return S_OK;
}

HRESULT FakeProfile::GetBinary(const WCHAR *section, const WCHAR *entry, BYTE *data, ULONG *size) {
  if (!data || !size || !section || !entry) return E_POINTER;
  auto found = binaries.find({section, entry});
  if (found == binaries.end()) {
    *size = 0;
    return S_OK;
  }
  const ULONG room = *size, stored = static_cast<ULONG>(found->second.size());
  // Copies what fits but reports the full size: 8 bytes stored and room for 4 give 4 bytes, *size
  // 8 and S_FALSE.
  std::copy_n(found->second.data(), std::min(room, stored), data);
  *size = stored;
  return stored > room ? S_FALSE : S_OK;
}

HRESULT FakeProfile::SetBinary(const WCHAR *section, const WCHAR *entry, const BYTE *data, ULONG *size) {
  if (!data || !size || !section || !entry) return E_POINTER;
  // Here *size is only read. The new bytes replace the old value as a whole.
  binaries[{section, entry}].assign(data, data + *size);
  return S_OK;
}

HRESULT FakeProfile::GetValue(DWORD id, void *buffer, ULONG bytes) {
  if (!buffer) return E_POINTER;
  // Records come before plain numbers, so an id present in both maps reads as its record. A larger
  // buffer is accepted and its remaining bytes stay as they were.
  if (auto record = records.find(id); record != records.end()) {
    if (bytes < record->second.size()) return TYPE_E_BUFFERTOOSMALL;
    std::copy(record->second.begin(), record->second.end(), static_cast<BYTE *>(buffer));
    return S_OK;
  }
  auto found = values.find(id);
  // Unlike the texts, an unknown number is an error.
  if (found == values.end()) return E_INVALIDARG;
  if (bytes < sizeof(DWORD)) return TYPE_E_BUFFERTOOSMALL;
  *static_cast<DWORD *>(buffer) = found->second;
  return S_OK;
}

std::u16string FakeProfile::String(const std::u16string &section, const std::u16string &entry) const {
  auto found = strings.find({section, entry});
  return found == strings.end() ? std::u16string() : found->second;
}

}  // namespace qvtest

namespace qvtest {
HRESULT FakeProfile::GetPluginValue(REFCLSID clsid, DWORD which, DWORD *value, ULONG *size) {
  const BYTE *bytes = reinterpret_cast<const BYTE *>(&clsid);
  // The key is the raw bytes of the class id, built as in SetPluginValue, because the map needs a
  // key that can be ordered.
  auto found = pluginValues.find({std::vector<BYTE>(bytes, bytes + sizeof(CLSID)), which});
  // The lookup comes before the pointer checks, so an unset value is E_NOTIMPL even with null
  // pointers.
  if (found == pluginValues.end()) return E_NOTIMPL;
  if (!value || !size || *size < 4) return E_POINTER;
  *value = found->second;
  *size = 4;
  return S_OK;
}
}  // namespace qvtest
