// The rich edit control's RTF reader. RTF comes from anywhere (the clipboard, files, plug-ins),
// so the reader bounds everything: group depth, control-word length, numbers, table sizes;
// it looks at every input byte a bounded number of times and never fails on bad input.
#include <algorithm>
#include <climits>
#include <string>

#include "rtf/lexer.h"
#include "user/controls/richtext.h"

namespace qv::user::rich {
namespace {

constexpr size_t kMaxTable = 8192;    // fonts and colours kept
constexpr size_t kMaxFace = 31;       // characters of a face name kept
constexpr int kMaxSkip = 16;          // \ucN

enum class Dest { Text, Skip, FontTable, ColorTable };

// What a group inherits from the one around it and gives up at its closing brace: Open() copies
// the top State and Close() pops it. The font and colour tables live in Reader instead, so they
// outlast the group that filled them.
struct State {
  Dest dest = Dest::Text;
  CharFormat chars;
  ParaFormat para;
  int skip = 1;      // characters after \uN
  UINT codePage = 0;  // of the current font's character set; 0 for the document's
  bool object = false;
};

struct Font {
  int number = 0;
  std::u16string face;
  BYTE charset = DEFAULT_CHARSET;
};

using qv::rtf::CodePageOfCharset;

int Clamp(long v, int lo, int hi) { return static_cast<int>(std::clamp<long>(v, lo, hi)); }

// Turns the lexer's tokens into text in three stages. High bytes gather in bytes_ until
// FlushBytes() decodes them, decoded units gather in run_ while the character format stays the
// same, and FlushRun() appends the run to out_. Each stage has to be emptied before a later one is
// written to directly, or text would come out in the wrong order. Paragraph formats are filled in
// afterwards, by FinishParagraph().
class Reader {
 public:
  Reader(std::string_view in, const CharFormat &base, Document &out) : in_(in), out_(out) {
    State s;
    s.chars = base;
    // This first State stands for the document's own group, whose opening brace ReadRtf has
    // already dropped. Close() does not pop it, so Top() is valid throughout.
    stack_.push_back(s);
  }

  void Run() {
    qv::rtf::Lexer lexer(in_, 1);
    for (;;) {
      qv::rtf::Token t = lexer.Next();
      if (t.kind == qv::rtf::TokenKind::End) break;
      if (t.deep) {  // too deep: the group is read over and dropped
        // Open() and Close() are not called for these tokens, so stack_ stays as it was when the
        // deep group began. Flushing keeps bytes on either side of the dropped group from being
        // decoded as one sequence.
        FlushBytes();
        continue;
      }
      switch (t.kind) {
        case qv::rtf::TokenKind::Open: Open(); break;
        case qv::rtf::TokenKind::Close:
          // Whatever follows the document's closing brace is ignored.
          if (!Close()) goto done;
          break;
        case qv::rtf::TokenKind::Word:
          if (t.tooLong) break;
          if (pendingSkip_ > 0) {  // a control word stands for one character after \uN
            --pendingSkip_;
            break;
          }
          Word(t.word, t.has, t.number);
          break;
        case qv::rtf::TokenKind::Symbol: Symbol(t.symbol); break;
        case qv::rtf::TokenKind::Hex: Byte(t.byte, true); break;
        case qv::rtf::TokenKind::Text: Byte(t.byte); break;
        case qv::rtf::TokenKind::Binary:
        case qv::rtf::TokenKind::End: break;
      }
    }
  done:
    // Input may end without a last \par or in the middle of a group, so what is still gathered is
    // written here.
    FlushBytes();
    FinishParagraph();
  }

 private:
  State &Top() { return stack_.back(); }

  void Open() {
    FlushBytes();
    stack_.push_back(stack_.back());
    pendingSkip_ = 0;
  }

  // False at the closing brace of the document.
  bool Close() {
    // This has to come before the pop, because FlushBytes() takes the code page and the character
    // format from Top().
    FlushBytes();
    // Keeps a font entry whose group closes without a semicolon. If the semicolon was there,
    // faceOpen_ is already false and the call does nothing.
    if (Top().dest == Dest::FontTable) EndFontEntry();
    if (stack_.size() <= 1) return false;
    stack_.pop_back();
    pendingSkip_ = 0;
    return true;
  }

  void Symbol(char c) {
    switch (c) {
      case '\\': case '{': case '}': Byte(static_cast<unsigned char>(c)); return;
      case '*': Top().dest = Dest::Skip; return;  // an optional destination this reader does not know
      case '~': Char(u'\u00A0'); return;
      case '-': Char(u'\u00AD'); return;
      case '_': Char(u'\u2011'); return;
      case '\r': case '\n': Paragraph(); return;  // "\<CR>" is \par
      default: return;
    }
  }

  void Word(std::string_view w, bool has, long n) {
    State &s = Top();
    CharFormat &f = s.chars;
    auto flag = [&](DWORD effect) {
      // A bare \b or \b1 sets the effect, and \b0 clears it.
      f.effects = (has && n == 0) ? (f.effects & ~effect) : (f.effects | effect);
    };
    // Destinations
    if (w == "fonttbl") { s.dest = Dest::FontTable; return; }
    if (w == "colortbl") { s.dest = Dest::ColorTable; colors_.clear(); colorStarted_ = false; return; }
    static constexpr std::string_view kSkipped[] = {
        "stylesheet", "info", "pict", "objdata", "falt", "panose", "fname", "objclass", "fldinst", "header", "headerl", "headerr",
        "headerf", "footer", "footerl", "footerr", "footerf", "footnote", "listtable", "listoverridetable",
        "revtbl", "rsidtbl", "filetbl", "generator", "xmlnstbl", "themedata", "colorschememapping",
        "latentstyles", "datastore", "bkmkstart", "bkmkend", "pgdsctbl", "nonshppict", "private", "template",
        "userprops", "txe", "pn", "atnid", "atnauthor", "annotation", "xe", "tc", "mmathPr"};
    // This test also applies inside the font table, where \falt and \panose open groups whose text
    // must not run into the face name. The destination returns to its former value when the group
    // closes.
    if (std::find(std::begin(kSkipped), std::end(kSkipped), w) != std::end(kSkipped)) {
      s.dest = Dest::Skip;
      return;
    }
    if (w == "object") {
      s.dest = Dest::Skip;
      // The object flag is inherited by nested groups. In {\object{\objdata ...}{\result text}}
      // the data stays skipped, while \result finds the flag set and switches its own group back
      // to text.
      s.object = true;
      return;
    }
    if (w == "result") {  // an object's shown result is kept as text
      if (s.object) s.dest = Dest::Text;
      return;
    }
    if (s.dest == Dest::Skip) return;
    if (s.dest == Dest::ColorTable) {
      // The first word of an entry starts it from black, so a component that is not given counts
      // as 0. An entry with no word at all leaves colorStarted_ false and is stored as kAuto.
      if (!colorStarted_) {
        colorStarted_ = true;
        color_ = 0;
      }
      int v = Clamp(n, 0, 255);
      // Each component replaces only its own byte of the COLORREF, with red lowest:
      // \red10\green20\blue30 gives 0x1E140A.
      if (w == "red") color_ = (color_ & 0xFFFF00) | DWORD(v);
      else if (w == "green") color_ = (color_ & 0xFF00FF) | DWORD(v) << 8;
      else if (w == "blue") color_ = (color_ & 0x00FFFF) | DWORD(v) << 16;
      return;
    }
    // Document
    if (w == "ansi") codePage_ = 1252;
    else if (w == "mac") codePage_ = 10000;
    else if (w == "pc") codePage_ = 437;
    else if (w == "pca") codePage_ = 850;
    else if (w == "ansicpg" && has && qv::rtf::UsableCodePage(n)) codePage_ = static_cast<UINT>(n);
    else if (w == "deff" && has) defaultFont_ = Clamp(n, 0, INT_MAX);
    else if (w == "uc" && has) s.skip = Clamp(n, 0, kMaxSkip);
    else if (w == "u" && has) Unicode(n);
    // Fonts
    else if (w == "f" && has) {
      if (s.dest == Dest::FontTable) {
        // An entry still open from an earlier \f is stored before entry_ is overwritten.
        EndFontEntry();
        faceOpen_ = true;
        entry_ = Font{Clamp(n, 0, INT_MAX), {}, DEFAULT_CHARSET};
      } else {
        SelectFont(Clamp(n, 0, INT_MAX));
      }
    } else if (w == "fcharset" && has) {
      if (s.dest == Dest::FontTable) entry_.charset = static_cast<BYTE>(Clamp(n, 0, 255));
    }
    // Characters
    else if (w == "plain") {
      // \plain goes back to the format the caller gave as base, not to a default CharFormat, and
      // then puts the document's default font over it if the table has one.
      CharFormat base = out_.Base();
      f = base;
      if (defaultFont_ >= 0) SelectFont(defaultFont_);
    } else if (w == "b") flag(CFE_BOLD);
    else if (w == "i") flag(CFE_ITALIC);
    else if (w == "strike") flag(CFE_STRIKEOUT);
    else if (w == "protect") flag(CFE_PROTECTED);
    else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulth" || w == "uldash" || w == "ulw") {
      flag(CFE_UNDERLINE);
      f.underline = CFU_UNDERLINE;
    } else if (w == "ulwave") {
      flag(CFE_UNDERLINE);
      f.underline = CFU_UNDERLINEWAVE;
    } else if (w == "ulnone") {
      f.effects &= ~DWORD(CFE_UNDERLINE);
      f.underline = CFU_UNDERLINE;
    }
    else if (w == "super") f.effects = (f.effects & ~DWORD(CFE_SUBSCRIPT)) | CFE_SUPERSCRIPT;
    else if (w == "sub") f.effects = (f.effects & ~DWORD(CFE_SUPERSCRIPT)) | CFE_SUBSCRIPT;
    else if (w == "nosupersub") f.effects &= ~DWORD(CFE_SUPERSCRIPT | CFE_SUBSCRIPT);
    else if (w == "fs" && has) f.height = Clamp(n, 2, 3276) * 10;  // half points to twips
    else if (w == "cf") SetColor(has ? n : 0, f.color, CFE_AUTOCOLOR);
    else if (w == "cb" || w == "highlight" || w == "chcbpat") SetColor(has ? n : 0, f.back, CFE_AUTOBACKCOLOR);
    // Paragraphs
    else if (w == "pard") s.para = ParaFormat{};
    else if (w == "ql") s.para.align = 0;
    else if (w == "qc") s.para.align = 1;
    else if (w == "qr") s.para.align = 2;
    else if (w == "qj") s.para.align = 3;
    else if (w == "li" && has) s.para.left = Clamp(n, -31680, 31680);
    else if (w == "ri" && has) s.para.right = Clamp(n, -31680, 31680);
    else if (w == "fi" && has) s.para.first = Clamp(n, -31680, 31680);
    // Special characters
    else if (w == "par" || w == "line" || w == "sect" || w == "page") Paragraph();
    else if (w == "tab") Char(u'\t');
    else if (w == "emdash") Char(u'\u2014');
    else if (w == "endash") Char(u'\u2013');
    else if (w == "emspace") Char(u'\u2003');
    else if (w == "enspace") Char(u'\u2002');
    else if (w == "bullet") Char(u'\u2022');
    else if (w == "lquote") Char(u'\u2018');
    else if (w == "rquote") Char(u'\u2019');
    else if (w == "ldblquote") Char(u'\u201C');
    else if (w == "rdblquote") Char(u'\u201D');
    // Everything else is read over.
  }

  void SetColor(long index, COLORREF &target, DWORD autoEffect) {
    CharFormat &f = Top().chars;
    // Index 0, an index outside the table and an entry without components all mean the automatic
    // colour. The old value may stay in target, since Canonical() zeroes it when the format is
    // interned.
    if (index <= 0 || static_cast<size_t>(index) >= colors_.size() || colors_[size_t(index)] == kAuto) {
      f.effects |= autoEffect;
      return;
    }
    f.effects &= ~autoEffect;
    target = colors_[size_t(index)];
  }

  void SelectFont(int number) {
    // If a number was defined twice, the first entry is used. An unknown number leaves the format
    // alone, and an entry without a face still sets the character set and code page.
    auto it = std::find_if(fonts_.begin(), fonts_.end(), [&](const Font &x) { return x.number == number; });
    if (it == fonts_.end()) return;
    CharFormat &f = Top().chars;
    if (!it->face.empty()) f.face = it->face;
    f.charset = it->charset;
    Top().codePage = CodePageOfCharset(it->charset);
  }

  void EndFontEntry() {
    if (!faceOpen_) return;
    faceOpen_ = false;
    if (fonts_.size() < kMaxTable) fonts_.push_back(entry_);
    if (defaultFont_ == entry_.number && stack_.size() >= 2) {
      // The default font applies to text outside any \f.
      CharFormat &base = stack_.front().chars;
      if (!entry_.face.empty()) base.face = entry_.face;
    }
  }

  void Unicode(long n) {
    long v = n < 0 ? n + 65536 : n;
    if (v < 0 || v > 0xFFFF) v = 0xFFFD;
    if (Top().dest == Dest::FontTable) {
      if (faceOpen_ && entry_.face.size() < kMaxFace && v >= 0x20) entry_.face.push_back(static_cast<char16_t>(v));
    } else {
      Char(static_cast<char16_t>(v));
    }
    pendingSkip_ = Top().skip;
  }

  // A byte of text: ASCII, or one to go through the code page (gathered for multi-byte pages).
  void Byte(unsigned char b, bool escaped = false) {
    State &s = Top();
    // Tested before the destination, so that fallback characters are dropped from face names as
    // well as from text.
    if (pendingSkip_ > 0) {
      --pendingSkip_;
      return;
    }
    if (s.dest == Dest::FontTable) {
      if (b == ';') EndFontEntry();
      else if (faceOpen_ && entry_.face.size() < kMaxFace && b >= 0x20) entry_.face.push_back(static_cast<char16_t>(b < 0x80 ? b : u'?'));
      return;
    }
    if (s.dest == Dest::ColorTable) {
      if (b == ';') {
        // In "{\colortbl ;\red255\green0\blue0;}" the first semicolon stores kAuto at index 0 and
        // the second stores 0x0000FF at index 1, which is what \cf1 then finds.
        if (colors_.size() < kMaxTable) colors_.push_back(colorStarted_ ? color_ : kAuto);
        colorStarted_ = false;
      }
      return;
    }
    if (s.dest != Dest::Text) return;
    if (b == '\t') {
      FlushBytes();
      Char(u'\t');
      return;
    }
    // Raw line breaks in RTF source only lay out the file and are not text. Control characters
    // written as \'hh get past this test, but Emit() drops them unless they are tabs.
    if (!escaped && b < 0x20) return;
    if (b < 0x80) {
      FlushBytes();
      Char(static_cast<char16_t>(b));
      return;
    }
    // Held back because one character may take several bytes: under code page 932, \'82\'a0 must
    // reach the conversion together to give U+3042.
    bytes_.push_back(static_cast<char>(b));
  }

  void FlushBytes() {
    if (bytes_.empty()) return;
    UINT cp = Top().codePage ? Top().codePage : codePage_;
    std::u16string wide(bytes_.size(), u'\0');
    int n = MultiByteToWideChar(cp, 0, bytes_.data(), static_cast<int>(bytes_.size()), wide.data(), static_cast<int>(wide.size()));
    // A code page that the system cannot convert falls back to 1252, so that the text is kept in
    // some form.
    if (n <= 0) n = MultiByteToWideChar(1252, 0, bytes_.data(), static_cast<int>(bytes_.size()), wide.data(), static_cast<int>(wide.size()));
    bytes_.clear();
    for (int i = 0; i < n; ++i) Emit(wide[size_t(i)]);
  }

  void Char(char16_t c) {
    if (Top().dest != Dest::Text) return;
    // Bytes gathered earlier come first in the text, so they are emitted before this character.
    FlushBytes();
    Emit(c);
  }

  // Control characters other than the tab do not reach the text; paragraph ends come from \par.
  void Emit(char16_t c, bool paragraph = false) {
    if (c < 0x20 && c != u'\t' && !paragraph) return;
    State &s = Top();
    // A run is cut only when the format changes, which saves an Append() call and its interning
    // for each character.
    if (run_.empty() || !(runFormat_ == s.chars)) {
      FlushRun();
      runFormat_ = s.chars;
    }
    run_.push_back(c);
  }

  void FlushRun() {
    if (run_.empty()) return;
    // The paragraph format is provisional, because it is not known until the paragraph ends.
    // FinishParagraph() overwrites it.
    out_.Append(run_, runFormat_, ParaFormat{});
    run_.clear();
  }

  void Paragraph() {
    if (Top().dest != Dest::Text) return;
    FlushBytes();
    // The CR belongs to the paragraph it ends, so it is emitted before that paragraph is finished.
    // The second argument lets it past the filter for control characters.
    Emit(u'\r', true);
    FinishParagraph();
  }

  // The paragraph's format is the one in force at its end.
  void FinishParagraph() {
    // The run must be in out_ first, or out_.Size() would leave the paragraph's last characters
    // out of the range. Moving paragraphStart_ on afterwards means that each character gets its
    // final format once.
    FlushRun();
    out_.SetParagraph(paragraphStart_, out_.Size(), Top().para);
    paragraphStart_ = out_.Size();
  }

  // Cannot be mistaken for a colour from the table, since three components of at most 255 stay
  // within 0xFFFFFF.
  static constexpr COLORREF kAuto = 0xFFFFFFFF;

  std::string_view in_;
  Document &out_;
  std::vector<State> stack_;
  int pendingSkip_ = 0;
  UINT codePage_ = 1252;
  int defaultFont_ = -1;
  std::vector<Font> fonts_;
  Font entry_;
  bool faceOpen_ = false;
  std::vector<COLORREF> colors_;
  COLORREF color_ = 0;
  bool colorStarted_ = false;
  std::string bytes_;
  std::u16string run_;
  CharFormat runFormat_;
  size_t paragraphStart_ = 0;
};

}  // namespace

void ReadRtf(std::string_view bytes, const CharFormat &base, Document &out) {
  // Whatever out held is discarded. `base` must not refer to a format inside out, because it is
  // used again after this assignment.
  out = Document(base);
  size_t lead = 0;
  while (lead < bytes.size() && (bytes[lead] == ' ' || bytes[lead] == '\r' || bytes[lead] == '\n' || bytes[lead] == '\t')) ++lead;
  if (bytes.substr(lead, 5) != "{\\rtf") {
    std::u16string wide;
    if (!bytes.empty()) {
      wide.resize(bytes.size());
      int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), INT_MAX)),
                                  wide.data(), static_cast<int>(wide.size()));
      wide.resize(n > 0 ? size_t(n) : 0);
    }
    // Breaks are converted before control characters are removed. The other way round, a lone LF
    // would be erased and its two lines joined.
    std::u16string text = ParagraphBreaks(wide);
    std::erase_if(text, [](char16_t c) { return c < 0x20 && c != u'\t' && c != u'\r'; });
    out.Append(text, base, ParaFormat{});
    return;
  }
  // The opening brace is left out because Reader's first State already stands for it.
  Reader(bytes.substr(lead + 1), base, out).Run();
}

}  // namespace qv::user::rich
