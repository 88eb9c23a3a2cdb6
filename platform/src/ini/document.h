// An INI file as lines: lookups by section and key without case, and edits that keep
// every other line (comments, blank lines, order) as it was.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::ini {

class Document {
 public:
  static Document Parse(std::u16string_view text);
  std::u16string Serialize() const;

  std::vector<std::u16string> SectionNames() const;
  // The keys of the (first) section of that name; nullopt when there is none.
  std::optional<std::vector<std::u16string>> Keys(std::u16string_view section) const;
  // key=value pairs (trimmed, quotes kept) of the section.
  std::optional<std::vector<std::pair<std::u16string, std::u16string>>> Entries(std::u16string_view section) const;
  // The trimmed value, quotes kept.
  std::optional<std::u16string> Value(std::u16string_view section, std::u16string_view key) const;

  // Edits; each answers whether the document changed.
  bool Set(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  bool DeleteKey(std::u16string_view section, std::u16string_view key);
  bool DeleteSection(std::u16string_view section);
  bool ReplaceSection(std::u16string_view section, const std::vector<std::u16string> &lines);

 private:
  enum class Kind { kOther, kSection, kEntry };
  struct Line {
    std::u16string text;
    Kind kind = Kind::kOther;
    std::u16string name;   // section name or key
    std::u16string value;  // entries
  };
  static Line Classify(std::u16string text);
  std::optional<size_t> FindSection(std::u16string_view section) const;
  size_t SectionEnd(size_t header) const;
  std::optional<size_t> FindKey(size_t header, std::u16string_view key) const;
  size_t InsertionPoint(size_t header) const;

  std::vector<Line> lines_;
  std::u16string newline_ = u"\r\n";
  bool final_newline_ = true;
};

// Removes one pair of enclosing quotes ("..." or '...').
std::u16string Unquote(std::u16string value);

}  // namespace qv::ini
