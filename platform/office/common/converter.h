// The office converter: an outside program that turns a document into another format, run as
// `<program> --headless --norestore -env:UserInstallation=file://<private profile>
// --convert-to <format> --outdir <private folder> <absolute source>` (LibreOffice's soffice by
// default). Settings: HKCU\Software\Quorvix\Office, `Converter` (REG_SZ: a program name found on
// PATH or an absolute path; an empty text means there is none; default "soffice") and
// `ConvertTimeout` (REG_DWORD, milliseconds, default 120000). The program gets an argument
// vector, never a shell; its folder and profile are private (0700) and removed afterwards; past
// the time limit it is killed with its process group.
#pragma once
#include <string>

namespace qv::office {

struct ConverterSettings {
  std::string program;  // empty: no converter
  unsigned timeoutMs = 120000;
};

ConverterSettings ReadConverterSettings();

// True when a converter is configured and its program can be found.
bool ConverterAvailable();

// Converts `source` (an existing file) into `format` ("xlsx", "xls", "docx", "doc": the
// extension; `filter` is the converter's filter name, e.g. "MS Excel 97") and stores the
// result at `destination` (replacing it). Returns the empty text on success, else why not.
std::u16string Convert(const std::string &source, const std::string &format, const std::string &filter,
                       const std::string &destination);

// The same, the result handed over as bytes (at most `limit` of them).
std::u16string ConvertToBytes(const std::string &source, const std::string &format, const std::string &filter,
                              std::string *bytes, size_t limit);

}  // namespace qv::office
