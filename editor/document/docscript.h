// The document as scripts see it: load and save files, read segment texts, replace
// targets as undoable replacements, backups on or off; `new` makes an empty document.
#pragma once
#include "automation/tabledispatch.h"

class iDocument;

// The document's script part: its references and interfaces are the document's.
class CDocumentScript final : public bTableDispatch {
 public:
  explicit CDocumentScript(iDocument *document);

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // `new` on the document: a new empty document sharing the import-filter modules.
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  HRESULT Load(DISPPARAMS *params, VARIANT *result);
  HRESULT Save(DISPPARAMS *params, VARIANT *result);
  HRESULT SaveAll(DISPPARAMS *params, VARIANT *result);
  HRESULT FileName(DISPPARAMS *params, VARIANT *result);
  HRESULT TempSave(DISPPARAMS *params, VARIANT *result);
  HRESULT EnumSource(DISPPARAMS *params, VARIANT *result);
  HRESULT EnumTarget(DISPPARAMS *params, VARIANT *result);
  HRESULT ReplaceTarget(DISPPARAMS *params, VARIANT *result);
  HRESULT GetFileCount(DISPPARAMS *params, VARIANT *result);
  HRESULT GetMakeBackups(DISPPARAMS *params, VARIANT *result);
  HRESULT PutMakeBackups(DISPPARAMS *params, VARIANT *result);
  HRESULT GetSegmentCount(DISPPARAMS *params, VARIANT *result);
  HRESULT ReadOnly(DISPPARAMS *params, VARIANT *result);

 private:
  HRESULT Enum(DISPPARAMS *params, VARIANT *result, bool target);
  iDocument *document;  // the owner: no reference
};
