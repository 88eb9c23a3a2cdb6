// A log sink for the look-up tests: keeps every entry it is given, through ILogFile (with the
// level) or, for a sink made without it, through ISequentialStream as UTF-16 bytes.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "interfaces/logfile.h"
#include "objects/unk.h"

// Collects log output from either of two interfaces into one vector of entries, which the tests
// then read back as a single joined text. QueryInterface decides which path a caller gets: a sink
// built with false refuses ILogFile, leaving the stream as the way in. One mutex guards the vector
// in both writers, in All and in Clear, while code that reads the public vector directly takes no
// lock.
class CLogSink final : public bUnk, public ILogFile, public ISequentialStream {
 public:
  struct Entry {
    DWORD level;  // 0 for what came through the stream
    std::u16string text;
  };
  explicit CLogSink(bool withLogFile) : logFile(withLogFile) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IUnknown))
      *ppv = static_cast<bUnk *>(this);
    else if (logFile && IsEqualGuid(riid, IID_ILogFile))
      *ppv = static_cast<ILogFile *>(this);
    else if (IsEqualGuid(riid, IID_ISequentialStream))
      *ppv = static_cast<ISequentialStream *>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Write(DWORD level, const WCHAR *text, LONG count) override {
    std::lock_guard<std::mutex> held(lock);
    entries.push_back({level, std::u16string(text, size_t(count))});
    return S_OK;
  }
  HRESULT Read(void *, ULONG, ULONG *) override { return E_NOTIMPL; }
  HRESULT Write(const void *data, ULONG bytes, ULONG *written) override {
    std::lock_guard<std::mutex> held(lock);
    // Bytes become whole characters, so an odd last byte is dropped: 7 bytes keep 3 characters,
    // though 7 are reported as written.
    entries.push_back({0, std::u16string(static_cast<const WCHAR *>(data), bytes / sizeof(WCHAR))});
    if (written) *written = bytes;
    return S_OK;
  }
  std::u16string All() {
    std::lock_guard<std::mutex> held(lock);
    std::u16string all;
    for (const Entry &e : entries) all += e.text;
    return all;
  }
  size_t Count(const std::u16string &part) {
    // All takes the mutex itself and std::mutex is not recursive, so Count must not hold it here.
    // Because the entries are joined, a match may span two of them.
    std::u16string all = All();
    size_t n = 0;
    for (size_t at = all.find(part); at != std::u16string::npos; at = all.find(part, at + 1)) ++n;
    return n;
  }
  void Clear() {
    std::lock_guard<std::mutex> held(lock);
    entries.clear();
  }

  std::vector<Entry> entries;

 private:
  bool logFile;
  std::mutex lock;
};
