// Reading the omission learning plug-in's selection file.
#include "xml/learneddata.h"

namespace {
// Gives each list its own plain function, since a handler receives only the record and the text
// and could not be told the list otherwise.
template <CLearningData::List L>
void AddTo(CLearningData *record, const std::u16string &text) {
  record->Add(L, text);
}

struct ELEMENT {
  const WCHAR *name;
  CXMLTagProcessor<CLearningData>::PFN_STRING_RECORD handler;
};

// The names must equal the file's element names exactly, since handlers are looked up by the whole
// name.
const ELEMENT kElements[] = {
    {u"omitted_translation_selection_global_case", AddTo<CLearningData::GlobalCase>},
    {u"omitted_translation_selection_global_noterm", AddTo<CLearningData::GlobalNoTerm>},
    {u"omitted_translation_selection_global_term", AddTo<CLearningData::GlobalTerm>},
    {u"omitted_translation_selection_global_notermsentence", AddTo<CLearningData::GlobalNoTermSentence>},
    {u"omitted_translation_selection_project_case", AddTo<CLearningData::ProjectCase>},
    {u"omitted_translation_selection_project_noterm", AddTo<CLearningData::ProjectNoTerm>},
    {u"omitted_translation_selection_project_term", AddTo<CLearningData::ProjectTerm>},
    {u"omitted_translation_selection_project_notermsentence", AddTo<CLearningData::ProjectNoTermSentence>},
};
}  // namespace

CLearningData::CLearningData() : processor(kRootElement, this) {
  for (const ELEMENT &element : kElements) processor.AddStringHandler(element.name, element.handler);
}

void CLearningData::ClearProjectLists() {
  // Relies on the order of List: the project lists must stay one unbroken run, from ProjectTerm
  // (4) to ProjectNoTermSentence (7). A list inserted between them would be cleared too.
  for (int list = ProjectTerm; list <= ProjectNoTermSentence; ++list) lists[list].clear();
}

void CLearningData::ClearAll() {
  for (auto &list : lists) list.clear();
}

void CLearningData::Prepare(CLearningData *target) {
  target->ClearProjectLists();
  // The handlers belong to this record but write into target, which must live until the read ends.
  // The pointer stays set until the next Prepare.
  processor.SetTarget(target);
}

bool CLearningData::ReadFile(const WCHAR *path, CLearningData *target) {
  try {
    Prepare(target ? target : this);
    CXMLReader reader(path);
    reader.AddProcessor(&processor);
    return reader.Parse();
  } catch (...) {
    return false;
  }
}

bool CLearningData::ReadBytes(const BYTE *bytes, size_t n, CLearningData *target) {
  try {
    Prepare(target ? target : this);
    CXMLReader reader(nullptr);
    reader.AddProcessor(&processor);
    return reader.ParseBytes(bytes, n);
  } catch (...) {
    return false;
  }
}
