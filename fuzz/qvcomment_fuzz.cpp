// Fuzz target: arbitrary bytes as a comment side file, opened by the comment store, saved
// back into its temporary folder and opened again by a second store, which must find the
// same document path and the same comments.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <win32/wstring.h>
#include "store.h"

namespace {

class CFuzzStore : public CCommentStore {
 protected:
  void Now(SYSTEMTIME *time) const override {
    *time = SYSTEMTIME{};
    time->wYear = 2020;
    time->wMonth = 1;
    time->wDay = 2;
    time->wHour = 3;
    time->wMinute = 4;
    time->wSecond = 5;
  }
};

// What a comment is after a save: an empty category is the default one and is not written.
struct Seen {
  DWORD flags;
  LONG segment;
  std::u16string category, text, original, time;
  bool operator==(const Seen &) const = default;
};

std::vector<Seen> CommentsOf(const CCommentStore &store) {
  std::vector<Seen> list;
  for (ULONG k = 0; k < store.CommentCount(); ++k) {
    const CCommentStore::_COMMENT &c = store.Comment(k);
    Seen s{c.flags, c.flags & COMMENT_HAS_SEGMENT ? c.segment : 0, c.category ? c.category : u"",
           c.text ? c.text : u"", c.original ? c.original : u"", FormatCommentTime(c.time)};
    if (s.category.empty()) s.flags &= ~DWORD(COMMENT_HAS_CATEGORY);
    list.push_back(s);
  }
  return list;
}

const std::filesystem::path &Folder() {
  static const std::filesystem::path folder = [] {
    char pattern[] = "/tmp/qvcomment-fuzz-XXXXXX";
    const char *made = mkdtemp(pattern);
    if (!made) std::abort();
    return std::filesystem::path(made);
  }();
  return folder;
}

void Fail(const char *what) {
  std::fprintf(stderr, "qvcomment_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::filesystem::path side = Folder() / "guide.qvcomment";
  {
    std::ofstream out(side, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
  }
  const std::u16string path = qv::FromUtf8(side.string());
  const std::u16string document = qv::FromUtf8((Folder() / "guide.ttx").string());
  std::vector<Seen> first;
  std::u16string firstDocument;
  {
    CFuzzStore store;
    ULONG file = 0;
    if (store.Open(path.c_str(), document.c_str(), &file) != S_OK) return 0;
    first = CommentsOf(store);
    firstDocument = store.File(file).document;
    if (FAILED(store.Save(file))) Fail("the save failed");
  }
  CFuzzStore again;
  ULONG file = 0;
  if (again.Open(path.c_str(), document.c_str(), &file) != S_OK) Fail("the saved file does not open");
  if (std::u16string(again.File(file).document) != firstDocument) Fail("the document path changed");
  if (CommentsOf(again) != first) Fail("the comments changed");
  return 0;
}
