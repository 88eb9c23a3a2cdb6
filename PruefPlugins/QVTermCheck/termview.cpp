// The term information view's choice of properties and its storage.
#include "termview.h"

#include <string>
#include "objects/alloc.h"
#include "settings/settingstext.h"
#include "termxml.h"

namespace {
UINT Len(const WCHAR *s) {
  UINT n = 0;
  while (s && s[n]) ++n;
  return n;
}
}  // namespace

// Passing four nulls releases whatever source and enumerators are still held.
CTermViewConfig::~CTermViewConfig() { SetSources(nullptr, nullptr, nullptr, nullptr); }

void CTermViewConfig::SetSources(IUnknown *newSource, IPropertyENUM *common, IPropertyENUM *sourceProperties,
                                 IPropertyENUM *targetProperties) {
  // The new object gets its reference before the old one is released. Setting the object already
  // held would otherwise drop what may be its last reference.
  if (newSource) newSource->AddRef();
  if (source) source->Release();
  source = newSource;
  IPropertyENUM *given[3] = {common, sourceProperties, targetProperties};
  for (int i = 0; i < 3; ++i) {
    if (given[i]) given[i]->AddRef();
    if (properties[i]) properties[i]->Release();
    properties[i] = given[i];
  }
}

namespace {
// Copies the text with its terminator, so a null text leaves an array of one zero and reads back
// as an empty string.
void Keep(tArr<WCHAR> &to, const WCHAR *text) {
  UINT n = 0;
  while (text && text[n]) ++n;
  to.SetSize(n + 1);
  for (UINT i = 0; i < n; ++i) to[i] = text[i];
  to[n] = 0;
}
}  // namespace

void CTermViewConfig::SetFieldNames(const WCHAR *source, const WCHAR *target) {
  Keep(sourceField, source);
  Keep(targetField, target);
}


void CTermViewConfig::Assign(const CTermViewConfig &other) {
  // Assigning to itself would otherwise clear the pairs before they are copied.
  if (&other == this) return;
  Clear();
  options = other.options;
  // Adding the pairs one by one writes their texts into this object's own buffer and computes new
  // offsets for it. Copied offsets would depend on the other buffer's layout.
  for (UINT i = 0; i < other.PairCount(); ++i) AddPair(other.Category(i), other.Name(i), other.pairs[i].value);
}

void CTermViewConfig::Clear() {
  texts.RemoveAll();
  pairs.RemoveAll();
}

// Returns an offset and not a pointer, because the buffer may move as it grows. In an empty buffer
// "ab" goes to 0 and the next text to 3, behind the terminator.
int32_t CTermViewConfig::Put(const WCHAR *text) {
  const int32_t at = static_cast<int32_t>(texts.Count());
  const UINT n = Len(text);
  for (UINT i = 0; i < n; ++i) texts.Add(text[i]);
  texts.Add(0);
  return at;
}

void CTermViewConfig::AddPair(const WCHAR *category, const WCHAR *name, LONG value) {
  int32_t c = Put(category);
  int32_t n = Put(name);
  pairs.Add(PAIR{c, n, static_cast<int32_t>(value)});
}

// The pointers handed out lie in the text buffer, so they hold only until the pairs are next
// changed. A null category is compared as an empty one.
UINT CTermViewConfig::NamesOf(const WCHAR *category, tArr<const WCHAR *> &names) const {
  names.RemoveAll();
  for (UINT i = 0; i < pairs.Count(); ++i)
    if (SameText(Category(i), category ? category : u"")) names.Add(Name(i));
  return names.Count();
}

HRESULT CTermViewConfig::Save(IQVXmlDocument *document, IQVXmlNode *node) const {
  if (!document || !node) return E_POINTER;
  HRESULT result = S_OK;
  // Keeps the first failure and lets the saving go on, so one bad node does not stop the rest.
  auto check = [&](HRESULT hr) {
    if (FAILED(hr) && result == S_OK) result = hr;
  };
  IQVXmlNode *element = FindChildElement(node, nullptr, u"options", nullptr, nullptr, nullptr);
  if (!element) check(document->CreateElement(u"options", node, &element));
  if (element) {
    std::u16string number;
    DWORD v = options;
    // The digits come out last first and go to the front: 25 gives "5", then "25". The loop runs
    // at least once, so 0 is written as "0".
    do {
      number.insert(number.begin(), static_cast<char16_t>(u'0' + v % 10));
      v /= 10;
    } while (v);
    check(element->SetText(number.c_str(), -1));
    element->Release();
  }
  // The old list goes as a whole, or pairs no longer chosen would stay in the document.
  IQVXmlNode *list = FindChildElement(node, nullptr, u"pairs", nullptr, nullptr, nullptr);
  if (list) {
    check(document->RemoveNode(node, list));
    list->Release();
    list = nullptr;
  }
  check(document->CreateElement(u"pairs", node, &list));
  if (!list) return FAILED(result) ? result : E_FAIL;
  for (UINT i = 0; i < pairs.Count(); ++i) {
    IQVXmlNode *p = nullptr;
    check(document->CreateElement(u"p", list, &p));
    if (!p) continue;
    // The pair's value is not written; Load gives the pairs it reads a value of 0.
    check(p->SetAttribute(u"c", Category(i), -1));
    check(p->SetAttribute(u"n", Name(i), -1));
    p->Release();
  }
  list->Release();
  return result;
}

// Starts from an empty state, so a null node or a missing element leaves no options and no pairs.
void CTermViewConfig::Load(IQVXmlNode *node) {
  Clear();
  options = 0;
  if (!node) return;
  iMallocHeap *heap = new iMallocHeap;
  IQVXmlNode *element = FindChildElement(node, nullptr, u"options", nullptr, nullptr, nullptr);
  if (element) {
    std::u16string t = termxml::Text(element, heap);
    DWORD v = 0;
    for (char16_t c : t) {
      // Reading stops at the first character that is no digit: "12a" gives 12, and a text without
      // a leading digit gives 0.
      if (c < u'0' || c > u'9') break;
      v = v * 10 + static_cast<DWORD>(c - u'0');
    }
    options = v;
    element->Release();
  }
  IQVXmlNode *list = FindChildElement(node, nullptr, u"pairs", nullptr, nullptr, nullptr);
  if (list) {
    IQVXmlNode *p = FindChildElement(list, nullptr, u"p", nullptr, nullptr, heap);
    while (p) {
      WCHAR *c = nullptr, *n = nullptr;
      ULONG cl = 0, nl = 0;
      bool hasC = p->GetAttribute(u"c", heap, &c, &cl) == S_OK && c;
      bool hasN = p->GetAttribute(u"n", heap, &n, &nl) == S_OK && n;
      // A pair lacking either attribute is dropped.
      if (hasC && hasN) AddPair(c, n, 0);
      if (c) heap->Free(c);
      if (n) heap->Free(n);
      // The next element is looked up from p, so p is released only afterwards.
      IQVXmlNode *next = FindChildElement(list, p, u"p", nullptr, nullptr, heap);
      p->Release();
      p = next;
    }
    list->Release();
  }
  heap->Release();
}
