// Fuzz target: a table from the input (column titles and cells in any UTF-16), two langSet
// definitions with descriptive-field columns, an optional identifier column and the encoding
// → the TBX exporter into a memory stream. The output must load through QVXmlDom with the TBX
// file check, and the term-table builder over both languages must give back every exported
// non-empty term of an entry that has terms in both languages.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>
#include <win32/win32.h>

#include "build.h"
#include "export.h"
#include "load.h"
#include "objects/unk.h"

namespace {

class CTable final : public bUnk, public ITableDataW {
 public:
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_ITableDataW)) {
      *ppv = static_cast<ITableDataW *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  HRESULT GetSize(int *c, int *r) override {
    *c = int(titles.size());
    *r = int(cells.size());
    return S_OK;
  }
  HRESULT SetSize(int, int) override { return E_NOTIMPL; }
  HRESULT SetText(int, int, const WCHAR *) override { return E_NOTIMPL; }
  const WCHAR *GetText(int c, int r) override {
    if (r < 0 || r >= int(cells.size()) || c < 0 || c >= int(titles.size())) return nullptr;
    return cells[size_t(r)][size_t(c)].c_str();
  }
  HRESULT PasteCell(int, int, IDataObject *) override { return E_NOTIMPL; }
  HRESULT Reserved2(void **) override { return E_NOTIMPL; }
  HRESULT SetCellState(int, int, int) override { return E_NOTIMPL; }
  HRESULT GetCellFlags(int, int, int *) override { return E_NOTIMPL; }
  const WCHAR *GetColumnTitle(int c) override {
    return c >= 0 && c < int(titles.size()) ? titles[size_t(c)].c_str() : nullptr;
  }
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
  std::vector<std::u16string> titles;
  std::vector<std::vector<std::u16string>> cells;
};

struct Input {
  const uint8_t *data;
  size_t size;
  size_t at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  std::u16string Text() {
    size_t n = Byte() % 12;
    std::u16string text;
    for (size_t i = 0; i < n && at + 1 < size; ++i, at += 2) text += char16_t(data[at] | (data[at + 1] << 8));
    return std::u16string(text.c_str());  // a table hands out texts up to their first zero
  }
};

// The text as the reader gives it back: forbidden characters replaced, line ends as LF,
// white space around it dropped. Without lineEnds a CR stays as it is (the reader may keep it).
std::u16string AsRead(const std::u16string &text, bool lineEnds = true) {
  std::u16string escaped = CXMLTag::Escape(text.c_str(), false), out;
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == u'\r' && lineEnds) {
      out += u'\n';
      if (i + 1 < escaped.size() && escaped[i + 1] == u'\n') ++i;
    } else {
      out += escaped[i];
    }
  }
  std::u16string plain;  // undo the entity escapes
  for (size_t i = 0; i < out.size();) {
    if (out.compare(i, 5, u"&amp;") == 0) { plain += u'&'; i += 5; }
    else if (out.compare(i, 4, u"&lt;") == 0) { plain += u'<'; i += 4; }
    else if (out.compare(i, 4, u"&gt;") == 0) { plain += u'>'; i += 4; }
    else plain += out[i++];
  }
  // The reader drops white space around a term.
  auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
  size_t from = 0, to = plain.size();
  while (from < to && space(plain[from])) ++from;
  while (to > from && space(plain[to - 1])) --to;
  return plain.substr(from, to - from);
}

bool PlainTitle(const std::u16string &title) {
  if (title.empty()) return false;
  for (char16_t c : title)
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-')) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in{data, size};
  uint8_t flags = in.Byte();
  int columns = 1 + in.Byte() % 6;
  int rows = in.Byte() % 12;
  auto *table = new CTable;
  for (int c = 0; c < columns; ++c) table->titles.push_back(in.Text());
  int langA = in.Byte() % columns, langB = in.Byte() % columns;
  int idColumn = (flags & 4) ? in.Byte() % columns : -1;
  if (flags & 8) {  // plain language codes, so that the round trip is checked often
    table->titles[size_t(langA)] = u"en";
    table->titles[size_t(langB)] = u"de";
  }
  std::vector<std::pair<int, int>> fields;
  for (int n = in.Byte() % 4; n > 0; --n) fields.emplace_back(in.Byte() % 2, in.Byte() % columns);
  for (int r = 0; r < rows; ++r) {
    table->cells.emplace_back();
    for (int c = 0; c < columns; ++c) table->cells.back().push_back(in.Text());
  }
  auto *exporter = new iTBXExport((flags & 1) != 0, (flags & 2) != 0, 1);
  exporter->SetDataSource(table);
  bool a = exporter->AddLangSet(langA, 0) == 1, b = exporter->AddLangSet(langB, 0) == 1;
  for (const auto &field : fields) exporter->AddField(field.first ? langB : langA, field.second, nullptr);
  if (idColumn >= 0) exporter->SetIdColumn(idColumn);

  IStream *stream = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  if (exporter->WriteTbx(stream) != S_OK) std::abort();
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  IQVXmlDocument *doc = nullptr;
  TBX_LOAD_RESULT result;
  if (FAILED(LoadTbxDocument(stream, 0, &doc, &result)) || !doc) std::abort();
  stream->Release();

  const std::u16string &titleA = table->titles[size_t(langA)], &titleB = table->titles[size_t(langB)];
  if (a && b && PlainTitle(titleA) && PlainTitle(titleB) && titleA != titleB) {
    IQVXmlNode *root = nullptr;
    doc->GetRoot(&root);
    auto *walker = new CWalkBuildArray(4, titleA.c_str(), nullptr, titleB.c_str(), nullptr);
    walker->Walk(root, TBX_DOCUMENT);
    iDataTable *built = nullptr;
    walker->GetResult(&built, nullptr);
    walker->Release();
    if (!built) std::abort();
    std::set<std::u16string> got;
    for (int c = 0; c < built->ColumnCount(); ++c)
      for (int r = 0; r < built->RowCount(); ++r) got.insert(built->GetCell(c, r));
    for (const auto &group : exporter->Groups()) {
      bool hasA = false, hasB = false;
      for (int r : group) {
        hasA = hasA || !AsRead(table->cells[size_t(r)][size_t(langA)]).empty();
        hasB = hasB || !AsRead(table->cells[size_t(r)][size_t(langB)]).empty();
      }
      if (!hasA || !hasB) continue;
      for (int r : group)
        for (int c : {langA, langB}) {
          const std::u16string &term = table->cells[size_t(r)][size_t(c)];
          if (!AsRead(term).empty() && !got.count(AsRead(term)) && !got.count(AsRead(term, false))) std::abort();
        }
    }
    built->Release();
    if (root) root->Release();
  }
  doc->Release();
  exporter->Release();
  table->Release();
  return 0;
}
