// Fuzz target: the terminology relations' tables, join, trees and decision over outside data.
// The input is split at 0xFF bytes into a terms table, a relations table, a full table (a
// relation file, read by the learning modules' CSV table) and term lists (lines of terms,
// ';' between them); the plug-in loads, joins, builds its trees, decides and accepts, with
// reloads between the calls.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "learning/tabledata.h"
#include "streams/streammem.h"
#include "termlinks.h"

namespace {
using Rows = std::vector<std::vector<std::u16string>>;

// Returns one part more than there are separators, so the result is never empty: "a;;b" at ';'
// gives "a", "" and "b", and an empty text gives one empty part.
std::vector<std::string> Split(const std::string &text, char at) {
  std::vector<std::string> parts(1);
  for (char c : text)
    if (c == at)
      parts.emplace_back();
    else
      parts.back() += c;
  return parts;
}

// Each byte becomes one unit from 0 to 255, with no UTF-8 decoding. The unsigned loop variable
// matters: a signed 0xE9 would widen to 0xFFE9 instead of 0x00E9.
std::u16string Widened(const std::string &bytes) {
  std::u16string text;
  for (unsigned char c : bytes) text += WCHAR(c);
  return text;
}

// Rows may differ in length, and even an empty text gives one row with one empty field.
Rows Table(const std::string &text) {
  Rows rows;
  for (const std::string &line : Split(text, '\n')) {
    rows.emplace_back();
    for (const std::string &field : Split(line, ';')) rows.back().push_back(Widened(field));
  }
  return rows;
}

// Serves the first row as column titles and the rest as data, so data row 0 is rows[1].
class CTextTable final : public bUnk, public ITableTextSource {
 public:
  explicit CTextTable(Rows rows) : rows(std::move(rows)) {
    // The width is that of the longest row. It is read through this->rows because the parameter of
    // the same name has already been moved from.
    for (const auto &row : this->rows) width = std::max(width, ULONG(row.size()));
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_ITableTextSource)) {
      *ppv = static_cast<ITableTextSource *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetSize(ULONG *columns, ULONG *count) override {
    *columns = width;
    *count = rows.empty() ? 0 : ULONG(rows.size() - 1);
    return S_OK;
  }
  HRESULT GetColumnTitle(ULONG column, const WCHAR **text, IMalloc *, void **allocation) override {
    return Give(0, column, text, allocation);
  }
  HRESULT GetCellText(ULONG column, ULONG row, const WCHAR **text, IMalloc *, void **allocation) override {
    // The row is widened before the addition, so where size_t is wider than ULONG the largest row
    // number cannot wrap round to the title row.
    return Give(size_t(row) + 1, column, text, allocation);
  }

 private:
  // Lends a pointer into the stored rows, so the caller has nothing to free and the text lives as
  // long as this object. A cell past the end of a short row fails, although its column is below
  // the reported width.
  HRESULT Give(size_t row, ULONG column, const WCHAR **text, void **allocation) {
    *allocation = nullptr;
    if (row >= rows.size() || column >= rows[row].size()) return E_FAIL;
    *text = rows[row][column].c_str();
    return S_OK;
  }
  Rows rows;
  ULONG width = 0;
};

// The caller owns the returned table; a text that does not load gives null.
iTableData *FullFile(const std::string &text) {
  iMallocHeap *heap = new iMallocHeap;
  iStreamMem *stream = new iStreamMem(heap, nullptr);
  heap->Release();
  ULONG written = 0;
  if (!text.empty()) stream->Write(text.data(), ULONG(text.size()), &written);
  LARGE_INTEGER zero{};
  // Writing leaves the position at the end, so Load would find nothing without this.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  iTableData *data = nullptr;
  if (NewTableData(&data) == S_OK && data->Load(stream) != S_OK) {
    data->Release();
    data = nullptr;
  }
  stream->Release();
  return data;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  if (size > 64 * 1024) return 0;
  const std::vector<std::string> parts = Split(std::string(reinterpret_cast<const char *>(bytes), size), '\xFF');
  auto part = [&](size_t i) { return i < parts.size() ? parts[i] : std::string(); };
  iQVTermLinks *links = new iQVTermLinks;
  ITerminologyContext *context = nullptr;
  links->QueryInterface(IID_ITerminologyContext, reinterpret_cast<void **>(&context));
  context->SetLocales(1033, 1031);
  auto *terms = new CTextTable(Table(part(0)));
  auto *relations = new CTextTable(Table(part(1)));
  iTableData *full = FullFile(part(2));
  std::vector<std::vector<std::u16string>> lists;
  for (size_t i = 3; i < parts.size(); ++i)
    for (const std::string &line : Split(parts[i], '\n')) {
      lists.emplace_back();
      for (const std::string &term : Split(line, ';')) lists.back().push_back(Widened(term));
    }
  // One plug-in object serves all rounds, so each load replaces or meets what the round before
  // left behind.
  for (int round = 0; round < 3; ++round) {
    if (round == 1 && full)
      links->Tables().LoadFullFromTreeData(static_cast<ITreeListDataW *>(full));
    else
      links->Tables().LoadFromTextTables(terms, relations);
    for (size_t i = 0; i < lists.size(); ++i) {
      std::vector<const WCHAR *> texts;
      for (const auto &t : lists[i]) texts.push_back(t.c_str());
      if (texts.empty()) continue;
      // Lists are numbered across all parts: even ones set the source terms, odd ones are the
      // candidates to choose from. With three lists, 1 is judged against 0, and 2 only sets the
      // source.
      if (i % 2 == 0) {
        context->SetSourceTerms(texts.data(), ULONG(texts.size()));
        continue;
      }
      ULONG choice = 0;
      const HRESULT hr = context->Choose(texts.data(), ULONG(texts.size()), &choice);
      if (hr == S_OK && choice >= texts.size()) __builtin_trap();
      context->Taken(texts.data(), ULONG(texts.size()), hr == S_OK ? choice : 0);
      // A reload between the calls: the trees must stay valid.
      if (i % 3 == 0) links->Tables().JoinTables();
      // Only odd numbers get here, so the join reruns at 3, 9, 15 and the clearing comes at 5, 15,
      // 25. Later lists then meet cleared tables until the next round loads.
      if (i % 5 == 0) links->Tables().Clear();
    }
  }
  if (full) full->Release();
  terms->Release();
  relations->Release();
  context->Release();
  links->Release();
  return 0;
}
