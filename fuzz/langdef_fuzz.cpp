// Fuzz target: arbitrary bytes read as a language definition file into a parse table;
// the character table is built, every locale value, extra and table is read, the
// definition saved and the saved form read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "parsetable.h"
#include "streams/streammem.h"
#include "tabledata.h"

namespace {
IStream *StreamOf(const void *data, size_t size) {
  IStream *stream = nullptr;
  if (FAILED(CreateStreamOnMemory(nullptr, &stream)) || !stream) std::abort();
  ULONG written = 0;
  if (size) stream->Write(data, static_cast<ULONG>(size), &written);
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  return stream;
}

constexpr DWORD kTables[] = {0x10003, 0x10004, 0x10006, 0x10007, 0x10008, 0x10009, 0x1000A, 0x1000B,
                             0x1000C, 0x1001C, 0x10020, 0x10021, 0x10022, 0x10023, 0x10024};

void ReadEverything(iParseTable *parser) {
  WCHAR buffer[300];
  for (DWORD lctype = 0; lctype < 0x70; ++lctype) {
    ULONG size = 300;
    parser->GetLocaleInfo(lctype, buffer, &size);
    size = 300;
    parser->GetLocaleInfo(0x10000 + lctype, buffer, &size);
  }
  BYTE blob[128];
  ULONG blobSize = sizeof blob;
  parser->GetTableBlob(QVLT_FONT, blob, &blobSize);
  for (DWORD id : kTables) {
    iParseTable_TableData *table = parser->GetTable(id);
    if (!table) continue;
    for (int c = 0; c < table->Columns(); ++c)
      for (int r = 0; r < table->Rows(); ++r) table->Cell(c, r);
    _CHAR_TYPE_SPACE record;
    table->FindCharTypeSpace(u'"', &record);
  }
  static const WCHAR kText[] = u"Der 1.234,5 \u20ac \u201eTest\u201c \u65e5\u672c";
  IMalloc *allocator = nullptr;
  if (FAILED(CoGetMalloc(1, &allocator)) || !allocator) return;
  DWORD *words = nullptr;
  ULONG count = 0;
  if (SUCCEEDED(parser->ClassifyText(kText, -1, allocator, &words, &count))) allocator->Free(words);
  allocator->Release();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  auto *parser = new iParseTable(nullptr, nullptr);
  IStream *in = StreamOf(data, size);
  if (!parser->Document()) std::abort();
  int failed = parser->Load(in);
  in->Release();
  if (failed) {
    parser->Release();
    return 0;
  }
  parser->SetLanguageNames(1031, u"de-DE", u"German");
  parser->BuildCharTable();
  ReadEverything(parser);
  IStream *out = StreamOf(nullptr, 0);
  // What was read and written again must read again.
  if (parser->Save(out) != 0) std::abort();
  LARGE_INTEGER zero{};
  out->Seek(zero, STREAM_SEEK_SET, nullptr);
  auto *again = new iParseTable(nullptr, nullptr);
  if (again->Load(out) != 0) std::abort();
  out->Release();
  again->Release();
  parser->Release();
  return 0;
}
