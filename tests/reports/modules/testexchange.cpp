// QVTestExchange: the test data-exchange module.
#include "testexchange.h"

#include <string>
#include <interfaces/exchange.h>
#include "objects/module.h"
#include "objects/unk.h"

namespace {

// What the module's writer read, kept for the test process.
struct RECORD {
  // The text holds the last saved table: a line of titles, then a line for each row, with tabs
  // between the cells.
  std::u16string text, folder, file;
  HWND owner = nullptr;
  // Counts the calls of Save that were given a table, including those answered with a failure.
  DWORD saves = 0;
  // A failure code set here makes Save return it before it reads the table.
  HRESULT answer = S_OK;
  // When false, GetObject refuses to hand out a table-save object.
  bool offer = true;
};
// One record serves all objects of the module. That is how a CTableSave created later can read
// what an earlier one saved, and why settings such as answer and offer stay in force until they
// are set again.
RECORD &Record() {
  static RECORD record;
  return record;
}

class CTableSave : public bUnk, public ITableDataSave {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_ITableDataSave)) {
      *ppv = static_cast<ITableDataSave *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetValue(DWORD what, const void *data, ULONG size) override {
    if (!data) return E_POINTER;
    const auto *text = static_cast<const char16_t *>(data);
    // Sizes are in bytes and text is UTF-16, so 6 bytes make 3 characters. The text needs no
    // terminator, and one counted in the size would become part of the string. For the other codes
    // a size that does not match ends in E_INVALIDARG.
    if (what == TABLESAVE_FOLDER) Record().folder.assign(text, size / 2);
    else if (what == TABLESAVE_FILENAME) Record().file.assign(text, size / 2);
    else if (what == TABLESAVE_OWNER && size == sizeof(HWND)) Record().owner = *static_cast<const HWND *>(data);
    else if (what == TESTEXCHANGE_SAVERESULT && size == 4) Record().answer = *static_cast<const HRESULT *>(data);
    else if (what == TESTEXCHANGE_OFFERSAVE && size == 4) Record().offer = *static_cast<const DWORD *>(data) != 0;
    else return E_INVALIDARG;
    return S_OK;
  }
  HRESULT GetValue(DWORD what, void *buffer, ULONG *size) override {
    if (!buffer || !size) return E_POINTER;
    if (what == TESTEXCHANGE_SAVES) {
      if (*size < sizeof(DWORD)) return TYPE_E_BUFFERTOOSMALL;
      *static_cast<DWORD *>(buffer) = Record().saves;
      *size = sizeof(DWORD);
      return S_OK;
    }
    const std::u16string *text = what == TESTEXCHANGE_RECORD ? &Record().text
                                 : what == TABLESAVE_FOLDER  ? &Record().folder
                                 : what == TABLESAVE_FILENAME ? &Record().file
                                                              : nullptr;
    if (!text) return E_INVALIDARG;
    ULONG bytes = static_cast<ULONG>(text->size() * 2);
    // The buffer must also hold the terminator, which the returned size leaves out: "abc" needs 8
    // bytes and reports 6. When the buffer is too small, the size is left as it was.
    if (*size < bytes + 2) return TYPE_E_BUFFERTOOSMALL;
    std::char_traits<char16_t>::copy(static_cast<char16_t *>(buffer), text->c_str(), text->size() + 1);
    *size = bytes;
    return S_OK;
  }
  // Reads the titles, then rows from 0 until a row whose cells are all empty (the table
  // gives no row count).
  HRESULT Save(ITableDataW *table) override {
    if (!table) return E_POINTER;
    RECORD &record = Record();
    // Counting and clearing come before the check of the answer, so a refused save still counts
    // and leaves an empty text instead of the previous table.
    ++record.saves;
    record.text.clear();
    if (FAILED(record.answer)) return record.answer;
    int columns = 0, rows = 0;
    table->GetSize(&columns, &rows);
    for (int c = 0; c < columns; ++c) {
      if (c) record.text += u'\t';
      const WCHAR *title = table->GetColumnTitle(c);
      // A column without a title still keeps its place, so titles and cells stay aligned.
      record.text += title ? title : u"";
    }
    record.text += u'\n';
    // The limit ends the loop for a table that never gives an empty row; rows from 1000 on are not
    // recorded.
    for (int r = 0; r < 1000; ++r) {
      std::u16string line;
      bool any = false;
      for (int c = 0; c < columns; ++c) {
        const WCHAR *cell = table->GetText(c, r);
        // The tab is added for empty cells too, so a row with only the middle of three cells
        // filled becomes tab, text, tab. The line is then never empty, which is why any is tracked
        // separately.
        if (c) line += u'\t';
        if (cell && *cell) {
          any = true;
          line += cell;
        }
      }
      // Leaves before the line is appended, so the closing empty row is not recorded. An empty row
      // between filled ones ends the table as well.
      if (!any) break;
      record.text += line + u'\n';
    }
    return S_OK;
  }
};

class CTestExchange : public bUnk, public IPlugIn, public IPersist, public IExchangeData, public IExchangeDataCommand {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    void *part = nullptr;
    // Each interface is a separate base with its own address, so the cast must happen before the
    // pointer goes into the untyped part.
    if (IsEqualGuid(riid, IID_IPlugIn)) part = static_cast<IPlugIn *>(this);
    else if (IsEqualGuid(riid, IID_IPersist)) part = static_cast<IPersist *>(this);
    else if (IsEqualGuid(riid, IID_IExchangeData)) part = static_cast<IExchangeData *>(this);
    else if (IsEqualGuid(riid, IID_IExchangeDataCommand)) part = static_cast<IExchangeDataCommand *>(this);
    if (!part) return bUnk::QueryInterface(riid, ppv);
    *ppv = part;
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT SetLanguage(LANGID) override { return S_OK; }
  HRESULT GetOrder(LONG *order) override {
    *order = 1000;
    return S_OK;
  }
  HRESULT GetClassID(CLSID *clsid) override {
    *clsid = CLSID_QVTestExchange;
    return S_OK;
  }
  HRESULT OpenSource(const WCHAR *, REFIID, void **out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT ChooseSource(HWND, IMalloc *, const WCHAR *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT SetValue(DWORD, const void *, ULONG) override { return E_INVALIDARG; }
  HRESULT GetValue(DWORD code, void *buffer, ULONG *size) override {
    // Only code 17 is answered, with the DWORD 1, and the buffer must have room for its 4 bytes.
    if (code != 17 || !buffer || !size || *size < 4) return E_INVALIDARG;
    *static_cast<DWORD *>(buffer) = 1;
    *size = 4;
    return S_OK;
  }
  HRESULT GetObject(DWORD kind, REFIID riid, void **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (kind != EXCHANGE_OBJECT_TABLESAVE) return E_INVALIDARG;
    if (!Record().offer) return E_NOINTERFACE;
    CTableSave *save = new CTableSave;
    HRESULT hr = save->QueryInterface(riid, out);
    // Drops the reference from creation. After a successful query the caller's reference keeps the
    // object alive; after a failed one this destroys it.
    save->Release();
    return hr;
  }
  HRESULT Execute(DWORD, DWORD_PTR, DWORD_PTR) override { return E_NOTIMPL; }
};

class CTestExchangeFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    // The plug-in comes straight from the factory for these two interfaces. Requests with an outer
    // object go to the base class.
    if (!outer && (IsEqualGuid(riid, IID_IPlugIn) || IsEqualGuid(riid, IID_IExchangeData)))
      return CreateObject<CTestExchange>(riid, ppv);
    // The table-save object alone, for reading the record.
    if (!outer && IsEqualGuid(riid, IID_ITableDataSave)) return CreateObject<CTableSave>(riid, ppv);
    return bClassFactory::CreateInstance(outer, riid, ppv);
  }
};

}  // namespace

QV_MODULE(CTestExchangeFactory, CLSID_QVTestExchange)
