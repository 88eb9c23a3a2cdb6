// Small helpers over the settings XML nodes shared by the module's stores.
#pragma once
#include <string>
#include <interfaces/xmldom.h>
#include <win32/com.h>

namespace termxml {

inline bool SameName(const WCHAR *a, const WCHAR *b) {
  for (;; ++a, ++b) {
    if (*a != *b) return false;
    if (!*a) return true;
  }
}

// The child element of that name, with a reference, or null.
inline IQVXmlNode *Child(IQVXmlNode *node, const WCHAR *name) {
  INode *child = nullptr;
  if (node->GetFirstChild(&child) != S_OK) return nullptr;
  while (child) {
    IQVXmlNode *element = nullptr;
    if (child->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&element)) == S_OK && element) {
      WCHAR buffer[64];
      ULONG size = 64;
      if (element->GetName(buffer, &size) == S_OK && SameName(buffer, name)) {
        child->Release();
        return element;
      }
      element->Release();
    }
    INode *next = nullptr;
    if (child->GetNext(&next) != S_OK) next = nullptr;
    child->Release();
    child = next;
  }
  return nullptr;
}

inline std::u16string Text(IQVXmlNode *node, IMalloc *heap) {
  WCHAR *text = nullptr;
  ULONG length = 0;
  if (!node || node->GetText(heap, &text, &length) != S_OK || !text) return std::u16string();
  std::u16string out(text);
  heap->Free(text);
  return out;
}

// The next sibling element of node (any name), with a reference, or null; node released.
inline IQVXmlNode *NextElement(INode *node) {
  while (node) {
    INode *next = nullptr;
    if (node->GetNext(&next) != S_OK) next = nullptr;
    node->Release();
    node = next;
    IQVXmlNode *element = nullptr;
    if (node && node->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&element)) == S_OK && element) {
      node->Release();
      return element;
    }
  }
  return nullptr;
}

}  // namespace termxml
