// CFolderScan: every file below a folder whose extension is wanted, listed on the caller's
// thread or read ahead on a background thread that can be stopped.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include <win32/sync.h>

class CFolderScan {
 public:
  CFolderScan() = default;
  CFolderScan(const CFolderScan &) = delete;
  CFolderScan &operator=(const CFolderScan &) = delete;
  ~CFolderScan() { Stop(); }

  // The text behind the last '.' of the first length characters (-1: all); an empty
  // extension stands for files without one. Kept once, whatever its letter case.
  void AddExtension(const WCHAR *pattern, int length = -1);
  bool IsWanted(const WCHAR *fileName) const;
  UINT ExtensionCount() const { return static_cast<UINT>(extensions.size()); }

  // Scans on the calling thread (a running background scan is stopped first); the number
  // of files found, their full paths sorted by code units.
  UINT ScanFolder(const WCHAR *root);
  // Starts a background scan; true when its thread runs. The results are the scan's
  // once it ended (IsRunning false) or was stopped.
  bool Start(const WCHAR *root);
  // Ends a running scan: asked to stop, it is waited for up to a second; a thread that has
  // not ended by then goes on alone on results of its own and is forgotten.
  void Stop();
  bool IsRunning();

  void ClearResults() { results.clear(); }
  void ClearExtensions() { extensions.clear(); }
  UINT Count();
  const std::u16string &At(UINT index) const { return results[index]; }
  const std::u16string &Root() const { return root; }

  // The text behind the last '.', or the end of the name when it has none.
  static const WCHAR *GetExtensionPart(const WCHAR *name, int length = -1);

  // Test seam: called by a background scan before it lists each folder.
  static void SetFolderHook(void (*hook)(const WCHAR *folder));

  // What one scan works on; a background thread holds its own reference.
  struct Block;

 private:
  void TakeResults();

  std::vector<std::u16string> results;
  std::vector<std::u16string> extensions;  // sorted without regard to case
  std::u16string root;
  std::shared_ptr<Block> running;
  HANDLE thread = nullptr;
};
