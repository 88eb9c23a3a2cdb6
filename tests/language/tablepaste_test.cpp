// Pasting into a word-list table: the first text a data object offers in global memory,
// trimmed; anything else is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <win32/dataobject.h>
#include "support.h"
#include "tabledata.h"

using langtest::Ptr;

namespace {
// Offers texts to a table cell through a fake data object and checks what the paste makes of them.
// Each Offer is one format, medium and text; DataObject lists them through its own enumerator and
// builds a global memory block when GetData is asked for one. The test then looks at the result
// code, the cell's text, the reference count and the cell's mark.
struct Offer {
  CLIPFORMAT format;
  DWORD tymed;
  std::u16string text;
  bool withZero;
};

// Hands out its offers in order; every block it gives is the caller's to free.
class DataObject : public IDataObject, public IEnumFORMATETC {
 public:
  explicit DataObject(std::vector<Offer> offers) : offers(std::move(offers)) {}
  // No interface is answered here, so the enumerator can be reached only through EnumFormatEtc.
  HRESULT QueryInterface(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  // Nothing is deleted at zero: the object lives on the test's stack, and the count is there only
  // to be checked.
  ULONG Release() override { return --refs; }

  HRESULT GetData(FORMATETC *format, STGMEDIUM *medium) override {
    for (const Offer &o : offers) {
      // The medium is a bit mask, so one shared bit is enough, while the format must be equal. A
      // stream offer is passed over when global memory is asked for, and the search goes on to the
      // next offer.
      if (o.format != format->cfFormat || !(o.tymed & format->tymed)) continue;
      size_t units = o.text.size() + (o.withZero ? 1 : 0);
      // Without the zero the request covers just the text: "no zero" asks for 7 units, 14 bytes,
      // and no terminator is written for the reader to stop at.
      HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, units * sizeof(WCHAR));
      auto *p = static_cast<WCHAR *>(GlobalLock(block));
      std::copy(o.text.begin(), o.text.end(), p);
      if (o.withZero) p[o.text.size()] = 0;
      GlobalUnlock(block);
      medium->tymed = TYMED_HGLOBAL;
      medium->hGlobal = block;
      // With no releasing object named, ReleaseStgMedium frees the block itself.
      medium->pUnkForRelease = nullptr;
      return S_OK;
    }
    return DV_E_FORMATETC;
  }
  HRESULT GetDataHere(FORMATETC *, STGMEDIUM *) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC *) override { return E_NOTIMPL; }
  HRESULT GetCanonicalFormatEtc(FORMATETC *, FORMATETC *) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC **formats) override {
    if (direction != DATADIR_GET) return E_NOTIMPL;
    // The object is its own enumerator with a single position, so a new enumeration starts over
    // and disturbs one still running. The added reference is the one the caller must release.
    next = 0;
    AddRef();
    *formats = this;
    return S_OK;
  }
  HRESULT DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override { return E_NOTIMPL; }
  HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT EnumDAdvise(IEnumSTATDATA **) override { return E_NOTIMPL; }

  HRESULT Next(ULONG, FORMATETC *format, ULONG *fetched) override {
    // The requested count is ignored and one format comes per call. The fetched pointer is written
    // in both branches, so it must not be null.
    if (next >= offers.size()) return *fetched = 0, S_FALSE;
    *format = FORMATETC{offers[next].format, nullptr, DVASPECT_CONTENT, -1, offers[next].tymed};
    ++next;
    return *fetched = 1, S_OK;
  }
  HRESULT Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT Reset() override { return next = 0, S_OK; }
  HRESULT Clone(IEnumFORMATETC **) override { return E_NOTIMPL; }

  ULONG refs = 1;

 private:
  std::vector<Offer> offers;
  size_t next = 0;
};

TEST(TablePaste, FirstUnicodeTextInGlobalMemoryIsTrimmedIntoTheCell) {
  const struct {
    std::vector<Offer> offers;
    HRESULT expected;
    std::u16string cell;
  } cases[] = {
      {{{CF_TEXT, TYMED_HGLOBAL, u"narrow", true}, {CF_UNICODETEXT, TYMED_HGLOBAL, u" \u00a0Wort\r\n", true}},
       S_OK, u"Wort"},
      {{{CF_UNICODETEXT, TYMED_ISTREAM, u"stream", true}, {CF_UNICODETEXT, TYMED_HGLOBAL, u"second", true}},
       S_OK, u"second"},
      {{{CF_UNICODETEXT, TYMED_HGLOBAL, u"no zero", false}}, S_OK, u"no zero"},
      {{{CF_TEXT, TYMED_HGLOBAL, u"narrow", true}}, E_FAIL, u"old"},
      {{}, E_FAIL, u"old"},
  };
  for (const auto &c : cases) {
    Ptr<iParseTable_TableData> table(new iParseTable_TableData);
    table->Clear();
    ASSERT_EQ(S_OK, table->SetText(0, 0, u"old"));
    // The mark is set before each paste, so the check below shows that it goes away even when the
    // paste fails and the old text stays.
    table->SetCellState(0, 0, 2);
    DataObject data(c.offers);
    EXPECT_EQ(c.expected, table->PasteCell(0, 0, &data));
    EXPECT_EQ(c.cell, table->Cell(0, 0));
    // Only the test's own reference may remain; a 2 would mean the enumerator was not released.
    EXPECT_EQ(1u, data.refs);
    int flags = 0;
    table->GetCellFlags(0, 0, &flags);
    EXPECT_EQ(0, flags & 2) << "the mark is cleared";
  }
  Ptr<iParseTable_TableData> table(new iParseTable_TableData);
  EXPECT_EQ(E_FAIL, table->PasteCell(0, 0, nullptr));
}
}  // namespace
