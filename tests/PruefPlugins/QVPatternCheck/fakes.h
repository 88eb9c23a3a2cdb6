// Language doubles of the pattern-check tests: a language object that answers a given
// regular-expression service and given prefix and suffix tables, a service whose
// compilation fails for chosen patterns, a one-column table and a log that keeps its lines.
#pragma once
#include <string>
#include <vector>
#include <interfaces/language.h>
#include <interfaces/logfile.h>
#include <interfaces/tabledata.h>
#include "checktest.h"
#include "objects/unk.h"

namespace pattest {

// Stands in for the language module, so that code under test can look up its services with no
// language installed. CFakeLanguage is the entry: QueryInterface leads to the regular-expression
// service and QueryTable to a CColumnTable, while CFailingParser can be put in front of a real
// service to refuse chosen patterns. The doubles record what they were asked in public vectors,
// which a test reads after the call. CFakeLanguage takes no reference on the objects it is given,
// so a test has to keep them alive for as long as the language is in use.
class CColumnTable final : public bUnk, public ITableDataW {
 public:
  explicit CColumnTable(std::vector<std::u16string> texts) : texts(std::move(texts)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // A null ppv skips this branch and is left to bUnk, so nothing is written through it here.
    if (ppv && IsEqualGuid(riid, IID_ITableDataW)) {
      *ppv = static_cast<ITableDataW *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetSize(int *columns, int *rows) override {
    *columns = 1;
    *rows = static_cast<int>(texts.size());
    return S_OK;
  }
  HRESULT SetSize(int, int) override { return E_NOTIMPL; }
  HRESULT SetText(int, int, const WCHAR *) override { return E_NOTIMPL; }
  // Rows count from 0: with two texts, rows 0 and 1 answer, while row 2, row -1 or column 1 give
  // nullptr. The pointer belongs to the table's own string and ends with the table.
  const WCHAR *GetText(int column, int row) override {
    return column == 0 && row >= 0 && row < static_cast<int>(texts.size()) ? texts[row].c_str() : nullptr;
  }
  HRESULT PasteCell(int, int, IDataObject *) override { return E_NOTIMPL; }
  HRESULT Reserved2(void **) override { return E_NOTIMPL; }
  HRESULT SetCellState(int, int, int) override { return E_NOTIMPL; }
  HRESULT GetCellFlags(int, int, int *) override { return E_NOTIMPL; }
  const WCHAR *GetColumnTitle(int) override { return u""; }
  const WCHAR *GetRowTitle(int) override { return u""; }
  HRESULT GetColumnInfo(int, int, int *) override { return E_NOTIMPL; }
  HRESULT DrawCell(HDC, const RECT *, int, int, DWORD) override { return E_NOTIMPL; }
  HRESULT Sort(int) override { return E_NOTIMPL; }
  HRESULT DeleteRow(int) override { return E_NOTIMPL; }
  HRESULT BeginEdit(int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT PreDrawCell(HDC, int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT PostDrawCell(HDC, int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT ResetView() override { return E_NOTIMPL; }
  HRESULT SaveView() override { return E_NOTIMPL; }

 private:
  std::vector<std::u16string> texts;
};

// Compiles through the real service, but fails (E_FAIL, an error text) for the patterns
// named; counts the compilations.
class CFailingParser final : public bUnk, public IRegexParser {
 public:
  // Needs a real service that is not null, because its reference is taken at once; the destructor
  // gives that reference back.
  CFailingParser(IRegexParser *real, std::vector<std::u16string> failing) : real(real), failing(std::move(failing)) {
    real->AddRef();
  }
  ~CFailingParser() override { real->Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // Answers with the wrapper and not with the real service; otherwise a caller that queries
    // again would get past the chosen failures.
    if (ppv && IsEqualGuid(riid, IID_IRegexParser)) {
      *ppv = static_cast<IRegexParser *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Compile(const WCHAR *pattern, IRegexCode **code, REGEX_ERROR *error) override {
    // Recorded before the check for failing patterns, so refused patterns count as compilations
    // too.
    compiled.push_back(pattern);
    // Only the whole pattern matches: with "(a" listed, "(a" fails and "(ab" still reaches the
    // real service.
    for (const std::u16string &f : failing)
      if (f == pattern) {
        *code = nullptr;
        const char16_t text[] = u"unbalanced parenthesis";
        // The array includes its closing zero, so 23 units are copied for 22 characters and the
        // message ends properly.
        std::copy(std::begin(text), std::end(text), error->message);
        return E_FAIL;
      }
    return real->Compile(pattern, code, error);
  }
  HRESULT Find(IRegexCode *code, const WCHAR *text, const DWORD *words, ULONG length, ULONG start, ULONG *ms,
               ULONG *me) override {
    // Compiled code comes from the real service alone, so it can be passed straight back to it.
    return real->Find(code, text, words, length, start, ms, me);
  }
  std::vector<std::u16string> compiled;

 private:
  IRegexParser *real;
  std::vector<std::u16string> failing;
};

// A language object answering the given service (none: no IRegexParser) and tables.
class CFakeLanguage final : public bUnk, public IParseTable {
 public:
  // Each of the three may be null; the matching query then answers E_NOINTERFACE. The pointers are
  // borrowed, with no AddRef here and no Release later.
  explicit CFakeLanguage(IRegexParser *parser, ITableDataW *prefixes = nullptr, ITableDataW *suffixes = nullptr)
      : parser(parser), prefixes(prefixes), suffixes(suffixes) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IRegexParser)) {
      // The comma expression clears the caller's pointer first and then returns the error.
      if (!parser) return *ppv = nullptr, E_NOINTERFACE;
      // The reference handed out is counted by the service, not by the language object.
      return parser->QueryInterface(riid, ppv);
    }
    if (IsEqualGuid(riid, IID_IParseTable)) {
      *ppv = static_cast<IParseTable *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT ClassifyText(const WCHAR *, int, IMalloc *, DWORD **, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetLocaleInfo(DWORD, WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetLocaleInt(DWORD, DWORD *) override { return E_NOTIMPL; }
  HRESULT GetTableBlob(DWORD, BYTE *, ULONG *) override { return E_NOTIMPL; }
  HRESULT QueryTable(DWORD id, REFIID riid, void **object) override {
    // Noted before the lookup, so an id without a table shows up in the list as well.
    tablesAsked.push_back(id);
    // Two ids are known: 0x10007 gives the prefixes and 0x10008 the suffixes. Another id, such as
    // 0x10009, ends in E_NOINTERFACE just like a table that was not supplied.
    ITableDataW *table = id == 0x10007 ? prefixes : id == 0x10008 ? suffixes : nullptr;
    if (!table) return *object = nullptr, E_NOINTERFACE;
    return table->QueryInterface(riid, object);
  }
  HRESULT ToUpper(WCHAR *, ULONG) override { return E_NOTIMPL; }
  HRESULT ToLower(WCHAR *, ULONG) override { return E_NOTIMPL; }
  HRESULT GetWordCount(ULONG *) override { return E_NOTIMPL; }
  std::vector<DWORD> tablesAsked;

 private:
  IRegexParser *parser;
  ITableDataW *prefixes, *suffixes;
};

// The real regular-expression service of a language (one reference for the caller).
inline IRegexParser *RealParser(IParseTable *language) {
  // Starts as null so that a null language gives a null result and not a stray pointer.
  IRegexParser *parser = nullptr;
  if (language) language->QueryInterface(IID_IRegexParser, reinterpret_cast<void **>(&parser));
  return parser;
}

class CLog final : public bUnk, public ILogFile {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_ILogFile)) {
      *ppv = static_cast<ILogFile *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Write(DWORD level, const WCHAR *text, LONG count) override {
    // A negative count means that the text ends at its zero; otherwise exactly count units are
    // taken, so "abcd" with count 2 is kept as "ab".
    std::u16string line(text, count < 0 ? std::char_traits<char16_t>::length(text) : static_cast<size_t>(count));
    while (!line.empty() && (line.back() == u'\n' || line.back() == u'\r')) line.pop_back();
    // Level and text form one string, so a test compares both at once: level 1 with "abc\r\n" is
    // kept as "1 abc".
    lines.push_back(std::to_string(level) + " " + checktest::Narrow(line));
    return S_OK;
  }
  std::vector<std::string> lines;
};

}  // namespace pattest
