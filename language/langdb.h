// iLangDB: the language database. The language list (languages.csv), name-to-LCID
// resolution, the definition file of each language and the parse tables made from it.
#pragma once
#include <string>
#include <interfaces/language.h>
#include "csv/csvio.h"
#include "objects/hostdepends.h"
#include "objects/strpool.h"
#include "objects/unk.h"

// The language list: one row per language, columns named LCID, ShortLang, Language,
// AltLang and Filename (others kept as they are).
class CLangDB {
 public:
  CLangDB();
  // 0 when the file could be opened (whatever the CSV reader made of it), else the error.
  HRESULT LoadFile(const WCHAR *path);
  HRESULT SaveFile(const WCHAR *path);
  void EnsureColumns();

  UINT Rows() const { return table.RowCount(); }
  int ColumnIndex(const WCHAR *name) const;
  const WCHAR *CellText(UINT row, const WCHAR *column) const;
  void SetCell(UINT row, const WCHAR *column, const WCHAR *text);
  LCID LcidOfRow(UINT row) const;
  int RowOfLcid(LCID lcid) const;
  int RowOfShortLang(const WCHAR *name) const;
  int RowOfAltName(const WCHAR *name) const;
  int AddLanguage(LCID lcid);

  bool GetLanguageFilePath(UINT row, std::u16string &path);
  HRESULT OpenLanguageFile(UINT row, IStream **stream, ILogFile *log);

  const std::u16string &ListPath() const { return listPath; }
  const std::u16string &LanguageFolder() const { return languageFolder; }

 private:
  tStrPool<WCHAR> pool;
  dbcsvIO table;
  std::u16string listPath;
  std::u16string languageFolder;
};

class iLangDB : public bUnk,
                public IResolveLanguage,
                public IResolveEnumLanguages,
                public IInitParser,
                public ILangChangeNotify,
                public bHostDepends {
 public:
  explicit iLangDB(IUnknown *host);

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  HRESULT ResolveLanguage(const WCHAR *name, LCID *lcid) override;
  HRESULT GetLanguageCount(ULONG *count) override;
  HRESULT GetLanguageLcid(ULONG index, LCID *lcid) override;
  HRESULT GetLanguageData(LCID lcid, IStream **stream, ILogFile *log) override;
  HRESULT CreateParser(LCID lcid, IUnknown *context, IParseTable **parser) override;
  HRESULT LanguageChanged(LANGID) override { return S_OK; }

  CLangDB &List() { return list; }

 private:
  CLangDB list;
};

// The folder "language" beside this module's file, where the default list lives.
std::u16string DefaultLanguageFolder();
