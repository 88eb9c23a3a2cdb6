// The XLIFF 1.2 export of the XLIFF filter: a new document held as the filter's open
// document, built unit by unit from segment texts.
#include <string_view>
#include <win32/systime.h>
#include "nodewalk.h"
#include "objects/strings.h"
#include "streams/streammem.h"
#include "xlifffilter.h"

namespace {
// The first element of the name at or below the node, in document order (held), or null.
IQVXmlNode *FindBelow(IQVXmlNode *node, const WCHAR *name) {
  // The walker is a counted object, so it is dropped with Release, never delete. The found node is
  // passed out with its reference, which the caller must release; a search without a match leaves
  // it null.
  auto *find = new CWalkFindNode(name, 0);
  IQVXmlNode *found = nullptr;
  find->Find(node, &found);
  find->Release();
  return found;
}

// The search covers the whole subtree, not just the direct children, so an element of that name at
// any depth is reused. Found or made, the element comes back with a reference for the caller to
// release; null means that it could not be created.
IQVXmlNode *FindOrMakeElement(IQVXmlDocument *document, IQVXmlNode *node, const WCHAR *name) {
  if (IQVXmlNode *found = FindBelow(node, name)) return found;
  IQVXmlNode *made = nullptr;
  if (FAILED(document->CreateElement(name, node, &made))) return nullptr;
  return made;
}

// A new document writes UTF-16; the export is UTF-8 with its declaration.
HRESULT LoadUtf8Declaration(IQVXmlDocument *document) {
  // The empty xliff element is part of the stub, so BuildExportFrame finds it and fills it in
  // instead of making a second one.
  static const char kStart[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?><xliff/>";
  iMallocHeap heap;
  auto *stream = new iStreamMem(&heap, nullptr);
  ULONG written = 0;
  // The size less one keeps the literal's terminating zero out of the stream.
  HRESULT hr = stream->Write(kStart, sizeof kStart - 1, &written);
  LARGE_INTEGER start{};
  // Writing leaves the position at the end; without this step Load would start reading behind the
  // text.
  if (SUCCEEDED(hr)) hr = stream->Seek(start, STREAM_SEEK_SET, nullptr);
  if (SUCCEEDED(hr)) hr = document->Load(stream, 0);
  stream->Release();
  // Load must answer exactly S_OK; other success codes count as failure too.
  return hr == S_OK ? S_OK : E_FAIL;
}

void SetAttributeText(IQVXmlNode *node, const WCHAR *name, const WCHAR *value) {
  node->SetAttribute(name, value, static_cast<int>(StrLenW(value)));
}
}  // namespace

// Since the languages are cleared here, they have to be set after BeginExport. The flag exporting
// is left alone, which lets Close call this before an export starts.
void iQVXliffFilter::ResetExport() {
  exportLanguages.clear();
  currentKey = -1;
  ReleaseAndNull(currentUnit);
}

// Works on the document already adopted by the filter. Each parent is released as soon as its
// child has been looked up, and a failure leaves the part built so far in place.
HRESULT iQVXliffFilter::BuildExportFrame() {
  IQVXmlDocument *document = Document();
  IQVXmlNode *root = nullptr;
  if (FAILED(document->GetRoot(&root)) || !root) return E_FAIL;
  IQVXmlNode *xliff = FindOrMakeElement(document, root, u"xliff");
  root->Release();
  if (!xliff) return E_FAIL;
  SetAttributeText(xliff, u"version", u"1.2");
  SetAttributeText(xliff, u"xmlns", u"urn:oasis:names:tc:xliff:document:1.2");
  IQVXmlNode *file = FindOrMakeElement(document, xliff, u"file");
  xliff->Release();
  if (!file) return E_FAIL;
  SYSTEMTIME now{};
  GetSystemTime(&now);
  WCHAR date[40];
  // GetSystemTime gives UTC, which the closing Z states. The fields are zero-padded, so month 3 is
  // written as 03, and the text takes 20 characters plus the terminator.
  WcsFormat(date, 40, u"%04i-%02i-%02iT%02i:%02i:%02iZ", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
            now.wSecond);
  SetAttributeText(file, u"datatype", u"text/text");
  SetAttributeText(file, u"date", date);
  IQVXmlNode *header = FindOrMakeElement(document, file, u"header");
  // The header is made first, so that a new body follows it in the file element.
  IQVXmlNode *body = header ? FindOrMakeElement(document, file, u"body") : nullptr;
  file->Release();
  if (header) header->Release();
  if (!body) return E_FAIL;
  // The body only has to exist; AddExportText looks it up again by name for every new unit.
  body->Release();
  return S_OK;
}

// Close has to run while exporting is still false, because it refuses during an export. The flag
// is set as the last step, so a failed start leaves the filter outside export mode.
HRESULT iQVXliffFilter::BeginExport() {
  if (exporting) return E_FAIL;
  try {
    Close();
    IQVXmlDocument *fresh = nullptr;
    if (FAILED(NewDocument(&fresh))) return E_FAIL;
    HRESULT loaded = LoadUtf8Declaration(fresh);
    AdoptDocument(fresh);
    fresh->Release();
    if (FAILED(loaded)) return E_FAIL;
    if (FAILED(BuildExportFrame())) return E_FAIL;
    ResetExport();
    exporting = true;
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

// The languages reach the file element only here, so a document saved earlier lacks them. The
// document stays open afterwards and can still be saved; a missing file element is not an error.
HRESULT iQVXliffFilter::EndExport() {
  if (!exporting) return E_FAIL;
  try {
    IQVXmlNode *root = nullptr;
    IQVXmlNode *file = nullptr;
    if (Document() && SUCCEEDED(Document()->GetRoot(&root)) && root) file = FindBelow(root, u"file");
    if (file) {
      const char16_t *names[2] = {u"source-language", u"target-language"};
      for (ULONG side = 0; side < 2; ++side) {
        auto found = exportLanguages.find(side);
        if (found != exportLanguages.end() && !found->second.empty())
          SetAttributeText(file, names[side], found->second.c_str());
      }
      file->Release();
    }
    if (root) root->Release();
  } catch (...) {
    exporting = false;
    return E_FAIL;
  }
  exporting = false;
  return S_OK;
}

HRESULT iQVXliffFilter::SaveExport(IStream *stream, DWORD options) { return SaveTo(stream, options, 0); }

// A null text is stored as an empty one, which AddExportText treats like a language never set. A
// later call for the same side replaces the earlier value.
HRESULT iQVXliffFilter::SetExportLanguage(ULONG side, const WCHAR *text, LONG) {
  if (!exporting) return E_FAIL;
  try {
    exportLanguages[side] = text ? text : u"";
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// Calls with the same key in a row share one unit; a key that returns after another one starts a
// new unit. Keys 7, 7, 8, 7 therefore make three units.
HRESULT iQVXliffFilter::AddExportText(ULONG side, LONG key, const WCHAR *text, LONG length) {
  IQVXmlDocument *document = Document();
  if (!document || !exporting) return E_FAIL;
  auto language = exportLanguages.find(side);
  // A side takes text only once it has a language that is not empty.
  if (language == exportLanguages.end() || language->second.empty()) return E_FAIL;
  if (side > 1) return S_OK;
  try {
    // A negative length means zero-terminated text; null text counts as length 0 whatever was
    // passed.
    int n = text ? (length < 0 ? static_cast<int>(StrLenW(text)) : static_cast<int>(length)) : 0;
    const WCHAR *sideName = side == 0 ? u"source" : u"target";
    if (key != currentKey || !currentUnit) {
      IQVXmlNode *root = nullptr;
      if (FAILED(document->GetRoot(&root)) || !root) return E_FAIL;
      IQVXmlNode *body = FindBelow(root, u"body");
      root->Release();
      if (!body) return E_FAIL;
      IQVXmlNode *unit = nullptr;
      HRESULT hr = document->CreateElement(u"trans-unit", body, &unit);
      body->Release();
      if (FAILED(hr) || !unit) return E_FAIL;
      GUID id{};
      CoCreateGuid(&id);
      WCHAR idText[40];
      WcsFormat(idText, 40, u"%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X", id.Data1, id.Data2, id.Data3,
                id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6],
                id.Data4[7]);
      SetAttributeText(unit, u"id", idText);
      // The old unit is let go only once the new one exists, so a failure above leaves unit and
      // key as they were. The reference from CreateElement passes to currentUnit.
      ReleaseAndNull(currentUnit);
      currentUnit = unit;
      currentKey = key;
    }
    // A second text for the same side and key finds the element already there, so the unit never
    // gets two of one side. New elements follow the order of the calls.
    IQVXmlNode *element = FindOrMakeElement(document, currentUnit, sideName);
    if (!element) return E_FAIL;
    element->SetText(text ? text : u"", n);
    element->Release();
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}
