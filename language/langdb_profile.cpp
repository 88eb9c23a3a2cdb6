// The language list through the user profile: its folder, the configured list file
// (config/Common/LangDB of the profile's settings document) and saving with a prompt.
#include <new>
#include <win32/file.h>
#include "langdb.h"
#include "objects/profile.h"
#include "xmlnode.h"

using langxml::Ref;

namespace {
constexpr const WCHAR *kListPathElements[] = {u"Common", u"LangDB"};

bool IsFile(const std::u16string &path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::u16string FolderOf(const std::u16string &path) {
  size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

// The element config/Common/LangDB of the profile's settings document; null when the
// profile has no document or (without `create`) the element is missing.
HRESULT ListPathElement(IProfileW *profile, bool create, IQVXmlDocument **document, IQVXmlNode **element) {
  *document = nullptr;
  *element = nullptr;
  if (!profile) return E_POINTER;
  Ref<IQVXmlDocument> doc;
  if (FAILED(profile->QueryInterface(IID_IQVXmlDocument, reinterpret_cast<void **>(&doc))) || !doc)
    return E_NOINTERFACE;
  Ref<IQVXmlNode> node;
  HRESULT hr = langxml::FindTop(doc, u"config", create, &node);
  for (const WCHAR *name : kListPathElements) {
    if (FAILED(hr) || !node) return FAILED(hr) ? hr : E_FAIL;
    Ref<IQVXmlNode> child;
    hr = langxml::FindChild(doc, node, name, nullptr, nullptr, create, &child);
    node.Reset(child.Detach());
  }
  if (FAILED(hr) || !node) return FAILED(hr) ? hr : E_FAIL;
  *document = doc.Detach();
  *element = node.Detach();
  return S_OK;
}
}  // namespace

bool CLangDB::ReadListPath(IProfileW *profile, std::u16string &path) {
  path.clear();
  Ref<IQVXmlDocument> doc;
  Ref<IQVXmlNode> element;
  if (FAILED(ListPathElement(profile, false, &doc, &element))) return false;
  std::u16string text;
  if (!langxml::Text(element, text) || !IsFile(text)) return false;
  path = text;
  return true;
}

bool CLangDB::WriteListPath(IProfileW *profile, const std::u16string &path) {
  Ref<IQVXmlDocument> doc;
  Ref<IQVXmlNode> element;
  if (FAILED(ListPathElement(profile, true, &doc, &element))) return false;
  return SUCCEEDED(element->SetText(path.c_str(), static_cast<int>(path.size())));
}

bool CLangDB::LoadFromProfile(IProfileW *profile) try {
  if (!profile) return false;
  std::u16string folder = ReadProfilePath(profile, u"LanguageSettings");
  if (!folder.empty()) userFolder = folder;
  std::u16string configured;
  if (ReadListPath(profile, configured)) {
    languageFolder = FolderOf(configured);
    return configured == listPath || LoadFile(configured.c_str()) == S_OK;
  }
  // A list in place that came from elsewhere is kept; the program's own list gives way to
  // the user's copy.
  if (IsFile(listPath) && !IsShippedFolder(FolderOf(listPath))) return false;
  std::u16string path = folder;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += u'/';
  path += u"languages.csv";
  if (path == listPath) return true;
  // Without a copy of their own the program's list (when in place) stays.
  if (IsFile(listPath) && !IsFile(path)) return false;
  languageFolder = folder;
  return LoadFile(path.c_str()) == S_OK;
} catch (const std::bad_alloc &) {
  return false;
}

int CLangDB::Save(IProfileW *profile, HWND owner) try {
  std::u16string folder = ReadProfilePath(profile, u"LanguageSettings");
  if (!folder.empty()) userFolder = folder;
  std::u16string path = listPath;
  // The program's own list is never written: the user's copy is, in their language folder.
  if (!path.empty() && IsShippedFolder(FolderOf(path)))
    path = userFolder.empty() ? std::u16string() : userFolder + u"/languages.csv";
  if (path.empty() || (!IsFile(path) && path == listPath)) {
    bool cancelled = false;
    if (!SaveAs(profile, owner, &cancelled)) return cancelled ? 1 : 0;
    path = listPath;
  } else if (SaveFile(path.c_str()) != S_OK) {
    return 0;
  }
  WriteListPath(profile, path);
  return 1;
} catch (const std::bad_alloc &) {
  return 0;
}

// ---- iLangDB ---------------------------------------------------------------------------

void iLangDB::LoadThroughProfile(IProfileW *profile) {
  if (!profile) return;
  if (list.LoadFromProfile(profile))
    flags |= kLoadedThroughProfile;
  else
    flags &= ~static_cast<DWORD>(kLoadedThroughProfile);
}

bool iLangDB::LoadListThroughProfile(IProfileW *profile) {
  LoadThroughProfile(profile);
  return flags & kLoadedThroughProfile;
}

bool iLangDB::OpenList(IProfileW *profile, HWND owner) {
  bool opened = list.Open(profile, owner);
  if (opened) {
    flags |= kLoadedThroughProfile;
    NotifyListChanged();
  } else {
    flags &= ~static_cast<DWORD>(kLoadedThroughProfile);
  }
  return opened;
}

bool iLangDB::SaveListAs(IProfileW *profile, HWND owner) {
  bool saved = list.SaveAs(profile, owner);
  if (saved) NotifyListChanged();
  return saved;
}

HRESULT iLangDB::SetHost(IUnknown *fresh) {
  bHostDepends::SetHost(fresh);
  Ref<IProfileW> profile;
  if (SUCCEEDED(QueryHostInterface(IID_IProfileW, reinterpret_cast<void **>(&profile))) && profile)
    LoadThroughProfile(profile);
  return S_OK;
}

// Until one load through a profile has succeeded, the context's profile is tried, then
// the host's.
void iLangDB::LoadThroughContext(IUnknown *context) {
  if (flags & kLoadedThroughProfile) return;
  Ref<IHostDepends> depends;
  if (context && SUCCEEDED(context->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
    Ref<IProfileW> profile;
    if (SUCCEEDED(depends->QueryHostInterface(IID_IProfileW, reinterpret_cast<void **>(&profile))) && profile)
      LoadThroughProfile(profile);
  }
  if (flags & kLoadedThroughProfile) return;
  Ref<IProfileW> own;
  if (SUCCEEDED(QueryHostInterface(IID_IProfileW, reinterpret_cast<void **>(&own))) && own) LoadThroughProfile(own);
}
