// Finding the user profile of a host and reading its named folders.
#pragma once
#include <string>
#include <interfaces/profile.h>

struct IHostDepends;

// The host's own IProfileW when it answers one, else its IHostDepends service look-up;
// *profile holds one reference on success and is null otherwise.
HRESULT QueryHostProfile(IUnknown *host, IProfileW **profile);
// The user's interface language from the host's profile; 0 when there is none.
LANGID QueryHostLanguage(IUnknown *host);

// The named folder of the profile, read into a buffer of `capacity` characters; an
// empty text when there is no profile, no such folder or it does not fit.
std::u16string ReadProfilePath(IProfileW *profile, const WCHAR *name, ULONG capacity = 516);

// The profile's named folder as a page finds it through its own host services (the
// page's IHostDepends); without a profile, or when the profile knows no such folder or
// gives an empty one, the process's current folder. The buffer holds `capacity`
// characters; the length written (the current-folder call's answer in the second case).
ULONG GetProfilePath(IHostDepends *page, const WCHAR *name, WCHAR *buffer, ULONG capacity);
