// The TTX filter's side of the editor link: the size warning, the working copy with the
// error list's corrections, finding the DTD settings file, the prepared assignment
// (IImportFilterPrefetch), the settings files a package carries (IPreparePack) and
// the script member CleanFile.
#include <cstring>
#include <win32/dialog.h>
#include <win32/file.h>
#include <win32/user.h>
#include "dialogs/filedialog.h"
#include "format/printparam.h"
#include "lang/multilang.h"
#include "objects/profile.h"
#include "streams/safesave.h"
#include "streams/streamfile.h"
#include "ttxplugin.h"

namespace {
bool IsFile(const std::u16string &path) {
  DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The file of the settings path's name in the document's folder.
std::u16string BesideDocument(const WCHAR *document, const std::u16string &settings) {
  std::u16string folder = FolderOfPath(document), name = FileOfPath(settings.c_str());
  if (name.empty()) return {};
  std::u16string path = folder;
  if (!folder.empty()) path += std::u16string(document).find(u'/') != std::u16string::npos ? u'/' : u'\\';
  return path + name;
}
}  // namespace

int iQVTTXPlugIn::SizeWarning(const WCHAR *path) {
  if (!path || !*path) return 0;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return 0;
  if (warnSize == 0) return 1;
  uint64_t bytes = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  uint64_t megabytes = bytes / 1048576;
  if (warnSize > 0 && megabytes < static_cast<uint64_t>(warnSize)) return 1;
  CPrintParam parameters;
  parameters.AddString(path).AddUInt(static_cast<ULONG>(megabytes));
  std::u16string text = texts->FormatString(1007, parameters), caption = texts->GetString(1008);
  return MessageBoxW(GetActiveWindow(), text.c_str(), caption.c_str(), MB_ICONERROR | MB_YESNO) == IDYES ? 1 : 0;
}

void iQVTTXPlugIn::WriteCorrections(IQVXmlDocument *copy) {
  IErrorListReport *report = nullptr;
  if (FAILED(QueryHostInterface(IID_IErrorListReport, reinterpret_cast<void **>(&report))) || !report) return;
  std::vector<IQVXmlNode *> copyUnits, copySources, copyTargets;
  std::vector<TAGEDPOS> sourceAt, targetAt;
  std::vector<MISSINGSEG> missing;
  IQVXmlNode *root = nullptr;
  if (SUCCEEDED(copy->GetRoot(&root)) && root) {
    auto *walker = new CWalkBuildArray(&pool);
    root->Walk(walker);
    walker->TakeArrays(copyUnits, copySources, copyTargets, sourceAt, targetAt, missing);
    walker->Release();
    root->Release();
  }
  auto *replace = new CWalkReplace;
  for (ULONG i = 0;; ++i) {
    REPLACEMENT record{};
    record.size = sizeof(REPLACEMENT);
    record.sourceFile = SourcePath() ? SourcePath() : u"";
    record.targetFile = TargetPath() ? TargetPath() : u"";
    if (report->GetReplacement(i, &record) != S_OK) break;
    if (record.segment < 0 || record.key1 < 0 || record.key2 < record.key1) continue;
    const auto index = static_cast<size_t>(record.segment);
    const std::vector<IQVXmlNode *> *side = record.kind == 1 ? &copySources : record.kind == 2 ? &copyTargets : nullptr;
    if (!side || index >= side->size() || !(*side)[index]) continue;
    replace->Replace((*side)[index], static_cast<ULONG>(record.key1), static_cast<ULONG>(record.key2), record.text);
  }
  replace->Release();
  report->Release();
  for (auto *nodes : {&copyUnits, &copySources, &copyTargets})
    for (IQVXmlNode *&node : *nodes) ReleaseAndNull(node);
}

std::u16string iQVTTXPlugIn::WorkingCopyFor(const WCHAR *path) {
  std::u16string open = path ? path : u"";
  if (workingCopy.IsCopyOf(path) && IsFile(workingCopy.CopyPath())) {
    open = workingCopy.CopyPath();
  } else if (document && workingCopy.MakeCopyName(path)) {
    workingCopy.SetDeleteOnReset(false);
    IQVXmlDocument *copy = nullptr;
    auto *file = new iStreamFile(nullptr, false);
    if (file->Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) == 0 && SUCCEEDED(NewDocument(&copy)) &&
        copy->Load(file, kTtxLoadOptions) == S_OK) {
      WriteCorrections(copy);
      // Only a completely written copy is handed on; otherwise the document itself is.
      if (SaveXmlDocumentToFile(copy, workingCopy.CopyPath()) == S_OK) open = workingCopy.CopyPath();
    }
    file->Release();
    if (copy) copy->Release();
  }
  workingCopy.RecordCopyState();
  return open;
}

bool iQVTTXPlugIn::FindSettingsFile(const WCHAR *path, std::u16string &settings) {
  settings.clear();
  std::u16string ini;
  LONG state = dtdList.Lookup(path, nullptr, ini);
  if (state == CDTDList::kAssigned && IsFile(ini)) {
    settings = ini;
    return true;
  }
  if (state == CDTDList::kDeclined) return false;
  std::u16string named;
  if (path && resultPage->Document() == path) named = UserSetting(u"SettingsPath");
  if (!named.empty()) {
    if (dtdList.Lookup(path, named.c_str(), ini) == 0) ini = named;
    if (IsFile(ini)) {
      dtdList.Assign(path, named.c_str(), ini.c_str(), CDTDList::kAssigned);
      settings = ini;
      return true;
    }
    std::u16string beside = BesideDocument(path, named);
    if (IsFile(beside)) {
      dtdList.Assign(path, named.c_str(), beside.c_str(), CDTDList::kAssigned);
      settings = beside;
      return true;
    }
  }
  // Recorded as declined first: the user is asked only for a new row at the head of the
  // list, so a document is never asked about twice.
  bool inserted = false;
  int row = dtdList.Assign(path, named.c_str(), u"", CDTDList::kDeclined, &inserted);
  if (!inserted || row != 0) return false;
  const std::u16string folder = path && *path ? FolderOfPath(path) : std::u16string();
  const std::u16string initialName = named.empty() ? std::u16string() : FileOfPath(named.c_str());
  std::u16string chosen;
  if (!AskSettingsFile(folder.c_str(), initialName.c_str(), &chosen)) return false;
  bool exists = IsFile(chosen);
  dtdList.Assign(path, named.c_str(), chosen.c_str(), exists ? CDTDList::kAssigned : CDTDList::kMissing);
  settings = chosen;
  return exists;
}

bool iQVTTXPlugIn::SegmentPosition(ULONG index, ULONG offset, LONG *line, LONG *column) const {
  if (index < Units()) {
    *line = sourceKeys[index].line;
    *column = sourceKeys[index].column + static_cast<LONG>(offset);
    return true;
  }
  const MISSINGSEG *segment = Extra(index);
  if (!segment) return false;
  *line = segment->line;
  *column = segment->column + static_cast<LONG>(offset);
  return true;
}

// ---- IImportFilterPrefetch ----

HRESULT iQVTTXPlugIn::Prefetch(DWORD flags, const WCHAR *path) {
  if ((flags & 3) != 1) return E_INVALIDARG;
  if (!(flags & 4)) return S_FALSE;
  return Guard([&]() -> HRESULT {
    if (OpenDocument(path) != S_OK) return S_FALSE;
    std::u16string named = UserSetting(u"SettingsPath");
    if (named.empty()) return S_OK;
    std::u16string ini;
    if (dtdList.Lookup(path, named.c_str(), ini) != 0) return S_OK;
    std::u16string beside = BesideDocument(path, named);
    bool exists = IsFile(beside);
    dtdList.Assign(path, named.c_str(), exists ? beside.c_str() : u"", exists ? CDTDList::kAssigned : CDTDList::kMissing);
    return S_OK;
  });
}

// ---- IPreparePack ----

HRESULT iQVTTXPlugIn::Begin(int) { return S_OK; }

HRESULT iQVTTXPlugIn::GetFileName(ULONG index, WCHAR *buffer, ULONG *size) {
  if (!buffer || !size) return E_POINTER;
  const WCHAR *ini = index < static_cast<ULONG>(dtdList.Count()) ? dtdList.GetIni(static_cast<int>(index)) : nullptr;
  if (!ini || !*ini) return E_INVALIDARG;
  ULONG length = static_cast<ULONG>(WcsLen(ini));
  if (*size == 0) {
    *size = length + 1;
    return TYPE_E_BUFFERTOOSMALL;
  }
  ULONG copied = length < *size ? length : *size - 1;
  std::memcpy(buffer, ini, copied * sizeof(WCHAR));
  buffer[copied] = 0;
  if (copied < length) {
    *size = length + 1;
    return TYPE_E_BUFFERTOOSMALL;
  }
  *size = length;
  return S_OK;
}

HRESULT iQVTTXPlugIn::SetFileName(ULONG index, const WCHAR *path) {
  if (!path) return E_POINTER;
  return dtdList.SetIniQuiet(static_cast<int>(index < 0x7FFFFFFF ? index : 0x7FFFFFFF), path) ? S_OK : E_INVALIDARG;
}

// ---- script member ----

HRESULT iQVTTXPlugIn::MemberCleanFile(WORD, DISPPARAMS *, VARIANT *) {
  const WCHAR *copy = workingCopy.CopyPath();
  if (copy[0] && IsFile(copy))
    resultPage->FinishLink();
  else if (SourcePath())
    WorkingCopyFor(SourcePath());
  return S_OK;
}
