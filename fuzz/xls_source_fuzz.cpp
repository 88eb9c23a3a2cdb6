// Fuzz target: the Excel term source over a fake spreadsheet program inside the fuzzer. The
// input gives the used range's array (its bounds, the VARIANT type of every element: texts
// with separators, numbers, dates, booleans, errors, empties, long texts) and the parts of
// the connection; the source loads it (split included), the view, searches, the property
// enumerators and edits run over the table, a new workbook gets columns and records, and
// both are saved into the fake. Texts handed out must stay readable until the next load.
//   input: [rows][columns][row low][column low][options][parts length][parts...][cells...]
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>
#include <win32/com.h>
#include <win32/oleauto.h>

#include "../QVCsvSource/filters.h"
#include "objects/alloc.h"
#include "propenum.h"
#include "records.h"
#include "source.h"
#include "view.h"

namespace {

// No script filter here: the view shows every row (filter parts are parsed all the same).
const WCHAR *NoModule(int, const WCHAR *, WCHAR *) { return nullptr; }

// Owned here and kept until the next input clears it; readers get copies.
VARIANT g_value;         // what the used range's Value answers
bool g_failValue = false;
unsigned g_puts = 0;     // cells written by a save

// The level of the object tree that a fake object stands for. Invoke accepts an id only at the
// level where it belongs.
enum Kind { kApplication, kWorkbooks, kWorkbook, kSheets, kSheet, kRange };
// These numbers need only agree between GetIDsOfNames and Invoke, and differ from the ids written
// there as plain numbers.
enum : DISPID { kName = 1000, kRow = 1001, kColumn = 1002, kCells = 1003, kSaveAs = 1004 };

// One class plays every object of the spreadsheet program, told apart by kind. Navigation creates
// a new child for each request, so the objects carry no document state; what they answer comes
// from constants and the globals above.
class CFake final : public IDispatch {
 public:
  explicit CFake(Kind kind) : kind(kind) {}
  virtual ~CFake() = default;
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IDispatch)) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch *>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++count; }
  ULONG Release() override {
    ULONG n = --count;
    // The count starts at 1 for whoever created the object, so the last Release deletes it.
    if (!n) delete this;
    return n;
  }
  HRESULT GetTypeInfoCount(UINT *n) override { return *n = 0, S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  // Only the first name is looked up, by exact comparison. An empty request is refused before
  // names[0] is read.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT n, LCID, DISPID *ids) override {
    static const struct {
      const char16_t *name;
      DISPID id;
    } kNames[] = {{u"ActiveWorkbook", 308}, {u"Sheets", 485},      {u"Count", 118}, {u"Item", 170},
                  {u"Name", kName},         {u"Row", kRow},        {u"Column", kColumn}, {u"Value", 6},
                  {u"Cells", kCells},       {u"SaveAs", kSaveAs}};
    if (!n) return E_INVALIDARG;
    for (const auto &entry : kNames)
      if (std::u16string(names[0]) == entry.name) return ids[0] = entry.id, S_OK;
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *,
                 UINT *) override {
    // Reading and writing can share an id, as 6 does on a range, so the flag has to be looked at
    // along with the id.
    bool put = flags & DISPATCH_PROPERTYPUT;
    // The new object's first reference passes to the caller through the result variant.
    auto object = [&](Kind child) {
      if (!result) return E_POINTER;
      result->vt = VT_DISPATCH;
      result->pdispVal = new CFake(child);
      return S_OK;
    };
    auto number = [&](LONG n) {
      if (!result) return E_POINTER;
      result->vt = VT_I4;
      result->lVal = n;
      return S_OK;
    };
    switch (kind) {
      case kApplication:
        if (id == 343 && put) return S_OK;
        if (id == 572) return object(kWorkbooks);
        if (id == 308) return object(kWorkbook);
        if (id == 302) return S_OK;
        break;
      case kWorkbooks:
        if (id == 682 || id == 181) return S_OK;
        break;
      case kWorkbook:
        if (id == 485) return object(kSheets);
        if (id == 307) return object(kSheet);
        if (id == 298 && put) return S_OK;
        if (id == kSaveAs) return S_OK;
        break;
      case kSheets:
        // Two sheets are reported, and whichever one is asked for is an equivalent object with the
        // same name.
        if (id == 118) return number(2);
        if (id == 170) return object(kSheet);
        break;
      case kSheet:
        if (id == kName) {
          if (!result) return E_POINTER;
          result->vt = VT_BSTR;
          result->bstrVal = SysAllocString(u"Fake");
          return S_OK;
        }
        // Exactly two arguments are demanded, but their values are ignored: every cell is the same
        // kind of range.
        if (id == kCells && (!params || params->cArgs != 2)) return DISP_E_BADPARAMCOUNT;
        if (id == 412 || id == kCells) return object(kRange);
        break;
      case kRange:
        if (id == 6 && put) {
          // A save must write each cell as one string; any other argument count or type stops the
          // fuzzer.
          if (!params || params->cArgs != 1 || params->rgvarg[0].vt != VT_BSTR) std::abort();
          ++g_puts;
          return S_OK;
        }
        if (id == 6) {
          if (g_failValue) return DISP_E_EXCEPTION;
          // VariantCopy duplicates strings and arrays, so the caller can clear its result without
          // touching g_value.
          return result ? VariantCopy(result, &g_value) : E_POINTER;
        }
        if (id == kRow) return number(1);
        if (id == kColumn) return number(1);
        break;
    }
    // Reached by every id that does not belong to the object's kind, and by ids that require a put
    // when the call is not one.
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  Kind kind;
  ULONG count = 1;
};

// The caller receives the only reference to the application object.
HRESULT StartFake(IDispatch **application) {
  *application = new CFake(kApplication);
  return S_OK;
}

// Decodes the input front to back. Past the end Byte gives 0, so every decoding step completes on
// short input, and loops use More to stop.
struct Reader {
  const uint8_t *data;
  size_t size, at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  bool More() const { return at < size; }
  // A text: its length byte (long texts from the upper bits), then bytes as characters,
  // where some bytes stand for a separator, a non-ASCII letter or half a surrogate pair.
  std::u16string Text() {
    size_t n = Byte();
    // Lengths up to 200 are taken as they are; above that each step adds 40, so 201 gives 40, 210
    // gives 400 and 255 gives 2200.
    if (n > 200) n = (n - 200) * 40;  // up to 2200 characters
    std::u16string text;
    for (size_t k = 0; k < n && More(); ++k) {
      uint8_t b = Byte();
      // Byte 0 becomes the digit '0', so a text never holds a null. The comparisons further down
      // depend on this, since they pass texts as null-terminated strings and expect them back
      // whole.
      text.push_back(b == 0 ? u'0' : b == 1 ? u';' : b == 2 ? u'\u00E4' : b == 3 ? char16_t(0xD83D) : char16_t(b));
    }
    return text;
  }
};

// Must run before any source is created: besides making the file, the first call installs the fake
// starter and the empty module lookup, once per process. The file only has to exist, as its cells
// come from g_value.
const std::u16string &File() {
  static std::u16string path = [] {
    char name[] = "/tmp/qv_xlssource_fuzz_XXXXXX";
    const char *made = mkdtemp(name);
    if (!made) std::abort();
    std::string file = std::string(made) + "/terms.xlsx";
    std::ofstream(file) << "read by the fake only";
    SetCsvModuleCandidates(&NoModule);
    SetSpreadsheetStarter(&StartFake);
    return std::u16string(file.begin(), file.end());
  }();
  return path;
}

// The first byte modulo 8 picks the type, so 9 gives a text and 7 an integer. The caller owns the
// returned variant and any string in it.
VARIANT Cell(Reader &in) {
  VARIANT v;
  VariantInit(&v);
  switch (in.Byte() % 8) {
    case 0: break;  // empty
    case 1:
    case 2: {
      std::u16string text = in.Text();
      v.vt = VT_BSTR;
      v.bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
      break;
    }
    case 3: {
      // Eight bytes, highest first, become the bit pattern of a double, so infinities, NaN and
      // denormals can occur.
      uint64_t bits = 0;
      for (int k = 0; k < 8; ++k) bits = bits << 8 | in.Byte();
      std::memcpy(&v.dblVal, &bits, 8);
      v.vt = VT_R8;
      break;
    }
    case 4:
      v.vt = VT_DATE;
      // Days from -128000 to about 127036, with a fraction that serves as the time of day.
      v.date = double(int8_t(in.Byte())) * 1000.0 + in.Byte() / 7.0;
      break;
    case 5:
      v.vt = VT_ERROR;
      v.scode = LONG(0x800A07D0 + in.Byte());
      break;
    case 6:
      v.vt = VT_BOOL;
      // VARIANT_TRUE is -1, not 1, so the low bit has to be translated.
      v.boolVal = in.Byte() & 1 ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    default:
      v.vt = VT_I4;
      v.lVal = LONG(int8_t(in.Byte())) * 100000;
      break;
  }
  return v;
}

// Gives 0 for every pair of texts; the searches below count on this leaving the matching row in
// the result.
int TakeAll(const WCHAR *, const WCHAR *, void *) { return 0; }

// Every text the source hands out is read whole (the sanitizers catch a freed or short one).
size_t Touch(const WCHAR *text) {
  // A missing text must be handed out as an empty string, never as null.
  if (!text) std::abort();
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

// Runs after a load, after the edits and sort, and on a new workbook. A source without a view, or
// a view that cannot give its size, ends it quietly, so failed loads need no check by the caller.
void ReadEverything(iExchangeXLS *source, IMalloc *heap) {
  iExchangeXLSfiltered *view = source->View();
  if (!view) return;
  int columns = 0, rows = 0;
  if (FAILED(view->GetSize(&columns, &rows))) return;
  // Both loops go one past the last column and row, where the view must still return a readable
  // text.
  for (int c = 0; c <= columns; ++c) {
    Touch(view->GetColumnTitle(c));
    for (int r = 0; r <= rows; ++r) Touch(view->GetText(c, r));
  }
  // MoveTo alone ends the loop; once it has succeeded, GetRecord must succeed as well.
  for (ULONG r = 0; view->MoveTo(r) == S_OK; ++r) {
    IRecordQV *record = nullptr;
    if (view->GetRecord(&record) != S_OK) std::abort();
    for (LONG f = 0; f <= columns; ++f) {
      WCHAR *text = nullptr;
      ULONG length = 0;
      if (record->GetValue(f, heap, &text, &length) == S_OK) {
        // The reported length must equal the count up to the first null, so it neither includes
        // the terminator nor hides a null inside.
        if (Touch(text) != length) std::abort();
        heap->Free(text);
      }
    }
    record->Release();
  }
  // Searches for the first cells of the first column.
  for (int r = 0; r < rows && r < 3; ++r) {
    // A copy is taken so that the comparison below does not depend on the view's own buffer during
    // the search.
    std::u16string wanted = view->GetText(0, r);
    IRecordSetQV *found = nullptr;
    HRESULT hr = view->FindRecord(0, wanted.c_str(), &TakeAll, nullptr, &found);
    if (hr != S_OK || !found) std::abort();  // the row itself holds it
    for (IRecordQV *record = nullptr; found->GetNextRecord(&record) == S_OK; record->Release()) {
      WCHAR *text = nullptr;
      ULONG length = 0;
      if (record->GetValue(0, heap, &text, &length) != S_OK) std::abort();
      // Each record found has to match exactly: a result that also held other rows would fail
      // here.
      if (std::u16string(text, length) != wanted) std::abort();
      heap->Free(text);
    }
    found->Release();
  }
  // The property enumerators over the column choice.
  IPropertyENUM *properties = nullptr;
  if (source->GetObject(20, IID_IPropertyENUM, reinterpret_cast<void **>(&properties)) == S_OK) {
    // Reset yields the state for the first entry and Next for each later one, so an empty list
    // ends the loop at once.
    for (HRESULT hr = properties->Reset(); hr == S_OK; hr = properties->Next()) {
      WCHAR *text = nullptr;
      ULONG length = 0;
      if (properties->GetCurrent(heap, &text, &length) == S_OK) {
        Touch(text);
        heap->Free(text);
      }
    }
    properties->Release();
  }
  if (source->GetObject(18, IID_IPropertyENUM, reinterpret_cast<void **>(&properties)) == S_OK) {
    IPropertiesOfItem *of = nullptr;
    if (properties->QueryInterface(IID_IPropertiesOfItem, reinterpret_cast<void **>(&of)) == S_OK) {
      IPropertyENUM *first = nullptr, *second = nullptr;
      // Copies of the first row's texts in the source and target columns, or empty texts when the
      // view has no rows.
      std::u16string s = rows ? view->GetText(source->LoadedConnection().SourceColumn(), 0) : u"";
      std::u16string t = rows ? view->GetText(source->LoadedConnection().TargetColumn(), 0) : u"";
      if (of->GetTermProperties(s.c_str(), t.c_str(), &first, &second) == S_OK) {
        for (HRESULT hr = second->Reset(); hr == S_OK; hr = second->Next()) {
          WCHAR *name = nullptr, *value = nullptr;
          ULONG length = 0;
          // Nothing was handed over, so there is no name to free; the loop moves on to the next
          // property.
          if (second->GetCurrent(heap, &name, &length) != S_OK) continue;
          // Each name that the enumerator lists is used to look its value up again. Name and value
          // are separate blocks and are freed separately.
          if (second->GetByName(name, heap, &value, &length) == S_OK) {
            Touch(value);
            heap->Free(value);
          }
          heap->Free(name);
        }
        first->Release();
        second->Release();
      }
      of->Release();
    }
    properties->Release();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::u16string &file = File();
  Reader in{data, size};
  // Up to 16 rows and 8 columns, with zero possible for either: bytes 20 and 9 give 3 rows and no
  // columns.
  ULONG rows = in.Byte() % 17, columns = in.Byte() % 9;
  // Lower bounds from -128 to 127, so a reader that assumes indexes start at 1 would go wrong.
  LONG rowLow = LONG(int8_t(in.Byte())), columnLow = LONG(int8_t(in.Byte()));
  // Bit 0 chooses the save mode, bit 6 a single value in place of an array, and bit 7 a failing
  // read.
  uint8_t options = in.Byte();
  std::u16string parts = in.Text();
  g_failValue = (options & 0x80) != 0;

  // Frees the previous input's array or string and leaves the value empty, which is also what
  // stays if no array can be created.
  VariantClear(&g_value);
  if (options & 0x40) {
    g_value = Cell(in);  // one cell
  } else {
    SAFEARRAYBOUND bounds[2] = {{rows, rowLow}, {columns, columnLow}};
    SAFEARRAY *array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (array) {
      for (ULONG r = 0; r < rows; ++r)
        for (ULONG c = 0; c < columns; ++c) {
          // Indexes are offsets from the lower bound: with a bound of -3, the third row is -1.
          LONG at[2] = {LONG(rowLow + LONG(r)), LONG(columnLow + LONG(c))};
          VARIANT cell = Cell(in);
          SafeArrayPutElement(array, at, &cell);
          // SafeArrayPutElement stored a copy, so the local cell still has to be freed.
          VariantClear(&cell);
        }
      // From here g_value owns the array, and the VariantClear at the start of the next input
      // destroys it.
      g_value.vt = VT_ARRAY | VT_VARIANT;
      g_value.parray = array;
    }
  }

  // Shared by both parts below and released only after both sources are gone.
  IMalloc *heap = new iMallocHeap;
  g_puts = 0;
  {
    auto *source = new iExchangeXLS;
    source->SetSaveMode(options & 1 ? 1 : 0);
    std::u16string connection = file + u"?" + parts;
    // The result is ignored because a failed load is a valid outcome; the reads and edits below
    // check for a view themselves.
    source->Load(connection.c_str());
    ReadEverything(source, heap);
    // Edits through the view and the source's own table.
    iExchangeXLSfiltered *view = source->View();
    int viewColumns = 0, viewRows = 0;
    if (view && SUCCEEDED(view->GetSize(&viewColumns, &viewRows))) {
      // Each edit is announced by a byte whose low two bits are not both zero, so 1 continues and
      // 4 stops.
      while (in.More() && (in.Byte() & 3)) {
        // Runs from one before the first to one after the last: with 3 columns, byte 9 gives 9 % 5
        // - 1 = 3, just outside.
        int c = int(in.Byte()) % (viewColumns + 2) - 1, r = int(in.Byte()) % (viewRows + 2) - 1;
        std::u16string text = in.Text();
        HRESULT hr = view->SetText(c, r, text.c_str());
        // A refused edit is fine, but an accepted one in the source's own columns must read back
        // unchanged.
        if (hr == S_OK && c < int(source->ColumnCount()) && std::u16string(view->GetText(c, r)) != text) std::abort();
      }
      IRecordQV *record = nullptr;
      if (view->NewRecord(&record) == S_OK) {
        std::u16string text = in.Text();
        record->SetValue(0, text.c_str(), ULONG(text.size()));
        view->UpdateRecord(record);
        record->Release();
      }
    }
    // Columns -1 to 2, so the sort also gets an index that names no column.
    source->SortByColumn(int(in.Byte() % 4) - 1);
    ReadEverything(source, heap);
    source->Release();  // saves into the fake in save mode 0
  }
  {
    // A new workbook: columns by name, a record count, records.
    auto *source = new iExchangeXLS;
    // A different name beside the existing file; the fuzzer itself never creates it on disk.
    std::u16string missing = file + u".missing.xlsx?" + parts;
    if (source->PrepareNewWorkbook(missing.c_str()) == S_OK && (source->Flags() & iExchangeXLS::kNewWorkbook)) {
      for (int k = in.Byte() % 4; k > 0; --k) {
        std::u16string name = in.Text();
        // Starts negative so that a success which leaves the index unset is caught below.
        LONG index = -2;
        HRESULT hr = source->AddColumn(name.c_str(), &index);
        // An empty name may be given some other title, but any other name must be kept exactly.
        if (hr == S_OK && (index < 0 || (!name.empty() && std::u16string(source->GetColumnTitle(UINT(index))) != name)))
          std::abort();
      }
      source->SetRecordCount(in.Byte() % 5);
      // The view is refreshed after the columns and the record count have changed, and before it
      // is read.
      source->RefreshView();
      ReadEverything(source, heap);
    }
    source->Release();
  }
  heap->Release();
  return 0;
}
