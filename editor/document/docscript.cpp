// The document's script part.
#include "document/docscript.h"

#include <string>
#include <vector>
#include "automation/dispargs.h"
#include "document/document.h"

namespace {
// Offers the document to scripts by name: the two tables below tie each name to a handler, and the
// base class is given both. Handlers read their arguments from the call's parameters, pass the
// work to the owning document and put the answer into the result variant. Wrong arguments mostly
// give a plain answer (0, null or no value) instead of a failed call. The object keeps no state
// but the document pointer.
DISP_METHOD_ROW kMethods[] = {
    {u"Load", DispHandler(&CDocumentScript::Load)},
    {u"Save", DispHandler(&CDocumentScript::Save)},
    {u"SaveAll", DispHandler(&CDocumentScript::SaveAll)},
    {u"FileName", DispHandler(&CDocumentScript::FileName)},
    {u"TempSave", DispHandler(&CDocumentScript::TempSave)},
    {u"EnumSource", DispHandler(&CDocumentScript::EnumSource)},
    {u"EnumTarget", DispHandler(&CDocumentScript::EnumTarget)},
    {u"ReplaceTarget", DispHandler(&CDocumentScript::ReplaceTarget)},
};
// Each row has the handler for writing first, then the one for reading; ReadOnly fills the write
// place of the two counts.
DISP_PROPERTY_ROW kProperties[] = {
    {u"FileCount", DispHandler(&CDocumentScript::ReadOnly), DispHandler(&CDocumentScript::GetFileCount)},
    {u"MakeBackups", DispHandler(&CDocumentScript::PutMakeBackups), DispHandler(&CDocumentScript::GetMakeBackups)},
    {u"SegmentCount", DispHandler(&CDocumentScript::ReadOnly), DispHandler(&CDocumentScript::GetSegmentCount)},
};

// Missing parameters count as no arguments, so callers need no null check of their own.
UINT ArgCount(DISPPARAMS *params) { return params ? params->cArgs : 0; }

// The script's string arguments from the first on; false when one is not a string.
bool StringArgs(DISPPARAMS *params, std::vector<std::u16string> &out) {
  // No arguments give true and an empty list. When false comes back, strings read before the bad
  // one are still in the list, so callers must drop it.
  for (UINT i = 0; i < ArgCount(params); ++i) {
    std::u16string text;
    if (!GetDispArgString(i, params, text)) return false;
    out.push_back(std::move(text));
  }
  return true;
}

// An index out of range or a missing text reaches the script as null, not as an error.
HRESULT SetNull(VARIANT *result) {
  if (result) result->vt = VT_NULL;
  return S_OK;
}
}  // namespace

// The tables are passed with their row counts, so a new row needs no other change here.
CDocumentScript::CDocumentScript(iDocument *document)
    : bTableDispatch(kMethods, sizeof kMethods / sizeof kMethods[0], kProperties,
                     sizeof kProperties / sizeof kProperties[0]),
      document(document) {}

// Identity and lifetime are the document's: a script holding this object holds the document, and
// no second count exists here that could disagree.
HRESULT CDocumentScript::QueryInterface(REFIID riid, void **ppv) {
  return document->QueryInterface(riid, ppv);
}
ULONG CDocumentScript::AddRef() { return document->AddRef(); }
ULONG CDocumentScript::Release() { return document->Release(); }

HRESULT CDocumentScript::Construct(DISPPARAMS *, VARIANT *result) {
  if (!result) return E_POINTER;
  iDocument *fresh = nullptr;
  if (FAILED(CreateDocument(&fresh, document->Modules())) || !fresh) return E_OUTOFMEMORY;
  IDispatch *dispatch = nullptr;
  fresh->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch));
  // The query took its own reference, so the one from creation goes back here; if the query
  // failed, this gives up the new document and the pointer stays null.
  fresh->Release();
  VariantSetDispatch(result, dispatch);
  if (dispatch) dispatch->Release();
  return S_OK;
}

HRESULT CDocumentScript::Load(DISPPARAMS *params, VARIANT *result) {
  std::vector<std::u16string> paths;
  if (!StringArgs(params, paths)) return VariantSetInt(result, 0);
  std::vector<const WCHAR *> sources;
  // These pointers lead into the strings of paths, which must stay unchanged until LoadFiles
  // returns.
  for (const std::u16string &path : paths) sources.push_back(path.c_str());
  int failed = document->LoadFiles(sources.data(), static_cast<UINT>(sources.size()), nullptr, 0);
  // All or nothing: three paths give 3 when no load failed, and 0 when even one did.
  return VariantSetInt(result, failed == 0 ? static_cast<INT>(paths.size()) : 0);
}

HRESULT CDocumentScript::Save(DISPPARAMS *params, VARIANT *result) {
  std::vector<std::u16string> paths;
  if (!StringArgs(params, paths)) return VariantSetInt(result, 0);
  // Paths that name no loaded file are left out.
  std::vector<UINT> indexes;
  // The comparison is exact, including case and slash direction, so a script must spell a path as
  // FileName returns it.
  for (const std::u16string &path : paths)
    for (UINT i = 0; i < document->FileCount(); ++i)
      if (document->File(i).source == path) {
        // A path given twice adds its index twice; the document's Save skips the repeat.
        indexes.push_back(i);
        break;
      }
  // With no match the count is 0, and Save then accepts even a null index pointer.
  HRESULT hr = document->Save(indexes.data(), static_cast<UINT>(indexes.size()));
  return VariantSetInt(result, hr == S_OK ? static_cast<INT>(paths.size()) : 0);
}

HRESULT CDocumentScript::SaveAll(DISPPARAMS *, VARIANT *result) {
  HRESULT hr = document->SaveAll();
  // The count covers all files, also those whose filter cannot write and which the save left
  // alone. One failed output file turns the answer into 0, though others may have been written.
  return VariantSetInt(result, hr == S_OK ? static_cast<INT>(document->FileCount()) : 0);
}

HRESULT CDocumentScript::FileName(DISPPARAMS *params, VARIANT *result) {
  const INT index = GetDispArgInt(0, params, 0);
  if (index < 0 || static_cast<UINT>(index) >= document->FileCount()) return S_OK;  // no value
  return VariantSetString(result, document->File(static_cast<UINT>(index)).source.c_str());
}

HRESULT CDocumentScript::TempSave(DISPPARAMS *params, VARIANT *result) {
  std::u16string path;
  if (GetDispArgString(0, params, path))
    for (UINT i = 0; i < document->FileCount() && document->File(i).source != path; ++i) {
    }
  return VariantSetString(result, u"");
}

// The row is checked against the same count that scripts read as SegmentCount, whereas
// ReplaceTarget checks against SegmentTotal. While a filter hides rows, a row number here need not
// be the segment number there.
HRESULT CDocumentScript::Enum(DISPPARAMS *params, VARIANT *result, bool target) {
  const INT row = GetDispArgInt(0, params, 0);
  UINT rows = 0;
  document->GetSegmentCount(&rows);
  if (row < 0 || static_cast<UINT>(row) >= rows) return SetNull(result);
  iMallocHeap *malloc = new iMallocHeap;
  WCHAR *text = nullptr;
  int length = 0;
  HRESULT hr = target ? document->GetTargetText(static_cast<UINT>(row), malloc, &text, &length)
                      : document->GetSourceText(static_cast<UINT>(row), malloc, &text, &length);
  if (hr != S_OK || !text) {
    // A text may come back even with a result other than S_OK, so it is freed on this path too,
    // before its allocator is released.
    if (text) malloc->Free(text);
    malloc->Release();
    return SetNull(result);
  }
  hr = VariantSetStringLen(result, text, static_cast<UINT>(length));
  malloc->Free(text);
  malloc->Release();
  return hr;
}

HRESULT CDocumentScript::EnumSource(DISPPARAMS *params, VARIANT *result) { return Enum(params, result, false); }
HRESULT CDocumentScript::EnumTarget(DISPPARAMS *params, VARIANT *result) { return Enum(params, result, true); }

HRESULT CDocumentScript::ReplaceTarget(DISPPARAMS *params, VARIANT *) {
  if (ArgCount(params) < 2) return S_OK;
  LONG number = -1;
  if (!GetDispArgLong(0, params, number)) number = -1;
  std::u16string text;
  // A segment number of the whole document, whatever rows a filter shows.
  if (number < 0 || static_cast<UINT>(number) >= document->SegmentTotal() || !GetDispArgString(1, params, text))
    return S_OK;
  HIT_RECORD hit{};
  // Turns the document-wide number into the file, index and position that a replacement entry
  // needs.
  if (document->MakeSegmentHit(static_cast<UINT>(number), &hit) != S_OK) return S_OK;
  // The entry only borrows the buffer of text, so text must outlive the creation of the
  // replacement.
  REPLACE_ENTRY entry{hit.file, hit.indexInFile, hit.position, 1, GetDispArgInt(2, params, 0),
                      GetDispArgInt(3, params, -1), 1, text.c_str()};
  if (iDo_Replace *item = CreateReplacement(document, &entry, 1)) document->SubmitReplacement(item);
  return S_OK;
}

HRESULT CDocumentScript::GetFileCount(DISPPARAMS *, VARIANT *result) {
  return VariantSetInt(result, static_cast<INT>(document->FileCount()));
}

HRESULT CDocumentScript::GetMakeBackups(DISPPARAMS *, VARIANT *result) {
  if (!result) return S_OK;
  result->vt = VT_BOOL;
  // VARIANT_TRUE is -1, not 1; PutMakeBackups therefore takes any nonzero number as on.
  result->boolVal = document->MakesBackups() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CDocumentScript::PutMakeBackups(DISPPARAMS *params, VARIANT *) {
  LONG value = 0;
  if (GetDispArgLong(0, params, value)) document->SetMakesBackups(value != 0);
  return S_OK;
}

HRESULT CDocumentScript::GetSegmentCount(DISPPARAMS *, VARIANT *result) {
  UINT rows = 0;
  document->GetSegmentCount(&rows);
  return VariantSetInt(result, static_cast<INT>(rows));
}

// Assigning to a count fails the call, unlike the quiet answers elsewhere.
HRESULT CDocumentScript::ReadOnly(DISPPARAMS *, VARIANT *) { return E_FAIL; }
