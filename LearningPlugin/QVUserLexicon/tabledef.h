// iTableFieldDefinition: the fields of the open user book as a tree (the sides "Source"
// and "Target" as groups with their fields, other fields on their own), written as XML
// beside the book; iFieldItem, one node of it.
#pragma once
#include <string>
#include <vector>
#include <interfaces/learning.h>
#include <interfaces/node.h>
#include <interfaces/xmldom.h>
#include "objects/unk.h"
#include "objects/nodenone.h"

class iQVUserLexiconPlugIn;
class iTableFieldDefinition;

QV_DEFINE_GUID(IID_iFieldItem, 0x96CF59B0, 0xA4F1, 0xF425, 0x99, 0x4C, 0x96, 0x43, 0xD2, 0xBF, 0xC1, 0xB7);

// "CaseSource"/"CaseTarget" show as "Case sensitive", "SegmentSource"/"SegmentTarget" as
// "Segment", every other field as its name.
const WCHAR *FieldDisplayName(const WCHAR *name);

class iFieldItem : public bUnk, public IFieldDefinitionNode, public tNodeNone<> {
 public:
  enum : DWORD { kOwnField = 0x1, kSideField = 0x2 };  // neither: a side group
  iFieldItem(iTableFieldDefinition *definition, const std::u16string &name, int column, DWORD flags);
  ~iFieldItem() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  HRESULT GetName(IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT GetDisplayName(IMalloc *allocator, WCHAR **text, ULONG *length) override;

  HRESULT Walk(INodeWalk *walker) override;

  const std::u16string &Name() const { return name; }
  const std::u16string &Display() const { return display; }
  const std::u16string &Language() const { return language; }
  int Column() const { return column; }
  LCID Lcid() const { return lcid; }
  DWORD Flags() const { return flags; }
  iFieldItem *Next() const { return next; }
  iFieldItem *FirstChild() const { return firstChild; }
  // Appends a child (taking the reference) unless one of the same name exists.
  bool AddLastChild(iFieldItem *child);
  void SetNext(iFieldItem *item) { next = item; }
  void ClearDefinition();

 private:
  iTableFieldDefinition *definition;
  iFieldItem *next = nullptr;
  iFieldItem *firstChild = nullptr;
  std::u16string name, display, language;
  int column;
  LCID lcid = 0;
  DWORD flags;
};

class iTableFieldDefinition : public bUnk, public ITableFieldDefinition, public tNodeNone<> {
 public:
  explicit iTableFieldDefinition(iQVUserLexiconPlugIn *plugIn) : plugIn(plugIn) {}
  ~iTableFieldDefinition() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Reserved() override { return E_NOTIMPL; }

  // Every top-level item in order, up to the first that fails; S_OK.
  HRESULT Walk(INodeWalk *walker) override;

  void ClearPlugIn() { plugIn = nullptr; }
  // The tree for the book's definition file (the book path and ".tabledef").
  HRESULT Refresh();
  // Nothing when the path is the stored one (ignoring case); else the tree built afresh
  // from the open table's columns (the file itself is never read).
  HRESULT LoadFrom(const std::u16string &path);
  // The tree as XML into the definition file, saved safely.
  HRESULT Save();
  // The tree as XML into a new document.
  HRESULT WriteTo(IQVXmlDocument *document);

  const std::u16string &Path() const { return path; }
  iFieldItem *FirstItem() const { return first; }
  const std::vector<std::u16string> &Fields() const { return fields; }
  ULONG ChangeCount() const { return changes; }
  void CountChange() { ++changes; }

 private:
  void ReleaseItems();
  void BuildFromColumns();
  iFieldItem *TopLevel(const std::u16string &name) const;

  iQVUserLexiconPlugIn *plugIn;
  ULONG changes = 0;
  std::u16string path;
  std::vector<std::u16string> fields;
  iFieldItem *first = nullptr;
};
