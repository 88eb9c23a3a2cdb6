// The plain-text filter's corrected copy: written with the accepted corrections, a pair's
// place in it, and the clean-up that writes Word's edited copy back into the opened file.
#include <win32/error.h>
#include <win32/file.h>
#include "corrections.h"
#include "objects/alloc.h"
#include "streams/streammem.h"
#include "textbytes.h"
#include "textplugin.h"

namespace plaintext {

namespace {
// The error list's side of a source correction (REPLACEMENT::kind).
constexpr int kCorrectSource = 1;
// Writes pieces of at most 1 MiB: 2.5 MiB go as 1, 1 and 0.5. A write that succeeds with fewer
// bytes than asked is reported as a full medium.
HRESULT WriteBytes(HANDLE file, const std::string &bytes) {
  for (size_t at = 0; at < bytes.size();) {
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size() - at, 1u << 20));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + at, piece, &written, nullptr)) return HRESULT_FROM_WIN32(GetLastError());
    if (written != piece) return STG_E_MEDIUMFULL;
    at += piece;
  }
  return S_OK;
}
}  // namespace

// An empty result means that no copy was written. The new positions are collected in local lists
// and replace the old ones only after the file was written and closed, so they never describe a
// partial file.
std::u16string iQVPlugIn::WriteCorrectedCopy() {
  std::u16string path;
  if (!tempNames.MakeTempName(u"txt", path)) return {};
  // A name handed out earlier may have been deleted with the others.
  copyPath.clear();
  rtfkit::CCorrectionSet corrections;
  corrections.Collect(static_cast<IHostDepends *>(this), OpenName(), u"");
  const std::u16string field = UnescapeSeparator(settings.field), record = UnescapeSeparator(settings.record);
  std::u16string copy;
  std::vector<SAS> sources(sourceSpans.size()), targets(targetSpans.size());
  // Records places in bytes, two for each unit, counted without the mark at the file's start. For
  // "Hallo", a tab and "Hello" the source gets offset 0 and length 10, the target offset 12 and
  // length 10. Corrections are applied first, so the lengths are those of the corrected text.
  auto side = [&](const TAS &span, int segment, int kind, SAS &position) {
    std::u16string part(span.text, span.length);
    corrections.Apply(part, segment, kind);
    position = {static_cast<uint32_t>(copy.size() * 2), static_cast<uint32_t>(part.size() * 2)};
    copy += part;
  };
  for (size_t i = 0; i < sourceSpans.size(); ++i) {
    side(sourceSpans[i], static_cast<int>(i), kCorrectSource, sources[i]);
    copy += field;
    side(targetSpans[i], static_cast<int>(i), REPLACE_TARGET, targets[i]);
    copy += record;
  }
  std::string units;
  EncodeTextAs(CTextFile::kUtf16, copy, units);  // UTF-16 holds every unit
  const std::string bytes = "\xFF\xFE" + units;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  HRESULT hr = WriteBytes(file, bytes);
  // A failed close counts as a failed write, but does not hide an earlier error.
  if (!CloseHandle(file) && SUCCEEDED(hr)) hr = E_FAIL;
  if (FAILED(hr)) return {};
  sourcePositions = std::move(sources);
  targetPositions = std::move(targets);
  copyPath = path;
  return path;
}

// Gives a range in UTF-16 units with the end exclusive: a byte offset of 12 and length of 10
// become 6 to 11. An unknown segment gives 0 and 0.
void iQVPlugIn::SegmentRange(int side, int segment, int &start, int &end) const {
  start = end = 0;
  if (segment < 0 || static_cast<size_t>(segment) >= sourceSpans.size()) return;
  const size_t i = static_cast<size_t>(segment);
  const std::vector<SAS> &positions = side == REPLACE_TARGET ? targetPositions : sourcePositions;
  if (i < positions.size()) {
    start = static_cast<int>(positions[i].offset / 2);
    end = start + static_cast<int>(positions[i].length / 2);
    return;
  }
  // With no recorded position, the place is taken from the loaded text. A span that CleanUpFrom
  // moved to the pool lies outside that text and gets a start of -1.
  const TAS &span = side == REPLACE_TARGET ? targetSpans[i] : sourceSpans[i];
  const bool inside = text && span.text >= text && span.text + span.length <= text + textLength;
  start = inside ? static_cast<int>(span.text - text) : -1;
  end = start + static_cast<int>(span.length);
}

HRESULT iQVPlugIn::CleanUpFrom(const WCHAR *copy, const SYSTEMTIME *now) {
  const std::u16string target = OpenName();
  // The spans must belong to the file as loaded, so any other current text is refused.
  if (!copy || !*copy || target.empty() || text != file.Text()) return E_FAIL;
  CTextFile edited;
  if (!edited.Load(copy, -1)) return E_FAIL;
  // Just the two separators are set, matching WriteCorrectedCopy, which writes no parentheses into
  // the copy.
  SPLIT_SETTINGS split;
  split.field = UnescapeSeparator(settings.field);
  split.record = UnescapeSeparator(settings.record);
  const std::vector<SPLIT_PAIR> pairs = SplitTextPairs(edited.Text(), edited.Length(), split);
  // A separator typed into a text in Word splits the copy differently: nothing is guessed.
  if (pairs.size() != sourceSpans.size()) return E_FAIL;
  const WCHAR *base = edited.Text();
  auto take = [&](TAS &span, uint32_t start, uint32_t length) {
    const std::u16string_view edit(base + start, length);
    // A side left unchanged in Word keeps its old span.
    if (edit == std::u16string_view(span.text, span.length)) return;
    // The edited file is gone when this method returns, so the pool owns the new text, for sources
    // as well as targets. It must not move its strings when it grows, because the spans point into
    // them.
    targetPool.emplace_back(edit);
    span = {targetPool.back().c_str(), length};
  };
  for (size_t i = 0; i < pairs.size(); ++i) {
    take(sourceSpans[i], pairs[i].sourceStart, pairs[i].sourceLength);
    take(targetSpans[i], pairs[i].targetStart, pairs[i].targetLength);
  }
  iMallocHeap heap;
  // The whole result is built in memory first, so a failing save leaves the opened file untouched.
  auto *stream = new iStreamMem(&heap, nullptr);
  HRESULT hr = SaveTo(stream, 0, 0);
  std::string bytes;
  if (SUCCEEDED(hr)) {
    ULONG size = 0;
    const BYTE *buffer = stream->GetBuffer(&size);
    // Copied before the release, since the buffer belongs to the stream.
    bytes.assign(reinterpret_cast<const char *>(buffer), size);
  }
  stream->Release();
  if (FAILED(hr)) return hr;
  return ReplaceFileBytes(target.c_str(), bytes, (settings.options & kOptionBackup) != 0, now);
}

}  // namespace plaintext
