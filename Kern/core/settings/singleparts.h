// Parts of the single check dialog: the settings-tree node that stands for another object,
// the walker that counts checked entries, and the distinct texts of a result column.
#pragma once
#include <interfaces/node.h>
#include "objects/arr.h"
#include "objects/node.h"
#include "objects/strpool.h"
#include "objects/unk.h"

// A settings-tree node for another object: INode and IOptionalElement are its own (the
// element starts enabled, checked and available), every other interface is the target's,
// else the second object's.
class iSinglePlugInsNode final : public bUnk, public biNode, public biOptional {
 public:
  // Both may be null; each is held with one reference.
  iSinglePlugInsNode(IUnknown *target, IUnknown *second);

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }

  IUnknown *Target() const { return target; }

 private:
  ~iSinglePlugInsNode() override;

  IUnknown *target = nullptr;
  IUnknown *second = nullptr;
};

// Counts the walked nodes that have an IOptionalElement, and of them those whose element is
// both enabled and checked. Prunes nothing.
class CWalkAnythingChecked final : public bUnk, public INodeWalk {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }

  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *) override { return S_OK; }

  DWORD Checked() const { return checked; }
  DWORD Optional() const { return optional; }

 private:
  DWORD checked = 0;
  DWORD optional = 0;
};

// The distinct texts of the column over every row of the table object (its ITableDataW),
// pooled and sorted by text, into out; the number of texts. 0 for an object without the
// table interface or a column outside the table.
UINT DistinctColumnValues(IUnknown *table, int column, tStrPool<WCHAR> &pool, tArr<const WCHAR *> &out);
