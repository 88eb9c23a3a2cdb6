// Helpers of the RTF kit tests: an in-memory stream that can refuse its size or a write, and
// texts as UTF-8.
#pragma once
#include <atomic>
#include <cstring>
#include <string>
#include <vector>
#include <win32/com.h>

namespace rtftest {

// An IStream over a byte vector. Options: no Seek (size unknown), a size reported in place of
// the real one, a Read or a Write that fails.
class CTestStream final : public IStream {
 public:
  std::vector<BYTE> bytes;
  bool seekable = true;
  ULONGLONG reportedSize = ~0ull;  // ~0: the real size
  int failReadAt = -1;             // the index of the Read call that fails
  int failWriteAt = -1;            // the index of the Write call that fails
  int reads = 0, writes = 0;

  CTestStream() = default;
  explicit CTestStream(const std::string &text) : bytes(text.begin(), text.end()) {}
  std::string Text() const { return std::string(bytes.begin(), bytes.end()); }

  HRESULT QueryInterface(REFIID, void **ppv) override {
    *ppv = this;
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT Read(void *pv, ULONG cb, ULONG *read) override {
    if (reads++ == failReadAt) return E_FAIL;
    ULONG n = position >= bytes.size() ? 0 : static_cast<ULONG>(std::min<size_t>(cb, bytes.size() - position));
    if (n) std::memcpy(pv, bytes.data() + position, n);
    position += n;
    if (read) *read = n;
    return n == cb ? S_OK : S_FALSE;
  }
  HRESULT Write(const void *pv, ULONG cb, ULONG *written) override {
    if (writes++ == failWriteAt) {
      if (written) *written = 0;
      return STG_E_MEDIUMFULL;
    }
    const BYTE *p = static_cast<const BYTE *>(pv);
    bytes.insert(bytes.end(), p, p + cb);
    if (written) *written = cb;
    return S_OK;
  }
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *now) override {
    if (!seekable) return E_NOTIMPL;
    ULONGLONG size = reportedSize == ~0ull ? bytes.size() : reportedSize;
    ULONGLONG base = origin == STREAM_SEEK_END ? size : origin == STREAM_SEEK_CUR ? position : 0;
    position = static_cast<size_t>(base + static_cast<ULONGLONG>(move.QuadPart));
    if (now) now->QuadPart = base + static_cast<ULONGLONG>(move.QuadPart);
    return S_OK;
  }
  HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT CopyTo(IStream *, ULARGE_INTEGER, ULARGE_INTEGER *, ULARGE_INTEGER *) override { return E_NOTIMPL; }
  HRESULT Commit(DWORD) override { return E_NOTIMPL; }
  HRESULT Revert() override { return E_NOTIMPL; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT Stat(STATSTG *, DWORD) override { return E_NOTIMPL; }
  HRESULT Clone(IStream **) override { return E_NOTIMPL; }

 private:
  std::atomic<ULONG> refs{1};
  size_t position = 0;
};

inline std::string Utf8(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

inline const BYTE *Bytes(const std::string &s) { return reinterpret_cast<const BYTE *>(s.data()); }
inline UINT Size(const std::string &s) { return static_cast<UINT>(s.size()); }

}  // namespace rtftest
