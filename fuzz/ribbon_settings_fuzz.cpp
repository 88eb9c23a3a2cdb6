// The ribbon's saved settings: any bytes as a settings stream are read within the record's
// size and the stream's bytes; what was read writes back and reads again as the same state.
#include <cstdint>
#include <cstdlib>
#include <win32/oledrag.h>

#include "settings.h"

using namespace qv::ribbon;

namespace {

IStream *NewStream() {
  IStream *stream = nullptr;
  return SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) ? stream : nullptr;
}

void Rewind(IStream *stream) {
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  IStream *input = NewStream();
  if (!input) return 0;
  ULONG written = 0;
  if (size) input->Write(data, ULONG(size), &written);
  Rewind(input);
  ViewState first{false, 0};
  bool read = ReadSettings(input, first);
  input->Release();
  if (!read) return 0;
  IStream *output = NewStream();
  if (!output) return 0;
  if (FAILED(WriteSettings(output, first))) std::abort();
  Rewind(output);
  ViewState second{true, 12345};
  if (!ReadSettings(output, second) || !(second == first)) std::abort();
  output->Release();
  return 0;
}
