// Sorting routines and the pool of unique strings.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#include "objects/sort.h"
#include "objects/strpool.h"

namespace {
TEST(Sorting, ValuesPointersAndIndexes) {
  // 0x80000001 would land before 0 if the comparison subtracted and took the result as signed. The
  // repeated 3 covers equal values.
  std::vector<UINT> values = {5, 3, 9, 1, 3, 0x80000001u, 0};
  QSortValues(values.data(), static_cast<UINT>(values.size()), CompareUInt);
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));

  const UINT data[] = {30, 10, 20};
  UINT index[] = {0, 1, 2};
  // Only the index moves. It lists positions from smallest to largest value: 10 is at 1, 20 at 2
  // and 30 at 0.
  SortIndexByValue(index, data, 3, CompareUInt);
  EXPECT_EQ(std::vector<UINT>(index, index + 3), (std::vector<UINT>{1, 2, 0}));

  UINT perm[] = {10, 20, 30};
  const UINT order[] = {2, 0, 1};
  // Place k receives the old element order[k]: 30 from place 2, then 10 from 0 and 20 from 1.
  EXPECT_TRUE(PermuteByIndex(order, perm, 3));
  EXPECT_EQ(std::vector<UINT>(perm, perm + 3), (std::vector<UINT>{30, 10, 20}));
  // 0 appears twice and 2 is missing, so this is no permutation and is refused.
  const UINT bad[] = {0, 0, 1};
  EXPECT_FALSE(PermuteByIndex(bad, perm, 3));
  EXPECT_EQ(perm[0], 30u);

  const char16_t *names[] = {u"delta", u"Alpha", u"charlie", u"bravo"};
  ITEM16 items[4];
  // The value remembers where each name stood before sorting.
  for (int k = 0; k < 4; ++k) items[k] = {names[k], k};
  QuickSortItems16(items, 4, CompareItemName);
  EXPECT_EQ(std::u16string(static_cast<const char16_t *>(items[0].key)), u"Alpha");
  EXPECT_EQ(std::u16string(static_cast<const char16_t *>(items[3].key)), u"delta");

  UINT itemIndex[] = {0, 1, 2, 3};
  // The comparison gets pointers to the items, not the index entries. After the name sort, value 3
  // belongs to "bravo" at place 1, so itemIndex[0] is 1.
  SortIndexByItem(itemIndex, items, 4, [](const void *a, const void *b) {
    return static_cast<int>(static_cast<const ITEM16 *>(b)->value - static_cast<const ITEM16 *>(a)->value);
  });
  EXPECT_EQ(items[itemIndex[0]].value, 3);  // descending by value
}

TEST(Sorting, BinarySearchGivesTheInsertionPoint) {
  void *sorted[] = {(void *)"b", (void *)"d", (void *)"f"};
  auto cmp = [](const void *a, const void *b) {
    return std::string(static_cast<const char *>(a)).compare(static_cast<const char *>(b));
  };
  // On a miss, the index is where the key would have to go to keep the order: "c" gives 1, and "g"
  // gives 3, one past the end.
  struct Case {
    const char *key;
    int found;
    UINT index;
  } cases[] = {{"a", 0, 0}, {"b", 1, 0}, {"c", 0, 1}, {"f", 1, 2}, {"g", 0, 3}};
  for (const Case &c : cases) {
    UINT index = 99;
    EXPECT_EQ(BSearchPointers(c.key, &index, sorted, 3, cmp), c.found);
    EXPECT_EQ(index, c.index) << c.key;
  }
  // The array needs a free slot beyond the three in use, as inserting at 1 shifts the rest up to
  // give 1, 9, 2, 3. The pointers are mere numbers and are never followed.
  void *room[4] = {(void *)1, (void *)2, (void *)3, nullptr};
  InsertPointerAt((void *)9, 1, room, 3);
  EXPECT_EQ(room[1], (void *)9);
  EXPECT_EQ(room[3], (void *)3);
}

TEST(StringPool, SameTextSamePointer) {
  tStrPool<WCHAR> pool;
  const WCHAR *a = pool.Add(u"text");
  EXPECT_EQ(pool.Add(u"text"), a);
  EXPECT_NE(a, static_cast<const WCHAR *>(u"text"));
  EXPECT_EQ(pool.Add(u""), pool.Empty());
  EXPECT_NE(pool.Empty(), nullptr);
  EXPECT_EQ(pool.AddN(u"text and more", 4), a);  // no copy left behind (ASan would say)
  const WCHAR *b = pool.AddN(u"other", 3);
  EXPECT_EQ(std::u16string(b), u"oth");
  EXPECT_EQ(pool.Add(u"oth"), b);

  tStrPool<char> bytes;
  EXPECT_EQ(bytes.Add("x"), bytes.Add("x"));
}

TEST(StringPool, NarrowedToTheAnsiCodePage) {
  tStrPool<char> pool;
  const char *narrowed = PoolNarrowed(pool, u"Gr\u00F6\u00DFe \u4E2D", -1);
  // The literal is split because a hex escape would otherwise swallow the "e" as another digit.
  EXPECT_STREQ(narrowed, "Gr\xF6\xDF" "e ?");  // code page 1252; what it lacks becomes '?'
  EXPECT_EQ(pool.Add("Gr\xF6\xDF" "e ?"), narrowed);
  EXPECT_EQ(PoolNarrowed(pool, u"abcdef", 3), pool.Add("abc"));  // only n characters
  EXPECT_EQ(PoolNarrowed(pool, u"abc", 3), pool.Add("abc"));
  EXPECT_EQ(PoolNarrowed(pool, u"", -1), pool.Empty());
  EXPECT_EQ(PoolNarrowed(pool, nullptr, 5), pool.Empty());
}

TEST(StringPool, KeepPointersIndexesTheCallersTexts) {
  static const WCHAR mine[] = u"mine";
  // With true the pool stores the caller's pointers instead of copies, so the texts must outlive
  // it. Nothing is put in at the start, hence the null Empty().
  tStrPool<WCHAR> pool(true);
  EXPECT_EQ(pool.Empty(), nullptr);
  EXPECT_EQ(pool.Add(mine), mine);
}

TEST(StringPool, BlocksFillAndOverflowInOrder) {
  std::vector<std::u16string> texts;
  for (int k = 0; k < 514; ++k) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04d", k);
    texts.emplace_back(buffer, buffer + 4);
  }
  tStrPool<WCHAR> pool(true);
  // Adding starts only once the vector is full. The pool keeps these very pointers, and a growing
  // vector may move the characters of short strings.
  for (const auto &t : texts) pool.Add(t.c_str());
  // "0000" becomes separator 0, the next 512 texts fill its block, and the 514th, "0513", finds no
  // room and becomes separator 1 with an empty block.
  ASSERT_EQ(pool.SeparatorCount(), 2u);
  EXPECT_EQ(pool.Separator(0), texts[0].c_str());
  EXPECT_EQ(pool.BlockSize(0), 512u);
  EXPECT_EQ(pool.Separator(1), texts[513].c_str());
  EXPECT_EQ(pool.BlockSize(1), 0u);

  // A text below every separator finds block 0 full and starts a new block at the front.
  static const WCHAR first[] = u"!";
  pool.Add(first);
  EXPECT_EQ(pool.Separator(0), first);
  EXPECT_EQ(pool.BlockCount(), 3u);

  // Every text is found again, and the stored order is strictly increasing.
  for (const auto &t : texts) EXPECT_EQ(std::u16string(pool.Add(t.c_str())), t);
  // The walk reads a separator, then its block, then the next separator. Starting from an empty
  // string lets the first text pass.
  std::u16string previous;
  for (UINT k = 0; k < pool.SeparatorCount(); ++k) {
    std::u16string s = pool.Separator(k);
    EXPECT_LT(previous, s);
    previous = s;
    for (UINT i = 0; i < pool.BlockSize(k); ++i) {
      std::u16string t = pool.BlockString(k, i);
      EXPECT_LT(previous, t);
      previous = t;
    }
  }
}

TEST(StringPool, InsertIntoAFullBlockPassesItsLastOn) {
  tStrPool<WCHAR> pool;  // normal: "" is separator 0
  std::vector<std::u16string> texts;
  // The texts are the even numbers from "0000" to "1022", which fill block 0, and "1024", which
  // becomes separator 1. The gaps leave room to insert "0001" later.
  for (int k = 0; k < 513; ++k) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04d", k * 2);
    texts.emplace_back(buffer, buffer + 4);
  }
  for (const auto &t : texts) pool.Add(t.c_str());
  EXPECT_EQ(pool.SeparatorCount(), 2u);  // "" with 512 below it, then a new block
  const WCHAR *middle = pool.Add(u"0001");  // lands in the full block 0
  EXPECT_EQ(std::u16string(middle), u"0001");
  // Block 0 still holds 512 texts, so "0001" pushes out "1022". That becomes the new separator 1,
  // and "1024" moves into the block below it.
  EXPECT_EQ(std::u16string(pool.Separator(1)), u"1022");  // block 0's last moved up
  EXPECT_EQ(pool.BlockSize(1), 1u);                        // old separator 1 moved down
}
}  // namespace

namespace {
// Sorts in descending order. The closing zero counts as the smallest character, so a longer text
// comes before its own prefix, the opposite of the usual order.
int Reverse(const WCHAR *a, const WCHAR *b) {
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? 1 : -1;
    if (!*a) return 0;
  }
}
}  // namespace

TEST(StringPool, FindNLooksUpAPrefixOfTheText) {
  tStrPool<WCHAR> plain;
  // The second pool checks that a lookup by length follows the pool's own comparison, not a
  // built-in one.
  tStrPool<WCHAR> reversed(false, &Reverse);
  std::vector<std::u16string> words;
  // The third character differs for each i, so all 1500 words are distinct, and they need more
  // than one block of 512.
  for (int i = 0; i < 1500; ++i) words.push_back(u"w" + std::u16string(1, static_cast<WCHAR>(u'a' + i % 26)) +
                                                 std::u16string(1, static_cast<WCHAR>(0x100 + i)));
  for (tStrPool<WCHAR> *pool : {&plain, &reversed}) {
    for (auto &w : words) pool->Add(w.c_str());
    for (auto &w : words) {
      // The added tail must not count: only the first three characters are looked up.
      std::u16string longer = w + u"xyz";
      EXPECT_EQ(pool->FindN(longer.c_str(), static_cast<int>(w.size())), pool->Add(w.c_str()));
    }
    EXPECT_EQ(pool->FindN(u"wq", 2), pool->Empty()) << "a prefix of pooled texts is not found";
    // A miss, a length of 0 and a null text all give Empty(), not a null pointer.
    EXPECT_EQ(pool->FindN(u"zzz", 3), pool->Empty());
    EXPECT_EQ(pool->FindN(u"abc", 0), pool->Empty());
    EXPECT_EQ(pool->FindN(nullptr, 3), pool->Empty());
  }
}
