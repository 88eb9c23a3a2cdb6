/*
 * Lets the user choose a default term-exchange module, edit its connection text and keep named
 * aliases of module and connection. The modules are fetched from the host into a list and handled
 * by their index there; selecting one opens it with the connection text and shows the property
 * page it offers inside a group. That page reports its changes through OnStatusChange, which pulls
 * the connection text back. The text counts only for the module named by connectionId, so it is
 * compared with defaultId before use. Building the window, and loading into a built one, both end
 * in SelectModule and then Refresh.
 */
#include "settings/profileterms.h"

#include <cstring>
#include <interfaces/profile.h>
#include "coretexts.h"
#include "profile.h"
#include "objects/arr.h"
#include "objects/connsecrets.h"
#include "windows/waitcursor.h"

namespace {
const ProfilePageKind kTermsKind{iProfile_Terminologie::kTemplate, u"Terminology", 1625, &CLSID_iProfile_Terminologie};
constexpr int kGroupIndent = 8;

// The anchors of the controls inside the groups (1 left, 2 top, 4 right): the fields and
// lists follow the group's width, the buttons its right edge. The module page host's
// fallback controls are anchored in its inner dialog.
struct ControlAnchor {
  UINT id;
  DWORD flags;
};
// The flags are sums: 7 is 1 + 2 + 4, so both side edges are held and the control grows with its
// group, while 6 is 2 + 4, so a button keeps its width and moves with the right edge. Ids from
// kConnection up go to the module host, the lower ones to the group panels.
constexpr ControlAnchor kControlAnchors[] = {
    {iProfile_Terminologie::kSources, 7},   {iProfile_Terminologie::kAliases, 7},
    {iProfile_Terminologie::kAliasName, 7}, {iProfile_Terminologie::kAliasConnection, 7},
    {iProfile_Terminologie::kNewAlias, 6},  {iProfile_Terminologie::kDeleteAlias, 6},
    {iProfile_Terminologie::kUpdateAlias, 6}, {iProfile_Terminologie::kConnection, 7},
    {iProfile_Terminologie::kChoose, 6},
};

bool SameId(REFCLSID a, REFCLSID b) { return std::memcmp(&a, &b, sizeof(CLSID)) == 0; }
bool IsNullId(REFCLSID id) { return SameId(id, GUID_NULL); }

// The buffer has one place more than the reported length for the closing zero, which
// GetWindowTextW writes but does not count. A text of 5 characters gets 6 places, n is 5, and the
// result is cut to 5. A null window or an empty text gives an empty string.
std::u16string WindowText(HWND item) {
  if (!item) return {};
  std::u16string text(static_cast<size_t>(GetWindowTextLengthW(item)) + 1, u'\0');
  int n = GetWindowTextW(item, text.data(), static_cast<int>(text.size()));
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

}  // namespace

std::u16string MaskConnectionSecrets(const std::u16string &text) { return MaskConnectionPasswords(text); }

MessageMap iProfile_Terminologie::map_{};
// The table is static and so shared by the pages of this class; the constructor links it. Message
// 0x8001 is WM_APP + 1 and lets a refresh be asked for by sending or posting to the window.
MessageMapEntry iProfile_Terminologie::entries_[1] = {
    MapEntry(iProfile_Terminologie::kRefreshMessage, &iProfile_Terminologie::OnRefreshMessage),
};

iProfile_Terminologie::iProfile_Terminologie()
    : bProfilePage(kTermsKind), moduleHost(&CoreTexts()), heap(new iMallocHeap) {
  LinkMessageMap(map_, entries_);
}

void iProfile_Terminologie::OnRefreshMessage(WPARAM *, LPARAM *) {
  Refresh();
  SetResult(0);
}

// The hosted page came out of a module, so it is let go before the modules are. The heap goes
// last, after everything that may have been handed it.
iProfile_Terminologie::~iProfile_Terminologie() {
  DropHostedPage();
  ReleaseModules();
  delete groups;
  if (heap) heap->Release();
}

HRESULT iProfile_Terminologie::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The site interface is a second base of the class, so the pointer has to come from this cast;
  // the reference is counted on the one shared object. Other ids, and their counting, are left to
  // the base.
  if (IsEqualGuid(riid, IID_IPropertyPageSite)) {
    *ppv = static_cast<IPropertyPageSite *>(this);
    AddRef();
    return S_OK;
  }
  return bProfilePage::QueryInterface(riid, ppv);
}

HRESULT iProfile_Terminologie::SetHost(IUnknown *newHost) {
  moduleHost.QueryDrawFrame(newHost);
  return bProfilePage::SetHost(newHost);
}

HRESULT iProfile_Terminologie::Show(UINT command) {
  // The test must come before kShown is set below: it starts the delayed refresh on the first
  // showing after FillControls only. Hiding does not clear kShown, so a later showing starts no
  // timer; ReadControls clears it with the window's other state.
  if (command != SW_HIDE && hwnd && (flags & kBuilt) && !(flags & kShown)) SetTimer(hwnd, kRefreshTimer, 100, nullptr);
  if (command != SW_HIDE) flags |= kShown;
  return bProfilePage::Show(command);
}

void iProfile_Terminologie::OnTimer(WPARAM *wParam, LPARAM *) {
  // Windows timers repeat until killed, so killing it first makes the refresh a single one, 100 ms
  // or more after the page was shown.
  if (hwnd) KillTimer(hwnd, *wParam);
  if (*wParam == kRefreshTimer) Refresh();
}

// ---- values ----

void iProfile_Terminologie::OnLoadValues(IQVXmlDocument *document, IQVXmlNode *) {
  if (!document) return;
  // A missing or unreadable value becomes the null id, which HasDefault and ModuleIndex take as
  // "no module".
  if (ProfileGetValue(document, QVPROF_DEFAULTCLSID, &defaultId, sizeof defaultId) != S_OK) defaultId = GUID_NULL;
  // Sizes go to the profile in bytes, so 4096 characters are passed as 8192. Taking c_str() below
  // cuts the buffer at its first zero character. If the read fails, the connection text stays as
  // it was.
  std::u16string buffer(4096, u'\0');
  if (ProfileGetValue(document, QVPROF_OPENCOMMAND, buffer.data(), static_cast<ULONG>(buffer.size() * 2)) == S_OK)
    connection = buffer.c_str();
  connectionId = defaultId;
  tArr<BYTE> stored;
  if (ProfileGetSectionBinary(document, u"Predefined", u"DataSource", stored) == S_OK)
    aliases.Read(stored.Items(), stored.Count());
  // The index is -1 when the class is not among the collected modules, which is also so before the
  // first CollectModules. defaultId is kept in that case, and CollectModules works the index out
  // again later.
  int index = ModuleIndex(defaultId);
  if (hwnd && IsWindow(hwnd) && (flags & kBuilt)) {
    current = -2;  // rebuilt for the loaded values
    SelectModule(index);
    Refresh();
  } else {
    current = index;
  }
}

void iProfile_Terminologie::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *) {
  if (!document) return;
  ProfileSetValue(document, QVPROF_DEFAULTCLSID, &defaultId, sizeof defaultId);
  // A password in the text stays in memory (the module keeps the one its page was given).
  const std::u16string stored = ConnectionWithoutPasswords(connection);
  // The length is in bytes and leaves out the closing zero: 10 characters are stored as 20 bytes.
  ProfileSetValue(document, QVPROF_OPENCOMMAND, stored.c_str(), static_cast<ULONG>(stored.size() * 2));
  // The aliases are copied into a second list for storing, so that passwords are taken out of the
  // copy while the aliases in memory stay usable with theirs.
  PredefinedAliases storedAliases;
  for (int i = 0; i < aliases.Count(); ++i) {
    GUID id{};
    const WCHAR *text = nullptr;
    const WCHAR *name = nullptr;
    if (aliases.Get(i, &id, &text, &name)) storedAliases.Add(name, id, ConnectionWithoutPasswords(text).c_str());
  }
  std::vector<BYTE> bytes;
  storedAliases.Write(bytes);
  ProfileSetSectionBinary(document, u"Predefined", u"DataSource", bytes.data(), static_cast<ULONG>(bytes.size()));
}

// ---- modules ----

void iProfile_Terminologie::ReleaseModules() {
  for (IExchangeData *module : modules) module->Release();
  modules.clear();
  moduleIds.clear();
}

// Fills modules and moduleIds side by side, so one index serves both. Earlier indexes mean nothing
// after this call, and current is worked out again at the end from defaultId. If the host has no
// enumerator, the lists stay empty and current is -1, but defaultId keeps the user's choice.
void iProfile_Terminologie::CollectModules() {
  ReleaseModules();
  IEnumShareData *plugIns = nullptr;
  if (FAILED(QueryHostInterface(IID_IEnumShareData, reinterpret_cast<void **>(&plugIns))) || !plugIns) {
    current = -1;
    return;
  }
  auto take = [this](IEnumShareData *enumerator) {
    enumerator->Reset();
    for (;;) {
      IExchangeData *module = nullptr;
      ULONG fetched = 0;
      if (enumerator->Next(1, IID_IExchangeData, reinterpret_cast<void **>(&module), &fetched) != S_OK || !fetched ||
          !module)
        break;
      IPersist *persist = nullptr;
      CLSID clsid{};
      if (SUCCEEDED(module->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) && persist &&
          SUCCEEDED(persist->GetClassID(&clsid))) {
        // The reference given by Next passes to the list and is released in ReleaseModules. A
        // module that cannot name its class is released at once, because it could not be found
        // again from a stored id.
        modules.push_back(module);
        moduleIds.push_back(clsid);
      } else {
        module->Release();
      }
      if (persist) persist->Release();
    }
  };
  // Active modules are listed first. ModuleIndex returns the first match, so a class that appears
  // in both enumerations resolves to its active entry.
  for (const IID *which : {&IID_IEnumShareDataActive, &IID_IEnumShareDataInactive}) {
    IEnumShareData *enumerator = nullptr;
    if (SUCCEEDED(plugIns->QueryInterface(*which, reinterpret_cast<void **>(&enumerator))) && enumerator) {
      take(enumerator);
      enumerator->Release();
    }
  }
  plugIns->Release();
  current = ModuleIndex(defaultId);
}

int iProfile_Terminologie::ModuleIndex(REFCLSID clsid) const {
  if (IsNullId(clsid)) return -1;
  for (size_t i = 0; i < moduleIds.size(); ++i)
    if (SameId(moduleIds[i], clsid)) return static_cast<int>(i);
  return -1;
}

bool iProfile_Terminologie::HasDefault() const { return !IsNullId(defaultId); }

// The order matters: the page is first taken out of the host window if it is the one shown there,
// then deactivated, then parted from its site so that it no longer calls this object, and only
// then released. With no hosted page the call does nothing.
void iProfile_Terminologie::DropHostedPage() {
  if (!hosted) return;
  if (moduleHost.Page() == hosted) moduleHost.SetPage(nullptr, nullptr, host);
  hosted->Deactivate();
  hosted->SetPageSite(nullptr);
  hosted->Release();
  hosted = nullptr;
}

// Work on the page is done only when the index differs from current. Callers that need the same
// module opened again, for instance with another connection, first set current to -2, a value no
// index has. An index of -1 drops the page but leaves defaultId alone, so the choice of a module
// that is not installed is not lost.
void iProfile_Terminologie::SelectModule(int index) {
  bool madeNone = false;
  if (index != current) {
    DropHostedPage();
    current = index;
    if (index >= 0 && index < ModuleCount()) {
      defaultId = moduleIds[static_cast<size_t>(index)];
      // A connection text is given only to the module it belongs to. After a switch from module A
      // to B, B is opened with an empty text; if B reports nothing and the user goes back to A,
      // connectionId is still A and its text is used again.
      const WCHAR *text = SameId(connectionId, defaultId) ? connection.c_str() : u"";
      IExchangeDataInfo *info = nullptr;
      if (SUCCEEDED(modules[static_cast<size_t>(index)]->OpenSource(text, IID_IExchangeDataInfo,
                                                                    reinterpret_cast<void **>(&info))) &&
          info) {
        IPropertyPage *page = nullptr;
        if (SUCCEEDED(info->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page))) && page) {
          IHostDepends *depends = nullptr;
          if (SUCCEEDED(page->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
            depends->SetHost(host);
            depends->Release();
          }
          // The reference from QueryInterface is kept in hosted and given back by DropHostedPage;
          // info is needed only to reach the page.
          hosted = page;
        }
        info->Release();
      }
      madeNone = hosted == nullptr;
      // Without a host window the page is only held. FillControls later sets current to -2 and
      // selects again, which makes a page for the new window.
      if (hosted && moduleHost.GetHwnd()) moduleHost.SetPage(hosted, static_cast<IPropertyPageSite *>(this), host);
      if (groups) groups->Relayout();
    }
  }
  HWND field = Control(kConnection);
  HWND button = Control(kChoose);
  if (field) {
    EnableWindow(field, madeNone);
    SetWindowTextW(field, SameId(connectionId, defaultId) ? connection.c_str() : u"");
  }
  if (button) EnableWindow(button, madeNone);
}

// Pulls the connection text out of the hosted page. It is called by that page as its site, and by
// CurrentConnection to get the latest state. If the page gives no text, the old connection stays
// and nothing is marked as changed.
HRESULT iProfile_Terminologie::OnStatusChange(DWORD) {
  if (inStatusChange) return S_OK;
  if (current < 0 || current >= ModuleCount() || !hosted) return S_OK;
  // Apply may make the page report a status change again; the flag ends such a nested call at the
  // top of the method instead of letting it recurse.
  inStatusChange = true;
  hosted->Apply();
  IExchangeDataInfo *info = nullptr;
  if (SUCCEEDED(hosted->QueryInterface(IID_IExchangeDataInfo, reinterpret_cast<void **>(&info))) && info) {
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (SUCCEEDED(info->GetConnection(heap, &text, &length)) && text) {
      // The text was allocated from heap by the module, so it is copied here and freed with the
      // same heap.
      connection.assign(text, length);
      connectionId = defaultId;
      heap->Free(text);
      NotifyDirty();
    }
    info->Release();
  }
  inStatusChange = false;
  return S_OK;
}

// Asks the hosted page first, so edits it has not yet reported are included. The text is empty
// when the stored connection belongs to another module, and untouched when the result is false.
bool iProfile_Terminologie::CurrentConnection(std::u16string &text) {
  if (!HasDefault()) return false;
  OnStatusChange(0);
  text = SameId(connectionId, defaultId) ? connection : std::u16string();
  return true;
}

// ---- controls ----

HWND iProfile_Terminologie::Control(UINT id) const {
  // Ids 301 and 302 are looked up in the module host, ids 201 to 207 in the group panels. The
  // result is null while the window concerned does not exist, so callers test it.
  if (id >= kConnection) return moduleHost.GetHwnd() ? moduleHost.GetControl(id) : nullptr;
  return groups ? groups->FindPanelItem(id) : nullptr;
}

void iProfile_Terminologie::FillControls(HWND window) {
  if (!window) return;
  // The modules are collected before any selection, since SelectModule takes an index into that
  // list.
  CollectModules();
  ClearResizeItems();
  if (!groups) {
    RECT area{};
    GetClientRect(window, &area);
    groups = new CBlindGroupBox(bWnd::Instance(), kGroupIndent);
    // If the group box cannot be made, groups goes back to null. Control then finds no panel items
    // and the rest of the page goes on without them.
    if (!groups->Create(window, &area, kGroups, kGroupIndent)) {
      delete groups;
      groups = nullptr;
    }
    if (groups) {
      for (UINT number : {kAliasGroup, kSourceGroup}) {
        DWORD size = 0;
        auto *dialogTemplate = static_cast<const DLGTEMPLATE *>(CoreTexts().LoadDialogTemplate(number, &size));
        HWND panel = dialogTemplate ? groups->CreatePanelDialog(bWnd::Instance(), dialogTemplate) : nullptr;
        if (panel) groups->AddPanelWindow(panel, 1, FALSE);
      }
      if (HWND made = moduleHost.Create(groups->GetHwnd(), kModuleGroup, kFallbackGroup, host))
        groups->AddPanelWindow(made, 1, FALSE);
      for (const ControlAnchor &anchor : kControlAnchors) {
        if (anchor.id >= kConnection)
          moduleHost.SetInnerAnchor(anchor.id, anchor.flags);
        else
          groups->SetPanelItemState(anchor.id, anchor.flags);
      }
      groups->QueryDrawFrame(host);
    }
  }
  if (groups) AddResizeItem(groups->GetHwnd(), 15);
  // The field is shown for user modes 4 to 99, both included; mode 3 or mode 100 hides it.
  if (HWND field = Control(kAliasConnection)) ShowWindow(field, UserMode() >= 4 && UserMode() <= 99 ? SW_SHOW : SW_HIDE);
  flags |= kBuilt;
  int index = current;
  current = -2;  // the module page is made for this window
  SelectModule(index);
  Refresh();
}

// No control is read here; the page gives up what it holds for the window. defaultId, connection
// and the aliases stay, so they can still be saved. current may keep its old number while the list
// is empty, which is why users of it also check ModuleCount().
void iProfile_Terminologie::ReadControls(HWND) {
  flags &= ~(kBuilt | kShown);
  DropHostedPage();
  ReleaseModules();
}

void iProfile_Terminologie::OnNcDestroy() {
  DropHostedPage();
  bProfilePage::OnNcDestroy();
  delete groups;
  groups = nullptr;
}

void iProfile_Terminologie::Refresh() {
  CWaitCursorC wait(hwnd);
  HWND sources = Control(kSources);
  if (sources) {
    SendMessageW(sources, CB_RESETCONTENT, 0, 0);
    for (size_t i = 0; i < modules.size(); ++i) {
      IPropertyPage *page = nullptr;
      if (FAILED(modules[i]->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page))) || !page) continue;
      PROPPAGEINFO info{};
      info.cb = sizeof info;
      if (SUCCEEDED(page->GetPageInfo(&info))) {
        auto at = SendMessageW(sources, CB_ADDSTRING, 0,
                               reinterpret_cast<LPARAM>(info.pszTitle ? info.pszTitle : u""));
        if (at >= 0) {
          // The entry carries the module's index because its place in the box can differ: if
          // module 1 of 0, 1 and 2 has no property page, it is skipped, and module 2 may stand at
          // place 1.
          SendMessageW(sources, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
          if (SameId(moduleIds[i], defaultId)) SendMessageW(sources, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        }
        // GetPageInfo hands over strings from the COM task allocator, and the caller has to free
        // them, including the two that are not used here.
        for (LPOLESTR text : {info.pszTitle, info.pszDocString, info.pszHelpFile})
          if (text) CoTaskMemFree(text);
      }
      page->Release();
    }
  }
  SelectModule(current);
  FillAliases(aliases.FindMatch(defaultId, connection.c_str()));
}

void iProfile_Terminologie::FillAliases(int selected) {
  HWND list = Control(kAliases);
  if (!list) return;
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < aliases.Count(); ++i) {
    GUID clsid{};
    const WCHAR *text = nullptr;
    const WCHAR *name = nullptr;
    if (!aliases.Get(i, &clsid, &text, &name)) continue;
    auto at = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (at < 0) continue;
    // Users of the box read the alias position from this item data and not from the entry's place.
    // A selected value of -1 matches no position and marks nothing.
    SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
    if (i == selected) SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  }
}

// Makes an alias the default. The masked text goes only to the field, while connection receives
// the full one. defaultId and connectionId are set together before SelectModule, which otherwise
// would open the module with an empty text.
void iProfile_Terminologie::ApplyAlias(int position) {
  GUID clsid{};
  const WCHAR *text = nullptr;
  const WCHAR *name = nullptr;
  if (!aliases.Get(position, &clsid, &text, &name)) return;
  CWaitCursorC wait(hwnd);
  if (HWND field = Control(kAliasConnection)) SetWindowTextW(field, MaskConnectionSecrets(text).c_str());
  defaultId = clsid;
  connection = text;
  connectionId = clsid;
  int index = ModuleIndex(clsid);
  current = -2;  // the module page is made again for the alias's connection
  SelectModule(index);
  if (HWND sources = Control(kSources)) {
    int count = static_cast<int>(SendMessageW(sources, CB_GETCOUNT, 0, 0));
    int found = -1;
    for (int i = 0; i < count && index >= 0; ++i)
      if (static_cast<int>(SendMessageW(sources, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == index) found = i;
    // When the alias's module is not installed, index is -1, the loop does not run and found stays
    // -1, which clears the selection in the box.
    SendMessageW(sources, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
  }
  NotifyDirty();
}

void iProfile_Terminologie::NewAlias() {
  std::u16string name = WindowText(Control(kAliasName));
  std::u16string text;
  // A new alias needs a name and a default module. The name is tested first, so the hosted page is
  // not asked for its state in vain.
  if (name.empty() || !CurrentConnection(text)) return;
  int position = aliases.Find(name.c_str());
  bool changed;
  // Names stay unique: a known name has its module and connection replaced instead of getting a
  // second entry. If Update reports no change, the page is not marked as changed.
  if (position >= 0) {
    changed = aliases.Update(position, defaultId, text.c_str()) != 0;
  } else {
    position = aliases.Add(name.c_str(), defaultId, text.c_str());
    changed = true;
  }
  if (!changed) return;
  FillAliases(position);
  NotifyDirty();
}

void iProfile_Terminologie::DeleteAlias() {
  HWND list = Control(kAliases);
  auto selected = list ? SendMessageW(list, CB_GETCURSEL, 0, 0) : CB_ERR;
  if (selected < 0) return;
  int position = static_cast<int>(SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
  if (position < 0 || position >= aliases.Count()) return;
  aliases.Remove(position);
  // Removing an alias moves the later ones down: without number 1 of 0, 1 and 2, the old 2 becomes
  // 1. The positions held in the box are then out of date, so it is filled again.
  FillAliases(-1);
  NotifyDirty();
}

void iProfile_Terminologie::UpdateAlias() {
  HWND list = Control(kAliases);
  auto selected = list ? SendMessageW(list, CB_GETCURSEL, 0, 0) : CB_ERR;
  if (selected < 0) return;
  int position = static_cast<int>(SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
  std::u16string text;
  if (position < 0 || position >= aliases.Count() || !CurrentConnection(text)) return;
  if (!aliases.Update(position, defaultId, text.c_str())) return;
  FillAliases(position);
  // ApplyAlias opens the module page with the stored connection and marks the page as changed, so
  // no NotifyDirty is needed here.
  ApplyAlias(position);
}

void iProfile_Terminologie::ChooseSource() {
  if (current < 0 || current >= ModuleCount()) return;
  std::u16string given = WindowText(Control(kConnection));
  WCHAR *chosen = nullptr;
  // Only S_OK with a text counts as a choice; another success code such as S_FALSE leaves the
  // connection as it was. The chosen text comes from heap and is freed there after copying.
  if (modules[static_cast<size_t>(current)]->ChooseSource(hwnd, heap, given.c_str(), &chosen, nullptr) == S_OK &&
      chosen) {
    connection = chosen;
    connectionId = defaultId;
    heap->Free(chosen);
    if (HWND field = Control(kConnection)) SetWindowTextW(field, connection.c_str());
    NotifyDirty();
  }
}

void iProfile_Terminologie::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  UINT id = LOWORD(*wParam);
  UINT code = HIWORD(*wParam);
  if (code == CBN_SELENDOK && id == kSources) {
    HWND sources = Control(kSources);
    auto selected = SendMessageW(sources, CB_GETCURSEL, 0, 0);
    if (selected >= 0) {
      SelectModule(static_cast<int>(SendMessageW(sources, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0)));
      NotifyDirty();
    }
    return;
  }
  if (code == CBN_SELENDOK && id == kAliases) {
    // Applying an alias replaces the module page, which can move the focus. It is put back only if
    // the window still exists and was created by the program's own executable; a control of the
    // old module page may be gone by then.
    HWND focus = GetFocus();
    HWND list = Control(kAliases);
    auto selected = SendMessageW(list, CB_GETCURSEL, 0, 0);
    if (selected >= 0) ApplyAlias(static_cast<int>(SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0)));
    if (focus && IsWindow(focus) &&
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(focus, GWLP_HINSTANCE)) == GetModuleHandleW(nullptr))
      SetFocus(focus);
    return;
  }
  if (code == BN_CLICKED) {
    switch (id) {
      case kNewAlias:
        NewAlias();
        return;
      case kDeleteAlias:
        DeleteAlias();
        return;
      case kUpdateAlias:
        UpdateAlias();
        return;
      case kChoose:
        ChooseSource();
        return;
      default:
        break;
    }
  }
  bProfilePage::OnCommand(wParam, lParam);
}

HRESULT CreateTerminologyPage(IPropertyPage **page) { return MakeProfilePage<iProfile_Terminologie>(page); }
