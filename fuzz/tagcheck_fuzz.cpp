// Fuzz target: the tag comparison with delimiters, texts, inline-code marks and exclusion
// entries from the input. The input is read as UTF-16 code units split at 0xFFFF into
// start delimiter, end delimiter, source, target, source marks, target marks and the
// exclusion entries (one per line); the first unit's low bits switch the options.
// Every input must end, and every finding's ranges must lie inside its texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/platform/support/errorlistbase.h"
#include "grid/tableedit.h"
#include "plugin.h"

namespace {

class CCheckingList final : public qvtest::CErrorListBase {
 public:
  HRESULT AddError(const ERROR_INFO *info) override {
    auto inside = [](int32_t start, int32_t end, uint32_t length) {
      return start >= 0 && end > start && uint32_t(end) <= length;
    };
    if ((info->flags & ERRINFO_SOURCERANGE) && !inside(info->sourceStart, info->sourceEnd, sourceLength)) std::abort();
    if ((info->flags & ERRINFO_TARGETRANGE) && !inside(info->targetStart, info->targetEnd, targetLength)) std::abort();
    if (!(info->flags & (ERRINFO_SOURCERANGE | ERRINFO_TARGETRANGE)) || !info->value || !info->value[0]) std::abort();
    ++findings;
    return S_OK;
  }
  uint32_t sourceLength = 0, targetLength = 0;
  size_t findings = 0;
};

// The host's class factory for the exclusion table.
class CTableHost final : public bUnk, public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    return CreateTableEdit(outer, riid, ppv);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

void CopyDelimiter(const std::u16string &from, WCHAR *to) {
  size_t n = std::min<size_t>(from.size(), 255);
  std::copy(from.begin(), from.begin() + static_cast<long>(n), to);
  to[n] = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  std::vector<std::u16string> fields(1);
  uint16_t options = uint16_t(data[0] | data[1] << 8);
  for (size_t i = 2; i + 1 < size; i += 2) {
    char16_t c = char16_t(data[i] | data[i + 1] << 8);
    if (c == 0xFFFF && fields.size() < 7)
      fields.emplace_back();
    else
      fields.back() += c == 0 ? u' ' : c;
  }
  fields.resize(7);
  static CTableHost *host = new CTableHost;
  iQVPlugIn *check = new iQVPlugIn;
  check->SetHost(static_cast<IClassFactory *>(host));
  TAG_SETTINGS &s = check->Settings();
  CopyDelimiter(fields[0], s.tagBegin);
  CopyDelimiter(fields[1], s.tagEnd);
  s.checkOrder = s.checkMatch = s.checkMissing = s.checkNames = 1;
  s.utOnly = options & 1;
  s.exclude = options & 2 ? 1 : 0;
  s.options = options & 4 ? TAGOPT_SHOW_MATCHES : 0;
  if (ITableEdit *table = check->ExclusionTable()) {
    size_t at = 0;
    const std::u16string &list = fields[6];
    while (at <= list.size()) {
      size_t end = list.find(u'\n', at);
      if (end == std::u16string::npos) end = list.size();
      int row = 0;
      if (table->AddRow(&row) == S_OK) table->SetText(0, row, list.substr(at, end - at).c_str());
      at = end + 1;
    }
    table->SortByColumn(0);
  }
  auto marks = [](const std::u16string &text, const std::u16string &bits) {
    std::vector<DWORD> classes(text.size() + 1, 0);
    for (size_t i = 0; i < text.size() && i < bits.size(); ++i)
      if (bits[i] & 1) classes[i] = kTagMarkupClass;
    return classes;
  };
  std::vector<DWORD> sourceClasses = marks(fields[2], fields[4]), targetClasses = marks(fields[3], fields[5]);
  SEGMENT_DATA segment{};
  segment.size = sizeof(SEGMENT_DATA);
  segment.source = fields[2].c_str();
  segment.sourceLength = uint32_t(fields[2].size());
  segment.sourceClasses = options & 8 ? nullptr : sourceClasses.data();
  segment.target = fields[3].c_str();
  segment.targetLength = uint32_t(fields[3].size());
  segment.targetClasses = targetClasses.data();
  auto *list = new CCheckingList;
  list->sourceLength = segment.sourceLength;
  list->targetLength = segment.targetLength;
  if (check->BeginFile(list, nullptr) == S_OK) {
    check->ProcessSegment(&segment);
    check->EndFile(nullptr);
  }
  // At most two findings per pair, and never more pairs than tags.
  if (list->findings > 2 * (fields[2].size() + fields[3].size())) std::abort();
  list->Release();
  check->SetHost(nullptr);
  check->Release();
  return 0;
}
