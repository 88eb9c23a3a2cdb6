// The sequence pools: one stored copy per sequence of pointers or of characters, in order
// of first storing.
#include <gtest/gtest.h>

#include <string>
#include "objects/ptrlistpool.h"
#include "objects/seqpool.h"

namespace {
TEST(PtrListPool, EqualSequencesShareOneCopyWithItsOrdinal) {
  tPtrListPool<char> pool;
  const char a = 'a', b = 'b';
  const char *ab[] = {&a, &b}, *ba[] = {&b, &a}, *abAgain[] = {&a, &b};
  UINT first = 9, second = 9, again = 9, empty = 9;
  auto one = pool.AddN(ab, 2, &first);
  auto two = pool.AddN(ba, 2, &second);
  // Many more sequences must not move what was handed out before.
  std::vector<const char *> longer;
  for (int i = 0; i < 2000; ++i) {
    longer.push_back(&a);
    pool.AddN(longer.data(), static_cast<UINT>(longer.size()));
  }
  auto three = pool.AddN(abAgain, 2, &again);
  auto none = pool.Empty(&empty);
  EXPECT_EQ(one, three);
  EXPECT_NE(one, two);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(second, 1u);
  EXPECT_EQ(again, 0u);
  EXPECT_EQ(empty, pool.Count() - 1);
  EXPECT_EQ(one[0], &a);
  EXPECT_EQ(one[2], nullptr);
  EXPECT_EQ(tPtrListPool<char>::Length(one), 2u);
  EXPECT_EQ(tPtrListPool<char>::Length(none), 0u);
  pool.Clear();
  EXPECT_EQ(pool.Count(), 0u);
}

TEST(SeqPool, TextsArePooledZeroClosedAndStayPutAsThePoolGrows) {
  tSeqPool<char16_t> pool;
  const std::u16string hello = u"hello world";
  auto first = pool.AddN(hello.data(), 5);  // "hello", cut from a longer text
  // A hash built character by character finds the same copy.
  tSeqPool<char16_t>::Hasher hasher;
  for (char16_t c : std::u16string(u"hello")) hasher.Add(c);
  EXPECT_EQ(pool.AddHashed(u"hello", 5, hasher.Finish(5)), first);
  EXPECT_EQ(std::u16string(first), u"hello");
  EXPECT_NE(pool.AddN(u"hell", 4), first);
  EXPECT_NE(pool.AddN(u"hello!", 6), first);
  // Far more texts than the first table and chunk hold.
  std::vector<const char16_t *> stored;
  for (int i = 0; i < 20000; ++i) {
    const std::u16string text = u"w" + std::u16string(static_cast<size_t>(i % 50) + 1, static_cast<char16_t>(u'a' + i % 26)) +
                                static_cast<char16_t>(0x100 + i / 26);
    stored.push_back(pool.AddN(text.data(), static_cast<UINT>(text.size())));
  }
  EXPECT_EQ(std::u16string(pool.AddN(u"hello", 5)), u"hello");
  EXPECT_EQ(pool.AddN(u"hello", 5), first);
  for (int i = 0; i < 20000; i += 997) {
    const std::u16string text = u"w" + std::u16string(static_cast<size_t>(i % 50) + 1, static_cast<char16_t>(u'a' + i % 26)) +
                                static_cast<char16_t>(0x100 + i / 26);
    EXPECT_EQ(pool.AddN(text.data(), static_cast<UINT>(text.size())), stored[i]) << i;
    EXPECT_EQ(std::u16string(stored[i]), text) << i;
  }
  EXPECT_EQ(tSeqPool<char16_t>::Length(pool.Empty()), 0u);
}
}  // namespace
