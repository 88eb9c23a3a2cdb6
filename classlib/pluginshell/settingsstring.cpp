// The settings-string operations of plug-in pages.
#include "pluginshell/settingsstring.h"

#include "objects/strings.h"

namespace {
// The process's task allocator: it counts as no object of this module.
IMalloc *TextHeap() {
  IMalloc *heap = nullptr;
  CoGetMalloc(MEMCTX_TASK, &heap);
  return heap;
}

// The value text of the key; false when there is no value element or its text cannot be
// read. An element without text holds the empty text.
bool ValueText(CXmlProps &store, IQVXmlNode *node, const WCHAR *key, String &out) {
  IQVXmlNode *element = nullptr;
  if (store.Find(node, &element, store.ValueTag(), key) != S_OK || !element) return false;
  WCHAR *text = nullptr;
  ULONG length = 0;
  HRESULT hr = element->GetText(TextHeap(), &text, &length);
  element->Release();
  if (FAILED(hr)) return false;
  out.PutText(0, text ? text : u"", text ? static_cast<int>(length) : 0);
  if (text) TextHeap()->Free(text);
  return true;
}
}  // namespace

HRESULT ReadSettingString(CXmlProps &store, IQVXmlDocument *, IQVXmlNode *node, const WCHAR *key, WCHAR *buffer,
                          ULONG size) {
  if (!buffer || !node) return E_POINTER;
  if (size == 0) return E_INVALIDARG;
  String text;
  if (!ValueText(store, node, key, text)) return S_FALSE;
  ULONG length = static_cast<ULONG>(StrLenW(text.Text()));
  ULONG n = length < size ? length : size - 1;
  for (ULONG i = 0; i < n; ++i) buffer[i] = text[i];
  buffer[n] = 0;
  return S_OK;
}

HRESULT ReadSettingText(CXmlProps &store, IQVXmlDocument *, IQVXmlNode *node, const WCHAR *key, String &out,
                        const WCHAR *defaultText) {
  if (!node) return E_POINTER;
  String text;
  if (!ValueText(store, node, key, text)) {
    if (defaultText) out.PutText(0, defaultText, -1);
    return S_FALSE;
  }
  out.PutText(0, text.Text(), -1);
  return S_OK;
}

HRESULT WriteSettingString(CXmlProps &store, IQVXmlDocument *document, IQVXmlNode *node, const WCHAR *key,
                           const WCHAR *text) {
  if (!document || !node || !key) return E_POINTER;
  IQVXmlNode *element = nullptr;
  if (store.FindOrCreate(document, node, key, &element, TRUE) != S_OK || !element) return S_FALSE;
  const WCHAR *value = text ? text : u"";
  HRESULT hr = element->SetText(value, static_cast<int>(StrLenW(value)));
  element->Release();
  return FAILED(hr) ? S_FALSE : S_OK;
}
