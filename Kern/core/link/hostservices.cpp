// The application's services for the editor and plug-ins: the project's documents, the
// recent projects, opening a document with the best import filter, one plug-in over the
// whole project, and the segment filters of the current run.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <interfaces/checkrun.h>
#include <interfaces/errorlist.h>
#include <interfaces/frame.h>
#include <interfaces/importfilter.h>
#include <interfaces/profile.h>
#include "application.h"
#include "automation/dispcall.h"
#include "errlist.h"
#include "objects/guarded.h"
#include "processfiles.h"
#include "project/projsettings.h"
#include "project/title.h"
#include "walks.h"

namespace {
// Serves the editor and plug-ins from the application object: project texts come through named
// calls on the project's dispatch object, recent files from a list that is loaded on first use,
// and imports through a check driver made for the one call. GetFilterChain and the two segment
// tests use the driver of the current run instead, and each has a fixed answer for the time when
// there is none. Profiles taken from NewProfile are released before the call ends. Output pointers
// are checked before the guarded work starts.
constexpr DWORD kOptAllowMacros = 0x2000;
constexpr DWORD kFlagActive = 0x1, kFlagReference = 0x2;
constexpr HRESULT kInvalidIndex = 1413;  // the bare system error number for a bad index

// A missing profile and any answer other than S_OK both read as 0, so IsAllowed sees an unreadable
// option word as one with no option set.
DWORD ProfileValue(IProfileW *profile, DWORD id) {
  DWORD value = 0;
  if (!profile || profile->GetValue(id, &value, 4) != S_OK) value = 0;
  return value;
}

// At most *length characters of the text, terminated when there is room; *length becomes
// the number copied.
void CopyOut(const std::u16string &text, WCHAR *buffer, ULONG *length) {
  // The capacity comes in through *length, so it must be set before each call. With room for 8, a
  // text of 5 is copied, closed at index 5 and reported as 5; with room for 4 only 4 characters
  // arrive and no closing zero, so the reader must go by *length.
  ULONG n = static_cast<ULONG>(std::min<size_t>(text.size(), *length));
  std::memcpy(buffer, text.data(), n * sizeof(WCHAR));
  if (n < *length) buffer[n] = 0;
  *length = n;
}

// A temporary check driver with every active import filter of the plug-in collection.
std::vector<IUnknown *> ImportFiltersFor(CProcessFiles &driver, IUnknown *plugIns) {
  std::vector<IUnknown *> filters = PlugInsAnswering(plugIns, IID_IImportFilter);
  // The cast takes each element for an IImportFilter pointer as it stands, so the list must hold
  // what a query for that interface gave. Returning the vector moves it or builds it in place,
  // which keeps the array at the address given to the driver.
  driver.SetImportFilters(reinterpret_cast<IImportFilter *const *>(filters.data()), static_cast<ULONG>(filters.size()));
  return filters;
}
}  // namespace

// ---- the project's documents ----

HRESULT iApplication::CopyProjectText(const WCHAR *member, LONG index, WCHAR *buffer, ULONG *length,
                                      std::u16string *path) {
  if (!buffer || !length) return E_POINTER;
  INT count = 0;
  {
    // Without an argument ImportFiles gives the number of documents, with an index it gives one
    // path. The inner block ends this call object before the next one is made.
    CDispCall call(ProjectDispatch(), u"ImportFiles");
    if (!call.IsValid() || FAILED(call.CallInt(&count))) return E_FAIL;
  }
  // The count of ImportFiles bounds the index for every member asked here, FilePair too: with 3
  // documents only 0 to 2 pass.
  if (index < 0 || index >= count) return E_INVALIDARG;
  CDispCall call(ProjectDispatch(), member);
  if (!call.IsValid()) return E_INVALIDARG;
  call.AddInt(index);
  String text;
  if (FAILED(call.CallString(text))) return E_INVALIDARG;
  std::u16string value(text.Text());
  CopyOut(value, buffer, length);
  // The full text goes to path even when the caller's buffer took only a part of it.
  if (path) *path = value;
  return S_OK;
}

// The path is delivered for S_FALSE as well; the result only tells an active document from the
// others. Flags 1 give S_OK, while 3 (active and reference) and 0 give S_FALSE.
HRESULT iApplication::GetImportFile(LONG index, WCHAR *buffer, ULONG *length) {
  return Guarded([&]() -> HRESULT {
    std::u16string path;
    HRESULT hr = CopyProjectText(u"ImportFiles", index, buffer, length, &path);
    if (hr != S_OK) return hr;
    INT flags = 1;
    CDispCall call(ProjectDispatch(), u"ImportFlags");
    if (call.IsValid()) {
      // The flags are asked for with the full path, not with the caller's buffer, which may be cut
      // short or lack its closing zero.
      call.AddString(path.c_str());
      // A project that cannot tell the flags leaves the document active.
      if (FAILED(call.CallInt(&flags))) flags = 1;
    }
    return (flags & kFlagActive) && !(flags & kFlagReference) ? S_OK : S_FALSE;
  });
}

HRESULT iApplication::GetFilePair(LONG index, WCHAR *buffer, ULONG *length) {
  return Guarded([&] { return CopyProjectText(u"FilePair", index, buffer, length, nullptr); });
}

HRESULT iApplication::IsAllowed(LONG right) {
  return Guarded([&] {
    IProfileW *profile = NewProfile();
    DWORD mode = ProfileValue(profile, QVPROF_USERMODE);
    DWORD options = ProfileValue(profile, QVPROF_APPOPTIONS);
    if (profile) profile->Release();
    if (!(options & kOptAllowMacros)) return S_FALSE;
    // The conditional covers the whole test: right 0 needs no more than the macro option, any
    // other right also needs a user mode from 4 to 99. In mode 3, right 0 is allowed and right 1
    // is not.
    return right == 0 || (mode >= 4 && mode <= 99) ? S_OK : S_FALSE;
  });
}

// Kind 1 closes the editor, kind 2 hands the host a window and kind 3 takes it away again. The
// answer is E_NOTIMPL in each case, so a caller cannot read from it whether anything was done.
HRESULT iApplication::Notify(LONG kind, IUnknown *value) {
  Guarded([&] {
    if (kind == 1) {
      CloseEditor();
      UpdateCommandStates();
    } else if (kind == 2 || kind == 3) {
      IFrameHostWindow *chain = nullptr;
      if (host && SUCCEEDED(host->QueryInterface(IID_IFrameHostWindow, reinterpret_cast<void **>(&chain))) && chain) {
        chain->SetHostWindow(kind == 2 ? value : nullptr);
        chain->Release();
      }
    }
    return S_OK;
  });
  return E_NOTIMPL;
}

// ---- the recent projects ----

HRESULT iApplication::GetCount(LONG *count) {
  if (!count) return E_POINTER;
  return Guarded([&] {
    // The list is read from the profile once; later calls find the loaded flag and need no
    // profile.
    if (!(recent.Flags() & RecentFiles::kLoaded)) {
      IProfileW *profile = NewProfile();
      recent.Load(profile);
      if (profile) profile->Release();
    }
    *count = static_cast<LONG>(recent.Count());
    return S_OK;
  });
}

HRESULT iApplication::GetItem(LONG index, IMalloc *allocator, WCHAR **path, WCHAR **title, WCHAR **again) {
  if (!allocator || !path) return E_POINTER;
  // Every output stays null unless the item is given.
  *path = nullptr;
  if (title) *title = nullptr;
  if (again) *again = nullptr;
  return Guarded([&]() -> HRESULT {
    // Asking for the count also loads the list, so GetItem works without an earlier GetCount. If
    // that fails, count stays 0 and every index is refused.
    LONG count = 0;
    GetCount(&count);
    if (index < 0 || index >= count) return kInvalidIndex;
    std::u16string file = recent.GetAt(static_cast<UINT>(index));
    IProfileW *profile = NewProfile();
    std::u16string shown = GetDisplayTitle(file.c_str(), profile);
    if (profile) profile->Release();
    // Path and title share one allocation, each with its closing zero. A path of 10 units and a
    // title of 4 take 16 units, and the title starts at unit 11. The caller therefore frees only
    // *path; title and again point into the same block.
    size_t units = file.size() + 1 + shown.size() + 1;
    auto *block = static_cast<WCHAR *>(allocator->Alloc(units * sizeof(WCHAR)));
    if (!block) return E_OUTOFMEMORY;
    std::memcpy(block, file.c_str(), (file.size() + 1) * sizeof(WCHAR));
    WCHAR *second = block + file.size() + 1;
    std::memcpy(second, shown.c_str(), (shown.size() + 1) * sizeof(WCHAR));
    *path = block;
    if (title) *title = second;
    if (again) *again = block;
    return S_OK;
  });
}

// ---- import filters and runs of one plug-in ----

HRESULT iApplication::OpenImport(const WCHAR *sourcePath, const WCHAR *targetPath, IImportFilter **filter) {
  if (!filter) return E_POINTER;
  *filter = nullptr;
  return Guarded([&] {
    CProcessFiles opener;
    std::vector<IUnknown *> filters = ImportFiltersFor(opener, plugIns);
    HRESULT hr = opener.OpenImportFilter(sourcePath, targetPath, 0, 0, nullptr, filter, nullptr);
    // The filters are released only after the opener has made its choice, since it works with
    // their pointers until then.
    ReleaseAll(filters);
    return hr;
  });
}

HRESULT iApplication::ProcessProject(IUnknown *plugIn) {
  if (!plugIn) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    IProcessSegments *check = nullptr;
    if (FAILED(plugIn->QueryInterface(IID_IProcessSegments, reinterpret_cast<void **>(&check))) || !check)
      return E_NOINTERFACE;
    CProcessFiles run;
    std::vector<IUnknown *> filters = ImportFiltersFor(run, plugIns);
    // The driver gets the address of a local pointer, so the plug-in list is emptied again before
    // check is released below.
    run.SetCheckPlugins(&check, 1);
    // A list of its own: the findings of this run reach only the plug-in's own state.
    IUnknown *list = nullptr;
    ERRORLIST_CREATE create{1, 1};
    if (FAILED(CreateErrorList(nullptr, &create, IID_IUnknown, reinterpret_cast<void **>(&list)))) list = nullptr;
    IHostDepends *dependent = nullptr;
    if (list && SUCCEEDED(list->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&dependent)))) {
      dependent->SetHost(connector);
      dependent->Release();
    }
    IErrorList *errors = nullptr;
    if (list) list->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&errors));
    // Without an error list or an open project nothing runs, yet the clean-up still happens and
    // the answer is S_OK.
    if (errors && project) {
      run.SetFlags(noUI ? static_cast<DWORD>(CProcessFiles::kNoUserInterface) : 0u);
      run.StartProgress(nullptr, FALSE, nullptr);
      run.Run(project->AsDispatch(), errors, FALSE);
      run.StopProgress();
    }
    if (errors) errors->Release();
    // The host is taken out before the last release here, so a list that something else still
    // holds no longer points to the connector.
    if (list && SUCCEEDED(list->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&dependent)))) {
      dependent->SetHost(nullptr);
      dependent->Release();
    }
    if (list) list->Release();
    run.SetCheckPlugins(nullptr, 0);
    check->Release();
    ReleaseAll(filters);
    return S_OK;
  });
}

HRESULT iApplication::GetFilterChain(IUnknown *filter, IImportFilter **chain) {
  if (!chain) return E_POINTER;
  *chain = nullptr;
  if (!driver) return E_FAIL;
  return Guarded([&] { return driver->BuildFilterChain(filter, chain); });
}

// ---- the segment filters of the current run (also from the check worker) ----

HRESULT iApplication::SkipSegment(SEGMENT_PROPERTIES *properties, SEGMENT_DATA *data) {
  if (!properties || !data) return E_POINTER;
  // With no current run the answer is S_OK, the same as for a segment that TestSegment accepts;
  // S_FALSE needs a driver that said no.
  if (!driver) return S_OK;
  return Guarded([&] { return driver->TestSegment(properties, data) ? S_OK : S_FALSE; });
}

HRESULT iApplication::SkipSegmentRecord(SEGMENT_DATA *data) {
  if (!data) return E_POINTER;
  if (!driver) return S_OK;
  return Guarded([&] { return driver->TestSegmentData(data) ? S_OK : S_FALSE; });
}

HRESULT iApplication::SetRunPlugins(IProcessSegments **, DWORD) { return E_NOTIMPL; }
