// The process-wide document mutex and its count of open members.
#include "document/doclock.h"

#include <mutex>
#include <win32/com.h>
#include <win32/kernel.h>
#include <win32/sync.h>
#include "objects/guid.h"

namespace {
std::mutex g_openGuard;  // opening and closing members; never held while waiting
HANDLE g_mutex = nullptr;
LONG g_openCount = 0;

HANDLE TheMutex() {
  std::lock_guard guard(g_openGuard);
  return g_mutex;
}
}  // namespace

void CDocumentLock::Open() {
  if (open) return;
  std::lock_guard guard(g_openGuard);
  if (g_openCount == 0) {
    // A fresh name per process start: two processes never share the mutex.
    GUID guid{};
    CoCreateGuid(&guid);
    WCHAR name[64] = {};
    GuidToString(guid, name, 64);
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof(attributes);
    attributes.bInheritHandle = TRUE;
    g_mutex = CreateMutexW(&attributes, FALSE, name);
  }
  ++g_openCount;
  open = true;
}

void CDocumentLock::Close() {
  if (!open) return;
  open = false;
  std::lock_guard guard(g_openGuard);
  if (--g_openCount == 0 && g_mutex) {
    CloseHandle(g_mutex);
    g_mutex = nullptr;
  }
}

void CDocumentLock::Lock() {
  HANDLE mutex = TheMutex();
  if (!mutex) return;
  // WAIT_ABANDONED hands the mutex over as well: the caller owns it either way.
  WaitForSingleObject(mutex, INFINITE);
}

void CDocumentLock::Unlock() {
  HANDLE mutex = TheMutex();
  if (mutex) ReleaseMutex(mutex);
}

bool CDocumentLock::TryLock() {
  HANDLE mutex = TheMutex();
  if (!mutex) return false;
  DWORD result = WaitForSingleObject(mutex, 0);
  return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

LONG CDocumentLock::OpenCount() {
  std::lock_guard guard(g_openGuard);
  return g_openCount;
}
