// The coded-text walkers of a Tuv: reading, tag texts, writing an edited text back.
#include "coded.h"

#include <cmath>
#include <cstring>
#include <win32/gdi.h>
#include <win32/user.h>
#include "objects/alloc.h"
#include "objects/strings.h"
#include "xmlfile.h"

// The comparison is exact, case included. The walkers treat -1, which also stands for an
// unreadable name, as an ordinary element with start and end markers.
int CodedKind(const WCHAR *name) {
  if (!name) return -1;
  std::u16string_view n(name);
  return n == u"ut" ? 0 : n == u"$Raw" ? 1 : n == u"df" ? 2 : -1;
}

namespace {
// The element face of a node; null when it has none.
IQVXmlNode *Element(INode *node) {
  IQVXmlNode *element = nullptr;
  // A successful query hands over a reference, which the caller must release.
  if (!node || FAILED(node->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&element)))) return nullptr;
  return element;
}

// The screen's vertical pixels per inch, read once per process.
int ScreenPixelsPerInch() {
  static const int dpi = [] {
    HDC dc = GetDC(nullptr);
    int value = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
    if (dc) ReleaseDC(nullptr, dc);
    // 96 stands in when there is no screen context or it reports nothing usable, so the font
    // height never becomes 0 through a missing resolution.
    return value > 0 ? value : 96;
  }();
  return dpi;
}

// No digits at all, or one character that is no hex digit, sets ok to false and returns 0; the
// caller needs ok to tell this from a real zero.
uint32_t HexValue(std::u16string_view digits, bool *ok) {
  uint32_t value = 0;
  *ok = !digits.empty();
  for (char16_t c : digits) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) {
      *ok = false;
      return 0;
    }
    value = value << 4 | static_cast<uint32_t>(d);
  }
  return value;
}

// "#hex" literally; "0xRRGGBB" with red and blue exchanged; anything else 0.
uint32_t ColourValue(const std::u16string &text) {
  bool ok = false;
  if (!text.empty() && text[0] == '#') {
    uint32_t value = HexValue(std::u16string_view(text).substr(1), &ok);
    return ok ? value : 0;
  }
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    uint32_t rgb = HexValue(std::u16string_view(text).substr(2), &ok);
    if (!ok) return 0;
    // 0x112233 becomes 0x332211, the order of a COLORREF with red in the lowest byte. Bits above
    // the 24 colour bits are dropped.
    return (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
  }
  return 0;
}

// Allocates room elements and copies n of them, so room must be at least n. The zeroed rest gives
// texts their closing zero. The block belongs to whoever receives it.
template <class T>
T *Copy(IMalloc *allocator, const T *data, size_t n, size_t room) {
  auto *block = static_cast<T *>(allocator->Alloc(room * sizeof(T)));
  if (!block) return nullptr;
  std::memset(block, 0, room * sizeof(T));
  if (n) std::memcpy(block, data, n * sizeof(T));
  return block;
}
}  // namespace

// ---- bWalkCoded -------------------------------------------------------------------------

bWalkCoded::bWalkCoded(IMalloc *a) : allocator(a) { allocator->AddRef(); }
bWalkCoded::~bWalkCoded() { allocator->Release(); }

HRESULT bWalkCoded::Enter(INode *node) {
  if (IQVXmlNode *element = Element(node)) {
    // The callback runs before depth is raised, and Leave lowers it before its own callback, so an
    // element sees the same depth both times.
    EnterElement(element);
    element->Release();
  }
  ++depth;
  return 0;
}

HRESULT bWalkCoded::Leave(INode *node) {
  if (depth) --depth;
  if (IQVXmlNode *element = Element(node)) {
    LeaveElement(element);
    element->Release();
  }
  return 0;
}

int bWalkCoded::Kind(IQVXmlNode *node) {
  WCHAR name[256];
  ULONG size = 256;
  if (FAILED(node->GetName(name, &size))) return -1;
  // Guarantees an end within the buffer before the name is read as a zero-terminated string.
  name[255] = 0;
  return CodedKind(name);
}

bool bWalkCoded::Text(IQVXmlNode *node, std::u16string &out) { return ReadText(node, allocator, out); }

// ---- CWalkGetCodedData --------------------------------------------------------------------

CWalkGetCodedData::CWalkGetCodedData(IMalloc *a, CStyleTable *styles)
    : bWalkCoded(a), table(styles ? styles : new CStyleTable), ownTable(!styles) {}

CWalkGetCodedData::~CWalkGetCodedData() {
  // A table passed in stays with the caller; only the one made by the constructor is deleted.
  if (ownTable) delete table;
}

void CWalkGetCodedData::Append(const WCHAR *characters, size_t n, DWORD style, DWORD attribute) {
  // The three containers grow together: index i in text, marks and styles describes the same
  // character.
  text.append(characters, n);
  marks.insert(marks.end(), n, attribute);
  styles.insert(styles.end(), n, style);
}

DWORD CWalkGetCodedData::StyleOf(IQVXmlNode *df, DWORD current) {
  // Starts from the surrounding style, so a nested df changes just the attributes it names and
  // inherits the others.
  SEGMENT_STYLE style{};
  table->GetStyle(current, &style);
  iMallocHeap *heap = new iMallocHeap;
  bool any = false;
  std::u16string value;
  if (ReadAttribute(df, u"Font", heap, value)) {
    // The face name field holds 32 characters; a longer name is cut to 31 so that a closing zero
    // remains.
    size_t n = value.size() < 31 ? value.size() : 31;
    std::memset(style.font.lfFaceName, 0, sizeof(style.font.lfFaceName));
    std::memcpy(style.font.lfFaceName, value.data(), n * sizeof(WCHAR));
    style.flags |= STYLE_FACE;
    any = true;
  }
  if (ReadAttribute(df, u"Size", heap, value)) {
    double points = WcsToInt(value.c_str());
    // A negative height asks for the character height rather than the cell height. Size 12 at 96
    // pixels per inch gives 12 * 96 / 72 = 16, stored as -16.
    style.font.lfHeight = -static_cast<LONG>(std::lround(points * ScreenPixelsPerInch() / 72.0));
    style.flags |= STYLE_HEIGHT;
    any = true;
  }
  if (ReadAttribute(df, u"Bold", heap, value)) {
    // A value other than "on" counts as off, which lets an inner df undo the bold it inherits;
    // Italic and Underline work alike.
    style.font.lfWeight = value == u"on" ? 700 : 400;
    style.flags |= STYLE_WEIGHT;
    any = true;
  }
  if (ReadAttribute(df, u"Italic", heap, value)) {
    style.font.lfItalic = value == u"on";
    style.flags |= STYLE_ITALIC;
    any = true;
  }
  if (ReadAttribute(df, u"Underline", heap, value)) {
    style.font.lfUnderline = value == u"on";
    style.flags |= STYLE_UNDERLINE;
    any = true;
  }
  if (ReadAttribute(df, u"Colour", heap, value)) {
    style.color = ColourValue(value);
    style.flags |= STYLE_COLOR;
    any = true;
  }
  heap->Release();
  // A df that sets nothing keeps the current number and adds no style to the table.
  return any ? table->AddStyle(style) : current;
}

void CWalkGetCodedData::EnterElement(IQVXmlNode *node) {
  DWORD attribute = markStack.back(), style = styleStack.back();
  int kind = Kind(node);
  if (kind == 0) {
    // These bits are pushed below with the attribute, so elements inside the tag inherit them and
    // their own text is held back.
    attribute |= kMarkTag | kMarkCode;
    Append(&kCodedTag, 1, style, attribute);
  } else if (kind != 1) {
    if (kind == 2) style = StyleOf(node, style);
    // kMarkCode goes to the marker alone and not into the pushed attribute, so text inside the
    // element still counts as editable text. The start node, at depth 0, gets no marker.
    if (depth > 0) Append(&kCodedStart, 1, style, attribute | kMarkCode);
  }
  std::u16string own;
  if (!(attribute & kMarkTag) && Text(node, own)) Append(own.data(), own.size(), style, attribute);
  // Pushed for raw text and tags too, because LeaveElement pops one entry for whichever element it
  // gets.
  markStack.push_back(attribute);
  styleStack.push_back(style);
}

void CWalkGetCodedData::LeaveElement(IQVXmlNode *node) {
  // The end marker carries the values the element's start marker had.
  DWORD attribute = markStack.back(), style = styleStack.back();
  if (markStack.size() > 1) {
    markStack.pop_back();
    styleStack.pop_back();
  }
  int kind = Kind(node);
  // Must mirror the test for the start marker in EnterElement, or starts and ends would no longer
  // pair up.
  if (kind != 0 && kind != 1 && depth > 0) Append(&kCodedEnd, 1, style, attribute | kMarkCode);
}

HRESULT CWalkGetCodedData::Extract(IQVXmlNode *tuv, WCHAR **outText, DWORD **outMarks, DWORD **outStyles,
                                   ULONG *length) {
  if (!tuv || !outText || !outMarks || !outStyles || !length) return E_FAIL;
  text.clear();
  marks.clear();
  styles.clear();
  // One neutral entry lies at the bottom, so the start node finds a value at back().
  markStack.assign(1, 0);
  styleStack.assign(1, 0);
  depth = 0;
  if (FAILED(tuv->Walk(this))) return E_FAIL;
  size_t n = text.size();
  // Raw text "ab", a tag and raw text "c" give n = 4, with marks 0, 0, 0xA0000, 0. The outputs are
  // set only once the three copies exist; otherwise what was allocated is freed.
  WCHAR *t = Copy(allocator, text.data(), n, n + 1);
  DWORD *m = Copy(allocator, marks.data(), n, n + 4);
  DWORD *s = Copy(allocator, styles.data(), n, n + 2);
  if (!t || !m || !s) {
    allocator->Free(t);
    allocator->Free(m);
    allocator->Free(s);
    return E_OUTOFMEMORY;
  }
  *outText = t;
  *outMarks = m;
  *outStyles = s;
  *length = static_cast<ULONG>(n);
  return S_OK;
}

// ---- CWalkGetCodedUT ----------------------------------------------------------------------

CWalkGetCodedUT::CWalkGetCodedUT(IMalloc *a) : bWalkCoded(a) {}

void CWalkGetCodedUT::Capture(IQVXmlNode *node) {
  // Several nodes can meet at one position, and the last readable one wins. With "ab" before a
  // tag, leaving the raw text captures "ab" at position 2, then entering the tag replaces it with
  // the tag's text.
  if (position != wanted) return;
  std::u16string own;
  if (Text(node, own)) {
    result = own;
    captured = true;
  }
}

// Position must advance exactly as CWalkGetCodedData appends characters: one for a tag, one for
// each marker, and the length of text outside tags. A change to one walker's rules needs the same
// change in the other.
void CWalkGetCodedUT::EnterElement(IQVXmlNode *node) {
  DWORD attribute = markStack.back();
  Capture(node);
  int kind = Kind(node);
  if (kind == 0) {
    ++position;
    attribute |= kMarkTag;
  } else if (kind != 1 && depth > 0) {
    ++position;
  }
  std::u16string own;
  if (!(attribute & kMarkTag) && Text(node, own)) position += static_cast<ULONG>(own.size());
  markStack.push_back(attribute);
}

void CWalkGetCodedUT::LeaveElement(IQVXmlNode *node) {
  if (markStack.size() > 1) markStack.pop_back();
  // Captured before the end marker is counted, so the position of an end marker yields the text of
  // the element it closes.
  Capture(node);
  int kind = Kind(node);
  if (kind != 0 && kind != 1 && depth > 0) ++position;
}

HRESULT CWalkGetCodedUT::GetTagText(IQVXmlNode *tuv, ULONG at, ULONG, WCHAR **text, ULONG *length) {
  if (!tuv || !text || !length) return E_FAIL;
  position = 0;
  wanted = at;
  depth = 0;
  result.clear();
  captured = false;
  markStack.assign(1, 0);
  if (FAILED(tuv->Walk(this)) || !captured || result.empty()) return E_FAIL;
  WCHAR *copy = Copy(allocator, result.data(), result.size(), result.size() + 2);
  if (!copy) return E_OUTOFMEMORY;
  *text = copy;
  *length = static_cast<ULONG>(result.size());
  return S_OK;
}

// ---- CWalkSetCodedData --------------------------------------------------------------------

CWalkSetCodedData::CWalkSetCodedData() : heap(new iMallocHeap) {}

CWalkSetCodedData::~CWalkSetCodedData() {
  ClearItems();
  heap->Release();
}

void CWalkSetCodedData::ClearItems() {
  // Each item holds its own reference to its node. The parent pointers are not counted and go with
  // the items.
  for (TAG_ITEM &item : items) ReleaseAndNull(item.node);
  items.clear();
  // The bottom entry stands for the Tuv itself and collects the number of raw text nodes directly
  // inside it.
  open.assign(1, ITEMRAWS{0, 0});
  depth = 0;
}

void CWalkSetCodedData::AddItem(IQVXmlNode *node, bool start) {
  WCHAR name[256];
  ULONG size = 256;
  if (FAILED(node->GetName(name, &size))) return;
  name[255] = 0;
  int kind = CodedKind(name);
  int32_t k = kind == 0 ? kTagStart : kind == 1 ? kRawStart : kStart;
  // Relies on the enum placing each end kind directly after its start kind.
  if (!start) ++k;
  if (k == kRawStart && !open.empty()) ++open.back().raws;
  // The innermost element still open is the parent: a start is listed before its own
  // entry is opened, an end after it is closed.
  IQVXmlNode *parent = open.size() > 1 && open.back().item < items.size() ? items[open.back().item].node : nullptr;
  node->AddRef();
  items.push_back(TAG_ITEM{node, k, 0, parent});
}

HRESULT CWalkSetCodedData::Enter(INode *node) {
  if (depth > 0) {
    if (IQVXmlNode *element = Element(node)) {
      AddItem(element, true);
      open.push_back(ITEMRAWS{static_cast<uint32_t>(items.size() - 1), 0});
      element->Release();
    }
  }
  ++depth;
  return 0;
}

HRESULT CWalkSetCodedData::Leave(INode *node) {
  if (depth) --depth;
  if (depth == 0) return 0;  // the Tuv itself is never listed
  IQVXmlNode *element = Element(node);
  if (!element) return 0;
  ITEMRAWS popped = open.size() > 1 ? open.back() : ITEMRAWS{0, 0};
  // Closed before the end is added, so AddItem finds the true parent; the raw count then goes to
  // the start item.
  if (open.size() > 1) open.pop_back();
  AddItem(element, false);
  if (popped.item < items.size()) items[popped.item].raws = popped.raws;
  element->Release();
  return 0;
}

void CWalkSetCodedData::SetTextIfChanged(IQVXmlNode *node, const std::u16string &text) {
  std::u16string old;
  bool readable = ReadText(node, heap, old);
  // An unreadable old text is treated as empty: it is written over only when there is new text to
  // store.
  if (readable ? old == text : text.empty()) return;
  node->SetText(text.c_str(), static_cast<int>(text.size()));
}

void CWalkSetCodedData::NewRawNode(IQVXmlNode *parent, IQVXmlNode *after, const std::u16string &text) {
  if (text.empty() || !creator || !parent) return;
  IQVXmlNode *raw = nullptr;
  if (SUCCEEDED(creator->CreateRawNode(parent, after, &raw)) && raw) {
    raw->SetText(text.c_str(), static_cast<int>(text.size()));
    raw->Release();
  }
}

// Writes the text that belongs in front of item b and returns the index of the next item to match.
// A raw text node at b is entered first and its end passed afterwards, so callers compare markers
// with elements and tags.
size_t CWalkSetCodedData::Place(size_t b, const WCHAR *characters, size_t length) {
  std::u16string text(characters, length);
  auto kindAt = [&](size_t i) { return i < items.size() ? items[i].kind : -1; };
  if (kindAt(b) == kRawStart) ++b;
  if (b == 0) {
    // Text before the first structure item: the Tuv's own text when it has no raw text,
    // else a raw text node of its own in front of everything.
    if (tuvRaws == 0)
      SetTextIfChanged(tuv, text);
    else
      NewRawNode(tuv, nullptr, text);
  } else {
    TAG_ITEM &before = items[b - 1];
    switch (before.kind) {
      case kRawStart: SetTextIfChanged(before.node, text); break;
      case kStart:
        // A start followed at once by its own end has no listed children, so the text becomes the
        // element's own; otherwise a raw text node goes in front of the children.
        if (kindAt(b) == kEnd && items[b].node == before.node)
          SetTextIfChanged(before.node, text);
        else
          NewRawNode(before.node, nullptr, text);
        break;
      case kRawEnd:
        // Text behind a raw text node that was already written: it joins that node.
        if (!text.empty()) {
          std::u16string joined;
          ReadText(before.node, heap, joined);
          joined += text;
          before.node->SetText(joined.c_str(), static_cast<int>(joined.size()));
        }
        break;
      default: {
        // Behind an element or a tag: a raw text node right after it, in its own parent
        // as the walk found it (asking the tree for the parent searches the whole file, once
        // per write).
        NewRawNode(before.parent ? before.parent : tuv, before.node, text);
        break;
      }
    }
  }
  return kindAt(b) == kRawEnd ? b + 1 : b;
}

HRESULT CWalkSetCodedData::Apply(IQVXmlDocument *document, IQVXmlNode *node, const WCHAR *text, const DWORD *marks,
                                 ULONG count) {
  if (!node || (count && (!text || !marks))) return E_FAIL;
  ClearItems();
  node->Walk(this);
  // Read after the walk, when the bottom entry has its final count; Place uses it to choose where
  // leading text goes.
  tuvRaws = open.empty() ? 0 : open.front().raws;
  tuv = node;
  creator = nullptr;
  if (document) document->QueryInterface(IID_IQVXmlDocumentCreate, reinterpret_cast<void **>(&creator));
  size_t b = 0;
  // pending tells that the gap before item b has already received its text. A marker that finds it
  // false places an empty text first, which clears raw text the edit removed.
  bool pending = false;
  for (ULONG i = 0; i < count;) {
    if (!(marks[i] & kMarkCode)) {
      ULONG end = i;
      while (end < count && !(marks[end] & kMarkCode)) ++end;
      b = Place(b, text + i, end - i);
      pending = true;
      i = end;
      continue;
    }
    WCHAR c = text[i++];
    if (!pending) {
      b = Place(b, u"", 0);
      pending = true;
    }
    if (c == kCodedStart || c == kCodedEnd) {
      int32_t wanted = c == kCodedStart ? kStart : kEnd;
      // A marker that does not match leaves b and pending as they are, so it is passed over and
      // the text after it goes into the same gap.
      if (b < items.size() && items[b].kind == wanted) {
        ++b;
        pending = false;
      }
    } else {
      // One placeholder stands for two items, the tag's start and its end. The limit of two keeps
      // the next tag for its own placeholder.
      for (int taken = 0; taken < 2 && b < items.size() && (items[b].kind == kTagStart || items[b].kind == kTagEnd);
           ++taken)
        ++b;
      pending = false;
    }
  }
  // Elements and raw text nodes that the edited text never reached are emptied; tags stay
  // untouched.
  for (size_t i = b; i < items.size(); ++i)
    if (items[i].kind == kStart || items[i].kind == kRawStart) Place(i + 1, u"", 0);
  ReleaseAndNull(creator);
  tuv = nullptr;
  return S_OK;
}
