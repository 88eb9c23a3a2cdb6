// The log file: open with its folders, append entries under the path's mutex.
#include "logfile.h"

#include <win32/file.h>
#include <win32/sync.h>
#include "objects/paths.h"
#include "objects/strings.h"

iLogFile::iLogFile() { ModuleLock(); }

iLogFile::~iLogFile() {
  Close();
  ModuleUnlock();
}

HRESULT iLogFile::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_ILogFile) || IsEqualGuid(riid, IID_ILogFileSelf)) {
    *ppv = static_cast<ILogFile *>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG iLogFile::AddRef() { return static_cast<ULONG>(++refcount); }

ULONG iLogFile::Release() {
  LONG count = --refcount;
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

void CreateFoldersOfPath(const WCHAR *path) {
  if (!path) return;
  String prefix;
  int n = static_cast<int>(StrLenW(path));
  for (int i = 1; i < n; ++i) {
    if (!IsPathSeparator(path[i])) continue;
    // "C:" and "\\server" name roots; a separator right after another adds nothing.
    if (i == 2 && path[1] == ':') continue;
    if (IsPathSeparator(path[i - 1])) continue;
    prefix.PutText(0, path, i);
    if (GetFileAttributesW(prefix.Text()) == INVALID_FILE_ATTRIBUTES) CreateDirectoryW(prefix.Text(), nullptr);
  }
}

// The handle belongs to the operation that took it, so that writers on several
// threads never share one. Without a name there is nothing to take.
bool iLogFile::Lock(HANDLE *held) {
  *held = nullptr;
  if (lockName.Count() == 0 || lockName[0] == 0) return true;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, lockName.Text());
  if (!mutex) return false;
  DWORD waited = WaitForSingleObject(mutex, kLockWaitMs);
  // An abandoned mutex is owned now: its last owner ended in the middle of a write.
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return false;
  }
  *held = mutex;
  return true;
}

void iLogFile::Unlock(HANDLE held) {
  if (!held) return;
  ReleaseMutex(held);
  CloseHandle(held);
}

HRESULT iLogFile::Open(const WCHAR *path) {
  Close();
  if (!path) return E_FAIL;
  int n = static_cast<int>(StrLenW(path));
  if (n > kLockNameRoom) n = kLockNameRoom;
  lockName.PutText(0, path, n);
  for (UINT i = 0; i < lockName.Count() && lockName[i]; ++i)
    if (lockName[i] == '\\') lockName[i] = '/';
  HANDLE held;
  if (!Lock(&held)) return E_FAIL;
  CreateFoldersOfPath(path);
  HANDLE opened = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened != INVALID_HANDLE_VALUE) {
    file = opened;
    LARGE_INTEGER size{}, zero{};
    if (GetFileSizeEx(file, &size) && size.QuadPart == 0) {
      static const BYTE kBom[2] = {0xFF, 0xFE};
      DWORD written = 0;
      WriteFile(file, kBom, 2, &written, nullptr);
    } else {
      SetFilePointerEx(file, zero, nullptr, FILE_END);
    }
  }
  Unlock(held);
  return file ? S_OK : E_FAIL;
}

HRESULT iLogFile::SetLevel(DWORD value) {
  level = value <= 100 ? value : 40;
  return S_OK;
}

void iLogFile::Close() {
  if (file) {
    CloseHandle(file);
    file = nullptr;
  }
  lockName.RemoveAll();
}

HRESULT iLogFile::Write(DWORD entryLevel, const WCHAR *text, LONG count) {
  if (entryLevel > level) return S_FALSE;
  if (!file) return E_FAIL;
  if (!text || count <= 0) return S_FALSE;
  HANDLE held;
  if (!Lock(&held)) return E_FAIL;
  LARGE_INTEGER zero{};
  SetFilePointerEx(file, zero, nullptr, FILE_END);
  DWORD written = 0;
  BOOL ok = WriteFile(file, text, static_cast<DWORD>(count) * 2, &written, nullptr);
  Unlock(held);
  return ok && written > 0 ? S_OK : S_FALSE;
}
