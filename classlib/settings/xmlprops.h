// CXmlProps: the keyed values of a settings page, one child element per value.
#pragma once
#include <interfaces/xmldom.h>
#include "objects/arr.h"

// A value is a child element with the value tag ("val") whose key attribute ("Name")
// holds the key and whose text holds the value: numbers in decimal, byte blocks in
// upper-case hexadecimal. Tags and keys are compared exactly; both are cut to 255
// characters, where they are looked for and where they are written.
class CXmlProps {
 public:
  static constexpr int kKeyRoom = 256;

  explicit CXmlProps(const WCHAR *valueTag = nullptr, const WCHAR *keyAttribute = nullptr);
  ~CXmlProps();
  CXmlProps(const CXmlProps &) = delete;
  CXmlProps &operator=(const CXmlProps &) = delete;

  // The first child with tag and, for a key that is given and not empty, that key:
  // S_OK with a reference; E_NOINTERFACE when there is none.
  HRESULT Find(IQVXmlNode *node, IQVXmlNode **element, const WCHAR *tag, const WCHAR *key);
  // Find with the value tag; when missing and create is set, a new element is appended
  // and given the key. E_FAIL when missing and not created.
  HRESULT FindOrCreate(IQVXmlDocument *document, IQVXmlNode *node, const WCHAR *key, IQVXmlNode **element,
                       BOOL create);

  // S_FALSE (out unchanged) when the value is missing or has no readable text.
  HRESULT ReadInt(IQVXmlNode *node, const WCHAR *key, LONG *out);
  HRESULT ReadUInt(IQVXmlNode *node, const WCHAR *key, ULONG *out);
  HRESULT ReadBinary(IQVXmlNode *node, const WCHAR *key, tArr<BYTE> &bytes);
  // At most capacity - 1 characters and a closing zero.
  HRESULT ReadString(IQVXmlNode *node, const WCHAR *key, WCHAR *buffer, ULONG capacity);
  // S_FALSE when the value element can be neither found nor created.
  HRESULT WriteInt(IQVXmlDocument *document, IQVXmlNode *node, const WCHAR *key, LONG value);
  HRESULT WriteUInt(IQVXmlDocument *document, IQVXmlNode *node, const WCHAR *key, ULONG value);
  HRESULT WriteBinary(IQVXmlDocument *document, IQVXmlNode *node, const WCHAR *key, const void *data, ULONG size);
  HRESULT WriteString(IQVXmlDocument *document, IQVXmlNode *node, const WCHAR *key, const WCHAR *text) {
    return WriteText(document, node, key, text ? text : u"");
  }

  const WCHAR *ValueTag() const { return valueTag; }
  const WCHAR *KeyAttribute() const { return keyAttribute; }

 private:
  // The value element's text from the heap, or null.
  WCHAR *ReadValue(IQVXmlNode *node, const WCHAR *key, ULONG *length);
  HRESULT WriteText(IQVXmlDocument *document, IQVXmlNode *node, const WCHAR *key, const WCHAR *text);

  IMalloc *heap;
  const WCHAR *valueTag;
  const WCHAR *keyAttribute;
};
