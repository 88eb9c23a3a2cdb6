// The user book plug-in: its identity and interfaces, scripting, the book's life (open,
// attach, new, load, save, save as, the save question) and its page.
#include "plugin.h"

#include <algorithm>
#include <new>
#include <win32/user.h>
#include <win32/wstring.h>
#include <interfaces/drawframe.h>
#include <interfaces/profile.h>
#include "automation/dispargs.h"
#include "dialogs/filedialog.h"
#include "lang/multilang.h"
#include "objects/depmod.h"
#include "objects/guarded.h"
#include "objects/guid.h"
#include "objects/hostdepends.h"
#include "objects/strings.h"
#include "windows/colors.h"
#include <cstdio>
#include <interfaces/logfile.h>
#include "gridadapter.h"
#include "sidebar.h"
#include "tabledef.h"
#include "objects/ask.h"

// Built on the first call and shared by the whole module: the factory's ProcessAttach binds the
// module instance to this object, and SetLanguage later switches its language for every caller.
bMultiLangModule &UserLexiconTexts() {
  static bMultiLangModule texts;
  return texts;
}

namespace {
constexpr const WCHAR *kBookExtension = u"book-csv";

// Gives the text numbered 101 to 112 in the current language, with the built-in English one as the
// fallback. Number 101 is index 0 and 112 is index 11; a number outside that range falls back to
// an empty text, so a new text needs both a new entry and a higher upper bound.
const WCHAR *Text(UINT number) {
  static const WCHAR *const kTexts[] = {u"User terminology wordbook",
                                        u"",
                                        u"",
                                        u"",
                                        u"",
                                        u"QVUserLexicon - error: ",
                                        u"QVUserLexicon - warning: ",
                                        u"QVUserLexicon - info: ",
                                        u"User book file|*.book-csv|CSV files|*.csv||",
                                        u"Save data source",
                                        u"Do you want to save the data source before continue?",
                                        u"The book could not be saved to {1}; it stays open as it is."};
  const WCHAR *fallback = number >= 101 && number <= 112 ? kTexts[number - 101] : u"";
  return UserLexiconTexts().GetString(number, fallback);
}

DependentModules &Modules() {
  static DependentModules modules;
  return modules;
}

// Hands the host on to an object that can take one; an object without IHostDepends is left as it
// is.
void SetHostOf(IUnknown *object, IUnknown *host) {
  if (IHostDepends *depends = Ask<IHostDepends>(object, IID_IHostDepends)) {
    depends->SetHost(host);
    depends->Release();
  }
}

// The buffer has one character more than the text, for the terminator GetWindowTextW writes, and
// is cut back afterwards. A null window or an empty text gives an empty string.
std::u16string WindowTextOf(HWND window) {
  const int n = window ? GetWindowTextLengthW(window) : 0;
  std::u16string text(size_t(n > 0 ? n : 0) + 1, u'\0');
  if (n > 0) GetWindowTextW(window, text.data(), n + 1);
  text.resize(size_t(n > 0 ? n : 0));
  return text;
}

// A caller that wants no answer passes a null result, and that counts as success.
HRESULT SetBool(VARIANT *result, bool on) {
  if (!result) return S_OK;
  VariantInit(result);
  result->vt = VT_BOOL;
  result->boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
}  // namespace

// ---- the connection URI ----

std::u16string CBookURI::GetExtension() const {
  // The last dot counts only when no path separator follows it: "C:\v1.2\words" would give
  // "2\words", so it has no extension.
  const std::u16string_view main(GetMainText());
  const size_t dot = main.rfind(u'.');
  if (dot == std::u16string_view::npos) return {};
  const std::u16string_view after = main.substr(dot + 1);
  if (after.find(u'\\') != std::u16string_view::npos || after.find(u'/') != std::u16string_view::npos) return {};
  return std::u16string(after);
}

// Appends the extension unless the path already ends in it, in upper or lower case. "words" and
// "words." both become "words.book-csv", while "words.csv" becomes "words.csv.book-csv", since
// another extension is kept. An empty path stays empty.
void CBookURI::EnsureExtension(const WCHAR *extension) {
  std::u16string main(GetMainText());
  if (main.empty() || _wcsicmp(GetExtension().c_str(), extension) == 0) return;
  if (main.back() != u'.') main.push_back(u'.');
  main += extension;
  SetMainText(main.c_str());
}

// The main text must match exactly, letter case included. The named parts are compared in both
// directions, as one pass looks only at the names of its first operand; their order does not
// matter.
bool CBookURI::Equals(const CConnectURI &other) const {
  if (std::u16string_view(GetMainText()) != other.GetMainText()) return false;
  auto covered = [](const CConnectURI &a, const CConnectURI &b) {
    for (size_t i = 0; i < a.PartCount(); ++i)
      if (a.PartValue(i) != b.GetValue(a.PartName(i).c_str())) return false;
    return true;
  };
  return covered(*this, other) && covered(other, *this);
}

// ---- construction ----

iQVUserLexiconPlugIn::iQVUserLexiconPlugIn() : biPropertyPage(u"QVUserLexicon") {
  // The heap for the strings that AskFileName gets from the CSV module and frees again.
  allocator = new iMallocHeap;
}

iQVUserLexiconPlugIn::~iQVUserLexiconPlugIn() {
  // Adapters a view still holds no longer reach this page.
  if (gridWindow) gridWindow->CutOff();
  // The save needs the table, the definition and the URI, so it runs before any of them is
  // released. The report gets no owner window and therefore shows no message box.
  Guarded([&]() -> HRESULT {
    // An open book is always written back; what cannot be written reaches the log.
    const HRESULT hr = SaveBook();
    if (FAILED(hr)) ReportSaveFailure(nullptr, hr);
    return S_OK;
  });
  if (openTable) openTable->Release();
  openTable = nullptr;
  DropDefinition();
  // The side bar, like the connection, the record and the definition, may outlive the page in
  // somebody else's hands, so its pointer back to the page is cleared before the page's own
  // reference goes.
  if (sideBar) {
    sideBar->ClearPlugIn();
    sideBar->Release();
    sideBar = nullptr;
  }
  if (connection) {
    connection->ClearPlugIn();
    connection->Release();
    connection = nullptr;
  }
  if (cachedRecord) {
    cachedRecord->ClearOwner();
    cachedRecord->Release();
    cachedRecord = nullptr;
  }
  if (csvModule) csvModule->Release();
  csvModule = nullptr;
  if (gridView) gridView->Release();
  gridView = nullptr;
  if (gridWindow) gridWindow->Release();
  gridWindow = nullptr;
  if (allocator) allocator->Release();
}

// The back pointer is cleared first, because another holder may keep the definition alive after
// this release.
void iQVUserLexiconPlugIn::DropDefinition() {
  if (!definition) return;
  definition->ClearPlugIn();
  definition->Release();
  definition = nullptr;
}

// Only creates the object; callers that need its contents call Refresh afterwards, as
// BindCsvModule does.
HRESULT iQVUserLexiconPlugIn::EnsureDefinition() {
  if (definition) return S_OK;
  definition = new (std::nothrow) iTableFieldDefinition(this);
  return definition ? S_OK : E_OUTOFMEMORY;
}

// Tries the page's own interfaces first, then the side bar and the draw frame, which are separate
// objects, and last the two base classes. Each failed step sets the result back to null before the
// next one tries.
HRESULT iQVUserLexiconPlugIn::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPlugIn))
    *ppv = static_cast<IPlugIn *>(this);
  else if (IsEqualGuid(riid, IID_ILearnPlugins))
    *ppv = static_cast<ILearnPlugins *>(this);
  else if (IsEqualGuid(riid, IID_ILearnWordsPlugins))
    *ppv = static_cast<ILearnWordsPlugins *>(this);
  else if (IsEqualGuid(riid, IID_ILearnWordsEnum))
    *ppv = static_cast<ILearnWordsEnum *>(this);
  else if (IsEqualGuid(riid, IID_IExchangeData))
    *ppv = static_cast<IExchangeData *>(this);
  else if (IsEqualGuid(riid, IID_IExtractIconW))
    *ppv = static_cast<IExtractIconW *>(this);
  else if (IsEqualGuid(riid, IID_IWindow))
    *ppv = static_cast<IWindow *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    *ppv = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_IDispatch))
    *ppv = static_cast<IDispatchEx *>(this);
  else if (IsEqualGuid(riid, IID_IExchangeDataCommand))
    *ppv = static_cast<IExchangeDataCommand *>(this);
  else if (IsEqualGuid(riid, IID_IBilingualMarkupHost))
    *ppv = static_cast<IBilingualMarkupHost *>(this);
  else if (IsEqualGuid(riid, IID_IRecordSetQV))
    *ppv = static_cast<IRecordSetQV *>(this);
  // One AddRef serves all the casts above; the later branches pass on pointers whose reference was
  // taken by the object that answered.
  if (*ppv) {
    AddRef();
    return S_OK;
  }
  if (IsEqualGuid(riid, IID_ISideBar)) {
    iQVUserLexiconSideBar *bar = SideBar();
    return bar ? bar->QueryInterface(riid, ppv) : E_OUTOFMEMORY;
  }
  // The host's draw frame is preferred, and QVLook.dll supplies one only when there is no host or
  // it has none.
  if (IsEqualGuid(riid, IID_IDrawFrame)) {
    if (Host() && QueryHostInterface(riid, ppv) == S_OK && *ppv) return S_OK;
    *ppv = nullptr;
    PFN_DLLGETCLASSOBJECT get = Modules().LoadDependentModule(u"QVLook.dll");
    return get ? get(GUID_NULL, riid, ppv) : E_NOINTERFACE;
  }
  if (bDispatch::QueryInterface(riid, ppv) == S_OK && *ppv) return S_OK;
  *ppv = nullptr;
  // IUnknown is answered by the scripting base or not at all, so that the property page base never
  // gives out a second identity pointer for the same object.
  if (IsEqualGuid(riid, IID_IUnknown)) return E_NOINTERFACE;
  if (SUCCEEDED(biPropertyPage::QueryInterface(riid, ppv)) && *ppv) return S_OK;
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// ---- IPlugIn ----

HRESULT iQVUserLexiconPlugIn::SetHost(IUnknown *newHost) {
  // Passing the host on to the CSV module or the grid can lead back here; a nested call returns at
  // once and changes nothing.
  if (settingHost) return S_OK;
  settingHost = true;
  const HRESULT hr = Guarded([&]() -> HRESULT {
    IUnknown *before = Host();
    HRESULT given = biPropertyPage::SetHost(newHost);
    if (csvModule) SetHostOf(csvModule, newHost);
    if (gridView) SetHostOf(gridView, newHost);
    // The language is read from the profile only when a different, non-null host has arrived;
    // setting the same host again does not reload the texts.
    if (Host() && Host() != before) {
      if (IProfileW *profile = Ask<IProfileW>(Host(), IID_IProfileW)) {
        DWORD language = 0;
        if (SUCCEEDED(profile->GetValue(4, &language, sizeof language))) SetLanguage(LANGID(language));
        profile->Release();
      }
    }
    return given;
  });
  settingHost = false;
  return hr;
}

HRESULT iQVUserLexiconPlugIn::SetLanguage(LANGID language) {
  return Guarded([&]() -> HRESULT {
    UserLexiconTexts().SetLanguageBesideModule(language);
    return S_OK;
  });
}

HRESULT iQVUserLexiconPlugIn::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = 1000;
  return S_OK;
}

HRESULT iQVUserLexiconPlugIn::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVUserLexicon;
  return S_OK;
}

// ---- modules ----

HRESULT iQVUserLexiconPlugIn::GetModuleObject(IUnknown *, const WCHAR *module, REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  PFN_DLLGETCLASSOBJECT get = Modules().LoadDependentModule(module);
  if (!get) return E_NOINTERFACE;
  if (get(GUID_NULL, riid, out) == S_OK && *out) return S_OK;
  *out = nullptr;
  IPlugIn *plugIn = nullptr;
  if (get(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&plugIn)) == S_OK && plugIn) {
    const HRESULT hr = plugIn->QueryInterface(riid, out);
    // The queried interface holds its own reference, so the plug-in pointer is no longer needed.
    plugIn->Release();
    if (hr == S_OK && *out) return S_OK;
    *out = nullptr;
  }
  return E_NOINTERFACE;
}

// Loads only what is missing, so it can be called before every use. The return value speaks for
// the CSV module alone: the grid view may still be null after S_OK, and callers must check it.
HRESULT iQVUserLexiconPlugIn::EnsureModules() {
  if (!gridView) {
    IClassFactory *factory = nullptr;
    // The host's class factory gets the first chance to make the grid view; QVWidgets.dll is the
    // second source.
    if (Host() && QueryHostInterface(IID_IClassFactory, reinterpret_cast<void **>(&factory)) == S_OK && factory) {
      if (factory->CreateInstance(nullptr, IID_ITreeListView, reinterpret_cast<void **>(&gridView)) != S_OK)
        gridView = nullptr;
      factory->Release();
    }
    if (!gridView &&
        GetModuleObject(nullptr, u"QVWidgets.dll", IID_ITreeListView, reinterpret_cast<void **>(&gridView)) != S_OK)
      gridView = nullptr;
    if (gridView) SetHostOf(gridView, Host());
  }
  if (csvModule) return S_OK;
  IExchangeData *module = nullptr;
  if (GetModuleObject(Host(), u"QVCsvSource.dll", IID_IExchangeData, reinterpret_cast<void **>(&module)) != S_OK)
    module = nullptr;
  if (!module) return E_FAIL;
  BindCsvModule(module);
  // BindCsvModule has taken a reference of its own by now.
  module->Release();
  return S_OK;
}

// Replaces the module and everything that came from it. The old module is released before the new
// one gets its AddRef, so the caller must hold a reference to the new one during the call. Null
// just unloads.
void iQVUserLexiconPlugIn::BindCsvModule(IExchangeData *module) {
  if (openTable) openTable->Release();
  openTable = nullptr;
  if (csvModule) csvModule->Release();
  csvModule = module;
  if (!csvModule) return;
  csvModule->AddRef();
  SetHostOf(csvModule, Host());
  IUnknown *table = nullptr;
  // The new module is asked for a table at once, so that the page has one to show before a file is
  // chosen. AttachTable takes its own reference and the local one is given back.
  if (csvModule->OpenSource(u"", IID_IExchangeDataExport, reinterpret_cast<void **>(&table)) == S_OK && table) {
    CBookURI empty;
    AttachTable(table, empty);
    table->Release();
  }
  // The definition is made anew after the table is attached, as Refresh is to work on the new
  // table.
  DropDefinition();
  if (EnsureDefinition() == S_OK) definition->Refresh();
}

// Returns a table the caller must release, or null. Nothing in the page changes here, so callers
// can try a path and keep the present book if it fails.
IUnknown *iQVUserLexiconPlugIn::OpenBookTable(const WCHAR *path) {
  IUnknown *table = nullptr;
  if (!csvModule || !path ||
      csvModule->OpenSource(path, IID_IExchangeDataExport, reinterpret_cast<void **>(&table)) != S_OK || !table)
    return nullptr;
  CBookURI uri;
  uri.Parse(path);
  // When no file stands at the path, the table is accepted as it is. An existing file must yield
  // at least one column; a table with 0 columns, or one whose size cannot be read, is released and
  // reported as null.
  const DWORD attributes = GetFileAttributesW(uri.GetMainText());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return table;  // a new book
  int columns = 0, rows = 0;
  ITableDataW *data = Ask<ITableDataW>(table, IID_ITableDataW);
  if (!data || FAILED(data->GetSize(&columns, &rows))) columns = 0;
  if (data) data->Release();
  if (columns > 0) return table;
  table->Release();
  return nullptr;
}

// Does nothing when the URI is already the open one, so edits are not replaced by a fresh read. It
// puts no save question, unlike PutDataURI.
void iQVUserLexiconPlugIn::OpenBook(CConnectURI &uri) {
  if (bookURI.Equals(uri)) return;
  EnsureModules();
  if (!csvModule) return;
  if (IUnknown *table = OpenBookTable(uri.GetMainText())) {
    AttachTable(table, uri);
    table->Release();
  }
}

// Makes the table the page's open book; null leaves no table open. The caller keeps its own
// reference.
void iQVUserLexiconPlugIn::AttachTable(IUnknown *table, CConnectURI &uri) {
  currentRow = 0;
  // The new table is referenced before the old one is released, because both may be the same
  // object.
  if (table) table->AddRef();
  if (openTable) openTable->Release();
  openTable = table;
  // The map must be ready before ShowGridData, which copies it into the adapter; mapped later, the
  // grid would work with the previous table's columns.
  columnMap.Map(openTable, realizeSegments != 0);
  bookURI.Copy(uri);
  // The stored path always gets the book extension, so a book read from "list.csv" is written by
  // SaveBook to "list.csv.book-csv".
  bookURI.EnsureExtension(kBookExtension);
  if (openTable) SetHostOf(openTable, Host());
  ShowGridData();
  if (definition) definition->Refresh();
  RefreshPage();
}

// Gives the view a fresh adapter for the current table and column map. It must run again whenever
// the table, the map or the number of rows changes. The new adapter starts without a sort column.
void iQVUserLexiconPlugIn::ShowGridData() {
  if (!gridView) return;
  // One window object serves all adapters and is made once; the destructor cuts it off so that
  // adapters left behind cannot reach the page.
  if (!gridWindow) gridWindow = new (std::nothrow) iDelegateIWindow(static_cast<IWindow *>(this));
  ITableDataW *table = TableData();
  iTableData2TreeListData *adapter =
      table && gridWindow ? new (std::nothrow) iTableData2TreeListData(gridWindow, table, columnMap) : nullptr;
  if (table) table->Release();
  // Without a table or an adapter the view gets null for both data and events, and so lets go of
  // the previous table's adapter.
  gridView->SetData(adapter ? static_cast<ITreeListDataW *>(adapter) : nullptr);
  gridView->SetEvents(adapter ? static_cast<ITreeListEvents *>(adapter) : nullptr);
  if (adapter) adapter->Release();
}

// A book can be attached while no dialog is on screen; then there are no controls to fill.
void iQVUserLexiconPlugIn::RefreshPage() {
  if (!hwnd || !IsWindow(hwnd)) return;
  FillControls(hwnd);
}

// The caller must release the result, which is null when the open table lacks the interface.
ITableDataW *iQVUserLexiconPlugIn::TableData() const { return Ask<ITableDataW>(openTable, IID_ITableDataW); }

// The suffix goes after the whole file name: "words.book-csv" gives "words.book-csv.tabledef".
std::u16string iQVUserLexiconPlugIn::DefinitionPath() const {
  return std::u16string(bookURI.GetMainText()) + u".tabledef";
}

// With no open book there is nothing to write and the answer is S_OK. A table that cannot export
// gives E_NOINTERFACE.
HRESULT iQVUserLexiconPlugIn::SaveBook() {
  if (!IsOpen()) return S_OK;
  HRESULT hr = E_NOINTERFACE;
  if (IExchangeDataExport *out = Ask<IExchangeDataExport>(openTable, IID_IExchangeDataExport)) {
    hr = out->Export(bookURI.GetMainText());
    out->Release();
  }
  if (FAILED(hr)) return hr;
  // The definition is saved only once the table itself is written, and its outcome does not change
  // the result.
  if (definition) definition->Save();
  return S_OK;
}

// False means the book was not written and the user has been told; the caller must then stop and
// keep the book open.
bool iQVUserLexiconPlugIn::SavedBeforeSwitch(HWND owner) {
  const HRESULT hr = SaveBook();
  if (SUCCEEDED(hr)) return true;
  ReportSaveFailure(owner, hr);
  return false;
}

void iQVUserLexiconPlugIn::ReportSaveFailure(HWND owner, HRESULT hr) {
  std::u16string text = Text(112);
  // The marker gives way to the path. A translation without the marker is used unchanged.
  const size_t at = text.find(u"{1}");
  if (at != std::u16string::npos) text.replace(at, 3, bookURI.GetMainText());
  lastProblem = text;
  void *found = nullptr;
  // The global function is meant here; the class has a member of the same name.
  if (::QueryHostInterface(Host(), IID_ILogFile, &found) == S_OK && found) {
    auto *log = static_cast<ILogFile *>(found);
    char code[16];
    // " (0x80004005)" takes 13 characters and the terminator, which fits the 16. The code goes
    // into the log line only, not into the message box.
    std::snprintf(code, sizeof code, " (0x%08X)", static_cast<unsigned>(hr));
    std::u16string line = std::u16string(Text(106)) + text;
    for (const char *c = code; *c; ++c) line += static_cast<WCHAR>(*c);
    line += u"\r\n";
    log->Write(kLogError, line.c_str(), static_cast<LONG>(line.size()));
    log->Release();
  }
  // Without an owner, as from the destructor, the failure is only recorded.
  if (owner) MessageBoxW(owner, text.c_str(), Text(110), MB_OK | MB_ICONERROR);
}

// Answers whether the open book is to be saved, but does not save it: on IDYES the caller must do
// that. IDNO also stands for no open book and for a book without changes, so no question appears
// then.
int iQVUserLexiconPlugIn::AskSave(HWND owner) {
  if (!IsOpen()) return IDNO;
  // Starts as changed, so a table that cannot tell its state leads to the question and not to
  // silently lost edits.
  LONG modified = 1;
  if (IExchangeDataCommand *command = Ask<IExchangeDataCommand>(openTable, IID_IExchangeDataCommand)) {
    ULONG size = sizeof modified;
    if (command->GetValue(EXCHANGE_VALUE_UNSAVED, &modified, &size) != S_OK) modified = 1;
    command->Release();
  }
  if (!modified) return IDNO;
  // The third button, Cancel, is the default. MessageBoxW returns 0 when it cannot show the box,
  // and that is treated as Cancel, so the book stays.
  const int answer = MessageBoxW(owner, Text(111), Text(110), MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3);
  return answer == 0 ? IDCANCEL : answer;
}

// S_OK means a path is in chosen, S_FALSE that the user gave none, and E_NOTIMPL that the CSV
// module offers no file type. Only S_OK touches chosen.
HRESULT iQVUserLexiconPlugIn::AskFileName(HWND owner, bool overwritePrompt, const WCHAR *initial,
                                          std::u16string &chosen) {
  IExchangeDataFileBased *files = Ask<IExchangeDataFileBased>(csvModule, IID_IExchangeDataFileBased);
  if (!files) return E_NOTIMPL;
  WCHAR *open = nullptr, *save = nullptr;
  ULONG n = 0;
  HRESULT hr = files->GetExtension(0, allocator, &open, &n);
  if (hr == S_OK && open) {
    if (files->GetTypeName(allocator, &save, &n) != S_OK) save = nullptr;
    // The type name labels the filter, or the extension if there is no name: a type called "Books"
    // gives "Books|*.book-csv||".
    std::u16string filter = save ? save : open;
    filter += u"|*.";
    filter += kBookExtension;
    filter += u"||";
    CFileSave dialog(Host());
    dialog.SetOwner(owner);
    if (!overwritePrompt) dialog.SetSaveOptions(OFN_NOREADONLYRETURN);
    dialog.SetFilter(filter.c_str());
    dialog.SetDefaultExtension(open);
    // The interface is fetched only to learn whether the host has a profile; the folder is read
    // from it by the dialog itself.
    if (IProfileW *profile = Ask<IProfileW>(Host(), IID_IProfileW)) {
      profile->Release();
      dialog.SetInitialFolderFromProfile(u"WordLists");
    }
    if (initial && *initial) dialog.SetInitialPath(initial);
    hr = dialog.DoModal() == 1 && dialog.FileName()[0] ? S_OK : S_FALSE;
    if (hr == S_OK) chosen = dialog.FileName();
  } else {
    hr = E_NOTIMPL;
  }
  // Both strings came from this allocator and must go back to it.
  if (open) allocator->Free(open);
  if (save) allocator->Free(save);
  files->Release();
  return hr;
}

void iQVUserLexiconPlugIn::LoadBook(HWND owner) {
  EnsureModules();
  if (!csvModule) return;
  // The save question comes before the file dialog. After Cancel, or after a save that failed, the
  // present book stays open and no dialog appears.
  const int answer = AskSave(owner);
  if (answer == IDCANCEL) return;
  if (answer == IDYES && !SavedBeforeSwitch(owner)) return;
  CFileSave dialog(Host());
  dialog.SetOwner(owner);
  dialog.SetSaveOptions(OFN_NOREADONLYRETURN);
  dialog.SetFilter(Text(109));
  dialog.SetFilterIndex(1);
  if (dialog.DoModal() != 1 || !dialog.FileName()[0]) return;
  const std::u16string path = dialog.FileName();
  // The new file is opened before the present table is let go, so an unreadable file leaves the
  // book as it was.
  IUnknown *table = OpenBookTable(path.c_str());
  if (!table) return;
  CBookURI uri;
  uri.Parse(path.c_str());
  AttachTable(table, uri);
  table->Release();
}

// Writes through the module's table-save object, unlike SaveBook, which uses the table's own
// export.
void iQVUserLexiconPlugIn::SaveBookAs(HWND owner) {
  IExchangeDataCommand *command = Ask<IExchangeDataCommand>(csvModule, IID_IExchangeDataCommand);
  ITableDataSave *save = nullptr;
  if (command &&
      command->GetObject(EXCHANGE_OBJECT_TABLESAVE, IID_ITableDataSave, reinterpret_cast<void **>(&save)) != S_OK)
    save = nullptr;
  if (command) command->Release();
  std::u16string path;
  if (AskFileName(owner, true, nullptr, path) == S_OK && save) {
    ITableDataW *table = TableData();
    // The length is passed in bytes without the terminator: a path of 10 characters gives 20. The
    // book takes on the new path only when the save returns S_OK; otherwise it keeps the old one.
    if (table && save->SetValue(TABLESAVE_FULLNAME, path.c_str(), ULONG(path.size() * sizeof(WCHAR))) == S_OK &&
        save->Save(table) == S_OK)
      bookURI.SetMainText(path.c_str());
    if (table) table->Release();
  }
  if (save) save->Release();
  RefreshPage();
}

// Letting the module go makes EnsureModules load it again and BindCsvModule attach a new table.
// The table is released before the module it came from. The file dialog comes last, so cancelling
// it leaves the new book open.
void iQVUserLexiconPlugIn::NewBook(HWND owner) {
  if (csvModule) {
    const int answer = AskSave(owner);
    if (answer == IDCANCEL) return;
    if (answer == IDYES && !SavedBeforeSwitch(owner)) return;
    if (openTable) openTable->Release();
    openTable = nullptr;
    csvModule->Release();
    csvModule = nullptr;
  }
  DropDefinition();
  EnsureModules();
  SaveBookAs(owner);
}

void iQVUserLexiconPlugIn::PutDataURI(const WCHAR *text) {
  CBookURI uri;
  uri.Parse(text);
  // Putting the URI that is already open neither reloads the book nor asks anything.
  if (csvModule && uri.Equals(bookURI)) return;
  const int answer = AskSave(PageWindow());
  if (answer == IDYES && !SavedBeforeSwitch(PageWindow())) return;
  // Only Yes, after a successful save, and No go on; Cancel leaves the book open.
  if (answer != IDYES && answer != IDNO) return;
  EnsureModules();
  if (!csvModule) return;
  if (IUnknown *table = OpenBookTable(text)) {
    AttachTable(table, uri);
    table->Release();
  }
}

// ---- scripting ----

HRESULT iQVUserLexiconPlugIn::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

HRESULT iQVUserLexiconPlugIn::Construct(DISPPARAMS *, VARIANT *result) {
  auto *made = new (std::nothrow) iQVUserLexiconPlugIn;
  if (!made) return E_NOINTERFACE;
  // The new object's first reference is given up below, so without a result to hold it the object
  // goes away again.
  HRESULT hr = result ? VariantSetDispatch(result, made->AsDispatch()) : S_OK;
  made->Release();
  return hr;
}

HRESULT iQVUserLexiconPlugIn::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                       EXCEPINFO *excep, IServiceProvider *caller) {
  const int member = IndexFromDispId(id);
  // The members handled here must stay in one unbroken run from kDoModal to kRealizeSegments;
  // everything else goes to the base.
  if (member < kDoModal || member > kRealizeSegments)
    return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  return Guarded([&]() -> HRESULT {
    const UINT given = params ? params->cArgs : 0;
    // A property write counts only when it brings a value. Writing and reading share each case
    // below, so a write with a result also returns the value that now holds.
    const bool put = given && (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF));
    switch (member) {
      case kDoModal: return SetBool(result, Activate(nullptr, nullptr, TRUE) == S_OK);
      case kDataURI: {
        std::u16string text;
        if (put && GetDispArgString(0, params, text)) PutDataURI(text.c_str());
        // After a write this is the book really open: if the user cancelled or the file did not
        // open, the old path comes back.
        return result ? VariantSetString(result, bookURI.GetMainText()) : S_OK;
      }
      case kCLSID: {
        WCHAR text[40] = {};
        StringFromGUID2(CLSID_QVUserLexicon, text, 40);
        return result ? VariantSetString(result, text) : S_OK;
      }
      case kSideBar: {
        iQVUserLexiconSideBar *bar = SideBar();
        if (!bar) return E_OUTOFMEMORY;
        return result ? VariantSetDispatch(result, bar->AsDispatch()) : S_OK;
      }
      case kIsDirty: {
        ITableEdit *edit = Ask<ITableEdit>(openTable, IID_ITableEdit);
        if (put && edit) {
          LONG value = 0;
          // A value that cannot be read as a number counts as 0, so the table is marked unchanged.
          if (!GetDispArgLong(0, params, value)) value = 0;
          edit->SetModified(value ? TRUE : FALSE);
        }
        // Asked of the table after the write; without an editable table the answer is false.
        const bool dirty = edit && edit->IsModified() == S_OK;
        if (edit) edit->Release();
        return SetBool(result, dirty);
      }
      case kMarkMatches: {
        if (put) {
          LONG value = 0;
          // An unreadable value switches marking on, whereas RealizeSegments below keeps its
          // setting in that case.
          markMatches = GetDispArgLong(0, params, value) ? DWORD(value) : 1;
        }
        return SetBool(result, markMatches != 0);
      }
      default: {  // RealizeSegments
        LONG value = 0;
        // The column map is not rebuilt here; AttachTable takes the new setting into account for
        // the next book.
        if (put && GetDispArgLong(0, params, value)) realizeSegments = DWORD(value);
        return SetBool(result, realizeSegments != 0);
      }
    }
  });
}

// Made on first use. The page keeps the reference, so callers must not release the returned
// pointer.
iQVUserLexiconSideBar *iQVUserLexiconPlugIn::SideBar() {
  if (!sideBar) sideBar = new (std::nothrow) iQVUserLexiconSideBar(this);
  return sideBar;
}

// ---- the page ----

bool iQVUserLexiconPlugIn::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

const DLGTEMPLATE *iQVUserLexiconPlugIn::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = UserLexiconTexts().LoadDialogTemplate(101, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

int iQVUserLexiconPlugIn::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  return WcsCopyLimit(buffer, Text(101), capacity);
}

int iQVUserLexiconPlugIn::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

void iQVUserLexiconPlugIn::OnLoadValues(IQVXmlDocument *, IQVXmlNode *element) {
  // One element more than the 516 passed as the limit, and all of them zero at the start, so the
  // text stays terminated.
  WCHAR text[517] = {};
  if (ReadString(element, u"file", text, 516) != S_OK) return;
  CBookURI uri;
  uri.Parse(text);
  // When the stored book is the open one, its table is kept along with any edits in it.
  if (uri.Equals(bookURI)) return;
  EnsureModules();
  if (!csvModule) return;
  if (IUnknown *table = OpenBookTable(text)) {
    AttachTable(table, uri);
    table->Release();
  }
}

void iQVUserLexiconPlugIn::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  WriteString(document, element, u"file", bookURI.GetMainText());
}

void iQVUserLexiconPlugIn::OnInitDialog() {
  biPropertyPage::OnInitDialog();
  Guarded([&]() -> HRESULT {
    EnsureModules();
    HWND place = GetDlgItem(hwnd, int(kGrid));
    if (gridView && place) {
      // The view takes the place of control 101.
      RECT rect{};
      ::GetWindowRect(place, &rect);
      // GetWindowRect gives screen coordinates, while the view is placed within the dialog; the
      // two points are the rectangle's corners.
      MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&rect), 2);
      HWND view = nullptr;
      if (gridView->Create(static_cast<IWindow *>(this), &rect) == S_OK && gridView->GetWindow(&view) == S_OK && view) {
        gridView->SetStyle(14);
        // The placeholder goes only after the view exists, so a failed creation leaves the dialog
        // as it was. The view then takes over its control number, which lets GetDlgItem find the
        // grid below.
        DestroyWindow(place);
        SetWindowLongPtrW(view, GWLP_ID, LONG_PTR(kGrid));
        SetWindowLongPtrW(view, GWL_STYLE, GetWindowLongPtrW(view, GWL_STYLE) | WS_TABSTOP);
        SendMessageW(view, WM_SETFONT, WPARAM(SendMessageW(hwnd, WM_GETFONT, 0, 0)), FALSE);
        // The table may have been attached before the view had a window, so its data is handed
        // over again.
        ShowGridData();
      }
    }
    // Ctrl+Insert and Ctrl+Delete carry the row command numbers that OnCommand switches on.
    static const ACCEL kKeys[] = {{FVIRTKEY | FCONTROL, VK_INSERT, kAddRow}, {FVIRTKEY | FCONTROL, VK_DELETE, kDeleteRow}};
    SetAccelerators(kKeys, 2);
    ClearResizeItems();
    if (HWND grid = GetDlgItem(hwnd, int(kGrid))) AddResizeItem(grid, 15);
    if (HWND edit = GetDlgItem(hwnd, int(kFileEdit))) AddResizeItem(edit, 13);
    for (UINT id : {UINT(kLoad), UINT(kSave), UINT(kNew)})
      if (HWND button = GetDlgItem(hwnd, int(id))) AddResizeItem(button, 12);
    return S_OK;
  });
}

void iQVUserLexiconPlugIn::FillControls(HWND window) {
  if (HWND edit = GetDlgItem(window, int(kFileEdit))) SetWindowTextW(edit, bookURI.GetMainText());
  if (HWND save = GetDlgItem(window, int(kSave))) EnableWindow(save, csvModule ? TRUE : FALSE);
}

// Only the path changes; the open table stays, and a later SaveBook writes it to the path typed
// here.
void iQVUserLexiconPlugIn::ReadControls(HWND window) {
  if (HWND edit = GetDlgItem(window, int(kFileEdit))) bookURI.SetMainText(WindowTextOf(edit).c_str());
}

void iQVUserLexiconPlugIn::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  const UINT id = LOWORD(*wParam);
  Guarded([&]() -> HRESULT {
    switch (id) {
      case kLoad: LoadBook(hwnd); break;
      case kSave: SaveBookAs(hwnd); break;
      case kNew: NewBook(hwnd); break;
      case kAddRow:
        if (ITableDataW *table = TableData()) {
          int columns = 0, rows = 0;
          // The grid gets a new adapter only when the table has really grown by the row.
          if (SUCCEEDED(table->GetSize(&columns, &rows)) && SUCCEEDED(table->SetSize(columns, rows + 1)))
            ShowGridData();
          table->Release();
        }
        break;
      case kDeleteRow: break;
      // Returns without RefreshPage: FillControls would put the stored path back into the file box
      // while the user is typing there.
      default: biPropertyPage::OnCommand(wParam, lParam); return S_OK;
    }
    RefreshPage();
    return S_OK;
  });
}

// Anything but OK discards the edits of this run, after the base has closed the dialog.
int iQVUserLexiconPlugIn::DoModal(HWND parent) {
  const int result = biPropertyPage::DoModal(parent);
  if (result == IDOK) return result;
  Guarded([&]() -> HRESULT {
    if (ITableEdit *edit = Ask<ITableEdit>(openTable, IID_ITableEdit)) {
      edit->SetModified(FALSE);
      edit->Release();
    }
    // The edits of the run are dropped: a book with a file is read from it again, so that
    // the save when the plug-in ends does not write them.
    if (!IsOpen()) return S_OK;
    if (IExchangeDataCommand *command = Ask<IExchangeDataCommand>(openTable, IID_IExchangeDataCommand)) {
      command->Execute(EXCHANGE_COMMAND_REFRESH, 0, 0);
      command->Release();
    }
    // The table read again may have other columns or fewer rows, so the map is rebuilt and the
    // current row goes back to the first.
    columnMap.Map(openTable, realizeSegments != 0);
    currentRow = 0;
    return S_OK;
  });
  return result;
}
