// The Edit control's text: replacing the selection under the styles and the limit, the
// undo step, word and character steps.
#include <algorithm>

#include "user/controls/edit.h"

namespace qv::user::edit {
namespace {

// Edits the text with its caret, anchor and single undo step, and finds character and word
// boundaries in plain strings. ReplaceSelection inserts or deletes at the selection and records
// the step that Undo later swaps back. None of this rebuilds e.lines, so the layout has to be
// brought up to date before positions are turned into pixels again.
bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n'; }
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool IsDelimiter(char16_t c) { return IsBlank(c) || IsBreak(c); }

void ApplyCase(const EditState &e, std::u16string &text) {
  if (text.empty()) return;
  DWORD style = Style(e);
  if (style & ES_UPPERCASE) CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  else if (style & ES_LOWERCASE) CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
}

}  // namespace

size_t SelStart(const EditState &e) { return std::min(e.anchor, e.caret); }
size_t SelEnd(const EditState &e) { return std::max(e.anchor, e.caret); }

bool ReplaceSelection(EditState &e, std::u16string text, bool undoable, bool typing) {
  if (!Multi(e)) text = text.substr(0, std::min(text.find(u'\r'), text.find(u'\n')));
  ApplyCase(e, text);
  size_t start = SelStart(e), count = SelEnd(e) - start;
  size_t kept = e.text.size() - count;
  // The selection counts as already gone: with limit 10, 8 characters and 3 of them selected,
  // there is room for 5.
  size_t room = e.limit > kept ? e.limit - kept : 0;
  bool cut = text.size() > room;
  if (cut) text.resize(room);
  if (text.empty() && count == 0) {
    if (cut) Notify(e, EN_MAXTEXT);
    return false;
  }
  std::u16string removed = e.text.substr(start, count);
  e.text.replace(start, count, text);
  UndoStep &u = e.undo;
  if (!undoable) {
    u = UndoStep{};
  } else if (typing && u.valid && u.typing && count == 0 && u.at + u.inserted == start) {
    // Typing that carries on where the last insertion ended joins its step: at 4 with 3 inserted,
    // a character at 7 makes it 4, and one undo removes them together.
    u.inserted += text.size();
  } else {
    u = UndoStep{true, typing, start, std::move(removed), text.size()};
  }
  e.anchor = e.caret = start + text.size();
  e.modified = true;
  if (cut) Notify(e, EN_MAXTEXT);
  return true;
}

void SetText(EditState &e, std::u16string text) {
  ApplyCase(e, text);
  e.text = std::move(text);
  e.anchor = e.caret = 0;
  // The old step's positions refer to the replaced text, so it cannot be kept.
  e.undo = UndoStep{};
  e.modified = false;
  e.firstLine = 0;
  e.xOffset = 0;
}

bool Undo(EditState &e) {
  if (!e.undo.valid) return false;
  UndoStep u = e.undo;
  size_t at = std::min(u.at, e.text.size());
  size_t count = std::min(u.inserted, e.text.size() - at);
  std::u16string inserted = e.text.substr(at, count);
  e.text.replace(at, count, u.removed);
  // The new step is the inverse, so a second undo brings the change back. Undoing "XYZ" typed over
  // "cd" records "XYZ" as removed and 2 as inserted. With typing false, later typing starts a step
  // of its own.
  e.undo = UndoStep{true, false, at, std::move(inserted), u.removed.size()};
  e.anchor = at;
  e.caret = at + u.removed.size();
  e.modified = true;
  return true;
}

size_t StepLeft(const std::u16string &text, size_t pos) {
  if (pos == 0) return 0;
  if (pos >= 2 && text[pos - 1] == u'\n' && text[pos - 2] == u'\r') return pos - 2;
  return pos - 1;
}

size_t StepRight(const std::u16string &text, size_t pos) {
  if (pos >= text.size()) return text.size();
  if (text[pos] == u'\r' && pos + 1 < text.size() && text[pos + 1] == u'\n') return pos + 2;
  return pos + 1;
}

size_t WordLeft(const std::u16string &text, size_t pos) {
  pos = std::min(pos, text.size());
  if (pos > 0 && IsBreak(text[pos - 1])) return StepLeft(text, pos);
  while (pos > 0 && IsBlank(text[pos - 1])) --pos;
  // Blanks that reach back to a line break end the move there, so the start of an indented line is
  // a stop of its own.
  if (pos > 0 && IsBreak(text[pos - 1])) return pos;
  while (pos > 0 && !IsDelimiter(text[pos - 1])) --pos;
  return pos;
}

size_t WordRight(const std::u16string &text, size_t pos) {
  pos = std::min(pos, text.size());
  if (pos < text.size() && IsBreak(text[pos])) return StepRight(text, pos);
  while (pos < text.size() && !IsDelimiter(text[pos])) ++pos;
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  return pos;
}

void WordAt(const std::u16string &text, size_t pos, size_t &start, size_t &end) {
  pos = std::min(pos, text.size());
  start = end = pos;
  // On a blank the whole run of blanks is taken, elsewhere the word with the blanks after it. In
  // "foo  bar", position 4 gives 3 to 5 and position 1 gives 0 to 5.
  if (pos < text.size() && IsBlank(text[pos])) {
    while (start > 0 && IsBlank(text[start - 1])) --start;
    while (end < text.size() && IsBlank(text[end])) ++end;
    return;
  }
  while (start > 0 && !IsDelimiter(text[start - 1])) --start;
  end = WordRight(text, start);
}

}  // namespace qv::user::edit
