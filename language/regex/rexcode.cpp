// IRegexParser of the language objects: compile into a code object, search with it.
#include "rexcode.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <typeinfo>
#include "../langdb.h"
#include "lang/multilang.h"
#include "../parsetable.h"

// Joins the parse table's Compile and Find to the regex engine. Compiling wraps a finished program
// in a reference-counted code object, and searching takes the program out of that object again and
// runs it over text with its class words. The object owns the program, so it must outlive each
// search.
HRESULT iRegexCode::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (!IsEqualGuid(riid, IID_IRegexCode)) return bDispatch::QueryInterface(riid, ppv);
  // An object whose count has already reached zero is being destroyed and must not be handed out
  // again.
  if (refcount.load() <= 0) return E_NOINTERFACE;
  *ppv = static_cast<IRegexCode *>(this);
  AddRef();
  return S_OK;
}

HRESULT iRegexCode::GetDispID(BSTR, DWORD, DISPID *) { return DISP_E_MEMBERNOTFOUND; }

void RexUnknownError(const WCHAR *pattern, REGEX_ERROR *error) {
  *error = REGEX_ERROR{};
  error->code = -1;
  const WCHAR *message = LanguageTexts().GetString(2001, u"regex: unknown error");
  // Leaves the last unit of message free; the record was cleared above, so the text stays
  // terminated.
  size_t n = std::min(std::char_traits<WCHAR>::length(message), std::size(error->message) - 1);
  std::copy(message, message + n, error->message);
  error->position = 0;
  error->length = static_cast<DWORD>(std::char_traits<WCHAR>::length(pattern));
}

HRESULT RexParserCompile(const WCHAR *pattern, IRegexCode **code, REGEX_ERROR *error) {
  if (!pattern) return E_INVALIDARG;
  if (!code) return E_POINTER;
  // No sink is passed, so an expression whose repetitions grow too large still compiles with S_OK,
  // into a program that never matches.
  std::unique_ptr<CRexProgram> program = CRexProgram::Build(RexCompile(pattern, -1, nullptr), nullptr);
  if (!program) {
    if (error) RexUnknownError(pattern, error);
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
  // Only code objects of this module carry a program (of this one class, which has none
  // derived from it: its type alone tells, without a search of the class graph).
  if (typeid(*code) != typeid(iRegexCode)) return E_INVALIDARG;
  auto *own = static_cast<iRegexCode *>(code);
  RexResult result;
  try {
    result = RexSearch(own->Program(), text, classWords, length, start);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  // A search that used up its step budget or ran out of memory inside RexSearch also ends here,
  // with both outputs untouched.
  if (!result.found) return S_FALSE;
  *matchStart = result.start;
  *matchEnd = result.end;
  return S_OK;
}


// Uses nothing of this parse table, so a code object also works with another table's Find.
HRESULT iParseTable::Compile(const WCHAR *pattern, IRegexCode **code, REGEX_ERROR *error) {
  return RexParserCompile(pattern, code, error);
}

HRESULT iParseTable::Find(IRegexCode *code, const WCHAR *text, const DWORD *classWords, ULONG length, ULONG start,
                          ULONG *matchStart, ULONG *matchEnd) {
  return RexParserFind(code, text, classWords, length, start, matchStart, matchEnd);
}
