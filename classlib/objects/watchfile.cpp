// CWatchFile: the watch thread. It keeps its own copy of the path and is never ended by force:
// stopping signals it and waits for it.
#include "objects/watchfile.h"

#include <new>
#include <win32/file.h>
#include <win32/sync.h>

namespace {

bool FileData(const std::u16string &path, WIN32_FILE_ATTRIBUTE_DATA *data) {
  return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, data) != FALSE;
}

// Joins the two halves into one number, so that times can be compared with "<" and ">".
ULONGLONG Time(const FILETIME &time) { return (ULONGLONG(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

}  // namespace

// What the thread works on. Start fills it, and it is freed only after the thread has ended; data
// holds the file's size and time as last seen.
struct CWatchFile::Run {
  CWatchFile *owner;
  std::u16string path;
  UINT pollCount;
  HANDLE stop;
  HANDLE change;
  WIN32_FILE_ATTRIBUTE_DATA data;
};

CWatchFile::~CWatchFile() { FullStop(); }

bool CWatchFile::Watch(const WCHAR *newPath, UINT newPollCount) {
  std::u16string_view given(newPath ? newPath : u"");
  // The same path again: watched once more when the watch was stopped meanwhile.
  if (given == path) return thread ? true : Start();
  IdleStop();
  // A poll count of 0 keeps the earlier one.
  if (newPollCount) pollCount = newPollCount;
  path.assign(given);
  return Start();
}

bool CWatchFile::Start() {
  // While OnFileChanged runs or a thread exists there is nothing to start, and that counts as
  // success.
  if (busy.load() > 0 || thread) return true;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (path.empty() || !FileData(path, &data)) return false;
  size_t slash = path.find_last_of(u"/\\");
  // "x/y.txt" is watched in "x", "/y.txt" in "/" and a bare "y.txt" in the current folder.
  std::u16string folder = slash == std::u16string::npos ? u"." : path.substr(0, slash ? slash : 1);
  // A file replaced by a rename (as every safe save replaces it) is a name change there.
  HANDLE change =
      FindFirstChangeNotificationW(folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_FILE_NAME);
  if (change == INVALID_HANDLE_VALUE || !change) return false;
  stop = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  run = stop ? new (std::nothrow) Run{this, path, pollCount, stop, change, data} : nullptr;
  if (run) thread = CreateThread(nullptr, 0, &ThreadMain, run, 0, nullptr);
  // One way out for a failed event, allocation or thread: whatever was made is given back.
  if (!thread) {
    FindCloseChangeNotification(change);
    delete run;
    run = nullptr;
    if (stop) CloseHandle(stop);
    stop = nullptr;
    return false;
  }
  return true;
}

bool CWatchFile::IdleStop() {
  // Refused during OnFileChanged: called from there, the wait would be the thread waiting for its
  // own end.
  if (busy.load() > 0) return false;
  FullStop();
  return true;
}

void CWatchFile::FullStop() {
  if (!thread) return;
  SetEvent(stop);
  // The thread uses the handles and the Run until it returns, so Close may only follow this wait.
  WaitForSingleObject(thread, INFINITE);
  Close();
}

void CWatchFile::Close() {
  CloseHandle(thread);
  thread = nullptr;
  if (run) FindCloseChangeNotification(run->change);
  delete run;
  run = nullptr;
  CloseHandle(stop);
  stop = nullptr;
}

DWORD WINAPI CWatchFile::ThreadMain(LPVOID parameter) {
  Run &run = *static_cast<Run *>(parameter);
  HANDLE handles[2] = {run.stop, run.change};
  UINT timeouts = 0;
  auto handle = [&] {
    // Counted up around the call, so that IdleStop and Start can tell that a notification is under
    // way.
    ++run.owner->busy;
    run.owner->OnFileChanged(run.path);
    --run.owner->busy;
  };
  for (;;) {
    DWORD waited = WaitForMultipleObjects(2, handles, FALSE, 1000);
    // When both handles are signaled the lower index is reported, so a stop goes before a change.
    if (waited == WAIT_OBJECT_0) return 0;
    if (waited == WAIT_OBJECT_0 + 1) {
      WIN32_FILE_ATTRIBUTE_DATA now{};
      // The notification covers the whole folder; comparing size and time leaves out changes to
      // other files. A file that is missing for a moment during a replacement is passed over until
      // the next notification.
      if (FileData(run.path, &now) &&
          (now.nFileSizeLow != run.data.nFileSizeLow || now.nFileSizeHigh != run.data.nFileSizeHigh ||
           Time(now.ftLastWriteTime) != Time(run.data.ftLastWriteTime))) {
        run.data = now;
        handle();
      }
      // The handle must be armed again, or it would report no further change.
      if (!FindNextChangeNotification(run.change)) return 0;
      timeouts = 0;
      continue;
    }
    if (waited != WAIT_TIMEOUT) return 0;
    // Each timeout is one second: with a poll count of 5 the file is first looked at after five
    // quiet ones.
    if (++timeouts < run.pollCount) continue;
    WIN32_FILE_ATTRIBUTE_DATA now{};
    if (!FileData(run.path, &now)) return 0;
    // The poll reports only a later write time, while the notification branch takes any difference
    // in time or size.
    if (Time(now.ftLastWriteTime) > Time(run.data.ftLastWriteTime)) {
      run.data = now;
      handle();
      timeouts = 0;
    }
  }
}
