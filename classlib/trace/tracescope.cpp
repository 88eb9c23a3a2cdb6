// Trace writers: scopes with their elapsed time, value lines, indentation and the
// colour tags a viewer shows them in.
#include <win32/systime.h>
#include "trace/trace.h"

namespace {
// Turns scopes and values into indented text with colour tags and hands it to SendTraceText. A
// scope sends its opening at the current level and then indents, so value lines sent meanwhile sit
// deeper. Its destructor takes the indent back before it builds the end, so both braces share one
// column and one colour. Texts end with a black tag, so a scope's or value's colour does not run
// on into what follows.
constexpr int kDotColumn = 100;

struct Rgb {
  int r, g, b;
};
// Scope lines by level, so that nesting shows at a glance.
constexpr Rgb kLevelColours[9] = {{255, 0, 0},   {0, 128, 0},   {128, 128, 0}, {128, 0, 128}, {0, 0, 128},
                                  {128, 0, 0},   {255, 0, 255}, {0, 255, 0},   {0, 0, 255}};
constexpr Rgb kGrey = {128, 128, 128};
constexpr Rgb kBlack = {0, 0, 0};

Rgb LevelColour(int level) {
  // The remainder of a negative level is negative in C++, so it is moved back into the table: -1
  // becomes 8.
  int k = level % 9;
  return kLevelColours[k < 0 ? k + 9 : k];
}

// Fill takes an end position, not a count; two spaces go in for each level, and none at level 0 or
// below.
int Indent(String &out, int i, int level) { return level > 0 ? out.Fill(i, i + 2 * level, ' ') : i; }

int Tag(String &out, int i, Rgb c) { return out.FormatAt(i, u"<tc:%i,%i,%i>", c.r, c.g, c.b); }

void Send(const String &text, int n) { SendTraceText(text.Text(), n); }

// A value line: indentation, grey, the formatted text, black.
template <class... A>
void SendValueLine(const WCHAR *format, A... values) {
  String text;
  int level = TraceLevel();
  int i = Indent(text, 0, level);
  i = Tag(text, i, kGrey);
  i = text.FormatAt(i, format, values...);
  i = Tag(text, i, kBlack);
  Send(text, i);
}
}  // namespace

CStopwatch::CStopwatch() {
  LARGE_INTEGER frequency{};
  // At 10,000,000 ticks a second msPerTick becomes 0.0001, so 25,000 ticks are 2.5 ms. Without a
  // counter Now returns milliseconds and the factor stays 1.
  if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0) {
    counter = true;
    usPerTick = 1e6 / static_cast<double>(frequency.QuadPart);
    msPerTick = 1e3 / static_cast<double>(frequency.QuadPart);
  }
  Start();
}

LONGLONG CStopwatch::Now() const {
  if (!counter) return static_cast<LONGLONG>(GetTickCount());
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

void CStopwatch::Start() { start = Now(); }

double CStopwatch::ElapsedMs() const { return static_cast<double>(Now() - start) * msPerTick; }

int BuildScopeStart(String &out, const WCHAR *name, int level) {
  int i = Indent(out, 0, level);
  i = Tag(out, i, LevelColour(level));
  i = out.FormatAt(i, u"%s\r\n", name ? name : u"");
  i = Indent(out, i, level);
  i = out.PutText(i, u"{\r\n", -1);
  return Tag(out, i, kBlack);
}

int BuildScopeEnd(String &out, int level, double elapsedMs) {
  int i = Indent(out, 0, level);
  int tagStart = i;
  i = Tag(out, i, LevelColour(level));
  // At level 2, four spaces, a 14-character tag and the brace end at 19; the dots then run to 114,
  // which is column 100 on screen.
  int tagLength = i - tagStart;
  i = out.PutText(i, u"}", 1);
  // The dots line the times up in one column; the tag takes no room on screen.
  if (i - tagLength < kDotColumn) i = out.Fill(i, kDotColumn + tagLength, '.');
  i = out.FormatAt(i, u"% 9.3lf ms\r\n", elapsedMs);
  return Tag(out, i, kBlack);
}

CTraceScope::CTraceScope(const WCHAR *scopeName) : name(scopeName) {
  // Started before the opening line is sent, so the elapsed time includes that write.
  watch.Start();
  String text;
  Send(text, BuildScopeStart(text, name, TraceLevel()));
  TraceIndentIn();
}

CTraceScope::~CTraceScope() {
  TraceIndentOut();
  String text;
  Send(text, BuildScopeEnd(text, TraceLevel(), watch.ElapsedMs()));
}

void TraceString(const WCHAR *name, const WCHAR *value) {
  SendValueLine(u"%s = \"%s\"\r\n", name ? name : u"", value ? value : u"");
}

void TraceInt(const WCHAR *name, int value) { SendValueLine(u"%s = %i\r\n", name ? name : u"", value); }

void TraceText(const WCHAR *text) { SendValueLine(u"%s\r\n", text ? text : u""); }
