// Saving the document: every output file of a filter written into a temporary file beside
// it after its backup, then put in the file's place through the platform's durable save.
#include "document/docsave.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>
#include <win32/dialog.h>
#include <win32/error.h>
#include <win32/file.h>
#include <win32/message.h>
#include "document/document.h"
#include "streams/streamfile.h"
#include "objects/ask.h"

// ---- names ----

void SplitSavePath(const std::u16string &path, std::u16string *folder, std::u16string *name) {
  const size_t cut = path.find_last_of(u"\\/");
  if (cut == std::u16string::npos) {
    folder->clear();
    *name = path;
    return;
  }
  *folder = path.substr(0, cut);
  *name = path.substr(cut + 1);
}

std::u16string TemporaryPathOf(const std::u16string &path) {
  const size_t cut = path.find_last_of(u"\\/");
  if (cut == std::u16string::npos) return u"~" + path + u".tmp";
  return path.substr(0, cut + 1) + u"~" + path.substr(cut + 1) + u".tmp";
}

std::u16string BackupFolderOf(const std::u16string &path) {
  std::u16string folder, name;
  SplitSavePath(path, &folder, &name);
  // A bare name keeps its backups beside it in the current folder, not in the root.
  if (path.find_last_of(u"\\/") == std::u16string::npos) return u"backup." + name;
  return folder + u"/backup." + name;
}

std::u16string BackupFileOf(const std::u16string &folder, const std::u16string &name, const SYSTEMTIME &time) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04i%02i%02i-%02i%02i%02i", time.wYear, time.wMonth, time.wDay, time.wHour,
                time.wMinute, time.wSecond);
  std::u16string text = folder + u"/";
  for (const char *c = stamp; *c; ++c) text.push_back(static_cast<char16_t>(*c));
  return text + u" " + name;
}

// ---- backups ----

namespace {

// The user learns of a backup that could not be made: the file, the backup and why.
void TellBackupFailed(const std::u16string &path, const std::u16string &backup, DWORD error) {
  WCHAR reason[257] = {};
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                 MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reason, 256, nullptr);
  std::u16string text = path + u"\r\n" + backup + u"\r\n" + reason;
  MessageBoxW(nullptr, text.c_str(), u"Backup failed", MB_OK | MB_ICONERROR);
}

}  // namespace

HRESULT iDocument::BackupFile(const WCHAR *path, DWORD *flags, const std::u16string &folder) {
  if (!path || !*path) return E_INVALIDARG;
  std::u16string backup;
  DWORD error = ERROR_SUCCESS;
  try {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    std::u16string unused, name;
    SplitSavePath(path, &unused, &name);
    backup = BackupFileOf(folder, name, now);
    // Long names need no "\\?\" prefix here: the platform's paths have no length limit.
    if (CopyFileW(path, backup.c_str(), TRUE)) {
      if (flags) *flags |= DOCFILE_BACKEDUP;
      return S_OK;
    }
    error = GetLastError();
    TellBackupFailed(path, backup, error);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return E_FAIL;
}

HRESULT iDocument::MakeBackup(const WCHAR *path, DWORD *flags, std::u16string &folder) {
  folder.clear();
  if (!MakesBackups() || (flags && (*flags & DOCFILE_BACKEDUP))) return S_OK;
  if (!path || !*path) return E_INVALIDARG;
  try {
    folder = BackupFolderOf(path);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  CreateDirectoryW(folder.c_str(), nullptr);  // an existing folder is fine
  return BackupFile(path, flags, folder);
}

void iDocument::BackupDependentFiles(IUnknown *filter, const std::u16string &folder) {
  if (!MakesBackups() || folder.empty()) return;
  IDependentFiles *dependents = Ask<IDependentFiles>(filter, IID_IDependentFiles);
  if (!dependents) return;
  // A filter names a handful of side files; the bound keeps a filter that never ends short.
  for (ULONG index = 0; index < 64; ++index) {
    WCHAR *path = nullptr;
    ULONG length = 0;
    HRESULT hr = dependents->GetDependentFiles(index, allocator, &path, &length);
    if (hr == S_OK && path) {
      DWORD own = 0;
      BackupFile(path, &own, folder);
    }
    if (path) allocator->Free(path);
    if (FAILED(hr)) break;
  }
  dependents->Release();
}

// ---- saving ----

namespace {

// One output file of a save.
struct SAVE_ENTRY {
  UINT file = 0;
  IUnknown *filter = nullptr;  // the file's filter (its reference is the document's)
  iStreamFile *stream = nullptr;
  ULONG part = 0;
  std::u16string path;
  std::u16string temporary;    // empty: no temporary file may be written
  HRESULT result = E_FAIL;
  bool inPlace = false;        // the result came from the in-place save
};

bool Reports(IImportCapabilities *caps, ULONG capability) { return caps && caps->HasCapability(capability) == S_OK; }

// The output files of a filter that keeps its document in several files: one entry per
// part that has a name and may be saved.
void AddMultipleEntries(UINT file, IUnknown *filter, IImportSaveMultiple *multiple, std::vector<SAVE_ENTRY> &entries) {
  constexpr ULONG kMaxParts = 64, kMaxRetries = 16, kMaxBuffer = 1u << 20;
  std::vector<WCHAR> buffer(1540);
  for (ULONG part = 0; part < kMaxParts; ++part) {
    bool next = false;
    for (ULONG attempt = 0; attempt < kMaxRetries && !next; ++attempt) {
      ULONG length = static_cast<ULONG>(buffer.size());
      BOOL canSave = FALSE;
      buffer[0] = 0;
      HRESULT hr = multiple->GetFileName(part, buffer.data(), &length, &canSave);
      if (hr == TYPE_E_BUFFERTOOSMALL && canSave) {
        size_t grown = std::max<size_t>(length, buffer.size()) + 128;
        if (grown > kMaxBuffer) break;
        buffer.assign(grown, 0);
        continue;
      }
      if (hr == TYPE_E_BUFFERTOOSMALL || hr == S_FALSE || (hr == S_OK && !canSave)) {
        next = true;
        break;
      }
      if (hr != S_OK) return;
      size_t n = 0;
      while (n < buffer.size() && buffer[n]) ++n;
      if (length < n) n = length;
      next = true;
      if (!n) break;  // a part without a name has no file to write
      SAVE_ENTRY entry;
      entry.file = file;
      entry.filter = filter;
      entry.part = part;
      entry.path.assign(buffer.data(), n);
      entries.push_back(std::move(entry));
    }
  }
}

// Whether the filter has a way to write its file: a stream save or an in-place save.
bool Answers(IUnknown *object, REFIID riid) {
  IUnknown *face = Ask<IUnknown>(object, riid);
  if (face) face->Release();
  return face != nullptr;
}
bool CanWriteFile(IUnknown *filter) {
  return Answers(filter, IID_IImportSave) || Answers(filter, IID_IImportSaveInPlace);
}

// The file's output files: several through IImportSaveMultiple, else the file itself. A
// filter that cannot write its file (a read-only term list, say) has none: the save leaves
// such a file alone and fails nothing for it.
void AddEntries(UINT file, IUnknown *filter, const std::u16string &source, std::vector<SAVE_ENTRY> &entries) {
  IImportCapabilities *caps = Ask<IImportCapabilities>(filter, IID_IImportCapabilities);
  IImportSaveMultiple *multiple = nullptr;
  if (!caps || Reports(caps, 8)) multiple = Ask<IImportSaveMultiple>(filter, IID_IImportSaveMultiple);
  try {
    if (multiple) {
      AddMultipleEntries(file, filter, multiple, entries);
    } else if ((!caps || Reports(caps, 2) || Reports(caps, 9) || Reports(caps, 8)) && CanWriteFile(filter)) {
      SAVE_ENTRY entry;
      entry.file = file;
      entry.filter = filter;
      entry.path = source;
      entries.push_back(std::move(entry));
    }
  } catch (...) {
    if (multiple) multiple->Release();
    if (caps) caps->Release();
    throw;
  }
  if (multiple) multiple->Release();
  if (caps) caps->Release();
}

// The filter writes the entry's output file into its stream.
HRESULT WriteEntry(SAVE_ENTRY &entry) {
  IStream *stream = static_cast<IStream *>(entry.stream);
  if (IImportSaveMultiple *multiple = Ask<IImportSaveMultiple>(entry.filter, IID_IImportSaveMultiple)) {
    HRESULT hr = multiple->SaveTo(entry.part, stream, 0);
    multiple->Release();
    return hr;
  }
  if (IImportSave *save = Ask<IImportSave>(entry.filter, IID_IImportSave)) {
    HRESULT hr = save->SaveTo(stream, 1, 0);
    save->Release();
    return hr;
  }
  return E_NOINTERFACE;
}

// Fills the durable save's new file with the written temporary file; the temporary file
// stays until the replacement succeeded.
HRESULT CopyTemporary(LPCWSTR fresh, void *context) {
  const auto *temporary = static_cast<const std::u16string *>(context);
  return CopyFileW(temporary->c_str(), fresh, FALSE) ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

// The written temporary file takes the place of the file: in one rename, after which the
// temporary file is removed; a failure keeps the old file and the temporary file.
HRESULT ReplaceWithTemporary(const SAVE_ENTRY &entry) {
  if (GetFileAttributesW(entry.temporary.c_str()) == INVALID_FILE_ATTRIBUTES)
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  std::u16string temporary = entry.temporary;
  HRESULT hr = QvSaveFileSafely(entry.path.c_str(), CopyTemporary, &temporary);
  if (SUCCEEDED(hr)) DeleteFileW(entry.temporary.c_str());
  return SUCCEEDED(hr) ? S_OK : hr;
}

// One spelling of an output file's path, so that two entries naming one file meet.
std::u16string OutputKey(const std::u16string &path) {
  std::u16string key;
  std::vector<WCHAR> buffer(path.size() + 1600);
  DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  if (n > 0 && n < buffer.size())
    key.assign(buffer.data(), n);
  else
    key = path;
  for (char16_t &c : key)
    if (c == u'\\') c = u'/';
  return key;
}

}  // namespace

HRESULT iDocument::Save(const UINT *indexes, UINT count) {
  if (count && !indexes) return E_POINTER;
  std::vector<SAVE_ENTRY> entries;
  HRESULT result = S_OK;
  try {
    // 1. The output files; a file named twice (a script's Save of one path twice) is one.
    std::vector<bool> asked(files.size(), false);
    for (UINT i = 0; i < count; ++i) {
      const UINT file = indexes[i];
      if (file >= files.size() || !files[file].filter || asked[file]) continue;
      asked[file] = true;
      AddEntries(file, files[file].filter, files[file].source, entries);
    }
    // One output file, one entry: a second entry for a file that an earlier one writes
    // would share its temporary file, and the two writes would end in one broken file.
    std::vector<bool> taken(entries.size(), false);
    {
      std::vector<std::u16string> keys;
      keys.reserve(entries.size());
      for (size_t i = 0; i < entries.size(); ++i) {
        std::u16string key = OutputKey(entries[i].path);
        taken[i] = std::find(keys.begin(), keys.end(), key) != keys.end();
        keys.push_back(std::move(key));
      }
    }
    // 2. Backups: a file whose backup failed gets no temporary file and is not written.
    std::vector<DWORD> flags(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      SAVE_ENTRY &entry = entries[i];
      flags[i] = files[entry.file].flags;
      if (taken[i]) continue;
      std::u16string folder;
      if (MakeBackup(entry.path.c_str(), &flags[i], folder) != S_OK) continue;
      BackupDependentFiles(entry.filter, folder);
      entry.temporary = TemporaryPathOf(entry.path);
    }
    for (size_t i = 0; i < entries.size(); ++i) files[entries[i].file].flags |= flags[i] & DOCFILE_BACKEDUP;
    // 3. The temporary files.
    for (SAVE_ENTRY &entry : entries) {
      if (entry.temporary.empty()) continue;
      auto *stream = new iStreamFile(nullptr, false);
      if (stream->Create(entry.temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE) == 0)
        entry.stream = stream;
      else
        stream->Release();
    }
    // 4. Writing; closing a stream writes its last bytes, whose failure fails the entry.
    for (SAVE_ENTRY &entry : entries)
      if (entry.stream) entry.result = WriteEntry(entry);
    for (SAVE_ENTRY &entry : entries) {
      if (!entry.stream) continue;
      HRESULT closed = entry.stream->Close();
      if (entry.result == S_OK && FAILED(closed)) entry.result = closed;
      entry.stream->Release();
      entry.stream = nullptr;
    }
    // 5. A filter that writes its file itself, for an entry that may be written.
    for (SAVE_ENTRY &entry : entries) {
      if (entry.result == S_OK || entry.temporary.empty()) continue;
      IImportSaveInPlace *inPlace = Ask<IImportSaveInPlace>(entry.filter, IID_IImportSaveInPlace);
      if (!inPlace) continue;
      HRESULT hr = inPlace->SaveInPlace(entry.path.c_str());
      if (FAILED(hr)) hr = inPlace->SaveDefault(0, 0, 0);
      inPlace->Release();
      entry.result = hr;
      entry.inPlace = true;
    }
    // 6. Replacing; a replacement that fails fails its entry.
    for (SAVE_ENTRY &entry : entries) {
      if (entry.result != S_OK || entry.inPlace) {
        if (!entry.temporary.empty()) DeleteFileW(entry.temporary.c_str());
        continue;
      }
      entry.result = ReplaceWithTemporary(entry);
    }
    // 7. The last failure is the save's result.
    for (const SAVE_ENTRY &entry : entries)
      if (entry.result != S_OK) result = entry.result;
    // 8. A file whose every output file was written counts its edits from here; a file
    // that failed, or that gave no output file, keeps them.
    std::vector<char> written(files.size(), 0);
    for (const SAVE_ENTRY &entry : entries)
      if (written[entry.file] != 2) written[entry.file] = entry.result == S_OK ? 1 : 2;
    for (size_t file = 0; file < files.size(); ++file) {
      if (written[file] != 1) continue;
      files[file].edits = 0;
      // The saved corrections: to the error list (the project keeps them, its findings
      // show the segments edited) and into the change log, which the report's changes
      // compare with.
      PassCorrections(static_cast<UINT>(file), static_cast<UINT>(-1));
      WriteChangeLog(static_cast<UINT>(file));
      files[file].earlier.clear();
    }
  } catch (...) {
    for (SAVE_ENTRY &entry : entries) {
      if (!entry.stream) continue;
      entry.stream->Close();
      entry.stream->Release();
      entry.stream = nullptr;
      DeleteFileW(entry.temporary.c_str());
    }
    result = E_OUTOFMEMORY;
  }
  // 9. The panes learn of the save.
  try {
    std::vector<const WCHAR *> paths;
    paths.reserve(files.size());
    for (const DOCUMENT_FILE &file : files) paths.push_back(file.source.c_str());
    EDITEVENT_SAVED saved{Site(), result, static_cast<uint32_t>(paths.size()), paths.data()};
    Broadcast(EDITEVENT_FILESSAVED, &saved);
  } catch (...) {
  }
  return result;
}

HRESULT iDocument::SaveAll() {
  try {
    std::vector<UINT> all(files.size());
    for (UINT i = 0; i < all.size(); ++i) all[i] = i;
    return Save(all.data(), static_cast<UINT>(all.size()));
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}
