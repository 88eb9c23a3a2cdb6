// Load through a host that offers IProgress: positions reported, cancelling, and streams
// that are not read whole.
#include <gtest/gtest.h>

#include <algorithm>

#include <interfaces/progress.h>
#include "objects/alloc.h"
#include "streams/streammem.h"
#include "support.h"

using namespace xmltest;

namespace {
class CHost : public IProgress {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IProgress) || IsEqualGuid(riid, IID_IUnknown)) {
      *ppv = static_cast<IProgress *>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT QueryCancel() override { return ++asked > cancelAfter ? S_FALSE : S_OK; }
  HRESULT SetPosition(DWORD position, DWORD total) override {
    last = position;
    lastTotal = total;
    ++reports;
    return S_OK;
  }
  HRESULT SetText(const WCHAR *) override { return S_OK; }
  int asked = 0, cancelAfter = 1 << 30, reports = 0;
  DWORD last = 0, lastTotal = 0;
};

// A memory stream that claims 100 bytes more than it holds.
class CShortStream : public iStreamMem {
 public:
  explicit CShortStream(IMalloc *heap) : iStreamMem(heap, nullptr) {}
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *position) override {
    HRESULT hr = iStreamMem::Seek(move, origin, position);
    if (origin == STREAM_SEEK_END && position) position->QuadPart += 100;
    return hr;
  }
};

IHostDepends *HostDependsOf(IQVXmlDocument *doc) {
  IHostDepends *hd = nullptr;
  doc->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&hd));
  return hd;
}

TEST(LoadProgress, ReportsAndCancels) {
  Ptr<IQVXmlDocument> doc(NewDocument());
  CHost host;
  Ptr<IHostDepends> hd(HostDependsOf(doc));
  ASSERT_TRUE(hd);
  hd->SetHost(&host);
  std::string input = "<r><a/><b/><c/></r>";
  ASSERT_EQ(LoadBytes(doc, input, 0), S_OK);
  EXPECT_GT(host.reports, 4);
  EXPECT_EQ(host.lastTotal, input.size() * 2);
  host.cancelAfter = host.asked + 2;  // stop at the third construct
  ASSERT_EQ(LoadBytes(doc, input, QVXML_ALLOW_UNCLOSED), S_OK);
  EXPECT_EQ(Dump(doc), "r{a}");
  // Without the lenient mode the part read before the stop is no whole document.
  host.asked = 0;
  host.cancelAfter = 2;
  EXPECT_EQ(LoadBytes(doc, input, 0), QVXML_E_UNCLOSED);
  EXPECT_EQ(Dump(doc), "r{a}");
  hd->SetHost(nullptr);
}

// A memory stream whose reads fail once `good` bytes were delivered; with `seekable` false
// it cannot seek, so that it is read step by step.
class CBrokenReadStream : public iStreamMem {
 public:
  CBrokenReadStream(IMalloc *heap, ULONG good, bool seekable)
      : iStreamMem(heap, nullptr), good(good), seekable(seekable) {}
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *position) override {
    if (!seekable && !writing) return STG_E_INVALIDFUNCTION;
    return iStreamMem::Seek(move, origin, position);
  }
  HRESULT Read(void *buffer, ULONG count, ULONG *read) override {
    if (read) *read = 0;
    if (delivered >= good) return STG_E_READFAULT;
    ULONG n = 0;
    HRESULT hr = iStreamMem::Read(buffer, std::min(count, good - delivered), &n);
    delivered += n;
    if (read) *read = n;
    return hr;
  }
  bool writing = true;

 private:
  ULONG good, delivered = 0;
  bool seekable;
};

// A stream shorter than its size, or one whose reading fails, was not read whole: the load
// fails and nothing of it stays in the document (with a progress host and without).
TEST(LoadProgress, StreamNotReadWholeIsRefused) {
  std::string body = "<a>";
  while (body.size() < 5000) body += "<b>text</b>";
  body += "</a>";
  for (bool withHost : {false, true}) {
    Ptr<IQVXmlDocument> doc(NewDocument());
    CHost host;
    Ptr<IHostDepends> hd(HostDependsOf(doc));
    ASSERT_TRUE(hd);
    if (withHost) hd->SetHost(&host);
    iMallocHeap heap;
    ULONG n = 0;
    LARGE_INTEGER zero{};

    CShortStream *shortStream = new CShortStream(&heap);
    shortStream->Write("<a>x</a>", 8, &n);
    shortStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(doc->Load(shortStream, 0), STG_E_READFAULT) << withHost;
    EXPECT_EQ(Dump(doc), "") << withHost;
    shortStream->Release();

    for (bool seekable : {true, false}) {
      CBrokenReadStream *failing = new CBrokenReadStream(&heap, 4096, seekable);
      failing->Write(body.data(), ULONG(body.size()), &n);
      failing->Seek(zero, STREAM_SEEK_SET, nullptr);
      failing->writing = false;
      EXPECT_EQ(doc->Load(failing, QVXML_ALLOW_UNCLOSED), STG_E_READFAULT) << withHost << seekable;
      EXPECT_EQ(Dump(doc), "") << withHost << seekable;
      failing->Release();
    }
    hd->SetHost(nullptr);
  }
}
}  // namespace
