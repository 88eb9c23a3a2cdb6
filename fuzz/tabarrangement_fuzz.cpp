// Fuzz target: arbitrary bytes as a tab's stored "split" entry (even first byte: behind the
// version word 103, odd: as they are) read by the frame's reader into a split view object
// whose host makes plain pane windows (ids 1 to 7, others none); what the view then gives
// out is loaded again and must come back byte for byte. No pane id gets a second view in
// one load.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame.h"
#include "splitobject.h"

namespace {

template <class I>
HRESULT Hand(I *object, void **ppv) {
  object->AddRef();
  *ppv = object;
  return S_OK;
}

class PaneObject final : public IOleWindow {
 public:
  explicit PaneObject(HWND window) : window(window) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IOleWindow) || IsEqualGuid(riid, IID_IUnknown)) return Hand(this, ppv);
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    ULONG left = --refs;
    if (!left) delete this;
    return left;
  }
  HRESULT GetWindow(HWND *out) override {
    *out = window;
    return S_OK;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

 private:
  ULONG refs = 1;
  HWND window;
};

class Host final : public IViewHost {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IViewHost) || IsEqualGuid(riid, IID_IUnknown)) return Hand(this, ppv);
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateView(UINT id, IUnknown *, HWND parent, const RECT *rect, IUnknown **view) override {
    *view = nullptr;
    if (id < 1 || id > 7) return E_FAIL;
    if (++made[id] > 1) {
      fprintf(stderr, "pane %u made twice in one load\n", id);
      std::abort();
    }
    RECT r = rect ? *rect : RECT{};
    HWND window = CreateWindowExW(0, u"Static", u"pane", WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left,
                                  r.bottom - r.top, parent, nullptr, nullptr, nullptr);
    if (!window) return E_FAIL;
    *view = new PaneObject(window);
    return S_OK;
  }
  HRESULT RemoveView(IUnknown *) override { return S_OK; }
  HRESULT GetView(UINT, IUnknown **view) override {
    *view = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT SetLayout(UINT) override { return S_OK; }
  int made[8] = {};
};

std::vector<BYTE> Layout(ISplitView *split) {
  IMalloc *allocator = nullptr;
  CoGetMalloc(MEMCTX_TASK, &allocator);
  BYTE *bytes = nullptr;
  ULONG size = 0;
  std::vector<BYTE> out;
  if (split->GetLayout(allocator, 0, &bytes, &size) == S_OK) out.assign(bytes, bytes + size);
  if (bytes) allocator->Free(bytes);
  allocator->Release();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Host host;
  static HWND owner = CreateWindowExW(0, u"Static", u"owner", WS_OVERLAPPED, 0, 0, 600, 400, nullptr, nullptr,
                                      nullptr, nullptr);
  if (size == 0) return 0;
  // An exact-size heap copy of the stored entry, so that the sanitizer sees every read past it.
  size_t length = (data[0] & 1) ? size - 1 : size + 3;
  auto *entry = static_cast<BYTE *>(std::malloc(length ? length : 1));
  if (data[0] & 1) {
    std::memcpy(entry, data + 1, size - 1);
  } else {
    const BYTE word[4] = {103, 0, 0, 0};
    std::memcpy(entry, word, 4);
    std::memcpy(entry + 4, data + 1, size - 1);
  }
  auto *split = new iSplitView(nullptr);
  split->SetHost(&host);
  RECT area{0, 0, 600, 400};
  split->CreateChild(nullptr, owner, &area);
  std::memset(host.made, 0, sizeof host.made);
  bool loaded = ReadStoredArrangement(entry, static_cast<ULONG>(length), split);
  std::free(entry);
  if (loaded) {
    std::vector<BYTE> first = Layout(split);
    std::memset(host.made, 0, sizeof host.made);
    if (split->SetLayout(first.data(), static_cast<ULONG>(first.size())) != S_OK) std::abort();
    std::vector<BYTE> second = Layout(split);
    if (first != second) {
      for (BYTE b : first) fprintf(stderr, "%02x ", b);
      fprintf(stderr, "\n");
      for (BYTE b : second) fprintf(stderr, "%02x ", b);
      fprintf(stderr, "\n");
      std::abort();
    }
  }
  split->SetHost(nullptr);
  split->Release();
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  return 0;
}
