// The text of a settings element, shared by the module's stores.
#pragma once
#include <string>
#include <interfaces/xmldom.h>
#include <win32/com.h>

namespace termxml {

// The element's text; empty for a null element or when it has none.
inline std::u16string Text(IQVXmlNode *node, IMalloc *heap) {
  WCHAR *text = nullptr;
  ULONG length = 0;
  if (!node || node->GetText(heap, &text, &length) != S_OK || !text) return std::u16string();
  std::u16string out(text);
  heap->Free(text);
  return out;
}

}  // namespace termxml
