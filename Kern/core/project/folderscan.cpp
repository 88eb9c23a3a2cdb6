// CFolderScan: the depth-first listing of wanted files, on the caller's or a stoppable thread.
#include "project/folderscan.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <win32/file.h>
#include <win32/kernel.h>
#include <win32/wstring.h>
#include "objects/paths.h"

namespace {
// Room for the part of a path below the scanned root; deeper paths are left out.
constexpr size_t kRoomBelowRoot = 1540;

// Atomic because a scan thread may read it while another thread sets it.
std::atomic<void (*)(const WCHAR *)> folderHook{nullptr};

bool LessNoCase(const std::u16string &a, const std::u16string &b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; }
}  // namespace

// Holds copies of everything a scan works on, so the background thread does not touch the
// scanner's members. The last holder to let go closes the event, which therefore stays valid for a
// thread the scanner has forgotten.
struct CFolderScan::Block {
  ~Block() {
    if (stopEvent) CloseHandle(stopEvent);
  }
  // Polls without waiting. The event stays set once signalled, so every level of the recursion
  // sees it and returns.
  bool Continue() const { return !stopEvent || WaitForSingleObject(stopEvent, 0) != WAIT_OBJECT_0; }
  bool Wanted(const WCHAR *name) const {
    std::u16string extension = GetExtensionPart(name);
    // The search needs the same order that AddExtension keeps the list in.
    return std::binary_search(extensions.begin(), extensions.end(), extension, LessNoCase);
  }
  UINT ScanTree(std::u16string &path, size_t limit);
  void Run() {
    try {
      std::u16string path = root;
      ScanTree(path, root.size() + kRoomBelowRoot);
      // A stopped scan gets here too, so a partial list is sorted as well.
      std::sort(results.begin(), results.end());
    } catch (const std::bad_alloc &) {
      // Running out of memory gives an empty list, not a partial one.
      results.clear();
    }
  }

  std::u16string root;
  std::vector<std::u16string> extensions;
  std::vector<std::u16string> results;
  HANDLE stopEvent = nullptr;  // manual reset; none for a scan on the caller's thread
};

// A folder's wanted files first, then its subfolders depth first. Folders whose name
// begins with '.' and linked folders are never entered, so a link cannot lead the walk
// in a circle.
UINT CFolderScan::Block::ScanTree(std::u16string &path, size_t limit) {
  // All levels share one path buffer; each cuts it back to this length before returning, so the
  // caller finds its own path again.
  const size_t entry = path.size();
  if (!Continue()) return 0;
  if (auto hook = folderHook.load(); hook && stopEvent) hook(path.c_str());
  // Continues in the style of the path: C:\data gets a backslash, while /srv/data, a path with
  // both kinds or one with neither gets a slash.
  if (!path.empty() && !IsPathSeparator(path.back()))
    path += path.find(u'\\') != std::u16string::npos && path.find(u'/') == std::u16string::npos ? u'\\' : u'/';
  const size_t folder = path.size();
  UINT count = 0;
  WIN32_FIND_DATAW data{};
  // The folder is listed twice, once for files and once for subfolders, and a stop request ends
  // either pass.
  for (int pass = 0; pass < 2 && Continue(); ++pass) {
    path.resize(folder);
    HANDLE find = FindFirstFileW((path + u"*.*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) break;
    do {
      const bool isFolder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
      const size_t length = folder + wcslen(data.cFileName);
      // In a do loop continue goes to the condition, so the next entry is still fetched. With a
      // root of 10 characters, paths over 1550 are skipped.
      if (length > limit) continue;
      if (pass == 0 && !isFolder && Wanted(data.cFileName)) {
        path.resize(folder);
        path += data.cFileName;
        results.push_back(path);
        ++count;
      } else if (pass == 1 && isFolder && data.cFileName[0] != u'.' &&
                 !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        path.resize(folder);
        path += data.cFileName;
        count += ScanTree(path, limit);
      }
    } while (Continue() && FindNextFileW(find, &data));
    FindClose(find);
  }
  path.resize(entry);
  return count;
}

void CFolderScan::SetFolderHook(void (*hook)(const WCHAR *)) { folderHook = hook; }

// Searches from the end: a.tar.gz gives gz, while notes and notes. both give an empty text. With a
// length, the result still runs on to the end of the whole string, so AddExtension cuts it off
// itself.
const WCHAR *CFolderScan::GetExtensionPart(const WCHAR *name, int length) {
  if (!name) return u"";
  size_t n = length < 0 ? wcslen(name) : static_cast<size_t>(length);
  for (size_t i = n; i > 0; --i)
    if (name[i - 1] == u'.') return name + i;
  return name + n;
}

void CFolderScan::AddExtension(const WCHAR *pattern, int length) {
  if (!pattern) return;
  size_t n = length < 0 ? wcslen(pattern) : static_cast<size_t>(length);
  const WCHAR *part = GetExtensionPart(pattern, static_cast<int>(n));
  std::u16string extension(part, pattern + n);
  auto at = std::lower_bound(extensions.begin(), extensions.end(), extension, LessNoCase);
  // lower_bound gives the first extension that is not less; if the new one is not less either,
  // they are equal. After txt, *.TXT adds nothing.
  if (at != extensions.end() && !LessNoCase(extension, *at)) return;
  extensions.insert(at, std::move(extension));
}

bool CFolderScan::IsWanted(const WCHAR *fileName) const {
  std::u16string extension = GetExtensionPart(fileName);
  return std::binary_search(extensions.begin(), extensions.end(), extension, LessNoCase);
}

UINT CFolderScan::ScanFolder(const WCHAR *folder) {
  Stop();
  ClearResults();
  root = folder ? folder : u"";
  if (root.empty()) return 0;
  // This block has no event, so the scan cannot be stopped and does not call the folder hook.
  Block block;
  block.root = root;
  block.extensions = extensions;
  block.Run();
  results.swap(block.results);
  return static_cast<UINT>(results.size());
}

static DWORD WINAPI FolderScanThread(LPVOID parameter) {
  // The thread's own reference: the scanner may forget the block while it still runs.
  std::unique_ptr<std::shared_ptr<CFolderScan::Block>> block(static_cast<std::shared_ptr<CFolderScan::Block> *>(parameter));
  if ((*block)->Continue()) (*block)->Run();
  return 0;
}

bool CFolderScan::Start(const WCHAR *folder) {
  Stop();
  ClearResults();
  root = folder ? folder : u"";
  if (root.empty()) return false;
  try {
    auto block = std::make_shared<Block>();
    block->root = root;
    block->extensions = extensions;
    block->stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!block->stopEvent) return false;
    // The thread receives a shared_ptr of its own on the heap and deletes it when it ends; it is
    // deleted here only if no thread was created.
    auto *threadReference = new std::shared_ptr<Block>(block);
    DWORD id = 0;
    thread = CreateThread(nullptr, 0, FolderScanThread, threadReference, 0, &id);
    if (!thread) {
      delete threadReference;
      return false;
    }
    running = std::move(block);
  } catch (const std::bad_alloc &) {
    return false;
  }
  // A short scan may have ended already. The answer is then false, but its results have been taken
  // over and Count gives them.
  return IsRunning();
}

void CFolderScan::Stop() {
  if (!thread) return;
  // A thread that ends within a millisecond is not signalled, and its full results are taken.
  if (WaitForSingleObject(thread, 1) != WAIT_OBJECT_0) {
    SetEvent(running->stopEvent);
    if (WaitForSingleObject(thread, 1000) != WAIT_OBJECT_0) {
      // Still blocked (a slow network folder, say): it keeps its block and frees it when it ends.
      CloseHandle(thread);
      thread = nullptr;
      running.reset();
      return;
    }
  }
  // The thread has ended here; after a stop request these are the files found up to then.
  TakeResults();
}

// More than a query: the first call after the thread's end takes over its results and closes the
// handle.
bool CFolderScan::IsRunning() {
  if (!thread) return false;
  if (WaitForSingleObject(thread, 0) != WAIT_OBJECT_0) return true;
  TakeResults();
  return false;
}

// Collects the results of a scan that has ended. At does not, so ask for the count first.
UINT CFolderScan::Count() {
  IsRunning();
  return static_cast<UINT>(results.size());
}

// Call only once the thread has ended: the swap has no lock and relies on nobody else using the
// block.
void CFolderScan::TakeResults() {
  CloseHandle(thread);
  thread = nullptr;
  results.swap(running->results);
  running.reset();
}
