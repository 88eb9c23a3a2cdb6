// bIOleObject: the client site of an OLE object.
#include "objects/oleobject.h"

// Holds one counted reference to the client site, replaced by SetClientSite and dropped on
// destruction.
bIOleObject::~bIOleObject() {
  if (site) site->Release();
}

HRESULT bIOleObject::SetClientSite(IOleClientSite *newSite) {
  // Taken before the old reference is dropped, so setting the same site again cannot free it.
  if (newSite) newSite->AddRef();
  if (site) site->Release();
  site = newSite;
  return S_OK;
}

HRESULT bIOleObject::GetClientSite(IOleClientSite **out) {
  if (!out) return E_POINTER;
  *out = site;
  if (!site) return E_NOINTERFACE;
  site->AddRef();
  return S_OK;
}
