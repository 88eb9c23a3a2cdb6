// Helpers of the language tests: parse tables in-process, streams over bytes, and texts.
#pragma once
#include "support/com_ptr.h"
#include <string>
#include <interfaces/language.h>
#include "parsetable.h"

namespace langtest {

using qvtest::Ptr;

// A memory stream holding the bytes, positioned at the start.
IStream *StreamOf(const std::string &bytes);
// Everything the stream holds, from the start.
std::string BytesOf(IStream *stream);
// A parse table without a database, loaded from a definition document's bytes (none:
// no language), its character table built.
iParseTable *ParserFor(const std::string &definition, LCID lcid = 0);
std::u16string LocaleText(IParseTable *parser, DWORD lctype, HRESULT *result = nullptr);
std::string ReadFile(const std::string &path);
void WriteFile(const std::string &path, const std::string &bytes);
std::string Utf8(const std::u16string &text);

}  // namespace langtest
