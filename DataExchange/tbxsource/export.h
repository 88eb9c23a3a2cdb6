// iTBXExport: writes any table of terms (ITableDataW) as a TBX file: langSet definitions per
// term column, descriptive-field columns, an optional entry identifier column; rows grouped
// into term entries. CXMLTag: the small element writer that produces the output.
#pragma once
#include <string>
#include <vector>
#include <interfaces/tabledata.h>
#include <win32/com.h>
#include "automation/dispatch.h"
#include "windows/proppage.h"

// One element being written. The first write error of the whole document is kept in the
// shared error word; every later part is still attempted so that the layout stays simple.
class CXMLTag {
 public:
  enum Encoding : int { kUtf16 = 1, kUtf8 = 2 };
  static constexpr DWORD kStartClosed = 1, kHasLines = 2;

  CXMLTag(ISequentialStream *stream, Encoding encoding, HRESULT *error, const WCHAR *name, WCHAR closing);
  CXMLTag(CXMLTag &parent, const WCHAR *name, WCHAR closing = u'/');
  CXMLTag(const CXMLTag &) = delete;
  CXMLTag &operator=(const CXMLTag &) = delete;
  virtual ~CXMLTag();
  virtual int OpenContent();

  void AddAttribute(const WCHAR *name, const WCHAR *value);
  CXMLTag &AddText(const WCHAR *text);

  // The text as written: the escaped form, with characters XML 1.0 forbids as U+FFFD.
  static std::u16string Escape(const WCHAR *text, bool attribute);

 protected:
  void WriteMarkup(const std::u16string &text);
  void WriteIndent();

  ISequentialStream *stream;
  WCHAR closing;
  std::u16string name;
  int level;
  DWORD flags = 0;
  std::string buffer;
  Encoding encoding;
  HRESULT *error;
};

// The XML declaration.
class CXMLTagInline : public CXMLTag {
 public:
  using CXMLTag::CXMLTag;
};

// The scripting face of a page: "DoModal" (optional parent window) shows it modally; 1 when
// that succeeded.
class iPropertyPageHost : public bDispatch {
 public:
  explicit iPropertyPageHost(IPropertyPage *page);
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

 protected:
  ~iPropertyPageHost() override;

 private:
  IPropertyPage *page;
};

class iTBXExport : public bDispatch, public biPropertyPage {
 public:
  static constexpr const WCHAR *kMembers = u"PropertyPage,DataSource,FileName,SaveTo,LangSet,TermID,Description";
  static constexpr DWORD kTermColumn = 1, kFieldColumn = 2, kIdColumn = 4;

  // utf8: UTF-8 output instead of UTF-16; guids: GUID identifiers instead of numbers.
  iTBXExport(bool utf8 = false, bool guids = false, DWORD firstNumber = 1);

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- the page (dialog 202): the model's definitions ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  // Valid with at least one langSet definition.
  HRESULT Validate() override;
  // The languages of the language box: (name, LCID), looked up once per process.
  static const std::vector<std::pair<std::u16string, LCID>> &Languages();

  // ---- the model ----
  void SetDataSource(ITableDataW *table);
  int AddLangSet(int column, LCID lcid);
  void RemoveLangSet(int column);
  int AddField(int langSetColumn, int column, const WCHAR *name);
  void RemoveField(int langSetColumn, int column);
  int SetIdColumn(int column);

  // The document into the stream; E_FAIL for no stream, else the first write error or S_OK.
  HRESULT WriteTbx(ISequentialStream *stream);
  // The document saved safely under the name (a missing file is created); the first
  // error of the save.
  HRESULT WriteTbxFile(const WCHAR *name);

  // ---- scripting ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  // The groups of the last export, each a list of row indexes.
  const std::vector<std::vector<int>> &Groups() const { return groups; }
  int ColumnCount() const { return int(columnFlags.size()); }
  DWORD ColumnFlags(int column) const { return columnFlags[size_t(column)]; }
  int IdColumn() const { return idColumn; }
  const std::u16string &FileName() const { return fileName; }

 protected:
  ~iTBXExport() override;

 private:
  struct Field {
    int column;
    std::u16string name;
    bool named;
  };
  struct LangSet {
    LCID lcid;
    int column;
    std::vector<Field> fields;
  };

  static MessageMap map_;
  static MessageMapEntry entries_[9];
  void OnColumnChosen(WPARAM *, LPARAM *lParam);
  void OnLanguageChosen(WPARAM *, LPARAM *lParam);
  void OnIdChosen(WPARAM *, LPARAM *lParam);
  void OnLangSetChosen(WPARAM *, LPARAM *lParam);
  void OnFieldChosen(WPARAM *, LPARAM *lParam);
  void OnAddLangSet(WPARAM *, LPARAM *);
  void OnRemoveLangSet(WPARAM *, LPARAM *);
  void OnAddField(WPARAM *, LPARAM *);
  void OnRemoveField(WPARAM *, LPARAM *);
  int Selected(int control);
  void FillLanguages();
  void FillColumns(int select);
  void FillIds(int select);
  void FillLangSets(int select);
  void FillFields(int langSetColumn, int select);
  void Refresh(int select);
  void UpdateStates();
  const LangSet *DefinitionOf(int column) const;

  HRESULT Member(int member, WORD flags, DISPPARAMS *params, VARIANT *result);
  int ColumnArgument(UINT index, DISPPARAMS *params);
  const WCHAR *Cell(int column, int row);
  int RowCount();
  void PrepareGroups();
  std::vector<int> DistinctRows(const LangSet &definition, const std::vector<int> &group);
  std::u16string EntryId(const std::vector<int> &group);
  std::u16string LanguageCode(const LangSet &definition);

  ITableDataW *source = nullptr;
  std::u16string fileName;
  std::vector<DWORD> columnFlags;
  int idColumn = -1;
  std::vector<LangSet> langSets;
  std::vector<std::vector<int>> groups;
  bool utf8;
  bool guids;
  DWORD firstNumber;
  DWORD counter = 1;
};
