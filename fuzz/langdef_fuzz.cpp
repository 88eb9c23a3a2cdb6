// Fuzz target: arbitrary bytes read as a language definition file into a parse table;
// the character table is built, every locale value, extra and table is read, every key of
// the language pages is read as text and as a number, the font setting made into a font
// record, the short code formed, the word lists written into a temporary folder, the
// definition saved and the saved form read again. The typography page's view of its
// character tables: every row decoded and previewed, written back and decoded alike.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "parsetable.h"
#include "streams/streammem.h"
#include "tabledata.h"
#include "typography_rows.h"
#include "windows/fontholder.h"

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
  for (DWORD id : {0x10003u, 0x10004u, 0x10006u, 0x10021u}) {
    iParseTable_TableData *table = parser->GetTable(id);
    if (!table) continue;
    for (int r = 0; r < table->Rows(); ++r) {
      CharRow row, again;
      if (!ReadTypographyRow(*table, r, &row)) break;
      TypographyRowPreview(*table, r);
      // A decoded row written back decodes alike (names normalised, partner kept).
      if (WriteTypographyRow(*table, row, r) != r || !ReadTypographyRow(*table, r, &again)) std::abort();
      bool partnerKept = CharColumns(*table).partner < 0 || again.partner == row.partner;
      if (again.character != row.character || !partnerKept || again.type != row.type || again.spaces != row.spaces)
        std::abort();
    }
  }
  // The language pages' view of the settings.
  static constexpr DWORD kPageKeys[] = {
      0x0E,    0x0F,    0x10,    0x11,    0x13,    0x1010,  0x14,    0x16,    0x17,    0x18,    0x19,
      0x1B,    0x1C,    0x1D,    0x1E,    0x1F,    0x1003,  0x20,    0x23,    0x28,    0x29,    0x10000,
      0x10001, 0x10002, 0x1000F, 0x10014, 0x10015, 0x10016, 0x10017, 0x10018, 0x10019, 0x1001A, 0x1001B,
      0x1001F, 0x10064, 0x20004};
  for (DWORD key : kPageKeys) {
    std::u16string text;
    parser->GetValueText(key, text);
    DWORD value = 0;
    parser->GetLocaleInt(key, &value);
  }
  BYTE font[CLogFont::kSize] = {};
  ULONG fontSize = sizeof font;
  if (parser->GetTableBlob(QVLT_FONT, font, &fontSize) == S_OK && fontSize >= CLogFont::kSize) {
    CLogFont record;
    record.Load(font, CLogFont::kSize);
  }
  WCHAR code[16];
  parser->GetShortCode(code, 16);
  static const WCHAR kText[] = u"Der 1.234,5 \u20ac \u201eTest\u201c \u65e5\u672c";
  IMalloc *allocator = nullptr;
  if (FAILED(CoGetMalloc(1, &allocator)) || !allocator) return;
  DWORD *words = nullptr;
  ULONG count = 0;
  if (SUCCEEDED(parser->ClassifyText(kText, -1, allocator, &words, &count))) allocator->Free(words);
  allocator->Release();
}
}  // namespace

// Word lists are written into a folder of this process's own, emptied after each input so
// that no input reads what an earlier one wrote.
const std::string &WordListPath() {
  // Never destroyed: the exit handler that removes the folder reads it.
  static const std::string *folder = [] {
    char pattern[] = "/tmp/fuzz_langdef_XXXXXX";
    const char *made = mkdtemp(pattern);
    if (!made) std::abort();
    auto *path = new std::string(made);
    std::atexit([] {
      std::error_code error;
      std::filesystem::remove_all(WordListPath(), error);
    });
    return path;
  }();
  return *folder;
}

const WCHAR *WordListFolder() {
  static std::u16string folder(WordListPath().begin(), WordListPath().end());
  return folder.c_str();
}

void EmptyWordListFolder() {
  std::error_code error;
  for (const auto &entry : std::filesystem::directory_iterator(WordListPath(), error))
    std::filesystem::remove_all(entry.path(), error);
}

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
  parser->SetLanguageNames(1031, (size & 1) ? u"de-DE" : u"", u"German");
  parser->SetWordListFolder(WordListFolder());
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
  EmptyWordListFolder();
  return 0;
}
