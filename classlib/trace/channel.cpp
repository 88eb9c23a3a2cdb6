// CShareChannel: opening, locking and the ring transfers of a trace channel.
#include "trace/channel.h"

#include <win32/com.h>
#include <win32/error.h>
#include <win32/kernel.h>
#include <win32/mapping.h>
#include <win32/sync.h>

namespace {
void CloseIf(HANDLE &handle) {
  if (handle) CloseHandle(handle);
  // Nulling the handle lets Close run again, as it does from Fail, Open and the destructor.
  handle = nullptr;
}

// A name the header holds: closed within its room and not empty (another process wrote it).
bool CopyName(const WCHAR (&field)[40], WCHAR (&name)[40]) {
  for (int i = 0; i < 40; ++i) {
    name[i] = field[i];
    if (!field[i]) return i > 0;
  }
  return false;
}

bool MakeName(WCHAR (&name)[40]) {
  GUID guid;
  if (FAILED(CoCreateGuid(&guid))) return false;
  // Clears the whole field first, so any room GuidToHexName leaves unused is zero.
  for (auto &c : name) c = 0;
  GuidToHexName(guid, name);
  return true;
}
}  // namespace

void CShareChannel::Fail() {
  // Read before Close, whose system calls could replace the thread's error code. A code already
  // set by OpenExisting or Create takes precedence.
  if (!lastError) lastError = GetLastError();
  Close();
}

void CShareChannel::Open(const WCHAR *name, DWORD dataSize, DWORD wanted) {
  Close();
  lastError = 0;
  if (!name || !*name) return;
  mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, TRUE, name);
  // The requested size matters only when the channel is created; an existing one keeps its
  // capacity.
  bool ready = mapping ? OpenExisting() : Create(name, dataSize);
  if (!ready) return Fail();
  WCHAR readerName[40];
  if (!CopyName(view->readerMutex, readerName)) return Fail();
  access = wanted;
  // Opened, not created: for a writer, a null handle is the sign that there is no reader.
  // TakeReaderRole creates the mutex if need be.
  readerMutex = OpenMutexW(SYNCHRONIZE, FALSE, readerName);
  if (access & kRead) TakeReaderRole(readerName);
  // Nobody reads: writing would fill the ring for nothing.
  if (!(access & kRead) && !readerMutex) access &= ~kWrite;
  // A writer without a reader ends here with everything closed and LastError still 0. Someone
  // asking for both while another reader is active loses kRead but keeps kWrite.
  if (!access) Close();
}

// Maps the channel another process made and opens its mutex and event.
bool CShareChannel::OpenExisting() {
  // Only the header is mapped at first, because the capacity in it determines how much to map. The
  // checks work on a private copy, which other processes cannot change midway.
  auto *head = static_cast<ChannelHeader *>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ChannelHeader)));
  if (!head) return false;
  ChannelHeader copy = *head;
  UnmapViewOfFile(head);
  WCHAR mutexName[40], eventName[40];
  // Widened before adding, so that a capacity near 0xFFFFFFFF cannot wrap to a small view.
  viewSize = sizeof(ChannelHeader) + static_cast<uint64_t>(copy.capacity);
  if (!CopyName(copy.dataMutex, mutexName) || !CopyName(copy.dataEvent, eventName) || !RingIsSound(copy, viewSize)) {
    lastError = ERROR_INVALID_DATA;
    return false;
  }
  view = static_cast<ChannelHeader *>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, viewSize));
  if (!view) return false;
  dataMutex = CreateMutexW(nullptr, FALSE, mutexName);
  // Manual reset and initially unset: it stays set while data may be waiting, until Read finds the
  // ring empty.
  dataEvent = CreateEventW(nullptr, TRUE, FALSE, eventName);
  return dataMutex && dataEvent;
}

bool CShareChannel::Create(const WCHAR *name, DWORD dataSize) {
  DWORD size = ChannelMappingSize(dataSize);
  // There must be more room than the gap the ring keeps free, or it could not hold a byte.
  if (size <= kChannelTail + kRingGap) {
    lastError = ERROR_INVALID_PARAMETER;
    return false;
  }
  mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
  if (!mapping) return false;
  // Another process made it since we looked: theirs stands.
  if (GetLastError() == ERROR_ALREADY_EXISTS) return OpenExisting();
  view = static_cast<ChannelHeader *>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  if (!view) return false;
  viewSize = size;
  // Filled in locally and stored in the view last. Until then the new mapping is all zero, and a
  // process that opens it early is turned away by the empty names.
  ChannelHeader head{};
  if (!MakeName(head.dataMutex) || !MakeName(head.dataEvent) || !MakeName(head.readerMutex)) return false;
  head.capacity = size - kChannelTail;
  dataMutex = CreateMutexW(nullptr, FALSE, head.dataMutex);
  dataEvent = CreateEventW(nullptr, TRUE, FALSE, head.dataEvent);
  if (!dataMutex || !dataEvent) return false;
  *view = head;
  return true;
}

// The reader holds the reader mutex from here to Close; a channel has one reader.
void CShareChannel::TakeReaderRole(const WCHAR *readerName) {
  if (!readerMutex) readerMutex = CreateMutexW(nullptr, FALSE, readerName);
  // A timeout of 0 only tries. WAIT_ABANDONED also grants ownership: the previous reader's thread
  // ended without releasing.
  DWORD taken = readerMutex ? WaitForSingleObject(readerMutex, 0) : WAIT_FAILED;
  if (taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED) {
    reader = true;
    return;
  }
  // Only the read right goes. The handle stays open, since Write needs it to see whether the other
  // reader is still there.
  access &= ~kRead;
}

void CShareChannel::Close() {
  if (view) UnmapViewOfFile(view);
  view = nullptr;
  viewSize = 0;
  // Released before its handle is closed, since closing alone does not give up ownership. A mutex
  // can be released only by the thread that took it, so a reader must close on the thread that
  // opened.
  if (reader && readerMutex) ReleaseMutex(readerMutex);
  reader = false;
  CloseIf(readerMutex);
  CloseIf(dataEvent);
  CloseIf(dataMutex);
  CloseIf(mapping);
  access = 0;
}

ChannelHeader *CShareChannel::Lock(DWORD timeout) {
  if (!view || !dataMutex) return nullptr;
  DWORD taken = WaitForSingleObject(dataMutex, timeout);
  if (taken == WAIT_ABANDONED) ReleaseMutex(dataMutex);  // a writer died mid-way: not this turn
  if (taken != WAIT_OBJECT_0) return nullptr;
  // Checked on every turn, because other processes can write the header. The bound is this
  // process's own viewSize, not a value from shared memory.
  if (!RingIsSound(*view, viewSize)) {
    ReleaseMutex(dataMutex);
    return nullptr;
  }
  return view;
}

void CShareChannel::Unlock(ChannelHeader *locked) {
  if (locked && dataMutex) ReleaseMutex(dataMutex);
}

// Probes by trying to take the mutex, and releases it at once if that works. On the reader's own
// thread the recursive wait succeeds too, so the answer there is 0, and the release undoes only
// the probe.
int CShareChannel::IsReaderPresent() {
  if (!readerMutex) return 0;
  DWORD taken = WaitForSingleObject(readerMutex, 0);
  if (taken == WAIT_TIMEOUT) return 1;
  if (taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED) ReleaseMutex(readerMutex);
  return 0;
}

DWORD CShareChannel::Write(const void *data, DWORD n, DWORD timeout) {
  if (!(access & kWrite) || !data) return 0;
  const auto *bytes = static_cast<const uint8_t *>(data);
  DWORD done = 0;
  // The mutex is taken anew for each piece, so the reader can drain the ring in between. The
  // timeout applies to each lock, not to the whole call.
  while (done < n) {
    ChannelHeader *head = Lock(timeout);
    if (!head) break;
    if (!IsReaderPresent()) {
      Unlock(head);
      break;
    }
    auto *area = reinterpret_cast<uint8_t *>(head) + sizeof(ChannelHeader);
    DWORD piece = RingWrite(*head, area, bytes + done, n - done);
    Unlock(head);
    if (!piece) break;  // full up to the gap before the reader
    done += piece;
    // Set after the bytes are in the ring, so a reset by the reader in between cannot hide them.
    // At worst the event is set for an empty ring, and the next Read returns 0 and resets it.
    SetEvent(dataEvent);
  }
  return done;
}

DWORD CShareChannel::Read(void *buffer, DWORD n, DWORD timeout) {
  if (!(access & kRead) || !buffer || !n) return 0;
  // The timeout covers this wait and then each Lock separately, so a call can take longer than
  // timeout in total.
  if (WaitForSingleObject(dataEvent, timeout) != WAIT_OBJECT_0) return 0;
  auto *bytes = static_cast<uint8_t *>(buffer);
  DWORD done = 0;
  while (done < n) {
    ChannelHeader *head = Lock(timeout);
    if (!head) break;
    const auto *area = reinterpret_cast<const uint8_t *>(head) + sizeof(ChannelHeader);
    DWORD piece = RingRead(*head, area, bytes + done, n - done);
    // Reset while the mutex is held, so no writer can add bytes between finding the ring empty and
    // the reset. If the buffer fills first, the event stays set and the next Read starts at once.
    if (!piece) ResetEvent(dataEvent);  // empty: writers set it again
    Unlock(head);
    if (!piece) break;
    done += piece;
  }
  return done;
}
