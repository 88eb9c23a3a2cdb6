// What the check plug-in tests share: the language module's parser factory and its
// language objects, a check
// plug-in made by its module, a settings node read from XML text, the settings loaded
// into a check as the host does through its page, and UTF-8 for messages.
#pragma once
#include <string>
#include <interfaces/language.h>
#include <interfaces/plugin.h>
#include <interfaces/xmldom.h>
#include <win32/module.h>
#include "objects/module.h"
#include "streams/streammem.h"
#include "support/com_ptr.h"
#include <interfaces/proppage.h>
#include "xml/xmldocument.h"

namespace checktest {

// The language module's parser factory, made once.
inline IInitParser *Languages() {
  static IInitParser *init = [] {
    IInitParser *out = nullptr;
    HMODULE module = LoadLibraryW(u"QVLanguage.dll");
    auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
    IResolveLanguage *db = nullptr;
    if (get && get(GUID_NULL, IID_IResolveLanguage, reinterpret_cast<void **>(&db)) == S_OK) {
      db->QueryInterface(IID_IInitParser, reinterpret_cast<void **>(&out));
      db->Release();
    }
    return out;
  }();
  return init;
}

// A language object of the LCID from the language module, released with the holder.
struct CLanguage {
  explicit CLanguage(LCID lcid) {
    if (Languages()) Languages()->CreateParser(lcid, nullptr, &language);
  }
  ~CLanguage() {
    if (language) language->Release();
  }
  CLanguage(const CLanguage &) = delete;
  CLanguage &operator=(const CLanguage &) = delete;
  operator IParseTable *() const { return language; }
  IParseTable *language = nullptr;
};

// The check plug-in of the module loaded by name, asked for one of its interfaces.
template <class I>
HRESULT FromModule(const WCHAR *name, REFIID riid, I **out) {
  HMODULE module = LoadLibraryW(name);
  if (!module) return E_FAIL;
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  if (!get) return E_FAIL;
  qvtest::Ptr<IPlugIn> plugin;
  HRESULT hr = get(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&plugin));
  if (FAILED(hr)) return hr;
  return plugin->QueryInterface(riid, reinterpret_cast<void **>(out));
}

// A document read from the XML text and its first element (the settings node); both
// references the caller's.
inline HRESULT SettingsNode(const std::string &xml, IQVXmlDocument **document, IQVXmlNode **node) {
  *document = nullptr;
  *node = nullptr;
  HRESULT hr = NewXmlDocument(document);
  if (FAILED(hr)) return hr;
  IStream *stream = nullptr;
  CreateStreamOnMemory(nullptr, &stream);
  ULONG written = 0;
  stream->Write(xml.data(), static_cast<ULONG>(xml.size()), &written);
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  hr = (*document)->Load(stream, 0);
  stream->Release();
  if (FAILED(hr)) return hr;
  qvtest::Ptr<IQVXmlNode> root;
  qvtest::Ptr<INode> first;
  (*document)->GetRoot(&root);
  if (!root || FAILED(root->GetFirstChild(&first)) || !first) return E_FAIL;
  return first->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(node));
}

// The settings node of the XML text loaded into the check as the host does: the page
// gets the document and the node, then is asked to load its values.
inline HRESULT LoadThroughPage(IUnknown *check, const std::string &xml) {
  qvtest::Ptr<IQVXmlDocument> document;
  qvtest::Ptr<IQVXmlNode> node;
  HRESULT hr = SettingsNode(xml, &document, &node);
  if (FAILED(hr)) return hr;
  qvtest::Ptr<IPropertyPage> page;
  qvtest::Ptr<IPropertyValidate> validate;
  if (FAILED(hr = check->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page)))) return hr;
  IUnknown *objects[] = {document.p, node.p};
  if (FAILED(hr = page->SetObjects(2, objects))) return hr;
  if (SUCCEEDED(hr = check->QueryInterface(IID_IPropertyValidate, reinterpret_cast<void **>(&validate))))
    hr = validate->LoadValues();
  page->SetObjects(0, nullptr);
  return hr;
}

// UTF-8 of a text (code units outside the basic plane as three bytes each).
inline std::string Narrow(const std::u16string &text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace checktest
