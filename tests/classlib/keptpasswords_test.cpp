// Secrets in memory: a wiped text or byte buffer is left empty, and a store of kept
// passwords fills a text without one by its host and user only, keeping nothing for an empty
// password and nothing after it forgot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/keptpasswords.h"
#include "objects/wipe.h"

namespace {

CConnectText Login(const char16_t *host, const char16_t *user, const char16_t *password) {
  CConnectText parts;
  parts.Set(CConnectText::kHost, host);
  parts.Set(CConnectText::kUser, user);
  parts.Set(CConnectText::kPassword, password);
  return parts;
}

TEST(Wipe, LeavesTextsAndBytesEmpty) {
  std::u16string text = u"secret";
  Wipe(text);
  EXPECT_TRUE(text.empty());
  std::u16string none;
  Wipe(none);
  EXPECT_TRUE(none.empty());
  std::vector<BYTE> bytes = {1, 2, 3};
  Wipe(bytes);
  EXPECT_TRUE(bytes.empty());
}

TEST(KeptPasswords, FillsByHostAndUser) {
  CKeptPasswords store;
  store.Keep(Login(u"db1", u"qa", u"one"));
  store.Keep(Login(u"db1", u"qa", u"two"));  // the newer one replaces it
  store.Keep(Login(u"db2", u"qa", u""));     // nothing kept
  struct Case {
    const char16_t *host, *user, *given, *expected;
  } cases[] = {
      {u"db1", u"qa", u"", u"two"},       {u"db1", u"qa", u"own", u"own"}, {u"db1", u"other", u"", u""},
      {u"db2", u"qa", u"", u""},          {u"DB1", u"qa", u"", u""},
  };
  int row = 0;
  for (const Case &c : cases) {
    CConnectText parts = Login(c.host, c.user, c.given);
    store.Fill(parts);
    EXPECT_EQ(parts.Password(), std::u16string(c.expected)) << "case " << row;
    ++row;
  }
  CKeptPasswords other;
  CConnectText parts = Login(u"db1", u"qa", u"");
  other.Fill(parts);
  EXPECT_TRUE(parts.Password().empty()) << "each store is its own";
  store.Forget();
  store.Fill(parts);
  EXPECT_TRUE(parts.Password().empty());
}

}  // namespace
