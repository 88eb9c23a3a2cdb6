// Recognition from a file's first bytes.
#include "prefetch.h"

#include <algorithm>
#include <string>
#include "objects/strings.h"
#include "xmlfile.h"

namespace {
// Only the start of the file is read: its elements are open where it is cut.
constexpr DWORD kPrefetchLoad = QVXML_KEEP_SPACE | QVXML_UTF8_BOM | QVXML_ALLOW_UNCLOSED;

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
  // Folds only A to Z; other letters have to match exactly.
  auto lower = [](char16_t c) { return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) {
           return lower(x) == lower(y);
         });
}
}  // namespace

// ---- iPrefetchStream -----------------------------------------------------------------------

HRESULT iPrefetchStream::Read(void *buffer, ULONG count, ULONG *read) {
  if (read) *read = 0;
  if (position >= limit) return S_FALSE;
  // Cuts the request to what is left below the limit: at position 65000 of 65536, a request for
  // 4096 bytes becomes 536. The minimum never exceeds count, so the cast loses nothing.
  ULONG allowed = static_cast<ULONG>(std::min<ULONGLONG>(count, limit - position));
  ULONG done = 0;
  HRESULT hr = iStreamFile::Read(buffer, allowed, &done);
  position += done;
  if (read) *read = done;
  // A read shortened by the limit looks like the end of the file: S_FALSE with the bytes that were
  // there.
  if (SUCCEEDED(hr) && done < count) return S_FALSE;
  return hr;
}

HRESULT iPrefetchStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *newPosition) {
  ULARGE_INTEGER moved{};
  HRESULT hr = iStreamFile::Seek(move, origin, &moved);
  if (FAILED(hr)) return hr;
  // Keeps the real file position, even past the limit, where Read then delivers nothing.
  position = moved.QuadPart;
  if (newPosition) {
    newPosition->QuadPart = moved.QuadPart;
    // A caller that measures the stream by seeking to its end gets the size of the visible part,
    // 65536 for a file of 1 MB. The file itself stands at its real end, so the caller must seek
    // back before reading.
    if (origin == STREAM_SEEK_END && moved.QuadPart > limit) newPosition->QuadPart = limit;
  }
  return hr;
}

IQVXmlDocument *LoadFilePrefix(const WCHAR *path) {
  IQVXmlDocument *document = nullptr;
  if (!path || FAILED(NewXmlDocument(&document)) || !document) return nullptr;
  auto *file = new iPrefetchStream(kPrefetchBytes);
  // Write sharing lets the file open while another program has it open for writing.
  bool loaded = file->Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) == 0 &&
                SUCCEEDED(document->Load(file, kPrefetchLoad));
  file->Release();
  if (!loaded) ReleaseAndNull(document);
  return document;
}

// ---- bRootMarkWalk -------------------------------------------------------------------------

HRESULT bRootMarkWalk::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_INodeWalk)) {
    *ppv = static_cast<INodeWalk *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT bRootMarkWalk::Enter(INode *node) {
  IQVXmlNode *element = nullptr;
  if (!node || FAILED(node->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&element))) || !element)
    return E_FAIL;
  ULONG size = 256;
  HRESULT hr = element->GetName(name, &size);
  name[255] = 0;
  if (FAILED(hr)) {
    element->Release();
    return E_FAIL;
  }
  // Item 0 is the "$" entry and item 1 is xliff. Only these two answer S_OK, and only xliff is
  // checked for the attribute.
  int item = FindListTokenN(name, static_cast<int>(std::char_traits<WCHAR>::length(name)), u"$|xliff", '|');
  if (item == 1) {
    std::u16string text;
    // The bit is only ever set here, so a later element without the attribute cannot undo a hit.
    if (ReadAttribute(element, attribute, heap, text) && SameNoCase(text, value)) found |= 1;
  }
  element->Release();
  return item == 0 || item == 1 ? S_OK : S_FALSE;
}

HRESULT bRootMarkWalk::Validate(IQVXmlDocument *document) {
  // Cleared first, so that one walker can check several documents without keeping an earlier hit.
  found = 0;
  IQVXmlNode *root = nullptr;
  if (!document || FAILED(document->GetRoot(&root)) || !root) return E_FAIL;
  HRESULT hr = root->Walk(this);
  root->Release();
  return SUCCEEDED(hr) && Found() ? S_OK : E_FAIL;
}

LONG ScoreRootMark(const WCHAR *path, bRootMarkWalk *walk) {
  IQVXmlDocument *document = LoadFilePrefix(path);
  // A file that cannot be loaded scores 0 just like one without the mark.
  if (!document) return 0;
  LONG score = walk->Validate(document) == S_OK ? 2 : 0;
  document->Release();
  return score;
}
