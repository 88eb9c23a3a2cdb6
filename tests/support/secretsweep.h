// Looks for a password in every file under a folder and in log texts: in the clear (UTF-8 or
// UTF-16), inside XML (entities read), and inside the stored SQL Server form ("+" and the
// scrambled text), which anyone can read back.
#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <interfaces/xmldom.h>
#include <win32/wstring.h>

#include "objects/connecttext.h"
#include "streams/streammem.h"

namespace secrettest {

// A connection text with `password` in each form the exchange modules write or read: the
// stored SQL Server form, the MySQL form, the Access form with its user and password, and
// an ODBC "key=value" text.
inline std::vector<std::u16string> ConnectionTexts(const std::u16string &password) {
  CConnectText parts;
  parts.Set(CConnectText::kHost, u"terms.example,1433");
  parts.Set(CConnectText::kDataBase, u"terms");
  parts.Set(CConnectText::kSQL, u"SELECT source, target FROM terms");
  parts.Set(CConnectText::kUser, u"qa");
  parts.Set(CConnectText::kPassword, password);
  parts.timeOutGiven = true;
  parts.timeOut = 15;
  return {parts.Build(true), parts.BuildMySQL(),
          u"\"C:\\\\terms\\\\book.mdb\",\"SELECT * FROM [Terms]\",\"qa\"," + QuoteConnectField(password),
          u"DSN=terms;UID=qa;PWD=" + password + u";"};
}

// The five XML entities and character references read; other text as it is.
inline std::u16string WithoutEntities(const std::u16string &text) {
  static const struct {
    const char16_t *name;
    char16_t c;
  } kNamed[] = {{u"&amp;", u'&'}, {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'}, {u"&apos;", u'\''}};
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == u'&') {
      for (const auto &entity : kNamed) {
        const std::u16string_view name(entity.name);
        if (text.compare(i, name.size(), name) == 0) {
          out += entity.c;
          i += name.size();
          replaced = true;
          break;
        }
      }
      const size_t semicolon = text.find(u';', i);
      if (!replaced && i + 2 < text.size() && text[i + 1] == u'#' && semicolon != std::u16string::npos &&
          semicolon - i < 10) {
        const bool hex = text[i + 2] == u'x' || text[i + 2] == u'X';
        auto digit = [&](char16_t c) {
          if (c >= u'0' && c <= u'9') return int(c - u'0');
          if (hex && c >= u'a' && c <= u'f') return int(c - u'a' + 10);
          if (hex && c >= u'A' && c <= u'F') return int(c - u'A' + 10);
          return -1;
        };
        unsigned value = 0;
        bool number = true;
        for (size_t k = i + (hex ? 3 : 2); k < semicolon && number; ++k) {
          number = digit(text[k]) >= 0;
          value = value * (hex ? 16 : 10) + unsigned(number ? digit(text[k]) : 0);
        }
        if (number) {
          out += char16_t(value);
          i = semicolon + 1;
          replaced = true;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

// Whether `text` holds `secret` in the clear or behind any "+" as the stored SQL Server form.
inline bool HoldsSecret(const std::u16string &raw, const std::u16string &secret) {
  const std::u16string text = WithoutEntities(raw);
  if (text.find(secret) != std::u16string::npos) return true;
  for (size_t plus = text.find(u'+'); plus != std::u16string::npos; plus = text.find(u'+', plus + 1))
    if (UnscrambleConnectText(std::u16string_view(text).substr(plus + 1, 4096)).find(secret) != std::u16string::npos)
      return true;
  return false;
}

// The files under `folder` whose bytes, read as UTF-8 or as UTF-16, hold `secret` (above).
inline std::vector<std::string> FilesHoldingSecret(const std::filesystem::path &folder, const std::u16string &secret) {
  std::vector<std::string> found;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::u16string wide;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      wide += char16_t(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    std::u16string narrow;
    for (unsigned char c : bytes) narrow += char16_t(c);  // ASCII passwords: bytes as they are
    if (HoldsSecret(qv::FromUtf8(bytes), secret) || HoldsSecret(narrow, secret) || HoldsSecret(wide, secret))
      found.push_back(it->path().string());
  }
  return found;
}

// The document's bytes, written to `file` (so that a sweep of the folder sees them); false
// when the document or the file could not be written.
inline bool SaveDocumentTo(IQVXmlDocument *document, const std::filesystem::path &file) {
  IStream *stream = nullptr;
  if (FAILED(CreateStreamOnMemory(nullptr, &stream)) || !stream) return false;
  bool ok = SUCCEEDED(document->Save(stream));
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  std::string bytes;
  char buffer[4096];
  ULONG read = 0;
  while (ok && SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0) bytes.append(buffer, read);
  stream->Release();
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return ok && bool(out.flush());
}

}  // namespace secrettest
