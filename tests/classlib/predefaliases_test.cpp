// The predefined term-source aliases: their stored form read only within its bytes, cut
// records ending the list, and written back as read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "settings/predefaliases.h"

namespace {

const GUID kA = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
const GUID kB = {0xAAAAAAAA, 0xBBBB, 0xCCCC, {8, 7, 6, 5, 4, 3, 2, 1}};

// Appends one record in the stored form: the 16 bytes of the id as they lie in memory, then the
// connection, then the name, each as UTF-16 with the low byte first and two zero bytes at its end.
// For "a.csv" and "First" that is 16 + 12 + 12 = 40 bytes.
void Put(std::vector<BYTE> &out, const GUID &id, const std::u16string &connection, const std::u16string &name) {
  const BYTE *p = reinterpret_cast<const BYTE *>(&id);
  out.insert(out.end(), p, p + sizeof(GUID));
  for (const std::u16string *s : {&connection, &name}) {
    for (char16_t c : *s) {
      out.push_back(static_cast<BYTE>(c & 0xFF));
      out.push_back(static_cast<BYTE>(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
  }
}

// Shows the list in its order as "name=connection;". Characters are narrowed to one byte, so the
// test texts have to stay within ASCII.
std::string Names(const PredefinedAliases &a) {
  std::string out;
  for (int i = 0; i < a.Count(); ++i) {
    const WCHAR *c = nullptr, *n = nullptr;
    a.Get(i, nullptr, &c, &n);
    out += std::string(n, n + std::char_traits<char16_t>::length(n)) + "=" +
           std::string(c, c + std::char_traits<char16_t>::length(c)) + ";";
  }
  return out;
}

TEST(PredefinedAliases, ReadsOnlyWholeRecordsWithinTheBytes) {
  std::vector<BYTE> two;
  Put(two, kA, u"a.csv", u"First");
  const size_t firstEnd = two.size();
  Put(two, kB, u"b.csv", u"Second");
  // The lengths cut the first 40-byte record at its critical places: 16 ends the id, 20 falls
  // after two characters of the connection, and 38 and 39 lack all or half of the name's closing
  // zero. A record counts only when both of its texts are closed.
  const struct {
    const char *name;
    size_t length;
    std::string names;
  } cases[] = {
      {"empty", 0, ""},
      {"fewer than 16 bytes", 15, ""},
      {"class id only", 16, ""},
      {"connection cut", 16 + 4, ""},
      {"name cut", firstEnd - 2, ""},
      {"name without its zero's second byte", firstEnd - 1, ""},
      {"one record", firstEnd, "First=a.csv;"},
      {"one record and a stray byte", firstEnd + 1, "First=a.csv;"},
      {"second record cut", two.size() - 3, "First=a.csv;"},
      {"two records", two.size(), "First=a.csv;Second=b.csv;"},
  };
  for (const auto &c : cases) {
    // The bytes are copied to a buffer of exactly that length, so that a read past it is seen.
    std::vector<BYTE> bytes(two.begin(), two.begin() + static_cast<std::ptrdiff_t>(c.length));
    PredefinedAliases a;
    // This entry must be gone after the read, even when the input is empty: reading replaces the
    // list instead of adding to it.
    a.Add(u"old", kA, u"old.csv");
    a.Read(bytes.empty() ? nullptr : bytes.data(), bytes.size());
    EXPECT_EQ(Names(a), c.names) << c.name;
    EXPECT_EQ(a.Changes(), 0) << c.name;
  }
}

TEST(PredefinedAliases, WriteReadRoundTripAndEdits) {
  PredefinedAliases a;
  EXPECT_EQ(a.Add(u"First", kA, u"a.csv"), 0);
  EXPECT_EQ(a.Add(u"Second", kB, u""), 1);
  EXPECT_EQ(a.Find(u"Second"), 1);
  // Names are compared with their case.
  EXPECT_EQ(a.Find(u"second"), -1);
  EXPECT_EQ(a.FindMatch(kA, u"a.csv"), 0);
  // Both the id and the connection have to match; here only the id does.
  EXPECT_EQ(a.FindMatch(kB, u"a.csv"), -1);
  // An update with the values already stored reports 0, as nothing changed.
  EXPECT_EQ(a.Update(0, kA, u"a.csv"), 0);
  EXPECT_EQ(a.Update(0, kB, u"c.csv"), 1);
  std::vector<BYTE> bytes;
  const size_t written = a.Write(bytes);
  EXPECT_EQ(written, bytes.size());
  // Writing sets the count of changes back to zero.
  EXPECT_EQ(a.Changes(), 0);
  PredefinedAliases b;
  b.Read(bytes.data(), bytes.size());
  EXPECT_EQ(Names(b), "First=c.csv;Second=;");
  GUID id{};
  ASSERT_EQ(b.Get(0, &id, nullptr, nullptr), 1);
  // The update at index 0 replaced the id and the connection but kept the name "First".
  EXPECT_EQ(std::memcmp(&id, &kB, sizeof id), 0);
  std::vector<BYTE> again;
  b.Write(again);
  EXPECT_EQ(again, bytes);
  b.Remove(0);
  EXPECT_EQ(Names(b), "Second=;");
  EXPECT_EQ(b.Get(5, &id, nullptr, nullptr), 0);
}

}  // namespace
