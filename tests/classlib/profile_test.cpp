// Finding a host's user profile (its own face, else up its chain of hosts) and reading
// named folders from it.
#include <gtest/gtest.h>

#include "objects/hostdepends.h"
#include "objects/profile.h"
#include "support/com_ptr.h"
#include "support/fakeprofile.h"

namespace {
using qvtest::FakeProfile;
using qvtest::Ptr;

// A host that answers only IHostDepends, with another object as its own host.
class CChainHost : public bUnk, public bHostDepends {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IHostDepends)) {
      *ppv = static_cast<IHostDepends *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
};

TEST(HostProfile, FoundOnTheHostOrUpItsChain) {
  Ptr<FakeProfile> profile(new FakeProfile);
  Ptr<IProfileW> found;
  ASSERT_EQ(S_OK, QueryHostProfile(profile, &found));
  EXPECT_EQ(static_cast<IProfileW *>(profile.p), found.p);

  Ptr<CChainHost> chain(new CChainHost);
  Ptr<IProfileW> none;
  EXPECT_TRUE(FAILED(QueryHostProfile(UnkOf(chain.p), &none)));
  EXPECT_EQ(nullptr, none.p);
  chain->SetHost(profile);
  Ptr<IProfileW> upChain;
  ASSERT_EQ(S_OK, QueryHostProfile(UnkOf(chain.p), &upChain));
  EXPECT_EQ(static_cast<IProfileW *>(profile.p), upChain.p);

  EXPECT_EQ(E_NOINTERFACE, QueryHostProfile(nullptr, &none));
  EXPECT_EQ(E_POINTER, QueryHostProfile(profile, nullptr));
}

TEST(HostProfile, NamedFoldersFitOrReadEmpty) {
  Ptr<FakeProfile> profile(new FakeProfile);
  profile->paths[u"LanguageSettings"] = u"/home/u/lang";
  EXPECT_EQ(u"/home/u/lang", ReadProfilePath(profile, u"LanguageSettings"));
  EXPECT_EQ(u"", ReadProfilePath(profile, u"WordLists"));
  EXPECT_EQ(u"", ReadProfilePath(profile, u"LanguageSettings", 12));  // no room for the zero
  EXPECT_EQ(u"/home/u/lang", ReadProfilePath(profile, u"LanguageSettings", 13));
  EXPECT_EQ(u"", ReadProfilePath(nullptr, u"LanguageSettings"));
}

}  // namespace
