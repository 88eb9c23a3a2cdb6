// Corrections of coded target texts: the new text of one correction (tags inside the
// corrected span move behind the new text), the comparison of two coded targets by their
// visible characters, the visible text a change-log comment keeps, and the names of a
// document's backup copies. Document contents are outside input: every index is checked
// against the lengths given.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <win32/types.h>

// One coded text: characters with one mark word each (marks may be null).
struct CODED_TEXT {
  const WCHAR *text;
  const DWORD *marks;
  size_t length;
};

// Marks of a coded character.
enum : DWORD { kMarkTextEnd = 0x1, kMarkProtected = 0x20000, kMarkHidden = 0x80000 };

// The coded text with the span [start, end) replaced: `start` and `end` count positions of
// the coded text; the span takes end - start characters that are neither protected nor
// hidden, and those met on the way are kept, in order, behind the new text. False (and
// nothing built) when the span is not inside the text. Marks are built only when the coded
// text has them (the new text's characters get mark 0).
bool BuildCorrectedText(const CODED_TEXT &coded, int32_t start, int32_t end, const WCHAR *replacement,
                        std::u16string &text, std::vector<DWORD> &marks);

// Whether two coded targets differ in what a reader sees: with marks on both sides hidden
// characters are skipped and the texts end at their first end mark; otherwise they are
// compared character for character.
bool CodedTargetsDiffer(const CODED_TEXT &a, const CODED_TEXT &b);

// The visible text of a coded target: hidden characters left out, up to the first end mark.
std::u16string VisibleText(const CODED_TEXT &coded);

// Where the backup copy of a document goes: the folder "backup.<name>" beside it and the
// copy "<yyyymmdd-hhmmss> <name>" in it. The path is split at its last '\' or '/'; a name
// without a folder gives a folder relative to the current one. False for a path without a
// file name.
bool BackupPaths(const WCHAR *path, const SYSTEMTIME &time, std::u16string &folder, std::u16string &copy);

// "modified (yyyy-mm-dd hh:mm:ss)", the title of a document's change-log comments.
std::u16string ChangeLogTitle(const SYSTEMTIME &time);
