// Formatting runs and the raw-to-coded position map of a Tuv.
#include "format.h"

#include <cstring>
#include "coded.h"
#include "objects/alloc.h"

namespace {
// The node's name and the length of its own text (0 when it cannot be read).
bool NameAndLength(INode *node, IMalloc *heap, WCHAR (&name)[256], ULONG *length, IQVXmlNode **element) {
  // On success the caller holds a reference to *element and has to release it.
  if (!NodeName(node, element, name)) return false;
  *length = 0;
  WCHAR *text = nullptr;
  ULONG n = 0;
  if ((*element)->GetText(heap, &text, &n) == S_OK && text) {
    *length = n;
    heap->Free(text);
  }
  return true;
}
}  // namespace

// ---- CWalkGetDF -------------------------------------------------------------------------

CWalkGetDF::CWalkGetDF() : heap(new iMallocHeap) {}

CWalkGetDF::~CWalkGetDF() {
  Clear();
  heap->Release();
}

void CWalkGetDF::Clear() {
  for (IQVXmlNode *&node : characters) ReleaseAndNull(node);
  for (IQVXmlNode *&node : stack) ReleaseAndNull(node);
  characters.clear();
  stack.clear();
}

// Assigns one "df" to all characters from the current end up to n, with a reference for each
// entry. Null stands for characters outside any "df", and a list that is already long enough stays
// unchanged.
void CWalkGetDF::FillUpTo(ULONG n, IQVXmlNode *element) {
  while (characters.size() < n) {
    if (element) element->AddRef();
    characters.push_back(element);
  }
}

HRESULT CWalkGetDF::Enter(INode *node) {
  IQVXmlNode *element;
  WCHAR name[256];
  ULONG length = 0;
  if (!NameAndLength(node, heap, name, &length, &element)) return E_FAIL;
  if (std::u16string_view(name) == u"df") {
    // Text before this "df" belongs to the enclosing one and must be assigned before the push.
    // With 3 characters before a "df" and 4 inside, entries 0 to 2 get the outer element here and
    // 3 to 6 the inner one in Leave.
    FillUpTo(position, stack.empty() ? nullptr : stack.back());
    element->AddRef();
    stack.push_back(element);
  }
  position += length;
  element->Release();
  return 0;
}

HRESULT CWalkGetDF::Leave(INode *node) {
  IQVXmlNode *element;
  WCHAR name[256];
  if (!NodeName(node, &element, name)) return 0;
  if (std::u16string_view(name) == u"df") {
    // The stack's reference passes to top and is released only after FillUpTo has taken its own.
    IQVXmlNode *top = stack.empty() ? nullptr : stack.back();
    if (!stack.empty()) stack.pop_back();
    FillUpTo(position, top);
    if (top) top->Release();
  }
  element->Release();
  return 0;
}

HRESULT CWalkGetDF::Collect(IQVXmlNode *tuv) {
  if (!tuv) return E_FAIL;
  position = 0;
  if (FAILED(tuv->Walk(this))) return E_FAIL;
  // Covers the text after the last "df" has closed.
  FillUpTo(position, stack.empty() ? nullptr : stack.back());
  return S_OK;
}

DWORD CWalkGetDF::Flags(IQVXmlNode *element, DWORD previous) {
  if (!element) return 0;
  DWORD value = 0;
  WCHAR *text = nullptr;
  ULONG length = 0;
  if (element->GetAttribute(u"Position", heap, &text, &length) == S_OK && text) {
    std::u16string_view position(text, length);
    value = position == u"superscript" ? DWORD{kSuperscript} : position == u"subscript" ? DWORD{kSubscript} : 0;
    heap->Free(text);
  }
  // The previous word is compared without its run bit: superscript after plain text gives 0x21,
  // the next superscript character 0x20.
  return value != (previous & ~kRunStart) ? value | kRunStart : value;
}

ULONG CWalkGetDF::GetFlags(IMalloc *allocator, DWORD **words) {
  *words = nullptr;
  ULONG n = static_cast<ULONG>(characters.size());
  // Of the four extra words the first takes the ORed total; the other three stay zero.
  auto *out = static_cast<DWORD *>(allocator->Alloc((n + 4) * sizeof(DWORD)));
  if (!out) return n;
  std::memset(out, 0, (n + 4) * sizeof(DWORD));
  DWORD all = 0;
  for (ULONG i = 0; i < n; ++i) {
    // Characters of the same "df" copy the word without reading the attribute again, and only the
    // first of them can carry kRunStart.
    if (i > 0 && characters[i] == characters[i - 1])
      out[i] = out[i - 1] & ~kRunStart;
    else
      out[i] = Flags(characters[i], i ? out[i - 1] : 0);
    all |= out[i];
  }
  out[n] = all;
  *words = out;
  return n;
}

// ---- CWalkMapPositions ----------------------------------------------------------------------

CWalkMapPositions::CWalkMapPositions() : heap(new iMallocHeap) {}
CWalkMapPositions::~CWalkMapPositions() { heap->Release(); }

// Adds n raw characters that take up m coded positions. With m equal to n they advance together;
// with m 0 they all map to the current coded position.
void CWalkMapPositions::Add(ULONG n, ULONG m) {
  for (ULONG i = 0; i < n; ++i) {
    raw.push_back(rawAt + i);
    coded.push_back(i < m ? codedAt + i : codedAt);
  }
  rawAt += n;
  codedAt += m;
}

HRESULT CWalkMapPositions::Enter(INode *node) {
  IQVXmlNode *element;
  WCHAR name[256];
  ULONG length = 0;
  if (!NameAndLength(node, heap, name, &length, &element)) return E_FAIL;
  element->Release();
  // The mark is inherited, so text nested below a "ut" counts as tag text too.
  DWORD attribute = marks.back();
  int kind = CodedKind(name);
  // Markers of coded text: a "ut" and the start of every element below the Tuv (the
  // coded text marks any element, not only "df").
  if (kind == 0) {
    ++codedAt;
    attribute |= kMarkTag;
  } else if (kind != 1 && depth > 0) {
    ++codedAt;
  }
  ++depth;
  // The marker was counted first, so a "ut" with 5 characters met at coded position 8 maps all
  // five to 9 and adds nothing more.
  Add(length, (attribute & kMarkTag) ? 0 : length);
  marks.push_back(attribute);
  return 0;
}

HRESULT CWalkMapPositions::Leave(INode *node) {
  --depth;
  IQVXmlNode *element;
  WCHAR name[256];
  if (NodeName(node, &element, name)) {
    int kind = CodedKind(name);
    // The end of an element takes one position like its start, so a "df" around 3 characters takes
    // 5, while a "ut" has a single marker. Depth is lowered first so that the Tuv itself, back at
    // 0, counts neither start nor end.
    if (kind != 0 && kind != 1 && depth > 0) ++codedAt;
    element->Release();
  }
  if (marks.size() > 1) marks.pop_back();
  return 0;
}
