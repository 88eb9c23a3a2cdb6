/*
 * Reads RTF or plain text into a story of UTF-16 units and turns an edited story back into file
 * bytes. For RTF, StoryReader takes the lexer's tokens one by one, keeps a stack of group states,
 * and records the byte range behind each story unit. Replace uses those ranges to cut and splice
 * the kept bytes, then reads the result again, or works it out directly in one simple case, and
 * commits it when the story around the edit is unchanged. Plain text is edited in the story itself
 * and encoded again by DocumentBytes. Both kinds end the story with one mark that has no bytes of
 * its own.
 */
#include "document.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <map>
#include <win32/nls.h>
#include <win32/wstring.h>

#include "rtf/lexer.h"

namespace qv::word {
namespace {

using qv::rtf::Token;
using qv::rtf::TokenKind;

// Where the bytes of a group go: Text feeds the story, the style sheet and bookmark destinations
// collect a name in name_, and Skip and FontTable drop them. A font table still has its \f and
// \fcharset words read.
enum class Dest { Text, Skip, StyleSheet, FontTable, BookmarkStart, BookmarkEnd };

// Formatting and destination of one group. An opening brace copies the parent's state and a
// closing brace drops the copy, so a change made inside a group ends with it.
struct State {
  Dest dest = Dest::Text;
  int skip = 1;       // \ucN
  UINT codePage = 0;  // of the current font; 0 for the document's
  int style = 0;      // \sN
  // Set by \object and inherited by the groups inside it, so that a nested \result can turn its
  // hidden destination back into text.
  bool object = false;
};

int Clamp(long v, int lo, int hi) { return static_cast<int>(std::clamp<long>(v, lo, hi)); }

class StoryReader {
 public:
  StoryReader(std::string_view in, Document &doc) : in_(in), doc_(doc) {}

  // Takes the offset just past the document's opening brace, which is why the lexer starts at
  // depth 1 and the stack with one state. The lexer counts from there, so base_ is added to make
  // token offsets fit the whole input, as charBegin and charEnd need.
  void Run(size_t first) {
    stack_.push_back(State{});
    qv::rtf::Lexer lexer(in_.substr(first), 1);
    base_ = first;
    // Holds for input that ends without its closing brace; finding the brace overrides it.
    doc_.endInsert = in_.size();
    for (;;) {
      Token t = lexer.Next();
      t.begin += base_;
      t.end += base_;
      if (t.kind == TokenKind::End) break;
      // A token past the depth limit leaves the stack alone, so the stack stays in step with the
      // groups above the limit. The flush keeps bytes on either side of such a group from joining
      // into one character.
      if (t.deep) {
        FlushBytes();
        continue;
      }
      if (t.kind == TokenKind::Open) {
        FlushBytes();
        stack_.push_back(stack_.back());
        pendingSkip_ = 0;
        if (Top().dest == Dest::StyleSheet) {  // a style's entry; \sN gives its number
          EndStyle();
          styleOpen_ = true;
          styleNumber_ = 0;
          name_.clear();
        }
        continue;
      }
      if (t.kind == TokenKind::Close) {
        // The order matters: pending bytes need this group's code page, and CloseGroup looks at
        // this state and its parent, so both run before the pop.
        FlushBytes();
        CloseGroup();
        // This is the document's own brace. What follows it adds nothing to the story, and text
        // added at the story's end goes before it.
        if (stack_.size() <= 1) {
          doc_.endInsert = t.begin;
          break;
        }
        stack_.pop_back();
        pendingSkip_ = 0;
        continue;
      }
      if (pendingSkip_ > 0 && t.kind != TokenKind::Binary) {  // the fallback of \uN
        --pendingSkip_;
        if (lastUnicode_ < doc_.charEnd.size()) doc_.charEnd[lastUnicode_] = t.end;
        continue;
      }
      switch (t.kind) {
        case TokenKind::Word:
          if (!t.tooLong) Word(t);
          break;
        case TokenKind::Symbol: Symbol(t); break;
        case TokenKind::Hex: Byte(t, true); break;
        case TokenKind::Text: Byte(t, false); break;
        default: break;
      }
    }
    FlushBytes();
    Finish();
  }

 private:
  State &Top() { return stack_.back(); }

  // Finishes what the closing group collected. A bookmark's position is the story length at this
  // moment: a start waits in open_ until an end of the same name turns it into a mark. An end
  // without a start, or an empty name, is dropped.
  void CloseGroup() {
    State &s = Top();
    if (s.dest == Dest::BookmarkStart || s.dest == Dest::BookmarkEnd) {
      bool start = s.dest == Dest::BookmarkStart;
      s.dest = Dest::Skip;
      std::u16string name = qv::rtf::DecodeBytes(name_, codePage_);
      name_.clear();
      while (!name.empty() && name.back() == u' ') name.pop_back();
      while (!name.empty() && name.front() == u' ') name.erase(name.begin());
      if (name.empty()) return;
      int32_t here = int32_t(doc_.story.size());
      if (start) {
        // Emplace keeps the first start when a name is opened twice. The limit counts open and
        // finished bookmarks together, and a start that gets no end does not reach the document.
        if (open_.size() + marks_.size() < kMaxBookmarks) open_.emplace(name, std::make_pair(here, order_++));
      } else {
        auto it = open_.find(name);
        if (it == open_.end()) return;
        marks_.push_back({it->second.second, Bookmark{name, it->second.first, here}});
        open_.erase(it);
      }
    } else if (s.dest == Dest::StyleSheet && stack_.size() >= 2 && stack_[stack_.size() - 2].dest == Dest::StyleSheet) {
      // The parent group is the style sheet as well, so this brace closes one entry and not the
      // whole table.
      EndStyle();
    }
  }

  // Stores the collected name under styleNumber_. A semicolon, a brace or the next style word can
  // each end an entry, so several calls may come for one; styleOpen_ makes the later ones do
  // nothing. A repeated number takes the last name.
  void EndStyle() {
    if (!styleOpen_) return;
    styleOpen_ = false;
    // Style names are read in the document's code page, whatever font is set in the entry.
    std::u16string name = qv::rtf::DecodeBytes(name_, codePage_);
    name_.clear();
    while (!name.empty() && (name.back() == u' ' || name.back() == u';')) name.pop_back();
    while (!name.empty() && name.front() == u' ') name.erase(name.begin());
    if (styles_.size() < kMaxStyles && !name.empty()) styles_[styleNumber_] = name;
  }

  // Handles a control word in a fixed order: words that change the destination, then the words
  // inside the style sheet and font table, which return early, and last the words that set
  // properties or add units. A destination word changes the current group's state, so it lasts
  // until that group closes.
  void Word(const Token &t) {
    FlushBytes();  // the bytes before it are read in the code page in effect there, and come first
    std::string_view w = t.word;
    State &s = Top();
    bool has = t.has;
    long n = t.number;
    if (w == "fonttbl") { s.dest = Dest::FontTable; return; }
    if (w == "stylesheet") { s.dest = Dest::StyleSheet; return; }
    if (w == "bkmkstart" || w == "bkmkend") {
      // The parent is asked and not the group itself, because a \* before the word has already
      // turned this group to Skip.
      bool inText = stack_.size() >= 2 && stack_[stack_.size() - 2].dest == Dest::Text;
      if (!inText) {
        s.dest = Dest::Skip;
        return;
      }
      s.dest = w == "bkmkstart" ? Dest::BookmarkStart : Dest::BookmarkEnd;
      name_.clear();
      return;
    }
    // Destinations whose content is no part of the story, such as headers, footnotes, pictures and
    // field instructions. Their bytes stay in the document and are merely not mapped to units, so
    // edits leave them in place.
    static constexpr std::string_view kSkipped[] = {
        "colortbl", "info", "pict", "objdata", "falt", "panose", "fname", "objclass", "fldinst", "header", "headerl",
        "headerr", "headerf", "footer", "footerl", "footerr", "footerf", "footnote", "listtable", "listoverridetable",
        "revtbl", "rsidtbl", "filetbl", "generator", "xmlnstbl", "themedata", "colorschememapping", "latentstyles",
        "datastore", "pgdsctbl", "nonshppict", "private", "template", "userprops", "txe", "pn", "atnid",
        "atnauthor", "annotation", "xe", "tc", "mmathPr", "listtext", "pntext", "pntxta", "pntxtb", "shpinst",
        "fontemb", "fontfile", "wgrffmtfilter", "stylesheet"};
    if (std::find(std::begin(kSkipped), std::end(kSkipped), w) != std::end(kSkipped)) {
      s.dest = Dest::Skip;
      return;
    }
    if (w == "object") {
      s.dest = Dest::Skip;
      s.object = true;
      return;
    }
    if (w == "result") {
      // Without an enclosing \object the word changes nothing.
      if (s.object) s.dest = Dest::Text;
      return;
    }
    if (s.dest == Dest::StyleSheet) {
      if (w == "s" || w == "cs" || w == "ds" || w == "ts") {
        // The paragraph style word \s opens a name for its number. The other three end what was
        // being collected and leave styleOpen_ false, so their names are not stored and cannot be
        // taken for a paragraph style of the same number.
        EndStyle();
        styleOpen_ = w == "s";
        styleNumber_ = has ? Clamp(n, 0, INT_MAX) : 0;
        name_.clear();
      }
      return;
    }
    if (s.dest == Dest::FontTable) {
      // The number is remembered until the charset word arrives: \f1\fcharset128 files the code
      // page of charset 128 under font 1.
      if (w == "f" && has) fontNumber_ = Clamp(n, INT_MIN + 1, INT_MAX);
      else if (w == "fcharset" && has) {
        UINT cp = qv::rtf::CodePageOfCharset(Clamp(n, 0, 255));
        if (fontPages_.size() < kMaxStyles) fontPages_[fontNumber_] = cp;
      }
      return;
    }
    // These words set the document's code page at once, so the last one read wins:
    // \ansi\ansicpg1251 gives 1252 and then 1251.
    if (w == "ansi") codePage_ = 1252;
    else if (w == "mac") codePage_ = 10000;
    else if (w == "pc") codePage_ = 437;
    else if (w == "pca") codePage_ = 850;
    else if (w == "ansicpg" && has && qv::rtf::UsableCodePage(n)) codePage_ = static_cast<UINT>(n);
    else if (w == "deflang" && has) doc_.defaultLanguage = static_cast<LCID>(Clamp(n, 0, 0xFFFF));
    else if (w == "uc" && has) s.skip = Clamp(n, 0, 16);
    else if (w == "f" && has) {
      auto it = fontPages_.find(Clamp(n, INT_MIN + 1, INT_MAX));
      // Zero, for a font with no recorded charset, makes CurrentCodePage fall back to the
      // document's code page.
      s.codePage = it == fontPages_.end() ? 0 : it->second;
    } else if (w == "s" && has) s.style = Clamp(n, 0, INT_MAX);
    else if (w == "pard") s.style = 0;
    else if (w == "u" && has) {
      if (s.dest != Dest::Text) {
        pendingSkip_ = s.skip;
        return;
      }
      long v = n < 0 ? n + 65536 : n;
      if (v < 0 || v > 0xFFFF) v = 0xFFFD;
      // Taken before Emit, so it is the index the new unit will get. If Emit drops the unit at the
      // size limit, the index stays out of range and the bounds check in Run leaves charEnd alone.
      lastUnicode_ = doc_.charEnd.size();
      Emit(static_cast<char16_t>(v), t.begin, t.end);
      pendingSkip_ = s.skip;
    } else if (w == "par") Mark(u'\r', t, false);
    else if (w == "sect") Mark(u'\f', t, true);
    else if (w == "page") Mark(u'\f', t, false);
    else if (w == "line") Char(u'\v', t);
    else if (w == "tab") Char(u'\t', t);
    else if (w == "cell" || w == "nestcell") Char(u'\a', t);
    else if (w == "row" || w == "nestrow") Mark(u'\r', t, false);
    else if (w == "emdash") Char(u'\u2014', t);
    else if (w == "endash") Char(u'\u2013', t);
    else if (w == "emspace") Char(u'\u2003', t);
    else if (w == "enspace") Char(u'\u2002', t);
    else if (w == "bullet") Char(u'\u2022', t);
    else if (w == "lquote") Char(u'\u2018', t);
    else if (w == "rquote") Char(u'\u2019', t);
    else if (w == "ldblquote") Char(u'\u201C', t);
    else if (w == "rdblquote") Char(u'\u201D', t);
  }

  void Symbol(const Token &t) {
    switch (t.symbol) {
      // These go through Byte and not Char because an escaped backslash or brace can be the trail
      // of a double-byte character: 表 is 95 5C in Shift-JIS, and 5C is the backslash.
      case '\\': case '{': case '}': {
        Token b = t;
        b.byte = static_cast<unsigned char>(t.symbol);
        Byte(b, true);
        return;
      }
      case '*':
        // Hides an optional destination until a known word such as \bkmkstart sets another one. A
        // destination already set, such as the style sheet, is kept.
        if (Top().dest == Dest::Text) Top().dest = Dest::Skip;
        return;
      case '~': Char(u'\u00A0', t); return;
      case '-': Char(u'\u00AD', t); return;
      case '_': Char(u'\u2011', t); return;
      // A backslash before a line break means the same as \par.
      case '\r': case '\n': Mark(u'\r', t, false); return;
      default: return;
    }
  }

  // Routes one byte by destination: into name_, into the story, or nowhere. Bytes of 0x80 and
  // above wait in pending_ until something flushes them, while ASCII goes to the story directly.
  void Byte(const Token &t, bool escaped) {
    State &s = Top();
    unsigned char b = t.byte;
    if (s.dest == Dest::BookmarkStart || s.dest == Dest::BookmarkEnd || s.dest == Dest::StyleSheet) {
      if (s.dest == Dest::StyleSheet && b == ';') {
        EndStyle();
        return;
      }
      // The limit is in bytes, twice the character limit, since a double-byte character takes two.
      // Control bytes such as raw line breaks are left out of names.
      if (b >= 0x20 && name_.size() < kMaxNameLength * 2) name_.push_back(static_cast<char>(b));
      return;
    }
    if (s.dest != Dest::Text) return;
    // The trail byte of a double-byte character may lie below 0x80 (本 is 96 7B in Shift-JIS):
    // it belongs to the lead byte before it. No code page has a trail byte below 0x40.
    if (leadOpen_ && b >= 0x40) {
      leadOpen_ = false;
      pending_.push_back(static_cast<char>(b));
      pendingSpans_.push_back({t.begin, t.end});
      return;
    }
    leadOpen_ = false;
    if (b == '\t') {
      Char(u'\t', t);
      return;
    }
    // Raw control bytes, the line breaks of the RTF source among them, are no text. The same
    // values written as hex escapes pass on.
    if (!escaped && b < 0x20) return;
    if (b < 0x80) {
      // Waiting bytes stand earlier in the file, so they must enter the story first.
      FlushBytes();
      Emit(static_cast<char16_t>(b), t.begin, t.end);
      return;
    }
    // A lead byte waits for its trail.
    leadOpen_ = IsDBCSLeadByteEx(CurrentCodePage(), b) != FALSE;
    pending_.push_back(static_cast<char>(b));
    pendingSpans_.push_back({t.begin, t.end});
  }

  UINT CurrentCodePage() { return Top().codePage ? Top().codePage : codePage_; }

  // Bytes of the code page, character by character, each with its own bytes.
  void FlushBytes() {
    leadOpen_ = false;
    if (pending_.empty()) return;
    UINT cp = CurrentCodePage();
    std::string bytes = std::move(pending_);
    auto spans = std::move(pendingSpans_);
    pending_.clear();
    pendingSpans_.clear();
    std::string_view view(bytes);
    for (size_t i = 0; i < view.size();) {
      // Splits the run into characters so that each keeps its own bytes; decoding the whole run at
      // once would lose which bytes made which unit.
      size_t n = qv::rtf::CharacterLength(view.substr(i), cp);
      std::u16string wide = qv::rtf::DecodeBytes(view.substr(i, n), cp);
      // When one character decodes to several units they share its byte range, which Replace must
      // expect when it cuts.
      for (char16_t c : wide) Emit(c, spans[i].first, spans[i + n - 1].second);
      i += n;
    }
  }

  void Char(char16_t c, const Token &t) {
    if (Top().dest != Dest::Text) return;
    FlushBytes();
    Emit(c, t.begin, t.end);
  }

  // Emits a unit that ends a paragraph. With section set, the position after the mark is noted as
  // well: a \sect that becomes unit 9 records 10. A \page gives the same form feed but no section.
  void Mark(char16_t c, const Token &t, bool section) {
    if (Top().dest != Dest::Text) return;
    FlushBytes();
    Emit(c, t.begin, t.end);
    EndParagraph();
    if (section) doc_.sections.push_back(int32_t(doc_.story.size()));
  }

  // Appends to story, charBegin and charEnd together, so one index serves all three. At the limit
  // further units are dropped; the limit of 256 MiB also keeps story positions within int32_t.
  void Emit(char16_t c, size_t begin, size_t end) {
    if (doc_.story.size() >= kMaxDocumentBytes) return;
    doc_.story.push_back(c);
    doc_.charBegin.push_back(begin);
    doc_.charEnd.push_back(end);
  }

  std::u16string StyleName(int number) const {
    auto it = styles_.find(number);
    if (it != styles_.end()) return it->second;
    return u"Normal";
  }

  void EndParagraph() {
    int32_t end = int32_t(doc_.story.size());
    // The style in force at the mark counts for the whole paragraph. Its name is looked up here,
    // so the style sheet has to come before the text.
    doc_.paragraphs.push_back(Paragraph{paragraphStart_, end, StyleName(Top().style)});
    paragraphStart_ = end;
  }

  // Adds the final mark without byte offsets, which leaves charBegin and charEnd one shorter than
  // the story. For "a\par" the story has three units and the paragraphs are [0,2) and [2,3).
  void Finish() {
    doc_.story.push_back(u'\r');
    EndParagraph();
    // Marks were added in the order of their ends. This puts them in order of start, the longer
    // first, so [0,9) comes before [0,4); equal ranges keep the order in which they were opened.
    std::stable_sort(marks_.begin(), marks_.end(), [](const auto &a, const auto &b) {
      if (a.second.start != b.second.start) return a.second.start < b.second.start;
      if (a.second.end != b.second.end) return a.second.end > b.second.end;
      return a.first < b.first;
    });
    for (auto &m : marks_) doc_.bookmarks.push_back(std::move(m.second));
  }

  std::string_view in_;
  size_t base_ = 0;
  Document &doc_;
  std::vector<State> stack_;
  int pendingSkip_ = 0;
  size_t lastUnicode_ = SIZE_MAX;
  UINT codePage_ = 1252;
  // Undecoded bytes; pendingSpans_ holds one byte range for each and must change together with it.
  std::string pending_;
  std::vector<std::pair<size_t, size_t>> pendingSpans_;
  bool leadOpen_ = false;  // the last pending byte is the lead byte of a double-byte character
  // Raw bytes of the bookmark or style name being read. Both kinds share it, so whoever starts a
  // name clears it first.
  std::string name_;
  bool styleOpen_ = false;
  int styleNumber_ = 0;
  std::map<int, std::u16string> styles_;
  int fontNumber_ = 0;
  std::map<int, UINT> fontPages_;
  // Bookmarks begun but not ended: the name, then the start position and the sequence number.
  std::map<std::u16string, std::pair<int32_t, size_t>> open_;
  std::vector<std::pair<size_t, Bookmark>> marks_;
  size_t order_ = 0;
  int32_t paragraphStart_ = 0;
};

// The RTF test and the reader both use this count, so they agree on where the opening brace is.
size_t LeadingSpace(std::string_view bytes) {
  size_t lead = 0;
  while (lead < bytes.size() && (bytes[lead] == ' ' || bytes[lead] == '\r' || bytes[lead] == '\n' || bytes[lead] == '\t'))
    ++lead;
  return lead;
}

// Accepts whole sequences in their shortest form, and empty input. Truncated sequences, surrogates
// and values above U+10FFFF fail.
bool ValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // The top bits of the lead byte give the length: E2 shifted right by 4 is 14, so three bytes.
    // A continuation byte matches no case and gives 0.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < n; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms are refused: C0 80 has valid bit patterns but decodes to 0, which needs one
    // byte and not two.
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n;
  }
  return true;
}

// UTF-8 into UTF-16; a byte that starts no valid sequence becomes U+FFFD.
std::u16string FromUtf8(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    // A bad byte advances by one, so reading resumes at the very next byte: E2 82 41 gives U+FFFD,
    // U+FFFD and A.
    size_t n = 1;
    auto c = static_cast<unsigned char>(s[i]);
    size_t want = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    uint32_t cp = 0xFFFD;
    if (want && ValidUtf8(s.substr(i, want)) && i + want <= s.size()) {
      n = want;
      cp = want == 1 ? c : want == 2 ? (c & 0x1F) : want == 3 ? (c & 0x0F) : (c & 0x07);
      for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    i += n;
    if (cp >= 0x10000) {
      // Splits into a surrogate pair: U+1F600 leaves F600, whose upper ten bits give D83D and
      // lower ten DE00.
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

// Joins surrogate pairs before encoding. A lone surrogate becomes U+FFFD, so DocumentBytes, which
// must not alter text silently, checks for one before it calls this.
std::string ToUtf8(std::u16string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) out.push_back(char(cp));
    else if (cp < 0x800) {
      out.push_back(char(0xC0 | (cp >> 6)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(char(0xE0 | (cp >> 12)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (cp >> 18)));
      out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// Rebuilds the structure of a plain text story from nothing, so it must follow each change of the
// story. CR LF is one break of two units: "a", CR, LF, "b" and the final mark give paragraphs
// [0,3) and [3,5).
void TextStructure(Document &doc) {
  doc.paragraphs.clear();
  doc.sections.clear();
  doc.bookmarks.clear();
  int32_t start = 0;
  for (int32_t i = 0; i < doc.Length(); ++i) {
    char16_t c = doc.story[size_t(i)];
    bool end = c == u'\n' || (c == u'\r' && (i + 1 >= doc.Length() - 1 || doc.story[size_t(i) + 1] != u'\n')) ||
               i == doc.Length() - 1;
    if (end) {
      doc.paragraphs.push_back(Paragraph{start, i + 1, u"Normal"});
      start = i + 1;
    }
  }
}

}  // namespace

// Ignores case and returns the first match in document order. Comparing lengths first keeps a
// shorter name from matching as a prefix. The pointer leads into bookmarks and does not outlive a
// change to that vector.
const Bookmark *Document::FindBookmark(std::u16string_view name) const {
  for (const auto &b : bookmarks)
    if (b.name.size() == name.size() && _wcsnicmp(b.name.c_str(), std::u16string(name).c_str(), name.size()) == 0)
      return &b;
  return nullptr;
}

bool LooksLikeRtf(std::string_view bytes) { return bytes.substr(LeadingSpace(bytes), 5) == "{\\rtf"; }

// Builds into a local document, so a failure leaves out as it was.
bool ReadRtfDocument(std::string bytes, Document *out, std::u16string *why) {
  Document doc;
  doc.kind = Kind::Rtf;
  if (!LooksLikeRtf(bytes)) {
    if (why) *why = u"The file is no RTF document.";
    return false;
  }
  if (bytes.size() > kMaxDocumentBytes) {
    if (why) *why = u"The document is too large.";
    return false;
  }
  // The reader holds a view of these bytes, so they must be in place before it runs. The units
  // store offsets and not pointers, so moving the document afterwards does no harm.
  doc.bytes = std::move(bytes);
  // A unit takes a byte at least: room for a small document's units at once.
  const size_t room = std::min(doc.bytes.size(), size_t(1) << 16);
  doc.story.reserve(room + 1);
  doc.charBegin.reserve(room);
  doc.charEnd.reserve(room);
  StoryReader(doc.bytes, doc).Run(LeadingSpace(doc.bytes) + 1);
  *out = std::move(doc);
  return true;
}

// Tries the byte order marks first, since a UTF-8 mark is valid UTF-8 itself and would otherwise
// enter the story as a unit. The encoding found is kept, so that DocumentBytes writes the same
// one.
void ReadTextDocument(std::string_view bytes, Document *out) {
  Document doc;
  doc.kind = Kind::Text;
  std::u16string text;
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    doc.encoding = TextEncoding::Utf8Bom;
    text = FromUtf8(bytes.substr(3));
  } else if (bytes.size() >= 2 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")) {
    bool le = bytes[0] == '\xFF';
    doc.encoding = le ? TextEncoding::Utf16Le : TextEncoding::Utf16Be;
    // Takes whole pairs; an odd last byte has no partner and is not read.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
      text.push_back(le ? char16_t(a | (b << 8)) : char16_t((a << 8) | b));
    }
  } else if (ValidUtf8(bytes)) {
    doc.encoding = TextEncoding::Utf8;
    text = FromUtf8(bytes);
  } else {
    doc.encoding = TextEncoding::Ansi;
    // Stored with the document, because writing must use the page the bytes were read in.
    doc.codePage = GetACP();
    text = qv::rtf::DecodeBytes(bytes, doc.codePage);
  }
  doc.story = std::move(text);
  // The final mark is no part of the file; DocumentBytes takes it off again.
  doc.story.push_back(u'\r');
  TextStructure(doc);
  *out = std::move(doc);
}

void NewRtfDocument(Document *out) {
  ReadRtfDocument("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}}\n}", out, nullptr);
}

std::string TextAsRtfGroup(std::u16string_view text) {
  std::string out = "{";
  out.reserve(text.size() + 8);
  bool wide = std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x80; });
  if (wide) out += "\\uc1 ";
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'\\' || c == u'{' || c == u'}') {
      out.push_back('\\');
      out.push_back(char(c));
    } else if (c == u'\r' || c == u'\n') {
      // CR LF becomes a single \par, so the text may have fewer units once read than it had
      // before.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      out += "\\par ";
    } else if (c == u'\v') out += "\\line ";
    else if (c == u'\t') out += "\\tab ";
    else if (c == u'\f') out += "\\page ";
    else if (c < 0x20) continue;
    else if (c < 0x80) out.push_back(char(c));
    else {
      char number[16];
      auto written = std::to_chars(number, number + sizeof number, c > 32767 ? int(c) - 65536 : int(c));
      out += "\\u";
      out.append(number, written.ptr);
      out.push_back('?');
    }
  }
  out += "}";
  return out;
}

namespace {

// Whether the bytes end in a control word (a backslash, letters, a number), so that what
// follows could continue it.
bool EndsInControlWord(const std::string &s) {
  size_t i = s.size();
  while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9') --i;
  // A number may have a minus sign, as in \li-20.
  if (i > 0 && s[i - 1] == '-') --i;
  size_t letters = i;
  while (i > 0 && ((s[i - 1] >= 'a' && s[i - 1] <= 'z') || (s[i - 1] >= 'A' && s[i - 1] <= 'Z'))) --i;
  if (i == letters || i == 0 || s[i - 1] != '\\') return false;
  size_t slashes = 0;
  while (i > 0 && s[i - 1] == '\\') {
    --i;
    ++slashes;
  }
  // An odd count means the last backslash starts the word; with an even count they are escaped
  // backslashes and the letters are plain text.
  return slashes % 2 == 1;
}

}  // namespace

namespace {

// Whether the byte at `at` is escaped by an odd number of backslashes before it.
bool Escaped(const std::string &s, size_t at) {
  size_t n = 0;
  while (at > n && s[at - n - 1] == '\\') ++n;
  return n % 2 == 1;
}

// A group whose text was all replaced ("{" or an edit's own "{\uc1 ", then the new text's
// group or nothing, then "}") goes with its text: replacing the same place again and again
// (a scratch document's whole content per segment) neither nests groups deeper (the reader
// reads over groups past its depth) nor piles up empty ones. Other groups keep their control
// words.
void DropEmptiedGroups(std::string &out, size_t &begin, size_t &end) {
  // Each pass takes off one enclosing group, so {{{new}}} ends as {new}. It stops when something
  // else stands between the brace and the edit.
  for (;;) {
    size_t open = 0;
    if (begin >= 6 && out.compare(begin - 6, 6, "{\\uc1 ") == 0 && !Escaped(out, begin - 6)) open = 6;
    else if (begin >= 1 && out[begin - 1] == '{' && !Escaped(out, begin - 1)) open = 1;
    if (!open || end >= out.size() || out[end] != '}' || Escaped(out, end)) return;
    // The closing brace goes first, as erasing it leaves the offsets before it valid.
    out.erase(end, 1);
    out.erase(begin - open, open);
    begin -= open;
    end -= open;
    // A control word before the group must not run on into the bytes after it.
    if (begin == end && end < out.size() && out[end] != '\\' && out[end] != '{' && out[end] != '}' &&
        EndsInControlWord(out.substr(0, begin))) {
      // For an edit that left nothing: \b{}x would turn into \bx, another word, so it becomes \b
      // x.
      out.insert(begin, 1, ' ');
      return;
    }
  }
}

// The document after its whole story (before the final mark) became a text without control
// characters, made without reading the bytes again: `out` holds the edited bytes, the text's
// own group (as TextAsRtfGroup writes it) at [groupBegin, groupEnd). Only for a story of one
// paragraph without bookmarks, where the bytes before and after the group hold no unit and
// read as they did before; false (nothing made) for any other document, which is read again.
bool ReadWholeReplacement(const Document &doc, std::u16string_view text, std::string &out, size_t groupBegin,
                          size_t groupEnd, Document *next) {
  if (doc.kind != Kind::Rtf || text.empty() || doc.Length() < 2 || !doc.bookmarks.empty() || !doc.sections.empty() ||
      doc.paragraphs.size() != 1 || groupEnd > out.size() || groupBegin >= groupEnd || out[groupBegin] != '{' ||
      doc.endInsert > doc.bytes.size())
    return false;
  // The bytes after the document's body stay its end.
  const size_t tail = doc.bytes.size() - doc.endInsert;
  // Also makes sure that the old end and the new group do not overlap in the edited bytes.
  if (out.size() < groupEnd + tail || out.compare(out.size() - tail, tail, doc.bytes, doc.endInsert, tail) != 0)
    return false;
  // The group stands in text at a depth the reader reads.
  int depth = 0;
  // Counts the open groups before the text. The byte after a backslash is stepped over, so escaped
  // braces do not count, and \bin gives up because its raw data may hold braces.
  for (size_t i = 0; i < groupBegin; ++i) {
    if (out[i] == '\\') {
      if (out.compare(i + 1, 3, "bin") == 0) return false;
      ++i;
    } else if (out[i] == '{') {
      ++depth;
    } else if (out[i] == '}') {
      --depth;
    }
  }
  // Leaves room for the text's own group below the depth limit.
  if (depth < 1 || depth + 2 >= qv::rtf::kMaxDepth) return false;
  Document made;
  made.kind = Kind::Rtf;
  made.encoding = doc.encoding;
  made.codePage = doc.codePage;
  made.defaultLanguage = doc.defaultLanguage;
  made.story.reserve(text.size() + 1);
  made.charBegin.reserve(text.size());
  made.charEnd.reserve(text.size());
  // The units' bytes as TextAsRtfGroup wrote them.
  size_t pos = groupBegin + 1;
  if (std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x80; })) pos += 5;  // "\uc1 "
  for (char16_t c : text) {
    size_t length = 1;
    if (c == u'\\' || c == u'{' || c == u'}') length = 2;
    else if (c >= 0x80) {  // \uN?
      char number[16];
      // Three for the backslash, the u and the question mark, plus the digits and any minus sign.
      length = 3 + size_t(std::to_chars(number, number + sizeof number, c > 32767 ? int(c) - 65536 : int(c)).ptr - number);
    }
    made.story.push_back(c);
    made.charBegin.push_back(pos);
    made.charEnd.push_back(pos + length);
    pos += length;
  }
  // If the computed lengths miss the closing brace, the caller reads the bytes in full instead.
  // The edited bytes are still untouched at this point, as they are moved out in the last steps.
  if (pos + 1 != groupEnd || out[pos] != '}') return false;
  made.story.push_back(u'\r');
  made.paragraphs.push_back(Paragraph{0, made.Length(), doc.paragraphs[0].style});
  // Needs the size of the edited bytes, so it has to come before they are moved away.
  made.endInsert = out.size() - tail;
  made.bytes = std::move(out);
  *next = std::move(made);
  return true;
}

}  // namespace

// Works on a document filled by one of the readers: without the final mark the limit would be
// negative. Positions outside the story are pulled into range, the start first, since the end is
// then held between it and the limit.
bool Replace(Document &doc, int32_t start, int32_t end, std::u16string_view text, int32_t *inserted) {
  int32_t limit = doc.Length() - 1;  // the final mark stays
  start = std::clamp(start, 0, limit);
  end = std::clamp(end, start, limit);
  if (doc.kind == Kind::Text) {
    // The change is made in a copy, so the text may itself be a view into this story.
    std::u16string story = doc.story;
    story.replace(size_t(start), size_t(end - start), text);
    doc.story = std::move(story);
    TextStructure(doc);
    if (inserted) *inserted = int32_t(text.size());
    return true;
  }
  // What the text becomes in a story of its own: text without control characters stays
  // itself, one unit each (every other character is written as itself, escaped or as \\u);
  // else, or should the story read back otherwise, what the text reads as alone.
  auto readAlone = [&] {
    Document alone;
    // Wraps the text in a document of its own and drops that document's final mark. "a", CR, LF,
    // "b" reads as a, CR, b, so three units are expected from four.
    ReadRtfDocument("{\\rtf1 " + TextAsRtfGroup(text) + "}", &alone, nullptr);
    return alone.story.substr(0, alone.story.size() - 1);
  };
  const bool plain = std::none_of(text.begin(), text.end(), [](char16_t c) { return c < 0x20; });
  std::u16string expected = plain ? std::u16string(text) : readAlone();
  // The final mark has no bytes, so an insertion there goes to the document's end.
  size_t at = start < int32_t(doc.charBegin.size()) ? doc.charBegin[size_t(start)] : doc.endInsert;
  std::vector<std::pair<size_t, size_t>> cut;
  cut.reserve(size_t(end - start));
  for (int32_t i = start; i < end; ++i) cut.emplace_back(doc.charBegin[size_t(i)], doc.charEnd[size_t(i)]);
  if (!std::is_sorted(cut.begin(), cut.end())) std::sort(cut.begin(), cut.end());
  std::string out;
  out.reserve(doc.bytes.size() + text.size() * 2 + 8);
  // How far the old bytes have been dealt with, by copying or by cutting.
  size_t pos = 0;
  bool placed = false, cutHere = false;
  size_t groupBegin = 0, groupEnd = 0;  // where the new text's group went in `out`
  // Bytes after a cut: a control word the cut bytes ended ("\pa#r" without the #) must not run
  // on into them, nor take a space of them as its delimiter.
  auto append = [&](size_t from, size_t count) {
    if (count == 0) return;
    char next = doc.bytes[from];
    if (cutHere && next != '\\' && next != '{' && next != '}' && EndsInControlWord(out)) out += ' ';
    cutHere = false;
    out.append(doc.bytes, from, count);
  };
  auto insert = [&] {
    if (placed) return;
    groupBegin = out.size();
    if (!text.empty()) {
      out += TextAsRtfGroup(text);
      cutHere = false;
    }
    groupEnd = out.size();
    placed = true;
  };
  for (const auto &[b, e] : cut) {
    // Units decoded from one character share a range, and the first of them has already cut it.
    if (b < pos) {
      pos = std::max(pos, e);
      continue;
    }
    if (!placed && at <= b) {
      append(pos, at - pos);
      insert();
      pos = at;
    }
    // What lies between two cut units is copied. Replacing both units of a\b b by X cuts the a and
    // the b but keeps the control word, giving {X}\b followed by its space.
    append(pos, b - pos);
    pos = e;
    cutHere = true;
  }
  // Reached when nothing is cut, as in a pure insertion.
  if (!placed) {
    at = std::max(at, pos);
    append(pos, at - pos);
    insert();
    pos = at;
  }
  append(pos, doc.bytes.size() - std::min(pos, doc.bytes.size()));
  DropEmptiedGroups(out, groupBegin, groupEnd);
  // A scratch document's whole text replaced by plain text, as the office speller does per
  // segment, is known without reading the bytes again.
  Document next;
  if (plain && start == 0 && end == limit && ReadWholeReplacement(doc, text, out, groupBegin, groupEnd, &next)) {
    doc = std::move(next);
    if (inserted) *inserted = int32_t(text.size());
    return true;
  }
  std::u16string why;
  // Reading the edited bytes again is the test of the edit. Until it passes, the caller's document
  // has not been touched.
  if (!ReadRtfDocument(std::move(out), &next, &why)) return false;
  // Only the replaced units changed: the story before and after them reads as it did.
  auto readsAsExpected = [&] {
    // The length must fit first: replacing 3 units of 10 by 5 must give 12. Then the part before,
    // the new text and the part after are compared, the last with the final mark.
    return next.Length() == doc.Length() - (end - start) + int32_t(expected.size()) &&
           next.story.compare(0, size_t(start), doc.story, 0, size_t(start)) == 0 &&
           next.story.compare(size_t(start), expected.size(), expected) == 0 &&
           next.story.compare(size_t(start) + expected.size(), std::u16string::npos, doc.story, size_t(end),
                              std::u16string::npos) == 0;
  };
  if (!readsAsExpected()) {
    // Text with control characters was already judged by how it reads alone, so there is no second
    // expectation to try.
    if (!plain) return false;
    expected = readAlone();
    if (!readsAsExpected()) return false;
  }
  doc = std::move(next);
  if (inserted) *inserted = int32_t(expected.size());
  return true;
}

// RTF is returned as kept, while text loses its final mark and is encoded again. A failed ANSI
// conversion leaves out empty; a failed UTF-8 one leaves it unchanged.
bool DocumentBytes(const Document &doc, std::string *out, std::u16string *why) {
  if (doc.kind == Kind::Rtf) {
    *out = doc.bytes;
    return true;
  }
  std::u16string_view text(doc.story.data(), doc.story.size() - 1);
  switch (doc.encoding) {
    case TextEncoding::Utf8:
    case TextEncoding::Utf8Bom: {
      // A surrogate without its partner (an edit between the two) has no UTF-8 form.
      for (size_t i = 0; i < text.size(); ++i) {
        bool high = text[i] >= 0xD800 && text[i] <= 0xDBFF, low = text[i] >= 0xDC00 && text[i] <= 0xDFFF;
        bool paired = high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        if (paired) ++i;
        else if (high || low) {
          if (why) *why = u"The text holds half of a character (a surrogate without its partner) that UTF-8 cannot store.";
          return false;
        }
      }
      *out = (doc.encoding == TextEncoding::Utf8Bom ? "\xEF\xBB\xBF" : "") + ToUtf8(text);
      return true;
    }
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be: {
      bool le = doc.encoding == TextEncoding::Utf16Le;
      // UTF-16 is recognised by its byte order mark when read, so the mark is written back, even
      // for an empty text.
      out->assign(le ? "\xFF\xFE" : "\xFE\xFF");
      for (char16_t c : text) {
        char lo = char(c & 0xFF), hi = char(c >> 8);
        out->push_back(le ? lo : hi);
        out->push_back(le ? hi : lo);
      }
      return true;
    }
    case TextEncoding::Ansi: {
      out->clear();
      // WideCharToMultiByte treats a length of zero as an error, so an empty text is answered
      // before the call.
      if (text.empty()) return true;
      // The first call measures and the second one writes.
      int n = WideCharToMultiByte(doc.codePage, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
      std::string bytes(size_t(std::max(n, 0)), '\0');
      BOOL lost = FALSE;
      n = WideCharToMultiByte(doc.codePage, 0, text.data(), int(text.size()), bytes.data(), int(bytes.size()), nullptr,
                              &lost);
      // The lost flag does not cover best-fit mappings, where a character is swapped for a similar
      // one. Decoding the bytes and comparing them with the text finds those as well.
      if (n <= 0 || lost || qv::rtf::DecodeBytes(bytes, doc.codePage) != text) {
        if (why) *why = u"The text holds characters that the file's code page cannot store.";
        return false;
      }
      *out = std::move(bytes);
      return true;
    }
  }
  return false;
}

// Puts the bare text into the same shell that NewRtfDocument uses, so styles and bookmarks do not
// carry over. The raw line breaks in the shell add no units when it is read.
std::string StoryAsRtf(const Document &doc) {
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}}\n";
  std::u16string_view text(doc.story.data(), doc.story.size() - 1);
  if (!text.empty()) out += TextAsRtfGroup(text);
  out += "\n}";
  return out;
}

}  // namespace qv::word
