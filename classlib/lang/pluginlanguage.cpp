// The interface language of a plug-in module.
#include "lang/pluginlanguage.h"

#include <interfaces/profile.h>
#include "lang/multilang.h"
#include "objects/profile.h"
#include "objects/strings.h"

DWORD QueryProfileLanguage(IUnknown *host) {
  IProfileW *profile = nullptr;
  DWORD language = 0;
  if (host && SUCCEEDED(QueryHostProfile(host, &profile)) && profile) {
    // A failed read ends as 0, the same answer as for a null host or a missing profile.
    if (FAILED(profile->GetValue(QVPROF_APPLANGUAGE, &language, sizeof(language)))) language = 0;
    profile->Release();
  }
  return language;
}

int SetLanguageBesideModule(bMultiLangModule &texts, DWORD language) {
  WCHAR folder[MAX_PATH];
  int n = texts.GetModuleFolder(folder, MAX_PATH);
  // GetModuleFolder keeps the closing separator, so only "mls" and its closing zero must fit: 255
  // characters are the most accepted.
  if (n <= 0 || n + 4 >= MAX_PATH) return 0;
  WcsCatN(folder, MAX_PATH, u"mls");
  return texts.SetLanguage(folder, language);
}
