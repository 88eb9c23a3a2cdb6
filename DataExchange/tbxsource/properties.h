// The descriptive properties of TBX terms: enumerators of field types and of one term's
// (type, text) pairs, the editable two-column table of a term's fields that writes back
// into the document, and the insertion of a new termNote.
#pragma once
#include <string>
#include <vector>
#include <interfaces/exchange.h>
#include <interfaces/tabledata.h>
#include <interfaces/xmldom.h>
#include "grid/tableview.h"
#include "datatable.h"
#include "walk.h"

// What the property objects need of the TBX exchange object: its document and its languages.
struct ITbxExchange : IUnknown {
  // The document with one more reference, or null.
  virtual IQVXmlDocument *Document() = 0;
  virtual const WCHAR *SourceLanguage() = 0;
  virtual const WCHAR *TargetLanguage() = 0;
};

// Names (field types); with an exchange object also the properties of a source and target term.
class iTBXPropertyENUM : public bUnk, public IPropertyENUM, public IPropertiesOfItem {
 public:
  explicit iTBXPropertyENUM(ITbxExchange *exchange = nullptr);
  ~iTBXPropertyENUM() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  void AddName(const WCHAR *name) { names.emplace_back(name ? name : u""); }
  // The field types a term table recorded for a language.
  void AddNamesOf(const iDataTable *table, const WCHAR *language);
  size_t NameCount() const { return names.size(); }

  // ---- IPropertyENUM: Next answers S_FALSE at the end ----
  HRESULT Reset() override;
  HRESULT Next() override;
  HRESULT GetCurrent(IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT GetByName(const WCHAR *name, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  // ---- IPropertiesOfItem ----
  HRESULT GetTermProperties(const WCHAR *sourceTerm, const WCHAR *targetTerm, IPropertyENUM **source,
                            IPropertyENUM **target) override;

 protected:
  // A copy from the caller's allocator, room for length + 2 characters.
  static HRESULT CopyOut(const WCHAR *text, size_t length, IMalloc *allocator, WCHAR **out, ULONG *outLength);

  ITbxExchange *exchange;
  IQVXmlDocument *document = nullptr;
  std::vector<std::u16string> names;
  size_t index = 0;
};

// The (type, text) pairs of one term in one language over a set of entries.
class iTBXPropertyENUMP : public iTBXPropertyENUM {
 public:
  iTBXPropertyENUMP(const WCHAR *language, const WCHAR *term, IQVXmlNode *const *entries, ULONG count);

  HRESULT Next() override;
  HRESULT GetCurrent(IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT GetByName(const WCHAR *name, IMalloc *allocator, WCHAR **text, ULONG *length) override;

  int PairCount() const { return pairs.Count(); }
  void AddPair(const std::u16string &type, const std::u16string &text);

 private:
  std::u16string language, term;
  tStrPool<WCHAR> pool;
  CDataProperties pairs;
};

// The pairs of a property table: only appended; a deleted row's pair stays unused.
class CPropValuePair {
 public:
  struct _PAIR {
    const WCHAR *type;
    const WCHAR *value;
  };
  int Append();
  // Grows to n pairs (one change).
  void Resize(int n);
  bool SetType(int i, const WCHAR *text) { return Set(items[size_t(i)].type, text); }
  bool SetValue(int i, const WCHAR *text) { return Set(items[size_t(i)].value, text); }
  const _PAIR &At(int i) const { return items[size_t(i)]; }
  int Count() const { return int(items.size()); }
  DWORD ChangeCount() const { return changes; }
  void Changed() { ++changes; }
  void Saved() { changes = 0; }

 private:
  bool Set(const WCHAR *&field, const WCHAR *text);
  DWORD changes = 0;
  tStrPool<WCHAR> pool;
  std::vector<_PAIR> items;
};

// The owner pane's sink: 1 a cell text changed, 2 the term changed, 3 a row was removed,
// 4 a row is about to be removed; the field types offered for the pane's language.
class vLanguageDataNotify {
 public:
  virtual void OnDataChanged(void *source, int code) = 0;
  virtual int GetPropertyNames(void *source, std::vector<std::u16string> &names) = 0;

 protected:
  ~vLanguageDataNotify() = default;
};

// The fields of one term as a two-column table (type, value).
class iTBXProperties : public bWalkTBX, public vTableView {
 public:
  static constexpr UINT kMenuTypeBase = 23, kMenuDelete = 1001, kMenuResource = 1001;
  iTBXProperties(HWND control, const WCHAR *language, const WCHAR *term, IQVXmlNode *const *entries, ULONG count);
  ~iTBXProperties() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  void SetOwner(void *pane, vLanguageDataNotify *sink) {
    owner = pane;
    this->sink = sink;
  }
  HRESULT OnEnter(IQVXmlNode *node, DWORD state) override;

  // ---- ITableDataW ----
  HRESULT GetSize(int *columns, int *rows) override;
  HRESULT SetSize(int columns, int rows) override;
  HRESULT SetText(int column, int row, const WCHAR *text) override;
  const WCHAR *GetText(int column, int row) override;
  HRESULT GetCellFlags(int column, int row, int *flags) override;
  const WCHAR *GetColumnTitle(int) override { return u""; }
  HRESULT GetColumnInfo(int column, int item, int *value) override;
  HRESULT DeleteRow(int row) override;
  HRESULT BeginEdit(int column, int row, const RECT *rect) override;

  // Writes the rows back into the document: deleted rows' elements removed, kept ones
  // rewritten, new typed rows inserted as termNote elements.
  HRESULT Save(IQVXmlDocument *document, IQVXmlNode *entry);
  DWORD ChangeCount() const { return pairs.ChangeCount(); }
  int RowCount() const { return int(rowOrder.size()); }

  // The type menu's items added to `popup` for a row: command 23 + i per offered type,
  // checked for the row's type, disabled for a type some pair already has.
  void AddTypeItems(HMENU popup, int row, const std::vector<std::u16string> &types) const;

 private:
  int PairOfRow(int row) const { return row >= 0 && row < int(rowOrder.size()) ? rowOrder[size_t(row)] : -1; }
  void Notify(int code) {
    if (sink) sink->OnDataChanged(owner, code);
  }
  void AddEmptyRow();

  std::vector<IQVXmlNode *> nodes;
  std::vector<int> rowOrder;
  std::u16string language, term;
  HWND control;
  CPropValuePair pairs;
  void *owner = nullptr;
  vLanguageDataNotify *sink = nullptr;
  DWORD match = 0;
  std::u16string scratch;
};

// Adds a termNote (type, text) to the term's tig in the entry, creating langSet, tig and
// term when missing. S_OK when added, else E_FAIL.
HRESULT InsertTermNote(IQVXmlDocument *document, IQVXmlNode *entry, const WCHAR *language, const WCHAR *term,
                       const WCHAR *type, const WCHAR *text);
