// Fuzz target: arbitrary bytes as dropped data. The first byte picks the medium the data
// object offers (CF_HDROP, "Shell IDList Array" or "UniformResourceLocator"); the rest is its
// block. The number of names is read, then every name (and one past the last), into a
// buffer whose size the second byte picks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <win32/win32.h>

#include "windows/dropdata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  static const UINT formats[3] = {CF_HDROP, RegisterClipboardFormatW(u"Shell IDList Array"),
                                  RegisterClipboardFormatW(u"UniformResourceLocator")};
  UINT format = formats[data[0] % 3];
  int bufferSize = data[1];
  IDataObject *object = nullptr;
  if (FAILED(SHCreateDataObject(nullptr, 0, nullptr, nullptr, IID_IDataObject, reinterpret_cast<void **>(&object))))
    return 0;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size - 2);
  if (block != nullptr && size > 2) {
    std::memcpy(GlobalLock(block), data + 2, size - 2);
    GlobalUnlock(block);
  }
  FORMATETC offer{static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = block;
  if (block != nullptr && FAILED(object->SetData(&offer, &medium, TRUE))) GlobalFree(block);
  {
    DropData drop(object);
    int count = GetDroppedFile(&drop, -1, nullptr, 0);
    if (count > 64) count = 64;
    std::vector<WCHAR> buffer(static_cast<size_t>(bufferSize) + 1, 0x5A5A);
    for (int i = 0; i <= count; ++i) {
      int length = GetDroppedFile(&drop, i, bufferSize ? buffer.data() : nullptr, bufferSize);
      if (bufferSize > 0 && length >= bufferSize) __builtin_trap();  // must leave room for the null
    }
  }
  object->Release();
  return 0;
}
