// The filtered text: reduced text, marks after hidden runs and the position map.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "objects/filteredtext.h"

namespace {
constexpr DWORD kTag = 0x20000;

// Class words from a picture: 'T' hidden (a tag character), 'w' a word character, else 0.
std::vector<DWORD> Classes(const std::string &picture) {
  // Gives one class word for each character of the picture, so a picture must be as long as its
  // text: "wwTTT" for "ab<x>" hides the three characters from index 2 on.
  std::vector<DWORD> words;
  for (char c : picture) words.push_back(c == 'T' ? kTag : c == 'w' ? 0x4 : 0);
  return words;
}

// Collects what Build reports through its callback. The three numbers of a call are appended flat,
// so n calls leave 3n entries and a plain vector comparison checks their count, order and contents
// at once.
struct Kept {
  std::vector<UINT> calls;
  static void Note(UINT reduced, UINT full, UINT length, void *context) {
    // The callback is a plain function pointer, so the collecting object has to travel through the
    // context argument; the caller must pass the address of a Kept there.
    auto *self = static_cast<Kept *>(context);
    self->calls.insert(self->calls.end(), {reduced, full, length});
  }
};

TEST(FilteredText, NothingHiddenGivesTheTextItselfWithOneCall) {
  const std::u16string text = u"abc";
  auto classes = Classes("www");
  CFilteredText filtered;
  filtered.SetMask(kTag);
  const WCHAR *out = nullptr;
  const DWORD *outClasses = nullptr;
  Kept kept;
  EXPECT_EQ(filtered.Build(text.c_str(), classes.data(), 3, &out, &outClasses, &Kept::Note, &kept), 3u);
  // The pointers themselves are compared, not the characters: with nothing to hide, the result
  // must be the caller's own buffer, which therefore has to outlive its use.
  EXPECT_EQ(out, text.c_str());
  // One kept run: reduced position 0, full position 0, length 3.
  EXPECT_EQ(kept.calls, (std::vector<UINT>{0, 0, 3}));
  EXPECT_EQ(filtered.ToSourceStart(2), 2u);
}

TEST(FilteredText, TextEndingInAHiddenRunStopsBeforeIt) {
  const std::u16string text = u"ab<x>";
  auto classes = Classes("wwTTT");
  CFilteredText filtered;
  filtered.SetMask(kTag);
  const WCHAR *out = nullptr;
  const DWORD *outClasses = nullptr;
  EXPECT_EQ(filtered.Build(text.c_str(), classes.data(), 5, &out, &outClasses), 2u);
  EXPECT_EQ(std::u16string(out), u"ab");
  // The class array has an entry for the terminator too. Index 2 lies just past the reduced "ab"
  // and must read 0, not the class of the hidden "<" that stood there in the source.
  EXPECT_EQ(outClasses[2], 0u);
  // A hidden run is recorded by its source start and the position just past its end: "<x>" covers
  // 2 to 4, hence 2 and 5.
  EXPECT_EQ(filtered.Ranges(), (std::vector<UINT>{2, 5}));
}

TEST(FilteredText, MarksOnTheFirstKeptCharacterFollowTheOptions) {
  const std::u16string text = u"a<b";
  auto classes = Classes("wTw");
  const WCHAR *out = nullptr;
  const DWORD *outClasses = nullptr;
  CFilteredText plain;
  plain.SetMask(kTag);
  plain.Build(text.c_str(), classes.data(), 3, &out, &outClasses);
  EXPECT_EQ(std::u16string(out), u"ab");
  EXPECT_EQ(outClasses[1], 0x4u);
  CFilteredText marked;
  marked.SetMask(kTag);
  marked.SetMarkHidden(true);
  marked.Build(text.c_str(), classes.data(), 3, &out, &outClasses);
  // The mask bit reappears on "b", the first character kept after the hidden run, while its own
  // class 0x4 stays in place.
  EXPECT_EQ(outClasses[1], 0x4u | kTag);
  // The second option joins the first on the same object, and a further Build is needed for it to
  // reach the class words.
  marked.SetMarkWord(true);
  marked.Build(text.c_str(), classes.data(), 3, &out, &outClasses);
  EXPECT_EQ(outClasses[1], 0x4u | kTag | 0x40000u);
}

TEST(FilteredText, RangesMapAcrossHiddenRuns) {
  // "ab<x>c<y>d" reduces to "abcd".
  const std::u16string text = u"ab<x>c<y>d";
  auto classes = Classes("wwTTTwTTTw");
  CFilteredText filtered;
  filtered.SetMask(kTag);
  const WCHAR *out = nullptr;
  const DWORD *outClasses = nullptr;
  ASSERT_EQ(filtered.Build(text.c_str(), classes.data(), 10, &out, &outClasses), 4u);
  EXPECT_EQ(std::u16string(out), u"abcd");
  // A reduced position between two kept characters has two source positions when a hidden run lies
  // there. The start skips the run and the end stops before it: position 2 starts at 5, the "c",
  // but ends at 2, just behind "b". Position 4, the end of the text, gives 10 both ways.
  const UINT starts[] = {0, 1, 5, 9, 10};
  const UINT ends[] = {0, 1, 2, 6, 10};
  for (UINT p = 0; p <= 4; ++p) {
    EXPECT_EQ(filtered.ToSourceStart(p), starts[p]) << "start of " << p;
    EXPECT_EQ(filtered.ToSourceEnd(p), ends[p]) << "end of " << p;
  }
}

TEST(FilteredText, AMapPreparedElsewhereIsUsedUntilSwitchedOff) {
  const std::u16string prepared = u"xyz";
  const DWORD classes[] = {0, 0, 0, 0};
  const DWORD map[] = {2, 5, 6};
  CFilteredText filtered;
  filtered.SetPrepared(prepared.c_str(), classes, map, 3);
  const WCHAR *text = nullptr;
  UINT length = 0;
  filtered.Get(&text, nullptr, &length);
  EXPECT_EQ(text, prepared.c_str());
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(filtered.ToSourceStart(1), 5u);
  // With this map the end for an entry lies one below the next entry, 5 - 1 = 4. The last entry
  // has no successor, so its end is 6 + 1 = 7, which is also the start for the position behind the
  // text.
  EXPECT_EQ(filtered.ToSourceEnd(0), 4u);
  EXPECT_EQ(filtered.ToSourceEnd(2), 7u);
  EXPECT_EQ(filtered.ToSourceStart(3), 7u);
  filtered.SetPrepared(nullptr, nullptr, nullptr, 0);
  // Without a prepared map, and with no Build done, positions map to themselves.
  EXPECT_EQ(filtered.ToSourceStart(1), 1u);
}
}  // namespace
