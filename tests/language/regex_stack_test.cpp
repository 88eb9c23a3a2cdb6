// The backtracking record stack: records by depth, stable addresses, chunk-table growth.
#include <gtest/gtest.h>

#include "regex/rexstack.h"

namespace {

// Pushes until the given number of chunks is in use.
void PushUntilChunks(CRexStack &stack, uint64_t &depth, uint32_t chunks) {
  while (stack.ChunksInUse() < chunks) ASSERT_NE(nullptr, stack.Push(&depth));
}

TEST(RegexStack, ChunkTableGrowsBy32Then79Then149) {
  CRexStack stack;
  uint64_t depth = 1;
  RexStackItem *first = stack.Push(&depth);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(2u, depth);
  EXPECT_EQ(32u, stack.TableSize());
  EXPECT_EQ(first, &stack.At(1));
  first->position = 77;

  PushUntilChunks(stack, depth, 31);
  EXPECT_EQ(32u, stack.TableSize());
  PushUntilChunks(stack, depth, 32);
  EXPECT_EQ(79u, stack.TableSize());
  EXPECT_EQ(31u * 1024 + 1, depth);
  PushUntilChunks(stack, depth, 78);
  EXPECT_EQ(79u, stack.TableSize());
  PushUntilChunks(stack, depth, 79);
  EXPECT_EQ(149u, stack.TableSize());

  // Growth copies the table, never a chunk: the first record is where it was.
  EXPECT_EQ(first, &stack.At(1));
  EXPECT_EQ(77, first->position);
}

TEST(RegexStack, RecordsHandedOutAgainKeepWhatTheyHeld) {
  CRexStack stack;
  uint64_t depth = 1;
  RexStackItem *fresh = stack.Push(&depth);
  EXPECT_EQ(0, fresh->length);  // a new chunk is zero-filled
  fresh->length = 5;
  depth = 1;  // pop
  RexStackItem *again = stack.Push(&depth);
  EXPECT_EQ(fresh, again);
  EXPECT_EQ(5, again->length);
  stack.Release();
  EXPECT_EQ(0u, stack.ChunksInUse());
  EXPECT_EQ(0u, stack.TableSize());
}

}  // namespace
