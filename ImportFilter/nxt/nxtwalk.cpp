// The Transit NXT walk: element types, the state machine, the text block, the file object.
#include "nxtwalk.h"

#include <cstring>
#include <new>
#include "automation/dispatch.h"
#include "langext.h"
#include "refusal.h"
#include "segwalk.h"
#include "xmlfile.h"

namespace {
// Walks a language file's node tree with a state machine that calls virtual hooks for segments,
// text runs and inline elements, and keeps one loaded file with its segment nodes. Run resets the
// state and starts the walk; EnterElement names each node's type, Step moves the state forward and
// LeaveElement moves it back. In the file object, Attach comes before SetFile, which collects the
// nodes that later calls address by index. The names below must keep the order of the Type enum,
// because TypeOfName adds 1 to the list position: Transit at 2 becomes kTransit, 3.
constexpr WCHAR kTypeNames[] = u"$|$Raw|Transit|Header|Body|Tag|WS|Seg|Tab|FontTag|UT|NU|NL|Hyphen";
constexpr SIZE_T kBlockStep = 256;

// The walk state an inline element of the type leads to.
int InlineState(iXMLWalkNXT::Type type) {
  // The results continue the State enum from kInInline (6) to kInOther (13); LeaveElement relies
  // on none being below kInInline. Types that are not inline, such as kSeg or kMarkup, give -1 and
  // are skipped.
  switch (type) {
    case iXMLWalkNXT::kTag: return 6;
    case iXMLWalkNXT::kTab: return 7;
    case iXMLWalkNXT::kFontTag: return 8;
    case iXMLWalkNXT::kUT: return 9;
    case iXMLWalkNXT::kNU: return 10;
    case iXMLWalkNXT::kNL: return 11;
    case iXMLWalkNXT::kHyphen: return 12;
    case iXMLWalkNXT::kOther: return 13;
    default: return -1;
  }
}
}  // namespace

iXMLWalkNXT::~iXMLWalkNXT() { std::free(block); }

HRESULT iXMLWalkNXT::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_IMalloc)) {
    *ppv = static_cast<IMalloc *>(this);
    AddRef();
    return S_OK;
  }
  return iXMLWalk::QueryInterface(riid, ppv);
}

// ---- the text block ------------------------------------------------------------------

void *iXMLWalkNXT::Alloc(SIZE_T size) {
  // There is a single block, so a second request before Free fails. The size limit keeps the
  // rounding below from overflowing.
  if (inUse || size > SIZE_MAX - kBlockStep) return nullptr;
  // Rounds up to whole steps of 256: 300 gives 512, and 0 still gives 256. The block grows but
  // does not shrink, so later texts mostly reuse it.
  SIZE_T wanted = (size + kBlockStep - 1) / kBlockStep * kBlockStep;
  if (wanted == 0) wanted = kBlockStep;
  if (wanted > capacity) {
    void *grown = std::realloc(block, wanted);
    if (!grown) return nullptr;
    block = static_cast<BYTE *>(grown);
    capacity = wanted;
  }
  inUse = true;
  return block;
}

void *iXMLWalkNXT::Realloc(void *p, SIZE_T size) {
  if (!p || p != block) return nullptr;
  // Alloc refuses while the block is in use, so the flag has to drop first.
  inUse = false;
  void *again = Alloc(size);
  if (!again) inUse = true;  // the old block stays as it was
  return again;
}

// Only marks the block as free; the memory and its contents stay until the destructor or a growing
// Alloc. FetchText depends on this.
void iXMLWalkNXT::Free(void *p) {
  if (p && p == block) inUse = false;
}

SIZE_T iXMLWalkNXT::GetSize(void *p) { return p && p == block ? capacity : 0; }

int iXMLWalkNXT::DidAlloc(void *p) { return p && p == block && inUse ? 1 : 0; }

// Passes the walker itself as the allocator, so the text lands in the shared block. A caller that
// needs the text beyond the next fetch must copy it.
std::u16string_view iXMLWalkNXT::FetchText(IQVXmlNode *node) {
  WCHAR *text = nullptr;
  ULONG length = 0;
  if (node->GetText(this, &text, &length) != S_OK || !text) return {};
  Free(text);  // the block keeps the text until the next fetch
  return std::u16string_view(text, length);
}

// ---- the state machine -------------------------------------------------------------------

iXMLWalkNXT::Type iXMLWalkNXT::TypeOfName(const WCHAR *text, ULONG length) {
  if (length && (text[0] == u'!' || text[0] == u'?')) return kMarkup;
  if (std::u16string_view(text, length) == u"CDATA") return kMarkup;
  int found = FindTokenInList(text, static_cast<int>(length), kTypeNames, u'|', CompareTokenExact);
  return found < 0 ? kOther : static_cast<Type>(found + 1);
}

HRESULT iXMLWalkNXT::Run(IQVXmlNode *node) {
  if (!node) return E_POINTER;
  state = kOutside;
  textFlags = 0;
  outOfMemory = false;
  // Begin runs after the reset so that a derived walk can choose another start state, as the walks
  // over a single segment do.
  Begin();
  HRESULT hr = node->Walk(static_cast<INodeWalk *>(this));
  End();
  return outOfMemory ? E_OUTOFMEMORY : hr;
}

HRESULT iXMLWalkNXT::EnterElement(IQVXmlNode *node) {
  ULONG size = 128;
  Type type = node->GetName(name, &size) == S_OK ? TypeOfName(name, size) : kOther;
  // Nothing thrown by a hook may leave through the XML module's walk.
  try {
    return Step(type, node);
  } catch (...) {
    // Run checks this flag after the walk and reports E_OUTOFMEMORY in place of the walk's own
    // result.
    outOfMemory = true;
    return S_FALSE;
  }
}

HRESULT iXMLWalkNXT::Step(Type type, IQVXmlNode *node) {
  // The answer for a node that is not entered: S_FALSE for text and markup, E_INVALIDARG for an
  // element out of place. The state stays unchanged in both cases.
  const HRESULT skip = type == kText || type == kMarkup ? S_FALSE : E_INVALIDARG;
  switch (state) {
    case kOutside:
      if (type == kDocument) return S_OK;
      if (type != kTransit) return skip;
      state = kInTransit;
      OnTransit(node);
      return S_OK;
    case kInTransit:
      if (type != kBody) return skip;
      state = kInBody;
      return S_OK;
    case kInBody:
      if (type == kTag) {
        state = kInTagDefinition;
        OnTagDefinition(node);
      } else if (type == kWS) {
        state = kInWS;
        OnWS(node);
      } else if (type == kSeg) {
        state = kInSeg;
        OnSeg(node);
        // The segment's start counts like an inline element, so an inline element that comes first
        // is reported as having no text before it.
        textFlags = kSawStartOrInline;
      } else {
        return skip;
      }
      return S_OK;
    case kInTagDefinition:
      if (type == kText) OnTagDefinitionText(node);
      return skip;
    case kInWS:
      if (type == kText) OnWSText(node);
      return skip;
    case kInSeg: {
      if (type == kText) {
        OnSegText(node);
        textFlags = kSawText;
        return S_FALSE;
      }
      int inlineState = InlineState(type);
      if (inlineState < 0) return skip;
      // Set before the hooks run. Until the element is left, Step goes to the default case, so
      // text inside an inline element does not reach OnSegText.
      state = inlineState;
      // For a segment of Tag, text, Tab, NU the extra hook runs for Tag (at the start) and NU
      // (right behind Tab), but not for Tab. It has to precede OnInline, because the writer
      // inserts a missing run behind the previous node.
      if ((textFlags & (kSawText | kSawStartOrInline)) == kSawStartOrInline) OnInlineWithoutText(node);
      OnInline(node);
      textFlags = kSawStartOrInline;
      return S_OK;
    }
    default:  // inside an inline element: its content is not read
      return skip;
  }
}

// Goes back to the enclosing state, which is right only if it is called just for nodes whose entry
// returned S_OK. A kDocument node is entered without a state change, and leaving it in kOutside
// changes nothing either.
HRESULT iXMLWalkNXT::LeaveElement(IQVXmlNode *) {
  if (state == kInTransit)
    state = kOutside;
  else if (state == kInBody)
    state = kInTransit;
  else if (state >= kInTagDefinition && state <= kInSeg)
    state = kInBody;
  else if (state >= kInInline)
    state = kInSeg;
  return 0;
}

// ---- loading -------------------------------------------------------------------------------

HRESULT LoadNxtDocument(const WCHAR *path, IQVXmlDocument **document, XML_REFUSAL *why) {
  XML_REFUSAL ignored;
  return LoadFilterDocument(path, kNxtLoadOptions, u"Transit", document, why ? why : &ignored);
}

// ---- the file object -------------------------------------------------------------------------

CFileNXT::~CFileNXT() {
  Close();
  ReleaseAndNull(reader);
  ReleaseAndNull(writer);
  ReleaseAndNull(tagReader);
}

// Folds only the letters a to z; other letters must match exactly. After Close the name is still
// there, but the missing document makes the answer false.
bool CFileNXT::IsFile(const WCHAR *path) const {
  if (!document || !path) return false;
  std::u16string_view other(path);
  if (other.size() != fileName.size()) return false;
  for (size_t i = 0; i < other.size(); ++i) {
    WCHAR a = other[i], b = fileName[i];
    if (a >= u'a' && a <= u'z') a = static_cast<WCHAR>(a - 32);
    if (b >= u'a' && b <= u'z') b = static_cast<WCHAR>(b - 32);
    if (a != b) return false;
  }
  return true;
}

// Takes its own reference, so the caller still has to release its own. No segments are known until
// SetFile or CollectSegments runs.
void CFileNXT::Attach(IQVXmlDocument *doc) {
  Close();
  document = doc;
  if (document) document->AddRef();
}

HRESULT CFileNXT::SetFile(const WCHAR *path) {
  fileName = path ? path : u"";
  language = LanguageFromExtension(FileExtension(fileName.c_str()), language);
  return CollectSegments();
}

// Without a document the list is simply empty and the result S_OK. Of the walk's failures only
// lack of memory is passed on, so a file without segments gives S_OK and a count of 0.
HRESULT CFileNXT::CollectSegments() {
  ReleaseNodes();
  if (!document) return S_OK;
  IQVXmlNode *root = nullptr;
  HRESULT hr = document->GetRoot(&root);
  if (FAILED(hr) || !root) return FAILED(hr) ? hr : E_FAIL;
  auto *walk = new (std::nothrow) iWalkFetchNodes(this);
  if (!walk) {
    root->Release();
    return E_OUTOFMEMORY;
  }
  hr = walk->Run(root);
  walk->Release();
  root->Release();
  return hr == E_OUTOFMEMORY ? hr : S_OK;
}

void CFileNXT::AddNode(IQVXmlNode *node) {
  // Grows in large steps (256, 768, 1792). Reserving first means that a failed allocation throws
  // before the node is stored or its reference taken; EnterElement catches it.
  if (segments.size() == segments.capacity()) segments.reserve(segments.size() * 2 + 256);
  segments.push_back(node);
  node->AddRef();
}

void CFileNXT::ReleaseNodes() {
  for (IQVXmlNode *&node : segments) ReleaseAndNull(node);
  segments.clear();
}

void CFileNXT::Close() {
  ReleaseNodes();
  ReleaseAndNull(document);
}

// The collected nodes belong to the old documents, so both lists are dropped, and CollectSegments
// must run before segments are used again. The readers and writers stay, since they start afresh
// on each call.
void CFileNXT::SwapWith(CFileNXT &other) {
  ReleaseNodes();
  other.ReleaseNodes();
  std::swap(language, other.language);
  std::swap(document, other.document);
  std::swap(fileName, other.fileName);
}

namespace {
// Creates the walker on first use and keeps it, so its text block and buffers serve the following
// segments too.
template <class T>
bool Make(T *&walker) {
  if (!walker) walker = new (std::nothrow) T;
  return walker != nullptr;
}
}  // namespace

HRESULT CFileNXT::GetSegmentText(ULONG index, IMalloc *allocator, WCHAR **text, DWORD **attributes,
                                 DWORD **second, ULONG *length) {
  if (index >= segments.size()) return E_INVALIDARG;
  if (!Make(reader)) return E_OUTOFMEMORY;
  if (!allocator || !text || !attributes) return E_POINTER;
  return reader->Read(segments[index], allocator, text, attributes, second, length);
}

HRESULT CFileNXT::GetTags(ULONG index, ULONG first, ULONG count, IMalloc *allocator, WCHAR **text,
                          ULONG *length) {
  if (!allocator || !text || !length) return E_POINTER;
  if (index >= segments.size()) return E_INVALIDARG;
  if (!Make(tagReader)) return E_OUTOFMEMORY;
  return tagReader->Read(segments[index], first, count, allocator, text, length);
}

HRESULT CFileNXT::SetSegmentText(ULONG index, const WCHAR *text, const DWORD *attributes, ULONG length) {
  if (index >= segments.size()) return E_INVALIDARG;
  if (!Make(writer)) return E_OUTOFMEMORY;
  // The attributes must be given although only the text is handed on.
  if (!text || !attributes) return E_POINTER;
  return writer->SetText(document, segments[index], text, length);
}
