// What the files of iDlgProjectSettings share: its page's name and the test for a document with content.
#pragma once
#include <interfaces/xmldom.h>

#include "settings/settingstext.h"

// The page title the documents page stores in its element's "Name".
constexpr const WCHAR *kPageName = u"Wizard";

// Whether an element stands at the top of the document.
inline bool HasElement(IQVXmlDocument *doc) {
  IQVXmlNode *root = nullptr;
  if (FAILED(doc->GetRoot(&root)) || !root) return false;
  bool found = false;
  INode *child = nullptr;
  if (SUCCEEDED(root->GetFirstChild(&child))) {
    while (child && !found) {
      IQVXmlNode *node = nullptr;
      WCHAR name[8];
      ULONG size = 8;
      if (SUCCEEDED(child->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&node))) && node) {
        HRESULT hr = node->GetName(name, &size);
        found = (hr == S_OK || hr == TYPE_E_BUFFERTOOSMALL) && (hr != S_OK || (name[0] != '!' && name[0] != '$' &&
                                                                               name[0] != '?' && !SameText(name, u"CDATA")));
        node->Release();
      }
      INode *next = nullptr;
      if (FAILED(child->GetNext(&next))) next = nullptr;
      child->Release();
      child = next;
    }
    if (child) child->Release();
  }
  root->Release();
  return found;
}
