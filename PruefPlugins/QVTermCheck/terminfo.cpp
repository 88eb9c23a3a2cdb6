// The term information view's lists, objects and document.
#include "terminfo.h"

#include <algorithm>
#include <cstring>
#include <new>
#include "objects/alloc.h"
#include "objects/htmltext.h"
#include "objects/strings.h"
#include "texts.h"

namespace {

// Stores the object's address, then adds the caller's reference. The argument's static type
// decides which address goes out, so QueryInterface code casts to the exact interface first;
// passing a plain this could hand out the address of a different base.
template <class T>
HRESULT Hand(T *object, void **ppv) {
  *ppv = object;
  object->AddRef();
  return S_OK;
}

}  // namespace

// ---- the lists ----------------------------------------------------------------------------------

const WCHAR *CTermViewLists::Keep(const WCHAR *text) {
  // The set acts as a string interner: equal texts share one node, and a node does not move when
  // others are inserted, so the returned pointer stays valid until the pool itself is destroyed. A
  // vector of strings would break the stored pointers as it grew. Null is pooled as the empty
  // text.
  return reinterpret_cast<const WCHAR *>(pool.insert(std::u16string(text ? text : u"")).first->c_str());
}

UINT CTermViewLists::Take(tArr<_TERMITEM> &list, const tArr<_TERMITEM> &found) {
  // Only the text pointer is replaced by a pooled one; pair and flags travel unchanged, because
  // the pair number is what the next lookup in BuildTermViewLists starts from.
  for (UINT i = 0; i < found.Count(); ++i) list.Add(_TERMITEM{Keep(found[i].text), found[i].pair, found[i].flags});
  return found.Count();
}

UINT CTermViewLists::AddTargetsOf(const CDataSources &sources, UINT pair) {
  tArr<_TERMITEM> found;
  sources.TargetsOfSource(pair, found);
  return Take(targetTerms, found);
}

UINT CTermViewLists::AddSourcesOf(const CDataSources &sources, UINT pair) {
  tArr<_TERMITEM> found;
  sources.SourcesOfTarget(pair, found);
  return Take(sourceTerms, found);
}

void CTermViewLists::Assign(const CTermViewLists &other) {
  // RemoveAll empties the lists but not the pool, so texts kept for earlier entries stay
  // allocated. The texts must be pooled again here, since the other object's pool dies with that
  // object.
  direction = other.direction;
  sourceTerms.RemoveAll();
  targetTerms.RemoveAll();
  Take(sourceTerms, other.sourceTerms);
  Take(targetTerms, other.targetTerms);
}

UINT SortUniqueTerms(_TERMITEM *list, UINT count) {
  if (count < 2 || !list) return count;
  auto text = [](const _TERMITEM &item) { return std::u16string_view(item.text ? item.text : u""); };
  // The stable sort keeps equal texts in their order of arrival, so the item that survives below,
  // with its pair and flags, is the one appended first.
  std::stable_sort(list, list + count, [&](const _TERMITEM &a, const _TERMITEM &b) { return text(a) < text(b); });
  UINT kept = 1;
  // Compacts in place: kept is the length of the finished part and never passes i, so no unread
  // item is overwritten. Sorted texts a, a, b give kept = 1, skip the second a, then move b to
  // index 1 and return 2.
  for (UINT i = 1; i < count; ++i)
    if (text(list[i]) != text(list[kept - 1])) list[kept++] = list[i];
  return kept;
}

namespace {

// SortUniqueTerms only moves the survivors to the front; SetSize then cuts off the leftovers
// behind them.
void SortUnique(tArr<_TERMITEM> &list) { list.SetSize(SortUniqueTerms(list.Items(), list.Count())); }

}  // namespace

// Works in two hops: from the items to their translations, then from those back to the terms of
// the items' own language. With the pairs Haus-house, Haus-building and Bau-building, starting
// from Haus gives the targets building, house and then the sources Bau, Haus.
void BuildTermViewLists(CTermViewLists &lists, const CDataSources &sources, const _TERMITEM *items, UINT count,
                        int direction) {
  lists.direction = direction;
  if (direction == 1) {
    for (UINT i = 0; i < count; ++i) lists.AddTargetsOf(sources, items[i].pair);
    // Duplicates go before the second hop so that a text is looked up once. Nothing is lost,
    // because the lookup finds pairs by shared text and one surviving pair number stands for the
    // whole run.
    SortUnique(lists.targetTerms);
    for (UINT i = 0; i < lists.targetTerms.Count(); ++i) lists.AddSourcesOf(sources, lists.targetTerms[i].pair);
    SortUnique(lists.sourceTerms);
  } else {
    // The mirrored walk, taken for a direction other than 1: here the items are target terms, and
    // the source list is filled first.
    for (UINT i = 0; i < count; ++i) lists.AddSourcesOf(sources, items[i].pair);
    SortUnique(lists.sourceTerms);
    for (UINT i = 0; i < lists.sourceTerms.Count(); ++i) lists.AddTargetsOf(sources, lists.sourceTerms[i].pair);
    SortUnique(lists.targetTerms);
  }
}

// ---- the term-information objects ----------------------------------------------------------------

HRESULT iTerminologyInfo::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IQVXmlNode) || IsEqualGuid(riid, IID_INode))
    return Hand(static_cast<IQVXmlNode *>(this), ppv);
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT iTerminologyInfo::GetName(WCHAR *buffer, ULONG *size) {
  if (!buffer || !size) return E_POINTER;
  // The size counts characters, not bytes. On entry it must leave room for the terminator, so 3 is
  // the smallest value accepted; on return it is 2, without the terminator.
  static const WCHAR name[] = u"cG";
  const ULONG n = 2;
  if (*size < n + 1) return TYPE_E_BUFFERTOOSMALL;
  std::memcpy(buffer, name, sizeof name);
  *size = n;
  return S_OK;
}

iTerminologyInfoFilter::iTerminologyInfoFilter(const CTermViewConfig &settings, const CTermViewLists &termLists,
                                               IExchangeDataCommand *source)
    : command(source), config(settings) {
  // The lists are copied into this object's own pool, so the caller's lists may go away while this
  // object lives on.
  lists.Assign(termLists);
  if (!command) return;
  command->AddRef();
  if (lists.sourceTerms.Count()) {
    const WCHAR *first = lists.sourceTerms[0].text;
    // The length is in bytes without the terminator, so a four-letter term passes 8. The first
    // source term is used for both directions, and it is set before the enumerators are requested
    // below.
    command->SetValue(5, first, static_cast<ULONG>(StrLenW(first) * sizeof(WCHAR)));
  }
  // Slots 0, 1 and 2 take objects 18, 19 and 20. A failed request leaves a null slot, which the
  // getters report as an error instead of failing the construction.
  for (DWORD k = 0; k < 3; ++k)
    if (FAILED(command->GetObject(18 + k, IID_IPropertyENUM, reinterpret_cast<void **>(&enumerators[k]))))
      enumerators[k] = nullptr;
}

iTerminologyInfoFilter::~iTerminologyInfoFilter() {
  for (IPropertyENUM *&e : enumerators)
    if (e) e->Release(), e = nullptr;
  if (command) command->Release();
}

HRESULT iTerminologyInfoFilter::GetCommonProperties(IPropertyENUM **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!enumerators[0]) return E_FAIL;
  // The wrapper takes its own reference to this object, which keeps the settings reachable for as
  // long as a caller holds the enumerator. No reference cycle arises, because the wrapper is not
  // stored here.
  auto *filter = new (std::nothrow) iPropertyEnumFilter(enumerators[0], this);
  if (!filter) return E_OUTOFMEMORY;
  *out = static_cast<IPropertyENUM *>(static_cast<iPropertyEnumFilterArray *>(filter));
  return S_OK;
}

HRESULT iTerminologyInfoFilter::GetSourceProperties(IPropertyENUM **out) {
  if (!out) return E_POINTER;
  *out = enumerators[1];
  // Unlike the common properties, the two sides are handed out unfiltered: the caller receives the
  // source's own enumerator with an added reference.
  if (!*out) return E_NOINTERFACE;
  (*out)->AddRef();
  return S_OK;
}

HRESULT iTerminologyInfoFilter::GetTargetProperties(IPropertyENUM **out) {
  if (!out) return E_POINTER;
  *out = enumerators[2];
  if (!*out) return E_NOINTERFACE;
  (*out)->AddRef();
  return S_OK;
}

int iTerminologyInfoFilter::RemindsUnusedCategories() { return (config.options & CTermViewConfig::kNoReminder) ? 0 : 1; }

UINT iTerminologyInfoFilter::GetCategoryProperties(const WCHAR *title, std::vector<std::u16string> &names) {
  names.clear();
  const std::u16string_view wanted(title ? title : u"");
  // Compares whole titles, case included, so the title passed in must match the configured
  // category exactly. The earlier content of names is discarded even when nothing matches.
  for (UINT i = 0; i < config.PairCount(); ++i)
    if (wanted == std::u16string_view(config.Category(i))) names.emplace_back(config.Name(i));
  return static_cast<UINT>(names.size());
}

HRESULT iTerminologyInfoFilter::CopyTerm(const tArr<_TERMITEM> &list, UINT i, IMalloc *heap, WCHAR **text,
                                         ULONG *length) {
  if (!text || !heap) return E_POINTER;
  *text = nullptr;
  // As an HRESULT this value is positive, so FAILED does not catch it. Callers have to test the
  // text pointer as well, which has already been set to null. With two terms, index 2 ends up
  // here.
  if (i >= list.Count()) return 1413;  // ERROR_INVALID_INDEX
  const WCHAR *term = list[i].text;
  const size_t n = StrLenW(term);
  // Room for the text, its terminator and 32 spare characters. The block belongs to the caller,
  // who frees it through the same heap.
  auto *copy = static_cast<WCHAR *>(heap->Alloc((n + 33) * sizeof(WCHAR)));
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, term, n * sizeof(WCHAR));
  copy[n] = 0;
  *text = copy;
  if (length) *length = static_cast<ULONG>(n);
  return S_OK;
}

HRESULT iDataSource::CreateTermPropertyFilter(const CExchangeList &modules, iTerminologyInfoFilter **out,
                                              const CTermViewLists &lists, bool inverse) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IExchangeDataCommand *command = nullptr;
  if (OpenSource(modules, IID_IExchangeDataCommand, reinterpret_cast<void **>(&command)) != S_OK || !command)
    return E_FAIL;
  // The languages and field names are set before the filter is built, because its constructor
  // already sets the term and requests the property enumerators from this command.
  command->SetValue(11, &sLCID, 4);
  command->SetValue(12, &tLCID, 4);
  auto field = [&](DWORD code, const WCHAR *name) {
    // A field without a name is left unset. The size is again in bytes without the terminator.
    if (name) command->SetValue(code, name, static_cast<ULONG>(StrLenW(name) * sizeof(WCHAR)));
  };
  field(15, Field(F_SRC));
  field(16, Field(F_DST));
  iTerminologyInfoFilter *filter = nullptr;
  // The two classes differ only in the list GetTerm reads: the target terms for the inverse
  // direction, otherwise the source terms.
  if (inverse)
    filter = new (std::nothrow) iTerminologyInfoFilterZ2A(info, lists, command);
  else
    filter = new (std::nothrow) iTerminologyInfoFilterA2Z(info, lists, command);
  // The filter took its own reference in its constructor, so the one from OpenSource is dropped
  // here. This comes before the null check so that a failed allocation does not leave the command
  // open.
  command->Release();
  if (!filter) return E_OUTOFMEMORY;
  *out = filter;
  return S_OK;
}

// ---- the property enumerators -------------------------------------------------------------------

iPropertyEnumFilterArray::iPropertyEnumFilterArray(std::vector<std::u16string> list, IPropertyENUM *values)
    : names(std::move(list)), source(values) {
  if (source) source->AddRef();
}

iPropertyEnumFilterArray::~iPropertyEnumFilterArray() {
  if (source) source->Release();
}

HRESULT iPropertyEnumFilterArray::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPropertyENUM)) return Hand(static_cast<IPropertyENUM *>(this), ppv);
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT iPropertyEnumFilterArray::Reset() {
  index = 0;
  return 0;
}

HRESULT iPropertyEnumFilterArray::Next() {
  // Returns 1 once the position has moved past the last name, which still counts as success. With
  // two names the first call returns 0 and the second returns 1. Reset already stands on the first
  // name, so a reader calls GetCurrent before Next.
  ++index;
  return index >= names.size() ? 1 : 0;
}

HRESULT iPropertyEnumFilterArray::GetCurrent(IMalloc *heap, WCHAR **name, ULONG *length) {
  if (!name || !length) return E_POINTER;
  *name = nullptr;
  // Past the end this is a real failure code, and that is what ends the loop in WritePropertyList.
  if (!heap || index >= names.size()) return E_FAIL;
  const std::u16string &n = names[index];
  auto *copy = static_cast<WCHAR *>(heap->Alloc((n.size() + 2) * sizeof(WCHAR)));
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, n.data(), n.size() * sizeof(WCHAR));
  copy[n.size()] = 0;
  *name = copy;
  *length = static_cast<ULONG>(n.size());
  return S_OK;
}

HRESULT iPropertyEnumFilterArray::GetByName(const WCHAR *name, IMalloc *heap, WCHAR **value, ULONG *length) {
  if (!source) return E_NOTIMPL;
  // The name is passed on without checking it against the list: the filter limits which names are
  // enumerated, not which can be asked for.
  return source->GetByName(name, heap, value, length);
}

iPropertyEnumFilter::iPropertyEnumFilter(IPropertyENUM *entryProperties, iTerminologyInfoFilter *infoObject)
    : iPropertyEnumFilterArray({}, entryProperties), info(infoObject) {
  if (info) {
    info->AddRef();
    // The base starts with an empty name list, which is filled here because the names come from
    // the info object.
    info->GetCategoryProperties(TermText(104), names);
  }
  // If the entry enumerator cannot deliver pair properties, items stays null. Listing the entry
  // properties still works; only GetTermProperties then fails.
  if (source && FAILED(source->QueryInterface(IID_IPropertiesOfItem, reinterpret_cast<void **>(&items))))
    items = nullptr;
}

iPropertyEnumFilter::~iPropertyEnumFilter() {
  if (items) items->Release();
  if (info) info->Release();
}

HRESULT iPropertyEnumFilter::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPropertiesOfItem)) return Hand(static_cast<IPropertiesOfItem *>(this), ppv);
  return iPropertyEnumFilterArray::QueryInterface(riid, ppv);
}

HRESULT iPropertyEnumFilter::GetTermProperties(const WCHAR *sourceTerm, const WCHAR *targetTerm,
                                               IPropertyENUM **sourceSide, IPropertyENUM **targetSide) {
  if (!sourceSide || !targetSide) return E_POINTER;
  *sourceSide = *targetSide = nullptr;
  if (!items || !info) return E_FAIL;
  IPropertyENUM *s = nullptr, *t = nullptr;
  // Either side may come back null on success. Its wrapper is built all the same: it lists the
  // configured names, but its GetByName returns E_NOTIMPL, so no values appear.
  HRESULT hr = items->GetTermProperties(sourceTerm, targetTerm, &s, &t);
  if (FAILED(hr)) return hr;
  std::vector<std::u16string> sourceNames, targetNames;
  info->GetCategoryProperties(TermText(105), sourceNames);
  info->GetCategoryProperties(TermText(106), targetNames);
  auto *a = new (std::nothrow) iPropertyEnumFilterArray(std::move(sourceNames), s);
  auto *b = new (std::nothrow) iPropertyEnumFilterArray(std::move(targetNames), t);
  // The wrappers hold their own references by now, so those received from items are given back
  // whether or not both allocations succeeded.
  if (s) s->Release();
  if (t) t->Release();
  if (!a || !b) {
    if (a) a->Release();
    if (b) b->Release();
    return E_OUTOFMEMORY;
  }
  *sourceSide = a;
  *targetSide = b;
  return 0;
}

// ---- the document -------------------------------------------------------------------------------

namespace {

// One element of the document being written; the root has no tag.
class CHtmlElement {
 public:
  // The failed flag is shared by the whole tree and only ever set, so writing continues after an
  // error and the caller checks the flag once at the end.
  CHtmlElement(ISequentialStream *out, bool *failed) : stream(out), failure(failed) {}
  CHtmlElement(CHtmlElement &parentElement, const char *tagName, const char *className)
      : stream(parentElement.stream),
        failure(parentElement.failure),
        parent(&parentElement),
        tag(tagName),
        depth(parentElement.depth + 1),
        lineStart(parentElement.lineStart) {
    Open(className);
  }
  // The closing tag is written when the object goes out of scope, so the C++ blocks in the writers
  // below determine the nesting. Moving a brace or reordering declarations changes the HTML.
  ~CHtmlElement() { Close(); }
  CHtmlElement(const CHtmlElement &) = delete;
  CHtmlElement &operator=(const CHtmlElement &) = delete;

  void Text(const WCHAR *text, int count) {
    if (!text) return;
    // A negative count means zero-terminated text. The text is escaped here, whereas Put writes
    // its bytes unchanged and is meant for markup and template text.
    if (count < 0) count = static_cast<int>(StrLenW(text));
    std::string bytes;
    AppendEscapedHtml(text, count, bytes);
    Put(bytes);
  }
  void Put(const std::string &bytes) {
    if (bytes.empty()) return;
    ULONG written = 0;
    // A short write counts as a failure too, even when the stream reports success.
    if (FAILED(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written)) || written != bytes.size())
      *failure = true;
  }

 private:
  void Mark(bool atStart) {
    // Each element has its own copy of lineStart, so a change is passed up to the root. Otherwise
    // a parent would not know that a child has just ended its line, and the next sibling or
    // closing tag would be laid out wrongly.
    for (CHtmlElement *e = this; e; e = e->parent) e->lineStart = atStart;
  }
  void Indent() { Put(std::string(static_cast<size_t>(depth) * 2, ' ')); }
  void Open(const char *className) {
    // A child opened right behind its parent's tag first breaks the line. The indent is two spaces
    // per level: a div below the root gets 2, a p inside it gets 4.
    if (!lineStart) {
      Put("\r\n");
      Mark(true);
    }
    Indent();
    Put(std::string("<") + tag + " class=\"" + className + "\">");
    Mark(false);
  }
  void Close() {
    if (!tag) return;
    // True only if a child element was closed last; the closing tag then gets a line of its own.
    // An element holding just text closes on the line where it opened.
    if (lineStart) Indent();
    Put(std::string("</") + tag + ">");
    Mark(false);
    Put("\r\n");
    Mark(true);
  }

  ISequentialStream *stream;
  bool *failure;
  CHtmlElement *parent = nullptr;
  const char *tag = nullptr;
  int depth = 0;
  bool lineStart = true;
};

// Settings passed down through the writers; the heap is borrowed, not referenced.
struct CONTEXT {
  IMalloc *heap;
  bool suppressHints;
};

void WritePropertyList(CHtmlElement &parent, const CONTEXT &context, IPropertyENUM *list) {
  IMalloc *heap = context.heap;
  // The loop needs the enumerator on its first name, and an earlier reader may have moved it.
  list->Reset();
  WCHAR *name = nullptr;
  ULONG nameLength = 0;
  bool any = false;
  while (SUCCEEDED(list->GetCurrent(heap, &name, &nameLength)) && name) {
    // Set for a name even when it has no value. The hint below therefore means that no names were
    // listed at all, not that the entry lacks values.
    any = true;
    WCHAR *value = nullptr;
    ULONG valueLength = 0;
    if (SUCCEEDED(list->GetByName(name, heap, &value, &valueLength)) && value) {
      CHtmlElement p(parent, "p", "name-value");
      {
        CHtmlElement span(p, "span", "prop-name");
        // A length of all one bits marks zero-terminated text and becomes the -1 that Text
        // expects.
        span.Text(name, nameLength == static_cast<ULONG>(-1) ? -1 : static_cast<int>(nameLength));
        span.Put(":");
      }
      CHtmlElement span(p, "span", "prop-value");
      span.Text(value, valueLength == static_cast<ULONG>(-1) ? -1 : static_cast<int>(valueLength));
    }
    // Both strings were allocated from this heap for the caller. The value is freed outside the
    // success branch, so it is released even if GetByName reports an error after setting it.
    if (value) heap->Free(value);
    heap->Free(name);
    name = nullptr;
    // The result is ignored: moving past the end makes the next GetCurrent fail, which stops the
    // loop.
    list->Next();
  }
  if (!any && !context.suppressHints) {
    CHtmlElement hint(parent, "p", "hint");
    hint.Text(TermText(124), -1);
  }
}

// The properties of a term's side for the pair with the other term (source-language term
// first); nothing when the pair gives none.
void WriteSideProps(CHtmlElement &parent, const CONTEXT &context, IPropertiesOfItem *items, bool inverse,
                    const WCHAR *term, const WCHAR *other, bool ownSide, const char *className) {
  IPropertyENUM *s = nullptr, *t = nullptr;
  // On the target-to-source page the term is the target-language one, so the arguments swap places
  // to keep the source-language term first.
  HRESULT hr = inverse ? items->GetTermProperties(other, term, &s, &t) : items->GetTermProperties(term, other, &s, &t);
  if (SUCCEEDED(hr)) {
    // The term's side: for the source-to-target page the source side when it is the own
    // term; the other way round for the target-to-source page.
    IPropertyENUM *side = (ownSide != inverse) ? s : t;
    if (side) {
      CHtmlElement div(parent, "div", className);
      WritePropertyList(div, context, side);
    }
  }
  // Both pointers started as null, so this also covers a failed call and the side that was not
  // written.
  if (s) s->Release();
  if (t) t->Release();
}

void WriteSourceProps(CHtmlElement &parent, const WCHAR *term, const TermViewRequest &request,
                      const CONTEXT &context, IPropertiesOfItem *items) {
  // Properties belong to a pair, not to a single term, so the first other-language term completes
  // the pair. Without one there is nothing to look up.
  if (!request.otherCount || !items) return;
  WriteSideProps(parent, context, items, request.flags & 1, term, request.others[0], true, "source-props");
}

void WriteContent(CHtmlElement &root, const TermViewRequest &request, IMalloc *heap) {
  iTerminologyInfoFilter *info = request.info;
  CONTEXT context{heap, info->RemindsUnusedCategories() == 0};
  IPropertyENUM *common = nullptr;
  // When the source has no entry enumerator the content ends here, and the document consists of
  // the template text alone.
  if (FAILED(info->GetCommonProperties(&common)) || !common) return;
  {
    CHtmlElement div(root, "div", "common-props");
    WritePropertyList(div, context, common);
  }
  IPropertiesOfItem *items = nullptr;
  // Without this interface the terms are still printed, only their side properties are left out.
  if (FAILED(common->QueryInterface(IID_IPropertiesOfItem, reinterpret_cast<void **>(&items)))) items = nullptr;
  const WCHAR *pageTerm = request.itemCount && request.items[0].text ? request.items[0].text : u"";
  WCHAR *term = nullptr;
  ULONG length = 0;
  // The null check matters, because an index past the end returns 1413, which FAILED lets through.
  // An empty list thus falls back to the term given by the page.
  if (FAILED(info->GetTerm(0, heap, &term, &length)) || !term) {
    {
      CHtmlElement p(root, "p", "source-term");
      p.Text(pageTerm, -1);
    }
    WriteSourceProps(root, pageTerm, request, context, items);
  } else {
    // Term 0 is already loaded, so j is the index of the one to fetch next. Each text is freed
    // before the next is requested, and a null text ends the loop.
    for (UINT j = 1; term; ++j) {
      {
        CHtmlElement p(root, "p", "source-term");
        p.Text(term, -1);
      }
      WriteSourceProps(root, term, request, context, items);
      heap->Free(term);
      term = nullptr;
      if (FAILED(info->GetTerm(j, heap, &term, &length))) term = nullptr;
    }
  }
  // Here the pairs are formed with the page's term, not with the further own-side terms printed
  // above.
  for (UINT i = 0; i < request.otherCount; ++i) {
    const WCHAR *t = request.others[i] ? request.others[i] : u"";
    IPropertyENUM *s = nullptr, *tt = nullptr;
    HRESULT hr = E_FAIL;
    if (items)
      hr = (request.flags & 1) ? items->GetTermProperties(t, pageTerm, &s, &tt)
                               : items->GetTermProperties(pageTerm, t, &s, &tt);
    {
      CHtmlElement p(root, "p", "target-term");
      p.Text(t, -1);
    }
    // The opposite side to the one WriteSourceProps picks: target properties on the
    // source-to-target page, source properties on the inverse one.
    IPropertyENUM *side = (request.flags & 1) ? s : tt;
    if (SUCCEEDED(hr) && side) {
      CHtmlElement div(root, "div", "target-props");
      WritePropertyList(div, context, side);
    }
    if (s) s->Release();
    if (tt) tt->Release();
  }
  if (items) items->Release();
  common->Release();
}

// The first "<!--" .. "-->" at or after from; false when there is none.
bool FindHtmlComment(const std::string &text, size_t from, size_t *start, size_t *end) {
  size_t a = text.find("<!--", from);
  if (a == std::string::npos) return false;
  // The search starts behind the four opening characters, so the dashes of the opening cannot also
  // serve as the end: "<!-->" alone is not a comment.
  size_t b = text.find("-->", a + 4);
  if (b == std::string::npos) return false;
  *start = a;
  *end = b + 3;
  return true;
}

}  // namespace

HRESULT WriteTermViewBody(const BYTE *bytes, UINT length, ISequentialStream *stream, const TermViewRequest &request) {
  if (!stream) return E_POINTER;
  try {
    // The template up to its first zero byte.
    std::string text(reinterpret_cast<const char *>(bytes ? bytes : reinterpret_cast<const BYTE *>("")),
                     bytes ? length : 0);
    // From here on the length is that of the text, so searches do not run into bytes behind the
    // zero.
    text.resize(std::strlen(text.c_str()));
    size_t start = 0, end = 0;
    const bool comment = FindHtmlComment(text, 0, &start, &end);
    // Without a complete comment the whole template becomes the head, and the content is appended
    // after it.
    std::string head = comment ? text.substr(0, start) : text, tail;
    if (comment) {
      size_t next = 0, nextEnd = 0;
      // The tail stops at a second comment, and what follows that comment is not written. For
      // "A<!--x-->B<!--y-->C" the head is "A", end is 9, next is 10 and the tail is "B".
      tail = FindHtmlComment(text, end, &next, &nextEnd) ? text.substr(end, next - end) : text.substr(end);
    }
    bool failed = false;
    iMallocHeap *heap = new (std::nothrow) iMallocHeap;
    if (!heap) return E_OUTOFMEMORY;
    {
      CHtmlElement root(stream, &failed);
      // Put leaves lineStart at its initial true, so the first element follows the head with its
      // indent but no added line break.
      root.Put(head);
      if (request.info) WriteContent(root, request, heap);
      if (comment) root.Put(tail);
    }
    heap->Release();
    return failed ? E_FAIL : S_OK;
  } catch (...) {
    // Turns exceptions such as a failed string allocation into a result code, so that none reaches
    // the caller.
    return E_FAIL;
  }
}

HRESULT WriteTermViewPage(int number, const BYTE *bytes, UINT length, ISequentialStream *stream,
                          const TermViewRequest &request) {
  if (number == 100) return WriteTermViewBody(bytes, length, stream, request);
  if (!stream) return E_POINTER;
  ULONG written = 0;
  // An empty template is a success and writes nothing. Otherwise the bytes go out unchanged,
  // including zero bytes, at which the body's template would be cut.
  if (!length) return S_OK;
  if (FAILED(stream->Write(bytes, length, &written)) || written != length) return E_FAIL;
  return S_OK;
}
