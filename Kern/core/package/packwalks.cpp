// Collecting and re-pointing the files of a project's components.
#include "package/packwalks.h"

#include <algorithm>
#include <string_view>
#include <interfaces/plugin.h>
#include "objects/guarded.h"
#include "package/package.h"
#include "objects/ask.h"

namespace {
// Two walks over a project's node tree read file names through PackFileName, which grows its
// buffer as needed. The collecting walk stores each name with the class that gave it and counts
// the files that are not there; the first GetFileName then sorts and thins the list once, so the
// walk has to be finished before that call. The re-pointing walk needs a package and sets each
// name to what the package's MapName answers for it.
constexpr ULONG kNameRoom = 516;
constexpr ULONG kLongestName = 32768;
constexpr ULONG kMostFiles = 1u << 20;  // a component that never ends its list stops here

// Answers the walk interface alone; any result other than S_OK sends the callers on to
// bUnk::QueryInterface, which then decides about the remaining interfaces and a null ppv.
HRESULT AnswerWalk(INodeWalk *walk, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (!IsEqualGuid(riid, IID_INodeWalk)) return E_NOINTERFACE;
  *ppv = walk;
  walk->AddRef();
  return S_OK;
}
}  // namespace

// A retry needs a size above the present buffer and at most 32768, so the loop ends. A component
// asking for 600 units is called with 516, then with 600. The name changes on S_OK alone; S_FALSE
// and errors pass through to the caller's loop.
HRESULT PackFileName(IPreparePack *component, ULONG index, std::u16string &name) {
  std::u16string buffer(kNameRoom, u'\0');
  for (;;) {
    ULONG size = static_cast<ULONG>(buffer.size());
    HRESULT hr = component->GetFileName(index, buffer.data(), &size);
    if (hr == TYPE_E_BUFFERTOOSMALL && size > buffer.size() && size <= kLongestName) {
      buffer.assign(size, u'\0');
      continue;
    }
    // The buffer is longer than the name and filled with zeros; c_str cuts it at the first one.
    if (hr == S_OK) name.assign(buffer.c_str());
    return hr;
  }
}

// ---- collecting ----

iWalkCollectFileNames::iWalkCollectFileNames() = default;

HRESULT iWalkCollectFileNames::QueryInterface(REFIID riid, void **ppv) {
  if (AnswerWalk(this, riid, ppv) == S_OK) return S_OK;
  return bUnk::QueryInterface(riid, ppv);
}

// A missing file is still collected, so its name appears in GetFileName as well as in the message.
// The pooled pointer is stored, not path, because Enter reuses that string for the next index.
void iWalkCollectFileNames::Take(const WCHAR *path, const CLSID &clsid) {
  if (!IsPlainFile(path)) {
    ++missing;
    message += PackageMessageLine(u"file not found", path);
  }
  names.push_back(pool.Add(path));
  owners.push_back(clsid);
}

HRESULT iWalkCollectFileNames::Enter(INode *node) {
  if (!node) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    if (auto *element = Ask<IOptionalElement>(node, IID_IOptionalElement)) {
      bool active = element->IsChecked() == S_OK && element->IsEnabled() == S_OK;
      element->Release();
      if (!active) return S_FALSE;
    }
    CLSID clsid{};
    IPersist *persist = Ask<IPersist>(node, IID_IPersist);
    // A node whose class cannot be told is not asked for files, since Take records the class with
    // each name.
    IPreparePack *pack =
        persist && SUCCEEDED(persist->GetClassID(&clsid)) ? Ask<IPreparePack>(node, IID_IPreparePack) : nullptr;
    if (persist) persist->Release();
    if (pack) {
      pack->Begin(1);
      std::u16string name;
      for (ULONG index = 0; index < kMostFiles; ++index) {
        HRESULT hr = PackFileName(pack, index, name);
        if (hr == S_FALSE) continue;  // nothing to pack at this index; the list goes on
        if (hr != S_OK) break;
        Take(name.c_str(), clsid);
      }
      pack->Release();
    }
    ++depth;
    return S_OK;
  });
}

HRESULT iWalkCollectFileNames::Leave(INode *) {
  --depth;
  return S_OK;
}

HRESULT iWalkCollectFileNames::GetFileName(ULONG index, WCHAR *buffer, ULONG *size) {
  if (!buffer || !size) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    if (!sorted) {
      unique = names;
      auto less = [](const WCHAR *a, const WCHAR *b) { return std::u16string_view(a) < std::u16string_view(b); };
      std::sort(unique.begin(), unique.end(), less);
      unique.erase(std::unique(unique.begin(), unique.end()), unique.end());  // pooled: equal means same
      sorted = true;
    }
    if (index >= unique.size()) return E_INVALIDARG;
    std::u16string_view name(unique[index]);
    // Room for the closing zero counts: a name of 5 units needs a size of 6.
    if (*size < name.size() + 1) {
      *size = static_cast<ULONG>(name.size() + 1);
      return TYPE_E_BUFFERTOOSMALL;
    }
    name.copy(buffer, name.size());
    buffer[name.size()] = 0;
    return S_OK;
  });
}

UINT iWalkCollectFileNames::GetMessage(std::u16string &text) const {
  text = message;
  return missing;
}

// ---- re-pointing ----

HRESULT iWalkCorrectFileNames::QueryInterface(REFIID riid, void **ppv) {
  if (AnswerWalk(this, riid, ppv) == S_OK) return S_OK;
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT iWalkCorrectFileNames::Enter(INode *node) {
  if (!package) return E_FAIL;
  if (!node) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    if (auto *element = Ask<IOptionalElement>(node, IID_IOptionalElement)) {
      bool checked = element->IsChecked() == S_OK;
      element->Release();
      if (!checked) return S_OK;  // its children are still visited
    }
    if (IPersist *persist = Ask<IPersist>(node, IID_IPersist)) {
      CLSID clsid{};
      bool known = SUCCEEDED(persist->GetClassID(&clsid));
      persist->Release();
      if (!known) return S_OK;
    }
    IPreparePack *pack = Ask<IPreparePack>(node, IID_IPreparePack);
    if (!pack) return S_OK;
    pack->Begin(0);
    std::u16string name;
    for (ULONG index = 0; index < kMostFiles; ++index) {
      HRESULT hr = PackFileName(pack, index, name);
      if (hr == S_FALSE) continue;
      if (hr != S_OK) break;
      // Written back at the index just read, so skipped indexes keep their place.
      pack->SetFileName(index, package->MapName(name.c_str()));
    }
    pack->Release();
    return S_OK;
  });
}
