// The TMX file's review document in Word and its merge-back.
#include "tmxreview.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <win32/user.h>
#include "automation/dispargs.h"
#include "chop.h"
#include "corrections.h"
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "rtfout.h"
#include "streams/streamfile.h"
#include "streams/streammem.h"
#include "textbytes.h"
#include "tmxfilter.h"
#include "tmxwalk.h"
#include "windows/pickers.h"
#include "xml/xmldocument.h"

namespace tmx {
namespace {

// The sides have the same numbers as in GetNode. In CRTFUnMerge a side of 0 means that the reader
// stands outside any segment.
constexpr int kSourceSide = 1, kTargetSide = 2;
constexpr COLORREF kMarkerColour = 0x800080;

// Bookmark kinds in table order: 0/1 source start/end, 2/3 target, 4/5 a source tag, 6/7 a
// target tag.
constexpr const char *kBookmarks[] = {"{\\*\\bkmkstart QVAS_", "{\\*\\bkmkend QVAS_", "{\\*\\bkmkstart QVZS_",
                                      "{\\*\\bkmkend QVZS_",   "{\\*\\bkmkstart QVAL_", "{\\*\\bkmkend QVAL_",
                                      "{\\*\\bkmkstart QVZL_", "{\\*\\bkmkend QVZL_"};

// Kind 0 with number 7 gives "{\*\bkmkstart QVAS_0007}". Numbers above 9999 just get more digits,
// which UnMergeRtf reads as well.
void Bookmark(rtfkit::CRTFOut &writer, int kind, int number) {
  char token[64];
  std::snprintf(token, sizeof token, "%s%04i}", kBookmarks[kind], number);
  writer.WriteToken(token);
}

// A side's text as the check run sees it, cut into runs of text and of tag characters.
struct SIDE_RUNS {
  // runs and tag go in step, and neighbouring runs differ in kind. For the text "aXYb" with X and
  // Y marked as tag characters, the runs are "a", "XY" and "b", and tags is 1.
  std::vector<std::u16string> runs;
  std::vector<bool> tag;
  size_t tags = 0;
};

// Groups characters by their tag bit alone, so two tags with no text between them form one run and
// count once. A missing seg or a failed read gives an empty result. Both the writing and the
// merging use this cut, which keeps their tag numbers comparable.
SIDE_RUNS RunsOf(iQVPlugInTMX &filter, IQVXmlNode *seg) {
  SIDE_RUNS out;
  std::u16string text;
  std::vector<DWORD> marks;
  if (!seg || filter.SegmentText(seg, text, marks) != S_OK) return out;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool tag = i < marks.size() && (marks[i] & kTagBit);
    if (out.runs.empty() || out.tag.back() != tag) {
      out.runs.emplace_back();
      out.tag.push_back(tag);
      out.tags += tag;
    }
    out.runs.back() += text[i];
  }
  return out;
}

// What came back for each row side: texts and tag numbers.
class CRTFUnMerge final : public vTmxUnMerge {
 public:
  // A tag item carries its number and no text, because the merge takes the text of a tag from the
  // document and not from Word. A text item has number 0.
  struct ITEM {
    bool tag;
    int number;
    std::u16string text;
  };
  void StartSource(int row) override { Start(row, kSourceSide); }
  void EndSource() override { side = 0; }
  void StartTarget(int row) override { Start(row, kTargetSide); }
  void EndTarget() override { side = 0; }
  void Tag(int number) override {
    if (side) sides[{row, side}].push_back({true, number, {}});
  }
  void Text(const WCHAR *text, size_t length) override {
    // Neighbouring pieces are joined into one item, so a text that arrives in parts compares like
    // one that came whole.
    if (!side || !length) return;
    auto &items = sides[{row, side}];
    if (!items.empty() && !items.back().tag)
      items.back().text.append(text, length);
    else
      items.push_back({false, 0, std::u16string(text, length)});
  }
  // Null means that the side never turned up in Word's file, and the merge then leaves its seg
  // alone. An existing but empty list means that the side came back emptied.
  const std::vector<ITEM> *Find(int r, int s) const {
    auto it = sides.find({r, s});
    return it == sides.end() ? nullptr : &it->second;
  }
  bool Empty() const { return sides.empty(); }

 private:
  void Start(int r, int s) {
    row = r;
    side = s;
    // The access alone creates the entry, so a side whose text was deleted in Word is still found
    // and differs from a missing one.
    sides[{r, s}];
  }
  std::map<std::pair<int, int>, std::vector<ITEM>> sides;
  int row = -1, side = 0;
};

// The bookmark at or after from: its kind (-1 none) and position.
size_t FindBookmark(const std::string &data, size_t from, int &kind) {
  // Bookmarks with other names, such as those a user sets in Word, match none of the prefixes and
  // are passed over. Their code stays in the piece around them, which goes through Converted.
  for (size_t at = data.find("{\\*\\bkmk", from); at != std::string::npos; at = data.find("{\\*\\bkmk", at + 1)) {
    for (int k = 0; k < 8; ++k) {
      const size_t n = std::strlen(kBookmarks[k]);
      if (data.compare(at, n, kBookmarks[k]) == 0) {
        kind = k;
        return at;
      }
    }
  }
  kind = -1;
  return data.size();
}

// Each piece gets a reader of its own, so no reading state carries over from the text before it.
std::u16string Converted(const std::string &piece) {
  rtfkit::segment::CRTFTextReader reader;
  rtfkit::segment::CEmitText collect;
  reader.Read(reinterpret_cast<const BYTE *>(piece.data()), piece.size(), collect);
  return collect.text;
}

// Makes plain text fit for an RTF-coded seg: "a{b" becomes "a\{b". Zero characters are dropped.
std::u16string EscapeRtf(const std::u16string &text) {
  std::u16string out;
  for (char16_t c : text) {
    if (c == u'\\' || c == u'{' || c == u'}') out += u'\\';
    if (c) out += c;
  }
  return out;
}

HRESULT SaveToBytes(IQVXmlDocument *document, std::string &bytes) {
  iMallocHeap heap;
  auto *memory = new iStreamMem(&heap, nullptr);
  HRESULT hr = document->Save(static_cast<IStream *>(memory));
  if (SUCCEEDED(hr)) {
    ULONG size = 0;
    // The buffer belongs to the stream, so the bytes are copied before the stream is released.
    const BYTE *data = memory->GetBuffer(&size);
    bytes.assign(reinterpret_cast<const char *>(data), size);
  }
  memory->Release();
  return hr;
}

}  // namespace

// Goes from bookmark to bookmark and hands the receiver the text between them. "{\*\bkmkstart
// QVAS_0003}Hello{\*\bkmkend QVAS_0003}" gives StartSource(3), Text("Hello") and EndSource. Text
// outside a segment, such as the bracket markers between the sides, is not passed on.
void UnMergeRtf(const std::string &data, vTmxUnMerge &receiver) {
  int kind = -1;
  size_t at = FindBookmark(data, 0, kind);
  bool segmentOpen = false, tagOpen = false;
  while (at < data.size() && kind >= 0) {
    // The number after the prefix, then past the next '}'.
    size_t p = at + std::strlen(kBookmarks[kind]);
    // The limit keeps the number within an int: 99999999 may take one more digit and becomes at
    // most 999999999. Further digits are skipped by the search for the brace.
    int number = 0;
    while (p < data.size() && data[p] >= '0' && data[p] <= '9' && number < 100000000) number = number * 10 + (data[p++] - '0');
    const size_t close = data.find('}', p);
    // Without a closing brace the piece starts at the end of the data. It is then empty, no
    // further bookmark is found and the loop ends.
    const size_t pieceStart = close == std::string::npos ? data.size() : close + 1;
    int nextKind = -1;
    const size_t next = FindBookmark(data, pieceStart, nextKind);
    const std::string piece = data.substr(pieceStart, next - pieceStart);
    auto text = [&]() {
      const std::u16string t = Converted(piece);
      if (!t.empty()) receiver.Text(t.data(), t.size());
    };
    switch (kind) {
      case 0:
      case 2:
        if (kind == 0)
          receiver.StartSource(number);
        else
          receiver.StartTarget(number);
        segmentOpen = true;
        // A tag that is still open here began before the segment. Its text up to the tag's end is
        // not segment text and is left out.
        if (!tagOpen) text();
        break;
      case 1:
      case 3:
        if (kind == 1)
          receiver.EndSource();
        else
          receiver.EndTarget();
        segmentOpen = tagOpen = false;
        break;
      case 4:
      case 6:
        // The tag's number is reported but not its visible text, so changes made inside a tag in
        // Word have no effect.
        if (segmentOpen) receiver.Tag(number);
        tagOpen = true;
        break;
      default:  // 5, 7
        // The end of a tag resumes the segment's text, which reaches to the next bookmark.
        if (segmentOpen) text();
        tagOpen = false;
        break;
    }
    at = next;
    kind = nextKind;
  }
}

// Ids other than the two named ones run the merge. S_FALSE from CleanFile, when there is nothing
// to merge, counts as success for the script.
HRESULT CTmxReview::ReviewMember(DISPID id, DISPPARAMS *params, VARIANT *result) {
  if (!filter) return E_FAIL;
  switch (id) {
    case kOpenFile: return OpenFile();
    case kSetSelection: {
      if (!params || params->cArgs < 4) return DISP_E_BADPARAMCOUNT;
      SetSelection(GetDispArgInt(0, params, 1), GetDispArgInt(1, params, 0));
      return result ? VariantSetInt(result, 1) : S_OK;
    }
    default: {
      const HRESULT hr = CleanFile();
      if (FAILED(hr)) return hr;
      return result ? VariantSetInt(result, 0) : S_OK;
    }
  }
}

HRESULT CTmxReview::OpenFile() {
  if (!filter) return E_FAIL;
  // While Word still has the file open it is not written again, as a new file would replace the
  // one that holds the user's changes as the one to merge.
  if (!current.empty() && word.IsOpen(current.c_str())) return S_OK;
  const std::u16string path = PrepareRtfFile();
  // Nothing written or Word missing: the member did what it could.
  if (!path.empty()) word.Open(path.c_str());
  return S_OK;
}

// Builds the names that Body gives its start bookmarks: side 2 and index 7 go to "QVZS_0007". Any
// other side value means the source. The index is the row number counted from 0.
HRESULT CTmxReview::SetSelection(int side, int index) {
  if (!filter) return E_FAIL;
  char name[32];
  std::snprintf(name, sizeof name, side == kTargetSide ? "QVZS_%04i" : "QVAS_%04i", index);
  std::u16string wide(name, name + std::strlen(name));
  word.GoToBookmark(wide.c_str());
  return S_OK;
}

// Merges the changes when the review file is newer than the last recorded time, and gives S_FALSE
// when there is no file or no change.
HRESULT CTmxReview::CleanFile(const SYSTEMTIME *now) {
  if (!filter) return E_FAIL;
  if (current.empty()) return S_FALSE;
  // MergeBack reads the file from disk, so changes that stand only in Word's window must be saved
  // first. The save must also come before IsNewer, which would miss them otherwise.
  if (word.IsOpen(current.c_str())) word.SaveIfNeeded();
  if (!word.IsNewer()) return S_FALSE;
  const HRESULT hr = MergeBack(current.c_str(), now);
  if (FAILED(hr)) return hr;
  // The same state of the file is not merged a second time. After a failure above the time is not
  // recorded, so a later call can try again.
  word.RecordWriteTime();
  return hr;
}

// Called by the filter's Close while its document is still there. With silent the changes are
// merged without a question. Nothing happens when the review file has no new changes.
void CTmxReview::OfferCleanFile(bool silent) {
  if (!filter || current.empty() || !filter->Document()) return;
  if (word.IsOpen(current.c_str())) word.SaveIfNeeded();
  if (!word.IsNewer()) return;
  int answer = IDYES;
  if (!silent) {
    ++questions;
    bMultiLangModule &texts = TmxTexts();
    HWND page = filter->ResultPage() ? filter->ResultPage()->GetHwnd() : nullptr;
    HWND owner = page ? OwnerWindow(page) : nullptr;
    hkcCenterOnCreate centre(WM_CREATE, owner);
    answer = MessageBoxW(owner,
                         texts.GetString(1010, u"File was modified. Do you want to clean file now? Otherwise all changes are lost!"),
                         texts.GetString(1011, u"Clean file"), MB_YESNO | MB_ICONQUESTION);
  }
  if (answer == IDYES && CleanFile() == S_OK) return;
  // Refused or failed: these changes are not asked about again.
  word.RecordWriteTime();
}

// Writes the rows into a new temporary file and returns its path, or an empty string on failure.
std::u16string CTmxReview::PrepareRtfFile() {
  if (!filter) return {};
  std::u16string path;
  if (!tempNames.MakeTempName(u"rtf", path)) return {};
  // Forgotten before the writing and set again after its success, so that a half-written file is
  // never merged back.
  current.clear();
  auto *stream = new iStreamFile(nullptr, false);
  HRESULT hr = stream->Create(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE) == 0 ? S_OK : E_FAIL;
  if (SUCCEEDED(hr)) hr = WriteRtf(static_cast<IStream *>(stream));
  stream->Release();
  if (FAILED(hr)) return {};
  current = path;
  return path;
}

// Writes one paragraph per row: a hidden marker, the source between its QVAS bookmarks, hidden
// brackets, the target between its QVZS bookmarks and a closing marker. The row number in the
// bookmarks is the sole link back to the segs, so the order of the rows must match the pairing in
// MergedBytes.
void CTmxReview::Body(rtfkit::CRTFOut &writer) {
  writer.Reset();
  rtfkit::CCorrectionSet corrections;
  corrections.Collect(static_cast<IHostDepends *>(filter), filter->OpenName(), u"");
  const auto &sources = filter->SourceSegs();
  const auto &targets = filter->TargetSegs();
  const size_t rows = std::min(sources.size(), targets.size());
  auto side = [&](IQVXmlNode *seg, int row, int which) {
    SIDE_RUNS runs = RunsOf(*filter, seg);
    // The corrections change a copy of the texts, while runs keeps the cut. The tag flags are read
    // by the same index below, so both lists need the same number of entries.
    std::vector<std::u16string> corrected = runs.runs;
    // An empty side gets one empty text run in both lists, which keeps them in step.
    if (corrected.empty()) {
      corrected.emplace_back();
      runs.tag.push_back(false);
    }
    rtfkit::ApplyCorrectionsToRuns(corrected, row, which, corrections.Records(), corrections.Count());
    // Tags are numbered from 0 anew on each side of each row. The merge expects them back in just
    // this sequence.
    int tag = 0;
    for (size_t k = 0; k < corrected.size(); ++k) {
      if (runs.tag[k]) {
        const int kind = which == kSourceSide ? 4 : 6;
        Bookmark(writer, kind, tag);
        writer.WriteText(corrected[k].data(), corrected[k].size());
        Bookmark(writer, kind + 1, tag);
        ++tag;
      } else {
        writer.WriteText(corrected[k].data(), corrected[k].size());
      }
    }
  };
  for (size_t i = 0; i < rows; ++i) {
    const int row = static_cast<int>(i);
    writer.SetColor(kMarkerColour);
    writer.WriteToken("{\\v\\{[}");
    writer.SetColor(0);
    Bookmark(writer, 0, row);
    side(sources[i], row, kSourceSide);
    Bookmark(writer, 1, row);
    writer.SetColor(kMarkerColour);
    writer.WriteToken("{\\v ]}");
    writer.SetColor(0);
    writer.SetColor(kMarkerColour);
    writer.WriteToken("{\\v[}");
    writer.SetColor(0);
    Bookmark(writer, 2, row);
    side(targets[i], row, kTargetSide);
    Bookmark(writer, 3, row);
    writer.SetColor(kMarkerColour);
    writer.WriteToken("{\\v]\\}}");
    writer.SetColor(0);
    writer.WriteToken("\\par ");
  }
}

std::string CTmxReview::RtfBody() {
  if (!filter) return {};
  rtfkit::CRTFOut writer;
  Body(writer);
  return writer.Body();
}

HRESULT CTmxReview::WriteRtf(IStream *stream) {
  if (!filter || !stream) return E_FAIL;
  rtfkit::CRTFOut writer;
  Body(writer);
  ULONGLONG written = 0;
  HRESULT hr = writer.Save(stream, &written);
  // A save that wrote no bytes counts as failed, so PrepareRtfFile does not take the file as the
  // current one.
  return SUCCEEDED(hr) && written ? S_OK : E_FAIL;
}

// Merges Word's file into a copy of the open document and returns the copy's bytes; the open
// document is just read. S_OK means that at least one seg was written, S_FALSE that none was, with
// the bytes filled in both cases. keptBroken counts changed segs that had to stay as they were.
HRESULT CTmxReview::MergedBytes(const WCHAR *rtfPath, std::string &bytes) {
  bytes.clear();
  keptBroken = 0;
  if (!filter || !filter->Document() || !rtfPath || !*rtfPath) return E_FAIL;
  // Word's document whole.
  std::string rtf;
  {
    auto *stream = new iStreamFile(nullptr, false);
    // The file is shared for writing too, because Word may still have it open.
    if (stream->Open(rtfPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) != 0) {
      stream->Release();
      return E_FAIL;
    }
    char buffer[4096];
    for (;;) {
      ULONG read = 0;
      HRESULT hr = stream->Read(buffer, sizeof buffer, &read);
      if (FAILED(hr)) {
        stream->Release();
        return E_FAIL;
      }
      if (!read) break;
      rtf.append(buffer, read);
    }
    stream->Release();
  }
  CRTFUnMerge receiver;
  UnMergeRtf(rtf, receiver);
  iMallocHeap heap;
  // The copy of the open document, with its rows.
  std::string original;
  if (FAILED(SaveToBytes(filter->Document(), original))) return E_FAIL;
  IQVXmlDocument *copy = nullptr;
  if (FAILED(NewXmlDocument(&copy)) || !copy) return E_FAIL;
  HRESULT hr = E_FAIL;
  {
    auto *memory = new iStreamMem(&heap, nullptr);
    ULONG written = 0;
    memory->Write(original.data(), static_cast<ULONG>(original.size()), &written);
    LARGE_INTEGER zero{};
    // Writing leaves the position at the end of the stream, and the load has to start at the first
    // byte.
    memory->Seek(zero, STREAM_SEEK_SET, nullptr);
    hr = written == original.size() ? copy->Load(static_cast<IStream *>(memory), iQVPlugInTMX::kLoadOptions) : E_FAIL;
    memory->Release();
  }
  IQVXmlNode *root = nullptr;
  if (FAILED(hr) || !copy || FAILED(copy->GetRoot(&root)) || !root) {
    if (copy) copy->Release();
    return E_FAIL;
  }
  // Declared before the rows that draw their strings from it, so it outlives them.
  tStrPool<WCHAR> pool;
  auto *rows = new CWalkBuildArray(&pool);
  root->Walk(rows);
  root->Release();
  // The copy's rows are the filter's: paired for the same languages.
  try {
    // Thrown so that a failed walk takes the same way out as an exception from Pair, which
    // releases the rows and the copy.
    if (rows->Failed()) throw std::bad_alloc();
    // With the tags of the filter's own pairing, row i of the copy is the row that Body wrote with
    // number i.
    rows->Pair(filter->PairedSource(), filter->PairedTarget());
  } catch (...) {
    rows->Release();
    copy->Release();
    return E_FAIL;
  }
  const bool rtfCoded = filter->DataType() == u"rtf";
  int writtenSegs = 0;
  // Compares one side from Word with its seg in the copy and writes it when it differs and can be
  // written without loss. A side absent from Word's file is skipped.
  auto merge = [&](IQVXmlNode *seg, int row, int which) {
    const auto *items = receiver.Find(row, which);
    if (!seg || !items) return;
    // Taken from the seg without corrections. A correction that Body put into Word's text
    // therefore shows up as a change here and is merged as well.
    const SIDE_RUNS before = RunsOf(*filter, seg);
    // Word's side as runs in the same form.
    std::vector<std::u16string> texts;
    std::vector<int> tagOrder;
    bool inOrder = true;
    std::u16string pending;
    SIDE_RUNS after;
    for (const auto &item : *items) {
      if (item.tag) {
        if (!pending.empty()) after.runs.push_back(pending), after.tag.push_back(false);
        pending.clear();
        texts.push_back(u"");
        // The numbers must come as 0, 1, 2 and so on. A moved tag (1, 0) or a doubled one (0, 0)
        // breaks the order.
        if (item.number != static_cast<int>(tagOrder.size())) inOrder = false;
        tagOrder.push_back(item.number);
        const size_t k = static_cast<size_t>(item.number);
        // The tag's text as it was written.
        size_t seen = 0;
        std::u16string tagText;
        // Finds the run of the tag with number k by counting tag runs. A number the seg does not
        // have leaves the text empty; such a side fails the order or count test below.
        for (size_t r = 0; r < before.runs.size(); ++r)
          if (before.tag[r] && seen++ == k) tagText = before.runs[r];
        after.runs.push_back(tagText);
        after.tag.push_back(true);
      } else {
        pending += item.text;
      }
    }
    if (!pending.empty()) after.runs.push_back(pending), after.tag.push_back(false);
    if (after.runs == before.runs && after.tag == before.tag) return;  // unchanged
    // An RTF-coded seg whose text holds RTF code (formatting, hidden text, fields) would lose
    // it with Word's plain text: it stays as it was.
    if (rtfCoded) {
      std::u16string coded, own;
      std::vector<DWORD> marks;
      filter->SegmentText(seg, coded, marks, true);
      // Tag characters are left out, so RTF code inside inline elements does not keep the seg from
      // being changed.
      for (size_t i = 0; i < coded.size(); ++i)
        if (i >= marks.size() || !(marks[i] & kTagBit)) own += coded[i];
      rtfkit::segment::CRTFTextReader reader;
      rtfkit::segment::CChopRTF chop;
      std::string form;
      rtfkit::segment::ChopSegment(reader, chop, own.data(), own.size(), form);
      for (const auto &piece : chop.Pieces())
        if (piece.kind == rtfkit::segment::kPieceCode && piece.length) {
          ++keptBroken;
          return;
        }
    }
    // The seg's edit text: its inline elements as placeholders.
    auto *edit = new CWalkGetEditData(&heap);
    WCHAR *editText = nullptr;
    DWORD *editFlags = nullptr, *editTags = nullptr;
    uint32_t editLength = 0;
    const HRESULT collected = edit->Collect(seg, &editText, &editFlags, &editTags, &editLength);
    // The walker can go now: the collected blocks belong to heap, and done frees them on each way
    // out.
    edit->Release();
    std::vector<size_t> placeholders;
    for (uint32_t i = 0; SUCCEEDED(collected) && i < editLength; ++i)
      if (editFlags[i] & kPlaceholderBit) placeholders.push_back(i);
    auto done = [&]() {
      if (editText) heap.Free(editText);
      if (editFlags) heap.Free(editFlags);
      if (editTags) heap.Free(editTags);
    };
    if (FAILED(collected)) {
      done();
      ++keptBroken;
      return;
    }
    // There is no inline element in the seg and no tag came back from Word, so the whole text can
    // be set at once without losing an element.
    if (placeholders.empty() && before.tags == 0 && tagOrder.empty()) {
      std::u16string text;
      for (const auto &r : after.runs) text += r;
      if (rtfCoded) text = EscapeRtf(text);
      if (SUCCEEDED(seg->SetText(text.c_str(), static_cast<int>(text.size())))) ++writtenSegs;
      done();
      return;
    }
    // Every tag back once, in order, and one placeholder for each: the elements go where
    // Word left their tags.
    if (!inOrder || tagOrder.size() != before.tags || placeholders.size() != before.tags) {
      done();
      ++keptBroken;
      return;
    }
    std::u16string text;
    std::vector<DWORD> flags;
    size_t tag = 0;
    for (size_t r = 0; r < after.runs.size(); ++r) {
      if (after.tag[r]) {
        // The placeholder's character and flag word are copied unchanged from the edit text, so
        // the writing walker gets the element back as it was collected. Ordinary characters get
        // flag 0. For "Hi ", tag 0, "x" this gives three plain characters, the placeholder and one
        // more.
        const size_t p = placeholders[tag++];
        text += editText[p];
        flags.push_back(editFlags[p]);
      } else {
        const std::u16string run = rtfCoded ? EscapeRtf(after.runs[r]) : after.runs[r];
        for (char16_t c : run) {
          // Skipped in both lists, so that flags[i] keeps belonging to text[i].
          if (!c) continue;
          text += c;
          flags.push_back(0);
        }
      }
    }
    done();
    // One more flag stands for the terminating zero. It also makes flags.data() point to a real
    // element when the text is empty.
    flags.push_back(0);
    auto *apply = new CWalkSetEditData;
    const HRESULT applied = apply->Apply(copy, seg, text.c_str(), flags.data(), static_cast<ULONG>(text.size()));
    apply->Release();
    if (SUCCEEDED(applied))
      ++writtenSegs;
    else
      ++keptBroken;
  };
  const size_t count = std::min(rows->sources.size(), rows->targets.size());
  // A file without a single known segment start changes nothing and ends in S_FALSE.
  if (!receiver.Empty())
    for (size_t i = 0; i < count; ++i) {
      merge(rows->sources[i], static_cast<int>(i), kSourceSide);
      merge(rows->targets[i], static_cast<int>(i), kTargetSide);
    }
  // Saved while the rows' references are held, as the filter's own document is.
  hr = SaveToBytes(copy, bytes);
  rows->Release();  // with the rows' references
  copy->Release();
  if (FAILED(hr)) {
    bytes.clear();
    return E_FAIL;
  }
  return writtenSegs ? S_OK : S_FALSE;
}

// Replaces the open file on disk by the merged bytes. When no seg was written, S_FALSE goes back
// and the file is left alone. The filter's document and rows in memory are not changed by this.
HRESULT CTmxReview::MergeBack(const WCHAR *rtfPath, const SYSTEMTIME *now) {
  if (!filter || !filter->OpenName()[0]) return E_FAIL;
  std::string bytes;
  HRESULT hr = MergedBytes(rtfPath, bytes);
  if (hr != S_OK) return hr;
  hr = ReplaceFileBytes(filter->OpenName(), bytes, true, now);
  return FAILED(hr) ? E_FAIL : S_OK;
}

}  // namespace tmx
