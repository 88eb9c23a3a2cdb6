// CServerScan: the background scan that fills a connection page's host list with the computers
// of the local network. The thread only appends to the list, under the scan's lock; the page
// reads the list once the thread has ended. Without a network the list stays empty and the
// user types the host.
#pragma once
#include <mutex>
#include <string>
#include <vector>
#include <win32/sync.h>

class CServerScan {
 public:
  // `format`: each name in place of "%s" (the SQL Server page's "tcp:%s\SQLEXPRESS,1433");
  // null: the bare name.
  explicit CServerScan(const char16_t *format) : format(format ? format : u"") {}
  CServerScan(const CServerScan &) = delete;
  CServerScan &operator=(const CServerScan &) = delete;
  ~CServerScan() { StopServerScan(); }

  // Stops a scan that runs, empties the list and starts the thread.
  void StartServerScan();
  // Signals the stop event and waits for the thread.
  void StopServerScan();
  bool Running() const;
  std::vector<std::u16string> Hosts();

 private:
  static DWORD WINAPI ServerScanThread(LPVOID self);
  void Scan();
  bool StopAsked(DWORD wait);

  std::u16string format;
  std::mutex lock;
  std::vector<std::u16string> hosts;
  HANDLE stop = nullptr;
  HANDLE thread = nullptr;
  DWORD threadId = 0;
};
