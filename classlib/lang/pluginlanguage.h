// The interface language of a plug-in module: read from the host's profile and applied
// from the "mls" folder beside the module.
#pragma once
#include <win32/com.h>

class bMultiLangModule;

// The interface language the host's profile names (value 4); 0 without one.
DWORD QueryProfileLanguage(IUnknown *host);
// The module's texts switched to the language's resources in the "mls" folder beside
// the module; 0 when the module's folder is not known.
int SetLanguageBesideModule(bMultiLangModule &texts, DWORD language);
