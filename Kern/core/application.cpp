// The application object: start-up, the host look-up, user plug-ins and shut-down.
#include "application.h"

#include <interfaces/editproject.h>
#include <interfaces/comments.h>
#include <interfaces/language.h>
#include <interfaces/learning.h>
#include <interfaces/markup.h>
#include <interfaces/progress.h>
#include <interfaces/proppage.h>
#include <interfaces/translate.h>
#include "checkrun/progress.h"
#include <interfaces/profile.h>
#include "coretexts.h"
#include "script/scripthost.h"
#include <interfaces/errorlist.h>
#include <interfaces/scriptapp.h>
#include <interfaces/tabledata.h>
#include "project/projsettings.h"
#include "format/printparam.h"
#include "objects/factory.h"
#include "objects/paths.h"
#include "objects/profile.h"
#include "trace/logwrite.h"

namespace {

// The applications whose look-up runs on this thread: a sub-object that asks its host
// while a look-up of the same application runs on its thread is refused. Look-ups on
// other threads (plug-ins on the check worker) are not affected.
thread_local const void *t_lookups[16];
// The number of entries in use; t_lookups is filled and emptied from its end, like a stack.
thread_local unsigned t_lookupCount = 0;

// Enters an application in this thread's list for the lifetime of the guard. Guards are locals and
// end in reverse order, so lowering the count removes the guard's own entry. A guard that was
// refused leaves the count alone, or it would remove the entry of the look-up still running
// further out.
class LookupGuard {
 public:
  explicit LookupGuard(const void *app) {
    for (unsigned i = 0; i < t_lookupCount; ++i)
      if (t_lookups[i] == app) return;
    // With 16 different applications nested on one thread the list is full, and a further look-up
    // is refused rather than written past the end.
    if (t_lookupCount == sizeof(t_lookups) / sizeof(t_lookups[0])) return;
    t_lookups[t_lookupCount++] = app;
    entered = true;
  }
  ~LookupGuard() {
    if (entered) --t_lookupCount;
  }
  LookupGuard(const LookupGuard &) = delete;
  LookupGuard &operator=(const LookupGuard &) = delete;
  bool Entered() const { return entered; }

 private:
  bool entered = false;
};

// The core module's own folder with a name appended.
std::u16string BesideCore(const WCHAR *name) {
  WCHAR path[516];
  DWORD n = GetModuleFileNameW(GetModuleInstance(), path, 516);
  // A return value equal to the buffer size means that the path was cut short; the result is then
  // empty, as after a failure.
  if (n == 0 || n >= 516) return {};
  int cut = LastBackslashIndex(path, static_cast<int>(n));
  std::u16string folder(path, cut > 0 ? static_cast<size_t>(cut) : 0);
  // The folder ends before its last backslash, so the name needs a separator; a null name gives
  // the folder alone.
  return name ? folder + u"/" + name : folder;
}

// Asks a member object for an interface. A null object answers E_NOINTERFACE, so callers can pass
// members whose creation failed without a test of their own.
template <class I>
HRESULT Forward(IUnknown *object, REFIID riid, I **ppv) {
  *ppv = nullptr;
  return object ? object->QueryInterface(riid, reinterpret_cast<void **>(ppv)) : E_NOINTERFACE;
}
}  // namespace

HRESULT CreateApplication(IUnknown *outer, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return CreateObject<iApplication>(riid, ppv);
}

// The order matters: LoadPlugIns hands the connector to the plug-ins and to the language object,
// so the connector and the side modules must exist before it runs.
iApplication::iApplication() {
  // No step can fail the construction: a step that fails leaves its member null.
  try {
    connector = new CHostConn::iHostConnector;
    connector->SetTarget(static_cast<IDispatchEx *>(this));
  } catch (...) {
    connector = nullptr;
  }
  OpenLog();
  LoadSideModules();
  LoadPlugIns();
  CreateSubObjects();
}

// Takes the application down while the parts still needed are alive: the recent files need a
// profile and the bars need the frame host, so both come first. Each object made from a side
// module is released before the holder of that module, because its code lives there.
iApplication::~iApplication() {
  // Late calls through the connector fail from here on.
  if (connector) connector->SetTarget(nullptr);
  StoreRecentFiles();
  if (IFrameHost *frame = FrameHost()) {
    EmptyBars(frame);
    frame->Release();
  }
  if (script) {
    // The member is emptied before Detach, so code reached from that call no longer finds the old
    // script host there.
    iScript *detaching = script;
    script = nullptr;
    detaching->Detach();
  }
  ReleaseSubObjects();
  ShutDownEditor();
  IHostDepends *dependent = nullptr;
  // The language object was given the connector in LoadPlugIns; it has to let go of it here,
  // before the connector itself is released.
  if (language && SUCCEEDED(language->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&dependent)))) {
    dependent->SetHost(nullptr);
    dependent->Release();
  }
  // log and logObject hold a reference each, even when both point to the same object, so both are
  // released.
  ReleaseInterface(log);
  ReleaseInterface(logObject);
  ClearPages();
  IUserPlugInsCollection *users = nullptr;
  if (plugIns && SUCCEEDED(plugIns->QueryInterface(IID_IUserPlugInsCollection, reinterpret_cast<void **>(&users)))) {
    users->ReleaseAll();
    users->Release();
  }
  ReleaseInterface(plugIns);
  ReleaseInterface(language);
  if (languageModule) ReleaseAndNull(languageModule);
  ReleaseInterface(drawFrame);
  if (lookModule) ReleaseAndNull(lookModule);
  if (connector) ReleaseAndNull(connector);
  // Released last because NewProfile and CreateProfile may still be asked for it during the steps
  // above.
  if (profileOverride) profileOverride->Release();
}

// Does nothing without a profile. A list that still lacks kLoaded after the attempt to read it is
// not saved either, so the stored entries are not replaced by an incomplete list.
void iApplication::StoreRecentFiles() {
  IProfileW *profile = NewProfile();
  if (!profile) return;
  // A list never read stands for the stored one: it is read first, so that shutting down
  // never drops what the user opened in earlier sessions.
  if (!(recent.Flags() & RecentFiles::kLoaded)) recent.Load(profile);
  // An empty list has nothing to drop: the profile is left as it is.
  if ((recent.Flags() & RecentFiles::kLoaded) && recent.Count() > 0)
    recent.Save(profile, [](const WCHAR *path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; });
  profile->Release();
}

HRESULT iApplication::NewApplication(VARIANT *result) {
  if (!result) return E_POINTER;
  VariantInit(result);
  try {
    IUnknown *made = nullptr;
    // The new object is asked for IApplicationSelf because IUnknown would give its connector
    // instead of the application itself.
    HRESULT hr = CreateObject<iApplication>(IID_IApplicationSelf, reinterpret_cast<void **>(&made));
    if (FAILED(hr) || !made) return FAILED(hr) ? hr : E_OUTOFMEMORY;
    IDispatch *dispatch = nullptr;
    hr = made->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch));
    // The reference from the IDispatch query keeps the object alive from here on; it passes to the
    // caller in the VARIANT.
    made->Release();
    if (FAILED(hr) || !dispatch) return E_NOINTERFACE;
    result->vt = VT_DISPATCH;
    result->pdispVal = dispatch;
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT iApplication::CreateProgress(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The flag is set only while a report run allows a progress window; at other times the caller
  // must cope with getting none.
  if (!progressAllowed) return E_NOINTERFACE;
  auto *progress = new iProgress(MainWindow());
  HRESULT hr = progress->QueryInterface(riid, ppv);
  // Drops the reference from construction. After a successful query the caller's reference
  // remains; after a failed one the object goes away here.
  progress->Release();
  return hr;
}

// Switches the core's texts first, so that the bars rebuilt next and the objects notified after
// them already find the new language. The error list is told only when the frame has a table view
// to show it.
HRESULT iApplication::LanguageChanged(LANGID ui) {
  try {
    if (CoreTexts().InterfaceLanguage() != ui) CoreTexts().SetLanguageBesideModule(ui);
    RebuildBars(true);
    ILangChangeNotify *notify = nullptr;
    if (language && SUCCEEDED(language->QueryInterface(IID_ILangChangeNotify, reinterpret_cast<void **>(&notify)))) {
      notify->LanguageChanged(ui);
      notify->Release();
    }
    IFrameHost *frame = FrameHost();
    IUnknown *table = nullptr;
    if (frame && FAILED(frame->QueryTableView(IID_IFrameTable, reinterpret_cast<void **>(&table)))) table = nullptr;
    if (table) {
      if (errorList && SUCCEEDED(errorList->QueryInterface(IID_ILangChangeNotify, reinterpret_cast<void **>(&notify)))) {
        notify->LanguageChanged(ui);
        notify->Release();
      }
      IWindow *window = nullptr;
      HWND handle = nullptr;
      if (SUCCEEDED(table->QueryInterface(IID_IWindow, reinterpret_cast<void **>(&window))) && window) {
        window->GetWindow(&handle);
        window->Release();
      }
      // A null handle would make InvalidateRect repaint every window on the desktop, hence the
      // test.
      if (handle) InvalidateRect(handle, nullptr, TRUE);
      table->Release();
    }
    if (frame) frame->Release();
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// Gives the profile set through UseProfile when there is one, otherwise a new object from the
// module's class factory. LookUp also sends requests for IHelpSystem and IToolCommands here, so
// the object is asked for whichever interface was wanted.
HRESULT iApplication::CreateProfile(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (profileOverride) return profileOverride->QueryInterface(riid, ppv);
  bClassFactory *factory = nullptr;
  if (FAILED(GetModuleClassFactory(&factory, GUID_NULL))) return E_NOINTERFACE;
  HRESULT hr = factory->CreateInstance(nullptr, riid, ppv);
  factory->Release();
  return hr;
}

// Opens the log file only when the profile gives a level other than 0 and a path. In all other
// cases log and logObject stay null, and requests for ILogFile answer E_NOINTERFACE.
void iApplication::OpenLog() {
  if (log) return;
  IProfileW *profile = nullptr;
  if (FAILED(CreateProfile(IID_IProfileW, reinterpret_cast<void **>(&profile))) || !profile) return;
  DWORD level = 0;
  static constexpr ULONG kPathRoom = 1540;
  WCHAR path[kPathRoom] = u"";
  // Sizes are passed in bytes: 4 for the level, and 3080 for the path buffer of 1540 two-byte
  // characters.
  if (profile->GetValue(QVPROF_LOGLEVEL, &level, 4) == S_OK && level != 0 &&
      profile->GetValue(QVPROF_LOGFILE, path, sizeof(path)) == S_OK) {
    iLogFile *file = nullptr;
    try {
      file = new iLogFile;
    } catch (...) {
      file = nullptr;
    }
    if (file && file->Open(path) == S_OK) {
      file->SetLevel(level);
      log = file;
      // log keeps the reference from construction, and logObject gets one of its own because the
      // two members are released separately.
      logObject = file;
      logObject->AddRef();
    } else if (file) {
      file->Release();
    }
  }
  profile->Release();
}

// Both modules are optional. When one does not load or cannot make its object, the member stays
// null and the application runs without that service.
void iApplication::LoadSideModules() {
  if (SUCCEEDED(LoadModuleHolder(BesideCore(u"QVLook.dll").c_str(), &lookModule)) &&
      FAILED(lookModule->CreateInstance(IID_IDrawFrame, reinterpret_cast<void **>(&drawFrame))))
    drawFrame = nullptr;
  if (SUCCEEDED(LoadModuleHolder(BesideCore(u"QVLanguage.dll").c_str(), &languageModule)) &&
      FAILED(languageModule->CreateInstance(IID_IResolveLanguage, reinterpret_cast<void **>(&language))))
    language = nullptr;
  ILangChangeNotify *notify = nullptr;
  if (language && SUCCEEDED(language->QueryInterface(IID_ILangChangeNotify, reinterpret_cast<void **>(&notify)))) {
    // LanguageChanged reaches the language object only on later changes, so it is told the current
    // language once here.
    notify->LanguageChanged(static_cast<LANGID>(CoreTexts().InterfaceLanguage()));
    notify->Release();
  }
}

void iApplication::LoadPlugIns() {
  if (FAILED(CreatePlugInCollection(nullptr, IID_IUnknown, reinterpret_cast<void **>(&plugIns)))) plugIns = nullptr;
  IPlugInCollection *collection = nullptr;
  if (plugIns &&
      SUCCEEDED(plugIns->QueryInterface(IID_IPlugInCollection, reinterpret_cast<void **>(&collection)))) {
    IProfileW *profile = nullptr;
    std::u16string folder;
    // LookUp is called directly, without the guard of QueryHostInterface, because this request
    // comes from the application itself.
    if (SUCCEEDED(LookUp(IID_IProfileW, reinterpret_cast<void **>(&profile))) && profile) {
      folder = ReadProfilePath(profile, u"Binaries64");
      profile->Release();
    }
    // Without a "Binaries64" folder in the profile the plug-ins are looked for beside the core
    // module.
    if (folder.empty()) folder = BesideCore(nullptr);
    collection->LoadPlugIns(folder.c_str(), connector);
    collection->Release();
  }
  IHostDepends *dependent = nullptr;
  if (language && SUCCEEDED(language->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&dependent)))) {
    // The host is set only after the plug-ins are loaded, so look-ups by the language object find
    // a filled collection.
    dependent->SetHost(connector);
    dependent->Release();
  }
}

// Branches that set *ppv to a part of this object run on to the shared AddRef at the end. Branches
// that return at once pass on an object whose reference was already counted, so a new branch must
// follow one of the two patterns and not mix them.
HRESULT iApplication::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  try {
    if (IsEqualGuid(riid, IID_IUnknown)) {
      // The connector is the application's identity towards everybody else.
      if (!connector) return E_NOINTERFACE;
      *ppv = connector;
      connector->AddRef();
      return S_OK;
    }
    if (IsEqualGuid(riid, IID_IErrorList) || IsEqualGuid(riid, IID_IErrorListReport) ||
        IsEqualGuid(riid, IID_ITableDataW)) {
      // The findings are the error list's: report plug-ins read them through the application.
      return Forward(errorList, riid, ppv);
    }
    if (IsEqualGuid(riid, IID_IFrameClient)) {
      *ppv = static_cast<IFrameClient *>(this);
    } else if (IsEqualGuid(riid, IID_IDropTarget)) {
      *ppv = static_cast<IDropTarget *>(this);
    } else if (IsEqualGuid(riid, IID_IActiveChecksSink)) {
      *ppv = static_cast<IActiveChecksSink *>(this);
    } else if (IsEqualGuid(riid, IID_IApplicationSelf)) {
      *ppv = static_cast<IApplicationSelf *>(this);
    } else if (IsEqualGuid(riid, IID_IFrameHost) || IsEqualGuid(riid, IID_ITranslateStringW)) {
      // These belong to the host side and take the guarded way, so a request that comes back
      // during a running look-up ends there.
      return QueryHostInterface(riid, ppv);
    } else if (IsEqualGuid(riid, IID_ILangChangeNotify)) {
      *ppv = static_cast<ILangChangeNotify *>(this);
    } else if (IsEqualGuid(riid, IID_IProgress)) {
      return CreateProgress(riid, ppv);
    } else if (IsEqualGuid(riid, IID_IHostDepends)) {
      *ppv = static_cast<IHostDepends *>(this);
    } else if (IsEqualGuid(riid, IID_IQVEditHostFilePairs)) {
      *ppv = static_cast<IQVEditHostFilePairs *>(this);
    } else if (IsEqualGuid(riid, IID_IProcessFilterChain)) {
      *ppv = static_cast<IProcessFilterChain *>(this);
    } else if (IsEqualGuid(riid, IID_IRecentFiles)) {
      *ppv = static_cast<IRecentFiles *>(this);
    } else if (IsEqualGuid(riid, IID_IFactoryImport)) {
      *ppv = static_cast<IFactoryImport *>(this);
    } else if (IsEqualGuid(riid, IID_IPlugInCollection) || IsEqualGuid(riid, IID_IFindPlugin)) {
      return Forward(plugIns, riid, ppv);
    } else if (IsEqualGuid(riid, IID_IEnumShareData) || IsEqualGuid(riid, IID_IEnumProcessSegments)) {
      IPlugInCollection *collection = nullptr;
      if (FAILED(Forward(plugIns, IID_IPlugInCollection, &collection))) return E_FAIL;
      // Both enumerators come from the plug-in collection; its reference is needed only for this
      // call and is dropped right after it.
      HRESULT hr = IsEqualGuid(riid, IID_IEnumShareData)
                       ? collection->EnumShareData(reinterpret_cast<IEnumShareData **>(ppv))
                       : collection->EnumProcessSegments(reinterpret_cast<IEnumProcessSegments **>(ppv));
      collection->Release();
      return hr;
    } else if (IsEqualGuid(riid, IID_IClassFactory)) {
      bClassFactory *factory = nullptr;
      if (FAILED(GetModuleClassFactory(&factory, GUID_NULL))) return E_NOINTERFACE;
      *ppv = static_cast<IClassFactory *>(factory);
      // Returns without AddRef: the reference obtained with the factory goes to the caller.
      return S_OK;
    } else if (IsEqualGuid(riid, IID_IProfileW)) {
      return CreateProfile(riid, ppv);
    } else if (IsEqualGuid(riid, IID_ILogFile)) {
      return Forward(log, riid, ppv);
    } else {
      return bDispatch::QueryInterface(riid, ppv);
    }
    AddRef();
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// Entry point for plug-ins and sub-objects that ask their host for a service. It guards LookUp
// against re-entry on the same thread: if an object asked during a look-up asks this application
// in turn, it gets E_NOINTERFACE instead of starting an endless round.
HRESULT iApplication::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  try {
    // Answered ahead of the guard, so the language object can be had even from inside a running
    // look-up. A missing one is also written to the log.
    if (IsEqualGuid(riid, IID_IResolveLanguage)) {
      if (!language) {
        CPrintParam params;
        params.AddInt(1).AddInt(100);
        LogWriteError(logObject, CoreTexts().GetString(IDS_LOG_ERROR), u"%i:%i", params);
        return E_NOINTERFACE;
      }
      return language->QueryInterface(riid, ppv);
    }
    LookupGuard guard(this);
    if (!guard.Entered()) return E_NOINTERFACE;  // asked again from inside a look-up
    return LookUp(riid, ppv);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// Tries the sources in a fixed order: the application's own interfaces, its sub-objects and
// plug-ins, the open project, and finally the frame host. An interface listed here therefore never
// reaches the frame host, even when its branch finds nothing.
HRESULT iApplication::LookUp(REFIID riid, void **ppv) {
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IProcessFilter) || IsEqualGuid(riid, IID_IQVEditHost) ||
      IsEqualGuid(riid, IID_IProcessProject)) {
    if (IsEqualGuid(riid, IID_IProcessFilter)) *ppv = static_cast<IProcessFilter *>(this);
    else if (IsEqualGuid(riid, IID_IQVEditHost)) *ppv = static_cast<IQVEditHost *>(this);
    else *ppv = static_cast<IProcessProject *>(this);
    AddRef();
    return S_OK;
  }
  if (IsEqualGuid(riid, IID_IBilingualMarkupHost)) return Forward(errorList, riid, ppv);
  if (IsEqualGuid(riid, IID_ILogFile)) return Forward(log, riid, ppv);
  if (IsEqualGuid(riid, IID_IProfileW)) {
    *ppv = NewProfile();
    // NewProfile reports failure only by a null pointer, which is turned into an HRESULT here.
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  if (IsEqualGuid(riid, IID_IHelpSystem) || IsEqualGuid(riid, IID_IToolCommands)) return CreateProfile(riid, ppv);
  if (IsEqualGuid(riid, IID_IDrawFrame)) return Forward(drawFrame, riid, ppv);
  // The user's word book for the editor's marks and suggestions: the learning plug-in that
  // holds words, as the comments object the plug-in that keeps comments.
  if (IsEqualGuid(riid, IID_ICommentFiles) || IsEqualGuid(riid, IID_ILearnWordsPlugins)) {
    IPlugInCollection *collection = nullptr;
    if (FAILED(Forward(plugIns, IID_IPlugInCollection, &collection))) return E_NOINTERFACE;
    IEnumShareData *enumerator = nullptr;
    HRESULT hr = collection->EnumShareData(&enumerator);
    collection->Release();
    if (FAILED(hr) || !enumerator) return E_NOINTERFACE;
    ULONG fetched = 0;
    // Asks for one item only, so the first plug-in with this interface wins.
    hr = enumerator->Next(1, riid, ppv, &fetched);
    enumerator->Release();
    // When no plug-in offers the interface the answer may be S_FALSE, which passes SUCCEEDED;
    // callers must test the pointer as well.
    return fetched ? S_OK : (FAILED(hr) ? hr : S_FALSE);
  }
  // The open project: its settings object, and the project services of its own look-up.
  if (IsEqualGuid(riid, IID_IPluginSettings)) return Forward(project ? project->AsDispatch() : nullptr, riid, ppv);
  // Unlike the settings object above, this goes through the project's own service look-up; without
  // an open project there is no answer.
  if (IsEqualGuid(riid, IID_IQVProject)) return project ? project->QueryHostInterface(riid, ppv) : E_NOINTERFACE;
  if (IsEqualGuid(riid, IID_IScriptApp01)) return ScriptHost(riid, ppv);
  if (IsEqualGuid(riid, IID_IEditorService)) return EditorService(riid, ppv);
  if (IsEqualGuid(riid, IID_IEditProjectInfo)) return ProjectInfoService(ppv);
  // Which documents the error list's filter page lets through: the list's own look-up.
  if (IsEqualGuid(riid, IID_IFileFilter)) {
    IHostDepends *list = nullptr;
    if (FAILED(Forward(errorList, IID_IHostDepends, &list))) return E_NOINTERFACE;
    HRESULT hr = list->QueryHostInterface(riid, ppv);
    list->Release();
    return hr;
  }
  // The rest is the frame host's.
  return bHostDepends::QueryHostInterface(riid, ppv);
}

// Returns the user plug-in of that name, or makes one for the class and adds it to the collection,
// so that a later call can find it there. A null name counts as an empty one when a plug-in is
// made.
HRESULT iApplication::GetUserPlugIn(const WCHAR *name, REFCLSID clsid, IUnknown **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  try {
    IUserPlugInsCollection *users = nullptr;
    if (plugIns && SUCCEEDED(plugIns->QueryInterface(IID_IUserPlugInsCollection, reinterpret_cast<void **>(&users)))) {
      users->FindByName(name, out);
      users->Release();
      // The pointer decides, not the HRESULT of FindByName: when it is still null, a new plug-in
      // is made below.
      if (*out) return S_OK;
    }
    auto *user = new iPlugInUser;
    if (SUCCEEDED(user->Init(name ? name : u"", &clsid))) user->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(out));
    // Drops the reference from construction; if Init or the query failed, no other is left and
    // *out is still null.
    user->Release();
    if (!*out) return E_NOINTERFACE;
    IPlugInCollection *collection = nullptr;
    // Without a collection the plug-in is still returned with S_OK, only not registered.
    if (SUCCEEDED(Forward(plugIns, IID_IPlugInCollection, &collection))) {
      collection->AddPlugIn(*out, connector);
      collection->Release();
    }
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// The one script host, made on first demand and kept until shut-down.
HRESULT iApplication::ScriptHost(REFIID, void **ppv) {
  *ppv = nullptr;
  if (!script) {
    // The script host is built on the connector, so without one it cannot be made.
    if (!connector) return E_NOINTERFACE;
    script = new iScript(connector);
  }
  *ppv = script->ScriptApp();
  // This reference is the caller's; the one from construction stays with the member, which keeps
  // the script host alive between requests.
  script->AddRef();
  return S_OK;
}
