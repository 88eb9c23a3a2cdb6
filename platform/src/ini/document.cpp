// Parsing, looking up and editing the lines of an INI file.
#include "ini/document.h"

#include "file/names.h"

namespace qv::ini {
namespace {

// Keeps an INI file as a list of lines and works on that list directly. Parse splits the text and
// Classify labels each line as section, entry or other, keeping its original text beside the
// trimmed name and value. Lookups find a header's index with FindSection and then scan up to
// SectionEnd; edits insert, replace or erase lines, and Serialize joins the texts again. Indexes
// are positions in lines_, so an insert or erase makes those behind it stale.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Strips spaces and tabs only; a string of nothing else becomes empty.
std::u16string Trim(std::u16string_view s) {
  size_t begin = 0, end = s.size();
  while (begin < end && IsBlank(s[begin])) ++begin;
  while (end > begin && IsBlank(s[end - 1])) --end;
  return std::u16string(s.substr(begin, end - begin));
}

bool Same(std::u16string_view a, std::u16string_view b) { return file::SameNameNoCase(a, b); }

}  // namespace

// Needs two characters, so a lone quote stays. Only the outer pair goes: ""a"" becomes "a" with
// its inner quotes, and a value with different quotes at its ends is unchanged.
std::u16string Unquote(std::u16string value) {
  if (value.size() >= 2 && (value[0] == u'"' || value[0] == u'\'') && value.back() == value[0]) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

Document::Line Document::Classify(std::u16string text) {
  Line line;
  // The trimmed copy is taken before text is moved into the line. It serves only for recognising
  // the line, so indentation survives in line.text.
  std::u16string trimmed = Trim(text);
  line.text = std::move(text);
  if (trimmed.starts_with(u'[')) {
    size_t close = trimmed.find(u']');
    line.kind = Kind::kSection;
    // Text after the bracket is ignored: "[ Main ] x" is named Main. Without a closing bracket the
    // rest of the line is the name.
    line.name = Trim(std::u16string_view(trimmed).substr(1, close == std::u16string::npos ? std::u16string::npos
                                                                                           : close - 1));
  } else if (!trimmed.starts_with(u';')) {
    // The first equals sign splits the line, so "Key = a=b" has the value a=b. A line without one
    // stays kOther and is kept but never found as a key.
    size_t equals = trimmed.find(u'=');
    if (equals != std::u16string::npos) {
      line.kind = Kind::kEntry;
      line.name = Trim(std::u16string_view(trimmed).substr(0, equals));
      line.value = Trim(std::u16string_view(trimmed).substr(equals + 1));
    }
  }
  return line;
}

Document Document::Parse(std::u16string_view text) {
  Document doc;
  bool newline_seen = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of(u"\r\n", pos);
    if (end == std::u16string_view::npos) {
      doc.lines_.push_back(Classify(std::u16string(text.substr(pos))));
      // The text ended without a line break, which Serialize must reproduce. A text that does end
      // with one leaves the loop normally and gets no extra empty line.
      doc.final_newline_ = false;
      break;
    }
    size_t next = end + 1;
    // CR LF counts as one break; taken separately, it would add a blank line after every line.
    if (text[end] == u'\r' && next < text.size() && text[next] == u'\n') ++next;
    if (!newline_seen) {
      // The first break found is used for the whole file on output, so mixed line endings come out
      // uniform.
      doc.newline_ = std::u16string(text.substr(end, next - end));
      newline_seen = true;
    }
    doc.lines_.push_back(Classify(std::u16string(text.substr(pos, end - pos))));
    pos = next;
  }
  return doc;
}

std::u16string Document::Serialize() const {
  std::u16string out;
  for (size_t i = 0; i < lines_.size(); ++i) {
    out += lines_[i].text;
    if (i + 1 < lines_.size() || final_newline_) out += newline_;
  }
  return out;
}

// Returns the first match, so the lookups and edits do not reach a later section of the same name.
std::optional<size_t> Document::FindSection(std::u16string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == Kind::kSection && Same(lines_[i].name, section)) return i;
  }
  return std::nullopt;
}

// One past the section's last line: the next header, or the end of the list for the last section.
size_t Document::SectionEnd(size_t header) const {
  size_t i = header + 1;
  while (i < lines_.size() && lines_[i].kind != Kind::kSection) ++i;
  return i;
}

std::optional<size_t> Document::FindKey(size_t header, std::u16string_view key) const {
  for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i) {
    if (lines_[i].kind == Kind::kEntry && Same(lines_[i].name, key)) return i;
  }
  return std::nullopt;
}

// After the section's last entry (or its header), before trailing blank lines.
size_t Document::InsertionPoint(size_t header) const {
  // With the header at 0, entries at 1 and 3, a comment at 2 and a blank line at 4, the result is
  // 4.
  size_t at = header + 1;
  for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i) {
    if (lines_[i].kind == Kind::kEntry) at = i + 1;
  }
  return at;
}

// Lists names in file order, with repeated sections appearing more than once.
std::vector<std::u16string> Document::SectionNames() const {
  std::vector<std::u16string> names;
  for (const auto &line : lines_) {
    if (line.kind == Kind::kSection) names.push_back(line.name);
  }
  return names;
}

// A section without entries gives an empty list, which differs from nullopt. Repeated keys are all
// listed, although Value reads the first.
std::optional<std::vector<std::u16string>> Document::Keys(std::u16string_view section) const {
  auto header = FindSection(section);
  if (!header) return std::nullopt;
  std::vector<std::u16string> keys;
  for (size_t i = *header + 1, end = SectionEnd(*header); i < end; ++i) {
    if (lines_[i].kind == Kind::kEntry) keys.push_back(lines_[i].name);
  }
  return keys;
}

std::optional<std::vector<std::pair<std::u16string, std::u16string>>> Document::Entries(
    std::u16string_view section) const {
  auto header = FindSection(section);
  if (!header) return std::nullopt;
  std::vector<std::pair<std::u16string, std::u16string>> entries;
  for (size_t i = *header + 1, end = SectionEnd(*header); i < end; ++i) {
    if (lines_[i].kind == Kind::kEntry) entries.emplace_back(lines_[i].name, lines_[i].value);
  }
  return entries;
}

// A key with nothing after the equals sign gives an empty string, not nullopt.
std::optional<std::u16string> Document::Value(std::u16string_view section, std::u16string_view key) const {
  auto header = FindSection(section);
  if (!header) return std::nullopt;
  auto line = FindKey(*header, key);
  if (!line) return std::nullopt;
  return lines_[*line].value;
}

bool Document::Set(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  auto header = FindSection(section);
  if (!header) {
    // A missing section is added at the end of the file, and the key is then inserted below it by
    // the normal path.
    lines_.push_back(Classify(u"[" + std::u16string(section) + u"]"));
    header = lines_.size() - 1;
  }
  if (auto line = FindKey(*header, key)) {
    Line &entry = lines_[*line];
    // Keeps the key's spelling from the file, not the caller's. Spaces around the equals sign go,
    // so setting "Key = 1" to 1 writes "Key=1" and reports a change.
    std::u16string text = entry.name + u"=" + std::u16string(value);
    if (text == entry.text) return false;
    entry = Classify(text);
    return true;
  }
  lines_.insert(lines_.begin() + static_cast<ptrdiff_t>(InsertionPoint(*header)),
                Classify(std::u16string(key) + u"=" + std::u16string(value)));
  return true;
}

bool Document::DeleteKey(std::u16string_view section, std::u16string_view key) {
  auto header = FindSection(section);
  if (!header) return false;
  auto line = FindKey(*header, key);
  if (!line) return false;
  lines_.erase(lines_.begin() + static_cast<ptrdiff_t>(*line));
  return true;
}

bool Document::DeleteSection(std::u16string_view section) {
  auto header = FindSection(section);
  if (!header) return false;
  // Everything up to the next header goes, comments and blank lines included.
  lines_.erase(lines_.begin() + static_cast<ptrdiff_t>(*header),
               lines_.begin() + static_cast<ptrdiff_t>(SectionEnd(*header)));
  return true;
}

bool Document::ReplaceSection(std::u16string_view section, const std::vector<std::u16string> &lines) {
  auto header = FindSection(section);
  if (!header) {
    lines_.push_back(Classify(u"[" + std::u16string(section) + u"]"));
    header = lines_.size() - 1;
  }
  // Runs backwards so that an erase does not shift lines still to be checked. With the header at 2
  // and the end at 5 it visits 4, then 3.
  for (size_t i = SectionEnd(*header); i-- > *header + 1;) {
    if (lines_[i].kind == Kind::kEntry) lines_.erase(lines_.begin() + static_cast<ptrdiff_t>(i));
  }
  // No entries are left, so this is the line right after the header; the new lines go above any
  // comments that stayed, and at++ keeps their order.
  size_t at = InsertionPoint(*header);
  for (const auto &text : lines) {
    lines_.insert(lines_.begin() + static_cast<ptrdiff_t>(at++), Classify(text));
  }
  return true;
}

}  // namespace qv::ini
