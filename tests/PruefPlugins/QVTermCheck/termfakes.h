// Small stand-ins for the term engine's tests and fuzz target: a language object with
// ASCII case and optional prefix, suffix and morphology tables; an exchange module whose
// one source is an in-memory table of records.
#pragma once
#include <algorithm>
#include <string>
#include <vector>
#include <interfaces/exchange.h>
#include <interfaces/language.h>
#include <interfaces/tabledata.h>
#include <win32/com.h>
#include "objects/unk.h"

namespace termtest {

// Counts UTF-16 units up to the terminator, so a surrogate pair counts as two; a null pointer
// gives 0.
inline size_t Len16(const WCHAR *s) {
  size_t n = 0;
  while (s && s[n]) ++n;
  return n;
}

// A table of texts answering ITableDataW.
class CFakeTable final : public bUnk, public ITableDataW {
 public:
  explicit CFakeTable(std::vector<std::vector<std::u16string>> r) : rows(std::move(r)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // The cast matters: with two bases the interface part has its own address inside the object,
    // and the caller will use the void pointer as exactly that interface. Ids not handled here go
    // on to bUnk.
    if (IsEqualGuid(riid, IID_ITableDataW)) {
      *ppv = static_cast<ITableDataW *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  // Reports two columns whatever the rows hold. Prefix and suffix rows have one cell, so a caller
  // reading their column 1 gets a null pointer from GetText rather than an empty text.
  HRESULT GetSize(int *columns, int *count) override {
    *columns = 2;
    *count = static_cast<int>(rows.size());
    return S_OK;
  }
  HRESULT SetSize(int, int) override { return E_NOTIMPL; }
  HRESULT SetText(int, int, const WCHAR *) override { return E_NOTIMPL; }
  const WCHAR *GetText(int column, int row) override {
    // The row is checked before the column because the column test already indexes rows with it.
    // Each row is measured by its own length, since rows may differ in width.
    if (row < 0 || static_cast<size_t>(row) >= rows.size() || column < 0 ||
        static_cast<size_t>(column) >= rows[static_cast<size_t>(row)].size())
      return nullptr;
    // The pointer is borrowed from the table. It stays valid while the caller holds the table, as
    // rows do not change after construction.
    return rows[static_cast<size_t>(row)][static_cast<size_t>(column)].c_str();
  }
  HRESULT PasteCell(int, int, IDataObject *) override { return E_NOTIMPL; }
  HRESULT Reserved2(void **) override { return E_NOTIMPL; }
  HRESULT SetCellState(int, int, int) override { return E_NOTIMPL; }
  HRESULT GetCellFlags(int, int, int *) override { return E_NOTIMPL; }
  const WCHAR *GetColumnTitle(int) override { return nullptr; }
  const WCHAR *GetRowTitle(int) override { return nullptr; }
  HRESULT GetColumnInfo(int, int, int *) override { return E_NOTIMPL; }
  HRESULT DrawCell(HDC, const RECT *, int, int, DWORD) override { return E_NOTIMPL; }
  HRESULT Sort(int) override { return E_NOTIMPL; }
  HRESULT DeleteRow(int) override { return E_NOTIMPL; }
  HRESULT BeginEdit(int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT PreDrawCell(HDC, int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT PostDrawCell(HDC, int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT ResetView() override { return E_NOTIMPL; }
  HRESULT SaveView() override { return E_NOTIMPL; }

 private:
  std::vector<std::vector<std::u16string>> rows;
};

// Letters and digits are word characters, ideographs a word each, ASCII case folding.
class CFakeLanguage final : public bUnk, public IParseTable {
 public:
  // Tests fill these lists before an index loads them. QueryTable copies them at the moment of the
  // call, so a later change does not reach a table already handed out.
  std::vector<std::u16string> prefixes, suffixes;
  std::vector<std::pair<std::u16string, std::u16string>> morphology;
  DWORD locale = 0;
  // The display font (table 0x10064) when a face is set; the size it reports.
  std::u16string fontFace;
  ULONG fontSize = 92;

  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IParseTable)) {
      *ppv = static_cast<IParseTable *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  // The ranges are tested in order, ideographs and kana first. ASCII lower-case letters carry 0x10
  // on top of the word class 0x4, so 'a' gives 0x14 while 'A', '7' and U+00DF give 0x4. Hyphen,
  // soft hyphen and apostrophe match no range and end as 0x40, which leaves it to the word breaker
  // whether they join.
  static DWORD ClassOf(WCHAR c) {
    if ((c >= 0x4E00 && c <= 0x9FCB) || (c >= 0x3040 && c <= 0x30FF)) return 0x100004;
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
        (c >= 0xC0 && c <= 0x24F))
      return c >= u'a' && c <= u'z' ? 0x14 : 0x4;
    if (c == u' ' || c == u'\t') return 0x800;
    if (c == 0) return 0x1;
    return 0x40;
  }
  HRESULT ClassifyText(const WCHAR *text, int length, IMalloc *allocator, DWORD **out, ULONG *count) override {
    // A negative length means the text is zero-terminated and has to be measured here.
    if (length < 0) length = static_cast<int>(Len16(text));
    auto *w = static_cast<DWORD *>(allocator->Alloc((static_cast<size_t>(length) + 4) * sizeof(DWORD)));
    if (!w) return E_OUTOFMEMORY;
    for (int i = 0; i < length; ++i) w[i] = ClassOf(text[i]);
    // Two zero classes follow the text so a reader may look just past its end; the count reported
    // below does not include them. The block comes from the caller's allocator and must be freed
    // through it.
    w[length] = w[length + 1] = 0;
    *out = w;
    if (count) *count = static_cast<ULONG>(length);
    return S_OK;
  }
  HRESULT GetLocaleInfo(DWORD, WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetLocaleInt(DWORD item, DWORD *value) override {
    // A locale left at 0 counts as not set, so a test can also play a language that does not know
    // its locale.
    if (item != 1 || !locale) return E_FAIL;
    *value = locale;
    return S_OK;
  }
  HRESULT GetTableBlob(DWORD id, BYTE *bytes, ULONG *size) override {
    // The size is read first as the room the caller offers and later overwritten with the answer.
    // Without a face the table counts as missing.
    if (id != 0x10064 || fontFace.empty() || !size || *size < 92) return E_NOTIMPL;
    BYTE record[92] = {};
    record[0] = 0xF3;  // height -13
    record[1] = record[2] = record[3] = 0xFF;
    // At most 31 units are copied, low byte first. The last one ends at byte 89, so bytes 90 and
    // 91 stay 0 and terminate a longer name that was cut.
    for (size_t i = 0; i < fontFace.size() && i < 31; ++i) {
      record[28 + 2 * i] = static_cast<BYTE>(fontFace[i]);
      record[29 + 2 * i] = static_cast<BYTE>(fontFace[i] >> 8);
    }
    std::copy(record, record + 92, bytes);
    *size = fontSize;
    return S_OK;
  }
  // Builds a new table for each call and hands its reference to the caller. Affixes become rows of
  // one cell, a morphology pair becomes source in column 0 and replacement in column 1. The
  // requested interface id is not looked at; the result is an ITableDataW pointer.
  HRESULT QueryTable(DWORD id, REFIID, void **out) override {
    std::vector<std::vector<std::u16string>> rows;
    if (id == 0x10007) {
      for (auto &p : prefixes) rows.push_back({p});
    } else if (id == 0x10008) {
      for (auto &s : suffixes) rows.push_back({s});
    } else if (id == 0x10020) {
      for (auto &m : morphology) rows.push_back({m.first, m.second});
    } else {
      return E_NOTIMPL;
    }
    *out = static_cast<ITableDataW *>(new CFakeTable(std::move(rows)));
    return S_OK;
  }
  HRESULT ToUpper(WCHAR *, ULONG) override { return E_NOTIMPL; }
  // Folds in place and keeps the length, so class arrays and offsets made for the text still fit.
  // 'A' (65) becomes 'a' (97); letters outside ASCII such as U+00C4 stay as they are.
  HRESULT ToLower(WCHAR *text, ULONG count) override {
    for (ULONG i = 0; i < count; ++i)
      if (text[i] >= u'A' && text[i] <= u'Z') text[i] = static_cast<WCHAR>(text[i] + 32);
    return S_OK;
  }
  HRESULT GetWordCount(ULONG *) override { return E_NOTIMPL; }
};

// Gives the caller a zero-terminated copy, to be freed through the same allocator. The length
// leaves out the terminator and may be null. When the allocation fails, neither output is written.
inline HRESULT CopyOut(IMalloc *allocator, const std::u16string &s, WCHAR **text, ULONG *length) {
  auto *p = static_cast<WCHAR *>(allocator->Alloc((s.size() + 1) * sizeof(WCHAR)));
  if (!p) return E_OUTOFMEMORY;
  for (size_t i = 0; i < s.size(); ++i) p[i] = s[i];
  p[s.size()] = 0;
  *text = p;
  if (length) *length = static_cast<ULONG>(s.size());
  return S_OK;
}

using CRows = std::vector<std::vector<std::u16string>>;

class CMemRecord final : public bUnk, public IRecordQV {
 public:
  // Takes a copy of the row, so a record remains usable after its record set has been released.
  explicit CMemRecord(const std::vector<std::u16string> &c) : cells(c) {}
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  HRESULT GetValue(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override {
    if (field < 0 || static_cast<size_t>(field) >= cells.size()) return E_INVALIDARG;
    return CopyOut(allocator, cells[static_cast<size_t>(field)], text, length);
  }
  HRESULT SetValue(LONG, const WCHAR *, ULONG) override { return E_NOTIMPL; }

 private:
  std::vector<std::u16string> cells;
};

// Row 0 holds the field names.
class CMemRecordSet final : public bUnk, public IRecordSetQV {
 public:
  explicit CMemRecordSet(const CRows &r) : rows(r) {}
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IRecordSetQV)) {
      *ppv = static_cast<IRecordSetQV *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  HRESULT GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override {
    if (rows.empty() || field < 0 || static_cast<size_t>(field) >= rows[0].size()) return E_FAIL;
    return CopyOut(allocator, rows[0][static_cast<size_t>(field)], text, length);
  }
  HRESULT FindRecord(LONG, const WCHAR *, PFN_RECORD_MATCH, void *, IRecordSetQV **) override { return E_NOTIMPL; }
  HRESULT NewRecord(IRecordQV **) override { return E_NOTIMPL; }
  HRESULT UpdateRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT AddRecord(IRecordQV *) override { return E_NOTIMPL; }
  // The row of names is not a record: three rows report two records, and a table without rows
  // reports 0 instead of wrapping round below zero.
  HRESULT GetRecordCount(ULONG *count) override {
    *count = rows.empty() ? 0 : static_cast<ULONG>(rows.size() - 1);
    return S_OK;
  }
  HRESULT MoveTo(ULONG position) override {
    // Record p lives in row p + 1. With three rows, positions 0 and 1 pass and 2 fails because 3
    // >= 3. Position 0 is also accepted when there are no records, so a caller may rewind an empty
    // set and then learn from GetRecord that nothing is there.
    if (position + 1 >= rows.size() && !(position == 0 && rows.size() <= 1)) return E_FAIL;
    current = position;
    return S_OK;
  }
  HRESULT GetRecord(IRecordQV **record) override {
    if (current + 1 >= rows.size()) return E_FAIL;
    *record = new CMemRecord(rows[current + 1]);
    return S_OK;
  }
  HRESULT GetNextRecord(IRecordQV **record) override {
    HRESULT hr = GetRecord(record);
    // Moves on only after a success. At the end the position stays put, and further calls keep
    // failing.
    if (hr == S_OK) ++current;
    return hr;
  }

 private:
  CRows rows;
  size_t current = 0;
};

// An exchange module whose every connection opens the same in-memory table.
class CMemModule final : public bUnk, public IExchangeData {
 public:
  explicit CMemModule(CRows r) : rows(std::move(r)) {}
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IExchangeData)) {
      *ppv = static_cast<IExchangeData *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  HRESULT OpenSource(const WCHAR *connection, REFIID riid, void **out) override {
    // Stored before the interface check, so a refused request leaves its connection text here too.
    // A null connection is stored as an empty string, because assigning a null pointer to a string
    // is undefined.
    lastConnection = connection ? connection : u"";
    if (!IsEqualGuid(riid, IID_IRecordSetQV)) return E_NOINTERFACE;
    *out = static_cast<IRecordSetQV *>(new CMemRecordSet(rows));
    return S_OK;
  }
  HRESULT ChooseSource(HWND, IMalloc *, const WCHAR *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  std::u16string lastConnection;  // the text of the last OpenSource

 private:
  CRows rows;
};

QV_DEFINE_GUID(CLSID_FakeCommandSource, 0x5A1D2B3C, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66);

// A term source whose command object answers values 1 (editing) and 4 (refreshing).
class CCommandSource final : public bUnk, public IExchangeData, public IExchangeDataCommand, public IPersist {
 public:
  CCommandSource(DWORD edit, DWORD refresh) : editValue(edit), refreshValue(refresh) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IExchangeData)) *ppv = static_cast<IExchangeData *>(this);
    if (IsEqualGuid(riid, IID_IExchangeDataCommand)) *ppv = static_cast<IExchangeDataCommand *>(this);
    if (IsEqualGuid(riid, IID_IPersist)) *ppv = static_cast<IPersist *>(this);
    if (!*ppv) return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT OpenSource(const WCHAR *, REFIID riid, void **out) override {
    // Counts refused opens as well, since the interface is checked afterwards.
    ++opened;
    if (!IsEqualGuid(riid, IID_IExchangeDataCommand)) return E_NOINTERFACE;
    // Answers with this same object and one more reference, not with a new one, so a value changed
    // by the test is seen through command objects opened earlier.
    return QueryInterface(riid, out);
  }
  HRESULT ChooseSource(HWND, IMalloc *, const WCHAR *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT SetValue(DWORD, const void *, ULONG) override { return E_INVALIDARG; }
  HRESULT GetValue(DWORD code, void *buffer, ULONG *size) override {
    if (code != 1 && code != 4) return E_INVALIDARG;
    *static_cast<DWORD *>(buffer) = code == 1 ? editValue : refreshValue;
    *size = 4;
    return S_OK;
  }
  HRESULT GetObject(DWORD, REFIID, void **) override { return E_INVALIDARG; }
  HRESULT Execute(DWORD, DWORD_PTR, DWORD_PTR) override { return E_NOTIMPL; }
  HRESULT GetClassID(CLSID *id) override {
    *id = CLSID_FakeCommandSource;
    return S_OK;
  }
  DWORD editValue, refreshValue;
  int opened = 0;
};


}  // namespace termtest
