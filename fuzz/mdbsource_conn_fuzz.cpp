// Fuzz target of the MDB module's connection text: the bytes (UTF-16 units, up to the first
// zero as the module's callers hand texts over) are read into the parts, the parts written as a
// connection text and that text read again, which must give the same database and statement and
// no user name or password (they never go into the text). The parts are then set one by one on
// the builder and its text read back through the interfaces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "builder.h"
#include "connect.h"
#include "objects/alloc.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) {
    char16_t unit = char16_t(data[i] | (data[i + 1] << 8));
    if (unit == 0) break;
    text += unit;
  }
  CConnectionParts parts;
  ParseConnectionText(text, &parts);
  const std::u16string built = BuildConnectionText(parts);
  CConnectionParts again;
  Check(ParseConnectionText(built, &again));
  Check(again.database == parts.database && again.sql == parts.sql);
  Check(again.user.empty() && again.password.empty());
  Check(BuildConnectionText(again) == built);

  auto *builder = new iExchangeDataDB;
  IExchangeDataDB *db = builder;
  Check(db->SetConnection(parts.database.c_str(), LONG(parts.database.size())) == S_OK);
  Check(db->SetSQL(parts.sql.c_str(), -1) == S_OK);
  Check(db->SetUser(parts.user.c_str(), -1) == S_OK);
  Check(db->SetPassword(parts.password.c_str(), -1) == S_OK);
  IExchangeDataInfo *info = nullptr;
  Check(builder->QueryInterface(IID_IExchangeDataInfo, reinterpret_cast<void **>(&info)) == S_OK);
  iMallocHeap *heap = new iMallocHeap;
  WCHAR *connection = nullptr;
  ULONG length = 0;
  Check(info->GetConnection(heap, &connection, &length) == S_OK);
  Check(std::u16string(connection, length) == built);
  heap->Free(connection);
  Check(info->SetConnection(text.c_str()) == S_OK);
  WCHAR *sql = nullptr;
  Check(db->GetSQL(heap, &sql, &length) == S_OK && std::u16string(sql, length) == parts.sql);
  heap->Free(sql);
  info->Release();
  heap->Release();
  builder->Release();
  return 0;
}
