// The core's one interface-text object.
#include "coretexts.h"

bMultiLangModule &CoreTexts() {
  static bMultiLangModule texts;
  return texts;
}
