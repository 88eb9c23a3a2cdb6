// The rich edit control's document: text with interned character and paragraph formats.
#include "user/controls/richtext.h"

#include <algorithm>

namespace qv::user::rich {

namespace {

// Formats are interned through a key of their bytes, so that a document with many
// formats (hostile RTF can make one per character) costs no quadratic search.
void Put(std::string &key, uint32_t value) { key.append(reinterpret_cast<const char *>(&value), sizeof value); }

// The six numbers fill a fixed 24 bytes and the face comes last, so its varying length needs no
// terminator and two different formats cannot give the same key. A field added to CharFormat has
// to be added here as well, or formats that differ only in it would share one index.
std::string CharKey(const CharFormat &c) {
  std::string key;
  for (uint32_t v : {uint32_t(c.height), uint32_t(c.effects), uint32_t(c.underline), uint32_t(c.charset), uint32_t(c.color),
                     uint32_t(c.back)})
    Put(key, v);
  key.append(reinterpret_cast<const char *>(c.face.data()), c.face.size() * sizeof(char16_t));
  return key;
}

std::string ParaKey(const ParaFormat &p) {
  std::string key;
  for (int v : {p.align, p.left, p.right, p.first}) Put(key, uint32_t(v));
  return key;
}

}  // namespace

CharFormat Canonical(CharFormat c) {
  if (c.effects & CFE_AUTOCOLOR) c.color = 0;
  if (c.effects & CFE_AUTOBACKCOLOR) c.back = 0;
  if (!(c.effects & CFE_UNDERLINE)) c.underline = CFU_UNDERLINE;
  return c;
}

// Base() reads index 0, so the base format has to stay there. Registering its key makes text in
// that format intern to 0 instead of adding a second entry.
Document::Document(const CharFormat &base) {
  charFormats_[0] = Canonical(base);
  charIndex_[CharKey(charFormats_[0])] = 0;
}

uint32_t Document::Intern(const CharFormat &c) {
  CharFormat canonical = Canonical(c);
  // The candidate index is the size before the push_back, which is where a new format lands. For a
  // known key try_emplace ignores it and the stored index comes back.
  auto [it, added] = charIndex_.try_emplace(CharKey(canonical), static_cast<uint32_t>(charFormats_.size()));
  if (added) charFormats_.push_back(std::move(canonical));
  return it->second;
}

uint32_t Document::Intern(const ParaFormat &p) {
  auto [it, added] = paraIndex_.try_emplace(ParaKey(p), static_cast<uint32_t>(paraFormats_.size()));
  if (added) paraFormats_.push_back(p);
  return it->second;
}

void Document::Append(std::u16string_view text, const CharFormat &c, const ParaFormat &p) {
  if (text.empty()) return;
  uint32_t ci = Intern(c), pi = Intern(p);
  // text_, chars_ and paras_ must keep the same length, with one index of each kind for every
  // UTF-16 unit.
  text_.append(text);
  chars_.insert(chars_.end(), text.size(), ci);
  paras_.insert(paras_.end(), text.size(), pi);
}

void Document::SetParagraph(size_t from, size_t to, const ParaFormat &p) {
  to = std::min(to, text_.size());
  if (from >= to) return;
  uint32_t pi = Intern(p);
  std::fill(paras_.begin() + static_cast<ptrdiff_t>(from), paras_.begin() + static_cast<ptrdiff_t>(to), pi);
}

void Document::SetChars(size_t from, size_t to, const CharFormat &c) {
  to = std::min(to, text_.size());
  if (from >= to) return;
  uint32_t ci = Intern(c);
  std::fill(chars_.begin() + static_cast<ptrdiff_t>(from), chars_.begin() + static_cast<ptrdiff_t>(to), ci);
}

void Document::Replace(size_t at, size_t count, const Document &insert) {
  // Clamping `at` first keeps the subtraction below from wrapping. With 5 units of text, at 3 and
  // count 10 become 3 and 2, and an `at` past the end appends.
  at = std::min(at, text_.size());
  count = std::min(count, text_.size() - at);
  std::vector<uint32_t> chars(insert.Size()), paras(insert.Size());
  for (size_t i = 0; i < insert.Size(); ++i) {
    // An index has meaning only inside its own document, so the formats are interned again here.
    chars[i] = Intern(insert.CharAt(i));
    paras[i] = Intern(insert.ParaAt(i));
  }
  auto where = static_cast<ptrdiff_t>(at), end = static_cast<ptrdiff_t>(at + count);
  text_.replace(at, count, insert.Text());
  chars_.erase(chars_.begin() + where, chars_.begin() + end);
  chars_.insert(chars_.begin() + where, chars.begin(), chars.end());
  paras_.erase(paras_.begin() + where, paras_.begin() + end);
  paras_.insert(paras_.begin() + where, paras.begin(), paras.end());
}

void Document::ReplaceText(size_t at, size_t count, std::u16string_view text, const CharFormat &c) {
  at = std::min(at, text_.size());
  Document insert(Base());
  // At the end of the text there is no unit at `at`, so the one before it lends its paragraph
  // format. Empty `text` turns the call into a deletion.
  ParaFormat p = at < text_.size() ? ParaAt(at) : at > 0 ? ParaAt(at - 1) : ParaFormat{};
  insert.Append(text, c, p);
  Replace(at, count, insert);
}

Document Document::Slice(size_t from, size_t to) const {
  Document out(Base());
  to = std::min(to, text_.size());
  size_t run = from;
  // The loop runs one step past the last unit so that the final run is written too, and testing i
  // < to first keeps that step from reading chars_[to]. When from is not below to, the result
  // holds only the base format.
  for (size_t i = from; i <= to; ++i) {
    if (i < to && chars_[i] == chars_[run] && paras_[i] == paras_[run]) continue;
    if (i > run) out.Append(std::u16string_view(text_).substr(run, i - run), CharAt(run), ParaAt(run));
    run = i;
  }
  return out;
}

std::u16string ParagraphBreaks(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // For CR LF the index moves on to the LF, which the next line turns into CR: "a\r\nb\nc"
    // becomes "a\rb\rc".
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    out.push_back(text[i] == u'\n' ? u'\r' : text[i]);
  }
  return out;
}

}  // namespace qv::user::rich
