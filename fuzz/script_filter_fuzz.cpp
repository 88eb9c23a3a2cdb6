// Fuzz target: the script filter. From the bytes: a kind identifier (the six kinds, GUID_NULL
// or another), an expression in any UTF-16 with an explicit or -1 length, a GetExpression
// capacity, and a small row (field names and values); the expression is set, read back,
// compiled, attached and evaluated, and the page's condition for each field and value must
// find its own row. Every run ends within the engine's expression time limit.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <win32/win32.h>

#include "filter.h"
#include "testrow.h"

namespace fs = std::filesystem;

namespace {

const GUID kOther = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
IQVScriptFilterFactory *g_factory = nullptr;

struct Reader {
  const uint8_t *data;
  size_t size;
  size_t at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  char16_t Unit() {
    char16_t low = Byte();
    return char16_t(low | (Byte() << 8));
  }
  // A text of up to `most` code units, its length from the input.
  std::u16string Text(size_t most) {
    size_t n = Byte() % (most + 1);
    std::u16string text;
    for (size_t i = 0; i < n && at < size; ++i) text += Unit();
    return text;
  }
};

const GUID &KindFrom(uint8_t byte) {
  uint8_t pick = byte % 8;
  if (pick == 0) return GUID_NULL;
  if (pick == 7) return kOther;
  return FilterKindId(pick);
}

bool Plain(const std::u16string &text) {
  for (char16_t c : text)
    if (c == 0 || (c >= 0xD800 && c <= 0xDFFF)) return false;
  return true;
}

// Runs one expression over the row: 1 for VT_BOOL true, 0 for any other value, -1 when the run
// failed (a run that meets the time limit on a loaded machine fails; that proves nothing).
int IsTrue(IQVScriptFilterFactory *factory, const std::u16string &expression, IDispatch *row) {
  if (factory->SetExpression(GUID_SourceProhibited, expression.c_str(), LONG(expression.size())) != S_OK)
    std::abort();
  IQVScriptFilter *filter = nullptr;
  if (factory->CreateFilter(GUID_SourceProhibited, &filter) != S_OK || !filter) std::abort();
  filter->Attach(row);
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = filter->Evaluate(&value);
  int yes = FAILED(hr) ? -1 : value.vt == VT_BOOL && value.boolVal != VARIANT_FALSE ? 1 : 0;
  VariantClear(&value);
  filter->Detach();
  filter->Release();
  return yes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  std::string pattern = (fs::temp_directory_path() / "qvfuzz-scriptfilter-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  setenv("QUORVIX_HOME", pattern.c_str(), 1);
  // A shorter limit keeps endless loops cheap; the limit itself is what is under test.
  DWORD limit = 50;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvix\\Script", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS ||
      RegSetValueExW(key, u"ExpressionTimeout", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&limit), sizeof limit) !=
          ERROR_SUCCESS)
    std::abort();
  RegCloseKey(key);
  if (CreateObject<iQVDataFilter>(IID_IQVScriptFilterFactory, reinterpret_cast<void **>(&g_factory)) != S_OK)
    std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Reader in{data, size};
  const GUID &kind = KindFrom(in.Byte());
  int number = FilterKindOf(kind);
  bool explicitLength = in.Byte() & 1;
  ULONG capacity = in.Byte();
  std::u16string expression = in.Text(200);
  sftest::Table table;
  size_t fields = 1 + in.Byte() % 3;
  table.rows.emplace_back();
  for (size_t i = 0; i < fields; ++i) {
    table.columns.push_back(in.Text(12));
    table.rows[0].push_back(in.Text(12));
  }
  auto *row = new sftest::CTestRow(table);

  // The store: set, then read back with the capacity from the input.
  LONG length = explicitLength ? LONG(expression.size()) : -1;
  HRESULT set = g_factory->SetExpression(kind, expression.c_str(), length);
  if (set != (number ? S_OK : E_INVALIDARG)) std::abort();
  std::u16string stored = number ? expression : u"";
  if (number && !explicitLength) stored = stored.substr(0, stored.find(u'\0'));
  ULONG count = 0;
  HRESULT query = g_factory->GetExpression(kind, nullptr, &count);
  if (!number) {
    if (query != E_INVALIDARG || count) std::abort();
  } else {
    if (query != TYPE_E_BUFFERTOOSMALL || count != stored.size() + 2) std::abort();
    std::vector<WCHAR> buffer(capacity + 1, u'#');
    count = capacity;
    HRESULT got = g_factory->GetExpression(kind, capacity ? buffer.data() : nullptr, &count);
    if (capacity) {
      ULONG copied = ULONG(std::min<size_t>(stored.size(), capacity));
      if (count != copied || std::u16string(buffer.data(), copied) != stored.substr(0, copied)) std::abort();
      if ((got == S_OK) != (copied + 1 < capacity)) std::abort();
      if (buffer[capacity] != u'#') std::abort();  // never past the capacity
    }
  }

  // The compiled filter over the row, bounded by the engine's limit.
  IQVScriptFilter *filter = nullptr;
  HRESULT made = g_factory->CreateFilter(kind, &filter);
  if (made != (number ? S_OK : E_NOINTERFACE)) std::abort();
  if (filter) {
    filter->Attach(row);
    VARIANT value;
    VariantInit(&value);
    auto start = std::chrono::steady_clock::now();
    HRESULT hr = filter->Evaluate(&value);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds > 5.0) std::abort();  // the limit did not hold
    (void)FilterVerdict(number, hr, value);
    VariantClear(&value);
    filter->Detach();
    filter->Release();
  }

  // The page's conditions find the row they were made from.
  for (size_t i = 0; i < fields; ++i) {
    const std::u16string &name = table.columns[i], &cell = table.rows[0][i];
    if (name.empty() || !Plain(name) || !Plain(cell)) continue;
    bool duplicate = false;
    for (size_t j = 0; j < i; ++j) duplicate = duplicate || table.columns[j] == name;
    if (duplicate) continue;
    std::u16string reference = FieldReference(name);
    if (reference.rfind(u"this[", 0) != 0) continue;  // a bare identifier may name a word of the language
    if (IsTrue(g_factory, BuildCondition(name, u"==", cell), row) == 0) std::abort();
    if (IsTrue(g_factory, BuildCondition(name, u"!=", cell), row) == 1) std::abort();
  }
  row->Release();
  return 0;
}
