// Parts of the single check dialog: the settings-tree node that stands for another object,
// the walker that counts checked entries, the distinct texts of a result column and the
// chooser page of the single checks.
#pragma once
#include <interfaces/node.h>
#include "objects/arr.h"
#include "objects/node.h"
#include "objects/strpool.h"
#include "objects/unk.h"
#include "settings/pagecheck.h"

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

QV_DEFINE_GUID(CLSID_PageCheckSingle, 0xF95E05E1, 0x7E79, 0x45F2, 0x99, 0x65, 0xF6, 0xB5, 0xC0, 0x63, 0x7A, 0x5A);

// The chooser page of the single check dialog: the single checks below its plug-in root in
// a list with one choice at a time. Valid once a check besides the root is checked.
class iPageCheckSingle final : public bUnk, public biPageCheckPlugins {
 public:
  enum : UINT { kTemplate = 12001, kTitle = 1201 };

  iPageCheckSingle() = default;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  HRESULT GetClassID(CLSID *clsid) override;
  // The base's information with the title "Single check" and its help context.
  HRESULT GetPageInfo(PROPPAGEINFO *info) override;
  // S_FALSE without a plug-in root or when no check besides the root is checked.
  HRESULT Validate() override;

  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *, int) override { return 0; }
  // The check list, with details when the user mode is above 0.
  void FillControls(HWND page) override;
  void ReadControls(HWND) override {}
  int UsesSingleChoice() override { return 1; }
  void OnInitDialog() override;

  DWORD SingleUserMode() const { return singleUserMode; }

 private:
  DWORD singleUserMode = 0;
};
