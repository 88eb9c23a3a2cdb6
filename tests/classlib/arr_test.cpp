// Growth and shrink rules of the arrays, the text members, the stack and string arrays.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>
#include <type_traits>
#include <utility>
#include "objects/arr.h"

namespace {
// Pins down how the array classes size their buffers and what their members answer. The tests
// compare the number of elements with the allocated room after each kind of change, then read the
// content back to show that it survived. Text goes through a helper that stops at the first zero
// and turns a null buffer into an empty string, so it shows what a reader of the text sees, not
// how long the array is. Later tests cover the stack, owned strings, set differences and packed
// integers.
std::u16string TextOf(const tArr<WCHAR> &a) { return a.Items() ? std::u16string(a.Items()) : std::u16string(); }

TEST(Arrays, SetSizeAndRemoveAtShrinkRules) {
  tArr<int> a;
  EXPECT_EQ(a.SetSize(0), 0xFFFFFFFFu);
  EXPECT_EQ(a.Items(), nullptr);
  struct Case {
    // The cases expect an exact fit when 4, 0 or 8 elements are left, and spare room when 5 are
    // left. With none left the buffer itself is gone.
    UINT from, removeAt, count;
    bool shrunk;
  } cases[] = {{5, 0, 4, true}, {6, 5, 5, false}, {1, 0, 0, true}, {9, 3, 8, true}};
  for (const Case &c : cases) {
    tArr<int> b;
    for (UINT k = 0; k < c.from; ++k) b.Add(static_cast<int>(k));
    b.RemoveAt(c.removeAt);
    EXPECT_EQ(b.Count(), c.count);
    if (c.shrunk) {
      EXPECT_EQ(b.Room(), c.count);
    } else {
      EXPECT_GT(b.Room(), c.count);
    }
    if (c.count == 0) {
      EXPECT_EQ(b.Items(), nullptr);
    }
    // Elements behind the gap move down by one: after removing index 3 of 9, b[2] is still 2 and
    // b[3] is 4.
    for (UINT k = 0; k < b.Count(); ++k) EXPECT_EQ(b[k], static_cast<int>(k < c.removeAt ? k : k + 1));
  }
  tArr<int> c;
  c.Add(1);
  c.RemoveAt(3);  // past the end: nothing
  EXPECT_EQ(c.Count(), 1u);
}

// Appends keep spare room, so that the buffer moves only a few dozen times for
// thousands of elements; every element keeps its value through the moves.
TEST(Arrays, AddGrowsTheRoomGeometrically) {
  tArr<int> a;
  UINT grown = 0, room = 0;
  for (int k = 0; k < 10000; ++k) {
    a.Add(k);
    ASSERT_GE(a.Room(), a.Count());
    // A change of room stands for a move of the buffer. Growth by a fixed small step would pass
    // the limit of 25 long before 10000 elements.
    if (a.Room() != room) ++grown;
    room = a.Room();
  }
  EXPECT_EQ(a.Count(), 10000u);
  EXPECT_LE(grown, 25u);
  for (UINT k = 0; k < a.Count(); ++k) ASSERT_EQ(a[k], static_cast<int>(k));
  // The argument refers into the buffer that may be replaced during the call, so its value has to
  // be taken before the old memory goes.
  a.Add(a[5]);  // an element of the array itself, when the buffer moves
  EXPECT_EQ(a[10000], 5);
  a.SetSize(3);  // an exact size again
  EXPECT_EQ(a.Room(), 3u);
}

TEST(Arrays, InsertAtPastTheEndAppends) {
  tArr<int> a;
  a.Add(1).Add(2);
  // Index 10 lies past the two elements, so 3 lands at index 2; the 0 put in front then gives 0,
  // 1, 2, 3.
  a.InsertAt(10, 3);
  a.InsertAt(0, 0);
  ASSERT_EQ(a.Count(), 4u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(a[static_cast<UINT>(k)], k);
  // Making the gap shifts 1, 2, 3 up, after which slot 3 holds 2. A value read through the
  // reference only then would be 2 instead of 3.
  a.InsertAt(1, a[3]);  // an element of the array itself
  EXPECT_EQ(a[1], 3);
}

TEST(Arrays, AtGrowsAndInitialisesNewElements) {
  // Static, so that the lambdas can count without a capture; it is reset below because a static
  // keeps its value when the test is repeated in one process.
  static int calls;
  calls = 0;
  tArr<int> a;
  a.SetSize(10);
  int *p = a.At(10, [](int *e) {
    *e = -1;
    ++calls;
  });
  // From 10 elements to 46 makes 36 new ones, indexes 10 to 45, which matches the number of
  // callback runs. The later request for index 3 adds none.
  EXPECT_EQ(a.Count(), 46u);
  EXPECT_EQ(calls, 36);
  EXPECT_EQ(p, &a[10]);
  EXPECT_EQ(a[45], -1);
  a.At(3, [](int *) { ++calls; });
  EXPECT_EQ(a.Count(), 46u);
  EXPECT_EQ(calls, 36);
}

TEST(Arrays, AppendKeepsTheOwnersCount) {
  tArr<void *> a;
  a.SetSize(8);
  // The owner's own count travels by reference and rises from 8 to 9, while the array takes 36
  // spare elements. Count() is therefore not the number in use here.
  UINT used = 8;
  void **p = a.Append(used);
  EXPECT_EQ(used, 9u);
  EXPECT_EQ(a.Count(), 44u);
  EXPECT_EQ(p, &a[8]);
}

TEST(Stack, RoomGrowsByRoundedSteps) {
  // The constructor's value is what Top shows while the stack is empty.
  tStack<int> s(-5);
  EXPECT_EQ(*s.Top(), -5);
  s.Push(1);
  EXPECT_EQ(s.Capacity(), 512u);
  for (int k = 2; k <= 512; ++k) s.Push(k);
  EXPECT_EQ(s.Capacity(), 512u);
  // 512 values fill the first block exactly; the next one needs a second step of 512.
  s.Push(513);
  EXPECT_EQ(s.Capacity(), 1024u);
  EXPECT_EQ(*s.Top(), 513);
  int top = 0;
  EXPECT_TRUE(s.Pop(&top));
  EXPECT_EQ(top, 513);
  EXPECT_EQ(s.Count(), 512u);
}

// True as soon as one of the four calls compiles from outside. The assertion below then stops the
// build if the stack ever exposes such a member of its buffer.
template <class S>
concept ChangesTheBufferBehindTheStack = requires(S s) { s.Add(1); } || requires(S s) { s.SetSize(1u); } ||
                                        requires(S s) { s.RemoveAt(0u); } || requires(S s) { s.InsertAt(0u, 1); };
static_assert(!ChangesTheBufferBehindTheStack<tStack<int>>, "only the stack's own members grow its room");
static_assert(std::is_same_v<decltype(std::declval<const tArr<int> &>()[0]), const int &>,
              "a constant array hands out constant elements");
static_assert(std::is_same_v<decltype(std::declval<const tStack<int> &>()[0]), const int &>);

// Emptying the stack gives its room back, and the next push takes new room.
TEST(Stack, RemoveAllThenPushTakesNewRoom) {
  tStack<int> s;
  // 600 values need more than the first 512, so the later 512 shows that growth starts afresh
  // instead of returning to the old size.
  for (int k = 0; k < 600; ++k) s.Push(k);
  s.RemoveAll();
  EXPECT_EQ(s.Count(), 0u);
  EXPECT_EQ(s.Capacity(), 0u);
  s.Push(7).Push(8);
  EXPECT_EQ(s.Capacity(), 512u);
  EXPECT_EQ(s[0], 7);
  EXPECT_EQ(*s.Top(), 8);
}

TEST(TextMembers, GrowthAndResults) {
  tArr<WCHAR> a;
  EXPECT_EQ(a.WriteText(7, nullptr, 3), 0);
  EXPECT_EQ(a.Count(), 0u);

  // A null text still makes room for 32 units and writes a closing zero, unlike WriteText above,
  // which leaves the array empty.
  EXPECT_EQ(a.PutNarrowText(0, nullptr, -1), 0);
  EXPECT_EQ(a.Count(), 32u);
  EXPECT_EQ(a[0], 0);

  EXPECT_EQ(a.WriteText(0, u"abc", -1), 3);
  // The second argument is the end position, not a count: 5 to 5 writes nothing, and 3 to 6 below
  // writes three dashes. The answer is the end.
  EXPECT_EQ(a.Fill(5, 5, ' '), 5);
  EXPECT_EQ(TextOf(a), u"abc");
  EXPECT_EQ(a.Fill(3, 6, '-'), 6);
  EXPECT_EQ(TextOf(a), u"abc---");
  EXPECT_EQ(a.WriteChar(6, 'x'), 7);
  EXPECT_EQ(TextOf(a), u"abc---x");
  EXPECT_EQ(a.Reserve(0, 1000), 1000);
  // Whole division rounds to a multiple of 256: 1543 / 256 is 6, so the count is 1536.
  EXPECT_EQ(a.Count(), (1000u + 32u + 511u) / 256u * 256u);
}

TEST(TextMembers, FormatAtSetsTheSizeFirst) {
  tArr<WCHAR> a;
  a.SetSize(1000);
  // The array is cut from 1000 to 10 + 256 = 266 elements before formatting. The answer is the end
  // position: 10 plus the four characters written.
  EXPECT_EQ(a.FormatAt(10, u"%d-%s", 42, u"x"), 14);
  EXPECT_EQ(a.Count(), 266u);
  EXPECT_EQ(std::u16string(a.Items() + 10), u"42-x");

  std::u16string longText(600, u'y');
  tArr<WCHAR> b;
  EXPECT_EQ(b.Printf(u"%s", longText.c_str()), 600);
  // 600 units and the closing zero do not fit into 512, so the size ends at three times 256.
  EXPECT_EQ(b.Count(), 768u);
  EXPECT_EQ(TextOf(b), longText);
}

TEST(TextMembers, EightBitTextIsWidenedUnsigned) {
  tArr<WCHAR> a;
  // The literal is split because a hexadecimal escape would take the a as a further digit. Widened
  // as a signed char, E4 would become FFE4 instead of 00E4.
  a.PutNarrowText(0, "\xE4\xFF" "a", -1);
  EXPECT_EQ(TextOf(a), u"\u00E4\u00FF" u"a");
  a.WriteCharA(0, '\xE4');
  EXPECT_EQ(a[0], 0x00E4);

  WCHAR buffer[3] = {1, 1, 1};
  EXPECT_EQ(WcsPutTextA(buffer, 3, 0, "abcd", -1), 3);  // no room for a closing zero
  EXPECT_EQ(buffer[2], 'c');
}

// The search goes on behind each match: aaaa holds two matches, while aaa holds one and keeps its
// last a. An empty search text counts as no match.
TEST(TextMembers, ReplaceAllDoesNotOverlap) {
  struct Case {
    const char16_t *text, *search, *replacement;
    int found;
    const char16_t *result;
  } cases[] = {
      {u"aaaa", u"aa", u"b", 2, u"bb"},   {u"aaa", u"aa", u"b", 1, u"ba"},
      {u"abc", u"", u"x", 0, u"abc"},     {u"ab", u"abc", u"x", 0, u"ab"},
      {u"a.b.c", u".", u"--", 2, u"a--b--c"}, {u"xyx", u"x", u"", 2, u"y"},
  };
  for (const Case &c : cases) {
    tArr<WCHAR> a;
    a.WriteText(0, c.text, -1);
    EXPECT_EQ(a.ReplaceAll(c.search, c.replacement, -1), c.found);
    EXPECT_EQ(TextOf(a), c.result);
  }
}

TEST(ByteMembers, WriteAndWriteStr) {
  tArr<char> a;
  EXPECT_EQ(a.Write(0, "abcd", 4), 4);
  EXPECT_EQ(a.Count(), 36u);
  // U+00E9 becomes the single byte E9, so two characters move the end from 4 to 6.
  EXPECT_EQ(a.WriteStrW(4, u"\u00E9z", -1), 6);
  EXPECT_EQ(std::string(a.Items()), "abcd\xE9z");
  // The closing zero after 77 cuts off the rest of the older, longer text.
  EXPECT_EQ(a.Printf(2, "%d", 77), 4);
  EXPECT_EQ(std::string(a.Items()), "ab77");
}

TEST(StringArray, OwnsItsCopies) {
  CStrArray s;
  s.AddString(u"one");
  s.AddString(u"");
  s.AddString(u"three", 3);
  EXPECT_EQ(s.Count(), 3u);
  EXPECT_EQ(std::u16string(s.GetString(0)), u"one");
  // Compared by address: an empty entry and an index past the end both answer the one shared empty
  // text, so a caller need not test for null.
  EXPECT_EQ(s.GetString(1), g_emptyText);
  EXPECT_EQ(std::u16string(s.GetString(2)), u"thr");
  s.SetString(0, u"uno");
  s.RemoveString(1);
  EXPECT_EQ(std::u16string(s.GetString(1)), u"thr");
  EXPECT_EQ(s.GetString(9), g_emptyText);
}
}  // namespace

namespace {

// Works for an empty array with a null buffer too, since null plus zero is a valid end.
std::vector<uint32_t> Values(const tArr<uint32_t> &a) { return std::vector<uint32_t>(a.Items(), a.Items() + a.Count()); }

void Fill(tArr<uint32_t> *a, std::initializer_list<uint32_t> values) {
  a->SetSize(0);
  for (uint32_t v : values) a->Add(v);
}

TEST(ArrayHelpers, SubtractAndSubtractFrom) {
  tArr<uint32_t> a, b, out;
  Fill(&a, {1, 3, 5});
  Fill(&b, {3});
  EXPECT_EQ(a.Subtract(b, &out, CompareFirstInt), 2u);
  EXPECT_EQ(Values(out), (std::vector<uint32_t>{1, 5}));
  // The direction is reversed: what b holds and a does not. Since 3 is in both, out must also lose
  // the 1 and 5 of the call before.
  EXPECT_EQ(a.SubtractFrom(b, &out, CompareFirstInt), 0u);
  EXPECT_EQ(out.Count(), 0u);
  // The order of b is kept and need not be sorted: 7, 5, 2 without 5 gives 7, 2.
  Fill(&b, {7, 5, 2});
  EXPECT_EQ(a.SubtractFrom(b, &out, CompareFirstInt), 2u);
  EXPECT_EQ(Values(out), (std::vector<uint32_t>{7, 2}));
}

TEST(ArrayHelpers, InsertRangeAndWriteRecords) {
  tArr<uint32_t> a;
  Fill(&a, {1, 2});
  const uint32_t more[] = {8, 9};
  EXPECT_EQ(a.InsertRange(1, more, 2), 1u);
  EXPECT_EQ(Values(a), (std::vector<uint32_t>{1, 8, 9, 2}));
  EXPECT_EQ(a.InsertRange(40, more, 1), 4u);  // past the end: appended
  EXPECT_EQ(Values(a), (std::vector<uint32_t>{1, 8, 9, 2, 8}));

  struct Record {
    int v[6];
  };
  tArr<Record> records;
  records.SetSize(4);
  Record two[2] = {{{1}}, {{2}}};
  EXPECT_EQ(records.WriteRecords(3, two, 2), 5u);
  EXPECT_EQ(records.Count(), 5u + 4u / 2);  // index + n plus half the old count
  EXPECT_EQ(records[4].v[0], 2);
  // Writing inside the existing records answers the end of the written range and leaves the count
  // at 7.
  EXPECT_EQ(records.WriteRecords(0, two, 1), 1u);
  EXPECT_EQ(records.Count(), 7u);
}

TEST(ArrayHelpers, ReadPackedIntAndCompareFirstInt) {
  const BYTE blob[6] = {0x78, 0x56, 0x34, 0x12, 0xAA, 0xBB};
  int value = 0, fallback = -5;
  // The bytes are read lowest first. The answer is the offset behind the value, ready for the next
  // read; when fewer than four bytes remain it is the end of the data, and the fallback is stored.
  EXPECT_EQ(ReadPackedInt(&value, &fallback, blob, 6, 0), 4u);
  EXPECT_EQ(value, 0x12345678);
  EXPECT_EQ(ReadPackedInt(&value, &fallback, blob, 6, 4), 6u);  // 2 bytes before the end
  EXPECT_EQ(value, -5);
  // In 32 bits this offset plus 4 wraps to 2, so a check that adds first would accept it.
  EXPECT_EQ(ReadPackedInt(&value, &fallback, blob, 6, 0xFFFFFFFEu), 6u);
  // The first pair gives the plain difference 7 - 3 = 4. For the extremes, INT_MIN - INT_MAX would
  // wrap to 1 and turn the order round.
  int a[2] = {7, 100}, b[2] = {3, 0}, low[1] = {INT_MIN}, high[1] = {INT_MAX};
  EXPECT_EQ(CompareFirstInt(a, b), 4);
  EXPECT_EQ(CompareFirstInt(b, a), -4);
  EXPECT_LT(CompareFirstInt(low, high), 0);  // no overflow into a positive answer
  EXPECT_GT(CompareFirstInt(high, low), 0);
}

}  // namespace
