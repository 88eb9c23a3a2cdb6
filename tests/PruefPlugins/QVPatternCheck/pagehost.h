// The host of the pattern check's page in tests: a profile of a user mode that may name
// the "WordLists" folder.
#pragma once
#include <string>
#include <interfaces/profile.h>
#include "objects/unk.h"
#include "support/fakeprofile.h"

namespace pattest {

// The "WordLists" folder the next hosts' profiles name (none when empty).
inline std::u16string g_wordLists;

class CPageHost final : public bUnk {
 public:
  explicit CPageHost(DWORD userMode) : profile(new qvtest::FakeProfile) {
    profile->values[QVPROF_USERMODE] = userMode;
    if (!g_wordLists.empty()) profile->paths[u"WordLists"] = g_wordLists;
  }
  ~CPageHost() override { profile->Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IProfileW)) return profile->QueryInterface(riid, ppv);
    return bUnk::QueryInterface(riid, ppv);
  }
  qvtest::FakeProfile *profile;
};

}  // namespace pattest
