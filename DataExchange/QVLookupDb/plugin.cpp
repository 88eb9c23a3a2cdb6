// iQVLookupPlugin: identity, the settings with their protected passwords, the provider, the open
// sources, the page's group box and the scripting members.
#include "plugin.h"

#include <algorithm>
#include <new>

#include <interfaces/logfile.h>

#include "automation/dispargs.h"
#include "objects/alloc.h"
#include "connection.h"
#include "lang/multilang.h"
#include "loginpassword.h"
#include "logmutex.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "objects/wipe.h"
#include "recordset.h"
#include "texts.h"
#include "windows/blindgroup.h"
#include "windows/pagedispatch.h"

namespace {
// Turns connection strings into live source objects for the host and for scripts, using the
// settings kept here and a database provider found among the host's plug-ins. OpenSource binds the
// provider when none is held, and CreateSource passes it on with the settings to the new object.
// Objects made for a non-empty string stay in sources_ until the destructor runs; the one for the
// empty string sits in connectionInfo_ until Execute drops it. Passwords are unprotected on load
// and protected again on save, and a stored form that could not be read is kept beside them.
constexpr int kGroupIndent = 8;
// The set is the 32-bit panelState_, one bit per panel index. Panels from index 32 on have no bit,
// so FillControls opens them just when the whole state is -1.
constexpr int kOpenBits = 32;  // panels whose open state the bit set keeps

// Takes null as well, and clears the caller's own pointer through the reference, so a repeated
// call does nothing.
template <class I>
void ReleaseAndClear(I *&object) {
  if (object) object->Release();
  object = nullptr;
}
}  // namespace

// Static, so one map and one entry table serve every plug-in object; each constructor links them
// again.
MessageMap iQVLookupPlugin::map_{};
MessageMapEntry iQVLookupPlugin::entries_[1] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
};

iQVLookupPlugin::iQVLookupPlugin() : biTextsPage(u"qvlookup", LookupTexts(), IDD_LOOKUP_PAGE, IDI_LOOKUP_MODULE) {
  CmdUIMessage();
  LinkMessageMap(map_, entries_);
}

iQVLookupPlugin::~iQVLookupPlugin() {
  // The list is swapped out before anything is released, so code that runs during a Release sees
  // an empty sources_ and not entries that are already gone.
  std::vector<DATA_ITEM> gone;
  gone.swap(sources_);
  for (DATA_ITEM &item : gone)
    if (item.object) item.object->Release();
  ReleaseProvider();
  ReleaseAndClear(connectionInfo_);
  // Release alone need not end this object, since a script may hold another reference to it.
  // Detach therefore comes first, while the pointer is still held.
  if (pageDispatch_) {
    pageDispatch_->Detach();
    ReleaseAndClear(pageDispatch_);
  }
  ReleaseAndClear(logSink_);
  delete groupBox_;
  groupBox_ = nullptr;
  // Done by hand because the string's own destructor would free the buffer with the clear text
  // still in it.
  Wipe(password_);
}

// Each cast selects the base whose method table the caller will use; with several interface bases
// these are different addresses, so a plain `this` would not do. The bDispatch fallback returns
// directly and accounts for its own reference, which is why AddRef below serves just the
// interfaces matched here.
HRESULT iQVLookupPlugin::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPlugIn)) {
    *ppv = static_cast<IPlugIn *>(this);
  } else if (IsEqualGuid(riid, IID_IExchangeData)) {
    *ppv = static_cast<IExchangeData *>(this);
  } else if (IsEqualGuid(riid, IID_IExchangeDataInfo)) {
    *ppv = static_cast<IExchangeDataInfo *>(this);
  } else if (IsEqualGuid(riid, IID_IExchangeDataCommand)) {
    *ppv = static_cast<IExchangeDataCommand *>(this);
  } else if (IsEqualGuid(riid, IID_IPropertyPage)) {
    *ppv = static_cast<IPropertyPage *>(this);
  } else if (IsEqualGuid(riid, IID_IExtractIconW)) {
    *ppv = static_cast<IExtractIconW *>(this);
  } else if (IsEqualGuid(riid, IID_IHostDepends)) {
    *ppv = static_cast<IHostDepends *>(this);
  } else if (IsEqualGuid(riid, IID_IPersist)) {
    *ppv = static_cast<IPersist *>(this);
  } else if (IsEqualGuid(riid, IID_IPropertyValidate)) {
    *ppv = static_cast<IPropertyValidate *>(this);
  } else {
    return bDispatch::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

// ---- identity ----

HRESULT iQVLookupPlugin::SetHost(IUnknown *newHost) {
  return Guarded([&]() -> HRESULT {
    // The language changes only when the base accepted a non-null host and the profile names a
    // non-zero language. BindProvider runs in every case: with a null host it just drops the old
    // provider. Its result is ignored, because OpenSource tries again when it needs one.
    if (biTextsPage::SetHost(newHost) == S_OK && newHost)
      if (LANGID language = QueryHostLanguage(newHost)) SetLanguage(language);
    BindProvider();
    return S_OK;
  });
}

HRESULT iQVLookupPlugin::SetLanguage(LANGID language) {
  return Guarded([&]() -> HRESULT {
    LookupTexts().SetLanguageBesideModule(language);
    return S_OK;
  });
}

HRESULT iQVLookupPlugin::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = 1000;
  return S_OK;
}

HRESULT iQVLookupPlugin::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVLookupDb;
  return S_OK;
}

const WCHAR *iQVLookupPlugin::Title() { return LookupText(IDS_LOOKUP_TITLE); }

// ---- the provider ----

void iQVLookupPlugin::ReleaseProvider() { ReleaseAndClear(provider_); }

HRESULT iQVLookupPlugin::BindProvider() {
  // Dropping the old provider first means that a failed search leaves provider_ null and not
  // stale. lastError_ is set here only if the host offers no enumerator; a search that finds
  // nothing returns E_NOINTERFACE without touching it.
  ReleaseProvider();
  IEnumShareData *plugIns = nullptr;
  if (host) {
    IHostDepends *depends = nullptr;
    if (SUCCEEDED(host->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
      if (FAILED(depends->QueryHostInterface(IID_IEnumShareData, reinterpret_cast<void **>(&plugIns))))
        plugIns = nullptr;
      depends->Release();
    }
    // The core's host connector hands its enumerator out as an interface of its own.
    if (!plugIns && FAILED(host->QueryInterface(IID_IEnumShareData, reinterpret_cast<void **>(&plugIns))))
      plugIns = nullptr;
  }
  if (!plugIns)
    return lastError_.Set(E_NOINTERFACE, u"no MSSQL host interface available (DataBaseProvider)");

  // One walk: the active plug-ins through Next, the disabled ones through NextInactive.
  // Bounded: an enumerator ends; a broken one that never does is cut after many items.
  auto walk = [&](IEnumShareData *items, bool inactive) {
    // An enumerator keeps its position between calls, so each walk rewinds it first.
    items->Reset();
    for (int i = 0; i < 100000 && !provider_; ++i) {
      IExchangeData *item = nullptr;
      ULONG fetched = 0;
      // The downcast holds because `inactive` is true only for the second walk, whose pointer was
      // obtained as IEnumShareDataInactive.
      HRESULT hr = inactive ? static_cast<IEnumShareDataInactive *>(items)->NextInactive(
                                  1, IID_IExchangeData, reinterpret_cast<void **>(&item), &fetched)
                            : items->Next(1, IID_IExchangeData, reinterpret_cast<void **>(&item), &fetched);
      if (FAILED(hr) || fetched == 0 || !item) {
        if (item) item->Release();
        break;
      }
      // This plug-in may be in the host's list itself and is passed over.
      if (item != static_cast<IExchangeData *>(this)) {
        IPersist *persist = nullptr;
        CLSID clsid{};
        if (SUCCEEDED(item->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) && persist) {
          if (persist->GetClassID(&clsid) == S_OK && IsEqualGuid(clsid, CLSID_QVSqlServerSource)) {
            provider_ = item;
            // provider_ needs a reference of its own, as the one from the enumerator is released
            // at the end of each pass.
            item->AddRef();
          }
          persist->Release();
        }
      }
      item->Release();
    }
  };
  walk(plugIns, false);
  // Disabled plug-ins are searched only when no active one matched, so an active SQL Server module
  // takes precedence.
  if (!provider_) {
    IEnumShareDataInactive *inactive = nullptr;
    if (SUCCEEDED(plugIns->QueryInterface(IID_IEnumShareDataInactive, reinterpret_cast<void **>(&inactive))) &&
        inactive) {
      walk(inactive, true);
      inactive->Release();
    }
  }
  plugIns->Release();
  return provider_ ? S_OK : E_NOINTERFACE;
}

// ---- the open sources ----

HRESULT iQVLookupPlugin::CreateSource(const std::u16string &connection, bool info, IUnknown **made) {
  *made = nullptr;
  LOOKUP_CREATE record;
  record.provider = provider_;
  record.connection = connection;
  record.host = host_;
  record.termBaseId = termBaseId_;
  // The connection-info object knows the term base by its name too.
  if (info) record.termBaseName = termBaseName_;
  record.user = user_;
  record.password = password_;
  record.hostObject = Host();
  record.log = logSink_;
  record.flags = 1;
  // The reference from Create passes to the caller: OpenSource either stores it in sources_ or
  // trades it for an interface and releases it.
  iExchangeData *object = iExchangeData::Create(record);
  if (!object) return E_OUTOFMEMORY;
  object->PrepareConnection();
  *made = static_cast<IExchangeDataInfo *>(object);
  return S_OK;
}

void iQVLookupPlugin::PreloadDefaultConnection(IExchangeDataInfo *info) {
  IProfileW *profile = nullptr;
  if (!Host() || FAILED(QueryHostProfile(Host(), &profile)) || !profile) return;
  CLSID source{};
  // Room for 1024 characters and a terminator. GetValue is told (1025 - 1) * 2 = 2048 bytes, so
  // the last element stays zero and the length search below ends inside the buffer.
  std::u16string text(1025, u'\0');
  // The order of the tests matters: the open command is read only once the default source's class
  // is known to be this module's.
  const bool ours = profile->GetValue(QVPROF_DEFAULTCLSID, &source, sizeof source) == S_OK &&
                    IsEqualGuid(source, CLSID_QVLookupDb) &&
                    profile->GetValue(QVPROF_OPENCOMMAND, text.data(), ULONG((text.size() - 1) * sizeof(WCHAR))) == S_OK;
  profile->Release();
  if (!ours) return;
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  CLookUpConnection connection;
  // Text that does not parse leaves the new object as it was made.
  if (!connection.Parse(text)) return;
  // The default source's languages are the document's; a new connection starts without them.
  connection.SetInt(CLookUpConnection::kSourceLcid, 0);
  connection.SetInt(CLookUpConnection::kTargetLcid, 0);
  const std::u16string formatted = connection.Format();
  info->SetConnection(formatted.c_str());
}

HRESULT iQVLookupPlugin::OpenSource(const WCHAR *connection, REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return Guarded([&]() -> HRESULT {
    // Null and empty both mean the connection-info object, which is made once and then shared by
    // later calls.
    if (!connection || !*connection) {
      if (!connectionInfo_) {
        if (!provider_ && BindProvider() != S_OK) return E_NOINTERFACE;
        IUnknown *made = nullptr;
        HRESULT hr = CreateSource(std::u16string(), true, &made);
        if (FAILED(hr) || !made) return lastError_.Set(FAILED(hr) ? hr : E_FAIL, u"no connection object available");
        // connectionInfo_ gets its own reference here, so the creation reference can go right
        // after. If the interface is refused, that release drops the object and the call ends with
        // E_NOINTERFACE.
        if (FAILED(made->QueryInterface(IID_IExchangeDataInfo, reinterpret_cast<void **>(&connectionInfo_))))
          connectionInfo_ = nullptr;
        made->Release();
        if (connectionInfo_) PreloadDefaultConnection(connectionInfo_);
      }
      return connectionInfo_ ? connectionInfo_->QueryInterface(riid, out) : E_NOINTERFACE;
    }
    const std::u16string wanted(connection);
    for (DATA_ITEM &item : sources_) {
      bool match = item.connection == wanted;
      if (!match && item.object) {
        // An object that now formats the string as its own current connection takes it as its key.
        IExchangeDataInfo *info = nullptr;
        // The stored key can be out of date, since an object's connection may change after it was
        // opened. Say an entry was opened with "A" and its object now reports "B": a request for
        // "B" gets that object, and the entry is found under "B" from then on, no longer under
        // "A".
        if (SUCCEEDED(item.object->QueryInterface(IID_IExchangeDataInfo, reinterpret_cast<void **>(&info))) && info) {
          iMallocHeap *heap = new iMallocHeap;
          WCHAR *text = nullptr;
          ULONG length = 0;
          if (info->GetConnection(heap, &text, &length) == S_OK && text && wanted == std::u16string_view(text, length)) {
            match = true;
            item.connection = wanted;
          }
          // The text came from this heap and must go back to it before the heap itself is
          // released.
          if (text) heap->Free(text);
          heap->Release();
          info->Release();
        }
      }
      // The caller gets a reference of its own; the entry keeps the one it holds.
      if (match) return item.object ? item.object->QueryInterface(riid, out) : E_NOINTERFACE;
    }
    if (!provider_ && BindProvider() != S_OK) return E_NOINTERFACE;
    // Room first, so that a made object always finds its place; an object that cannot be
    // made leaves no item behind and the next call tries again.
    sources_.reserve(sources_.size() + 1);
    IUnknown *made = nullptr;
    HRESULT hr = CreateSource(wanted, false, &made);
    if (FAILED(hr) || !made) return lastError_.Set(FAILED(hr) ? hr : E_OUTOFMEMORY, u"no record set available");
    // The entry takes over the creation reference, which the destructor releases. If the object
    // then refuses riid, it stays in the list and later calls for the same string reach it again.
    sources_.push_back(DATA_ITEM{made, wanted});
    return made->QueryInterface(riid, out);
  });
}

// No source can be chosen here: valid arguments give E_NOTIMPL, a null owner, allocator or current
// string E_POINTER. The two outputs are not written.
HRESULT iQVLookupPlugin::ChooseSource(HWND owner, IMalloc *allocator, const WCHAR *current, WCHAR **, ULONG *) {
  return owner && allocator && current ? E_NOTIMPL : E_POINTER;
}

HRESULT iQVLookupPlugin::Execute(DWORD command, DWORD_PTR, DWORD_PTR) {
  if (command != 2) return E_INVALIDARG;
  ReleaseAndClear(connectionInfo_);
  return S_OK;
}

HRESULT iQVLookupPlugin::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // A log sink that is set answers alone: if it lacks the interface, its failure is returned and
  // the page is not asked.
  if (IsEqualGuid(riid, IID_ILogFile) || IsEqualGuid(riid, IID_IStream) || IsEqualGuid(riid, IID_ISequentialStream))
    return logSink_ ? logSink_->QueryInterface(riid, ppv) : E_NOINTERFACE;
  return biTextsPage::QueryHostInterface(riid, ppv);
}

// ---- settings ----

void iQVLookupPlugin::WriteWarning(const char16_t *text) {
  ILogFile *log = nullptr;
  // For ILogFile the first call ends at the log sink. The second names the base class to get past
  // it, which reaches the host's log when the sink is missing or is no ILogFile.
  if (FAILED(QueryHostInterface(IID_ILogFile, reinterpret_cast<void **>(&log))) || !log) {
    log = nullptr;
    if (FAILED(biTextsPage::QueryHostInterface(IID_ILogFile, reinterpret_cast<void **>(&log)))) log = nullptr;
  }
  if (!log) return;
  std::u16string line = LookupText(IDS_LOOKUP_WARNING);
  line += text;
  {
    // The inner block ends the lock right after Write, so the log mutex is not held while the log
    // is released.
    lookup::CLogLock hold;
    log->Write(kLogWarning, line.c_str(), static_cast<LONG>(line.size()));
  }
  log->Release();
}

std::u16string iQVLookupPlugin::ReadPassword(IQVXmlNode *element, const WCHAR *key, ULONG room, bool &unreadable) {
  unreadable = false;
  std::u16string stored(room + 1, u'\0');
  // A value that is absent gives an empty password with `unreadable` still false, so the caller
  // keeps no stored form for it.
  if (ReadString(element, key, stored.data(), room + 1) != S_OK) return {};
  stored.resize(std::char_traits<char16_t>::length(stored.c_str()));
  std::u16string password;
  switch (UnprotectLookUpPassword(stored, password)) {
    case LookUpUnprotected::kDone: break;
    case LookUpUnprotected::kClear: password = stored; break;  // written by an earlier version
    case LookUpUnprotected::kFailed:
      unreadable = true;
      WriteWarning(u"a stored password could not be unprotected (another user's or an altered value); it is left "
                   u"empty.");
      break;
  }
  // Wiped in all cases, as in the kClear case it holds the password itself.
  Wipe(stored);
  return password;
}

void iQVLookupPlugin::WritePassword(IQVXmlDocument *document, IQVXmlNode *element, const WCHAR *key,
                                    const std::u16string &password, const std::u16string &unreadStored) {
  // An empty password counts as untouched only while an unread stored form exists. Setting
  // Password from a script clears unreadPassword_, so after that even an empty one goes through
  // protection below.
  if (password.empty() && !unreadStored.empty()) {
    WriteString(document, element, key, unreadStored.c_str());
    return;
  }
  const std::u16string stored = ProtectLookUpPassword(password);
  // Never in the clear: when protection fails the stored value stays as it was.
  if (!stored.empty()) WriteString(document, element, key, stored.c_str());
}

void iQVLookupPlugin::OnLoadValues(IQVXmlDocument *, IQVXmlNode *element) {
  auto text = [&](const WCHAR *key, std::u16string &member) {
    // 1024 characters and a terminator. A failed read empties the member, so no setting from an
    // earlier load survives.
    std::u16string value(kValueRoom + 1, u'\0');
    if (ReadString(element, key, value.data(), kValueRoom + 1) == S_OK)
      value.resize(std::char_traits<char16_t>::length(value.c_str()));
    else
      value.clear();
    member = value;
  };
  text(u"HostName", host_);
  text(u"Database", termBaseId_);
  text(u"UserName", user_);

  bool unreadable = false;
  std::u16string password = ReadPassword(element, u"Password", kValueRoom, unreadable);
  // The old password is wiped before the assignment, which may free its buffer.
  Wipe(password_);
  password_ = password;
  Wipe(password);
  unreadPassword_.clear();
  if (unreadable) {
    std::u16string stored(kValueRoom + 1, u'\0');
    // The raw value is read a second time because ReadPassword hands back just the password and
    // wipes its own copy.
    if (ReadString(element, u"Password", stored.data(), kValueRoom + 1) == S_OK)
      unreadPassword_.assign(stored.c_str());
  }

  LONG state = -1;
  // With no stored value the state is -1: all bits set, all collapsible panels open.
  panelState_ = ReadInt(element, u"blindstate", &state) == S_OK ? state : -1;

  // The login password's protected form is longer than the clear text: room for a long one.
  constexpr ULONG kLoginRoom = 8 * kValueRoom;
  // kLoginRoom comes to 8 * 1024 = 8192 characters. ReadPassword resets `unreadable`, so the
  // outcome for the first password does not carry over.
  std::u16string login = ReadPassword(element, u"LoginPassword", kLoginRoom, unreadable);
  // The login password is kept in the lookup namespace and not in this object; OnSaveValues
  // fetches it from there.
  lookup::SetLoginPassword(login);
  Wipe(login);
  unreadLoginPassword_.clear();
  if (unreadable) {
    std::u16string stored(kLoginRoom + 1, u'\0');
    if (ReadString(element, u"LoginPassword", stored.data(), kLoginRoom + 1) == S_OK)
      unreadLoginPassword_.assign(stored.c_str());
  }
}

// The term base name is not among the stored values; it is set through the script member
// DataBaseName.
void iQVLookupPlugin::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  WriteString(document, element, u"HostName", host_.c_str());
  WriteString(document, element, u"Database", termBaseId_.c_str());
  WriteString(document, element, u"UserName", user_.c_str());
  WritePassword(document, element, u"Password", password_, unreadPassword_);
  WriteInt(document, element, u"blindstate", panelState_);
  std::u16string login = lookup::LoginPassword();
  WritePassword(document, element, u"LoginPassword", login, unreadLoginPassword_);
  Wipe(login);
}

// ---- the page ----

void iQVLookupPlugin::FillControls(HWND window) {
  // The box is built on the first fill or when its window no longer exists. Otherwise just the
  // panels and control states below are brought up to date.
  if (!groupBox_ || !groupBox_->GetHwnd() || !IsWindow(groupBox_->GetHwnd())) {
    RECT area{};
    if (HWND placeholder = GetDlgItem(window, IDC_LOOKUP_GROUP)) {
      ::GetWindowRect(placeholder, &area);
      // GetWindowRect gives screen coordinates, while a child window is placed in its parent's.
      // The rectangle is converted as two points, its top left and bottom right corners.
      MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&area), 2);
      DestroyWindow(placeholder);
    } else {
      GetClientRect(window, &area);
    }
    if (!groupBox_) groupBox_ = new (std::nothrow) CBlindGroupBox(bWnd::Instance(), kGroupIndent);
    if (groupBox_) {
      // The object may be reused after its window has gone, so panels from the earlier build are
      // removed before Create.
      groupBox_->RemoveAllPanels();
      groupBox_->SetStyle(userLevel_ != 0 ? BGB_CAPTIONBARS : BGB_FLAT);
      if (groupBox_->Create(window, &area, IDC_LOOKUP_GROUP, kGroupIndent)) {
        if (userLevel_ == 0)
          SendMessageW(groupBox_->GetHwnd(), WM_SETFONT, SendMessageW(window, WM_GETFONT, 0, 0), FALSE);
        groupBox_->QueryDrawFrame(host);
      }
    }
  }
  if (groupBox_) {
    for (int i = 0; i < groupBox_->PanelCount(); ++i) {
      if (!(groupBox_->GetPanelState(i) & BLIND_COLLAPSIBLE)) continue;
      // Bit i stands for panel i: a state of 5 (binary 101) opens panels 0 and 2 and closes panel
      // 1. The index test comes first because shifting a 32-bit value by 32 or more is undefined.
      const bool open = i < kOpenBits ? ((ULONG(panelState_) >> i) & 1) != 0 : panelState_ == -1;
      groupBox_->OpenPanel(i, open ? TRUE : FALSE);
    }
  }
  UpdateCmdUI(window, CMDUI_WRITE);
}

void iQVLookupPlugin::ReadControls(HWND window) {
  UpdateCmdUI(window, 0);
  if (!groupBox_) return;
  ULONG state = 0;
  // Capped at 32 so that the shift below stays within the bits of the state.
  const int count = std::min(groupBox_->PanelCount(), kOpenBits);
  // The reverse of FillControls: with three panels and the middle one closed, bits 0 and 2 are set
  // and the state is 5. A panel that cannot collapse also sets its bit unless it reports closed.
  for (int i = 0; i < count; ++i)
    if (!(groupBox_->GetPanelState(i) & BLIND_CLOSED)) state |= 1u << i;
  panelState_ = LONG(state);
}

void iQVLookupPlugin::OnNcDestroy() {
  biTextsPage::OnNcDestroy();
  delete groupBox_;
  // Null again, so the next FillControls builds a new box.
  groupBox_ = nullptr;
}

bool iQVLookupPlugin::IsOwnControl(HWND window, DWORD direction) {
  // On a modal page any existing window counts as its own; otherwise vUIwnd decides.
  if ((pageFlags & PPF_MODAL) && window && IsWindow(window)) return true;
  return vUIwnd::IsOwnControl(window, direction);
}

// ---- scripting ----

HRESULT iQVLookupPlugin::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  // The ID stands for the name's position in kMembers, and InvokeEx turns it back into a Member
  // value. The list and the enum must therefore stay in the same order.
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

HRESULT iQVLookupPlugin::TextMember(std::u16string &member, bool hidden, DISPPARAMS *params, VARIANT *result) {
  // An argument makes the call a put, whatever the invoke flags say; InvokeEx uses the same test.
  if (params && params->cArgs > 0) {
    std::u16string text;
    if (!GetDispArgString(0, params, text)) return DISP_E_TYPEMISMATCH;
    // The password is recognised by its address. Its old text is wiped before being replaced, and
    // the unread stored form is dropped so that the next save cannot write it back over the new
    // value.
    if (&member == &password_) {
      Wipe(password_);
      unreadPassword_.clear();
    }
    member = text;
    Wipe(text);
    return S_OK;
  }
  // The password is never handed out in the clear.
  return result ? VariantSetString(result, hidden ? u"" : member.c_str()) : S_OK;
}

HRESULT iQVLookupPlugin::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                  EXCEPINFO *excep, IServiceProvider *caller) {
  const bool put = params && params->cArgs > 0;
  return Guarded([&]() -> HRESULT {
    switch (IndexFromDispId(id)) {
      case kVersionMember:
        // Setting Version is accepted and ignored, whereas DataObject and UUID refuse a put with
        // DISP_E_BADCALLEE.
        if (put) return S_OK;
        return result ? VariantSetString(result, kVersion) : S_OK;
      case kPropertyPage: return PageDispatchMember(this, pageDispatch_, flags, result);
      case kHost: return TextMember(host_, false, params, result);
      case kDataBaseID: return TextMember(termBaseId_, false, params, result);
      case kDataBaseName: return TextMember(termBaseName_, false, params, result);
      case kUser: return TextMember(user_, false, params, result);
      case kPassword: return TextMember(password_, true, params, result);
      case kDataObject: {
        if (put) return DISP_E_BADCALLEE;
        IDispatch *object = nullptr;
        // The empty string asks for the connection-info object, which is made on first use. On
        // failure, the script receives the error text recorded in lastError_.
        if (FAILED(OpenSource(u"", IID_IDispatch, reinterpret_cast<void **>(&object))) || !object)
          return lastError_.Fill(excep);
        HRESULT hr = result ? VariantSetDispatch(result, object) : S_OK;
        object->Release();
        return hr;
      }
      case kDataBaseProvider:
        if (put) {
          // The held provider goes even if the argument turns out not to be an IExchangeData.
          // provider_ is then null and the put still succeeds; OpenSource searches the host when
          // it next has to make an object.
          ReleaseProvider();
          IExchangeData *given = nullptr;
          if (SUCCEEDED(QueryDispArg(0, params, IID_IExchangeData, reinterpret_cast<void **>(&given)))) provider_ = given;
          return S_OK;
        }
        if (!result) return S_OK;
        if (!provider_) {
          result->vt = VT_NULL;
          return S_OK;
        }
        // The variant owns what it carries and releases it when cleared, so it needs a reference
        // besides the one in provider_.
        provider_->AddRef();
        result->vt = VT_UNKNOWN;
        result->punkVal = provider_;
        return S_OK;
      case kUUID: {
        if (put) return DISP_E_BADCALLEE;
        // A GUID in braces takes 38 characters and a terminator, 39 in all.
        WCHAR text[40] = {};
        if (!result || !StringFromGUID2(CLSID_QVLookupDb, text, 40)) return E_FAIL;
        return VariantSetString(result, text);
      }
      case kUserLevel:
        if (put) {
          LONG level = 0;
          if (!GetDispArgLong(0, params, level)) return DISP_E_TYPEMISMATCH;
          // FillControls reads the level only while it builds the group box, so a box already on
          // the page keeps its style.
          userLevel_ = level;
          return S_OK;
        }
        return result ? VariantSetInt(result, userLevel_) : S_OK;
      case kLogFile:
        if (put) {
          // As with the provider, the old sink goes first; an argument without an object leaves
          // none, and warnings then go to the host's log.
          ReleaseAndClear(logSink_);
          IUnknown *given = nullptr;
          if (SUCCEEDED(QueryDispArg(0, params, IID_IUnknown, reinterpret_cast<void **>(&given)))) logSink_ = given;
          return S_OK;
        }
        return result ? VariantSetUnknown(result, logSink_) : S_OK;
      default: return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    }
  });
}
