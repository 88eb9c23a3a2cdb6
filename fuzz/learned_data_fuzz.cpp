// Fuzz target: arbitrary bytes read as the omission learning plug-in's selection file
// (first as UTF-16, then as UTF-8), into a record that already holds global entries; the
// project lists must come out emptied or filled from this input only.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "xml/learneddata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static CLearningData *target = [] {
    auto *record = new CLearningData;  // lives for the process
    return record;
  }();
  target->ClearAll();
  target->Add(CLearningData::GlobalNoTerm, u"kept");
  CLearningData reader;
  reader.ReadBytes(data, size, target);
  if (target->Entries(CLearningData::GlobalNoTerm).empty()) std::abort();
  if (target->Entries(CLearningData::GlobalNoTerm).front() != u"kept") std::abort();
  // Nothing is read into the reading record itself.
  for (int list = 0; list < CLearningData::ListCount; ++list)
    if (!reader.Entries(static_cast<CLearningData::List>(list)).empty()) std::abort();
  return 0;
}
