// The application's project package commands: "Export project" packs the open project
// with every file its components need, "Import project" unpacks a package into a folder
// and opens its project there.
#include <memory>
#include <string>
#include <interfaces/tools.h>
#include "application.h"
#include "automation/dispcall.h"
#include "coretexts.h"
#include "dialogs/filedialog.h"
#include "format/printparam.h"
#include "objects/guarded.h"
#include "objects/paths.h"
#include "package/package.h"
#include "package/packwalks.h"
#include "windows/waitcursor.h"

namespace {
// Text numbers looked up through CoreTexts. The three filter texts (1415, 1422, 1431) are
// templates that take the extension as their one parameter, and 1606 takes a message and a path;
// the rest are used as they stand.
constexpr UINT kTextPackageFilter = 1415;
constexpr UINT kTextImportError = 1416;
constexpr UINT kTextCannotImport = 1417;
constexpr UINT kTextPackageOpenFilter = 1422;
constexpr UINT kTextProjectFilter = 1431;
constexpr UINT kTextExport = 1553;
constexpr UINT kTextImport = 1554;
constexpr UINT kTextJoin = 1606;

std::u16string Filter(UINT number, const WCHAR *extension) {
  CPrintParam params;
  params.AddString(extension);
  return CoreTexts().FormatString(number, params);
}

// The project path with "qvpackage" in place of its extension (the part after the last
// '.' of the file name), or appended after a dot when it has none.
std::u16string DefaultPackagePath(const std::u16string &project) {
  // A dot counts only when it lies after the last separator. "C:\work\sales.qvproject" gives
  // "C:\work\sales.qvpackage", but in "C:\a.b\sales" the dot at 4 precedes the separator at 6, so
  // the whole path is kept and becomes "C:\a.b\sales.qvpackage".
  size_t separator = project.find_last_of(u"\\/");
  size_t dot = project.rfind(u'.');
  bool hasExtension = dot != std::u16string::npos && (separator == std::u16string::npos || dot > separator);
  return (hasExtension ? project.substr(0, dot) : project) + u".qvpackage";
}

// Walks the node that the object answers, if any.
void WalkObject(IUnknown *object, INodeWalk *walk) {
  // QueryInterface hands over a reference of its own, given back right after the walk. A null
  // object or one without INode is skipped silently, so callers need not check first.
  INode *node = nullptr;
  if (object && SUCCEEDED(object->QueryInterface(IID_INode, reinterpret_cast<void **>(&node))) && node) {
    node->Walk(walk);
    node->Release();
  }
}

// A warning box, or without a user interface a line in the log.
void Warn(iApplication &app, HWND owner, const std::u16string &text) {
  // With neither a user interface nor a log the text is dropped.
  if (!app.NoUserInterface()) {
    MessageBoxW(owner, text.c_str(), CoreTexts().GetString(IDS_LOG_ERROR), MB_OK | MB_ICONWARNING);
  } else if (ILogFile *log = app.Log()) {
    log->Write(20, text.c_str(), static_cast<LONG>(text.size()));
  }
}
}  // namespace

// With a state object this only reports whether the command is available and its text; without one
// it runs the export. S_FALSE means cancelled or refused because of the collector's messages,
// E_FAIL that saving the project or writing the package failed.
HRESULT iApplication::ExportProject(HWND owner, ICommandState2 *state) {
  return Guarded([&]() -> HRESULT {
    bool available = ProjectHas(u"ProjectName") && ProjectFileExists();
    if (state) {
      state->Enable(available);
      state->SetText(CoreTexts().GetString(kTextExport));
      return S_OK;
    }
    if (!available) return E_NOTIMPL;
    // The package carries the project as it is now, findings included.
    if (!SaveProject(owner)) return E_FAIL;
    std::u16string projectPath = ProjectName();
    // Only a probe that the project can be walked at all; the reference goes back at once because
    // WalkObject queries again for itself.
    INode *projectNode = nullptr;
    IDispatch *projectObject = ProjectDispatch();
    if (!projectObject || FAILED(projectObject->QueryInterface(IID_INode, reinterpret_cast<void **>(&projectNode))) ||
        !projectNode)
      return S_FALSE;
    projectNode->Release();

    std::u16string packagePath = DefaultPackagePath(projectPath);
    CFileSave dialog(static_cast<IUnknown *>(connector));
    dialog.SetOwner(owner);
    dialog.SetInitialFolderFromProfile(u"Projects");
    // A package there already is proposed as it is; else its title in the project's folder.
    std::u16string initial = packagePath;
    // DefaultPackagePath always ends in ".qvpackage", so rfind finds that dot and the cut leaves,
    // for example, "C:\work\sales".
    if (!IsPlainFile(packagePath.c_str())) initial.resize(packagePath.rfind(u'.'));
    dialog.SetInitialPath(initial.c_str());
    std::u16string filter = Filter(kTextPackageFilter, u"qvpackage");
    dialog.SetFilter(filter.c_str());
    dialog.SetDefaultExtension(u"qvpackage");
    if (dialog.DoModal() != 1) return S_FALSE;
    std::u16string chosen = dialog.FileName();
    // The second filter entry selects bzip2; any other index stores the files unpacked.
    DWORD method = dialog.GetFilterIndex() == 2 ? CProjectPackage::kCompressed : CProjectPackage::kStored;

    auto wait = WaitIndicator();
    // Stays referenced until the Release at the end, so the branches below set hr instead of
    // returning early.
    auto *collector = new iWalkCollectFileNames;
    // Both walks feed the same collector, so files that only the error list's node refers to are
    // packed too.
    WalkObject(projectObject, collector);
    WalkObject(errorList, collector);
    std::u16string message;
    HRESULT hr = S_OK;
    // Any message from the collector stops the export before a package is begun, so nothing is
    // written at the chosen path.
    if (collector->GetMessage(message) != 0) {
      wait.reset();
      Warn(*this, owner, message);
      hr = S_FALSE;
    } else {
      CProjectPackage package;
      package.Create(chosen.c_str());
      package.AddFile(projectPath.c_str());
      // The buffer is reused for all names; size goes in as its capacity and comes back as the
      // needed length when it was too small.
      std::u16string name(516, u'\0');
      for (ULONG i = 0;; ++i) {
        ULONG size = static_cast<ULONG>(name.size());
        HRESULT got = collector->GetFileName(i, name.data(), &size);
        if (got == TYPE_E_BUFFERTOOSMALL) {
          name.assign(size, u'\0');
          // Repeats the same index with the larger buffer. At index 0 the unsigned value wraps to
          // its maximum and the loop's ++i brings it back to 0.
          --i;
          continue;
        }
        // Any answer other than S_OK ends the list, which is how the loop learns that there are no
        // more names.
        if (got != S_OK) break;
        package.AddFile(name.c_str());
      }
      if (!package.Write(method)) {
        package.GetMessage(message);
        // Ends the wait indicator before the warning, which may be a modal box.
        wait.reset();
        Warn(*this, owner, message);
        hr = E_FAIL;
      }
      package.Close();
    }
    collector->Release();
    return hr;
  });
}

// Only picks the package file; OpenPackage does the rest and its result is passed on.
HRESULT iApplication::ImportProject(HWND owner, ICommandState2 *state) {
  return Guarded([&]() -> HRESULT {
    bool available = ProjectHas(u"Load");
    if (state) {
      state->Enable(available);
      state->SetText(CoreTexts().GetString(kTextImport));
      return S_OK;
    }
    if (!available) return E_NOTIMPL;
    CFileOpen dialog(static_cast<IUnknown *>(connector));
    dialog.SetOwner(owner);
    std::u16string filter = Filter(kTextPackageOpenFilter, u"qvpackage");
    dialog.SetFilter(filter.c_str());
    dialog.SetDefaultExtension(u"qvpackage");
    if (dialog.DoModal() != 1) return S_FALSE;
    std::u16string path = dialog.GetSelectedFile(0);
    if (path.empty()) return S_FALSE;
    return OpenPackage(owner, path.c_str());
  });
}

// Order matters here: the package is opened, unpacked, its project loaded, and only then are file
// names corrected and the project saved. MapName's answers exist only after ExtractAll, and the
// package must stay alive until the correcting walk is over. A package that cannot be opened gives
// S_FALSE after the message, a failed unpacking E_FAIL.
HRESULT iApplication::OpenPackage(HWND owner, const WCHAR *path) {
  if (!path) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    CProjectPackage package;
    if (!package.Open(path)) {
      if (!noUI) {
        MessageBoxW(owner, CoreTexts().GetString(kTextCannotImport), CoreTexts().GetString(kTextImportError),
                    MB_OK | MB_ICONERROR);
      } else if (log) {
        CPrintParam params;
        // The log line carries the path as well, which the message box leaves out.
        params.AddString(CoreTexts().GetString(kTextCannotImport)).AddString(path);
        std::u16string line = CoreTexts().FormatString(kTextJoin, params);
        log->Write(10, line.c_str(), static_cast<LONG>(line.size()));
      }
      return S_FALSE;
    }
    // Without a ".qvproject" entry the first one is taken, since ExportProject adds the project
    // before any other file. This is the name as packed, and it later serves as the key for
    // MapName.
    std::u16string projectEntry = package.FindByExtension(u"qvproject");
    if (projectEntry.empty() && package.EntryCount()) projectEntry = package.EntryName(0);

    CFileSave dialog(static_cast<IUnknown *>(connector));
    dialog.SetOwner(owner);
    dialog.SetInitialFolderFromProfile(u"Documents");
    dialog.SetInitialPath(projectEntry.c_str());
    std::u16string filter = Filter(kTextProjectFilter, u"qvproject");
    dialog.SetFilter(filter.c_str());
    dialog.SetDefaultExtension(u"qvproject");
    if (dialog.DoModal() != 1) return S_FALSE;
    // Only the folder of the chosen path is used; a file name typed in the dialog has no effect,
    // because entries keep the file names they were packed with.
    std::u16string folder;
    dialog.GetFolder(folder);

    auto wait = WaitIndicator();
    if (!package.ExtractAll(folder.c_str())) {
      std::u16string message;
      package.GetMessage(message);
      wait.reset();
      // A failure may come without a reason, so the general text stands in for an empty message.
      if (message.empty()) message = CoreTexts().GetString(kTextCannotImport);
      Warn(*this, owner, message);
      return E_FAIL;
    }
    // The unpacked project loads without a check; a cancelled ask-save or a failed load
    // leaves the open project as it was and saves nothing.
    if (LoadProject(owner, package.MapName(projectEntry.c_str()), true, true) != S_OK) return S_FALSE;
    // Created after the load so that ProjectDispatch answers the newly loaded project, not the one
    // that was open before.
    auto *correct = new iWalkCorrectFileNames(&package);
    WalkObject(ProjectDispatch(), correct);
    WalkObject(errorList, correct);
    // The walker is reference counted and could outlive this call, while the package is a local;
    // dropping the pointer first keeps it from dangling.
    correct->SetPackage(nullptr);
    correct->Release();
    // Saves after both walks, so the corrected names go into the unpacked project file.
    SaveProject(owner);
    return S_OK;
  });
}
