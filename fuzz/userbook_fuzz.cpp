// Fuzz target: the user book. The input's first two bytes give the length of a book file
// (the bytes after them), written to a temporary "book-csv" file and opened through the
// DataURI path; the rest gives a mark end offset, a text length and a segment text (UTF-16).
// Every pair is read, the text is looked up as a word, the first pair tested, the marks of
// both sides collected from the given end on, and the table definition refreshed and saved.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <win32/win32.h>

#include "objects/alloc.h"
#include "plugin.h"
#include "tabledef.h"

namespace {
std::string &Folder() {
  static std::string folder = [] {
    char name[] = "/tmp/qv_userbook_fuzz_XXXXXX";
    const char *made = mkdtemp(name);
    if (!made) std::abort();
    return std::string(made);
  }();
  return folder;
}

uint32_t Read32(const uint8_t *&data, size_t &size) {
  uint32_t value = 0;
  const size_t n = size < 4 ? size : 4;
  std::memcpy(&value, data, n);
  data += n;
  size -= n;
  return value;
}

void Marks(iQVUserLexiconPlugIn *book, bool target, const std::u16string &text, int32_t end, int32_t length) {
  MARKUP_KEY key{u"fuzz", target ? 2 : 1, 0};
  MARKUP_TEXT_INFO info{};
  info.flags = MARKUP_TEXT_GIVEN | MARKUP_RANGE;
  info.end = end;
  info.text = text.c_str();
  info.length = length;
  const size_t limit = length < 0 ? std::char_traits<char16_t>::length(text.c_str()) : size_t(length);
  for (int n = 0; n < 64; ++n) {
    const HRESULT hr = target ? book->GetTargetInfo(&key, reinterpret_cast<MARKUP_TARGET_INFO *>(&info))
                              : book->GetSourceInfo(&key, reinterpret_cast<MARKUP_SOURCE_INFO *>(&info));
    if (hr != S_OK) break;
    // A mark lies inside the segment text.
    if (info.start < 0 || info.end < info.start || size_t(info.end) > limit) std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  size_t bookSize = size_t(data[0]) | size_t(data[1]) << 8;
  data += 2;
  size -= 2;
  if (bookSize > size) bookSize = size;
  const std::string path = Folder() + "/book.book-csv";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), std::streamsize(bookSize));
  }
  data += bookSize;
  size -= bookSize;
  const int32_t end = int32_t(Read32(data, size));
  const uint32_t lengthChoice = Read32(data, size);
  std::u16string text(size / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
  // The length the caller gives: below -1 (refused), -1 (to the zero) or within the text.
  const int32_t length = int32_t(lengthChoice % (text.size() + 3)) - 2;

  auto *book = new iQVUserLexiconPlugIn;
  book->SetRealizeSegments(lengthChoice & 0x100);
  book->SetMarkMatches(true);
  const std::u16string wide(path.begin(), path.end());
  book->PutDataURI(wide.c_str());
  iMallocHeap *heap = new iMallocHeap;
  ULONG count = 0;
  book->GetWordCount(&count);
  WORD_PAIR first{};
  first.size = sizeof first;
  for (ULONG row = 0; row < count && row < 256; ++row) {
    WORD_PAIR pair{};
    pair.size = sizeof pair;
    if (FAILED(book->GetWord(row, heap, &pair))) std::abort();
    if (row == 0) {
      first = pair;
      continue;
    }
    if (pair.flags & WORD_PAIR_SOURCE) heap->Free(pair.source);
    if (pair.flags & WORD_PAIR_TARGET) heap->Free(pair.target);
  }
  if ((first.flags & 3) == 3) {
    WORD_PAIR answer{};
    answer.size = sizeof answer;
    if (book->ContainsWord(&first, heap, &answer) != S_OK) std::abort();
    ILearnMatchingEnum *matches = nullptr;
    if (book->FindMatches(first.source, &matches) == S_OK && matches) matches->Release();
  }
  if (first.flags & WORD_PAIR_SOURCE) heap->Free(first.source);
  if (first.flags & WORD_PAIR_TARGET) heap->Free(first.target);
  ILearnMatchingEnum *matches = nullptr;
  if (book->FindMatches(text.c_str(), &matches) == S_OK && matches) {
    ULONG n = 0;
    matches->GetCount(&n);
    for (ULONG i = 0; i < n && i < 64; ++i) {
      WORD_PAIR pair{};
      pair.size = sizeof pair;
      pair.flags = WORD_PAIR_SOURCE | WORD_PAIR_TARGET;
      if (matches->GetItem(i, heap, &pair) != S_OK) std::abort();
      if (pair.flags & WORD_PAIR_SOURCE) heap->Free(pair.source);
      if (pair.flags & WORD_PAIR_TARGET) heap->Free(pair.target);
    }
    matches->Release();
  }
  Marks(book, false, text, end, length);
  Marks(book, true, text, end, length);
  IUnknown *definition = nullptr;
  if (book->GetObject(36, IID_ITableFieldDefinition, reinterpret_cast<void **>(&definition)) == S_OK && definition) {
    book->Definition()->Refresh();
    book->Definition()->Save();
    definition->Release();
  }
  heap->Release();
  book->Release();
  return 0;
}
