// Fuzz target: the untranslatables list's file. The bytes are a list file: loaded, every
// word fetched as the terminology check fetches it (a heap allocator, a 24-byte record),
// the list saved to a file of its own and loaded again by a second list, whose words must
// be the same (the rows whose fields are all empty are left out of a save).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "objects/alloc.h"
#include "plugin.h"

namespace {

const std::filesystem::path &Folder() {
  static const std::filesystem::path folder = [] {
    auto f = std::filesystem::temp_directory_path() / ("untranslatables_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(f);
    return f;
  }();
  return folder;
}

// The words of the list (empty ones left out: a save drops rows without text), or a
// single "!" when the list answers with a failure.
std::vector<std::u16string> Words(iQVPlugIn *list) {
  ILearnPlugins *learn = list;
  ULONG count = 0;
  std::vector<std::u16string> words;
  if (learn->GetCount(&count) != S_OK) return {u"!"};
  iMallocHeap heap;
  for (ULONG i = 0; i < count; ++i) {
    LEARN_ITEM item{sizeof(LEARN_ITEM), LEARN_ITEM_TEXT | LEARN_ITEM_OPTIONS, nullptr, 7};
    const HRESULT hr = learn->GetItem(i, &heap, &item);
    if (hr != S_OK || !item.text || item.mask != (LEARN_ITEM_TEXT | LEARN_ITEM_OPTIONS) || item.options != 0)
      std::abort();
    if (item.text[0]) words.emplace_back(item.text);
    heap.Free(item.text);
  }
  // One past the list fails and allocates nothing.
  LEARN_ITEM past{sizeof(LEARN_ITEM), LEARN_ITEM_TEXT, nullptr, 0};
  if (learn->GetItem(count, &heap, &past) != E_FAIL || past.text) std::abort();
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 16) return 0;
  const auto file = Folder() / "list.csv";
  const auto saved = Folder() / "saved.csv";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
  }
  auto *list = new iQVPlugIn;
  if (SUCCEEDED(list->Load(file.u16string().c_str(), true))) {
    const std::vector<std::u16string> words = Words(list);
    if (list->Save(saved.u16string().c_str()) != S_OK) std::abort();
    auto *again = new iQVPlugIn;
    if (FAILED(again->Load(saved.u16string().c_str(), true))) std::abort();
    // A list whose header gave no table comes back as no words either way.
    const std::vector<std::u16string> back = Words(again);
    if (back != words && !(words.empty() && back.empty())) std::abort();
    static_cast<IPlugIn *>(again)->Release();
  } else if (list->Table()) {
    std::abort();  // a list not read leaves none in place
  }
  static_cast<IPlugIn *>(list)->Release();
  return 0;
}
