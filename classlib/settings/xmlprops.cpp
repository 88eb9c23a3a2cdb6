// CXmlProps: finding, creating, reading and writing keyed settings values.
#include "settings/xmlprops.h"

#include <new>
#include "objects/alloc.h"
#include "objects/strings.h"
#include "settings/settingstext.h"

namespace {
// A tag or key cut to the room of the look-up buffers.
struct CCut {
  explicit CCut(const WCHAR *text) {
    if (text) WcsCopyLimit(buffer, text, CXmlProps::kKeyRoom);
    // The last element is set to zero whatever the copy did, so the buffer is always terminated
    // and holds at most 255 characters. A null text gives an empty string.
    buffer[CXmlProps::kKeyRoom - 1] = 0;
  }
  WCHAR buffer[CXmlProps::kKeyRoom] = {};
};
}  // namespace

// Null or empty names select the defaults "val" and "Name". Only the pointers are kept, so the
// strings must outlive the object; literals, as UseStorePage passes, do.
CXmlProps::CXmlProps(const WCHAR *tag, const WCHAR *attribute)
    : heap(new (std::nothrow) iMallocHeap),
      valueTag(tag && *tag ? tag : u"val"),
      keyAttribute(attribute && *attribute ? attribute : u"Name") {}

CXmlProps::~CXmlProps() {
  if (heap) heap->Release();
}

HRESULT CXmlProps::Find(IQVXmlNode *node, IQVXmlNode **element, const WCHAR *tag, const WCHAR *key) {
  if (!element) return E_POINTER;
  *element = nullptr;
  if (!tag) return E_INVALIDARG;
  if (!node || !heap) return E_NOINTERFACE;
  CCut cutTag(tag), cutKey(key);
  // A null value asks for no comparison of the key, so a missing or empty key takes the first
  // child with the tag.
  const WCHAR *value = key && *key ? cutKey.buffer : nullptr;
  *element = FindChildElement(node, nullptr, cutTag.buffer, keyAttribute, value, heap);
  return *element ? S_OK : E_NOINTERFACE;
}

HRESULT CXmlProps::FindOrCreate(IQVXmlDocument *document, IQVXmlNode *node, const WCHAR *key,
                                IQVXmlNode **element, BOOL create) {
  if (!element) return E_POINTER;
  // Looking first keeps one element per key: a later write reuses the element that an earlier one
  // created.
  if (Find(node, element, valueTag, key) == S_OK) return S_OK;
  if (!create || !document || !node) return E_FAIL;
  if (FAILED(document->CreateElement(valueTag, node, element)) || !*element) return E_FAIL;
  // The key is stored through the same cut that Find uses. A key of 300 characters is stored as
  // its first 255 and found again, but keys that differ only after that point share one element.
  if (key && *key) (*element)->SetAttribute(keyAttribute, CCut(key).buffer, -1);
  return S_OK;
}

// Find has already refused a null heap, so it can be used here and by the readers that free the
// text. The element is released before the return; the text is a separate heap block that the
// caller frees.
WCHAR *CXmlProps::ReadValue(IQVXmlNode *node, const WCHAR *key, ULONG *length) {
  IQVXmlNode *element = nullptr;
  if (Find(node, &element, valueTag, key) != S_OK) return nullptr;
  WCHAR *text = nullptr;
  HRESULT hr = element->GetText(heap, &text, length);
  element->Release();
  return hr == S_OK ? text : nullptr;
}

// S_OK says that a text was present, not that it was a number; *out gets whatever ParseDecimal
// makes of it.
HRESULT CXmlProps::ReadInt(IQVXmlNode *node, const WCHAR *key, LONG *out) {
  if (!out) return E_POINTER;
  ULONG length = 0;
  WCHAR *text = ReadValue(node, key, &length);
  if (!text) return S_FALSE;
  *out = ParseDecimal(text);
  heap->Free(text);
  return S_OK;
}

HRESULT CXmlProps::ReadUInt(IQVXmlNode *node, const WCHAR *key, ULONG *out) {
  if (!out) return E_POINTER;
  ULONG length = 0;
  WCHAR *text = ReadValue(node, key, &length);
  if (!text) return S_FALSE;
  *out = ParseDecimalUnsigned(text);
  heap->Free(text);
  return S_OK;
}

HRESULT CXmlProps::ReadBinary(IQVXmlNode *node, const WCHAR *key, tArr<BYTE> &bytes) {
  ULONG length = 0;
  WCHAR *text = ReadValue(node, key, &length);
  // Returns before decoding, so bytes keeps its content when the value is missing.
  if (!text) return S_FALSE;
  HexDecode(text, length, bytes);
  heap->Free(text);
  return S_OK;
}

HRESULT CXmlProps::ReadString(IQVXmlNode *node, const WCHAR *key, WCHAR *buffer, ULONG capacity) {
  if (!buffer || !capacity) return E_POINTER;
  ULONG length = 0;
  WCHAR *text = ReadValue(node, key, &length);
  if (!text) return S_FALSE;
  // capacity is at least 1 here, so the subtraction cannot wrap. A longer value is cut and still
  // answers S_OK: "abcdef" with capacity 4 gives "abc".
  ULONG n = length < capacity - 1 ? length : capacity - 1;
  for (ULONG i = 0; i < n; ++i) buffer[i] = text[i];
  buffer[n] = 0;
  heap->Free(text);
  return S_OK;
}

// A null key is refused, but an empty one passes and addresses the first element with the value
// tag. A failure of SetText is passed on as it is, while S_FALSE stands for a missing element.
HRESULT CXmlProps::WriteText(IQVXmlDocument *document, IQVXmlNode *node, const WCHAR *key, const WCHAR *text) {
  if (!document || !node || !key) return E_POINTER;
  IQVXmlNode *element = nullptr;
  if (FindOrCreate(document, node, key, &element, TRUE) != S_OK) return S_FALSE;
  HRESULT hr = element->SetText(text, -1);
  element->Release();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CXmlProps::WriteInt(IQVXmlDocument *document, IQVXmlNode *node, const WCHAR *key, LONG value) {
  // The longest result, "-2147483648", takes 11 characters and a closing zero.
  WCHAR text[16];
  WcsFormat(text, 16, u"%d", static_cast<int>(value));
  return WriteText(document, node, key, text);
}

HRESULT CXmlProps::WriteUInt(IQVXmlDocument *document, IQVXmlNode *node, const WCHAR *key, ULONG value) {
  WCHAR text[16];
  // Needs its own format: through "%d" values from 2147483648 up would be written as negative
  // numbers.
  WcsFormat(text, 16, u"%u", static_cast<unsigned>(value));
  return WriteText(document, node, key, text);
}

HRESULT CXmlProps::WriteBinary(IQVXmlDocument *document, IQVXmlNode *node, const WCHAR *key, const void *data,
                               ULONG size) {
  // Null data is accepted only for an empty block. Each byte becomes two digits, so 0x1F is
  // written as "1F".
  if (!data && size) return E_POINTER;
  String text;
  HexEncode(static_cast<const BYTE *>(data), size, text);
  return WriteText(document, node, key, text.Text());
}
