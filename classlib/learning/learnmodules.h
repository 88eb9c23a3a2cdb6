// The drawing and widgets modules of a learning module, loaded by name: from the binaries
// folder a script gave (PathBinaries), else from the loader's usual places.
#pragma once
#include <win32/com.h>
#include "objects/depmod.h"

// The folder the modules are loaded from (copied whole); an empty text or null restores
// the loader's own search.
void SetLearnBinariesFolder(const WCHAR *folder);
const WCHAR *LearnBinariesFolder();

// The candidate paths of the loader: with a binaries folder, the folder and the name (one
// separator between them, at most 516 characters) and nothing more; without one, the
// loader's own candidates.
const WCHAR *LearnModuleCandidatePath(int index, const WCHAR *name, WCHAR *buffer);

// The frame-drawing interface from "QVLook.dll", ITableEdit and ITreeListView from
// "QVWidgets.dll" (their DllGetClassObject asked with the null class identifier); any
// other identifier E_NOINTERFACE.
HRESULT GetLearnModuleService(REFIID riid, void **ppv);
