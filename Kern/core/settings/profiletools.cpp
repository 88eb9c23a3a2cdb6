/*
 * Keeps a list of external tools in the profile's XML, lets the user edit it on a settings page
 * and offers the tools as commands to be run through the shell. The list holds the data and a
 * current index; the edit fields show the current tool, so their text must be read back before
 * that index changes or the list is saved. A caller asks for a command record, in which
 * placeholders in arguments and folder are already replaced, passes it to InvokeCommand and then
 * has its strings freed. Plug-ins of the host that answer as tool plug-ins become child nodes of
 * the page.
 */
#include "settings/profiletools.h"

#include <interfaces/plugin.h>
#include <interfaces/tools.h>
#include <interfaces/xmldom.h>
#include <win32/commdlg.h>
#include "automation/dispargs.h"
#include "automation/dispcall.h"
#include "coretexts.h"
#include "dialogs/filedialog.h"
#include "objects/cmdline.h"
#include "objects/strings.h"
#include "settings/settingstext.h"
#include "settings/projecttree.h"
#include "streams/textfile.h"
#include "walks.h"
#include "windows/pickers.h"
#include "windows/pagehelpers.h"

namespace {
const ProfilePageKind kToolsKind{iProfile_ExtraTools::kTemplate, u"ExtraTools", 1636, &CLSID_iProfile_ExtraTools};
constexpr ULONG kValueRoom = 1024;

IMalloc *TaskHeap() {
  IMalloc *heap = nullptr;
  CoGetMalloc(MEMCTX_TASK, &heap);
  return heap;
}

// The string is allocated from the task heap by the node and freed there whatever the call
// returned. A null node or a failed call gives an empty string.
std::u16string NodeText(IQVXmlNode *node) {
  WCHAR *stored = nullptr;
  ULONG length = 0;
  std::u16string text;
  if (node && node->GetText(TaskHeap(), &stored, &length) == S_OK && stored) text.assign(stored, length);
  if (stored) TaskHeap()->Free(stored);
  return text.c_str();  // a field ends at a zero character, as it is written
}

// A missing attribute and an empty one look the same to the caller; CToolsList::Load relies on
// this to reject a tool without an ID.
std::u16string NodeAttribute(IQVXmlNode *node, const WCHAR *name) {
  WCHAR *stored = nullptr;
  ULONG length = 0;
  std::u16string value;
  if (node && node->GetAttribute(name, TaskHeap(), &stored, &length) == S_OK && stored) value.assign(stored, length);
  if (stored) TaskHeap()->Free(stored);
  return value.c_str();
}

// The separator test given to SplitTextLines: a dot is a separator one character long, everything
// else is none.
UINT DotAt(const WCHAR *text, UINT at, UINT, void *) { return text[at] == u'.' ? 1 : 0; }

// A copy from the allocator with room for two more characters; null for null.
WCHAR *AllocCopy(IMalloc *allocator, const std::u16string *text) {
  if (!text) return nullptr;
  // A text of 3 characters gets 5 places: the copy brings its own closing zero at place 3, and a
  // second zero is written at place 4. The result is also null when the allocation fails.
  auto *copy = static_cast<WCHAR *>(allocator->Alloc((text->size() + 2) * sizeof(WCHAR)));
  if (!copy) return nullptr;
  std::char_traits<char16_t>::copy(copy, text->c_str(), text->size() + 1);
  copy[text->size() + 1] = 0;
  return copy;
}

void FreeText(IMalloc *allocator, const void *&text) {
  if (text) allocator->Free(const_cast<void *>(text));
  // Clearing the pointer means that freeing the same record again finds nothing to free.
  text = nullptr;
}

// The arguments of a line by the command-line rules (every argument as after the program).
std::vector<std::u16string> SplitArguments(const std::u16string &line) {
  std::vector<std::u16string> arguments;
  // CommandLineToArgvW treats the first word by other rules than the rest, and gives the program's
  // own path for an empty line. The "x" takes that first place and the loop starts at 1: a "b c"
  // becomes x, a, b c, of which the last two are returned.
  std::u16string withProgram = u"x " + line;
  int count = 0;
  LPWSTR *argv = CommandLineToArgvW(withProgram.c_str(), &count);
  if (!argv) return arguments;
  for (int i = 1; i < count; ++i) arguments.emplace_back(argv[i]);
  // The array and its strings are one block, so a single LocalFree returns all of it, after the
  // strings have been copied.
  LocalFree(argv);
  return arguments;
}
}  // namespace

// ---- CToolsList ----

CToolsList::ITEM &CToolsList::InitItem(ITEM &item) {
  item.id.clear();
  item.title.clear();
  item.program.clear();
  item.arguments.clear();
  item.folder.clear();
  return item;
}

// With current and count both 0 there is no current tool, because an index counts only while it is
// below count.
void CToolsList::Clear() {
  items.clear();
  current = 0;
  count = 0;
}

// Replaces the list by the Tool children of the element. Tools with an empty title or ID are left
// out, and the first one kept becomes the current tool. A null element leaves the list empty.
void CToolsList::Load(IQVXmlNode *element) {
  Clear();
  if (!element) return;
  IQVXmlNode *tool = FindChildElement(element, nullptr, u"Tool", nullptr, nullptr, TaskHeap());
  while (tool) {
    std::u16string title = NodeText(tool);
    if (!title.empty()) {
      // count moves on only when an ID was found. A tool without one leaves its slot filled but
      // uncounted, and the next tool clears and reuses it; the resize at the end cuts off a slot
      // left that way.
      if (items.size() <= count) items.resize(count + 1);
      ITEM &item = InitItem(items[count]);
      item.title = title;
      item.id = NodeAttribute(tool, u"ID");
      item.program = NodeAttribute(tool, u"proggi");
      item.arguments = NodeAttribute(tool, u"params");
      item.folder = NodeAttribute(tool, u"path");
      if (!item.id.empty()) ++count;
    }
    // The search goes on from the present tool, so that node is released only after the next has
    // been found.
    IQVXmlNode *next = FindChildElement(element, tool, u"Tool", nullptr, nullptr, TaskHeap());
    tool->Release();
    tool = next;
  }
  items.resize(count);
}

// Writes the list anew instead of comparing it with what is stored: first every child of the
// element is removed, including any that are not tools, then one Tool is added for each item with
// an ID. The title becomes the element's text and the other fields its attributes.
bool CToolsList::Save(IQVXmlDocument *document, IQVXmlNode *element) const {
  if (!document || !element) return false;
  for (;;) {
    INode *first = nullptr;
    if (FAILED(element->GetFirstChild(&first)) || !first) break;
    IQVXmlNode *child = nullptr;
    first->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&child));
    first->Release();
    HRESULT removed = child ? document->RemoveNode(element, child) : E_FAIL;
    if (child) child->Release();
    // The loop takes the first child each time, so a child that cannot be removed would come up
    // again without end; saving stops with false instead.
    if (FAILED(removed)) return false;
  }
  bool written = true;
  for (UINT i = 0; i < count; ++i) {
    const ITEM &item = items[i];
    if (item.id.empty()) continue;
    IQVXmlNode *tool = nullptr;
    if (FAILED(document->CreateElement(u"Tool", element, &tool)) || !tool) return false;
    // The old value of written is joined at the end, so one failed tool keeps the result false
    // while the later tools are still written.
    written = SUCCEEDED(tool->SetAttribute(u"ID", item.id.c_str(), -1)) &&
              SUCCEEDED(tool->SetAttribute(u"proggi", item.program.c_str(), -1)) &&
              SUCCEEDED(tool->SetAttribute(u"params", item.arguments.c_str(), -1)) &&
              SUCCEEDED(tool->SetAttribute(u"path", item.folder.c_str(), -1)) &&
              SUCCEEDED(tool->SetText(item.title.c_str(), -1)) && written;
    tool->Release();
  }
  return written;
}

// Appends a tool with a fresh GUID as its ID and makes it current: with 3 tools it gets index 3
// and count becomes 4. Nothing is changed when the limit is reached or no ID can be made.
bool CToolsList::Add(const WCHAR *title) {
  if (count >= kAddLimit) return false;
  GUID id{};
  // The GUID text has 38 characters with its braces, so 48 places hold it and the closing zero.
  // AppendGuidString started at 0 returns 0 only when it wrote nothing.
  WCHAR text[48] = {};
  if (FAILED(CoCreateGuid(&id)) || AppendGuidString(id, text, 0) == 0) return false;
  if (items.size() <= count) items.resize(count + 1);
  ITEM &item = InitItem(items[count]);
  item.id = text;
  item.title = title ? title : u"";
  current = count++;
  return true;
}

// current keeps its number, so the following tool moves into its place. Removing the last of 3
// leaves current and count both at 2, which means that no tool is current.
bool CToolsList::Remove() {
  if (current >= count) return false;
  items.erase(items.begin() + current);
  --count;
  return true;
}

bool CToolsList::MoveUp() {
  if (current >= count || current == 0) return false;
  std::swap(items[current], items[current - 1]);
  // The index follows the moved tool, so repeated calls carry the same tool further.
  --current;
  return true;
}

bool CToolsList::MoveDown() {
  // The second test refuses the last tool, which has no neighbour below to swap with.
  if (current >= count || current + 1 >= count) return false;
  std::swap(items[current], items[current + 1]);
  ++current;
  return true;
}

void CToolsList::FillList(HWND list) const {
  if (!list) return;
  LONG_PTR style = GetWindowLongPtrW(list, GWL_STYLE);
  // The list box must show the tools in the order of items, because SelectFromList takes the place
  // in the box as the tool's index.
  SetWindowLongPtrW(list, GWL_STYLE, (style | LBS_HASSTRINGS) & ~static_cast<LONG_PTR>(LBS_SORT));
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (UINT i = 0; i < count; ++i) {
    auto at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items[i].title.c_str()));
    if (at >= 0) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
  }
  // Selecting -1 clears the selection of a single-selection list box, which is wanted when no tool
  // is current.
  SendMessageW(list, LB_SETCURSEL, current < count ? static_cast<WPARAM>(current) : static_cast<WPARAM>(-1), 0);
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  // Turning redraw on again does not paint what changed in the meantime, so the box is
  // invalidated.
  InvalidateRect(list, nullptr, TRUE);
}

void CToolsList::SelectFromList(HWND list) {
  auto selected = list ? SendMessageW(list, LB_GETCURSEL, 0, 0) : LB_ERR;
  // Without a selection current is set to count, the value just past the last tool, so that no
  // tool is current.
  current = selected >= 0 ? static_cast<UINT>(selected) : count;
}

// Writes the GUID's text at the given position and returns the position of its closing zero, where
// more text can follow. If there is no buffer or the conversion fails, the position comes back
// unchanged. The buffer needs 39 places from that position on.
int AppendGuidString(REFGUID id, WCHAR *text, int position) {
  if (!text) return position;
  LPOLESTR made = nullptr;
  if (FAILED(StringFromCLSID(id, &made)) || !made) return position;
  int length = lstrlenW(made);
  std::char_traits<char16_t>::copy(text + position, made, static_cast<size_t>(length) + 1);
  CoTaskMemFree(made);
  return position + length;
}

// ---- placeholders ----

ExtraToolsExpandParamList::ExtraToolsExpandParamList(IProfileW *profile, IDispatch *application)
    : profile(profile), application(application) {
  // The object holds its own references, so callers can release theirs straight after constructing
  // it. Either pointer may be null.
  if (profile) profile->AddRef();
  if (application) application->AddRef();
}

ExtraToolsExpandParamList::~ExtraToolsExpandParamList() {
  if (application) application->Release();
  if (profile) profile->Release();
}

// Copies the text and replaces each $(...) once; the values put in are not searched again. For
// a$(Path.x)b, open is 1 and close is 9, so the 6 characters from 3 give Path.x, and copying goes
// on at 10 with b. Without a profile the text comes back unchanged.
std::u16string ExtraToolsExpandParamList::Expand(const std::u16string &text) {
  if (!profile) return text;
  std::u16string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t open = text.find(u"$(", at);
    if (open == std::u16string::npos) {
      out.append(text, at, std::u16string::npos);
      break;
    }
    out.append(text, at, open - at);
    size_t close = text.find(u')', open + 2);
    if (close == std::u16string::npos) break;  // the rest is an unfinished placeholder
    out += Replace(text.substr(open + 2, close - open - 2));
    at = close + 1;
  }
  return out;
}

std::u16string ExtraToolsExpandParamList::Replace(const std::u16string &name) {
  // The split works on this copy and the parts point into it, so it has to live as long as they
  // are used. A name that does not split at dots into exactly two parts gives an empty value.
  std::u16string copy = name;
  tArr<WCHAR *> parts;
  if (SplitTextLines(copy.data(), static_cast<UINT>(copy.size()), parts, &DotAt, nullptr) != 2) return {};
  const WCHAR *a = parts[0];
  const WCHAR *b = parts[1];
  std::u16string buffer(kValueRoom, u'\0');
  // The first part Path is reserved for the profile's folders. If no folder is found the value is
  // empty, and the two lookups below are not tried.
  if (SameText(a, u"Path")) {
    ULONG size = kValueRoom;
    if (profile->GetPath(b, buffer.data(), &size) == S_OK) return std::u16string(buffer.c_str());
    return {};
  }
  ULONG size = kValueRoom;
  // An empty profile value counts as not found and leads on to the application. The length is held
  // to the 1024 characters the buffer has.
  if (SUCCEEDED(profile->GetString(a, b, buffer.data(), &size)) && size > 0)
    return buffer.substr(0, size < kValueRoom ? size : kValueRoom);
  if (application) {
    // For a name A.B this reads A from the application object and then property B from that; the
    // value is used only if it can be had as a string.
    CDispProperty object(application, a);
    CDispProperty property;
    object.GetObject(property, b);
    String text;
    if (property.IsBound() && SUCCEEDED(property.GetStringTo(text))) return text.Text() ? text.Text() : u"";
  }
  return {};
}

// The line is split before the placeholders are replaced, and each result is quoted on its own. A
// folder name with a space, put in for one placeholder, therefore stays one argument. Without a
// profile the line is passed on just as the user typed it, with no new quoting.
std::u16string ExpandToolArguments(ExtraToolsExpandParamList &expander, const std::u16string &line) {
  if (!expander.CanExpand()) return line;
  std::u16string out;
  for (const std::u16string &argument : SplitArguments(line)) {
    std::u16string expanded = expander.Expand(argument);
    // The second test keeps an argument the user wrote as empty quotes, which is a deliberate
    // empty argument and not a failed placeholder.
    if (expanded.empty() && !argument.empty()) continue;  // only placeholders that gave nothing
    AppendQuotedArgument(out, expanded);
  }
  return out;
}

// ---- the page ----

iProfile_ExtraTools::iProfile_ExtraTools() : tbProfilePage<bDispatch>(kToolsKind) { RegisterWindowMessageW(u"CmdUI"); }

iProfile_ExtraTools::~iProfile_ExtraTools() { tools.Clear(); }

HRESULT iProfile_ExtraTools::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Each interface is a separate base, so the pointer must come from its own cast. The one AddRef
  // at the end serves these four; the base counts for the ids it answers itself.
  if (IsEqualGuid(riid, IID_IOptionalElement)) {
    *ppv = static_cast<IOptionalElement *>(this);
  } else if (IsEqualGuid(riid, IID_IToolCommands)) {
    *ppv = static_cast<IToolCommands *>(this);
  } else if (IsEqualGuid(riid, IID_IContextMenu)) {
    *ppv = static_cast<IContextMenu *>(this);
  } else if (IsEqualGuid(riid, IID_IPropertyValidateStore)) {
    *ppv = static_cast<IPropertyValidateStore *>(this);
  } else {
    return tbProfilePage<bDispatch>::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

// Passes the host on and rebuilds the child nodes from its tool plug-ins. The result is the
// base's, even if the new host has no plug-in collection or a node cannot be made. Exceptions are
// turned into a result code, since they must not leave a COM method.
HRESULT iProfile_ExtraTools::SetHost(IUnknown *newHost) try {
  // The old host has to be noted before the base call replaces it. If the same host is set again,
  // the existing child nodes stay.
  IUnknown *old = host;
  HRESULT hr = tbProfilePage<bDispatch>::SetHost(newHost);
  if (newHost == old) return hr;
  INode *removed = nullptr;
  // The nodes made for the former host's plug-ins go first, also when the new host is null, so
  // none of them outlives its host on this page.
  if (SUCCEEDED(RemoveChildren(&removed)) && removed) ReleaseNodeChain(removed);
  IUnknown *collection = nullptr;
  if (!newHost || FAILED(QueryHostInterface(IID_IPlugInCollection, reinterpret_cast<void **>(&collection))) ||
      !collection)
    return hr;
  std::vector<IUnknown *> found = PlugInsAnswering(collection, IID_IToolPlugin, false);
  collection->Release();
  for (IUnknown *plugIn : found) {
    INode *node = nullptr;
    if (SUCCEEDED(CreatePlugInsNode(plugIn, nullptr, &node)) && node) {
      SetNodeOptions(node, TRUE, TRUE, TRUE);
      AddChild(node);
      node->Release();
    }
  }
  ReleaseAll(found);
  return hr;
} catch (...) {
  return E_OUTOFMEMORY;
}

// The caller owns the returned reference. Null means that there is no such host service, and
// placeholders are then left as they are.
IProfileW *iProfile_ExtraTools::HostProfile() {
  IProfileW *profile = nullptr;
  if (FAILED(QueryHostInterface(IID_IProfileW, reinterpret_cast<void **>(&profile)))) return nullptr;
  return profile;
}

// The application is reached in two steps, from the host to its application object and from that
// to its scripting interface. The caller releases the result.
IDispatch *iProfile_ExtraTools::HostApplication() {
  IUnknown *self = nullptr;
  if (FAILED(QueryHostInterface(IID_IApplicationSelf, reinterpret_cast<void **>(&self))) || !self) return nullptr;
  IDispatch *dispatch = nullptr;
  if (FAILED(self->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch)))) dispatch = nullptr;
  self->Release();
  return dispatch;
}

std::u16string iProfile_ExtraTools::ExpandedArguments(UINT index) {
  const CToolsList::ITEM *item = tools.Item(index);
  if (!item) return {};
  IProfileW *profile = HostProfile();
  // Without a profile the expander replaces nothing, so the application is not even asked for.
  IDispatch *application = profile ? HostApplication() : nullptr;
  ExtraToolsExpandParamList expander(profile, application);
  if (application) application->Release();
  if (profile) profile->Release();
  return ExpandToolArguments(expander, item->arguments);
}

std::u16string iProfile_ExtraTools::ExpandedFolder(UINT index) {
  const CToolsList::ITEM *item = tools.Item(index);
  if (!item) return {};
  IProfileW *profile = HostProfile();
  IDispatch *application = profile ? HostApplication() : nullptr;
  ExtraToolsExpandParamList expander(profile, application);
  if (application) application->Release();
  if (profile) profile->Release();
  // The folder is a single path, so it is expanded as a whole and neither split nor quoted; spaces
  // in it stay as they are.
  return expander.Expand(item->folder);
}

// ---- IToolCommands ----

HRESULT iProfile_ExtraTools::GetCount(DWORD *count) {
  if (!count) return E_POINTER;
  *count = tools.Count();
  return S_OK;
}

HRESULT iProfile_ExtraTools::GetCommandInfo(DWORD index, IMalloc *allocator, _CMINVOKECOMMANDINFOEX *info,
                                            DWORD size) try {
  if (!info || !allocator) return E_POINTER;
  // The size passed in and the one in the record have to agree and cover the extended structure,
  // because the wide text fields written below exist only there.
  if (size < sizeof(CMINVOKECOMMANDINFOEX) || info->cbSize != size || index >= tools.Count()) return E_INVALIDARG;
  const CToolsList::ITEM *item = tools.Item(index);
  // Both expansions can throw, so they are made before the first field is written; a failure there
  // leaves the caller's record as it was.
  std::u16string arguments = ExpandedArguments(index);
  std::u16string folder = ExpandedFolder(index);
  // The narrow fields are set to null because FreeCommandInfo frees them too and must not meet
  // leftover values.
  info->lpVerb = nullptr;
  info->lpParameters = nullptr;
  info->lpDirectory = nullptr;
  info->dwHotKey = 0;
  info->hIcon = nullptr;
  info->lpTitle = nullptr;
  info->nShow = SW_SHOWNORMAL;
  // The verb is the index plus one, since 0 would mean that there is no verb: tool 2 is sent as 3,
  // and InvokeCommand takes the one off again.
  info->lpVerbW = MAKEINTRESOURCEW(index + 1);
  // The three copies belong to the caller, who returns them through FreeCommandInfo with the same
  // allocator.
  info->lpParametersW = AllocCopy(allocator, &arguments);
  info->lpDirectoryW = AllocCopy(allocator, &folder);
  info->lpTitleW = AllocCopy(allocator, &item->title);
  info->ptInvoke = POINT{-1, -1};
  return S_OK;
} catch (...) {
  return E_OUTOFMEMORY;
}

HRESULT iProfile_ExtraTools::FreeCommandInfo(IMalloc *allocator, _CMINVOKECOMMANDINFOEX *info) {
  if (!allocator || !info) return E_POINTER;
  if (info->cbSize < sizeof(CMINVOKECOMMANDINFOEX)) return E_INVALIDARG;
  // The verb is left out because it holds a number and no allocated text. Pointers that are
  // already null are passed over.
  for (const void **text : {reinterpret_cast<const void **>(&info->lpParametersW),
                            reinterpret_cast<const void **>(&info->lpDirectoryW),
                            reinterpret_cast<const void **>(&info->lpTitleW),
                            reinterpret_cast<const void **>(&info->lpParameters),
                            reinterpret_cast<const void **>(&info->lpDirectory),
                            reinterpret_cast<const void **>(&info->lpTitle)})
    FreeText(allocator, *text);
  return S_OK;
}

// ---- IContextMenu ----

HRESULT iProfile_ExtraTools::InvokeCommand(CMINVOKECOMMANDINFO *record) try {
  if (!record) return E_POINTER;
  if (record->cbSize < sizeof(CMINVOKECOMMANDINFOEX)) return E_INVALIDARG;
  auto *info = reinterpret_cast<CMINVOKECOMMANDINFOEX *>(record);
  // Only a number from 1 to 0xFFFF is taken as a command. A verb given as a string is a pointer
  // above that range and is refused with E_NOTIMPL.
  auto entry = reinterpret_cast<UINT_PTR>(info->lpVerbW);
  if (entry == 0 || entry > 0xFFFF) return E_NOTIMPL;
  const CToolsList::ITEM *item = tools.Item(static_cast<UINT>(entry - 1));
  static const std::u16string kNoProgram;
  SHELLEXECUTEINFOW execute{};
  execute.cbSize = sizeof execute;
  execute.hwnd = info->hwnd;
  execute.lpFile = item ? item->program.c_str() : kNoProgram.c_str();
  // Arguments and folder are taken from the record, where GetCommandInfo put them with their
  // placeholders replaced; only the program is read from the list, and it is used unexpanded.
  execute.lpParameters = info->lpParametersW;
  execute.lpDirectory = info->lpDirectoryW;
  execute.nShow = info->nShow;
  execute.dwHotKey = info->dwHotKey;
  execute.hIcon = info->hIcon;
  return ShellExecuteExW(&execute) ? S_OK : E_FAIL;
} catch (...) {
  return E_OUTOFMEMORY;
}

HRESULT iProfile_ExtraTools::GetCommandString(UINT_PTR command, UINT flags, UINT *, CHAR *buffer, UINT length) {
  UINT index = static_cast<UINT>(command & 0xFFFF);
  const CToolsList::ITEM *item = tools.Item(index);
  if (!item) return E_INVALIDARG;
  if (!buffer) return E_POINTER;
  if (!(flags & GCS_UNICODE)) return E_INVALIDARG;
  if (length == 0) return TYPE_E_BUFFERTOOSMALL;
  auto *out = reinterpret_cast<WCHAR *>(buffer);
  // length counts characters, and one is kept for the closing zero. With a length of 5, the title
  // Editor is cut to Edit and the result is TYPE_E_BUFFERTOOSMALL, though the buffer holds a
  // closed string.
  size_t room = length - 1;
  size_t n = item->title.size() < room ? item->title.size() : room;
  std::char_traits<char16_t>::copy(out, item->title.c_str(), n);
  out[n] = 0;
  return item->title.size() <= room ? S_OK : TYPE_E_BUFFERTOOSMALL;
}

// ---- loading and saving ----

HRESULT iProfile_ExtraTools::LoadStore(IQVXmlDocument *document, IQVXmlNode *node, DWORD) try {
  LoadFrom(document, node);
  return S_OK;
} catch (...) {
  return E_OUTOFMEMORY;
}

const DLGTEMPLATE *iProfile_ExtraTools::GetTemplate(DWORD *size) {
  // The size is cleared first, so a page that is not offered reports 0 along with the null
  // template.
  if (size) *size = 0;
  return Offered() ? tbProfilePage<bDispatch>::GetTemplate(size) : nullptr;
}

void iProfile_ExtraTools::OnLoadValues(IQVXmlDocument *, IQVXmlNode *element) {
  IQVXmlNode *list = element ? FindChildElement(element, nullptr, u"Tools", nullptr, nullptr, TaskHeap()) : nullptr;
  if (list) {
    tools.Load(list);
    list->Release();
  } else {
    // A profile without a Tools element empties the list, so tools of a profile loaded earlier do
    // not stay on the page.
    tools.Clear();
  }
  Refresh();
}

void iProfile_ExtraTools::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  // Text typed since the last change of tool exists only in the controls, so it is read into the
  // current tool before saving.
  if (hwnd && IsWindow(hwnd)) ReadPass(hwnd);
  if (!document || !element) return;
  IQVXmlNode *list = FindChildElement(element, nullptr, u"Tools", nullptr, nullptr, TaskHeap());
  // An existing Tools element is used again and one is made only if there is none, which keeps a
  // second list from appearing beside the first.
  if (!list && (FAILED(document->CreateElement(u"Tools", element, &list)) || !list)) return;
  tools.Save(document, list);
  list->Release();
}

void iProfile_ExtraTools::StoreValues(HWND window) {
  if (window && IsWindow(window)) ReadPass(window);
  tbProfilePage<bDispatch>::StoreValues(window);
}

void iProfile_ExtraTools::FillControls(HWND window) {
  if (!window) return;
  ClearResizeItems();
  for (UINT id : {kList, kTitle, kProgram, kArguments, kFolder}) AddResizeItem(GetDlgItem(window, id), 7);
  for (UINT id : {kAdd, kRemove, kMoveUp, kMoveDown, kBrowseProgram, kArgumentsMenu, kBrowseFolder})
    AddResizeItem(GetDlgItem(window, id), 6);
  Refresh();
}

void iProfile_ExtraTools::Refresh() {
  // Values can be loaded before the page has a window; FillControls calls this again once the
  // controls exist.
  if (!hwnd || !IsWindow(hwnd)) return;
  tools.FillList(GetDlgItem(hwnd, kList));
  ShowPass(hwnd);
}

// Copies the four fields into the current tool. It must run before current changes, or the text of
// one tool would be written into another. When no tool is current the fields are ignored.
void iProfile_ExtraTools::ReadPass(HWND window) {
  CToolsList::ITEM *item = tools.CurrentItem();
  if (!window || !item) return;
  item->title = ControlText(window, kTitle);
  item->program = ControlText(window, kProgram);
  item->arguments = ControlText(window, kArguments);
  item->folder = ControlText(window, kFolder);
}

void iProfile_ExtraTools::ShowPass(HWND window) {
  if (!window) return;
  const CToolsList::ITEM *item = tools.CurrentItem();
  const bool current = item != nullptr;
  SetDlgItemTextW(window, kTitle, current ? item->title.c_str() : u"");
  SetDlgItemTextW(window, kProgram, current ? item->program.c_str() : u"");
  SetDlgItemTextW(window, kArguments, current ? item->arguments.c_str() : u"");
  SetDlgItemTextW(window, kFolder, current ? item->folder.c_str() : u"");
  auto enable = [window](UINT id, bool on) { EnableWindow(GetDlgItem(window, static_cast<int>(id)), on); };
  // Adding is closed at the same limit that CToolsList::Add checks. The up and down buttons are
  // closed at the ends of the list, where the moves would return false.
  enable(kAdd, tools.Count() < CToolsList::kAddLimit);
  for (UINT id : {kRemove, kBrowseProgram, kBrowseFolder, kTitle, kProgram, kArguments, kFolder}) enable(id, current);
  enable(kMoveUp, current && tools.Current() != 0);
  enable(kMoveDown, current && tools.Current() + 1 != tools.Count());
  enable(kArgumentsMenu, false);
}

void iProfile_ExtraTools::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  UINT id = LOWORD(*wParam);
  UINT code = HIWORD(*wParam);
  if (id == kList && code == LBN_SELCHANGE) {
    // The order is needed: the fields still show the old tool. When going from tool 0 to tool 2,
    // the text is stored in 0, then current becomes 2, then the fields are filled from 2. The
    // refill of the list also shows a title that was edited.
    ReadPass(hwnd);
    tools.SelectFromList(GetDlgItem(hwnd, kList));
    Refresh();
    return;
  }
  if (code == EN_CHANGE && (id == kTitle || id == kProgram || id == kArguments || id == kFolder)) {
    // Typing only marks the page as changed; the text reaches the tool at the next ReadPass.
    NotifyDirty();
    return;
  }
  if (code != BN_CLICKED) {
    tbProfilePage<bDispatch>::OnCommand(wParam, lParam);
    return;
  }
  switch (id) {
    case kAdd:
      ReadPass(hwnd);
      if (tools.Add(CoreTexts().GetString(kNewItemText))) {
        Refresh();
        NotifyDirty();
      }
      return;
    case kRemove:
      // The fields are not read first, as they belong to the tool being removed. Refresh then
      // shows the tool that took its place.
      if (tools.Remove()) {
        Refresh();
        NotifyDirty();
      }
      return;
    case kMoveUp:
    case kMoveDown:
      // Typed text is stored before the move, so it goes along with its tool when the two entries
      // are swapped.
      ReadPass(hwnd);
      if (id == kMoveUp ? tools.MoveUp() : tools.MoveDown()) {
        Refresh();
        NotifyDirty();
      }
      return;
    case kBrowseProgram:
      BrowseProgram();
      return;
    case kArgumentsMenu:
      ReadPass(hwnd);
      return;
    case kBrowseFolder:
      BrowseFolder();
      return;
    default:
      tbProfilePage<bDispatch>::OnCommand(wParam, lParam);
  }
}

void iProfile_ExtraTools::BrowseProgram() {
  // ShowPass at the end fills all the fields from the tool, so unsaved typing in any of them would
  // be lost without this.
  ReadPass(hwnd);
  CToolsList::ITEM *item = tools.CurrentItem();
  if (!item) return;
  IProfileW *profile = HostProfile();
  CFileOpen open(profile);
  if (profile) profile->Release();
  // GetParent gives the parent or the owner, so the climb ends at a window that has neither. The
  // file dialog is owned by that one and not by the page nested inside it.
  HWND top = hwnd;
  while (HWND parent = ::GetParent(top)) top = parent;
  open.SetOwner(top);
  open.SetFilter(CoreTexts().GetString(kProgramFilterText));
  if (!item->program.empty()) open.SetInitialPath(item->program.c_str());
  if (open.DoModal() == 1) {
    item->program = open.FileName();
    NotifyDirty();
  }
  ShowPass(hwnd);
}

void iProfile_ExtraTools::BrowseFolder() {
  // The fields are stored first for the same reason as in BrowseProgram, and so that the picker
  // starts from the folder now typed in.
  ReadPass(hwnd);
  CToolsList::ITEM *item = tools.CurrentItem();
  if (!item) return;
  bBrowseFolder picker(hwnd);
  picker.SetFolder(item->folder.c_str());
  picker.SetExtraFlags(0x240);
  if (picker.DoModal() == 1) {
    item->folder = picker.Folder();
    NotifyDirty();
  }
  ShowPass(hwnd);
}

// ---- scripting ----

HRESULT iProfile_ExtraTools::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  // The page's own method name is tried first, and other names go to the base, so DoModal is found
  // here even if the base knows it too.
  if (name && FindDispIDInList(name, grfdex, id, 0, u"DoModal") == S_OK) {
    *id = kDoModal;
    return S_OK;
  }
  return bDispatch::GetDispID(name, grfdex, id);
}

HRESULT iProfile_ExtraTools::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                      EXCEPINFO *excep, IServiceProvider *caller) try {
  if (id == kDoModal) {
    // The script passes the owner window as an integer, 0 when the argument is missing, which
    // means no owner. Going through INT_PTR extends the 32-bit number with its sign, the way
    // window handles are widened in 64-bit programs.
    HWND owner = reinterpret_cast<HWND>(static_cast<INT_PTR>(GetDispArgInt(0, params, 0)));
    return VariantSetInt(result, DoModal(owner));
  }
  return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
} catch (...) {
  return E_OUTOFMEMORY;
}

HRESULT CreateExtraToolsPage(IPropertyPage **page) { return MakeProfilePage<iProfile_ExtraTools>(page); }
