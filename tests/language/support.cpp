// Helpers of the language tests.
#include "support.h"

#include <fstream>
#include <sstream>
#include <win32/wstring.h>
#include "streams/streammem.h"

namespace langtest {

// Carries bytes into memory streams and back, and builds parse tables that the language tests can
// use in-process. ParserFor sends the definition through StreamOf into the table's Load, sets a
// language if one is given, and builds the character table last. LocaleText asks such a table for
// one value. The file helpers open in binary mode, so line endings in test data stay as written.
IStream *StreamOf(const std::string &bytes) {
  IStream *stream = nullptr;
  if (FAILED(CreateStreamOnMemory(nullptr, &stream))) return nullptr;
  ULONG written = 0;
  stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  LARGE_INTEGER zero{};
  // Writing leaves the position at the end; without this seek the first Read would find nothing.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  return stream;
}

std::string BytesOf(IStream *stream) {
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  std::string bytes;
  char buffer[4096];
  ULONG read = 0;
  while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0) bytes.append(buffer, read);
  return bytes;
}

iParseTable *ParserFor(const std::string &definition, LCID lcid) {
  auto *parser = new iParseTable(nullptr, nullptr);
  if (!definition.empty()) {
    Ptr<IStream> stream(StreamOf(definition));
    parser->Load(stream);
  }
  if (lcid) parser->SetLanguageNames(lcid, u"", u"");
  parser->BuildCharTable();
  return parser;
}

// The size goes in as the buffer's 512 units and is read back as the text's length. A failure
// gives an empty text, so a caller who must tell it from an empty value needs result.
std::u16string LocaleText(IParseTable *parser, DWORD lctype, HRESULT *result) {
  WCHAR buffer[512];
  ULONG size = 512;
  HRESULT hr = parser->GetLocaleInfo(lctype, buffer, &size);
  if (result) *result = hr;
  if (FAILED(hr)) return {};
  std::u16string text(buffer, size);
  return text.substr(0, text.find(u'\0'));  // LOCALE_ILANGUAGE leaves the size as it was
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string Utf8(const std::u16string &text) { return qv::ToUtf8(text); }

}  // namespace langtest
