// CServerScan over the network enumeration of the platform.
#include "objects/serverscan.h"

#include <win32/error.h>
#include <win32/kernel.h>
#include <win32/winnetwk.h>

// Collects network resource names on a worker thread. StartServerScan ends any earlier scan,
// empties hosts and creates the stop event before the thread that waits on it. The thread runs
// Scan, which appends to hosts under lock, and Hosts copies the list under the same lock.
// StopServerScan signals, waits for the thread and only then closes the event, so Scan never waits
// on a closed handle.
void CServerScan::StartServerScan() {
  StopServerScan();
  {
    std::lock_guard<std::mutex> held(lock);
    hosts.clear();
  }
  stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!stop) return;
  thread = CreateThread(nullptr, 0, ServerScanThread, this, 0, &threadId);
  if (!thread) {
    CloseHandle(stop);
    stop = nullptr;
  }
}

void CServerScan::StopServerScan() {
  if (stop) SetEvent(stop);
  if (thread) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    thread = nullptr;
  }
  if (stop) {
    CloseHandle(stop);
    stop = nullptr;
  }
}

bool CServerScan::Running() const { return thread && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT; }

std::vector<std::u16string> CServerScan::Hosts() {
  std::lock_guard<std::mutex> held(lock);
  return hosts;
}

DWORD WINAPI CServerScan::ServerScanThread(LPVOID self) {
  static_cast<CServerScan *>(self)->Scan();
  return 0;
}

bool CServerScan::StopAsked(DWORD wait) { return WaitForSingleObject(stop, wait) == WAIT_OBJECT_0; }

void CServerScan::Scan() {
  HANDLE list = nullptr;
  if (WNetOpenEnumW(RESOURCE_CONTEXT, RESOURCETYPE_ANY, 0, nullptr, &list) != NO_ERROR || !list) return;
  alignas(NETRESOURCEW) unsigned char buffer[4096];
  // A count of -1 asks for as many entries as fit into the buffer.
  DWORD count = DWORD(-1), size = sizeof buffer;
  const DWORD read = WNetEnumResourceW(list, &count, buffer, &size);
  if (read == NO_ERROR && !StopAsked(100)) {
    const auto *entries = reinterpret_cast<const NETRESOURCEW *>(buffer);
    for (DWORD i = 0; i < count && i < sizeof buffer / sizeof(NETRESOURCEW); ++i) {
      const WCHAR *name = entries[i].lpRemoteName;
      while (name && *name == u'\\') ++name;
      if (name && *name) {
        std::u16string host = format;
        const size_t at = host.find(u"%s");
        // Only the first "%s" is replaced: "tcp:%s,1433" with PC1 gives "tcp:PC1,1433". A format
        // without one is ignored and the bare name is used.
        host = at == std::u16string::npos ? std::u16string(name) : host.replace(at, 2, name);
        std::lock_guard<std::mutex> held(lock);
        hosts.push_back(std::move(host));
      }
      // The wait is both the pause between names and the stop check, so a stop request cuts it
      // short.
      if (StopAsked(100)) break;
    }
  }
  WNetCloseEnum(list);
}
