// Helpers of the language tests: parse tables in-process, streams over bytes, and texts.
#pragma once
#include <string>
#include <interfaces/language.h>
#include "parsetable.h"

namespace langtest {

// Holds an interface pointer for the scope of a test.
template <class I>
struct Ptr {
  I *p = nullptr;
  Ptr() = default;
  explicit Ptr(I *q) : p(q) {}
  ~Ptr() {
    if (p) p->Release();
  }
  Ptr(const Ptr &) = delete;
  Ptr &operator=(const Ptr &) = delete;
  I *operator->() const { return p; }
  I **operator&() { return &p; }
  operator I *() const { return p; }
};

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
