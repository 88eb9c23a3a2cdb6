// The enumerators of the plug-in tree: process segments and shared data.
#include "plugins.h"

// One object enumerates either process segments or shared data, and `kind` decides which
// interfaces it answers and how an entry's flags are read. Take moves the result of a tree walk
// into `entries`, and the Next methods all run through Fetch. They share one `position` with Skip
// and Reset, so interfaces taken from the same object advance each other. FindByClassId scans the
// whole list without touching that position.
iEnumPlugIns::~iEnumPlugIns() { entries.Clear(); }

HRESULT iEnumPlugIns::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  bool shareData = kind == kShareData;
  // Process segments refuse IID_IEnumShareData, yet both kinds answer the active and inactive
  // variants.
  if (IsEqualGuid(riid, IID_IEnumProcessSegments) && !shareData) {
    *ppv = static_cast<IEnumProcessSegments *>(this);
  } else if ((IsEqualGuid(riid, IID_IEnumShareData) && shareData) || IsEqualGuid(riid, IID_IEnumShareDataActive)) {
    *ppv = static_cast<IEnumShareDataActive *>(this);
  } else if (IsEqualGuid(riid, IID_IEnumShareDataInactive)) {
    *ppv = static_cast<IEnumShareDataInactive *>(this);
  } else if (IsEqualGuid(riid, IID_IEnumShareOptions) && shareData) {
    *ppv = static_cast<IEnumShareOptions *>(this);
  } else {
    return bUnk::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

void iEnumPlugIns::Take(PlugInWalkResult &walk) {
  for (UINT i = 0; i < walk.items.Count(); ++i) entries.items.Add(walk.items[i]);
  for (UINT i = 0; i < walk.flags.Count(); ++i) entries.flags.Add(walk.flags[i]);
  for (UINT i = 0; i < walk.nodes.Count(); ++i) entries.nodes.Add(walk.nodes[i]);
  // No AddRef is made above, so the walk has to give up its pointers here; otherwise both lists
  // would hold the same ones.
  walk.items.RemoveAll();
  walk.flags.RemoveAll();
  walk.nodes.RemoveAll();
}

bool iEnumPlugIns::IsActive(UINT i) const {
  if (i >= entries.flags.Count()) return true;  // a clone carries no flags
  BYTE flags = entries.flags[i];
  // Shared data looks at bit 0 only, process segments at any bit: flags of 2 mean inactive for the
  // first and active for the second.
  return kind == kShareData ? (flags & 1) != 0 : flags != 0;
}

HRESULT iEnumPlugIns::Fetch(Filter filter, ULONG count, REFIID riid, void **out, ULONG *fetched) {
  if (!out || !fetched) return E_POINTER;
  ULONG got = 0;
  ULONG total = entries.items.Count();
  while (got < count && position < total) {
    // The position moves before the tests, so an entry that is filtered out or refuses riid is
    // used up and not offered again until Reset.
    UINT i = position++;
    // Past the flags an entry counts as both active and inactive.
    bool hasFlags = i < entries.flags.Count();
    if (filter == kActive && !IsActive(i)) continue;
    // IsActive answers true past the flags; without hasFlags an entry there would never come out
    // as inactive.
    if (filter == kInactive && hasFlags && IsActive(i)) continue;
    void *item = nullptr;
    if (SUCCEEDED(entries.items[i]->QueryInterface(riid, &item)) && item) out[got++] = item;
  }
  *fetched = got;
  // Under kAll even an empty fetch gives S_OK, so the caller must read *fetched to notice the end.
  if (filter == kAll) return S_OK;
  return got ? S_OK : S_FALSE;
}

HRESULT iEnumPlugIns::Next(ULONG count, REFIID riid, void **out, ULONG *fetched) {
  if (kind == kShareData) return Fetch(kActive, count, riid, out, fetched);
  return Fetch(kAll, count, riid, out, fetched);
}

HRESULT iEnumPlugIns::NextActive(ULONG count, REFIID riid, void **out, ULONG *fetched) {
  return Fetch(kActive, count, riid, out, fetched);
}

HRESULT iEnumPlugIns::NextInactive(ULONG count, REFIID riid, void **out, ULONG *fetched) {
  return Fetch(kInactive, count, riid, out, fetched);
}

HRESULT iEnumPlugIns::Skip(ULONG count) {
  ULONG total = entries.items.Count();
  // Fetch and Skip keep position at or below total, so the unsigned difference cannot wrap. With 5
  // entries at position 2, Skip(2) moves to 4 with S_OK; Skip(3) lands on 5 with S_FALSE.
  if (count < total - position && position < total) {
    position += count;
    return S_OK;
  }
  position = total;
  return S_FALSE;
}

HRESULT iEnumPlugIns::Reset() {
  position = 0;
  return S_OK;
}

HRESULT iEnumPlugIns::CloneInto(REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  iEnumPlugIns *copy = nullptr;
  try {
    copy = new iEnumPlugIns(kind);
    // Flags and nodes stay behind, so FindByClassId on a clone can ask the items only.
    for (UINT i = 0; i < entries.items.Count(); ++i) {
      entries.items[i]->AddRef();
      copy->entries.items.Add(entries.items[i]);
    }
  } catch (...) {
    if (copy) copy->Release();
    return E_OUTOFMEMORY;
  }
  HRESULT hr = copy->QueryInterface(riid, out);
  // Drops the creation reference: after a successful query the caller's remains, after a refused
  // one the copy goes away.
  copy->Release();
  return hr;
}

HRESULT iEnumPlugIns::Clone(IEnumProcessSegments **out) {
  return CloneInto(IID_IEnumProcessSegments, reinterpret_cast<void **>(out));
}

// Reached through IEnumShareDataActive and IEnumShareDataInactive of both kinds.
HRESULT iEnumPlugIns::Clone(IEnumShareData **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (kind != kShareData) return E_NOINTERFACE;
  return CloneInto(IID_IEnumShareData, reinterpret_cast<void **>(out));
}

HRESULT iEnumPlugIns::FindByClassId(REFCLSID clsid, REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (UINT i = 0; i < entries.items.Count(); ++i) {
    IPersist *persist = nullptr;
    if (FAILED(entries.items[i]->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) || !persist)
      continue;
    CLSID own;
    // Only S_OK counts, because `own` is not initialised and is compared next.
    bool same = persist->GetClassID(&own) == S_OK && IsEqualGuid(own, clsid);
    persist->Release();
    if (!same) continue;
    if (SUCCEEDED(entries.items[i]->QueryInterface(riid, out)) && *out) return S_OK;
    // The item refused riid, so the tree node of the same index is asked; if that refuses too, the
    // search goes on with later entries.
    if (i < entries.nodes.Count() && SUCCEEDED(entries.nodes[i]->QueryInterface(riid, out)) && *out) return S_OK;
    *out = nullptr;
  }
  return E_NOINTERFACE;
}
