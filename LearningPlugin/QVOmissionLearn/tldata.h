// CTLData: the omission learner's memory. The current error texts (one string per
// occurrence, as the completeness check handed them for the file it checked last) and
// six learned lists, case, noterm and term for the global and for the project selection
// file. The module holds one shared instance; every operation works on it. The error
// texts are replaced by the check run's thread and read by the page: they are read and
// changed under one lock, the page working on a copy.
#pragma once
#include <string>
#include <vector>

class CXMLWriter;

// One learned entry: leading text (always empty here), text, and the frequency the text
// had among the error texts when it was learned (empty for an entry read from a file).
struct sTLTerms {
  std::u16string lead, text, frequency;
};

class CTLData {
 public:
  using CATerms = std::vector<sTLTerms>;
  enum Kind { Case, NoTerm, Term };
  static constexpr const char16_t *kRoot = u"omitted_translation_selection";
  // The element name of a list, e.g. "omitted_translation_selection_global_noterm".
  static std::u16string ElementName(Kind kind, bool global);

  // The shared instance, made on first use; Destroy drops it with all its lists.
  static CTLData &Instance();
  static void Destroy();

  // ---- the learned lists (global: the global half, else the project half) ----
  // Appends an entry; its index (the count before).
  static int Add(Kind kind, bool global, const std::u16string &lead, const std::u16string &text,
                 const std::u16string &frequency);
  // The text of entry index; empty at or beyond the count.
  static std::u16string Text(Kind kind, size_t index, bool global);
  // The entry's three texts; the out texts stay as they are at or beyond the count.
  static void Entry(Kind kind, size_t index, bool global, std::u16string &lead, std::u16string &text,
                    std::u16string &frequency);
  static size_t Count(Kind kind, bool global);
  static void Clear(Kind kind, bool global);
  static void ClearHalf(bool global);
  // Removes entry index; nothing for an index that does not exist.
  static void RemoveAt(Kind kind, size_t index, bool global);

  static int AddCaseEntry(bool global, const std::u16string &lead, const std::u16string &text,
                          const std::u16string &frequency) {
    return Add(Case, global, lead, text, frequency);
  }
  static int AddNoTermEntry(bool global, const std::u16string &lead, const std::u16string &text,
                            const std::u16string &frequency) {
    return Add(NoTerm, global, lead, text, frequency);
  }
  static void AddTermEntry(bool global, const std::u16string &lead, const std::u16string &text,
                           const std::u16string &frequency) {
    Add(Term, global, lead, text, frequency);
  }

  // ---- the selection files ----
  // Appends every entry of the file to the list its element names (the element alone
  // chooses the list). A file that is missing, or not read whole as one selection
  // document (cut short, another root element, UTF-16 with an odd last byte), adds
  // nothing: false.
  static bool ReadFile(const std::u16string &path);
  // The same over the bytes of a file.
  static bool ReadBytes(const unsigned char *bytes, size_t n);
  // One selection document of the half: root, then case, noterm and term entries.
  static void WriteXml(CXMLWriter &writer, bool global);
  // WriteXml to the path through an opened writer; false when nothing was written (empty
  // path, the file cannot be made or put in place).
  static bool SaveFile(const std::u16string &path, bool global);

  // ---- the current error texts ----
  static void SetErrorTexts(std::vector<std::u16string> texts);
  static std::vector<std::u16string> ErrorTexts();
  // Drops the empty texts; when text is not among the error texts, puts it back count
  // times (at least once) at position at, or at the end when at is beyond them.
  static void RestoreErrorText(size_t at, const std::u16string &text, int count);

 private:
  CATerms lists[2][3];  // [global][kind]
  std::vector<std::u16string> errorTexts;
};
