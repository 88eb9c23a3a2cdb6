// The report run behind the application's member "CreateReport" and the menu's "Generate
// report...": every ticked report plug-in (or the one asked for by class) writes its file,
// named by the caller, chosen in a save dialog or left to the plug-in itself.
#include "report.h"

#include <new>
#include <interfaces/proppage.h>
#include <win32/wstring.h>
#include "application.h"
#include "automation/dispargs.h"
#include "coretexts.h"
#include "errlist.h"
#include "dialogs/filedialog.h"
#include "objects/guarded.h"
#include "streams/safesave.h"
#include "windows/waitcursor.h"
#include "objects/ask.h"

namespace {
constexpr ULONG kNameRoom = 516;
constexpr ULONG kFallbackRoom = 2048;
constexpr UINT kAllFilesText = 1349;
constexpr UINT kSaveReportTitle = 1350;

// A text the plug-in fills; empty unless it answered S_OK.
std::u16string AskText(HRESULT (IReport::*get)(WCHAR *, ULONG *), IReport *report, ULONG room, HRESULT *answer) {
  std::u16string text(room, u'\0');
  ULONG size = room;
  HRESULT hr = (report->*get)(text.data(), &size);
  if (answer) *answer = hr;
  if (FAILED(hr)) return {};
  text.resize(wcsnlen(text.c_str(), room));
  return text;
}

// The project path without its extension: what the save dialog proposes. A path whose last
// part has no dot proposes nothing.
std::u16string DialogName(const std::u16string &project) {
  size_t dot = project.rfind(u'.');
  size_t separator = project.find_last_of(u"\\/");
  if (dot == std::u16string::npos || (separator != std::u16string::npos && dot < separator)) return {};
  return project.substr(0, dot);
}

struct StreamWrite {
  IReport *report;
  IUnknown *application;
  HRESULT written = E_FAIL;  // the plug-in's answer
  bool asked = false;
};

// Fills the temporary file of a safe save; anything but S_OK from the plug-in keeps the old file.
HRESULT WriteThroughStream(ISequentialStream *sequential, void *data) {
  auto *write = static_cast<StreamWrite *>(data);
  IStream *stream = Ask<IStream>(sequential, IID_IStream);
  if (!stream) return E_FAIL;
  write->asked = true;
  write->written = Guarded([&] { return write->report->WriteReport(write->application, stream); });
  stream->Release();
  if (write->written == S_OK) return S_OK;
  return FAILED(write->written) ? write->written : E_FAIL;
}
}  // namespace

// ---- CWalkFindReport ----

CWalkFindReport::CWalkFindReport(const WCHAR *clsidText) {
  if (clsidText && *clsidText && clsidText[0] == u'{' && SUCCEEDED(CLSIDFromString(clsidText, &clsid)))
    byClass = true;
  else
    clsid = CLSID{};
}

CWalkFindReport::~CWalkFindReport() {
  for (IReport *report : reports) report->Release();
}

HRESULT CWalkFindReport::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_INodeWalk)) {
    *ppv = static_cast<INodeWalk *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT CWalkFindReport::Enter(INode *node) {
  IReport *report = Ask<IReport>(node, IID_IReport);
  if (!report) return S_OK;
  bool take = false;
  if (byClass) {
    if (IPersist *persist = Ask<IPersist>(node, IID_IPersist)) {
      CLSID own{};
      take = SUCCEEDED(persist->GetClassID(&own)) && IsEqualGuid(own, clsid);
      persist->Release();
    }
  } else if (IOptionalElement *element = Ask<IOptionalElement>(node, IID_IOptionalElement)) {
    take = element->IsAvailable() == S_OK && element->IsChecked() != S_FALSE;
    element->Release();
  } else {
    take = true;
  }
  try {
    if (take) reports.push_back(report);
  } catch (...) {
    take = false;
  }
  if (!take) report->Release();
  return S_OK;
}

std::u16string WithReportExtension(const std::u16string &name, const std::u16string &extension) {
  if (extension.empty()) return name;
  if (name.size() >= extension.size() &&
      _wcsicmp(name.c_str() + (name.size() - extension.size()), extension.c_str()) == 0)
    return name;
  return extension[0] == u'.' ? name + extension : name + u"." + extension;
}

// ---- the application's side ----

bool iApplication::HasReport() {
  INode *root = Ask<INode>(plugIns, IID_INode);
  if (!root) return false;
  CWalkFindReport *walker = new (std::nothrow) CWalkFindReport(nullptr);
  bool found = walker && root->Walk(walker) == S_OK && !walker->Reports().empty();
  if (walker) walker->Release();
  root->Release();
  return found;
}

HRESULT iApplication::GenerateReport() {
  auto wait = WaitIndicator();
  VARIANT result;
  VariantInit(&result);
  HRESULT hr = RunReports(nullptr, &result);
  VariantClear(&result);
  return hr;
}

bool iApplication::AskReportPath(HWND owner, IReport *report, const std::u16string &proposed, std::u16string &path) {
  CFileSave dialog(static_cast<IUnknown *>(connector));
  dialog.SetOwner(owner);
  dialog.SetInitialPath(proposed.c_str());
  dialog.SetTitle(TranslateAppText(CoreTexts().GetString(kSaveReportTitle, u"Save report")).c_str());
  HRESULT answer = E_FAIL;
  std::u16string extension = AskText(&IReport::GetFileExtension, report, kNameRoom, &answer);
  if (SUCCEEDED(answer) && !extension.empty()) {
    // The dialog's patterns take the extension without its dot.
    if (extension[0] == u'.') extension.erase(0, 1);
    WCHAR filter[3 * kNameRoom + 64];
    swprintf(filter, sizeof(filter) / sizeof(filter[0]), u"%s - %s|*.%s|", extension.c_str(),
             TranslateAppText(u"Dateien").c_str(), extension.c_str());
    dialog.SetFilter(filter);
    dialog.SetDefaultExtension(extension.c_str());
  } else {
    std::u16string filter = TranslateAppText(CoreTexts().GetString(kAllFilesText, u"All files")) + u"|*.*|";
    dialog.SetFilter(filter.c_str());
  }
  if (dialog.DoModal() != 1) return false;
  path = dialog.FileName();
  return !path.empty();
}

HRESULT iApplication::RunReports(DISPPARAMS *params, VARIANT *result) {
  String argument;
  std::u16string requested;
  if (SUCCEEDED(GetDispArgText(0, params, argument, u""))) requested = argument.Text();
  // Without a user interface (a script's NoUI) no dialog may wait for an answer.
  bool silent = GetDispArgInt(1, params, 0) != 0 || noUI;
  std::u16string clsidText;
  if (SUCCEEDED(GetDispArgText(2, params, argument, u""))) clsidText = argument.Text();

  HWND owner = nullptr;
  IWindow *window = nullptr;
  if (SUCCEEDED(QueryHostInterface(IID_IWindow, reinterpret_cast<void **>(&window))) && window) {
    window->GetWindow(&owner);
    window->Release();
    progressAllowed = true;  // the plug-ins may show a progress window over it
  }
  // The findings of the last run join the list before the reports read it: only the table
  // view commits them otherwise, and a run without a user interface has none.
  if (!IsRunning())
    if (iErrorList *list = ErrorListOf(errorList)) list->Commit();
  std::u16string output;
  INode *root = Ask<INode>(plugIns, IID_INode);
  CWalkFindReport *walker = root ? new (std::nothrow) CWalkFindReport(clsidText.c_str()) : nullptr;
  if (walker && root->Walk(walker) == S_OK) {
    std::u16string project = ProjectName();
    std::u16string proposed = DialogName(project);
    IUnknown *self = static_cast<IDispatchEx *>(this);
    for (IReport *report : walker->Reports()) {
      Guarded([&] {
        RunOneReport(report, self, owner, requested, silent, project, proposed, output);
        return S_OK;
      });
    }
  }
  if (walker) walker->Release();
  if (root) root->Release();
  progressAllowed = false;
  return VariantSetString(result, output.c_str());
}

void iApplication::RunOneReport(IReport *report, IUnknown *self, HWND owner, const std::u16string &requested,
                                bool silent, const std::u16string &project, const std::u16string &proposed,
                                std::u16string &output) {
  // The common report settings write no file.
  if (IUnknown *common = Ask<IUnknown>(report, IID_ICommonReportExchange)) {
    common->Release();
    return;
  }
  // A plug-in that names its files itself from the requested name.
  if (!requested.empty()) {
    if (IReport2 *extended = Ask<IReport2>(report, IID_IReport2)) {
      HRESULT hr = extended->CreateReportEx(self, silent ? static_cast<DWORD>(REPORT_SILENT) : 0u, project.c_str(), requested.c_str());
      if (hr == S_OK) {
        if (!silent) extended->ShowReport(S_OK, u"");
        HRESULT answer = E_FAIL;
        std::u16string named = AskText(&IReport::GetOutputFile, report, kNameRoom, &answer);
        if (answer == S_OK) output = named;
      }
      extended->Release();
      return;
    }
  }
  // No usable name: the plug-in's own way first.
  if (requested.size() < 2 && report->CreateReport(self, project.c_str()) == S_OK) {
    if (!silent) report->ShowReport(S_OK, u"");
    HRESULT answer = E_FAIL;
    std::u16string named = AskText(&IReport::GetOutputFile, report, kNameRoom, &answer);
    if (answer == S_OK) output = named;
    return;
  }
  output.clear();
  if (!requested.empty()) {
    HRESULT answer = E_FAIL;
    std::u16string extension = AskText(&IReport::GetFileExtension, report, kNameRoom, &answer);
    output = SUCCEEDED(answer) ? WithReportExtension(requested, extension) : requested;
  } else if (!silent) {
    if (!AskReportPath(owner, report, proposed, output)) return;
  }
  if (output.empty()) return;

  // Written under a temporary name and moved over the file only when the plug-in wrote it all.
  StreamWrite write{report, self};
  HRESULT saved = SaveFileSafely(output.c_str(), WriteThroughStream, &write);
  // The plug-in's failure as it answered it; a file that could not be had or kept as E_FAIL.
  HRESULT hr = write.asked && write.written != S_OK ? write.written : (saved == S_OK ? S_OK : E_FAIL);
  if (!silent) report->ShowReport(hr, output.c_str());
  if (hr == S_OK) return;

  hr = report->CreateReport(self, project.c_str());
  if (hr == S_OK) {
    HRESULT answer = E_FAIL;
    std::u16string named = AskText(&IReport::GetOutputFile, report, kFallbackRoom, &answer);
    output = answer == S_OK ? named : std::u16string();
  } else {
    // Nothing was written: no file name is handed back.
    output.clear();
  }
  if (!silent) report->ShowReport(hr, u"");
}
