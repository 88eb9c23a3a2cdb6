// CryptProtectData / CryptUnprotectData: libsodium's secretbox under the user's key file.
// Blob: "QVDP" 1 | nonce (24) | sealed {description bytes (u32 LE) | description UTF-16LE | data}.
// With entropy, the sealing key is a keyed hash of the entropy under the user's key.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <win32/dpapi.h>
#include <win32/error.h>
#include <win32/heap.h>

#include "kernel/home.h"

namespace {

// Seals a caller's bytes and an optional description into a blob, and opens such blobs again for
// the same user key and entropy. Both entry points check their arguments, clear the output and
// take their key from SealingKey, which reads or makes the key file through UserKey and mixes in
// the entropy. Buffers handed out come from LocalAlloc and are the caller's to free with
// LocalFree. Once filled, the working copy of the plain text is wiped before each return.
constexpr unsigned char kMagic[QV_PROTECTED_BLOB_HEADER_BYTES] = {'Q', 'V', 'D', 'P', 1};
static_assert(sizeof(QV_PROTECTED_BLOB_HEADER) == QV_PROTECTED_BLOB_HEADER_BYTES + 1);
constexpr size_t kKeyBytes = crypto_secretbox_KEYBYTES;

bool ReadAll(int fd, unsigned char *to, size_t n) {
  while (n > 0) {
    ssize_t got = read(fd, to, n);
    if (got <= 0) return false;
    to += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

// Accepts a file of exactly kKeyBytes (32) bytes, no shorter and no longer. On false the buffer
// may be partly filled and must not be used.
bool ReadKey(const std::string &path, unsigned char *key) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  bool ok = fstat(fd, &st) == 0 && st.st_size == static_cast<off_t>(kKeyBytes) && ReadAll(fd, key, kKeyBytes);
  close(fd);
  return ok;
}

// The user's key: read, or made once. A fresh key is written to a private temporary file
// and linked into place, so a reader never sees a partial key and two makers agree on one.
bool UserKey(unsigned char *key) {
  std::string dir = qv::platform::HomeSubdir("crypt");
  std::string path = dir + "/protect.key";
  if (ReadKey(path, key)) return true;
  unsigned char fresh[kKeyBytes];
  randombytes_buf(fresh, sizeof fresh);
  std::string temp = path + ".tmp" + std::to_string(getpid()) + "." + std::to_string(randombytes_random());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // Syncs the bytes before the link below gives them the final name. A short write counts as
  // failure.
  bool written = write(fd, fresh, sizeof fresh) == static_cast<ssize_t>(sizeof fresh) && fsync(fd) == 0;
  close(fd);
  // link fails when the path exists, where rename would replace it; replacing a key would leave
  // blobs sealed under the old one unreadable.
  bool linked = written && link(temp.c_str(), path.c_str()) == 0;
  unlink(temp.c_str());
  sodium_memzero(fresh, sizeof fresh);
  (void)linked;  // lost a race or failed: whatever is in place now is the key
  // Reads the file back instead of returning the fresh bytes, since another process may have
  // linked its key first. An existing file of the wrong size is left as it is, and the call then
  // fails.
  return ReadKey(path, key);
}

bool SealingKey(const DATA_BLOB *entropy, unsigned char *key) {
  // sodium_init comes first because UserKey may draw random bytes.
  if (sodium_init() < 0 || !UserKey(key)) return false;
  // Entropy of zero length gives the same key as no entropy.
  if (entropy && entropy->cbData > 0) {
    if (!entropy->pbData) return false;
    unsigned char derived[kKeyBytes];
    crypto_generichash(derived, sizeof derived, entropy->pbData, entropy->cbData, key, kKeyBytes);
    std::memcpy(key, derived, kKeyBytes);
    sodium_memzero(derived, sizeof derived);
  }
  return true;
}

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

bool PromptAsked(const CRYPTPROTECT_PROMPTSTRUCT *prompt) { return prompt && prompt->dwPromptFlags != 0; }

}  // namespace

BOOL CryptProtectData(DATA_BLOB *in, LPCWSTR descr, DATA_BLOB *entropy, PVOID, CRYPTPROTECT_PROMPTSTRUCT *prompt,
                      DWORD flags, DATA_BLOB *out) {
  if (!in || !out || (in->cbData > 0 && !in->pbData)) return Fail(ERROR_INVALID_PARAMETER);
  if ((flags & CRYPTPROTECT_LOCAL_MACHINE) || PromptAsked(prompt)) return Fail(ERROR_NOT_SUPPORTED);
  out->cbData = 0;
  out->pbData = nullptr;
  uint32_t descrBytes = 0;
  if (descr)
    while (descr[descrBytes / 2]) descrBytes += 2;
  // The description "AB" and 3 data bytes take 4 + 4 + 3 = 11 bytes; the description's closing
  // zero is not stored.
  std::vector<unsigned char> plain(4 + size_t{descrBytes} + in->cbData);
  for (int i = 0; i < 4; ++i) plain[i] = static_cast<unsigned char>(descrBytes >> (8 * i));
  for (uint32_t i = 0; i < descrBytes / 2; ++i) {
    plain[4 + 2 * i] = static_cast<unsigned char>(descr[i] & 0xFF);
    plain[5 + 2 * i] = static_cast<unsigned char>(descr[i] >> 8);
  }
  if (in->cbData) std::memcpy(plain.data() + 4 + descrBytes, in->pbData, in->cbData);
  unsigned char key[kKeyBytes];
  if (!SealingKey(entropy, key)) {
    sodium_memzero(plain.data(), plain.size());
    return Fail(ERROR_ACCESS_DENIED);
  }
  // For those 11 bytes the blob is 5 + 24 + 16 + 11 = 56 bytes long.
  size_t total = sizeof kMagic + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size();
  auto *blob = static_cast<unsigned char *>(LocalAlloc(LMEM_FIXED, total));
  if (!blob) {
    sodium_memzero(key, sizeof key);
    sodium_memzero(plain.data(), plain.size());
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  std::memcpy(blob, kMagic, sizeof kMagic);
  unsigned char *nonce = blob + sizeof kMagic;
  // One key seals many blobs, so each needs its own nonce. It is stored in the clear because
  // opening needs it.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, plain.data(), plain.size(), nonce, key);
  sodium_memzero(key, sizeof key);
  sodium_memzero(plain.data(), plain.size());
  out->cbData = static_cast<DWORD>(total);
  out->pbData = blob;
  return TRUE;
}

BOOL CryptUnprotectData(DATA_BLOB *in, LPWSTR *descr, DATA_BLOB *entropy, PVOID, CRYPTPROTECT_PROMPTSTRUCT *prompt,
                        DWORD flags, DATA_BLOB *out) {
  if (descr) *descr = nullptr;
  if (!in || !out || (in->cbData > 0 && !in->pbData)) return Fail(ERROR_INVALID_PARAMETER);
  if ((flags & CRYPTPROTECT_LOCAL_MACHINE) || PromptAsked(prompt)) return Fail(ERROR_NOT_SUPPORTED);
  out->cbData = 0;
  out->pbData = nullptr;
  constexpr size_t head = sizeof kMagic + crypto_secretbox_NONCEBYTES;
  // At least 5 + 24 + 16 + 4 = 49 bytes are required, so the subtractions below cannot wrap and
  // the length field can be read.
  if (in->cbData < head + crypto_secretbox_MACBYTES + 4 || std::memcmp(in->pbData, kMagic, sizeof kMagic) != 0)
    return Fail(ERROR_INVALID_DATA);
  unsigned char key[kKeyBytes];
  if (!SealingKey(entropy, key)) return Fail(ERROR_ACCESS_DENIED);
  const unsigned char *nonce = in->pbData + sizeof kMagic;
  size_t sealed = in->cbData - head;
  std::vector<unsigned char> plain(sealed - crypto_secretbox_MACBYTES);
  int opened = crypto_secretbox_open_easy(plain.data(), in->pbData + head, sealed, nonce, key);
  sodium_memzero(key, sizeof key);
  uint32_t descrBytes = 0;
  if (opened == 0)
    for (int i = 0; i < 4; ++i) descrBytes |= uint32_t{plain[i]} << (8 * i);
  // A wrong key, other entropy or altered sealed bytes make opening fail. The length field must
  // also be even and fit the buffer: with 11 plain bytes it may not exceed 7, or dataBytes would
  // wrap.
  if (opened != 0 || descrBytes % 2 != 0 || descrBytes > plain.size() - 4) {
    sodium_memzero(plain.data(), plain.size());
    return Fail(ERROR_INVALID_DATA);
  }
  size_t dataBytes = plain.size() - 4 - descrBytes;
  // An empty result still gets one byte, so that a null pointer means only a failed allocation;
  // cbData stays 0.
  auto *data = static_cast<BYTE *>(LocalAlloc(LMEM_FIXED, dataBytes ? dataBytes : 1));
  LPWSTR text = descr ? static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, descrBytes + sizeof(WCHAR))) : nullptr;
  if (!data || (descr && !text)) {
    if (data) LocalFree(data);
    if (text) LocalFree(text);
    sodium_memzero(plain.data(), plain.size());
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  if (dataBytes) std::memcpy(data, plain.data() + 4 + descrBytes, dataBytes);
  if (text) {
    for (uint32_t i = 0; i < descrBytes / 2; ++i)
      text[i] = static_cast<WCHAR>(plain[4 + 2 * i] | (plain[5 + 2 * i] << 8));
    text[descrBytes / 2] = 0;
    *descr = text;
  }
  sodium_memzero(plain.data(), plain.size());
  out->cbData = static_cast<DWORD>(dataBytes);
  out->pbData = data;
  return TRUE;
}
