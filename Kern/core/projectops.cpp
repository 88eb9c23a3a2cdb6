// Loading, saving and replacing the open project: the ask-save step, the save-as dialog,
// the set-up after a load and the auto-save timer.
#include <cstring>
#include <memory>
#include <string>
#include <interfaces/editproject.h>
#include <interfaces/errorlist.h>
#include <win32/nls.h>
#include <win32/systime.h>
#include "application.h"
#include "automation/dispcall.h"
#include "coretexts.h"
#include "dialogs/filedialog.h"
#include "errlist/errlist.h"
#include "format/printparam.h"
#include "objects/guarded.h"
#include "project/projsettings.h"
#include "project/title.h"
#include "windows/dropdata.h"
#include "windows/waitcursor.h"
#include "windows/xmlfind.h"
#include "windows/wndutil.h"
#include "objects/paths.h"
#include <vector>

namespace {
constexpr DWORD kOptCheckAfterLoad = 0x2;
constexpr DWORD kOptSaveAutomatically = 0x4;

IDataContainer *ContainerOf(IUnknown *list) {
  IDataContainer *container = nullptr;
  if (!list || FAILED(list->QueryInterface(IID_IDataContainer, reinterpret_cast<void **>(&container)))) return nullptr;
  return container;
}

bool ErrorListChanged(IUnknown *list) {
  IDataContainer *container = ContainerOf(list);
  if (!container) return false;
  bool changed = container->IsDirty() == S_OK;
  container->Release();
  return changed;
}

// The findings were stored into the project document and marked unchanged, but the file
// that should hold them was not written: they count as changed again, so that the next
// ask-save step offers them.
void KeepFindingsChanged(IUnknown *list, bool changed) {
  if (!changed) return;
  if (IDataContainer *container = ContainerOf(list)) {
    container->SetDirty(1);
    container->Release();
  }
}

// "project file|*.qvproject||" in the user's language.
std::u16string ProjectFilter() {
  CPrintParam params;
  params.AddString(u"qvproject");
  return CoreTexts().FormatString(1431, params);
}

// The project's "Save" answers a false result, not a failed call, for a file it could not
// write: only a call that succeeded with a true result saved the project.
bool ProjectWritten(CDispCall &save) {
  if (save.Call() != S_OK) return false;
  const VARIANT &answer = save.Result();
  return !((answer.vt == VT_BOOL && answer.boolVal == VARIANT_FALSE) || (answer.vt == VT_I4 && answer.lVal == 0));
}
}  // namespace

// The wait cursor over the main window; none without a window or with no user interface.
std::unique_ptr<CWaitCursorC> iApplication::WaitIndicator() {
  HWND window = MainWindow();
  if (!window || noUI) return nullptr;
  return std::make_unique<CWaitCursorC>(window);
}

// The findings of the last run travel in the project document, in "ErrorList" inside the
// documents page.
IQVXmlNode *iApplication::ErrorListElement(bool create) {
  IQVXmlDocument *document = project ? project->Document() : nullptr;
  IQVXmlNode *page = project ? project->ProjectPage(create) : nullptr;
  IQVXmlNode *element = nullptr;
  if (document && page) {
    const WCHAR *path[] = {u"ErrorList", nullptr, nullptr};
    if (XmlFindNode(document, page, path, 3, &element, create ? TRUE : FALSE) != S_OK) element = nullptr;
  }
  if (page) page->Release();
  return element;
}

void iApplication::LoadErrorList() {
  IQVXmlDocument *document = project ? project->Document() : nullptr;
  IDataContainer *container = ContainerOf(errorList);
  if (document && container) {
    auto wait = WaitIndicator();
    String folder;
    CopyFolderPath(ProjectName().c_str(), folder);
    // A project without saved findings starts with none: the last project's are not its.
    IQVXmlNode *element = ErrorListElement(false);
    if (!element)
      if (iErrorList *list = ErrorListOf(errorList)) list->Clear(0);
    // Read also without an element: every document of the project joins the list.
    if (SUCCEEDED(container->Load(document, element, connector, folder.Text()))) container->SetDirty(0);
    if (element) element->Release();
  }
  if (container) container->Release();
  // The table view shows the loaded findings; the pages of the last project go.
  if (IFrameHost *frame = FrameHost()) {
    AttachTable(frame);
    frame->Release();
  }
  ClearPages();
  TakeErrorListPages();
  RebuildBars(false);
  UpdateCommandStates();
}

HRESULT iApplication::StoreErrorList() {
  IQVXmlDocument *document = project ? project->Document() : nullptr;
  IDataContainer *container = ContainerOf(errorList);
  HRESULT hr = S_OK;
  if (document && container) {
    auto wait = WaitIndicator();
    // Paths stay whole: a save under a new name may put the project into another folder.
    if (IQVXmlNode *element = ErrorListElement(true)) {
      hr = container->Save(document, element, connector, nullptr);
      if (SUCCEEDED(hr)) container->SetDirty(0);
      element->Release();
    } else {
      hr = E_FAIL;
    }
  }
  if (container) container->Release();
  return hr;
}

IDispatch *iApplication::ProjectDispatch() { return project ? project->AsDispatch() : nullptr; }

bool iApplication::ProjectHas(const WCHAR *member) {
  CDispCall call(ProjectDispatch(), member);
  return call.IsValid();
}

std::u16string iApplication::ProjectName() {
  CDispProperty name(ProjectDispatch(), u"ProjectName");
  return name.IsBound() ? std::u16string(name.GetString()) : std::u16string();
}

namespace {
// The editor's view of the open project, asked when it shows its documents.
class iEditProjectInfo final : public bUnk, public IEditProjectInfo {
 public:
  explicit iEditProjectInfo(iApplication *app) : app(app) { app->AddRef(); }
  ~iEditProjectInfo() override { app->Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IEditProjectInfo)) {
      *ppv = static_cast<IEditProjectInfo *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT GetProjectInfo(IMalloc *allocator, WCHAR **name, WCHAR **title) override {
    if (name) *name = nullptr;
    if (title) *title = nullptr;
    if (!allocator || !name || !title) return E_POINTER;
    return Guarded([&]() -> HRESULT {
      std::u16string shown, described;
      app->DescribeProject(&shown, &described);
      if (shown.empty()) return S_FALSE;
      auto copy = [&](const std::u16string &text) -> WCHAR * {
        auto *block = static_cast<WCHAR *>(allocator->Alloc((text.size() + 1) * sizeof(WCHAR)));
        if (block) std::memcpy(block, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
        return block;
      };
      *name = copy(shown);
      *title = copy(described);
      if (!*name || !*title) {
        if (*name) allocator->Free(*name);
        if (*title) allocator->Free(*title);
        *name = *title = nullptr;
        return E_OUTOFMEMORY;
      }
      return S_OK;
    });
  }

 private:
  iApplication *app;
};

std::u16string LanguageName(LONG lcid) {
  WCHAR text[LOCALE_NAME_MAX_LENGTH] = {};
  if (lcid <= 0 || LCIDToLocaleName(static_cast<LCID>(lcid), text, LOCALE_NAME_MAX_LENGTH, 0) <= 0) return u"";
  return text;
}
}  // namespace

HRESULT iApplication::ProjectInfoService(void **ppv) {
  *ppv = static_cast<IEditProjectInfo *>(new iEditProjectInfo(this));
  return S_OK;
}

void iApplication::DescribeProject(std::u16string *name, std::u16string *title) {
  name->clear();
  title->clear();
  const std::u16string path = ProjectName();
  if (path.empty()) return;
  *name = FileTitleOf(path.c_str());
  if (name->empty()) return;
  *title = *name;
  const std::u16string folder = HoldingFolderName(path.c_str());
  std::u16string languages;
  LONG source = -1, target = -1;
  if (project && project->GetLanguage(0, 0, &source) == S_OK && project->GetLanguage(1, 0, &target) == S_OK) {
    const std::u16string from = LanguageName(source), to = LanguageName(target);
    if (!from.empty() && !to.empty()) languages = from + u" \u2192 " + to;
  }
  if (!folder.empty() || !languages.empty()) {
    *title += u" (";
    *title += folder;
    if (!folder.empty() && !languages.empty()) *title += u", ";
    *title += languages;
    *title += u")";
  }
}

bool iApplication::ProjectFileExists() {
  std::u16string name = ProjectName();
  if (name.empty()) return false;
  DWORD attributes = GetFileAttributesW(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool iApplication::ProjectIsValid() {
  CDispCall call(ProjectDispatch(), u"IsProjectValid");
  INT valid = 0;
  return call.IsValid() && call.CallInt(&valid) == S_OK && valid != 0;
}

INT iApplication::ImportFilesCount() {
  CDispCall call(ProjectDispatch(), u"ImportFiles");
  INT count = 0;
  if (!call.IsValid() || call.CallInt(&count) != S_OK) return 0;
  return count;
}

void iApplication::AddRecent(const WCHAR *path) {
  IProfileW *profile = NewProfile();
  recent.AddAndStore(path, profile);
  if (profile) profile->Release();
}

bool iApplication::AskProjectPath(HWND owner, bool save, std::u16string &path) {
  std::u16string filter = ProjectFilter();
  if (save) {
    CFileSave dialog(static_cast<IUnknown *>(connector));
    dialog.SetOwner(owner);
    dialog.SetFilter(filter.c_str());
    dialog.SetDefaultExtension(u"qvproject");
    std::u16string proposed = ProjectName();
    if (proposed.empty()) {
      SYSTEMTIME now{};
      GetLocalTime(&now);
      WCHAR name[64];
      swprintf(name, 64, u"%04i-%02i-%02i %02i%02i.%s", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
               u"qvproject");
      proposed = name;
    }
    dialog.SetInitialPath(proposed.c_str());
    if (dialog.DoModal() != 1) return false;
    path = dialog.FileName();
    return true;
  }
  CFileOpen dialog(static_cast<IUnknown *>(ProjectDispatch()));
  dialog.SetOwner(owner);
  dialog.SetFilter(filter.c_str());
  if (dialog.DoModal() != 1) return false;
  path = dialog.GetSelectedFile(0);
  return !path.empty();
}

HRESULT iApplication::LoadProject(HWND, const WCHAR *path, bool addToRecent, bool noCheck) {
  return Guarded([&]() -> HRESULT {
    if (!AskSaveProject()) return S_FALSE;
    CDispCall load(ProjectDispatch(), u"Load");
    if (!load.IsValid()) return E_NOTIMPL;
    load.AddString(path);
    HRESULT hr = load.Call();
    if (hr != S_OK) return hr;
    // "Load" answers a false result for a file it could not read: nothing changed.
    const VARIANT &answer = load.Result();
    if ((answer.vt == VT_BOOL && answer.boolVal == VARIANT_FALSE) || (answer.vt == VT_I4 && answer.lVal == 0))
      return S_FALSE;
    LoadErrorList();
    std::u16string name = ProjectName();
    if (addToRecent) AddRecent(name.c_str());
    {
      // "Remember last path": the project's file dialogs open in its folder next time.
      bRecentPath remembered(static_cast<IUnknown *>(ProjectDispatch()));
      remembered.SaveFolderOf(name.c_str());
    }
    ShowProjectTitle();
    RebuildFrameMenu();
    UpdateCommandStates();
    SetUpProject();
    if (!noCheck && (AppOptions() & kOptCheckAfterLoad)) StartCheck(MainWindow(), false);
    ApplySettings();
    return S_OK;
  });
}

int iApplication::SaveProject(HWND owner) {
  if (!ProjectHas(u"Save") || !ProjectFileExists()) return SaveProjectAs(owner);
  // A project without its findings is not written over the one that has them; the list
  // has told the user.
  const bool findingsChanged = ErrorListChanged(errorList);
  if (FAILED(StoreErrorList())) return 0;
  CDispCall save(ProjectDispatch(), u"Save");
  save.AddString(ProjectName().c_str());
  if (!ProjectWritten(save)) {
    KeepFindingsChanged(errorList, findingsChanged);
    return 0;
  }
  ShowStatus(CoreTexts().GetString(1425));
  return 1;
}

int iApplication::SaveProjectAs(HWND owner) {
  std::u16string path;
  if (AskProjectPath(owner, true, path)) {
    const bool findingsChanged = ErrorListChanged(errorList);
    if (FAILED(StoreErrorList())) return 0;
    CDispCall save(ProjectDispatch(), u"Save");
    save.AddString(path.c_str());
    if (!save.IsValid() || !ProjectWritten(save)) {
      KeepFindingsChanged(errorList, findingsChanged);
      return 0;
    }
    AddRecent(path.c_str());
    ShowProjectTitle();
    ShowStatus(CoreTexts().GetString(1425));
    return 1;
  }
  int answer = MessageBoxW(MainWindow(), CoreTexts().GetString(1521), CoreTexts().GetString(1520),
                           MB_YESNO | MB_ICONWARNING);
  return answer == IDYES ? 1 : 0;
}

int iApplication::AskSaveProject() {
  // An editor that keeps its documents open (its own save question was cancelled) stops
  // whatever wanted to replace them.
  if (!CloseEditor()) return 0;
  // Changes of the findings and changes of the project itself (documents, languages,
  // flags) are both worth asking about.
  bool changed = ErrorListChanged(errorList) || (project && project->IsChanged());
  if (!changed) return 1;
  if (AppOptions() & kOptSaveAutomatically) return SaveProject(MainWindow());
  int answer = MessageBoxW(MainWindow(), CoreTexts().GetString(1519), CoreTexts().GetString(1520),
                           MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDYES) return SaveProject(MainWindow());
  return answer == IDNO ? 1 : 0;
}

void iApplication::SetUpProject() {
  CollectRunPlugins();
  UpdateCommandStates();
  RestartAutoSave();
}

void iApplication::RestartAutoSave() {
  IProfileW *profile = NewProfile();
  LONG minutes = 0;
  bool readable = profile && profile->GetValue(QVPROF_AUTOSAVETIME, &minutes, 4) == S_OK;
  if (profile) profile->Release();
  if (!readable) return;
  if (autoSaveRunning) RemoveUITimer(&iApplication::AutoSave, this);
  autoSaveRunning = false;
  if (minutes > 0) autoSaveRunning = AddUITimer(&iApplication::AutoSave, this, static_cast<UINT>(minutes) * 60000u) != 0;
}

int iApplication::AutoSave(void *data) {
  auto *app = static_cast<iApplication *>(data);
  // Never a dialog from the timer: a project that was never saved has no file to save to.
  Guarded([&] {
    if (app->ProjectIsValid() && !app->IsRunning() && !app->worker && app->ProjectFileExists())
      app->SaveProject(app->MainWindow());
    return S_OK;
  });
  return 0;
}

// ---- dropped files ----

namespace {
bool IsDotName(const WCHAR *name) { return name[0] == u'.'; }

// Calls "AddFile" for every file below a dropped path: a folder's files first, then its
// subfolders depth first; names beginning with "." and linked folders are left out.
class CWalkDropFiles {
 public:
  explicit CWalkDropFiles(IDispatch *project) : project(project) {}

  void Walk(const WCHAR *dropped) {
    std::u16string path = dropped;
    while (path.size() > 1 && IsPathSeparator(path.back())) path.pop_back();
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    FindClose(find);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT && data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      return;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      WalkFolder(path, 0);
    } else if (!IsDotName(data.cFileName)) {
      AddFile(path);
    }
  }

 private:
  static constexpr size_t kRoom = 1540;
  static constexpr int kMaxDepth = 64;

  static WCHAR SeparatorOf(const std::u16string &path) {
    return path.find(u'\\') != std::u16string::npos && path.find(u'/') == std::u16string::npos ? u'\\' : u'/';
  }

  void WalkFolder(const std::u16string &folder, int depth) {
    if (depth > kMaxDepth || folder.size() + 5 > kRoom) return;
    WCHAR separator = SeparatorOf(folder);
    std::u16string prefix = folder + separator;
    std::vector<std::u16string> folders;
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW((prefix + u"*.*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
      if (IsDotName(data.cFileName)) continue;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) folders.emplace_back(data.cFileName);
      } else if (prefix.size() + wcslen(data.cFileName) < kRoom) {
        AddFile(prefix + data.cFileName);
      }
    } while (FindNextFileW(find, &data));
    FindClose(find);
    for (const std::u16string &name : folders) WalkFolder(prefix + name, depth + 1);
  }

  void AddFile(const std::u16string &path) {
    CDispCall add(project, u"AddFile");
    add.AddString(path.c_str());
    add.Call();
  }

  IDispatch *project;
};

bool HasProjectExtension(const WCHAR *path) {
  String extension;
  CopyExtension(path, extension);
  return CompareStringOrdinal(extension.Text(), -1, u"qvproject", -1, TRUE) == CSTR_EQUAL;
}
}  // namespace

HRESULT iApplication::DragEnter(IDataObject *data, DWORD, POINTL, DWORD *effect) {
  if (!data) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    DropData drop(data);
    if (GetDroppedFile(&drop, -1, nullptr, 0) <= 0) return S_FALSE;
    if (!effect) return E_POINTER;
    *effect &= DROPEFFECT_COPY;
    return S_OK;
  });
}

HRESULT iApplication::DragOver(DWORD, POINTL, DWORD *effect) {
  if (!effect) return E_POINTER;
  *effect &= DROPEFFECT_COPY;
  return S_OK;
}

HRESULT iApplication::Drop(IDataObject *data, DWORD, POINTL, DWORD *effect) {
  if (!data || !effect) return E_POINTER;
  return Guarded([&] {
    DropData drop(data);
    int count = GetDroppedFile(&drop, -1, nullptr, 0);
    std::vector<std::u16string> names;
    for (int i = 0; i < count; ++i) {
      WCHAR name[516];
      if (GetDroppedFile(&drop, i, name, 516) > 0) names.emplace_back(name);
    }
    if (names.size() == 1 && HasProjectExtension(names[0].c_str())) {
      DWORD attributes = GetFileAttributesW(names[0].c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        LoadProject(MainWindow(), names[0].c_str(), true, false);
        *effect = DROPEFFECT_NONE;
        return S_OK;
      }
    }
    CDispCall makeDefault(ProjectDispatch(), u"DefaultProject");
    if (makeDefault.IsValid() && makeDefault.Call() == S_OK) {
      CWalkDropFiles walker(ProjectDispatch());
      for (const std::u16string &name : names) walker.Walk(name.c_str());
    }
    CDispCall store(ProjectDispatch(), u"SaveSettings");
    if (store.IsValid()) store.Call();
    SetFrameTitle(ProjectName().c_str());
    *effect = DROPEFFECT_NONE;
    return S_OK;
  });
}
