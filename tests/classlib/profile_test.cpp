// Finding a host's user profile (its own face, else up its chain of hosts) and reading
// named folders from it.
#include <gtest/gtest.h>

#include "objects/hostdepends.h"
#include "objects/profile.h"
#include <string>
#include <win32/file.h>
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

// A page's named folder comes from the profile up its host chain; without a profile or
// without the folder, the current folder stands in.
TEST(HostProfile, PageFoldersFallBackToTheCurrentFolder) {
  WCHAR current[520] = {};
  ULONG currentLength = GetCurrentDirectoryW(520, current);
  ASSERT_GT(currentLength, 0u);
  Ptr<FakeProfile> profile(new FakeProfile);
  profile->paths[u"WordLists"] = u"/home/u/lists";
  Ptr<CChainHost> page(new CChainHost);
  WCHAR buffer[520] = {};
  EXPECT_EQ(currentLength, GetProfilePath(page, u"WordLists", buffer, 520));  // no host
  EXPECT_EQ(std::u16string(current), buffer);
  page->SetHost(profile);
  EXPECT_EQ(13u, GetProfilePath(page, u"WordLists", buffer, 520));
  EXPECT_EQ(std::u16string(u"/home/u/lists"), buffer);
  EXPECT_EQ(currentLength, GetProfilePath(page, u"Documents", buffer, 520));  // unknown name
  EXPECT_EQ(std::u16string(current), buffer);
  profile->paths[u"Documents"] = u"";
  EXPECT_EQ(currentLength, GetProfilePath(page, u"Documents", buffer, 520));  // empty folder
  EXPECT_EQ(0u, GetProfilePath(page, u"WordLists", nullptr, 520));
}

}  // namespace
