// Fuzz target: the bytes as an MXLIFF file: recognised, opened, every segment's texts
// and unit states read in every width, targets rewritten, saved.
#include "mxlifffilter.h"
#include "xliffstate_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  statefuzz::Run(new iQVMxliffFilter, "doc.mxliff", data, size);
  return 0;
}
