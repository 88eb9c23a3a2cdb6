// CShareChannel: a named shared-memory ring of trace text between the user's processes,
// guarded by a data mutex, announced by a data event and read by one reader, which
// holds the reader mutex for its lifetime. The platform keeps named objects private
// to the user, so another user's processes neither see nor block a channel.
#pragma once
#include <win32/types.h>
#include "trace/ring.h"

class CShareChannel {
 public:
  enum : DWORD { kRead = 0x80000000u, kWrite = 0x40000000u };

  CShareChannel() = default;
  CShareChannel(const CShareChannel &) = delete;
  CShareChannel &operator=(const CShareChannel &) = delete;
  ~CShareChannel() { Close(); }

  // Opens the named channel, creating it with room for dataSize bytes when it does not
  // exist. The reader's access needs the reader mutex free (it is then taken), a
  // writer's needs a reader mutex to exist. Nothing is open when no access remained
  // or the channel could not be opened.
  void Open(const WCHAR *name, DWORD dataSize, DWORD access);
  void Close();

  bool IsOpen() const { return mapping != nullptr; }
  DWORD Access() const { return access; }
  DWORD LastError() const { return lastError; }

  // The view with the data mutex held, or null (timed out, abandoned, not open).
  ChannelHeader *Lock(DWORD timeout);
  void Unlock(ChannelHeader *view);
  // Whether another thread or process holds the reader mutex.
  int IsReaderPresent();

  // The bytes transferred; a missing reader, a full ring or a lock not had ends early.
  DWORD Write(const void *data, DWORD n, DWORD timeout);
  DWORD Read(void *buffer, DWORD n, DWORD timeout);

 private:
  bool OpenExisting();
  bool Create(const WCHAR *name, DWORD dataSize);
  void TakeReaderRole(const WCHAR *readerName);
  void Fail();

  HANDLE mapping = nullptr;
  HANDLE dataMutex = nullptr;
  HANDLE dataEvent = nullptr;
  HANDLE readerMutex = nullptr;
  DWORD access = 0;
  DWORD lastError = 0;
  ChannelHeader *view = nullptr;  // mapped while open
  uint64_t viewSize = 0;
  bool reader = false;  // this thread owns the reader mutex
};
