// Load through a host that offers IProgress: positions reported, cancelling, and a
// seekable stream that delivers less than its size.
#include <gtest/gtest.h>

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

TEST(LoadProgress, ShortSeekableStreamEnds) {
  Ptr<IQVXmlDocument> doc(NewDocument());
  CHost host;
  Ptr<IHostDepends> hd(HostDependsOf(doc));
  hd->SetHost(&host);
  iMallocHeap heap;
  CShortStream *stream = new CShortStream(&heap);
  ULONG n = 0;
  stream->Write("<a>x</a>", 8, &n);
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(doc->Load(stream, 0), S_OK);
  EXPECT_EQ(Dump(doc), "a(x)");
  stream->Release();
  hd->SetHost(nullptr);
}
}  // namespace
