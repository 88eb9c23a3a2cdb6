// The omission learning plug-in's selections as the completeness check and the learning
// plug-in read them: eight lists (global and project; term, not-a-term, case and
// not-a-term sentence) filled from the selection file by element name.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "xml/xmlreader.h"

class CLearningData {
 public:
  enum List { GlobalTerm, GlobalNoTerm, GlobalCase, GlobalNoTermSentence, ProjectTerm, ProjectNoTerm, ProjectCase,
              ProjectNoTermSentence, ListCount };
  static constexpr WCHAR kRootElement[] = u"omitted_translation_selection";

  CLearningData();
  virtual ~CLearningData() = default;
  CLearningData(const CLearningData &) = delete;
  CLearningData &operator=(const CLearningData &) = delete;

  const std::vector<std::u16string> &Entries(List list) const { return lists[list]; }
  void Add(List list, const std::u16string &text) { lists[list].push_back(text); }
  void ClearProjectLists();
  void ClearAll();

  // Reads the file into target (this record when null): the target's project lists are
  // emptied first, its global lists keep what they hold. False when the file cannot be
  // read or is no well-formed document; entries read before that stay.
  bool ReadFile(const WCHAR *path, CLearningData *target = nullptr);
  // The same over the bytes of a file.
  bool ReadBytes(const BYTE *bytes, size_t n, CLearningData *target = nullptr);

 private:
  void Prepare(CLearningData *target);

  std::vector<std::u16string> lists[ListCount];
  CXMLTagProcessor<CLearningData> processor;
};
