// Task memory: CoTaskMemAlloc/Realloc/Free and the process-wide IMalloc.
#include <cstdlib>
#include <malloc.h>
#include <win32/com.h>

#include "qvcom/unknown.h"

namespace {

class TaskMalloc final : public qv::com::Interfaces<qv::com::Answers<IMalloc, IID_IMalloc>> {
 public:
  ULONG AddRef() override { return 2; }  // one object for the whole process
  ULONG Release() override { return 1; }
  void *Alloc(SIZE_T cb) override { return CoTaskMemAlloc(cb); }
  void *Realloc(void *pv, SIZE_T cb) override { return CoTaskMemRealloc(pv, cb); }
  void Free(void *pv) override { CoTaskMemFree(pv); }
  SIZE_T GetSize(void *pv) override { return pv ? malloc_usable_size(pv) : SIZE_T(-1); }
  int DidAlloc(void *) override { return -1; }  // cannot tell blocks of this allocator from others
  void HeapMinimize() override {}
};

TaskMalloc g_malloc;

}  // namespace

LPVOID CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb ? cb : 1); }  // a zero-size block is still a block

LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
  if (!pv) return CoTaskMemAlloc(cb);
  if (cb == 0) {
    std::free(pv);
    return nullptr;
  }
  return std::realloc(pv, cb);
}

void CoTaskMemFree(LPVOID pv) { std::free(pv); }

HRESULT CoGetMalloc(DWORD memContext, LPMALLOC *malloc) {
  if (!malloc) return E_INVALIDARG;
  *malloc = nullptr;
  if (memContext != MEMCTX_TASK) return E_INVALIDARG;
  *malloc = &g_malloc;
  return S_OK;
}
