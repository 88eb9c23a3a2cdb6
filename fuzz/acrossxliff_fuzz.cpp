// Fuzz target: the bytes as an Across XLIFF file: recognised, opened, every segment's
// texts and Across states read in every width, targets rewritten, saved.
#include "acrossfilter.h"
#include "xliffstate_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  statefuzz::Run(new iQVAcrossXliffFilter, "doc.xlf", data, size);
  return 0;
}
