// The TBX file check on load.
#include "load.h"

#include "modobj.h"
#include "objects/guarded.h"

namespace {
// Reads a TBX stream into a document and keeps it only when the strict parse answers S_OK and the
// root element is martif. LoadTbxDocument makes the document through CreateModuleObject, parses
// it, then lets TbxRootElement step over declarations, comments and text to the first element,
// whose name IsMartif checks. Each refusal after the document is made releases it and leaves a
// problem code in the result.
bool IsElement(IQVXmlNode *node, WCHAR (&name)[256]) {
  ULONG size = 256;
  name[0] = 0;
  if (FAILED(node->GetName(name, &size)) || size >= 256) return false;
  // Text runs, comments, declarations and the document-type declaration are no elements.
  return name[0] && name[0] != u'?' && name[0] != u'!' && name[0] != u'$';
}
// Element names of TBX compare without case (ASCII letters).
bool IsMartif(const std::u16string &name) {
  static constexpr char16_t kName[] = u"martif";
  if (name.size() != 6) return false;
  for (size_t i = 0; i < 6; ++i) {
    // Only A to Z are folded, by adding 32: M (77) becomes m (109), so MARTIF and Martif pass too.
    WCHAR c = name[i] >= u'A' && name[i] <= u'Z' ? WCHAR(name[i] + 32) : name[i];
    if (c != kName[i]) return false;
  }
  return true;
}
}  // namespace

IQVXmlNode *TbxRootElement(IQVXmlDocument *document) {
  if (!document) return nullptr;
  IQVXmlNode *root = nullptr;
  if (FAILED(document->GetRoot(&root)) || !root) return nullptr;
  INode *child = nullptr;
  root->GetFirstChild(&child);
  root->Release();
  // The next sibling is fetched before the child is released. A found element keeps the reference
  // QueryInterface gave it, which the caller must release.
  while (child) {
    IQVXmlNode *element = nullptr;
    WCHAR name[256];
    if (SUCCEEDED(child->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&element))) && element) {
      if (IsElement(element, name)) {
        child->Release();
        return element;
      }
      element->Release();
    }
    INode *next = nullptr;
    child->GetNext(&next);
    child->Release();
    child = next;
  }
  return nullptr;
}

HRESULT LoadTbxDocument(IStream *stream, DWORD options, IQVXmlDocument **document, TBX_LOAD_RESULT *result) {
  TBX_LOAD_RESULT local;
  TBX_LOAD_RESULT &answer = result ? *result : local;
  answer = TBX_LOAD_RESULT();
  if (!document) return E_POINTER;
  *document = nullptr;
  if (!stream) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    IQVXmlDocument *doc = nullptr;
    if (FAILED(CreateModuleObject(IID_IQVXmlDocument, reinterpret_cast<void **>(&doc))) || !doc) {
      answer.problem = TBX_LOAD_NO_DOCUMENT;
      return E_FAIL;
    }
    // Elements left open are never taken as closed, nor closed by another element's end
    // tag: a cut or damaged file is refused rather than read in part.
    answer.reader = doc->Load(stream, (options | QVXML_STRICT) & ~DWORD(QVXML_ALLOW_UNCLOSED));
    // Compared with S_OK rather than tested with FAILED, so a positive answer from the reader
    // refuses the file too.
    if (answer.reader != S_OK) {
      answer.problem = answer.reader == QVXML_E_UNCLOSED   ? TBX_LOAD_TRUNCATED
                       : answer.reader == QVXML_E_NOMARKUP ? TBX_LOAD_NOT_XML
                       : answer.reader == QVXML_E_ENCODING ? TBX_LOAD_ENCODING
                                                           : TBX_LOAD_UNREADABLE;
      doc->Release();
      return E_FAIL;
    }
    IQVXmlNode *root = TbxRootElement(doc);
    WCHAR name[256] = {};
    ULONG size = 256;
    // With no root or an unreadable name, rootName stays empty and the martif check below refuses
    // the document.
    if (root && SUCCEEDED(root->GetName(name, &size)) && size < 256) answer.rootName.assign(name, size);
    if (root) root->Release();
    if (!IsMartif(answer.rootName)) {
      answer.problem = TBX_LOAD_WRONG_ROOT;
      doc->Release();
      return E_FAIL;
    }
    *document = doc;
    return S_OK;
  });
}
