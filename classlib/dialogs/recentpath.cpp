// The recent folder of file dialogs in the user profile.
#include "dialogs/recentpath.h"

#include <new>
#include <vector>
#include "objects/unk.h"

namespace {
// Remembers the folder a file dialog last used, in one section of the user profile, under the
// owner's class identifier and under a key shared by all owners. The constructor finds the
// profile, its option word and the key; Load and Save do nothing unless IsEnabled holds, so the
// profile pointer and the key are not used before they are valid. Running out of memory means only
// that nothing is remembered.
constexpr const WCHAR *kSection = u"RecentPath";
constexpr const WCHAR *kGlobalKey = u"Path";

// The owner's class identifier in braces; empty when it has none.
std::u16string ClassKey(IUnknown *owner) {
  IPersist *persist = nullptr;
  if (!owner || FAILED(owner->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) || !persist)
    return {};
  CLSID clsid{};
  HRESULT hr = persist->GetClassID(&clsid);
  persist->Release();
  WCHAR text[40] = {};
  // The identifier in braces takes 38 characters and a NUL, which fits the 40.
  if (FAILED(hr) || StringFromGUID2(clsid, text, 40) <= 0) return {};
  return text;
}

size_t LastSeparator(const std::u16string &path) { return path.find_last_of(u"/\\"); }
}  // namespace

bRecentPath::bRecentPath(IUnknown *owner) {
  if (!owner) return;
  if (FAILED(QueryHostDependsInterface(owner, IID_IProfileW, reinterpret_cast<void **>(&profile))) || !profile) {
    profile = nullptr;
    if (FAILED(owner->QueryInterface(IID_IProfileW, reinterpret_cast<void **>(&profile)))) profile = nullptr;
  }
  // An option word that can't be read counts as 0, which turns remembering off.
  if (!profile || FAILED(profile->GetValue(QVPROF_APPOPTIONS, &options, sizeof options))) options = 0;
  if (!IsEnabled()) return;
  try {
    key = ClassKey(owner);
    // An owner without a class identifier shares the global entry, and Save then writes that entry
    // twice.
    if (key.empty()) key = kGlobalKey;
  } catch (const std::bad_alloc &) {
    options = 0;  // without a key nothing is remembered
  }
}

bRecentPath::bRecentPath(IProfileW *given) : profile(given) {
  if (profile) profile->AddRef();
}

bRecentPath::~bRecentPath() { ReleaseAndNull(profile); }

ULONG bRecentPath::ReadEntry(const WCHAR *entry, std::u16string &folder) const try {
  std::vector<WCHAR> buffer(kRoom, 0);
  ULONG size = kRoom;
  // Size goes in as the room and comes back as the text's length. On failure the caller's folder
  // stays unchanged, so Load can try the next entry.
  if (FAILED(profile->GetString(kSection, entry, buffer.data(), &size)) || size == 0 || size >= kRoom) return 0;
  folder.assign(buffer.data(), size);
  return size;
} catch (const std::bad_alloc &) {
  return 0;
}

ULONG bRecentPath::Load(std::u16string &folder, bool fallBack) const {
  if (!IsEnabled()) return 0;
  ULONG length = ReadEntry(key.c_str(), folder);
  if (length == 0 && fallBack) length = ReadEntry(kGlobalKey, folder);
  return length;
}

void bRecentPath::Save(const WCHAR *folder) {
  if (!IsEnabled() || !folder) return;
  profile->SetString(kSection, key.c_str(), folder);
  profile->SetString(kSection, kGlobalKey, folder);
}

void bRecentPath::SaveFolderOf(const WCHAR *path) try {
  if (!path) return;
  std::u16string text = path;
  size_t slash = LastSeparator(text);
  // "C:\d\a.txt" saves "C:\d"; a bare name saves the empty text, which Load treats as nothing
  // found. The temporary string lives until Save returns.
  Save(slash == std::u16string::npos ? u"" : text.substr(0, slash).c_str());
} catch (const std::bad_alloc &) {
}
