// The language module's broker for interfaces of other modules (XML documents, table
// and tree-list components, the frame drawing object), loaded by name on first use.
#pragma once
#include <win32/com.h>
#include "objects/hostdepends.h"

HRESULT ModuleQueryInterface(REFIID riid, void **ppv);
// The host chain's answer when it has one, else the broker.
HRESULT HostQueryInterface(IHostDepends *hostDepends, REFIID riid, void **ppv);
// An object's host chain decides when it has one; else the object, then the broker.
HRESULT ObjectQueryInterface(IUnknown *object, REFIID riid, void **ppv);
// Releases the kept drawing object (module detach).
void ReleaseBrokerObjects();
