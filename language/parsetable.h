// iParseTable: the language object. Class words, locale values of the language's
// definition file over the platform's locale data, word-list and typography tables.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include <interfaces/errorlist.h>
#include <interfaces/language.h>
#include <interfaces/xmldom.h>
#include "automation/dispatch.h"
#include "classify.h"
#include "objects/hostdepends.h"
#include "objects/strpool.h"
#include "objects/unk.h"
#include "regex/rexsupport.h"

class iParseTable_TableData;
class iParseTable_PageGeneral;
class iLocaleInfo;
class iLangDB;

class iParseTable : public bDispatch,
                    public IParseTable,
                    public IParseTableExtraData,
                    public IParserTransform,
                    public IParserCharacterInfo,
                    public IParserStatistic,
                    public IRegexParser,
                    public IParserDelta,
                    public bHostDepends {
 public:
  static constexpr int kTableCount = 15;
  static constexpr const WCHAR *kMembers = u"LocaleInfo,Load,Save,IsAlpha";

  // database: the language database that made the object (held), or null.
  iParseTable(IUnknown *database, IUnknown *host);
  ~iParseTable() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bDispatch)

  // Script face
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  // IParseTable
  HRESULT ClassifyText(const WCHAR *text, int length, IMalloc *allocator, DWORD **classWords, ULONG *count) override;
  HRESULT GetLocaleInfo(DWORD lctype, WCHAR *buffer, ULONG *size) override;
  HRESULT GetLocaleInt(DWORD lctype, DWORD *value) override;
  HRESULT GetTableBlob(DWORD lctype, BYTE *bytes, ULONG *size) override;
  HRESULT QueryTable(DWORD tableId, REFIID riid, void **object) override;
  HRESULT ToUpper(WCHAR *text, ULONG count) override;
  HRESULT ToLower(WCHAR *text, ULONG count) override;
  HRESULT GetWordCount(ULONG *count) override;
  // IParseTableExtraData
  HRESULT GetExtraText(const WCHAR *name, WCHAR *buffer, ULONG *size) override;
  HRESULT GetExtraData(const WCHAR *name, BYTE *bytes, ULONG *size) override;
  // IParserTransform
  HRESULT Transform(PARSER_TRANSFORM *request, IMalloc *allocator, WCHAR **text, DWORD **positions,
                    ULONG *count) override;
  // IParserCharacterInfo
  HRESULT GetStringType(DWORD infoType, const WCHAR *text, int count, WORD *types) override;
  HRESULT GetCharInfo(DWORD character, DWORD kind, void *buffer, ULONG *size) override;
  HRESULT GetJoinSeparator(DWORD first, DWORD second, WCHAR *buffer, ULONG *size) override;
  // IParserStatistic
  HRESULT ResetWordCount(DWORD flag) override;
  HRESULT Reserved() override { return E_NOTIMPL; }
  // IRegexParser (regex/rexcode.cpp): the engine; the language reaches it only through
  // the class words the caller passes.
  HRESULT Compile(const WCHAR *pattern, IRegexCode **code, REGEX_ERROR *error) override;
  HRESULT Find(IRegexCode *code, const WCHAR *text, const DWORD *classWords, ULONG length, ULONG start,
               ULONG *matchStart, ULONG *matchEnd) override;
  // IParserDelta (parsetable_delta.cpp)
  HRESULT Compare(DWORD mode, const WCHAR *text1, int length1, const WCHAR *text2, int length2, IMalloc *allocator,
                  DELTA_ITEM **items, ULONG *count) override;
  // IHostDepends
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;

  // Lifecycle operations of the module.
  void Reset();
  // Binds the object to a language: the values cleared, the LCID kept, the definition
  // from the source's IInitParser with a log entry either way (and, with the option to
  // report undefined languages on, one finding in the error list when the source does not
  // serve the LCID); the character classes applied in both cases.
  void SetLanguage(IErrorList *errors, IUnknown *source, LCID lcid);
  void InitForLanguage(IUnknown *source, LCID lcid) { SetLanguage(nullptr, source, lcid); }
  // The language's settings from a stream (the selection page loads a row with it): 0 on
  // success, 1 without stream or document or when the document cannot be read.
  int LoadSettingsStream(IStream *stream) { return Load(stream); }
  // The option to report an LCID the language database cannot serve as a finding.
  void SetReportUndefined(bool on) { reportUndefined = on; }
  bool ReportUndefined() const { return reportUndefined; }
  // 0 on success, 1 without stream or document or when the document cannot be read.
  int Load(IStream *stream);
  int Save(IStream *stream);
  void BuildCharTable();
  void SortLocaleValues();
  void WriteBackTables();
  HRESULT SetLanguageNames(LCID lcid, const WCHAR *shortName, const WCHAR *name);
  void AddLocaleValue(DWORD lctype, const WCHAR *text, int length);
  HRESULT SetExtra(int type, const WCHAR *name, const WCHAR *text, int length);
  // Word lists whose element names a file are read from and written to this folder.
  int SetWordListFolder(const WCHAR *folder);
  iParseTable_TableData *GetTable(DWORD tableId);
  HRESULT FindLocaleElement(DWORD lctype, IQVXmlNode **element, bool create);
  // The full path of a word-list file inside the word-list folder; false for names
  // that would leave it (absolute, or with a ".." part) and without a folder.
  bool WordListPath(const std::u16string &name, std::u16string &path) const;

  // ---- the settings store of the language pages (parsetable_store.cpp) ----
  // The setting as the language's own look-up gives it, of any length: S_OK with the
  // text, the look-up's failure otherwise.
  HRESULT GetValueText(DWORD lctype, std::u16string &text);
  // The short name for QVLT_SHORTNAME; otherwise the key's Locale element (made when
  // missing) gets the text and the cache takes it. E_FAIL without an element.
  HRESULT SetValueText(DWORD lctype, const WCHAR *text, int length);
  // The element's text becomes the bytes in upper-case hexadecimal; the cache is left.
  HRESULT SetValueBinary(DWORD lctype, const BYTE *bytes, ULONG length);
  // The cached text of the key replaced, or inserted at its sorted place.
  void CacheValue(DWORD lctype, const WCHAR *text, int length);
  // The table loads itself from the child "table" of the key's Locale element.
  HRESULT LoadSettingTable(DWORD lctype, iParseTable_TableData *table);
  // The language list file into the language database; its "loaded from a file" state
  // follows the outcome.
  HRESULT LoadLanguageDatabase(const WCHAR *path);
  // The short name when it is set, else "LL-CC" from the abbreviated language and
  // country names; its length, 0 (empty buffer) when neither can be read.
  int GetShortCode(WCHAR *buffer, int capacity);
  const WCHAR *ShortName() const { return shortName; }
  // Whether the language holds a value of the key (read or written).
  bool HoldsValue(DWORD lctype) const { return FindLocaleValue(lctype) != nullptr; }

  // ---- the services of the language settings dialog (parsetable_settings.cpp) ----
  // The root of the page tree: the selection page, made on the first request and kept,
  // with the LCID it shows first. E_POINTER, E_OUTOFMEMORY.
  HRESULT GetSettingsPages(LCID selection, INode **node);
  // The selection page's current row, -1 without the page.
  int GetSelectedLanguage() const;
  // The rows of the language database: 0, the empty text and 0 without one.
  ULONG GetLanguageCount() const;
  std::u16string GetLanguageName(int row) const;
  LCID GetLanguageLcid(int row) const;
  // Replaces the language database (counted) and hands it to the selection page.
  void SetLanguageDatabase(IUnknown *given);
  // The selection page makes a row current (storing the one it leaves); -1 without it.
  int SelectLanguageIndex(int row, bool force = false);
  int SelectLanguageLcid(LCID lcid);
  // A new language: the settings document replaced by an empty one, the LCID set with
  // empty names.
  void ResetToEmptyDocument(LCID lcid);
  iLangDB *LanguageDatabase() const;
  iParseTable_PageGeneral *SelectionPage() const { return selectionPage; }

  LCID Lcid() const { return lcid; }
  IQVXmlDocument *Document() const { return doc; }
  const CCharTable &CharTable() const { return chars; }
  // The compile support of the language: collected syntax errors, named-set provider.
  CRegEx &RegexSupport() { return regexSupport; }

 private:
  void ReadSettings();
  void ReleaseTables();
  void ReleaseSelectionPage();
  bool EnsureDocument();
  // The stored value of an LCTYPE (first of equal ones), or null.
  const WCHAR *FindLocaleValue(DWORD lctype) const;
  // Day and month names from the word lists; S_FALSE when the table has no such cell.
  HRESULT NameFromTables(DWORD lctype, WCHAR *buffer, ULONG *size);
  HRESULT ReadExtra(const WCHAR *name, int *type, std::u16string &text);
  void LogLine(ILogFile *log, bool failed);
  void AddUndefinedFinding(IErrorList *errors);
  HRESULT ScriptLocaleInfo(VARIANT *result);
  HRESULT ScriptLoad(DISPPARAMS *params, VARIANT *result);

  LCID lcid = 0;
  bool reportUndefined = false;
  tStrPool<WCHAR> pool;
  std::u16string wordListFolder;
  std::vector<DWORD> localeTypes;
  std::vector<const WCHAR *> localeTexts;
  ULONG wordCount = 0;
  const WCHAR *shortName;
  const WCHAR *languageName;
  iParseTable_TableData *tables[kTableCount] = {};
  IUnknown *database = nullptr;
  iParseTable_PageGeneral *selectionPage = nullptr;
  IQVXmlDocument *doc = nullptr;
  iLocaleInfo *localeInfo = nullptr;
  CCharTable chars;
  CRegEx regexSupport;
};

// Cuts a locale-information object loose from its parse table and releases it.
void DetachLocaleInfo(iLocaleInfo *info);

// Copies text with a closing U+0000 when it fits (size = its length), else
// TYPE_E_BUFFERTOOSMALL with size unchanged.
HRESULT CopyOutText(const WCHAR *text, size_t length, WCHAR *buffer, ULONG *size);
// Two hexadecimal characters per byte (the class library's HexToBytes), at most capacity
// bytes; the bytes written.
ULONG HexToBytesOf(const std::u16string &text, BYTE *bytes, ULONG capacity);
