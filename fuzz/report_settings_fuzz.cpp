// Fuzz target: arbitrary bytes loaded as a settings document, read as the common report
// settings and as the extended report items, written back and read again: the values must
// come back the same and every weight within 0..100.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "document.h"
#include "extended.h"
#include "reports/reportexchange.h"
#include "streams/streammem.h"

namespace {

// Gives a document the caller must release, or null when the bytes do not load.
iQVXmlDocument *Load(const void *data, size_t size) {
  iMallocHeap *heap = new iMallocHeap;
  iStreamMem *stream = new iStreamMem(heap, nullptr);
  heap->Release();
  ULONG written = 0;
  if (size) stream->Write(data, static_cast<ULONG>(size), &written);
  LARGE_INTEGER zero{};
  // The write leaves the position at the end, where Load would find nothing to read.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  iQVXmlDocument *document = new iQVXmlDocument(nullptr);
  HRESULT hr = document->Load(stream, 0);
  stream->Release();
  if (FAILED(hr)) {
    document->Release();
    return nullptr;
  }
  return document;
}

// Unlike assert, this stays active when NDEBUG is defined.
void Check(bool condition) {
  if (!condition) std::abort();
}

void CompareRecords(CReportExchange &a, CReportExchange &b) {
  for (int key = 0; key < ReportKey::Count; ++key) {
    WCHAR x[256], y[256];
    HRESULT hx = a.GetText(key, x, 256), hy = b.GetText(key, y, 256);
    Check(hx == hy);
    // Compares up to and including the terminator, since the rest of both buffers is not
    // initialised: for a text of 2 units that is 3 units, 6 bytes.
    if (hx == S_OK) Check(std::memcmp(x, y, (std::char_traits<char16_t>::length(x) + 1) * sizeof(WCHAR)) == 0);
  }
  Check(a.WeightCount() == b.WeightCount());
  for (UINT i = 0; i < a.WeightCount(); ++i) {
    Check(a.WeightRow(i).weight >= 0 && a.WeightRow(i).weight <= 100);
    // Starts outside 0..100, so a GetWeight that succeeds without setting it fails the check. The
    // row is looked up by clsid, so the two records may hold their rows in different orders.
    LONG weight = -1;
    Check(b.GetWeight(a.WeightRow(i).clsid, &weight) == S_OK && weight == a.WeightRow(i).weight);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  iQVXmlDocument *document = Load(data, size);
  if (!document) return 0;
  IQVXmlNode *root = nullptr;
  if (SUCCEEDED(document->GetRoot(&root)) && root) {
    CReportExchange record;
    record.Read(document, root);
    iQVComReportExtended *items = new iQVComReportExtended();
    items->OnLoadValues(document, root);
    Check(items->ExpandState().size() <= 4 + iQVComReportExtended::kExpandStateRoom);

    // Both writes go into the tree that was read, and the second read uses that same tree, so the
    // values are compared without the document being saved to bytes and parsed again.
    record.Write(document, root);
    items->OnSaveValues(document, root);
    CReportExchange again;
    again.Read(document, root);
    CompareRecords(record, again);
    iQVComReportExtended *itemsAgain = new iQVComReportExtended();
    itemsAgain->OnLoadValues(document, root);
    Check(itemsAgain->ExpandState() == items->ExpandState());
    Check(itemsAgain->RowCount() == items->RowCount());
    static_cast<bUnk *>(itemsAgain)->Release();
    static_cast<bUnk *>(items)->Release();
    root->Release();
  }
  document->Release();
  return 0;
}
