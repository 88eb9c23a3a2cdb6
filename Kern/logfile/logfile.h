// The core's diagnostic log: a UTF-16 file guarded by a mutex named after its path.
#pragma once
#include <interfaces/logfile.h>
#include "objects/arr.h"
#include "objects/unk.h"

QV_DEFINE_GUID(IID_ILogFileSelf, 0xA26164B4, 0x9052, 0x4B95, 0x81, 0x6F, 0x4C, 0xDA, 0xD0, 0x1A, 0x56, 0xCF);

class iLogFile final : public ILogFile {
 public:
  static constexpr int kLockNameRoom = 515;
  static constexpr DWORD kLockWaitMs = 10000;

  iLogFile();
  ~iLogFile();
  iLogFile(const iLogFile &) = delete;
  iLogFile &operator=(const iLogFile &) = delete;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // S_FALSE for an entry above the level; E_FAIL without a file or when the lock
  // cannot be had within kLockWaitMs.
  HRESULT Write(DWORD level, const WCHAR *text, LONG count) override;

  // Creates the missing folders of the path and opens (or creates) the file for appending.
  HRESULT Open(const WCHAR *path);
  // Levels above 100 become 40.
  HRESULT SetLevel(DWORD value);
  void Close();

  DWORD Level() const { return level; }
  const WCHAR *LockName() const { return lockName.Text(); }

 private:
  bool Lock(HANDLE *held);
  static void Unlock(HANDLE held);

  std::atomic<LONG> refcount{1};
  DWORD level = 0;
  HANDLE file = nullptr;
  String lockName;
};

// Makes every missing folder on the way to the file (never a root, never the file itself).
void CreateFoldersOfPath(const WCHAR *path);
