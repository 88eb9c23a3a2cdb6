// Finding the user profile of a host and reading its named folders.
#pragma once
#include <string>
#include <interfaces/profile.h>

// The host's own IProfileW when it answers one, else its IHostDepends service look-up;
// *profile holds one reference on success and is null otherwise.
HRESULT QueryHostProfile(IUnknown *host, IProfileW **profile);
// The user's interface language from the host's profile; 0 when there is none.
LANGID QueryHostLanguage(IUnknown *host);

// The named folder of the profile, read into a buffer of `capacity` characters; an
// empty text when there is no profile, no such folder or it does not fit.
std::u16string ReadProfilePath(IProfileW *profile, const WCHAR *name, ULONG capacity = 516);
