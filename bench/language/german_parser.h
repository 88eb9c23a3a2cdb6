// What the language benchmarks share: a German parse table loaded from the shipped definition,
// and a wall-clock timer.
#pragma once
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "parsetable.h"
#include "streams/streammem.h"
#include "support/timing.h"

namespace qvbench {

// The parse table of the shipped German definition with its character table built.
inline iParseTable *GermanParser() {
  auto *parser = new iParseTable(nullptr, nullptr);
  std::ifstream in(QV_SOURCE_DIR "/language/data/1031.langdef", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string data = bytes.str();
  IStream *stream = nullptr;
  if (SUCCEEDED(CreateStreamOnMemory(nullptr, &stream))) {
    ULONG written = 0;
    stream->Write(data.data(), static_cast<ULONG>(data.size()), &written);
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (parser->Load(stream) != 0) std::fprintf(stderr, "warning: definition not loaded\n");
    stream->Release();
  }
  parser->BuildCharTable();
  return parser;
}

}  // namespace qvbench
