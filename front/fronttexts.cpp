#include "fronttexts.h"

#include "lang/multilang.h"

bMultiLangModule &FrontTexts() {
  static bMultiLangModule *texts = new bMultiLangModule();  // lives to the end of the process
  return *texts;
}
