// Fuzz target: the CSV term source. The input is split at its first zero byte pair into a
// connection text (UTF-16) and the bytes of a CSV file written to a temporary folder; the
// source is opened through the plug-in by the connection with the file as its main part, and
// every record and field, the column titles and a search on each column are read; the grid's
// data handler reads every cell, and the table editor's data is filled for the first record's
// pair, whose record must then be the pair's. The connection text itself must keep its parts
// through Parse, Format and Parse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>
#include <win32/win32.h>

#include "csv/connecturi.h"
#include "editor.h"
#include "filters.h"
#include "grid.h"
#include "objects/alloc.h"
#include "plugin.h"
#include "source.h"

namespace {

// No script filter here: expressions leave a source without records.
const WCHAR *NoModule(int, const WCHAR *, WCHAR *) { return nullptr; }

std::string &Folder() {
  static std::string folder = [] {
    char name[] = "/tmp/qv_csvsource_fuzz_XXXXXX";
    const char *made = mkdtemp(name);
    if (!made) std::abort();
    SetCsvModuleCandidates(&NoModule);
    return std::string(made);
  }();
  return folder;
}

int TakeAll(const WCHAR *, const WCHAR *, void *) { return 0; }

void CheckRoundTrip(const std::u16string &text) {
  CConnectURI first;
  first.Parse(text.c_str(), int(text.size()));
  // The main part is written as it is: one holding "?" cannot come back whole.
  if (std::u16string(first.GetMainText()).find(u'?') != std::u16string::npos) return;
  std::u16string formatted = first.Format();
  CConnectURI second;
  second.Parse(formatted.c_str(), int(formatted.size()));
  std::vector<std::pair<std::u16string, std::u16string>> kept;
  for (size_t i = 0; i < first.PartCount(); ++i)
    if (!first.PartName(i).empty() && !first.PartValue(i).empty()) kept.emplace_back(first.PartName(i), first.PartValue(i));
  if (second.PartCount() != kept.size()) std::abort();
  for (size_t i = 0; i < kept.size(); ++i)
    if (second.PartName(i) != kept[i].first || second.PartValue(i) != kept[i].second) std::abort();
}

// The grid's raw table and the editor's data of the first record's pair.
void ReadGrid(iExchangeCSV *source) {
  ITableEdit *edit = nullptr;
  if (SUCCEEDED(source->QueryInterface(IID_ITableEdit, reinterpret_cast<void **>(&edit))) && edit) {
    vChartDataHandler *data = static_cast<iTableEditControl *>(edit)->DataHandler();
    int columns = 0, rows = 0;
    data->GetSize(&columns, &rows);
    for (int r = 0; r < rows && r < 64; ++r)
      for (int c = 0; c <= columns; ++c)
        if (!data->GetText(unsigned(c), unsigned(r))) std::abort();
    for (int c = 0; c <= columns; ++c)
      if (!data->GetColumnTitle(unsigned(c))) std::abort();
    edit->Release();
  }
  if (source->RecordCount() == 0 || source->ColumnCount() < 2) return;
  IPropertyPage *page = nullptr;
  if (FAILED(source->GetObject(EXCHANGE_OBJECT_EDITOR, IID_IPropertyPage, reinterpret_cast<void **>(&page))) || !page)
    return;
  auto *editor = static_cast<iExchangeDataEdit *>(static_cast<biPropertyPage *>(page));
  const std::u16string sourceTerm = source->GetText(0, 0), targetTerm = source->GetText(1, 0);
  editor->SetTerms(sourceTerm, targetTerm);
  editor->Refresh(false, false);
  const iRecordData *data = editor->Data();
  const LONG matching = data->MatchingRecord();
  if (matching < 0 || std::u16string(source->GetText(0, int(matching))) != sourceTerm ||
      std::u16string(source->GetText(1, int(matching))) != targetTerm)
    std::abort();
  page->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string &folder = Folder();
  size_t split = 0;
  while (split + 1 < size && !(data[split] == 0 && data[split + 1] == 0)) split += 2;
  std::u16string connection;
  for (size_t i = 0; i + 1 < split; i += 2) connection += char16_t(data[i] | (data[i + 1] << 8));
  size_t body = split + 2 <= size ? split + 2 : size;
  CheckRoundTrip(connection);

  std::string path = folder + "/terms.csv";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char *>(data + body), std::streamsize(size - body));
  CConnectURI uri;
  uri.Parse(connection.c_str(), int(connection.size()));
  uri.SetMainText(std::u16string(path.begin(), path.end()).c_str());
  std::u16string text = uri.Format();

  auto *plugin = new iExchangeCSVPlugIn;
  IExchangeData *exchange = static_cast<IExchangeData *>(plugin);
  IRecordSetQV *records = nullptr;
  IMalloc *heap = new iMallocHeap;
  if (SUCCEEDED(exchange->OpenSource(text.c_str(), IID_IRecordSetQV, reinterpret_cast<void **>(&records))) &&
      records) {
    ITableDataW *table = nullptr;
    int columns = 0, rows = 0;
    if (SUCCEEDED(records->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&table))) && table) {
      table->GetSize(&columns, &rows);
      for (int c = 0; c <= columns; ++c)
        if (!table->GetColumnTitle(c)) std::abort();
    }
    ULONG count = 0;
    records->GetRecordCount(&count);
    for (ULONG i = 0; i < count && i < 512; ++i) {
      IRecordQV *record = nullptr;
      if (records->MoveTo(i) != S_OK || records->GetRecord(&record) != S_OK) continue;
      for (LONG f = 0; f <= columns + 2; ++f) {
        WCHAR *value = nullptr;
        ULONG length = 0;
        if (record->GetValue(f, heap, &value, &length) == S_OK && value) heap->Free(value);
      }
      record->Release();
    }
    for (LONG f = 0; f < columns && f < 16; ++f) {
      const WCHAR *first = table && rows ? table->GetText(f, 0) : u"";
      IRecordSetQV *found = nullptr;
      if (records->FindRecord(f, first, &TakeAll, nullptr, &found) == S_OK && found) {
        ULONG n = 0;
        found->GetRecordCount(&n);
        if (n == 0) std::abort();
        found->Release();
      }
    }
    if (table) table->Release();
    records->Release();
    IExchangeDataCommand *command = nullptr;
    if (SUCCEEDED(exchange->OpenSource(text.c_str(), IID_IExchangeDataCommand, reinterpret_cast<void **>(&command))) &&
        command) {
      ReadGrid(static_cast<iExchangeCSV *>(command));
      command->Release();
    }
  }
  heap->Release();
  plugin->Release();
  return 0;
}
