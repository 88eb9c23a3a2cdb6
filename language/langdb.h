// iLangDB: the language database. The language list (languages.csv), name-to-LCID
// resolution, the definition file of each language and the parse tables made from it.
#pragma once
#include <string>
#include <vector>
#include <interfaces/language.h>
#include <interfaces/profile.h>
#include <interfaces/treelist.h>
#include "automation/dispatch.h"
#include "csv/csvio.h"
#include "objects/hostdepends.h"
#include "objects/strpool.h"
#include "objects/unk.h"

// The language list: one row per language, columns named LCID, ShortLang, Language,
// AltLang and Filename (others kept as they are). As the grid's data source it shows
// LCID, ShortLang, Language and AltLang, read-only.
class CLangDB : public vChartDataDefaults {
 public:
  static constexpr int kVisibleRoom = 5;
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

  // Through the user profile (langdb_profile.cpp): true when a list is in place.
  bool LoadFromProfile(IProfileW *profile);
  // The list file named in the profile's settings document (config/Common/LangDB).
  static bool ReadListPath(IProfileW *profile, std::u16string &path);
  static bool WriteListPath(IProfileW *profile, const std::u16string &path);
  // Saves where the list came from, the program's own list into the profile's language
  // folder (asking for a file when there is neither); 0 when the list could not be written,
  // else 1 (also when the user cancelled the question for a file).
  int Save(IProfileW *profile, HWND owner);
  // True when the list was written; `cancelled` tells a cancelled dialog from a failed write.
  bool SaveAs(IProfileW *profile, HWND owner, bool *cancelled = nullptr);
  bool Open(IProfileW *profile, HWND owner);

  // The definition file of a row to read: in the list's folder; the user's copy of one of
  // the program's files first, and the program's file while the user has none.
  bool GetLanguageFilePath(UINT row, std::u16string &path);
  // Where the row's definition file is written: the list's folder, the user's folder for
  // the program's own list. False when there is no such folder.
  bool GetLanguageSavePath(UINT row, std::u16string &path);
  HRESULT OpenLanguageFile(UINT row, IStream **stream, ILogFile *log);

  const std::u16string &ListPath() const { return listPath; }
  const std::u16string &LanguageFolder() const { return languageFolder; }
  // The program's language folder (its own list and definition files): read while the user
  // has no copy, never written.
  void SetShippedFolder(const std::u16string &folder) { shippedFolder = folder; }
  // The profile's language folder, known from the last load or save through a profile.
  const std::u16string &UserFolder() const { return userFolder; }

  // Visible columns (the grid's and the tree-list's): the cell of visible column
  // `column`, the empty text outside the list.
  int VisibleCount() const { return visibleCount; }
  const WCHAR *VisibleCell(int column, int row) const;
  const WCHAR *VisibleTitle(int column) const;

  // vChartDataHandler: read-only in its views (edits go through the settings pages), so
  // editing, drawing and sorting keep the plain answers (nothing changed, nothing done).
  void GetSize(int *columns, int *rows) override;
  const WCHAR *GetText(unsigned column, unsigned row) override {
    return VisibleCell(static_cast<int>(column), static_cast<int>(row));
  }
  const WCHAR *GetColumnTitle(unsigned column) override { return VisibleTitle(static_cast<int>(column)); }
  const WCHAR *GetRowTitle(unsigned) override { return pool.Empty(); }
  int GetColumnInfo(unsigned, int kind) override { return kind == CCI_EXTRAWIDTH ? 16 : 0; }

 private:
  tStrPool<WCHAR> pool;
  dbcsvIO table;
  // The file name of the row's definition file (filled in when empty); false for a name
  // that would leave the folder.
  bool LanguageFileName(UINT row, std::u16string &name);
  bool IsShippedFolder(const std::u16string &folder) const;
  std::u16string listPath;
  std::u16string languageFolder;
  std::u16string shippedFolder;
  std::u16string userFolder;
  int visible[kVisibleRoom] = {};
  int visibleCount = 0;
};

class iLangDB : public bDispatch,
                public IResolveLanguage,
                public IInitParser,
                public IDataChangeHost,
                public ILangChangeNotify,
                public ITextLanguage,
                public ITreeListDataW,
                public bHostDepends,
                public IResolveEnumLanguages {
 public:
  static constexpr const WCHAR *kMembers = u"Load,Save,FileName,Parser,Settings,LanguageFromText";

  explicit iLangDB(IUnknown *host);
  ~iLangDB() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bDispatch)

  // Script face
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  HRESULT ResolveLanguage(const WCHAR *name, LCID *lcid) override;
  HRESULT GetLanguageCount(ULONG *count) override;
  HRESULT GetLanguageLcid(ULONG index, LCID *lcid) override;
  HRESULT GetLanguageData(LCID lcid, IStream **stream, ILogFile *log) override;
  HRESULT CreateParser(LCID lcid, IUnknown *context, IParseTable **parser) override;
  HRESULT LanguageChanged(LANGID language) override;
  // ITextLanguage (textlang.cpp)
  HRESULT TextToLCID(const WCHAR *text, ULONG length, IMalloc *allocator, LCID **lcids, ULONG *count) override;
  // IHostDepends: a host that offers a profile brings its language list.
  HRESULT SetHost(IUnknown *host) override;

  // IDataChangeHost
  HRESULT Advise(IDataChangeClient *client) override;
  HRESULT Unadvise(IDataChangeClient *client) override;
  HRESULT Reserved() override { return S_OK; }

  // Tree-list face: read-only.
  HRESULT GetSize(int *columns, int *rows) override;
  HRESULT GetColumnTitle(unsigned column, const WCHAR **text) override;
  HRESULT GetText(unsigned column, unsigned item, const WCHAR **text) override;
  HRESULT SetText(unsigned, unsigned, const WCHAR *) override { return E_NOTIMPL; }
  HRESULT GetItemInfo(unsigned, unsigned, int *) override { return E_NOTIMPL; }
  HRESULT GetParent(unsigned, unsigned *) override { return E_NOTIMPL; }
  HRESULT GetTextColor(unsigned, unsigned, COLORREF *) override { return E_NOTIMPL; }
  HRESULT GetExtent(unsigned, unsigned, int[2]) override { return E_NOTIMPL; }
  HRESULT DrawCell(HDC, unsigned, unsigned, const RECT *) override { return E_NOTIMPL; }

  // Told by the settings pages (and a parse table handed a list file).
  void NotifyListChanged();
  void NotifyLanguageAdded(LCID lcid);

  CLangDB &List() { return list; }
  // State bits: the list came through the profile, the list was loaded from a file.
  enum : DWORD { kLoadedThroughProfile = 1, kLoadedFromFile = 2 };
  bool LoadedThroughProfile() const { return flags & kLoadedThroughProfile; }
  DWORD State() const { return flags; }
  // The list file into the database: on success the state takes kLoadedFromFile and the
  // views are told; on failure the bit is cleared. The list's load result.
  HRESULT LoadListFile(const WCHAR *path);
  // The list named by the profile; the state's kLoadedThroughProfile follows the outcome.
  bool LoadListThroughProfile(IProfileW *profile);
  // Another list file chosen over the owner: on success kLoadedThroughProfile is set and
  // the views are told, on failure the bit is cleared.
  bool OpenList(IProfileW *profile, HWND owner);
  // The list saved under a chosen name; the views are told after a save that succeeded.
  bool SaveListAs(IProfileW *profile, HWND owner);

 private:
  void Notify(const GUID &kind, const void *data, ULONG size);
  HRESULT MakeParser(VARIANT *result);
  HRESULT MakeSettings(VARIANT *result);
  // LoadFromProfile on the profile, remembering the outcome in the flags.
  void LoadThroughProfile(IProfileW *profile);
  void LoadThroughContext(IUnknown *context);

  CLangDB list;
  DWORD flags = 0;
  std::vector<IDataChangeClient *> clients;
};

// The folder "language" beside this module's file, where the default list lives.
std::u16string DefaultLanguageFolder();
// The language module's interface texts (column titles, log lines).
class bMultiLangModule;
bMultiLangModule &LanguageTexts();
