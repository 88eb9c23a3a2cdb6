// Objects of other modules the TBX source uses, chosen by interface: the script filter's
// factory (QVScriptFilter), the table control (QVWidgets) and XML documents (QVXmlDom).
#pragma once
#include <win32/com.h>
#include "objects/depmod.h"

// E_NOINTERFACE for any other interface, or when the module or its object cannot be had.
HRESULT CreateModuleObject(REFIID riid, void **out);
// Where the modules are looked for (tests point it at the build's folder); set before the first load.
void SetTbxModuleCandidates(PFN_CANDIDATE_PATH candidates);
// Unloads the modules loaded by name (the module's detach).
void CloseTbxModules();
