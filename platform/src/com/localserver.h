// Class objects served to other processes of the same user: the registering side
// (CoRegisterClassObject) and the activating side (CoGetClassObject with CLSCTX_LOCAL_SERVER),
// over a Unix stream socket per registration in $QUORVIX_HOME/com (mode 0700).
#pragma once
#include <string>
#include <win32/com.h>

namespace qv::com {

// The class object another process of this user registered for `clsid`, as a proxy;
// REGDB_E_CLASSNOTREG when none serves it (a socket left by a server that ended stays: the
// next server to register replaces it).
HRESULT GetLocalServerClassObject(REFCLSID clsid, REFIID riid, void **ppv);
// The class object this process registered for `clsid` itself, if any.
bool GetOwnRegisteredClassObject(REFCLSID clsid, REFIID riid, void **ppv, HRESULT *result);

// Whether the peer of a connected Unix socket runs as this process's user.
bool PeerIsSameUser(int fd);

}  // namespace qv::com
