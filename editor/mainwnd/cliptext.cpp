// Plain text on the clipboard.
#include "cliptext.h"

#include <cstring>
#include <win32/clipboard.h>
#include <win32/heap.h>
#include <win32/nls.h>

namespace {
// A movable block holding the bytes; null without memory.
HGLOBAL BlockOf(const void *bytes, size_t size) {
  // The clipboard takes only movable memory, so the block is locked just for the copy and unlocked
  // before it is handed over.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block) return nullptr;
  void *p = GlobalLock(block);
  if (!p) {
    GlobalFree(block);
    return nullptr;
  }
  std::memcpy(p, bytes, size);
  GlobalUnlock(block);
  return block;
}

void Offer(UINT format, HGLOBAL block) {
  // Once SetClipboardData succeeds the system owns the block, and it must not be freed here. Only
  // a refused block is still ours. A null block is skipped, because null would mean delayed
  // rendering.
  if (block && !SetClipboardData(format, block)) GlobalFree(block);
}
}  // namespace

HRESULT PutClipboardText(const WCHAR *text, UINT length) {
  // A null text with length 0 is allowed and puts an empty text on the clipboard.
  if (!text && length) return E_POINTER;
  if (!OpenClipboard(nullptr)) return E_FAIL;
  EmptyClipboard();
  // The narrow form through the code page: a character outside it becomes the default
  // character, never a cut-off code unit.
  const int wide = static_cast<int>(length);
  int bytes = wide ? WideCharToMultiByte(CP_ACP, 0, text, wide, nullptr, 0, nullptr, nullptr) : 0;
  // One byte more than the converted length, already zero, closes the CF_TEXT form.
  std::string narrow(static_cast<size_t>(bytes > 0 ? bytes : 0) + 1, '\0');
  if (bytes > 0) WideCharToMultiByte(CP_ACP, 0, text, wide, narrow.data(), bytes, nullptr, nullptr);
  Offer(CF_TEXT, BlockOf(narrow.data(), narrow.size()));
  std::u16string unicode(text ? text : u"", length);
  Offer(CF_UNICODETEXT, BlockOf(unicode.c_str(), (unicode.size() + 1) * sizeof(WCHAR)));
  CloseClipboard();
  return S_OK;
}

HRESULT GetClipboardText(std::u16string *text) {
  if (!text) return E_POINTER;
  if (!OpenClipboard(nullptr)) return E_FAIL;
  HRESULT hr = E_FAIL;
  if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
    // The block can be larger than its text, or lack a closing zero, so the scan stops at
    // whichever comes first, the zero or the block's end.
    const size_t size = GlobalSize(block) / sizeof(WCHAR);
    if (auto *p = static_cast<const WCHAR *>(GlobalLock(block))) {
      size_t n = 0;
      while (n < size && p[n]) ++n;
      text->assign(p, n);
      // The handle still belongs to the clipboard: it is unlocked but not freed.
      GlobalUnlock(block);
      hr = S_OK;
    }
  } else if (HANDLE narrow = GetClipboardData(CF_TEXT)) {
    const size_t size = GlobalSize(narrow);
    if (auto *p = static_cast<const char *>(GlobalLock(narrow))) {
      size_t n = 0;
      while (n < size && p[n]) ++n;
      // A first call measures and a second converts. An empty text skips both, since a length of 0
      // is an error for MultiByteToWideChar.
      int wide = n ? MultiByteToWideChar(CP_ACP, 0, p, static_cast<int>(n), nullptr, 0) : 0;
      text->assign(static_cast<size_t>(wide > 0 ? wide : 0), u'\0');
      if (wide > 0) MultiByteToWideChar(CP_ACP, 0, p, static_cast<int>(n), text->data(), wide);
      GlobalUnlock(narrow);
      hr = S_OK;
    }
  }
  CloseClipboard();
  return hr;
}
