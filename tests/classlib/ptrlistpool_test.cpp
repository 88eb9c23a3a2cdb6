// The pool of pointer sequences: one stored copy per sequence, in order of first storing.
#include <gtest/gtest.h>

#include "objects/ptrlistpool.h"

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
}  // namespace
