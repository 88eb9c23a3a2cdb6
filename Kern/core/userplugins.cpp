// User plug-ins and their container.
#include "plugins.h"

#include <new>
#include <string>
#include <interfaces/xmldom.h>
#include "coretexts.h"
#include "objects/alloc.h"
#include "objects/guid.h"
#include "objects/strings.h"
#include "settings/settingstext.h"
#include "treelist/treelistview.h"

// ---- iPlugInUser ----
HRESULT iPlugInUser::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPlugIn)) {
    *ppv = static_cast<IPlugIn *>(this);
  } else if (IsEqualGuid(riid, IID_IUserDefinedError)) {
    *ppv = static_cast<IUserDefinedError *>(this);
  } else if (IsEqualGuid(riid, IID_IPersist)) {
    *ppv = static_cast<IPersist *>(this);
  } else if (IsEqualGuid(riid, IID_IHostDepends) || IsEqualGuid(riid, IID_IPropertyValidate)) {
    // The base hands out its own reference, so this branch returns at once. Falling through to the
    // AddRef below would count the pointer twice.
    return biPropertyPage::QueryInterface(riid, ppv);
  } else if (IsEqualGuid(riid, IID_IPlugInUserObject)) {
    *ppv = static_cast<IPlugInUserObject *>(this);
  } else {
    return bUnk::QueryInterface(riid, ppv);  // no settings page: IPropertyPage is refused
  }
  AddRef();
  return S_OK;
}

// Returns the full length of the name even when the copy is cut, because lstrcpynW writes at most
// capacity - 1 characters and a zero. With capacity 4 and the name "Timeout" the buffer gets "Tim"
// and the result is 7. A null buffer just asks for the length.
int iPlugInUser::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  const WCHAR *title = name.Text();
  if (buffer && capacity > 0) lstrcpynW(buffer, title, capacity);
  return lstrlenW(title);
}

HRESULT iPlugInUser::QueryHostInterface(REFIID, void **ppv) {
  if (ppv) *ppv = nullptr;
  return E_NOINTERFACE;
}

// Kind 0 gives the name, kind 1 the weight as decimal text. The caller owns the copy and frees it
// with the allocator it passed in. The optional length leaves out the closing zero.
HRESULT iPlugInUser::GetText(int kind, IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text) return E_POINTER;
  *text = nullptr;
  // Enough for any 32-bit number: "-2147483648" takes 11 characters plus the zero.
  WCHAR number[16];
  const WCHAR *source;
  if (kind == 0) {
    source = name.Text();
  } else if (kind == 1) {
    WcsFormat(number, 16, u"%i", weight);
    source = number;
  } else {
    return E_INVALIDARG;
  }
  size_t n = StrLenW(source);
  auto *copy = static_cast<WCHAR *>(allocator->Alloc((n + 4) * sizeof(WCHAR)));
  if (!copy) return E_OUTOFMEMORY;
  WcsPutText(copy, static_cast<int>(n) + 4, 0, source, static_cast<int>(n));
  // The block holds n + 4 characters, so index n lies inside it: a name of 5 characters gets 9 and
  // its zero goes to index 5.
  copy[n] = 0;
  *text = copy;
  if (length) *length = static_cast<ULONG>(n);
  return S_OK;
}

// The length counts for the name only. The weight is parsed from the text without it, so a text of
// kind 1 must end with a zero.
HRESULT iPlugInUser::SetText(int kind, const WCHAR *text, ULONG length) {
  if (!text) return E_POINTER;
  if (kind == 0) {
    name.PutText(0, text, static_cast<int>(length));
  } else if (kind == 1) {
    weight = WcsToInt(text);
  } else {
    return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT iPlugInUser::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = classId;
  return S_OK;
}

HRESULT iPlugInUser::IsNamed(const WCHAR *other) {
  if (!other) return E_INVALIDARG;
  return SameName(name.Text(), other) ? S_OK : S_FALSE;
}

// Comparing the lengths first keeps a prefix from matching: "Err" (3) and "Error" (5) differ
// before any character is compared.
bool iPlugInUser::SameName(const WCHAR *a, const WCHAR *b) {
  size_t n = StrLenW(a);
  return n == StrLenW(b) && WcsCompareN(a, b, n) == 0;
}

HRESULT iPlugInUser::HasClassId(const CLSID *clsid) {
  if (!clsid) return E_INVALIDARG;
  return IsEqualGuid(*clsid, classId) ? S_OK : S_FALSE;
}

// Without a class id the present one stays; the name is replaced either way.
HRESULT iPlugInUser::Init(const WCHAR *newName, const CLSID *clsid) {
  if (!newName) return E_INVALIDARG;
  name.PutText(0, newName, -1);
  if (clsid) classId = *clsid;
  return S_OK;
}

// ---- iUserPlugIn ----
namespace {
IMalloc *TaskHeap() {
  IMalloc *heap = nullptr;
  CoGetMalloc(MEMCTX_TASK, &heap);
  return heap;
}

// Gives an empty string both for a missing attribute and for an empty one, so callers can't tell
// them apart. The text is copied out and its buffer goes back to the task heap it was allocated
// from.
std::u16string Attribute(IQVXmlNode *node, const WCHAR *name) {
  WCHAR *stored = nullptr;
  ULONG length = 0;
  std::u16string value;
  if (node->GetAttribute(name, TaskHeap(), &stored, &length) == S_OK && stored) value.assign(stored, length);
  if (stored) TaskHeap()->Free(stored);
  return value;
}

// The error's text of that kind (0 name, 1 weighting), or empty.
std::u16string ErrorText(IUserDefinedError *error, int kind, IMalloc *heap) {
  WCHAR *text = nullptr;
  ULONG length = 0;
  std::u16string out;
  if (error && SUCCEEDED(error->GetText(kind, heap, &text, &length)) && text) out.assign(text, length);
  if (text) heap->Free(text);
  return out;
}
}  // namespace

iUserPlugIn::iUserPlugIn() : biPropertyPage(u"userp"), heap(new iMallocHeap) {
  // Enabled, checked and fixed: the plug-in node over the container takes this switch, and
  // the runs' active look-ups must keep seeing the entries below it.
  Enable(TRUE);
  Check(TRUE);
  // An empty container is not available. AddChild and OnLoadValues set this again from the number
  // of entries, and ReleaseAll turns it off.
  biOptional::SetAvailable(FALSE);
  SetFixed(TRUE);
}

// The order matters: the view lets go of this object as its data source while the object is still
// whole, and the heap goes last because lastText was allocated from it.
iUserPlugIn::~iUserPlugIn() {
  ReleaseAll();
  ReleaseView();
  if (lastText) heap->Free(lastText);
  heap->Release();
}

HRESULT iUserPlugIn::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPlugIn)) {
    *ppv = static_cast<IPlugIn *>(this);
  } else if (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx)) {
    *ppv = static_cast<INodeEx *>(this);
  } else if (IsEqualGuid(riid, IID_IReport)) {
    *ppv = static_cast<IReport *>(this);
  } else if (IsEqualGuid(riid, IID_IUserPlugInsCollection)) {
    *ppv = static_cast<IUserPlugInsCollection *>(this);
  } else if (IsEqualGuid(riid, IID_IPersist)) {
    *ppv = static_cast<IPersist *>(this);
  } else if (IsEqualGuid(riid, IID_ITreeListData)) {
    *ppv = static_cast<ITreeListDataW *>(this);
  } else if (IsEqualGuid(riid, IID_IOptionalElement)) {
    *ppv = static_cast<IOptionalElement *>(this);
  } else if (IsEqualGuid(riid, IID_IExtractIconW)) {
    *ppv = static_cast<IExtractIconW *>(this);
  } else if (IsEqualGuid(riid, IID_IPropertyPage) || IsEqualGuid(riid, IID_IPropertyValidate) ||
             IsEqualGuid(riid, IID_IHostDepends) || IsEqualGuid(riid, IID_IWindow)) {
    return biPropertyPage::QueryInterface(riid, ppv);
  } else {
    return bUnk::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

HRESULT iUserPlugIn::SetHost(IUnknown *newHost) {
  biPropertyPage::SetHost(newHost);
  return S_OK;
}

HRESULT iUserPlugIn::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_iUserPlugIn;
  return S_OK;
}

// The availability is worked out from the count after the call and not from its result, so it
// stays right when the base refuses the node.
HRESULT iUserPlugIn::AddChild(INode *node) {
  if (!node) return E_INVALIDARG;
  HRESULT hr = biNode::AddChild(node);
  biOptional::SetAvailable(Count() != 0);
  return hr;
}

// Passes the walker on to the entries and does not call Enter for the container itself. The
// entries' results are ignored, so one that breaks off its own walk does not keep the walker from
// the next.
HRESULT iUserPlugIn::Walk(INodeWalk *walker) {
  for (UINT i = 0;; ++i) {
    INode *entry = Entry(i);
    if (!entry) break;
    entry->Walk(walker);
  }
  return S_OK;
}

// Asks for entries until one is null. With three entries, Entry(0) to Entry(2) answer and Entry(3)
// is null, which leaves n at 3.
UINT iUserPlugIn::Count() const {
  UINT n = 0;
  for (INode *entry = Entry(0); entry; entry = Entry(++n)) {
  }
  return n;
}

// Returns a borrowed pointer that the caller must not release; it is good as long as the entry
// stays in the list. An index past the end gives null, which the loops over the entries use as
// their end mark.
INode *iUserPlugIn::Entry(UINT index) const {
  INode *child = firstChild;
  if (child) child->AddRef();
  for (UINT i = 0; child && i < index; ++i) {
    INode *following = nullptr;
    if (child->GetNext(&following) != S_OK) following = nullptr;
    child->Release();
    child = following;
  }
  if (child) child->Release();  // the list keeps it
  return child;
}

// Unlike Entry, this returns a counted reference that the caller releases. It is null for a null
// entry or one that is no user-defined error.
IUserDefinedError *iUserPlugIn::ErrorOf(INode *entry) const {
  IUserDefinedError *error = nullptr;
  if (!entry || FAILED(entry->QueryInterface(IID_IUserDefinedError, reinterpret_cast<void **>(&error)))) return nullptr;
  return error;
}

// The first entry with the name wins and comes back with a reference for the caller, or null at
// the end of the list. Entries that don't answer for IPlugInUserObject are passed over.
IUnknown *iUserPlugIn::FindEntry(const WCHAR *name) const {
  for (UINT i = 0;; ++i) {
    INode *child = Entry(i);
    if (!child) return nullptr;
    IPlugInUserObject *user = nullptr;
    if (SUCCEEDED(child->QueryInterface(IID_IPlugInUserObject, reinterpret_cast<void **>(&user))) && user) {
      IUnknown *found = nullptr;
      if (user->IsNamed(name) == S_OK) user->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&found));
      user->Release();
      if (found) return found;
    }
  }
}

HRESULT iUserPlugIn::FindByName(const WCHAR *name, IUnknown **out) {
  if (!out) return E_POINTER;
  *out = FindEntry(name);
  return *out ? S_OK : E_NOINTERFACE;
}

HRESULT iUserPlugIn::ReleaseAll() {
  ReleaseNodeChain(firstChild);
  biOptional::SetAvailable(FALSE);
  return S_OK;
}

// ---- tree-list data ----

HRESULT iUserPlugIn::GetSize(int *columns, int *items) {
  if (!columns || !items) return E_POINTER;
  *columns = 2;
  *items = static_cast<int>(Count());
  return S_OK;
}

HRESULT iUserPlugIn::GetColumnTitle(unsigned column, const WCHAR **text) {
  if (!text) return E_POINTER;
  if (column > 1) return E_INVALIDARG;
  *text = CoreTexts().GetString(column == 0 ? kNameText : kWeightText);
  return S_OK;
}

// The text stays the container's property: it is held in lastText, and the next call for any cell
// frees it. A caller that needs two cells at once has to copy the first, and must not free either.
HRESULT iUserPlugIn::GetText(unsigned column, unsigned item, const WCHAR **text) try {
  if (!text) return E_POINTER;
  *text = nullptr;
  if (lastText) heap->Free(lastText);
  lastText = nullptr;
  INode *entry = Entry(item);
  if (!entry) return E_INVALIDARG;
  IUserDefinedError *error = ErrorOf(entry);
  ULONG length = 0;
  // The column number doubles as the error's text kind: 0 is the name, 1 the weight. iPlugInUser
  // refuses any other, which leaves lastText null and ends in E_INVALIDARG.
  if (!error || FAILED(error->GetText(static_cast<int>(column), heap, &lastText, &length))) lastText = nullptr;
  if (error) error->Release();
  if (!lastText) return E_INVALIDARG;
  *text = lastText;
  return S_OK;
} catch (...) {
  // No C++ exception may cross a COM method, so it becomes a result code here.
  return E_OUTOFMEMORY;
}

// Only the weight in column 1 carries TLIF_EDITABLE; the name in column 0 gets no flags. SetText
// relies on this answer to refuse edits.
HRESULT iUserPlugIn::GetItemInfo(unsigned column, unsigned item, int *flags) {
  if (!Entry(item)) return E_INVALIDARG;
  if (!flags) return E_POINTER;
  if (column > 1) return E_INVALIDARG;
  *flags = column == 0 ? 0 : 2 | TLIF_EDITABLE;
  return S_OK;
}

HRESULT iUserPlugIn::SetText(unsigned column, unsigned item, const WCHAR *text) try {
  if (!text) return E_POINTER;
  INode *entry = Entry(item);
  if (!entry) return E_INVALIDARG;
  int flags = 0;
  // This turns down a new name for an entry, as column 0 is not editable, and any column above 1.
  if (GetItemInfo(column, item, &flags) != S_OK || !(flags & TLIF_EDITABLE)) return E_INVALIDARG;
  IUserDefinedError *error = ErrorOf(entry);
  if (!error) return E_FAIL;
  HRESULT hr = error->SetText(static_cast<int>(column), text, static_cast<ULONG>(StrLenW(text)));
  error->Release();
  SetDirty(true);  // the site hears of it when the page is applied
  return hr;
} catch (...) {
  return E_OUTOFMEMORY;
}

// ---- the page ----

bool iUserPlugIn::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

const DLGTEMPLATE *iUserPlugIn::GetTemplate(DWORD *size) {
  return static_cast<const DLGTEMPLATE *>(CoreTexts().LoadDialogTemplate(kTemplate, size));
}

int iUserPlugIn::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = kTitleText;
  const WCHAR *title = CoreTexts().GetString(kTitleText);
  if (buffer && capacity > 0) lstrcpynW(buffer, title, capacity);
  return lstrlenW(title);
}

// The view gets the key first, but only while the focus is in a child of its window. IsChild is
// false for the window itself, so with the focus there the message goes straight to the page, as
// does anything the view declines.
HRESULT iUserPlugIn::TranslateAccelerator(MSG *msg) {
  HWND viewWindow = nullptr;
  if (view && msg && SUCCEEDED(view->GetWindow(&viewWindow)) && viewWindow) {
    HWND focus = GetFocus();
    if (focus && IsChild(viewWindow, focus) && view->TranslateAccelerator(msg)) return S_OK;
  }
  return biPropertyPage::TranslateAccelerator(msg);
}

// Merges the saved list into the entries. A known name gets only the saved weight and keeps its
// class id, a new name adds an entry, and entries that the document does not name stay.
void iUserPlugIn::OnLoadValues(IQVXmlDocument *, IQVXmlNode *element) try {
  IQVXmlNode *list = element ? FindChildElement(element, nullptr, u"UserPlugins", nullptr, nullptr, TaskHeap()) : nullptr;
  IQVXmlNode *plugin = list ? FindChildElement(list, nullptr, u"Plugin", nullptr, nullptr, TaskHeap()) : nullptr;
  while (plugin) {
    // A name ends at a zero character and keeps at most 256 characters, as it is saved.
    std::u16string name = Attribute(plugin, u"name").c_str();
    if (name.size() > 256) name.resize(256);
    if (!name.empty()) {
      std::u16string weight = Attribute(plugin, u"weight");
      // Entries added earlier in this loop are found too. If the document has "Pause" with weight
      // 5 and later "Pause" with 8, there is one entry, and its weight is 8.
      IUnknown *found = FindEntry(name.c_str());
      IUserDefinedError *error = nullptr;
      if (found) {
        found->QueryInterface(IID_IUserDefinedError, reinterpret_cast<void **>(&error));
        found->Release();
      } else {
        GUID clsid{};
        std::u16string text = Attribute(plugin, u"clsid");
        ParseGuid(text.c_str(), clsid);
        auto *user = new iPlugInUser;
        user->Init(name.c_str(), &clsid);
        user->QueryInterface(IID_IUserDefinedError, reinterpret_cast<void **>(&error));
        iPlugInNode *node = new iPlugInNode;
        node->SetObject(nullptr, static_cast<IPlugIn *>(user));
        node->SetMandatory(TRUE);
        node->Check(TRUE);
        AddChild(node->AsNode());
        // Drops the references from creation, since the tree now holds the node. The error pointer
        // keeps a reference of its own, so setting the weight below still works after the plug-in
        // is released.
        node->Release();
        user->Release();
      }
      if (error) {
        error->SetText(1, weight.c_str(), static_cast<ULONG>(weight.size()));
        error->Release();
      }
    }
    // The search goes on from the current element, so that one may be released only after the next
    // has been found.
    IQVXmlNode *next = FindChildElement(list, plugin, u"Plugin", nullptr, nullptr, TaskHeap());
    plugin->Release();
    plugin = next;
  }
  if (list) list->Release();
  biOptional::SetAvailable(Count() != 0);
} catch (...) {
  // out of memory: the entries read so far stay
}

// Writes the list anew: an existing "UserPlugins" element is reused but emptied first, so entries
// that are gone do not linger and saving twice does not double them.
void iUserPlugIn::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) try {
  if (!document || !element) return;
  IQVXmlNode *list = FindChildElement(element, nullptr, u"UserPlugins", nullptr, nullptr, TaskHeap());
  if (!list && (FAILED(document->CreateElement(u"UserPlugins", element, &list)) || !list)) return;
  for (;;) {
    INode *first = nullptr;
    if (FAILED(list->GetFirstChild(&first)) || !first) break;
    IQVXmlNode *child = nullptr;
    first->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&child));
    first->Release();
    HRESULT removed = child ? document->RemoveNode(list, child) : E_FAIL;
    if (child) child->Release();
    // The loop takes the first child each time, so a child that can't be removed would come up
    // again forever.
    if (FAILED(removed)) break;
  }
  for (UINT i = 0;; ++i) {
    INode *entry = Entry(i);
    if (!entry) break;
    IUserDefinedError *error = ErrorOf(entry);
    // Entries that are no user-defined error are left out of the document, and the loop goes on
    // with the next.
    if (!error) continue;
    IQVXmlNode *plugin = nullptr;
    if (SUCCEEDED(document->CreateElement(u"Plugin", list, &plugin)) && plugin) {
      IPersist *persist = nullptr;
      CLSID clsid{};
      if (SUCCEEDED(error->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) && persist &&
          SUCCEEDED(persist->GetClassID(&clsid))) {
        WCHAR text[40];
        GuidToString(clsid, text, 40);
        plugin->SetAttribute(u"clsid", text, -1);
      }
      if (persist) persist->Release();
      std::u16string name = ErrorText(error, 0, heap);
      if (name.size() > 256) name.resize(256);
      if (!name.empty()) plugin->SetAttribute(u"name", name.c_str(), -1);
      WCHAR *weight = nullptr;
      ULONG length = 0;
      if (SUCCEEDED(error->GetText(1, heap, &weight, &length)) && weight) {
        plugin->SetAttribute(u"weight", weight, static_cast<int>(length));
        heap->Free(weight);
      }
      plugin->Release();
    }
    error->Release();
  }
  list->Release();
} catch (...) {
  // out of memory: what was written stays
}

// Can run more than once: the view object is kept and only its window is made anew.
void iUserPlugIn::FillControls(HWND window) {
  if (!window) return;
  ClearResizeItems();
  if (!view) {
    view = new (std::nothrow) iTreeListView();
    if (!view) return;
    view->SetStyle(2);
  }
  // The new view window takes the id kView below, so a child that already has it must go first, or
  // GetDlgItem could find the wrong one.
  if (HWND old = GetDlgItem(window, kView)) DestroyWindow(old);
  RECT client{};
  GetClientRect(window, &client);
  if (FAILED(view->Create(static_cast<IWindow *>(this), &client))) {
    // A view without a window is not kept, so the next call starts with a new one.
    ReleaseView();
    return;
  }
  HWND viewWindow = nullptr;
  view->GetWindow(&viewWindow);
  if (viewWindow) {
    SetWindowLongPtrW(viewWindow, GWLP_ID, kView);
    SendMessageW(viewWindow, WM_SETFONT, SendMessageW(window, WM_GETFONT, 0, 0), FALSE);
    AddResizeItem(viewWindow, 15);
  }
  view->SetData(static_cast<ITreeListDataW *>(this));
  int widths[2] = {};
  unsigned count = 2;
  if (SUCCEEDED(view->GetColumnWidths(widths, &count))) {
    // Widens narrow columns and leaves the others alone: 90 and 200 become 128 and 200.
    for (int &width : widths)
      if (width < 128) width = 128;
    view->SetColumnWidths(widths, 2);
  }
}

// The data source is taken back before the release, because another holder could keep the view
// alive and it would go on asking this object. Calling this without a view does nothing, so the
// destructor may follow OnNcDestroy.
void iUserPlugIn::ReleaseView() {
  if (!view) return;
  view->SetData(nullptr);
  view->Release();
  view = nullptr;
}

void iUserPlugIn::OnNcDestroy() {
  ReleaseView();
  biPropertyPage::OnNcDestroy();
}
