// IRegexParser of the language objects: compile into a code object, search with it.
#include "rexcode.h"

#include <algorithm>
#include <new>
#include "../parsetable.h"

HRESULT iRegexCode::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (!IsEqualGuid(riid, IID_IRegexCode)) return bUnk::QueryInterface(riid, ppv);
  *ppv = static_cast<IRegexCode *>(this);
  AddRef();
  return S_OK;
}

HRESULT RexParserCompile(const WCHAR *pattern, IRegexCode **code, REGEX_ERROR *error) {
  if (!pattern) return E_INVALIDARG;
  if (!code) return E_POINTER;
  std::unique_ptr<CRexProgram> program = CRexProgram::Build(RexCompile(pattern, -1, nullptr), nullptr);
  if (!program) {
    if (error) {
      static constexpr WCHAR kUnknown[] = u"regex: unknown error";
      *error = REGEX_ERROR{};
      error->code = -1;
      std::copy(std::begin(kUnknown), std::end(kUnknown), error->message);
      error->position = 0;
      error->length = static_cast<DWORD>(std::char_traits<WCHAR>::length(pattern));
    }
    return E_FAIL;
  }
  iRegexCode *made = new (std::nothrow) iRegexCode(std::move(program));
  if (!made) return E_OUTOFMEMORY;
  *code = made;
  return S_OK;
}

HRESULT RexParserFind(IRegexCode *code, const WCHAR *text, const DWORD *classWords, ULONG length, ULONG start,
                      ULONG *matchStart, ULONG *matchEnd) {
  if (!code || !text || !classWords) return E_INVALIDARG;
  if (!matchStart || !matchEnd) return E_POINTER;
  // Only code objects of this module carry a program.
  auto *own = dynamic_cast<iRegexCode *>(code);
  if (!own) return E_INVALIDARG;
  RexResult result;
  try {
    result = RexSearch(own->Program(), text, classWords, length, start);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  if (!result.found) return S_FALSE;
  *matchStart = result.start;
  *matchEnd = result.end;
  return S_OK;
}


HRESULT iParseTable::Compile(const WCHAR *pattern, IRegexCode **code, REGEX_ERROR *error) {
  return RexParserCompile(pattern, code, error);
}

HRESULT iParseTable::Find(IRegexCode *code, const WCHAR *text, const DWORD *classWords, ULONG length, ULONG start,
                          ULONG *matchStart, ULONG *matchEnd) {
  return RexParserFind(code, text, classWords, length, start, matchStart, matchEnd);
}
