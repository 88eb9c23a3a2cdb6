// Corrections of coded target texts: new text, comparison, visible text, backup names.
#include "correction.h"

#include <cstdio>

namespace {
// Without marks no character is kept, so a correction of unmarked text is a plain cut and insert.
bool Kept(const CODED_TEXT &coded, size_t i) {
  return coded.marks && (coded.marks[i] & (kMarkProtected | kMarkHidden)) != 0;
}
bool Hidden(const DWORD *marks, size_t i) { return marks && (marks[i] & kMarkHidden) != 0; }
bool Ends(const DWORD *marks, size_t i) { return marks && (marks[i] & kMarkTextEnd) != 0; }

// The cast through unsigned char keeps a byte above 0x7F from being sign-extended into a wrong
// 16-bit character.
std::u16string Ascii(const char *text) {
  std::u16string out;
  for (; *text; ++text) out += static_cast<WCHAR>(static_cast<unsigned char>(*text));
  return out;
}
}  // namespace

bool BuildCorrectedText(const CODED_TEXT &coded, int32_t start, int32_t end, const WCHAR *replacement,
                        std::u16string &text, std::vector<DWORD> &marks) {
  text.clear();
  marks.clear();
  // Both positions are known to be non-negative and ordered before the casts to size_t below. A
  // null text passes only with length 0, where the span can only be [0, 0).
  if (start < 0 || end < start || (!coded.text && coded.length) || static_cast<size_t>(end) > coded.length)
    return false;
  const size_t s = static_cast<size_t>(start);
  size_t wanted = static_cast<size_t>(end - start);
  const bool withMarks = coded.marks != nullptr;
  text.assign(coded.text, s);
  if (withMarks) marks.assign(coded.marks, coded.marks + s);
  // The span: `wanted` characters a correction may replace; the others are set aside.
  std::u16string aside;
  std::vector<DWORD> asideMarks;
  size_t at = s;
  // Kept characters don't use up `wanted`, so the scan can run past `end`, up to the end of the
  // text. With "aXbc", X protected and the span [0, 2), a and b are taken, X is set aside and `at`
  // stops at 3: the result is the new text, then X, then c.
  while (wanted > 0 && at < coded.length) {
    if (Kept(coded, at)) {
      aside += coded.text[at];
      asideMarks.push_back(coded.marks[at]);
    } else {
      --wanted;
    }
    ++at;
  }
  const std::u16string added = replacement ? std::u16string(replacement) : std::u16string();
  text += added;
  text += aside;
  text.append(coded.text + at, coded.length - at);
  // The marks follow the same order as the text above (before, new, aside, rest), so both stay
  // equally long and index i means the same character in each.
  if (withMarks) {
    marks.insert(marks.end(), added.size(), 0);
    marks.insert(marks.end(), asideMarks.begin(), asideMarks.end());
    marks.insert(marks.end(), coded.marks + at, coded.marks + coded.length);
  }
  return true;
}

bool CodedTargetsDiffer(const CODED_TEXT &a, const CODED_TEXT &b) {
  if (!a.marks || !b.marks) {
    if (a.length != b.length) return true;
    for (size_t i = 0; i < a.length; ++i)
      if (a.text[i] != b.text[i]) return true;
    return false;
  }
  size_t i = 0, j = 0;
  for (;;) {
    while (i < a.length && Hidden(a.marks, i)) ++i;
    while (j < b.length && Hidden(b.marks, j)) ++j;
    if (i >= a.length || j >= b.length || Ends(a.marks, i) || Ends(b.marks, j)) break;
    if (a.text[i] != b.text[j]) return true;
    ++i;
    ++j;
  }
  while (i < a.length && Hidden(a.marks, i)) ++i;
  while (j < b.length && Hidden(b.marks, j)) ++j;
  // The loop ended because one side ran out, so they differ only if the other still has a visible
  // character: "ab" against "abc" leaves j on c and gives true.
  return (i < a.length && !Ends(a.marks, i)) || (j < b.length && !Ends(b.marks, j));
}

std::u16string VisibleText(const CODED_TEXT &coded) {
  std::u16string out;
  for (size_t i = 0; i < coded.length; ++i) {
    if (Ends(coded.marks, i)) break;
    if (!Hidden(coded.marks, i)) out += coded.text[i];
  }
  return out;
}

bool BackupPaths(const WCHAR *path, const SYSTEMTIME &time, std::u16string &folder, std::u16string &copy) {
  folder.clear();
  copy.clear();
  if (!path) return false;
  const std::u16string full(path);
  const size_t cut = full.find_last_of(u"\\/");
  const std::u16string name = cut == std::u16string::npos ? full : full.substr(cut + 1);
  // A path that ends in a separator has no file name and is refused before `folder` is set.
  if (name.empty()) return false;
  // The path's own last separator is used again inside the backup folder, so the copy's path keeps
  // the style of the original.
  const WCHAR separator = cut == std::u16string::npos ? u'/' : full[cut];
  if (cut != std::u16string::npos) folder = full.substr(0, cut + 1);
  folder += u"backup." + name;
  // Six WORD fields print at most five digits each, so with the hyphen, the space and the closing
  // zero 33 characters are the most this can need.
  char stamp[40];
  std::snprintf(stamp, sizeof(stamp), "%04i%02i%02i-%02i%02i%02i ", time.wYear, time.wMonth, time.wDay, time.wHour,
                time.wMinute, time.wSecond);
  copy = folder + separator + Ascii(stamp) + name;
  return true;
}

std::u16string ChangeLogTitle(const SYSTEMTIME &time) {
  char title[64];
  std::snprintf(title, sizeof(title), "modified (%04i-%02i-%02i %02i:%02i:%02i)", time.wYear, time.wMonth, time.wDay,
                time.wHour, time.wMinute, time.wSecond);
  return Ascii(title);
}
