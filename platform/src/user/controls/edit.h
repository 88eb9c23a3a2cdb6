// The Edit control's state and the parts that work on it: the text with its undo
// record, the layout of lines, keyboard and mouse, the messages.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include <win32/win32.h>

namespace qv::user::edit {

struct Line {
  size_t start = 0;
  size_t length = 0;  // without the line break
  size_t next = 0;    // where the next line starts
};

// One step that EM_UNDO reverses; reversing it makes the step that redoes it.
struct UndoStep {
  bool valid = false;
  bool typing = false;  // typed characters join the step before
  size_t at = 0;
  std::u16string removed;
  size_t inserted = 0;
};

// What a rich edit tells the layout and the drawing about its characters.
class Styler {
 public:
  // The font of the character at `pos`. `*end` comes in as the furthest position the caller
  // looks at and goes out as where the run of that font ends, no further than that (a long
  // run is not walked past the line being measured or drawn).
  virtual HFONT FontAt(size_t pos, size_t *end) const = 0;
  // Its colours; false for the control's own (automatic) colour.
  virtual bool TextColorAt(size_t pos, COLORREF *color) const = 0;
  virtual bool BackColorAt(size_t pos, COLORREF *color) const = 0;
  virtual int AlignAt(size_t pos) const = 0;  // 0 left, 1 centre, 2 right (and justified)

 protected:
  ~Styler() = default;
};

struct EditState {
  HWND hwnd = nullptr;
  std::u16string text;
  size_t anchor = 0, caret = 0;  // the selection runs between them; the caret is at `caret`
  UndoStep undo;
  size_t limit = 30000;
  bool modified = false;
  WCHAR password = 0;
  HFONT font = nullptr;
  HDC measure = nullptr;  // a memory DC holding the font, for widths
  int lineHeight = 16, averageWidth = 7;
  int leftMargin = 0, rightMargin = 0;
  RECT format{};
  bool formatSet = false;  // by EM_SETRECT; else the client area less the margins
  std::vector<Line> lines;
  size_t firstLine = 0;
  int xOffset = 0;
  int wantedX = -1;  // where Up and Down aim
  bool focused = false, tracking = false;
  std::u16string cue;
  bool cueWhenFocused = false;
  // A rich edit runs on this state: paragraphs end in a lone CR, and EN_CHANGE and
  // EN_UPDATE reach the parent only when its event mask (ENM_*) asks for them.
  bool rich = false;
  DWORD events = 0;
  const Styler *styler = nullptr;  // with it, lines are lineHeight tall with the baseline at ascent
  int ascent = 0;
};

// ---- the window ----------------------------------------------------------------------
// The window procedure (the rich edit hands it what it does not answer itself).
LRESULT CALLBACK EditWindowProc(HWND h, UINT m, WPARAM w, LPARAM l);
EditState *StateOf(HWND hwnd);
DWORD Style(const EditState &e);
bool Multi(const EditState &e);
void Notify(EditState &e, WORD code);
// Lays out again, keeps the caret in view, redraws and tells the parent (EN_UPDATE, EN_CHANGE).
void TextChanged(EditState &e, bool sendChange = true);
// Moves the caret (extending the selection or not), keeping it in view.
void MoveCaret(EditState &e, size_t to, bool extend);

// ---- text and undo (edit_text.cpp) ---------------------------------------------------------
size_t SelStart(const EditState &e);
size_t SelEnd(const EditState &e);
// Replaces the selection: case styles apply, a single line stops at the first line break,
// the limit cuts what does not fit (EN_MAXTEXT). False when nothing changed.
bool ReplaceSelection(EditState &e, std::u16string text, bool undoable, bool typing = false);
void SetText(EditState &e, std::u16string text);
bool Undo(EditState &e);
// Word moves and the extent of the word at a position (with the blanks after it).
size_t WordLeft(const std::u16string &text, size_t pos);
size_t WordRight(const std::u16string &text, size_t pos);
void WordAt(const std::u16string &text, size_t pos, size_t &start, size_t &end);
// One step left or right, a CR LF pair being one step.
size_t StepLeft(const std::u16string &text, size_t pos);
size_t StepRight(const std::u16string &text, size_t pos);

// ---- layout and drawing (edit_layout.cpp) -------------------------------------------------
void SetFont(EditState &e, HFONT font);
// What is drawn for [start, start+count): the text, or password characters.
std::u16string Shown(const EditState &e, size_t start, size_t count);
// x of every boundary: x[0] = 0, x[i] = the width of the first i characters.
// `s` starts at text position `start` (its fonts come from there when the control has a styler).
std::vector<int> Advances(const EditState &e, size_t start, const std::u16string &s);
// Where a line's first character is drawn (alignment and sideways scrolling applied).
int LineLeft(const EditState &e, const Line &l);
void Layout(EditState &e);
size_t LineOf(const EditState &e, size_t pos);
size_t VisibleLines(const EditState &e);
POINT PosFromChar(const EditState &e, size_t pos);
size_t CharFromPos(const EditState &e, POINT p, size_t *line = nullptr);
void ScrollToCaret(EditState &e);
void UpdateScrollBars(EditState &e);
void PlaceCaret(EditState &e);
void Paint(EditState &e);
void ScrollLines(EditState &e, int lines);
void ScrollPixels(EditState &e, int dx);

// ---- focus, keyboard, mouse and the clipboard (edit_input.cpp) ----------------------------
LRESULT OnSetFocus(EditState &e);
LRESULT OnKillFocus(EditState &e);
LRESULT OnKeyDown(EditState &e, WPARAM key, LPARAM);
LRESULT OnChar(EditState &e, WPARAM ch, LPARAM);
LRESULT OnMouse(EditState &e, UINT message, WPARAM keys, LPARAM point);
bool Copy(EditState &e);
bool Cut(EditState &e);
bool Paste(EditState &e);
bool Clear(EditState &e);

}  // namespace qv::user::edit
