// Helpers of the plain-text filter tests: a filter with the module's texts, files under the
// test home, texts as UTF-8, saves into memory and streams that fail.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>
#include <win32/module.h>
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "objects/unk.h"
#include "streams/streammem.h"
#include "support/test_env.h"
#include "textplugin.h"

namespace texttest {

using plaintext::iQVPlugIn;

// Decodes UTF-8. The lead byte tells how many bytes follow, and the mask 0x3F >> extra keeps its
// data bits: for C3 BC extra is 1, C3 & 1F is 3, and (3 << 6) | 3C gives FC, the letter U+00FC.
inline std::u16string Wide(const std::string &text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t code = c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra) code = c & (0x3F >> extra);
    // The second condition keeps a sequence cut off by the end of the text from being read past
    // it.
    for (int k = 1; k <= extra && i + k < text.size(); ++k) code = (code << 6) | (text[i + k] & 0x3F);
    i += 1 + extra;
    out += static_cast<char16_t>(code);
  }
  return out;
}

// Encodes each UTF-16 unit by itself in one to three bytes: U+00E4 gives C3 A4, and U+FFFD gives
// EF BF BD.
inline std::string Narrow(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80)
      out += static_cast<char>(c);
    else if (c < 0x800)
      out += static_cast<char>(0xC0 | (c >> 6)), out += static_cast<char>(0x80 | (c & 0x3F));
    else
      out += static_cast<char>(0xE0 | (c >> 12)), out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
          out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

inline std::u16string PathText(const std::filesystem::path &p) { return Wide(p.string()); }

// Binary mode keeps CR LF as it is on Windows. A file that cannot be opened gives an empty string
// and no error.
inline std::string ReadBytes(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::filesystem::path WriteFile(const std::string &name, const std::string &bytes) {
  std::filesystem::path p = qvtest::HomeFolder("plaintext") / name;
  // The temporary stream is closed at the end of this statement, so the bytes are on file before a
  // filter opens the path. An older file of the same name is overwritten.
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

inline std::filesystem::path Fixture(const std::string &name) {
  return std::filesystem::path(QV_TEST_DATA) / "plaintext" / name;
}

inline HMODULE FilterModule() {
  // A static local, so the module is loaded at the first call and the same handle serves the later
  // ones.
  static HMODULE module = LoadLibraryW(u"QVPlainTextFilter.dll");
  return module;
}

inline iQVPlugIn *NewFilter() {
  // The initialiser runs once, so the texts are bound before the first filter is created and not
  // again for later ones.
  static bool bound = [] {
    plaintext::PlainTextTexts().Bind(FilterModule());
    return true;
  }();
  (void)bound;
  return new iQVPlugIn;
}

// Owns the one reference that NewFilter returns. Pass it by reference: a copy would release the
// filter a second time. The interface pointers it hands out are borrowed and end with the holder.
struct FilterHolder {
  FilterHolder() : filter(NewFilter()) {}
  ~FilterHolder() { filter->Release(); }
  iQVPlugIn *operator->() const { return filter; }
  IImportFilter *Import() const { return static_cast<IImportFilter *>(filter); }
  IImportFilterEdit *Edit() const { return static_cast<IImportFilterEdit *>(filter); }
  IImportSave *Save() const { return static_cast<IImportSave *>(filter); }
  iQVPlugIn *filter;
};

inline HRESULT OpenBytes(FilterHolder &f, const std::string &name, const std::string &bytes) {
  return f.Import()->Open(PathText(WriteFile(name, bytes)).c_str(), nullptr);
}

// Every segment as "source|target", joined by ";".
inline std::string AllSegments(IImportFilter *filter) {
  ULONG count = 0;
  filter->GetSegmentCount(&count);
  std::string out;
  iMallocHeap heap;
  for (ULONG i = 0; i < count; ++i) {
    WCHAR *s = nullptr, *t = nullptr;
    DWORD *sw = nullptr, *tw = nullptr;
    // Stops at the first segment that cannot be read and marks the place, so a comparison fails
    // and shows how far it got.
    if (filter->GetSegment(i, &heap, &s, &sw, &t, &tw) != S_OK) return out + "<failed>";
    if (i) out += ';';
    out += Narrow(s) + "|" + Narrow(t);
    heap.Free(s);
    heap.Free(t);
  }
  return out;
}

inline HRESULT SetTargetText(FilterHolder &f, ULONG index, const std::u16string &text) {
  return f.Edit()->SetTarget(index, text.c_str(), nullptr, static_cast<ULONG>(text.size()));
}

// The saved document as bytes, written over `before`.
inline std::string Saved(IImportSave *save, const std::string &before = "", HRESULT *result = nullptr) {
  iMallocHeap heap;
  auto *stream = new iStreamMem(&heap, nullptr);
  ULONG written = 0;
  if (!before.empty()) stream->Write(before.data(), static_cast<ULONG>(before.size()), &written);
  LARGE_INTEGER zero{};
  // Back to the start, so that the save writes over the old bytes and not behind them.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  HRESULT hr = save->SaveTo(stream, 0, 0);
  if (result) *result = hr;
  ULONG size = 0;
  BYTE *bytes = stream->GetBuffer(&size);
  // Any result but S_OK counts as failed, other success codes included. The bytes are copied
  // before the stream that owns the buffer is released.
  std::string out = hr == S_OK ? std::string(reinterpret_cast<const char *>(bytes), size) : "<save failed>";
  stream->Release();
  return out;
}

// A stream that takes `room` bytes and then refuses every write.
class CFullStream final : public bUnk, public IStream {
 public:
  explicit CFullStream(ULONG room) : room(room) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IStream) || IsEqualGuid(riid, IID_ISequentialStream)) {
      *ppv = static_cast<IStream *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Read(void *, ULONG, ULONG *read) override {
    if (read) *read = 0;
    return S_FALSE;
  }
  // Stores what still fits and reports that count: with room for 4, a write of 10 bytes keeps 4
  // and returns STG_E_MEDIUMFULL. Since no more than the remaining room is ever stored, the
  // subtraction cannot go below zero.
  HRESULT Write(const void *data, ULONG size, ULONG *written) override {
    ULONG n = std::min(size, room - static_cast<ULONG>(bytes.size()));
    bytes.append(static_cast<const char *>(data), n);
    if (written) *written = n;
    return n == size ? S_OK : STG_E_MEDIUMFULL;
  }
  // Reports success but moves nothing. Writes go to the end even after a seek to the start, so a
  // full stream stays full.
  HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER *position) override {
    if (position) position->QuadPart = bytes.size();
    return S_OK;
  }
  HRESULT SetSize(ULARGE_INTEGER) override { return S_OK; }
  HRESULT CopyTo(IStream *, ULARGE_INTEGER, ULARGE_INTEGER *, ULARGE_INTEGER *) override { return E_NOTIMPL; }
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return E_NOTIMPL; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT Stat(STATSTG *, DWORD) override { return E_NOTIMPL; }
  HRESULT Clone(IStream **) override { return E_NOTIMPL; }
  std::string bytes;
  ULONG room;
};

}  // namespace texttest
