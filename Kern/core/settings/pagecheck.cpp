// The plug-in list page base: the stored list of active modules, the list view with a
// check box per plug-in, and the helpers the plug-in pages share.
#include "settings/pagecheck.h"

#include <algorithm>
#include <new>
#include <interfaces/plugin.h>
#include <win32/nls.h>
#include "coretexts.h"
#include "objects/alloc.h"
#include "objects/guid.h"
#include "objects/paths.h"
#include "objects/version.h"
#include "settings/dlgplugin.h"
#include "settings/settingstext.h"

namespace {
// Group name handed to TranslateString for every plug-in title and column header, so all texts of
// the list are looked up in one place.
constexpr const WCHAR *kGroup = u"kern.plugins";
enum : UINT {
  IDS_COLUMN_PLUGINS = 1475,
  IDS_COLUMN_MODULE = 1340,
  IDS_COLUMN_VERSION = 1362,
};

// Only ASCII a to z counts as lower case. Digits, punctuation and accented letters all fall on the
// other side, which decides where TitleFromFileName puts its spaces.
bool IsLowerLetter(WCHAR c) { return c >= 'a' && c <= 'z'; }

// Takes over a text the callee allocated from the heap: the characters are copied first, then the
// block goes back to that same heap. A null text gives an empty string.
std::u16string TakeText(WCHAR *text, IMalloc *heap) {
  std::u16string value;
  if (text) {
    value.assign(text);
    heap->Free(text);
  }
  return value;
}

std::u16string AttributeOf(IQVXmlNode *element, const WCHAR *name, IMalloc *heap) {
  WCHAR *text = nullptr;
  ULONG length = 0;
  // Any answer other than S_OK, S_FALSE included, counts as "no attribute" and yields an empty
  // string. A text handed out despite that is still freed.
  if (element->GetAttribute(name, heap, &text, &length) != S_OK) {
    if (text) heap->Free(text);
    return {};
  }
  return TakeText(text, heap);
}

// One stored module of the list.
struct ActiveTag {
  std::u16string fileName;
  std::u16string version;
  CLSID classId{};
  LONG active = 0;
};

// Every "File" of the list whose "Active" is a non-zero integer.
std::vector<ActiveTag> ReadActiveTags(IQVXmlNode *list, IMalloc *heap) {
  std::vector<ActiveTag> tags;
  for (IQVXmlNode *file = FindChildElement(list, nullptr, u"File", nullptr, nullptr, heap); file;) {
    LONG active = ParseDecimal(AttributeOf(file, u"Active", heap).c_str());
    // Entries switched off in the list are dropped here, so InitValues treats them just like
    // modules the list does not name.
    if (active != 0) {
      // Grows the storage in steps of 32 tags.
      if (tags.size() == tags.capacity()) tags.reserve(tags.size() + 32);
      ActiveTag tag;
      tag.active = active;
      WCHAR *text = nullptr;
      ULONG length = 0;
      if (file->GetText(heap, &text, &length) == S_OK) tag.fileName = TakeText(text, heap);
      else if (text) heap->Free(text);
      tag.version = AttributeOf(file, u"ver", heap);
      std::u16string clsid = AttributeOf(file, u"clsid", heap);
      // A missing or unreadable class id becomes GUID_NULL, the mark for "no id" that the matching
      // in InitValues compares against.
      if (clsid.empty() || FAILED(CLSIDFromString(clsid.c_str(), &tag.classId))) tag.classId = GUID_NULL;
      tags.push_back(std::move(tag));
    }
    // The search continues after the current element, so that element must stay referenced until
    // the next one is found. Releasing it first would leave the search with a dangling start.
    IQVXmlNode *next = FindChildElement(list, file, u"File", nullptr, nullptr, heap);
    file->Release();
    file = next;
  }
  return tags;
}

// Ordinal comparison without regard to case: module names match as file names do, independent of
// the user's locale.
bool SameFileName(const std::u16string &a, const WCHAR *b) {
  return CompareStringOrdinal(a.c_str(), -1, b, -1, TRUE) == CSTR_EQUAL;
}

// The caller owns the returned reference and must release it. A null node is allowed, which lets
// callers pass the result of a failed row lookup straight in.
IOptionalElement *OptionalOf(IUnknown *node) {
  IOptionalElement *element = nullptr;
  if (!node || FAILED(node->QueryInterface(IID_IOptionalElement, reinterpret_cast<void **>(&element)))) return nullptr;
  return element;
}

void SetInfoText(IUnknown *node, int kind, const std::u16string &text) {
  IOptionalElementInfo *info = nullptr;
  // A node without this interface is skipped silently, since the info texts are optional. Unlike
  // InfoText, the node itself must not be null here.
  if (FAILED(node->QueryInterface(IID_IOptionalElementInfo, reinterpret_cast<void **>(&info))) || !info) return;
  info->SetText(kind, text.c_str(), static_cast<int>(text.size()));
  info->Release();
}

std::u16string InfoText(IUnknown *node, int kind) {
  IOptionalElementInfo *info = nullptr;
  std::u16string text;
  if (!node || FAILED(node->QueryInterface(IID_IOptionalElementInfo, reinterpret_cast<void **>(&info))) || !info)
    return text;
  WCHAR buffer[256] = {};
  // Holds the buffer's capacity in characters for the call. Unless GetText answers S_OK the result
  // stays empty.
  ULONG size = 256;
  if (info->GetText(kind, buffer, &size) == S_OK) text.assign(buffer);
  info->Release();
  return text;
}
}  // namespace

// ---- helpers ----

const WCHAR *FileNameOf(const WCHAR *path) {
  // The result is never null: a null path gives an empty literal. Otherwise the pointer leads into
  // the caller's text and lives only as long as that text. "C:\x\Abc.dll" gives "Abc.dll"; a path
  // that ends in a separator gives "".
  if (!path) return u"";
  const WCHAR *name = path;
  for (const WCHAR *p = path; *p; ++p)
    if (IsPathSeparator(*p)) name = p + 1;
  return name;
}

int TitleFromFileName(const WCHAR *fileName, WCHAR *buffer, int size) {
  if (!buffer || size <= 0) return 0;
  int n = 0;
  for (int i = 0; fileName && fileName[i] && fileName[i] != '.' && n < size - 1; ++i) {
    WCHAR c = fileName[i];
    // "XMLFilter.dll" becomes "XML Filter": M, L and the X at the start get no space, but F is
    // followed by "i" and does. Reading one character ahead stays inside the text because the
    // closing zero comes last.
    if (i > 0 && !IsLowerLetter(c) && IsLowerLetter(fileName[i + 1])) {
      buffer[n++] = ' ';
      // The space may have used the last free place. Stopping here keeps the place for the closing
      // zero.
      if (n >= size - 1) break;
    }
    buffer[n++] = c;
  }
  buffer[n] = 0;
  return n;
}

int GetClassIdOf(IUnknown *object, CLSID *classId) {
  // The output is cleared before anything can fail, so callers such as InitValues may ignore the
  // return value and test the id for GUID_NULL.
  if (classId) *classId = GUID_NULL;
  IPersist *persist = nullptr;
  if (!object || FAILED(object->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) || !persist)
    return 0;
  CLSID id{};
  // An object that has IPersist but no usable id still makes the function return 1, with a zero
  // id. StoreValues therefore tests both the result and the id.
  if (persist->GetClassID(&id) != S_OK) id = GUID_NULL;
  persist->Release();
  if (classId) *classId = id;
  return 1;
}

int FileVersionText(const WCHAR *path, WCHAR *buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // From here on every early return leaves a valid empty text, which callers that ignore the
  // length rely on.
  buffer[0] = 0;
  if (!path || !*path) return 0;
  CVersionInfo info(path);
  String text;
  if (!info.HasData() || !info.GetString(text, 3) || !text.Text()) return 0;
  // Cuts the text to size - 1 characters and always ends it with a zero, so the length returned is
  // the length after cutting.
  lstrcpynW(buffer, text.Text(), size);
  return lstrlenW(buffer);
}

std::u16string VersionText(IUnknown *node, const WCHAR *path) {
  WCHAR version[256];
  if (!FileVersionText(path, version, 256)) return {};
  std::u16string text(version);
  // Info text 1 is the version InitValues took from the list's "ver" attribute. With module
  // version "1.2" and recorded version "1.1" the result is "1.2 / 1.1"; when both are "1.2" it is
  // just "1.2".
  std::u16string stored = InfoText(node, 1);
  if (!stored.empty() && stored != text) text += u" / " + stored;
  return text;
}

std::u16string ModulePathOf(IUnknown *node) {
  std::u16string path;
  IOptionalElement *element = OptionalOf(node);
  if (!element) return path;
  iMallocHeap *heap = new (std::nothrow) iMallocHeap;
  if (heap) {
    WCHAR *text = nullptr;
    // The path is copied into the string before the heap is released, so nothing returned depends
    // on the heap.
    if (element->GetFileName(heap, &text) == S_OK) path = TakeText(text, heap);
    else if (text) heap->Free(text);
    heap->Release();
  }
  element->Release();
  return path;
}

// ---- CListFillWalk ----

CListFillWalk::~CListFillWalk() {
  // Gives back the references Enter took. CollectedPlugIns adds its own before it lets the walk
  // go.
  for (UINT i = 0; i < nodes.Count(); ++i) nodes[i]->Release();
}

HRESULT CListFillWalk::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_INodeWalk)) {
    *ppv = static_cast<INodeWalk *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT CListFillWalk::Enter(INode *node) {
  if (atRoot) {
    atRoot = false;
    return S_OK;
  }
  // The query is only a test: its reference is dropped at once, and the INode pointer is what gets
  // kept, with a reference of its own.
  IUnknown *plugIn = nullptr;
  if (node && SUCCEEDED(node->QueryInterface(IID_IPlugIn, reinterpret_cast<void **>(&plugIn))) && plugIn) {
    plugIn->Release();
    node->AddRef();
    nodes.Add(node);
  }
  // This answer is given for nodes that are not plug-ins too, so a plug-in nested below such a
  // node is not collected.
  return 1;
}

// A null root or a failed allocation leaves the collection empty, so callers loop over Count()
// without further tests.
CollectedPlugIns::CollectedPlugIns(INode *root) {
  if (!root) return;
  auto *walk = new (std::nothrow) CListFillWalk;
  if (!walk) return;
  root->Walk(walk);
  for (UINT i = 0; i < walk->Nodes().Count(); ++i) {
    // A second reference for the holder, since the walk's destructor releases the first one.
    walk->Nodes()[i]->AddRef();
    nodes.Add(walk->Nodes()[i]);
  }
  walk->Release();
}

CollectedPlugIns::~CollectedPlugIns() {
  for (UINT i = 0; i < nodes.Count(); ++i) nodes[i]->Release();
}

// ---- biPageCheckPlugins ----

MessageMap biPageCheckPlugins::map_{};
// Two routes lead into the page: notifications of the list control, and the kSetAllChecked message
// OnListNotify posts after a menu choice.
MessageMapEntry biPageCheckPlugins::entries_[2] = {
    MapEntry(MessageKey(kList, WM_NOTIFY), &biPageCheckPlugins::OnListNotify),
    MapEntry(kSetAllChecked, &biPageCheckPlugins::OnSetAllChecked),
};

biPageCheckPlugins::biPageCheckPlugins() { LinkMessageMap(map_, entries_); }

biPageCheckPlugins::~biPageCheckPlugins() { ReleaseXml(); }

void biPageCheckPlugins::KeepXml(IQVXmlDocument *document, IQVXmlNode *node) {
  AssignInterface(xmlDocument, document);
  AssignInterface(xmlNode, node);
}

void biPageCheckPlugins::ReleaseXml() {
  ReleaseInterface(xmlNode);
  ReleaseInterface(xmlDocument);
}

HRESULT biPageCheckPlugins::SetObjects(ULONG count, IUnknown **given) {
  HRESULT result = biPagePlugins::SetObjects(count, given);
  IQVXmlDocument *document = nullptr;
  IQVXmlNode *node = nullptr;
  // A failed query is turned into null so that KeepXml replaces the earlier document or node with
  // nothing rather than leaving an old one in place.
  if (FAILED(QueryPageObject(IID_IQVXmlDocument, reinterpret_cast<void **>(&document)))) document = nullptr;
  if (FAILED(QueryPageObject(IID_IQVXmlNode, reinterpret_cast<void **>(&node)))) node = nullptr;
  KeepXml(document, node);
  // KeepXml has stored the pointers in the members by now; the references from the two queries are
  // local and end here.
  if (document) document->Release();
  if (node) node->Release();
  return result;
}

HRESULT biPageCheckPlugins::SetHost(IUnknown *newHost) {
  HRESULT result = biPagePlugins::SetHost(newHost);
  // CustomDrawList paints selected rows with these colors, so they are read again for each new
  // host.
  LoadColorsFromHost(newHost, &colors);
  return result;
}

void biPageCheckPlugins::OnNcDestroy() {
  ReleaseXml();
  // Forgetting the handle makes ListWindow fall back to the dialog's own control instead of a
  // window that is going away.
  filledList = nullptr;
  biPagePlugins::OnNcDestroy();
}

void biPageCheckPlugins::InitValues(IQVXmlDocument *document, IQVXmlNode *node) {
  KeepXml(document, node);
  iMallocHeap *heap = new (std::nothrow) iMallocHeap;
  if (!heap) return;
  // No "Active" element and an empty one differ: without it the plug-ins are left untouched, while
  // an empty one unchecks every plug-in that has a module path.
  IQVXmlNode *list = node ? FindChildElement(node, nullptr, u"Active", nullptr, nullptr, heap) : nullptr;
  if (list) {
    std::vector<ActiveTag> tags = ReadActiveTags(list, heap);
    list->Release();
    CollectedPlugIns plugIns(pluginRoot);
    for (UINT i = 0; i < plugIns.Count(); ++i) {
      IOptionalElement *element = OptionalOf(plugIns[i]);
      if (!element) continue;
      std::u16string path = ModulePathOf(plugIns[i]);
      if (path.empty()) {
        element->Release();
        continue;
      }
      const WCHAR *name = FileNameOf(path.c_str());
      CLSID classId{};
      GetClassIdOf(plugIns[i], &classId);
      // Some plug-ins report no class id. For them the module name alone decides.
      const bool hasClassId = !IsEqualGuid(classId, GUID_NULL);
      LONG d = 0;
      // Runs until an active entry fits. Take entries (A.dll, id 1) and (A.dll, id 2) and plug-in
      // A.dll with id 2: the first hit is entry 0, whose id differs, so d stays 0 and the search
      // resumes at entry 1, which fits.
      for (size_t from = 0; from < tags.size() && d == 0;) {
        size_t taken = tags.size();
        for (size_t k = from; k < tags.size() && taken == tags.size(); ++k)
          if (SameFileName(tags[k].fileName, name)) taken = k;
        // The class id is tried only when no remaining entry has the module's name, which finds a
        // plug-in again after its module was renamed.
        for (size_t k = from; k < tags.size() && taken == tags.size(); ++k)
          if (hasClassId && IsEqualGuid(tags[k].classId, classId)) taken = k;
        if (taken == tags.size()) break;
        // A plug-in with a class id needs an entry with the same id; an equal name alone does not
        // check it.
        d = !hasClassId || IsEqualGuid(tags[taken].classId, classId) ? tags[taken].active : 0;
        // The recorded version is stored even when the id did not fit, so after several hits the
        // last entry examined supplies it.
        SetInfoText(plugIns[i], 1, tags[taken].version);
        WCHAR version[256];
        FileVersionText(path.c_str(), version, 256);
        SetInfoText(plugIns[i], 4, version);
        from = taken + 1;
      }
      element->Enable(TRUE);
      element->Check(d != 0);
      element->Release();
    }
  }
  heap->Release();
  // Values may arrive before the window exists. The controls are then left alone here.
  if (hwnd && IsWindow(hwnd)) {
    FillControls(hwnd);
    if (pageSite) pageSite->OnStatusChange(PROPPAGESTATUS_VALIDATE);
  }
}

void biPageCheckPlugins::StoreValues(IQVXmlDocument *document, IQVXmlNode *node) {
  KeepXml(document, node);
  if (!document || !node) return;
  iMallocHeap *heap = new (std::nothrow) iMallocHeap;
  if (!heap) return;
  IQVXmlNode *list = FindChildElement(node, nullptr, u"Active", nullptr, nullptr, heap);
  // The element is created only when the search found none.
  if (!list && FAILED(document->CreateElement(u"Active", node, &list))) list = nullptr;
  heap->Release();
  if (!list) return;
  INode *chain = nullptr;
  // The detached old entries come back as a chain owned by this method, and releasing it lets them
  // go. Entries for modules that are not in the plug-in tree are lost here.
  if (list->RemoveChildren(&chain) == S_OK && chain) chain->Release();
  CollectedPlugIns plugIns(pluginRoot);
  for (UINT i = 0; i < plugIns.Count(); ++i) {
    IOptionalElement *element = OptionalOf(plugIns[i]);
    if (!element) continue;
    const bool checked = element->IsChecked() == S_OK;
    element->Release();
    // An unchecked plug-in gets an empty path, so one test below skips it together with plug-ins
    // that have no module.
    std::u16string path = checked ? ModulePathOf(plugIns[i]) : std::u16string();
    if (path.empty()) continue;
    IQVXmlNode *file = nullptr;
    if (FAILED(document->CreateElement(u"File", list, &file)) || !file) continue;
    // Only the name is stored, without the folder, because InitValues compares names only. A
    // module moved to another folder is still recognized.
    file->SetText(FileNameOf(path.c_str()), -1);
    file->SetAttribute(u"Active", u"1", -1);
    WCHAR version[64];
    FileVersionText(path.c_str(), version, 64);
    file->SetAttribute(u"ver", version, -1);
    CLSID classId{};
    // A zero id is not written. ReadActiveTags turns the missing attribute back into GUID_NULL, so
    // both directions agree.
    if (GetClassIdOf(plugIns[i], &classId) && !IsEqualGuid(classId, GUID_NULL)) {
      WCHAR text[40];
      file->SetAttribute(u"clsid", GuidToString(classId, text, 40), -1);
    }
    file->Release();
  }
  list->Release();
}

int biPageCheckPlugins::FilterRows(HWND, const PluginsListItem *, unsigned *, int count) { return count; }
int biPageCheckPlugins::AdjustRows(HWND, const PluginsListItem *, unsigned *, int count) { return count; }

const WCHAR *biPageCheckPlugins::TranslatePluginText(const WCHAR *text) {
  const WCHAR *translated = TranslateString(text, kGroup);
  // An untranslated text is shown as it is rather than as a blank title or header.
  return translated ? translated : text;
}

// FillList accepts a list window other than the page's kList control, so the list filled last has
// precedence while it exists.
HWND biPageCheckPlugins::ListWindow() const {
  if (filledList && IsWindow(filledList)) return filledList;
  return hwnd ? GetDlgItem(hwnd, kList) : nullptr;
}

// Goes from the row through the order array to the plug-in's index. The pointer is borrowed from
// the collection, and the index fits only while the tree has the same plug-ins in the same order
// as at the last FillList.
INode *biPageCheckPlugins::PlugInOfRow(const CollectedPlugIns &plugIns, int row) const {
  if (row < 0 || row >= shown || static_cast<size_t>(row) >= order.size()) return nullptr;
  unsigned index = order[static_cast<size_t>(row)];
  return index < plugIns.Count() ? plugIns[index] : nullptr;
}

void biPageCheckPlugins::FillList(HWND list, BOOL details, std::vector<CLSID> *classIds) {
  if (!list) return;
  filledList = list;
  choice.SetMode(UsesSingleChoice() ? 1 : 0);
  IDrawFrame *frame = nullptr;
  if (FAILED(QueryHostInterface(IID_IDrawFrame, reinterpret_cast<void **>(&frame)))) frame = nullptr;
  choice.Prepare(list, frame, FALSE);
  if (frame) frame->Release();

  rows.clear();
  CollectedPlugIns plugIns(pluginRoot);
  std::vector<unsigned> plugInOfRow;
  iMallocHeap *heap = new (std::nothrow) iMallocHeap;
  for (UINT i = 0; heap && i < plugIns.Count(); ++i) {
    IOptionalElement *element = OptionalOf(plugIns[i]);
    // A plug-in without IOptionalElement gets no row, so row numbers and plug-in indexes can drift
    // apart. That is why plugInOfRow is kept.
    if (!element) continue;
    PluginsListItem row;
    row.checked = element->IsChecked() == S_OK;
    row.enabled = element->IsEnabled() == S_OK;
    WCHAR *name = nullptr;
    if (element->GetName(heap, &name) == S_OK && name && *name) row.title = TranslatePluginText(name);
    if (name) heap->Free(name);
    element->Release();
    // Titles are tried in turn: the element's name, then the property page, then the module's file
    // name.
    if (row.title.empty()) {
      IPropertyPage *page = nullptr;
      if (SUCCEEDED(plugIns[i]->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page))) && page) {
        PROPPAGEINFO info{};
        info.cb = sizeof info;
        if (SUCCEEDED(page->GetPageInfo(&info))) {
          // In this answer a non-zero help context is the id of a core text and takes precedence
          // over the title string.
          if (info.dwHelpContext) {
            WCHAR text[256] = {};
            if (CoreTexts().LoadString(info.dwHelpContext, text, 256) > 0) row.title = text;
          } else if (info.pszTitle) {
            row.title = TranslatePluginText(info.pszTitle);
          }
        }
        FreePropPageInfo(&info);
        page->Release();
      }
    }
    std::u16string path = ModulePathOf(plugIns[i]);
    row.fileName = FileNameOf(path.c_str());
    if (row.title.empty()) {
      WCHAR title[64];
      TitleFromFileName(row.fileName.c_str(), title, 64);
      row.title = title;
    }
    row.version = VersionText(plugIns[i], path.c_str());
    GetClassIdOf(plugIns[i], &row.classId);
    rows.push_back(std::move(row));
    plugInOfRow.push_back(i);
  }
  if (heap) heap->Release();

  // The row order names the plug-in of each row by its index among the root's children.
  order.assign(plugInOfRow.begin(), plugInOfRow.end());
  // Positions into rows, separate from the plug-in indexes. If plug-in 1 of four has no element,
  // order is {0,2,3} and local {0,1,2}; a filter keeping {0,2} then leaves the plug-ins {0,3}.
  std::vector<unsigned> local(rows.size());
  for (size_t i = 0; i < local.size(); ++i) local[i] = static_cast<unsigned>(i);
  int count = FilterRows(list, rows.data(), local.data(), static_cast<int>(rows.size()));
  // Overrides of FilterRows return this number, and the loops below index with it, so it is forced
  // into range.
  count = std::clamp(count, 0, static_cast<int>(rows.size()));

  if (classIds) {
    classIds->clear();
    for (int r = 0; r < count; ++r) classIds->push_back(rows[local[static_cast<size_t>(r)]].classId);
  }
  // Rows and the plug-ins they stand for, in the order shown.
  std::vector<PluginsListItem> shownRows;
  std::vector<unsigned> shownOrder;
  for (int r = 0; r < count; ++r) {
    shownRows.push_back(rows[local[static_cast<size_t>(r)]]);
    shownOrder.push_back(order[local[static_cast<size_t>(r)]]);
  }
  rows = std::move(shownRows);
  order = std::move(shownOrder);
  shown = count;

  // These arrays hold pointers into the strings of rows, so rows must not change until the list
  // has been filled.
  std::vector<const WCHAR *> titles, files, versions;
  std::vector<DWORD> states, enabled;
  for (const PluginsListItem &row : rows) {
    titles.push_back(row.title.c_str());
    files.push_back(row.fileName.c_str());
    versions.push_back(row.version.c_str());
    states.push_back(row.checked ? 1 : 0);
    enabled.push_back(row.enabled ? 1 : 0);
  }

  std::u16string headers[3] = {TranslatePluginText(CoreTexts().GetString(IDS_COLUMN_PLUGINS)),
                               TranslatePluginText(CoreTexts().GetString(IDS_COLUMN_MODULE)),
                               TranslatePluginText(CoreTexts().GetString(IDS_COLUMN_VERSION))};
  const WCHAR *headerTexts[3] = {headers[0].c_str(), headers[1].c_str(), headers[2].c_str()};
  const WCHAR *const *columns[3] = {titles.data(), files.data(), versions.data()};
  // Deletes column 1 until that fails. Column 0 remains, and columns of an earlier fill with
  // details do not survive a fill without them.
  while (SendMessageW(list, LVM_DELETECOLUMN, 1, 0)) {
  }
  choice.Fill(list, columns, states.data(), count, details ? 3 : 1, headerTexts);
  BOOL changed = FALSE;
  std::vector<DWORD> back(states);
  choice.GetStates(list, back.data(), count, &changed);
  // When the list reports states other than those just given, the plug-ins are brought into line.
  // Row -1 means no single row was clicked, so no settings dialog opens.
  if (changed) OnListChanged(list, -1, 0);
  choice.SetAvailable(list, enabled.data(), count);

  // The hook can lower the number of rows but not raise it. Entries beyond it stay in the arrays,
  // and PlugInOfRow refuses them.
  shown = std::clamp(AdjustRows(list, rows.data(), order.data(), shown), 0, shown);

  // Each column as wide as its widest text or its header; the first half as wide again.
  int columnCount = details ? 3 : 1;
  for (int j = 0; j < columnCount; ++j) {
    // This automatic width measures the items only, so the header text is measured separately.
    // Items 100 wide and a header of 80 + 12 = 92 give 100, and the first column then becomes 150.
    SendMessageW(list, LVM_SETCOLUMNWIDTH, j, LVSCW_AUTOSIZE);
    int width = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, j, 0));
    int headerWidth = static_cast<int>(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(headerTexts[j]))) + 12;
    width = std::max(width, headerWidth);
    SendMessageW(list, LVM_SETCOLUMNWIDTH, j, j == 0 ? width * 3 / 2 : width);
  }
}

bool biPageCheckPlugins::SyncCheck(INode *plugIn, DWORD *state) {
  IOptionalElement *element = OptionalOf(plugIn);
  if (!element || !state) {
    if (element) element->Release();
    return false;
  }
  if (element->IsEnabled() == S_OK) element->Check(*state != 0);
  // The state is read back because a disabled plug-in was not switched, and another may have
  // refused. With *state 1 and a plug-in that stays unchecked, *state becomes 0 and the result is
  // true.
  const bool checked = element->IsChecked() == S_OK;
  element->Release();
  if (!checked && *state) {
    *state = 0;
    return true;
  }
  if (checked && !*state) {
    *state = 1;
    return true;
  }
  return false;
}

int biPageCheckPlugins::RunPluginSettings(INode *plugIn) {
  auto *dialog = new (std::nothrow) iDlgPluginSettings(plugIn, xmlDocument, xmlNode);
  // Without a dialog the settings count as not valid, so ConfigureOnCheck leaves the plug-in
  // unchecked.
  if (!dialog) return 0;
  dialog->SetHost(host);
  dialog->DoModal(hwnd);
  // Asked after the modal loop has ended but before the release that may destroy the dialog.
  int valid = dialog->IsSettingsValid();
  dialog->SetHost(nullptr);
  dialog->Release();
  return valid;
}

int biPageCheckPlugins::ConfigureOnCheck(INode *plugIn, int checked) {
  IOptionalElement *element = OptionalOf(plugIn);
  if (!element) return checked;
  int result = checked;
  // Only a plug-in that may be switched and answers S_FALSE to IsAvailable gets the dialog. For
  // any other the state passed in is returned unchanged.
  if (element->IsEnabled() == S_OK && element->IsAvailable() == S_FALSE) {
    // Marked available only while the dialog runs; the mark is taken back whatever the outcome.
    element->SetAvailable(TRUE);
    int valid = RunPluginSettings(plugIn);
    element->SetAvailable(FALSE);
    result = valid ? checked : 0;
  }
  element->Release();
  return result;
}

void biPageCheckPlugins::OnListChanged(HWND list, int row, int state) {
  if (!list) return;
  std::vector<DWORD> states(static_cast<size_t>(shown));
  BOOL ignored = FALSE;
  choice.GetStates(list, states.data(), shown, &ignored);
  CollectedPlugIns plugIns(pluginRoot);
  bool changed = false;
  for (int r = 0; r < shown; ++r)
    if (INode *plugIn = PlugInOfRow(plugIns, r)) changed |= SyncCheck(plugIn, &states[static_cast<size_t>(r)]);
  // State image 2 is the checked box of a list view, so only a box that was just ticked can lead
  // to the settings dialog.
  if (state == 2 && row >= 0 && row < shown) {
    if (INode *plugIn = PlugInOfRow(plugIns, row)) {
      DWORD decided = ConfigureOnCheck(plugIn, 1) ? 1 : 0;
      if (decided != states[static_cast<size_t>(row)]) {
        states[static_cast<size_t>(row)] = decided;
        changed = true;
      }
      // The first pass has already checked the plug-in. When its settings were not accepted, this
      // unchecks it again so that it matches the row.
      if (!decided) SyncCheck(plugIn, &decided);
    }
  }
  for (int r = 0; r < shown; ++r) rows[static_cast<size_t>(r)].checked = states[static_cast<size_t>(r)] != 0;
  if (changed) choice.SetStates(list, states.data(), shown);
  if (pageSite) pageSite->OnStatusChange(PROPPAGESTATUS_VALIDATE);
}

void biPageCheckPlugins::SetAllChecked(int value) {
  HWND list = ListWindow();
  if (!list) return;
  std::vector<DWORD> states(static_cast<size_t>(shown));
  BOOL ignored = FALSE;
  choice.GetStates(list, states.data(), shown, &ignored);
  CollectedPlugIns plugIns(pluginRoot);
  const DWORD wanted = value ? 1 : 0;
  for (int r = 0; r < shown; ++r) {
    DWORD &s = states[static_cast<size_t>(r)];
    // Rows already in the wanted state are left alone, so checking all does not reopen the
    // settings of plug-ins that are checked.
    if (s == wanted) continue;
    s = wanted;
    INode *plugIn = PlugInOfRow(plugIns, r);
    IOptionalElement *element = OptionalOf(plugIn);
    if (!element) continue;
    element->Release();
    SyncCheck(plugIn, &s);
    // SyncCheck may have set the state back to 0. The settings are asked for only when the plug-in
    // really took the check.
    if (wanted == 1 && s == 1) {
      s = ConfigureOnCheck(plugIn, 1) ? 1 : 0;
      if (!s) SyncCheck(plugIn, &s);
    }
  }
  choice.SetStates(list, states.data(), shown);
  // Brings rows up to date and informs the page site. With row -1 no settings are asked for a
  // second time.
  OnListChanged(list, -1, 0);
}

void biPageCheckPlugins::OnSetAllChecked(WPARAM *wParam, LPARAM *) {
  SetAllChecked(*wParam ? 1 : 0);
  SetResult(0);
}

UINT biPageCheckPlugins::TrackListMenu(HWND list, POINT point) {
  HMENU menu = CoreTexts().LoadMenu(kListMenu);
  if (!menu) return 0;
  HMENU popup = GetSubMenu(menu, 0);
  // TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND, and 0 when
  // the menu is dismissed.
  UINT command = popup ? static_cast<UINT>(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                                        point.x, point.y, 0, list, nullptr))
                       : 0;
  // Destroying the loaded menu destroys its popup as well.
  DestroyMenu(menu);
  return command;
}

LRESULT biPageCheckPlugins::CustomDrawList(HWND list, NMLVCUSTOMDRAW *draw) {
  DWORD stage = draw->nmcd.dwDrawStage;
  // Without this answer the list would not send the item stage on which the rest of the method
  // depends.
  if (stage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
  if (stage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;
  int item = static_cast<int>(draw->nmcd.dwItemSpec);
  // The state comes from the list itself, because the draw structure's flags have no counterpart
  // for LVIS_CUT.
  UINT itemState = static_cast<UINT>(SendMessageW(list, LVM_GETITEMSTATE, item, LVIS_SELECTED | LVIS_FOCUSED | LVIS_CUT));
  bool changed = false;
  if (itemState & LVIS_SELECTED) {
    const bool focused = GetFocus() == list;
    draw->clrText = focused ? colors.highlightText : colors.hotLight;
    draw->clrTextBk = focused ? colors.highlight : colors.window;
    changed = true;
  }
  // Tested after the selection, so a selected row marked as cut keeps its selection background but
  // gets grey text.
  if (itemState & LVIS_CUT) {
    draw->clrText = GetSysColor(COLOR_GRAYTEXT);
    changed = true;
  }
  // Keeps the control from adding its focus and hot-tracking looks to the colors chosen here.
  draw->nmcd.uItemState &= ~static_cast<UINT>(CDIS_FOCUS | CDIS_HOT);
  (void)changed;
  // Every item is drawn in the list's font (a changed item would otherwise leave the next
  // one in the device context's font).
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0));
  if (!font) font = GetParentFont(list);
  if (font) SelectObject(draw->nmcd.hdc, font);
  return CDRF_NEWFONT;
}

void biPageCheckPlugins::OnListNotify(WPARAM *, LPARAM *lParam) {
  auto *header = reinterpret_cast<NMHDR *>(*lParam);
  HWND list = header ? header->hwndFrom : nullptr;
  LRESULT result = 0;
  if (!header) {
  } else if (header->code == static_cast<UINT>(NM_CUSTOMDRAW)) {
    result = CustomDrawList(list, reinterpret_cast<NMLVCUSTOMDRAW *>(header));
  } else if (header->code == static_cast<UINT>(NM_RCLICK) && !choice.IsRadio() && !UsesSingleChoice()) {
    POINT point{};
    GetCursorPos(&point);
    UINT command = TrackListMenu(list, point);
    // Posted, not called, so that this notification returns to the list before the change starts
    // and settings dialogs open.
    if (command == kSelectAll) PostMessageW(hwnd, kSetAllChecked, 1, 0);
    else if (command == kUnselectAll) PostMessageW(hwnd, kSetAllChecked, 0, 0);
  } else if (header->code != static_cast<UINT>(NM_RCLICK)) {
    BOOL changed = FALSE;
    int item = -1, stateImage = 0;
    result = choice.OnNotify(list, header, &changed, &item, &stateImage);
    if (changed) {
      SetDirty(true);
      OnListChanged(list, item, stateImage);
    }
  }
  // A dialog procedure hands the result of a notification back through DWLP_MSGRESULT. Without it
  // the custom draw answers would not reach the list.
  if (hwnd) SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
  SetResult(result);
}
