// The word processor stand-in's RTF documents: read, every bookmark and paragraph queried, one
// edit spliced in, the bytes read again; what the edit put in must be in the story read back.
// Then the document window's part: the story as its control shows it, a change typed there
// taken in, and the story then shown as the control holds it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "document.h"
#include "window.h"

namespace {

// Every lone CR, LF, line or section break as CR LF, as the window's control holds the text.
std::u16string Normal(const std::u16string &text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      out += u"\r\n";
      ++i;
    } else if (c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f') {
      out += u"\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

void TypeIntoTheWindow(qv::word::Document doc, const uint8_t *data, size_t size) {
  using namespace qv::word;
  std::u16string story = doc.story.substr(0, doc.story.size() - 1);
  std::vector<int32_t> storyAt;
  std::u16string shown = DisplayText(story, &storyAt);
  if (storyAt.size() != shown.size() + 1 || storyAt.front() != 0 || storyAt.back() != int32_t(story.size())) std::abort();
  int32_t last = -1;
  for (size_t i = 0; i < storyAt.size(); ++i) {
    if (storyAt[i] < 0) {
      if (i == 0 || shown[i - 1] != u'\r' || shown[i] != u'\n') std::abort();  // only inside a CR LF
      continue;
    }
    if (storyAt[i] <= last) std::abort();
    last = storyAt[i];
  }
  size_t at = size > 2 ? data[2] % (shown.size() + 1) : 0;
  size_t cut = std::min(size_t(size > 3 ? data[3] % 6 : 0), shown.size() - at);
  // As the window takes the control's text: its breaks made CR LF first.
  std::u16string now = Normal(shown.substr(0, at) + u"y\r\n" + shown.substr(at + cut));
  TypedChange change;
  if (!FindTypedChange(shown, storyAt, now, &change)) std::abort();
  if (change.start < 0 || change.start > change.end || change.end > int32_t(story.size())) std::abort();
  if (!Replace(doc, change.start, change.end, change.text)) return;
  // Without line feeds of its own, the story shows as what was typed, its breaks made CR LF.
  if (story.find(u'\n') != std::u16string::npos) return;
  std::vector<int32_t> after;
  if (DisplayText(doc.story.substr(0, doc.story.size() - 1), &after) != now) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace qv::word;
  std::string bytes(reinterpret_cast<const char *>(data), size);
  Document doc;
  if (!ReadRtfDocument(bytes, &doc, nullptr)) return 0;
  if (doc.story.empty() || doc.story.back() != u'\r' || doc.charBegin.size() + 1 != doc.story.size() ||
      doc.charEnd.size() != doc.charBegin.size())
    std::abort();
  for (size_t i = 0; i < doc.charBegin.size(); ++i)
    if (doc.charBegin[i] > doc.charEnd[i] || doc.charEnd[i] > doc.bytes.size()) std::abort();
  for (const auto &b : doc.bookmarks) {
    if (b.start < 0 || b.start > b.end || b.end > doc.Length()) std::abort();
    if (doc.FindBookmark(b.name) == nullptr) std::abort();
  }
  for (const auto &p : doc.paragraphs)
    if (p.start < 0 || p.start > p.end || p.end > doc.Length()) std::abort();
  TypeIntoTheWindow(doc, data, size);
  int32_t length = doc.Length();
  int32_t start = size ? int32_t(data[0]) % length : 0;
  int32_t end = start + (size > 1 ? int32_t(data[1]) % 8 : 1);
  int32_t inserted = 0;
  if (!Replace(doc, start, end, u"{x}\u00e9\r\n", &inserted)) return 0;
  // CR LF is one paragraph break.
  if (inserted != 5 || doc.story.compare(size_t(std::min(start, length - 1)), 5, u"{x}\u00e9\r") != 0) std::abort();
  std::string saved;
  if (!DocumentBytes(doc, &saved, nullptr)) std::abort();
  Document again;
  if (!ReadRtfDocument(saved, &again, nullptr) || again.story != doc.story) std::abort();
  return 0;
}
