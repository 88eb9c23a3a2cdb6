// The rich edit control: its module names and class, streaming plain text and RTF through
// callbacks that take or give a few bytes at a time, character formats read from RTF and
// written back (a table of control words), hostile RTF, typing into formatted text,
// selection, options and the event mask.
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "golden.h"
#include "recorder.h"

using namespace usertest;

namespace {

// Creates a rich edit window, feeds it through stream messages and compares the text and formats
// it reports. StreamIn and StreamOut wrap a Pipe around one message; Text is built on StreamOut,
// and Formats asks FormatAt about one position after another. The recurring shape is to read RTF,
// keep the text or formats, write RTF out, read that back and compare. The window holds the shared
// state: FormatAt and Formats move the selection, so a test that types or sets a format afterwards
// has to select again first.
constexpr int kId = 9;

// A byte source or sink for EDITSTREAM that moves at most `portion` bytes per call.
struct Pipe {
  std::string bytes;
  // Read position for Give, which keeps it at or below bytes.size(). Take appends to bytes and
  // leaves this at 0.
  size_t at = 0;
  LONG portion = 4096;
  int calls = 0;
};

// Hands over the smallest of the room offered, the portion and what is left. Five bytes with a
// portion of 2 go as 2, 2, 1 and then 0; the zero count with a zero return value is how the
// control learns that the data has ended.
DWORD CALLBACK Give(DWORD_PTR cookie, LPBYTE buffer, LONG count, LONG *done) {
  auto *p = reinterpret_cast<Pipe *>(cookie);
  ++p->calls;
  size_t n = std::min<size_t>({static_cast<size_t>(count), static_cast<size_t>(p->portion), p->bytes.size() - p->at});
  std::memcpy(buffer, p->bytes.data() + p->at, n);
  p->at += n;
  *done = static_cast<LONG>(n);
  return 0;
}

// Accepts at most a portion and reports the smaller count through done, so the control has to
// offer the remainder again. A writer that assumed its whole buffer was taken would lose bytes in
// the tests with small portions.
DWORD CALLBACK Take(DWORD_PTR cookie, LPBYTE buffer, LONG count, LONG *done) {
  auto *p = reinterpret_cast<Pipe *>(cookie);
  ++p->calls;
  LONG n = std::min(count, p->portion);
  p->bytes.append(reinterpret_cast<const char *>(buffer), static_cast<size_t>(n));
  *done = n;
  return 0;
}

// The Pipe and the EDITSTREAM live on this stack frame, which works because SendMessageW returns
// after the control has finished calling Give. The result is the control's own count of characters
// read. Without SFF_SELECTION in the format, the stream replaces the whole content.
LRESULT StreamIn(HWND h, WPARAM format, const std::string &bytes, LONG portion = 4096) {
  Pipe p{bytes, 0, portion};
  EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&p), 0, Give};
  return SendMessageW(h, EM_STREAMIN, format, reinterpret_cast<LPARAM>(&es));
}

// Returns raw bytes in the encoding the format asks for; SF_UNICODE output needs Unicode() before
// it can be compared as text.
std::string StreamOut(HWND h, WPARAM format, LONG portion = 4096) {
  Pipe p{{}, 0, portion};
  EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&p), 0, Take};
  SendMessageW(h, EM_STREAMOUT, format, reinterpret_cast<LPARAM>(&es));
  return p.bytes;
}

std::u16string Unicode(const std::string &bytes) {
  // Two bytes make one UTF-16 unit, and an odd last byte would be dropped by the division. Copying
  // avoids reading char storage through a char16_t pointer.
  std::u16string s(bytes.size() / 2, u'\0');
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

// Positions are UTF-16 units with a paragraph end counted once, so they differ from offsets into
// Text(), where it is CR LF. An end of -1 with a start of 0 selects to the end.
void Select(HWND h, LONG from, LONG to) {
  CHARRANGE r{from, to};
  SendMessageW(h, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
}

// Asks for the format of a one-character selection and leaves that selection in place: text typed
// next would replace the character. cbSize has to be set before the message, as the control tells
// the record's version by it.
CHARFORMAT2W FormatAt(HWND h, LONG pos) {
  Select(h, pos, pos + 1);
  CHARFORMAT2W f{};
  f.cbSize = sizeof f;
  SendMessageW(h, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&f));
  return f;
}

// What tells two formats apart, as one comparable string.
std::string Describe(const CHARFORMAT2W &f) {
  // The zeroed array is longer than the 31 characters copied, so the name stays terminated. Colour
  // values are printed even when the automatic flags are set in dwEffects, so two automatic
  // colours compare equal here only if the control reports the same value for both.
  char face[40] = {};
  for (int i = 0; i < 31 && f.szFaceName[i]; ++i) face[i] = static_cast<char>(f.szFaceName[i]);
  char out[200];
  std::snprintf(out, sizeof out, "%s/%ld/%08lx/%06lx/%06lx/%u", face, static_cast<long>(f.yHeight),
                static_cast<unsigned long>(f.dwEffects), static_cast<unsigned long>(f.crTextColor),
                static_cast<unsigned long>(f.crBackColor), f.bUnderlineType);
  return out;
}

// One entry for each position the control counts, paragraph ends included: a text streamed out as
// "abc" and CR LF gives four. The selection ends up on the last position.
std::vector<std::string> Formats(HWND h) {
  std::vector<std::string> out;
  LRESULT n = GetWindowTextLengthW(h);
  for (LONG i = 0; i < n; ++i) out.push_back(Describe(FormatAt(h, i)));
  return out;
}

// Characters as the keyboard gives them to the control.
void Type(HWND h, const std::u16string &text) {
  // Goes to the current selection, one message per UTF-16 unit; the 1 in lParam is the repeat
  // count.
  for (char16_t c : text) SendMessageW(h, WM_CHAR, c, 1);
}

std::u16string Text(HWND h) {
  return Unicode(StreamOut(h, SF_TEXT | SF_UNICODE));
}

class RichEditTest : public ControlTest {
 protected:
  // The log is cleared after the pump, so notices caused by creation and focus do not count in a
  // test's own totals.
  HWND Make(DWORD style = ES_MULTILINE | WS_VSCROLL | ES_AUTOVSCROLL | ES_WANTRETURN) {
    HWND h = MakeControl(RICHEDIT_CLASSW, style, {10, 10, 310, 210}, kId);
    SetFocus(h);
    qvtest::ui::Pump();
    Log().clear();
    return h;
  }
};

TEST_F(RichEditTest, ModuleNamesLoadAsBuiltInAndTheClassExists) {
  // Different case and a missing extension have to lead to a module as well. The failure message
  // takes the first eight characters, a length that even the shortest name has.
  for (const char16_t *name : {u"RICHED32.DLL", u"riched20.dll", u"RichEd20"}) {
    HMODULE m = LoadLibraryW(name);
    ASSERT_NE(m, nullptr) << std::string(name, name + 8);
    EXPECT_TRUE(FreeLibrary(m));
  }
  HWND h = Make();
  ASSERT_NE(h, nullptr);
  WCHAR cls[40] = {};
  GetClassNameW(h, cls, 40);
  EXPECT_EQ(std::u16string(cls), u"RichEdit20W");
}

// Plain text goes in and out through callbacks that move a few bytes at a time; paragraph ends
// count one character inside and come out as CR LF.
struct PortionCase {
  const char *name;
  LONG portion;
};
class RichEditPortions : public RichEditTest, public ::testing::WithParamInterface<PortionCase> {};

TEST_P(RichEditPortions, PlainTextStreamsInSmallPortions) {
  HWND h = Make();
  LONG portion = GetParam().portion;
  // Mixes CR LF with a lone LF; both become one paragraph end and are written as CR LF. The count
  // of 33 is 10 + 1 + 16 + 1 + 5.
  std::string ansi = "First line\r\nZweite Zeile \xE4\xF6\xFC\nthird";
  EXPECT_EQ(StreamIn(h, SF_TEXT, ansi, portion), 33);  // each line break is one character
  EXPECT_EQ(Text(h), u"First line\r\nZweite Zeile \u00E4\u00F6\u00FC\r\nthird");
  EXPECT_EQ(StreamOut(h, SF_TEXT, portion), "First line\r\nZweite Zeile \xE4\xF6\xFC\r\nthird");
  // The last character before the space is a surrogate pair, so a small portion can end inside a
  // unit or between the two halves of the pair, and the reader has to carry the rest over to the
  // next call.
  std::u16string wide = u"\u0416\u4E2D\U0001F600 \r\nend";
  std::string bytes(reinterpret_cast<const char *>(wide.data()), wide.size() * 2);
  StreamIn(h, SF_TEXT | SF_UNICODE, bytes, portion);
  EXPECT_EQ(Unicode(StreamOut(h, SF_TEXT | SF_UNICODE, portion)), wide);
  // Into the selection only.
  Select(h, 0, 2);
  StreamIn(h, SF_TEXT | SFF_SELECTION, "ab", portion);
  EXPECT_EQ(Text(h), u"ab\U0001F600 \r\nend");
  Select(h, 1, 4);
  // After "ab" replaced the first two characters, the pair occupies positions 2 and 3, so the
  // range 1 to 4 holds "b" and both halves.
  EXPECT_EQ(Unicode(StreamOut(h, SF_TEXT | SF_UNICODE | SFF_SELECTION, portion)), u"b\U0001F600");
}

// A portion of 1 cuts through each UTF-16 unit, 3 cuts through every second one, and 4096 is
// larger than the texts used, so they can pass in a single call.
INSTANTIATE_TEST_SUITE_P(Portions, RichEditPortions,
                         ::testing::Values(PortionCase{"One", 1}, PortionCase{"Three", 3}, PortionCase{"Large", 4096}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RichEditTest, CallbackErrorStopsTheStreamAndIsReported) {
  HWND h = Make();
  // Reports no bytes and a nonzero code. The control stops at the code and stores it in dwError;
  // the same callback serves both directions because it ignores its buffer.
  EDITSTREAM es{0, 0, [](DWORD_PTR, LPBYTE, LONG, LONG *done) -> DWORD {
                  *done = 0;
                  return 42;
                }};
  SendMessageW(h, EM_STREAMIN, SF_TEXT, reinterpret_cast<LPARAM>(&es));
  EXPECT_EQ(es.dwError, 42u);
  // Gives the control something to write. Clearing dwError next makes sure that the second 42
  // comes from the outward stream and not from the first one.
  StreamIn(h, SF_TEXT, "abc");
  es.dwError = 0;
  SendMessageW(h, EM_STREAMOUT, SF_TEXT, reinterpret_cast<LPARAM>(&es));
  EXPECT_EQ(es.dwError, 42u);
}

// RTF control words and what they do to the character between "a" and "c".
struct WordCase {
  const char *name;
  const char *rtf;       // the group around "b"
  DWORD effects;         // CFE_* expected of "b" (of those compared)
  LONG height;           // twips, 0 for the document's
  COLORREF color, back;  // CLR_INVALID: automatic
  const char16_t *face;  // null: the document's font
};

// The automatic colour flags are left out because the test checks them separately, through the
// color and back fields.
constexpr DWORD kCompared = CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT | CFE_PROTECTED | CFE_SUPERSCRIPT | CFE_SUBSCRIPT;

// Font sizes in RTF are half points and heights are twips, twentieths of a point: \fs36 is 18
// points, or 360. Most rows use a group, whose closing brace ends the format before "c";
// BoldOffAgain has none and relies on \b0. In Plain, \plain cancels bold, italic, colour and font,
// which returns the face to the \deff0 font, Arial.
const WordCase kWords[] = {
    {"Bold", "{\\b b}", CFE_BOLD, 0, CLR_INVALID, CLR_INVALID, nullptr},
    {"Italic", "{\\i b}", CFE_ITALIC, 0, CLR_INVALID, CLR_INVALID, nullptr},
    {"Underline", "{\\ul b}", CFE_UNDERLINE, 0, CLR_INVALID, CLR_INVALID, nullptr},
    {"Strike", "{\\strike b}", CFE_STRIKEOUT, 0, CLR_INVALID, CLR_INVALID, nullptr},
    {"Protect", "{\\protect b}", CFE_PROTECTED, 0, CLR_INVALID, CLR_INVALID, nullptr},
    {"Super", "{\\super b}", CFE_SUPERSCRIPT, 0, CLR_INVALID, CLR_INVALID, nullptr},
    {"Sub", "{\\sub b}", CFE_SUBSCRIPT, 0, CLR_INVALID, CLR_INVALID, nullptr},
    {"BoldOffAgain", "\\b\\b0 b", 0, 0, CLR_INVALID, CLR_INVALID, nullptr},
    {"Size", "{\\fs36 b}", 0, 360, CLR_INVALID, CLR_INVALID, nullptr},
    {"Colour", "{\\cf1 b}", 0, 0, RGB(255, 0, 0), CLR_INVALID, nullptr},
    {"Highlight", "{\\highlight2 b}", 0, 0, CLR_INVALID, RGB(0, 128, 255), nullptr},
    {"BackColour", "{\\cb2 b}", 0, 0, CLR_INVALID, RGB(0, 128, 255), nullptr},
    {"Font", "{\\f1 b}", 0, 0, CLR_INVALID, CLR_INVALID, u"Courier New"},
    {"Plain", "{\\b\\i\\cf1\\f1\\plain\\fs24 b}", 0, 0, CLR_INVALID, CLR_INVALID, u"Arial"},
    {"ColourBackToAuto", "{\\cf1\\cf0 b}", 0, 0, CLR_INVALID, CLR_INVALID, nullptr},
    {"HighlightBackToAuto", "{\\highlight2\\highlight0 b}", 0, 0, CLR_INVALID, CLR_INVALID, nullptr},
    {"Everything", "{\\b\\i\\ul\\fs20\\cf1\\highlight2\\f1 b}", CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE, 200,
     RGB(255, 0, 0), RGB(0, 128, 255), u"Courier New"},
};

// The middle lands directly after "a", so it has to start with a brace or a control word. The
// colour table opens with an empty entry, index 0, which means automatic; that makes \cf1 red and
// \highlight2 the blue. "a" and "c" are Arial at \fs24, or 240 twips.
std::string Document(const char *middle) {
  return std::string("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern\\fcharset0 Courier New;}}"
                     "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue255;}\\fs24 a") +
         middle + "c\\par}";
}

class RichEditWords : public RichEditTest, public ::testing::WithParamInterface<WordCase> {};

TEST_P(RichEditWords, ReadAndWrittenBackTheSame) {
  const WordCase &c = GetParam();
  HWND h = Make();
  StreamIn(h, SF_RTF, Document(c.rtf));
  ASSERT_EQ(Text(h), u"abc\r\n");
  CHARFORMAT2W a = FormatAt(h, 0), b = FormatAt(h, 1);
  EXPECT_EQ(std::u16string(a.szFaceName), u"Arial");
  EXPECT_EQ(a.yHeight, 240);
  EXPECT_EQ(b.dwEffects & kCompared, c.effects);
  // A zero height in the table means that the word leaves the document's 240 twips alone.
  EXPECT_EQ(b.yHeight, c.height ? c.height : 240);
  if (c.color == CLR_INVALID) {
    EXPECT_TRUE(b.dwEffects & CFE_AUTOCOLOR);
  } else {
    EXPECT_FALSE(b.dwEffects & CFE_AUTOCOLOR);
    EXPECT_EQ(b.crTextColor, c.color);
  }
  if (c.back == CLR_INVALID) {
    EXPECT_TRUE(b.dwEffects & CFE_AUTOBACKCOLOR);
  } else {
    EXPECT_FALSE(b.dwEffects & CFE_AUTOBACKCOLOR);
    EXPECT_EQ(b.crBackColor, c.back);
  }
  EXPECT_EQ(std::u16string(b.szFaceName), c.face ? c.face : u"Arial");
  // The format must end with its group, or with \b0, and not leak into "c".
  EXPECT_EQ(Describe(FormatAt(h, 2)), Describe(a));
  // Out and in again: the same text and the same formats.
  std::vector<std::string> before = Formats(h);
  // Portions of 7 bytes out and 5 bytes in cut control words and their numbers at changing places,
  // so both sides have to keep their state between calls.
  std::string rtf = StreamOut(h, SF_RTF, 7);
  // Replaces the content first; otherwise a second read that did nothing would still find the
  // right text and formats.
  StreamIn(h, SF_TEXT, "something else");
  StreamIn(h, SF_RTF, rtf, 5);
  EXPECT_EQ(Text(h), u"abc\r\n");
  EXPECT_EQ(Formats(h), before) << rtf;
}

INSTANTIATE_TEST_SUITE_P(Words, RichEditWords, ::testing::ValuesIn(kWords),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RichEditTest, ParagraphFormatsSurviveTheRoundTrip) {
  HWND h = Make();
  // \pard resets the paragraph before each new alignment, so the indents of the second paragraph
  // do not reach the third. The last one has no \par, and the text therefore ends without CR LF.
  StreamIn(h, SF_RTF, "{\\rtf1 \\pard\\qc centre\\par\\pard\\qr\\li720\\ri360\\fi-240 right\\par\\pard left}");
  ASSERT_EQ(Text(h), u"centre\r\nright\r\nleft");
  std::string rtf = StreamOut(h, SF_RTF);
  EXPECT_NE(rtf.find("\\qc"), std::string::npos);
  // The words are searched as one run, which fixes their order in the output as well as their
  // values.
  EXPECT_NE(rtf.find("\\qr\\li720\\ri360\\fi-240"), std::string::npos) << rtf;
  StreamIn(h, SF_RTF, rtf);
  // Writing what was just written must give the same bytes, which covers alignment and indents
  // without asking for them one by one.
  EXPECT_EQ(StreamOut(h, SF_RTF), rtf);
}

// Unicode, code pages, special characters and what is dropped.
struct TextCase {
  const char *name;
  const char *rtf;
  // A single CR stands for a line or paragraph end; the test adds the LF. The text ends at its
  // first zero.
  const char16_t *text;
};

const TextCase kTexts[] = {
    {"UnicodeWithFallback", "{\\rtf1 \\u1046?\\u-10179?\\u-8704?x}", u"\u0416\U0001F600x"},
    {"UnicodeSkipCount", "{\\rtf1 \\uc2\\u1046\\'3f\\'3fx{\\uc0\\u1047 y}}", u"\u0416x\u0417y"},
    {"CodePage1251", "{\\rtf1\\ansi\\ansicpg1251 \\'c0\\'e1}", u"\u0410\u0431"},
    {"FontCharset", "{\\rtf1\\ansi{\\fonttbl{\\f0 A;}{\\f1\\fcharset204 B;}}\\'e4{\\f1\\'e4}}", u"\u00E4\u0434"},
    {"Escapes", "{\\rtf1 \\\\\\{\\}\\~\\tab x\\line y}", u"\\{}\u00A0\tx\ry"},
    {"Quotes", "{\\rtf1 \\lquote\\rquote\\ldblquote\\rdblquote\\emdash\\endash\\bullet}", u"\u2018\u2019\u201C\u201D\u2014\u2013\u2022"},
    {"IgnorableDestination", "{\\rtf1 a{\\*\\unknown hidden{\\deeper}}b}", u"ab"},
    {"PictureDropped", "{\\rtf1 a{\\pict\\pngblip 89504e47}b}", u"ab"},
    {"ObjectResultKept", "{\\rtf1 a{\\object\\objemb{\\*\\objclass Paint}{\\*\\objdata 0102}{\\result shown}}b}", u"ashownb"},
    {"FieldResultKept", "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}}", u"link"},
    {"InfoAndStylesDropped", "{\\rtf1{\\info{\\title T}}{\\stylesheet{\\s0 Normal;}}text}", u"text"},
    {"NotRtfIsText", "plain\nlines", u"plain\rlines"},
    {"ControlCharactersDropped", "{\\rtf1 a\\'01\\u2?b\\'0dc}", u"abc"},
    {"NotRtfControlCharactersDropped", "{\\rtx a\x01\tb", u"{\\rtx a\tb"},
    {"BinaryDataSkipped", "{\\rtf1 a{\\pict\\bin4 }}{x}b}", u"ab"},  // braces in the data are data
};

class RichEditTexts : public RichEditTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(RichEditTexts, Read) {
  HWND h = Make();
  // Two bytes per call split nearly any control word or hex escape between calls.
  StreamIn(h, SF_RTF, GetParam().rtf, 2);
  std::u16string expected;
  for (const char16_t *p = GetParam().text; *p; ++p) {
    expected.push_back(*p);
    if (*p == u'\r') expected.push_back(u'\n');
  }
  EXPECT_EQ(Text(h), expected);
  // Written and read again, the text stays.
  std::string rtf = StreamOut(h, SF_RTF);
  StreamIn(h, SF_RTF, rtf);
  EXPECT_EQ(Text(h), expected) << rtf;
}

INSTANTIATE_TEST_SUITE_P(Texts, RichEditTexts, ::testing::ValuesIn(kTexts),
                         [](const auto &info) { return std::string(info.param.name); });

// Hostile RTF ends in text or nothing, never in a crash or a hang.
struct HostileCase {
  const char *name;
  // A std::string, since one case holds a zero byte and others are built in loops.
  std::string rtf;
  const char16_t *text;  // null: anything
};

// DeepNesting opens 100,000 groups and expects just "a": the "x" at that depth is not kept.
// ManyFormats asks for a new font size in each of 20,000 groups. HugeNumbers has a 21-digit value,
// beyond 64 bits. NulBytes passes its length of 11, because the constructor without a length would
// stop at the zero and lose "b}".
std::vector<HostileCase> Hostile() {
  std::string deep = "{\\rtf1 a";
  for (int i = 0; i < 100000; ++i) deep += "{\\b ";
  deep += "x";
  std::string wide = "{\\rtf1 ";
  for (int i = 0; i < 20000; ++i) wide += "{\\fs" + std::to_string(i) + " q}";
  wide += "}";
  return {
      {"DeepNesting", deep, u"a"},
      {"ManyFormats", wide, nullptr},
      {"HugeNumbers", "{\\rtf1 \\fs999999999999999999999\\cf99999999999999\\u99999999999999999 x\\uc999999999 y}", nullptr},
      {"Unterminated", "{\\rtf1 {\\b abc", u"abc"},
      {"ExtraClosing", "{\\rtf1 a}}}b", u"a"},
      {"LongControlWord", "{\\rtf1 \\" + std::string(5000, 'z') + "123 x}", u"x"},
      {"BadHex", "{\\rtf1 \\'zz\\'", nullptr},
      {"HugeTables", "{\\rtf1{\\colortbl" + std::string(100000, ';') + "}{\\fonttbl" + std::string(50000, ';') + "}ok}", u"ok"},
      {"EndsInBackslash", "{\\rtf1 x\\", u"x"},
      {"NulBytes", std::string("{\\rtf1 a\0b}", 11), u"ab"},
  };
}

class RichEditHostile : public RichEditTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(RichEditHostile, EndsSafely) {
  HWND h = Make();
  StreamIn(h, SF_RTF, GetParam().rtf);
  std::u16string text = Text(h);
  // Where null allows any text, the case still has to survive the round trip below with whatever
  // text the first read gave.
  if (GetParam().text) {
    EXPECT_EQ(text, GetParam().text);
  }
  std::string rtf = StreamOut(h, SF_RTF);
  StreamIn(h, SF_RTF, rtf);
  EXPECT_EQ(Text(h), text);
}

INSTANTIATE_TEST_SUITE_P(Rtf, RichEditHostile, ::testing::ValuesIn(Hostile()),
                         [](const auto &info) { return std::string(info.param.name); });

// Inputs on which reading, writing and reading again once gave other text or formats.
struct FoundCase {
  const char *name;
  std::string rtf;
};

// The literal is split after \x00 because a hex escape takes in all hex digits that follow, and
// "ab" would become part of it. The length comes from sizeof less the terminator, which keeps the
// zero byte inside the data.
std::vector<FoundCase> Found() {
  // A colour chosen and then set back to automatic, among font and code page words in odd places.
  static const char kAutoAfterColour[] =
      "{\\rtf1\\ansi\\ansicpg9252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f\\fca1hrset204 Courier New;}}{\\colortbl "
      ";\\red255\\green5\\blue0;\\red0\\green128\\blue255;}\\pard\\qc\\}{\\cf1\\hsi\\ansicpg2505\\deff0{\\fo}{\\i1\\fcharse"
      "\x91\xcd\xcf\xcb\xdf\xbc\x8a\x90riegreen128\\b{\\fou1026?}\x01\x00" "ab x\\ard\\qc\\li720\\fi-240\\fs24 a{\\b\\i\\ul "
      "b}{\\cf0\\highlig\x9ft2 c}\\par\\pard\\qr{er s\\nosupersub\\strike t\\ulwave w\\ulnone n}\x0a";
  return {{"AutoAfterColour", std::string(kAutoAfterColour, sizeof kAutoAfterColour - 1)}};
}

class RichEditFound : public RichEditTest, public ::testing::WithParamInterface<FoundCase> {};

// There is no fixed expectation here: the first read is the reference for the second. To add a
// case, append a name and its bytes to Found().
TEST_P(RichEditFound, ReadBackTheSame) {
  HWND h = Make();
  StreamIn(h, SF_RTF, GetParam().rtf);
  std::u16string text = Text(h);
  std::vector<std::string> formats = Formats(h);
  std::string rtf = StreamOut(h, SF_RTF);
  StreamIn(h, SF_RTF, rtf);
  EXPECT_EQ(Text(h), text);
  EXPECT_EQ(Formats(h), formats) << rtf;
}

INSTANTIATE_TEST_SUITE_P(Fuzzing, RichEditFound, ::testing::ValuesIn(Found()),
                         [](const auto &info) { return std::string(info.param.name); });

// An automatic colour is one colour, whatever value came with it.
TEST_F(RichEditTest, AutomaticColoursAgreeWhateverValueCameWithThem) {
  HWND h = Make();
  StreamIn(h, SF_TEXT, "one two");
  CHARFORMAT2W f{};
  f.cbSize = sizeof f;
  f.dwMask = CFM_COLOR | CFM_BACKCOLOR;
  f.dwEffects = CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR;
  // Two different values go to positions 0 to 3 and 4 to 7, both marked automatic, so the values
  // themselves must not count.
  const COLORREF values[] = {RGB(200, 0, 0), RGB(0, 0, 200)};
  for (int i = 0; i < 2; ++i) {
    f.crTextColor = f.crBackColor = values[i];
    Select(h, i * 4, i * 4 + 3);
    ASSERT_TRUE(SendMessageW(h, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&f)));
  }
  Select(h, 0, 7);
  CHARFORMAT2W got{};
  got.cbSize = sizeof got;
  auto mask = static_cast<DWORD>(SendMessageW(h, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&got)));
  // A mask bit stays set when the attribute is the same throughout the selection. The space at
  // position 3 was never formatted, so its default colours have to agree with the automatic ones
  // too.
  EXPECT_TRUE(mask & CFM_COLOR);
  EXPECT_TRUE(mask & CFM_BACKCOLOR);
  EXPECT_TRUE(got.dwEffects & CFE_AUTOCOLOR);
}

TEST_F(RichEditTest, TypedTextTakesTheFormatBeforeIt) {
  HWND h = Make();
  StreamIn(h, SF_RTF, "{\\rtf1 a{\\b b}c}");
  Select(h, 2, 2);
  Type(h, u"X");
  EXPECT_EQ(Text(h), u"abXc");
  // The caret stood between bold "b" and plain "c"; the new character follows the one before it,
  // and "c", now at position 3, stays plain.
  EXPECT_TRUE(FormatAt(h, 2).dwEffects & CFE_BOLD);
  EXPECT_FALSE(FormatAt(h, 3).dwEffects & CFE_BOLD);
  // A format set for the empty selection goes to what is typed there.
  Select(h, 4, 4);
  CHARFORMAT2W f{};
  f.cbSize = sizeof f;
  // The mask names what is to change. CFE_AUTOCOLOR is absent from the effects while CFM_COLOR is
  // in the mask, so crTextColor is used.
  f.dwMask = CFM_ITALIC | CFM_COLOR;
  f.dwEffects = CFE_ITALIC;
  f.crTextColor = RGB(0, 0, 200);
  EXPECT_TRUE(SendMessageW(h, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&f)));
  Type(h, u"yz");
  CHARFORMAT2W y = FormatAt(h, 4);
  EXPECT_TRUE(y.dwEffects & CFE_ITALIC);
  EXPECT_EQ(y.crTextColor, RGB(0, 0, 200));
  // Enter makes one paragraph end.
  Select(h, 1, 1);
  Type(h, u"\r");
  EXPECT_EQ(Text(h), u"a\r\nbXcyz");
  // Seven positions for eight units of streamed text: the paragraph end counts once inside the
  // control.
  EXPECT_EQ(GetWindowTextLengthW(h), 7);
}

TEST_F(RichEditTest, SetCharFormatOnRangeAndMixedSelection) {
  HWND h = Make();
  StreamIn(h, SF_TEXT, "hello world");
  Select(h, 0, 5);
  CHARFORMAT2W f{};
  f.cbSize = sizeof f;
  f.dwMask = CFM_BOLD | CFM_FACE | CFM_SIZE;
  f.dwEffects = CFE_BOLD;
  // Sixteen letters and the terminator.
  std::memcpy(f.szFaceName, u"Liberation Serif", 17 * sizeof(WCHAR));
  f.yHeight = 320;
  EXPECT_TRUE(SendMessageW(h, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&f)));
  Select(h, 3, 8);
  CHARFORMAT2W got{};
  got.cbSize = sizeof got;
  auto mask = static_cast<DWORD>(SendMessageW(h, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&got)));
  // The range 3 to 8 takes "lo" from the formatted word and " wo" from the rest. Bold and face
  // differ, so their bits are cleared; italic is off throughout, so its bit stays.
  EXPECT_FALSE(mask & CFM_BOLD);
  EXPECT_FALSE(mask & CFM_FACE);
  EXPECT_TRUE(mask & CFM_ITALIC);
  CHARFORMAT2W first = FormatAt(h, 0);
  EXPECT_EQ(std::u16string(first.szFaceName), u"Liberation Serif");
  EXPECT_EQ(first.yHeight, 320);
  // A CHARFORMATW-sized record is served too; a wrong size is refused.
  CHARFORMATW small{};
  small.cbSize = sizeof small;
  Select(h, 0, 1);
  EXPECT_NE(SendMessageW(h, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&small)), 0);
  EXPECT_TRUE(small.dwEffects & CFE_BOLD);
  // Matches neither record size, so the message returns 0.
  small.cbSize = 12;
  EXPECT_EQ(SendMessageW(h, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&small)), 0);
  // SCF_ALL reaches every character.
  f.dwMask = CFM_UNDERLINE;
  f.dwEffects = CFE_UNDERLINE;
  SendMessageW(h, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&f));
  EXPECT_TRUE(FormatAt(h, 10).dwEffects & CFE_UNDERLINE);
  // The mask named underline alone, so the earlier bold survives although f.dwEffects no longer
  // contains it.
  EXPECT_TRUE(FormatAt(h, 0).dwEffects & CFE_BOLD);
}

TEST_F(RichEditTest, EventMaskDecidesChangeAndSelectionNotices) {
  HWND h = Make();
  auto changes = [&] {
    int n = 0;
    for (const Seen &s : Log())
      if (s.message == WM_COMMAND && HIWORD(s.wParam) == EN_CHANGE) ++n;
    return n;
  };
  // The control's only WM_NOTIFY is EN_SELCHANGE (the record it points to is gone by now).
  auto selchanges = [&] {
    size_t n = 0;
    for (const Seen &s : Log())
      if (s.message == WM_NOTIFY && s.wParam == kId) ++n;
    return n;
  };
  StreamIn(h, SF_TEXT, "abc");
  EXPECT_EQ(changes(), 0);
  // The return value is the previous mask; its 0 explains why the first stream raised no
  // EN_CHANGE.
  EXPECT_EQ(SendMessageW(h, EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_SELCHANGE), 0);
  EXPECT_EQ(SendMessageW(h, EM_GETEVENTMASK, 0, 0), ENM_CHANGE | ENM_SELCHANGE);
  StreamIn(h, SF_TEXT, "abcd");
  // One stream counts as one change, however many characters it brings.
  EXPECT_EQ(changes(), 1);
  // Drops notices from the stream, so that the next count belongs to Select alone.
  Log().clear();
  Select(h, 1, 3);
  EXPECT_EQ(selchanges(), 1u);
  CHARRANGE r{};
  SendMessageW(h, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.cpMin, 1);
  EXPECT_EQ(r.cpMax, 3);
  Select(h, 1, 3);
  // The log was not cleared in between, so the total remains at 1.
  EXPECT_EQ(selchanges(), 1u);  // no change, no notice
  Select(h, 0, -1);
  SendMessageW(h, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.cpMax, 4);
}

TEST_F(RichEditTest, ReadOnlyOptionRefusesTyping) {
  HWND h = Make();
  StreamIn(h, SF_TEXT, "fixed");
  // EM_SETOPTIONS returns the resulting options, and the style bit has to follow them.
  EXPECT_EQ(SendMessageW(h, EM_SETOPTIONS, ECOOP_OR, ECO_READONLY) & ECO_READONLY, ECO_READONLY);
  EXPECT_TRUE(GetWindowLongW(h, GWL_STYLE) & ES_READONLY);
  Select(h, 5, 5);
  Type(h, u"x");
  EXPECT_EQ(Text(h), u"fixed");
  // ANDing with the complement clears the read-only bit and keeps the other options. The caret is
  // still at 5, so the next "x" lands at the end.
  SendMessageW(h, EM_SETOPTIONS, ECOOP_AND, ~static_cast<LPARAM>(ECO_READONLY));
  EXPECT_FALSE(GetWindowLongW(h, GWL_STYLE) & ES_READONLY);
  Type(h, u"x");
  EXPECT_EQ(Text(h), u"fixedx");
  // Streaming works while read-only, as programs fill read-only displays.
  SendMessageW(h, EM_SETOPTIONS, ECOOP_OR, ECO_READONLY);
  StreamIn(h, SF_RTF, "{\\rtf1 new}");
  EXPECT_EQ(Text(h), u"new");
}

TEST_F(RichEditTest, FontOfTheControlIsTheFormatOfPlainText) {
  HWND h = Make();
  LOGFONTW lf{};
  lf.lfHeight = -20;
  std::memcpy(lf.lfFaceName, u"DejaVu Sans Mono", 17 * sizeof(WCHAR));
  HFONT font = CreateFontIndirectW(&lf);
  // Puts other formats into the control first, so the plain text has to take the new font and not
  // what was there before.
  StreamIn(h, SF_RTF, "{\\rtf1 a{\\f0\\fs40 b}}");
  SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  StreamIn(h, SF_TEXT, "plain");
  CHARFORMAT2W f = FormatAt(h, 0);
  EXPECT_EQ(std::u16string(f.szFaceName), u"DejaVu Sans Mono");
  // A height of -20 is 20 pixels; at 96 per inch that is 20 * 1440 / 96 = 300 twips.
  EXPECT_EQ(f.yHeight, 300);
  // The window goes before the font it was told to use.
  DestroyWindow(h);
  DeleteObject(font);
}

// A segment shown as the system writes it: faces, sizes, bold, italic, underlines, colours,
// a highlight, a centred and a right-aligned paragraph, and a selection.
TEST_F(RichEditTest, MixedFormatsAsDrawn) {
  // ES_NOHIDESEL keeps the selection painted whether or not the control has the focus, so the
  // image does not depend on it.
  HWND h = Make(ES_MULTILINE | ES_NOHIDESEL | WS_BORDER);
  StreamIn(h, SF_RTF,
           "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 DejaVu Sans;}{\\f1 DejaVu Serif;}{\\f2 DejaVu Sans Mono;}}"
           "{\\colortbl ;\\red200\\green0\\blue0;\\red255\\green255\\blue0;\\red0\\green0\\blue160;}"
           "\\fs20 Plain {\\b bold} {\\i italic} {\\ul under} {\\strike struck}\\par"
           "{\\f1\\fs32 Serif big} {\\f2 mono} {\\cf1 red} {\\highlight2 marked}\\par"
           "\\pard\\qc {\\cf3\\b centred blue}\\par\\pard\\qr right{\\super 2} and H{\\sub 2}O\\par"
           "\\pard last line}");
  Select(h, 2, 4);
  // Lets pending paint work finish before the comparison; the selection covers "ai" in "Plain".
  qvtest::ui::Pump();
  ExpectMatchesGolden(h, "richedit_formats");
}

}  // namespace
