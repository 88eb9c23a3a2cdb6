// Term editing inside a concept document: the property table of one term (iPropertiesOfTerm,
// the descriptions of the term as a two-column grid), its placeholder row (iDummyNode), the
// walkers that delete a description, delete term groups and rename a term, and the pane of
// one language of the concept editor (CEditLanguageData) with its index-table changes.
#pragma once
#include <string>
#include <vector>

#include <interfaces/tabledata.h>
#include <interfaces/xmldom.h>
#include <win32/menu.h>

#include "automation/dispatch.h"
#include "objects/alloc.h"
#include "objects/unk.h"
#include "concept.h"
#include "tables.h"
#include "grid/tableview.h"
#include "objects/nodenone.h"

// The placeholder row of a property table: a description not yet in the document.
QV_DEFINE_GUID(IID_iDummyNode, 0x73311E25, 0x205C, 0x478C, 0xA4, 0x70, 0xCB, 0xE0, 0xD5, 0x4D, 0x8B, 0xDC);

enum : UINT {
  MENU_TERM_FIELDS = 300,  // the field menu of a property row
  CMD_DELETE_FIELD = 301,
  CMD_FIRST_FIELD = 310,   // + the field's position in the termbase's field list
};

class iPropertiesOfTerm;

// What a property table tells its pane after it removed a row.
struct IPropertiesChanged {
  virtual HRESULT PropertiesChanged(iPropertiesOfTerm *table) = 0;

 protected:
  ~IPropertiesChanged() = default;
};

class iDummyNode final : public bUnk, public tNodeNone<IQVXmlNode> {
 public:
  iDummyNode() = default;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- IQVXmlNode: the text and the "type" attribute ----
  HRESULT GetName(WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetText(IMalloc *heap, WCHAR **text, ULONG *length) override;
  HRESULT SetText(const WCHAR *text, int length) override;
  HRESULT GetAttribute(const WCHAR *name, IMalloc *heap, WCHAR **value, ULONG *length) override;
  HRESULT SetAttribute(const WCHAR *name, const WCHAR *value, int length) override;

  const std::u16string &Type() const { return type; }
  const std::u16string &Text() const { return text; }

 private:
  std::u16string name, type, text;
};

// The description group that holds one description node, taken from its term group.
class iWalkDeleteDescription final : public bUnk, public INodeWalk {
 public:
  explicit iWalkDeleteDescription(IQVXmlNode *target);
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *node) override;
  // 1 when the group was removed (after a walk that found the target), else the last result.
  int Remove(IQVXmlDocument *document);

 private:
  ~iWalkDeleteDescription() override;
  IUnknown *target;  // identity of the description node
  IQVXmlNode *parent = nullptr, *grandparent = nullptr;
  int state = 0;
  int result = 0;
};

// The term groups of a language group whose term is the text (case-sensitive).
class iWalkDeleteTermEntry final : public bUnk, public INodeWalk {
 public:
  explicit iWalkDeleteTermEntry(std::u16string term);
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *node) override;
  // Removes every collected term group; true when there was no language group or every
  // removal succeeded.
  bool RemoveAll(IQVXmlDocument *document);
  size_t Count() const { return groups.size(); }

 private:
  ~iWalkDeleteTermEntry() override;
  std::u16string term;
  iMallocHeap *heap;
  IQVXmlNode *languageGroup = nullptr;
  std::vector<IQVXmlNode *> groups;
  int state = 0;
};

// Every term of a language group with the old text gets the new one.
class iWalkModifyTermEntry final : public bUnk, public INodeWalk {
 public:
  iWalkModifyTermEntry(std::u16string oldTerm, std::u16string newTerm);
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *node) override;
  int Renamed() const { return renamed; }

 private:
  ~iWalkModifyTermEntry() override;
  std::u16string oldTerm, newTerm;
  iMallocHeap *heap;
  int state = 0;
  int renamed = 0;
};

// The descriptions of one term of a concept document as rows of a two-column grid: field name
// ("type" of the d element) and value (its text).
class iPropertiesOfTerm final : public bDispatch, public vTableView, public ITableDataNotify, public INodeWalk {
 public:
  iPropertiesOfTerm(const WCHAR *language, const WCHAR *code, const WCHAR *term, iTableFactory *factory,
                    CSharedStrPool *pool, IQVXmlDocument *document, IPropertiesChanged *listener);
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- ITableDataW ----
  HRESULT GetSize(int *columns, int *rows) override;
  HRESULT SetSize(int columns, int rows) override;
  HRESULT SetText(int column, int row, const WCHAR *text) override;
  const WCHAR *GetText(int column, int row) override;
  HRESULT GetCellFlags(int column, int row, int *flags) override;
  const WCHAR *GetColumnTitle(int) override { return u""; }
  HRESULT GetColumnInfo(int column, int kind, int *value) override;
  HRESULT DeleteRow(int row) override;
  HRESULT BeginEdit(int column, int row, const RECT *rect) override;
  // ---- ITableDataNotify: none ----
  HRESULT OnSelectCell(int, int) override { return E_NOTIMPL; }
  HRESULT OnUnselect(int, int) override { return E_NOTIMPL; }
  HRESULT OnSelectionChanged(const unsigned *, const unsigned *, unsigned) override { return E_NOTIMPL; }
  HRESULT OnMouse(int, int, unsigned) override { return E_NOTIMPL; }
  HRESULT OnDoubleClick(int, int) override { return E_NOTIMPL; }
  HRESULT ReservedNotify() override { return E_NOTIMPL; }
  // ---- INodeWalk: the walk that finds the groups and rows ----
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *node) override;

  HRESULT AddRow(const WCHAR *type, const WCHAR *value);
  HRESULT CreateDescription(const WCHAR *type, const WCHAR *value, IQVXmlNode **d);
  HRESULT SetDescriptionType(int row, const WCHAR *text);
  HRESULT SetDescriptionValue(int row, const WCHAR *text);
  void DeleteDescription(int row);
  HRESULT CreateLanguageGroup(const WCHAR *language, const WCHAR *code);
  HRESULT CreateTermGroup(const WCHAR *term);
  HRESULT DeleteTermGroups(const WCHAR *term);
  HRESULT ModifyTerm(const WCHAR *oldTerm, const WCHAR *newTerm);
  // The popup of menu 300 with a separator and one item per field of the termbase (command
  // CMD_FIRST_FIELD + position, checked when it is the row's type); null when the menu cannot be
  // loaded. The caller destroys the menu returned in `owner`.
  HMENU FieldMenu(int row, HMENU *owner, std::vector<std::u16string> &fields);
  // What a command of the field menu does to the row.
  void RunFieldCommand(int row, UINT command, const std::vector<std::u16string> &fields);

  void SetListener(IPropertiesChanged *to) { listener = to; }
  void SetWindow(HWND to) { window = to; }
  bool HasLanguageGroup() const { return languageGroup != nullptr; }
  bool HasTermGroup() const { return termGroup != nullptr; }
  int Changes() const { return changes; }
  LONG HighestId() const { return highestId; }
  int RowCount() const { return int(rows.size()); }
  IQVXmlDocument *Document() const { return document; }
  // Releases the rows, the document and the pool (before the table is let go).
  void Drop();

 private:
  ~iPropertiesOfTerm() override;
  const WCHAR *Pooled(const WCHAR *text, int n = -1);
  const WCHAR *PooledOf(IQVXmlNode *node, bool type);
  static bool IsPlaceholder(IQVXmlNode *node, iDummyNode **out = nullptr);
  void ReadId(IQVXmlNode *node);
  HRESULT NewGroup(const WCHAR *name, IQVXmlNode *parent, IQVXmlNode **out);
  void Hold(IQVXmlNode *&slot, IQVXmlNode *node);

  IQVXmlDocument *document;
  IPropertiesChanged *listener;
  CSharedStrPool *pool;
  iTableFactory *factory;
  iMallocHeap *heap;
  HWND window = nullptr;
  int changes = 0;
  const WCHAR *language, *code, *term;
  IQVXmlNode *conceptGroup = nullptr, *languageGroup = nullptr, *termGroup = nullptr;
  std::vector<IQVXmlNode *> rows;
  LONG highestId = 0;
  int state = 0;
  IQVXmlNode *candidateConcept = nullptr, *candidateLanguage = nullptr, *candidateTerm = nullptr;
};

// One language pane of the concept editor: its language, its terms and the property table of
// the selected term.
class CEditLanguageData final : public IPropertiesChanged {
 public:
  explicit CEditLanguageData(void *editor, CSharedStrPool *pool);
  CEditLanguageData(const CEditLanguageData &) = delete;
  CEditLanguageData &operator=(const CEditLanguageData &) = delete;
  ~CEditLanguageData();

  const std::u16string &SetLanguage(const WCHAR *language, const WCHAR *code);
  const std::u16string &SetTerm(const WCHAR *term);
  int FindTerm(const WCHAR *term) const;
  int SelectTerm(const WCHAR *term, iTableFactory *factory, IQVXmlDocument *document);
  int NewTerm(const WCHAR *term, LONG *conceptId, iTableFactory *factory);
  int AddTerm(const WCHAR *term, LONG *conceptId, iTableFactory *factory, IQVXmlDocument *document);
  int DeleteTerm(const WCHAR *term, LONG conceptId, iTableFactory *factory);
  int RenameTerm(const WCHAR *newTerm, LONG conceptId, iTableFactory *factory);
  void ClearTable();
  HRESULT PropertiesChanged(iPropertiesOfTerm *table) override;

  // The grid control the pane's table is shown in (a reference is held; null for none).
  void SetGridControl(ITableEdit *control);
  // The terms of the concept in the pane's language (SelectTermItems); the rows stored.
  ULONG LoadTerms(iTableFactory *factory, LONG conceptId);
  CTermIDItems &Terms() { return *terms; }
  ITableEdit *Grid() const { return grid; }
  iPropertiesOfTerm *Table() const { return table; }
  int CurrentIndex() const { return current; }
  const std::u16string &Term() const { return term; }
  const std::u16string &Language() const { return language; }
  const std::u16string &Code() const { return code; }
  int Changes() const { return changes; }

 private:
  bool MakeTable(iTableFactory *factory, IQVXmlDocument *document);
  void DropTable();
  void ShowTable();
  // After an index statement failed behind a document change: the document as it was saved
  // before the change, and no table over the nodes it no longer has.
  void RestoreDocument(IQVXmlDocument *document, const std::u16string &saved);

  void *editor;
  ITableEdit *grid = nullptr;
  CTermIDItems *terms;
  iPropertiesOfTerm *table = nullptr;
  CSharedStrPool *pool;
  int current = -1;
  std::u16string term, language, code;
  int changes = 0;
};
