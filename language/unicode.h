// The built-in Unicode tables of the BMP: category entries, base class words and blocks.
#pragma once
#include <cstdint>
#include <win32/types.h>

struct UnicodeBlock {
  WCHAR first;
  WCHAR last;
  const WCHAR *name;
  bool added;  // a block of a Unicode version later than the one the names were fixed by
};

// Generated at build time (language/tools/gen_unicode).
extern const uint32_t kCategoryTable[65536];
extern const uint32_t kBaseClassTable[65536];
// The blocks, ascending by code unit (unicode_blocks.cpp).
extern const UnicodeBlock kUnicodeBlocks[];
extern const unsigned kUnicodeBlockCount;

namespace unicode {

// Category bytes (low four bits the major class, high four the second letter).
enum : BYTE { kLu = 0xE2, kLl = 0x72, kLt = 0xD2, kNd = 0x24, kZs = 0xC7, kCn = 0 };

inline BYTE Category(WCHAR c) { return static_cast<BYTE>(kCategoryTable[c]); }
// The simple case partner of Lu/Ll, the value of Nd, else 0.
inline WCHAR Partner(WCHAR c) { return static_cast<WCHAR>(kCategoryTable[c] >> 16); }
inline DWORD BaseClass(WCHAR c) { return kBaseClassTable[c]; }
// A to Z made lower case, every other code unit as it is (names of blocks and classes).
inline WCHAR AsciiLower(WCHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c + 32) : c; }

// The two letters of a category byte ("Lu"); false for unassigned code units.
bool CategoryLetters(BYTE category, WCHAR letters[2]);
// The block holding c, or null.
const UnicodeBlock *BlockOf(WCHAR c);
// The block a pattern names by the text after "In" or "Is": the block of that whole name;
// else the first block in table order whose name begins with the text, compared exactly;
// failing that, the first of the blocks added later; failing that, without regard to case
// or by a further name. Null for none.
const UnicodeBlock *FindBlock(const WCHAR *text, size_t length);

}  // namespace unicode
