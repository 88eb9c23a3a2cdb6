// The typography check's language tables: character tables (punctuation marks,
// parentheses, quotation marks, apostrophes) with type, spacing and partner of each
// character, sequence lists (allowed and prohibited character sequences) and the
// sequences found in one text. Also the white-space classes every typography check uses.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <interfaces/language.h>
#include <interfaces/tabledata.h>
#include <win32/types.h>

// Table ids of the language objects.
enum : DWORD {
  TYPO_TABLE_PUNCTUATION = 0x10003,
  TYPO_TABLE_QUOTATION = 0x10004,
  TYPO_TABLE_APOSTROPHE = 0x10006,
  TYPO_TABLE_PARENTHESES = 0x10021,
  TYPO_TABLE_ALLOWED = 0x10022,
  TYPO_TABLE_PROHIBITED = 0x10023,
};

// Row types and spacing formats.
enum : int { CT_BOTH = 0, CT_LEFT = 1, CT_RIGHT = 2, CT_IGNORE = 3, CT_SEGLEFT = 4, CT_SEGRIGHT = 5 };
enum : int { SPACING_NONE = 0, SPACING_LEFT = 1, SPACING_RIGHT = 2, SPACING_BOTH = 3, SPACING_IGNORE = 4 };

// 2 for tab, line feed and carriage return; 1 for the spaces (U+0020, U+00A0, U+1680,
// U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000); 0 for every other character.
inline int WhiteSpaceClass(WCHAR c) {
  if (c == 0x9 || c == 0xA || c == 0xD) return 2;
  if (c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
      c == 0x202F || c == 0x205F || c == 0x3000)
    return 1;
  return 0;
}
inline bool IsWhiteSpace(WCHAR c) { return WhiteSpaceClass(c) != 0; }
inline bool IsSpace(WCHAR c) { return WhiteSpaceClass(c) == 1; }

struct CHAR_TYPE_SPACE {
  WCHAR character[2];
  WCHAR partner[2];
  int type;
  int spacing;
};

class CCharTable {
 public:
  // Not loaded, no rows; also forgets the language rows were taken over from.
  void Reset();
  // Rows of the language object's table; a table that is not delivered leaves the
  // table as it is, one already loaded for this language is kept.
  void Load(IParseTable *language, DWORD tableId, LCID lcid);
  // Appends the source's rows whose character has no row here yet, once per source
  // language.
  void TakeOver(const CCharTable &source);
  // Rows from the user's opening and closing characters (spacing ignore, no partner).
  void BuildUser(const WCHAR *left, const WCHAR *right);
  // The n-th row (from 0) of the character; null when there is none.
  const CHAR_TYPE_SPACE *Find(WCHAR c, UINT n = 0) const;

  LCID Lcid() const { return lcid; }
  const std::vector<CHAR_TYPE_SPACE> &Rows() const { return rows; }
  // The rows as one reads them from a table (columns C, T, S, O among the first four).
  void ReadRows(ITableDataW *table);

 private:
  void Sort();
  CHAR_TYPE_SPACE *FindMutable(WCHAR c);

  LCID lcid = 0;
  LCID takenFrom = 0;
  std::vector<CHAR_TYPE_SPACE> rows;
  // The low bytes of the rows' characters as of the last sort (a superset after a clear):
  // most characters of a text have no row and are answered without a search.
  uint64_t holds[4] = {};
};

// The sequences found in one prepared text, sorted by start.
class CSegementSequence {
 public:
  struct SASF {
    int start;
    int length;
    int kind;  // 0 allowed, 1 prohibited
  };
  void Clear() { items.clear(); }
  void Add(int start, int length, int kind) { items.push_back(SASF{start, length, kind}); }
  void Sort();
  // Takes out the prohibited sequences that lie inside an allowed one. Both kinds must
  // stand in the order in which FindIn found them (allowed first, each by start).
  void DropCoveredProhibited();
  // The sequence that starts at the position, else the nearest earlier one covering it.
  const SASF *At(int position) const;
  const std::vector<SASF> &Items() const { return items; }

 private:
  std::vector<SASF> items;
};

class CSequenceList {
 public:
  void Reset();
  // Appends the table's Q cells when the language differs from the last one read; empty
  // cells are skipped.
  void Load(IParseTable *language, DWORD tableId, LCID lcid);
  void ReadRows(ITableDataW *table);
  // Appends one sequence (nothing for an empty one) and keeps the list sorted.
  void Add(const WCHAR *text, UINT length);
  // Every occurrence in text[0..n), scanning from the start and going on behind a match.
  void FindIn(const WCHAR *text, UINT n, int kind, CSegementSequence &found) const;

  UINT Count() const { return static_cast<UINT>(entries.size()); }
  std::u16string Entry(UINT i) const { return pool.substr(entries[i].start, entries[i].length); }
  LCID Lcid() const { return lcid; }

 private:
  void Sort();
  // A set of the low bytes of the sequences' first characters: most characters of a text
  // start no sequence and are passed over without a search.
  void MarkFirst(WCHAR c) { firsts[(c & 0xFF) >> 6] |= uint64_t{1} << (c & 63); }
  bool MayStart(WCHAR c) const { return (firsts[(c & 0xFF) >> 6] >> (c & 63)) & 1; }
  struct ENTRY {
    UINT start;
    UINT length;
  };
  LCID lcid = 0;
  std::u16string pool;
  std::vector<ENTRY> entries;
  uint64_t firsts[4] = {};
};

// The allowed and the prohibited sequences of a text, sorted by start. A prohibited
// sequence inside an allowed one found there is part of it and not found on its own
// (".." prohibited, "..." allowed: "Wait..." holds no prohibited sequence).
void FindSequences(const CSequenceList &allowed, const CSequenceList &prohibited, const WCHAR *text, UINT n,
                   CSegementSequence &found);
