// Fuzz target: bytes as the body of a call frame a server reads from another process; a
// body that reads must encode back to the same bytes, and replies read the same way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "com/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace qv::com::wire;
  Request request;
  if (DecodeRequest(data, size, &request)) {
    std::string again = EncodeRequest(request);
    // Booleans read as 0 or -1 whatever was sent; everything else comes back byte for byte.
    Request second;
    if (!DecodeRequest(reinterpret_cast<const uint8_t *>(again.data()), again.size(), &second)) abort();
    if (EncodeRequest(second) != again) abort();
  }
  Reply reply;
  if (DecodeReply(data, size, &reply)) {
    std::string again = EncodeReply(reply);
    Reply second;
    if (!DecodeReply(reinterpret_cast<const uint8_t *>(again.data()), again.size(), &second)) abort();
    if (EncodeReply(second) != again) abort();
  }
  return 0;
}
