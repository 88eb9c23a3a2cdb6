// Fuzz target: arbitrary bytes as the user profile's error-table layout. The first byte
// gives the length of the "ColAutoWidth" value, the rest is "Order"; both are loaded, the
// raw records are applied as column states, and the layout saved and loaded again must
// show the same columns.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "errlist.h"
#include "support/fakeprofile.h"
#include "tablelayout.h"

namespace {

// The shown columns are a non-empty set of distinct identifiers 0 to 14.
void CheckColumns(const std::vector<int> &columns) {
  if (columns.empty() || columns.size() > kStoredColumns) std::abort();
  bool seen[kStoredColumns] = {};
  for (int c : columns) {
    if (c < 0 || c >= static_cast<int>(kStoredColumns) || seen[c]) std::abort();
    seen[c] = true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const size_t autoWidth = std::min<size_t>(data[0] % 9, size - 1);
  auto *profile = new qvtest::FakeProfile;
  profile->binaries[{u"TableView", u"ColAutoWidth"}].assign(data + 1, data + 1 + autoWidth);
  profile->binaries[{u"TableView", u"Order"}].assign(data + 1 + autoWidth, data + size);

  ERRORLIST_CREATE create{1, 1};
  IErrorListReport *report = nullptr;
  if (CreateErrorList(nullptr, &create, IID_IErrorListReport, reinterpret_cast<void **>(&report)) != S_OK) std::abort();
  iErrorList *list = ErrorListOf(report);
  list->SetHost(profile);
  viErrorList *internal = list;

  if (internal->LoadLayout(nullptr) != S_OK) std::abort();
  CheckColumns(list->VisibleColumns());
  const uint8_t *records = data + 1 + autoWidth;
  const size_t bytes = size - 1 - autoWidth;
  if (internal->ApplyColumnStates(records, static_cast<unsigned>(bytes / sizeof(_ERRLIST_COLSTATE)), nullptr) != S_OK)
    std::abort();
  const std::vector<int> shown = list->VisibleColumns();
  CheckColumns(shown);
  for (unsigned id = 0; id < kStoredColumns; ++id) {
    ERRLIST_COLINFO info{};
    if (internal->GetColumnInfo(id, &info) != S_OK || info.name[255] || info.title[255]) std::abort();
  }
  // What is saved loads again as the same columns with the same widths.
  int32_t widths[16];
  std::copy(list->ColumnWidths(), list->ColumnWidths() + 16, widths);
  internal->SaveLayout(nullptr);
  list->SetVisibleColumns({0});
  internal->LoadLayout(nullptr);
  if (list->VisibleColumns() != shown) std::abort();
  // Widths never set (0 at construction) come back as the stored form of 0.
  for (size_t p = 0; p < shown.size(); ++p)
    if (StoredColumnWidth(widths[p]) != list->ColumnWidths()[p]) std::abort();

  list->SetHost(nullptr);
  report->Release();
  profile->Release();
  return 0;
}
