// The plain-text filter: scoring, opening and splitting, texts out and targets in, saving.
#include "textplugin.h"
#include "objects/strings.h"

#include <cstring>
#include <new>
#include <win32/error.h>
#include <win32/oleauto.h>
#include "automation/dispargs.h"
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "objects/guarded.h"
#include "objects/unk.h"
#include "streams/streamfile.h"
#include "resultpage.h"

namespace plaintext {

// The position in this list decides a member's number. SourceLCID is the sixteenth name and
// answers to kSourceLcid, 18, so the first name counts as 3. A name inserted before the last four
// would shift them away from the ids that InvokeEx switches on.
const WCHAR iQVPlugIn::kMembers[] =
    u"OpenFile,CopyFrom,SaveTo,SaveAsSource,SaveAsTarget,OriginalFile,CleanFile,ResultPage,Selection,Settings,"
    u"FileExtension,Name,CanSave,OriginalEncoding,Segments,SourceLCID,TargetLCID,SourceSegments,TargetSegments";

// The static is built on the first call, so the constructor below can take its address however
// early a plug-in is made. The plug-ins share this one instance.
bMultiLangModule &PlainTextTexts() {
  static bMultiLangModule texts;
  return texts;
}

// The settings stay in escape notation, and each call decodes them afresh into a separate value.
// The default field setting, a backslash and a t, comes out as one tabulator. Of the option bits,
// just kOptionMultiple matters to splitting.
SPLIT_SETTINGS TEXT_SETTINGS::Decoded() const {
  SPLIT_SETTINGS s;
  s.field = UnescapeSeparator(field);
  s.record = UnescapeSeparator(record);
  s.sourceLeft = UnescapeSeparator(sourceLeft);
  s.sourceRight = UnescapeSeparator(sourceRight);
  s.targetLeft = UnescapeSeparator(targetLeft);
  s.targetRight = UnescapeSeparator(targetRight);
  s.multiple = (options & kOptionMultiple) != 0;
  return s;
}

iQVPlugIn::iQVPlugIn() : bQVImportPlugin(u"qvtexti", &PlainTextTexts(), kMembers) {
  resultPage = new CResultPage(this);
}

// ClearDocument comes first because scripts may still hold item arrays that point back here
// uncounted. The page is detached before its release for the same reason: another holder can keep
// it alive after this object is gone.
iQVPlugIn::~iQVPlugIn() {
  ClearDocument();
  ReleaseAndNull(errorList);
  if (resultPage) {
    resultPage->Word().End();
    resultPage->Detach();
    resultPage->Release();
    resultPage = nullptr;
  }
}

HRESULT iQVPlugIn::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  IUnknown *part = nullptr;
  if (IsEqualGuid(riid, IID_IImportFilter))
    part = static_cast<IImportFilter *>(this);
  else if (IsEqualGuid(riid, IID_IImportSave))
    part = static_cast<IImportSave *>(this);
  else if (IsEqualGuid(riid, IID_IImportFilterEdit))
    part = static_cast<IImportFilterEdit *>(this);
  else if (IsEqualGuid(riid, IID_IImportCapabilities))
    part = static_cast<IImportCapabilities *>(this);
  // The four interfaces above sit at different addresses within the object, hence the casts. Any
  // other request, IUnknown among them, is answered by the base, which gives CopyFrom one identity
  // pointer to compare.
  if (!part) return bQVImportPlugin::QueryInterface(riid, ppv);
  *ppv = part;
  AddRef();
  return S_OK;
}

HRESULT iQVPlugIn::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVPlainTextFilter;
  return S_OK;
}

HRESULT iQVPlugIn::CanOpen(const WCHAR *path, LONG *score) {
  if (!score) return E_POINTER;
  if (!path) return S_FALSE;
  std::u16string_view whole(path);
  // The extension is what follows the last dot, compared without regard to case: "notes.TXT" is
  // claimed. A path without a dot is compared whole, so a bare "csv" is claimed too. The score is
  // left untouched when the answer is S_FALSE.
  const size_t dot = whole.rfind(u'.');
  const std::u16string_view extension = dot == std::u16string_view::npos ? whole : whole.substr(dot + 1);
  // Tab-separated files are claimed like text files.
  bool claimed = false;
  for (const char16_t *known : {u"txt", u"csv", u"tsv", u"tab"}) claimed = claimed || EqualNoCaseLatin(extension, known);
  if (!claimed) return S_FALSE;
  *score = 1;
  return S_OK;
}

// Without an error list the reason is dropped silently and the caller has just the HRESULT. The
// segment of -1 marks an error that belongs to no single pair.
void iQVPlugIn::ReportImportFailed(const WCHAR *reason) {
  if (!errorList) return;
  ERROR_INFO info{};
  info.size = sizeof(ERROR_INFO);
  info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_VALUE | ERRINFO_WEIGHT;
  info.segment = -1;
  info.errorType = u"ImportFailed";
  info.message = reason;
  info.value = u"";
  info.weight = 100;
  errorList->AddError(&info);
}

// The spans point into the file's text, the copied texts or the target pool, so these have to go
// together; a span that outlived its buffer would dangle. The languages and the writer kind are
// not reset here.
void iQVPlugIn::ClearDocument() {
  file = CTextFile();
  copied.clear();
  copied.shrink_to_fit();
  text = nullptr;
  textLength = 0;
  sourceSpans.clear();
  targetSpans.clear();
  filePairs.clear();
  targetPool.clear();
  sourcePositions.clear();
  targetPositions.clear();
  // A script can hold an array longer than the document lives. Detaching before the release makes
  // its later calls fail with an error instead of reaching into this object.
  for (iItemArray **items : {&sourceItems, &targetItems}) {
    if (!*items) continue;
    (*items)->Detach();
    (*items)->Release();
    *items = nullptr;
  }
}

HRESULT iQVPlugIn::Open(const WCHAR *path, IProgress *) {
  return Guarded([&]() -> HRESULT {
    ReleaseAndNull(errorInfo);  // a reason belongs to the document it was given for
    // The old document is closed before the settings and the path are checked, so a failed Open
    // leaves no document open and the languages unset.
    Close();
    if (!settings.Valid()) {
      ReportImportFailed(u"InvalidSettings");
      return E_FAIL;
    }
    if (!path || !*path) return E_FAIL;
    auto *stream = new iStreamFile(nullptr, false);
    // Open returns 0 for success. The share mode lets the file be read while another program has
    // it open for writing.
    if (stream->Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) != 0) {
      stream->Release();
      return E_FAIL;
    }
    // A document is taken only when it was read whole.
    const int read = file.Read(static_cast<IStream *>(stream), -1);
    stream->Release();
    if (!read) {
      ClearDocument();
      return E_FAIL;
    }
    const int encoding = file.GetEncoding();
    // The encoding found while reading is kept for saving, so changed texts go back in the form
    // the file already has. Whatever is neither UTF-16 nor UTF-8 is written as ANSI.
    writerKind = encoding == CTextFile::kUtf16 ? kWriteUtf16 : encoding == CTextFile::kUtf8 ? kWriteUtf8 : kWriteAnsi;
    text = file.Text();
    textLength = file.Length();
    // filePairs keeps the positions as read, while the spans may later move to other texts; saving
    // compares the two to find the changes. With the default separators, "one", tabulator, "two",
    // line end gives source 0 with length 3 and target 4 with length 3.
    filePairs = SplitTextPairs(text, textLength, settings.Decoded());
    sourceSpans.reserve(filePairs.size());
    targetSpans.reserve(filePairs.size());
    for (const SPLIT_PAIR &pair : filePairs) {
      sourceSpans.push_back({text + pair.sourceStart, pair.sourceLength});
      targetSpans.push_back({text + pair.targetStart, pair.targetLength});
    }
    if (resultPage) resultPage->SetFileName(path);
    SetOpenFile(path);
    return S_OK;
  });
}

HRESULT iQVPlugIn::Close() {
  return Guarded([&]() -> HRESULT {
    // The page finishes its copy while the document is still there; the spans and texts are
    // dropped afterwards.
    if (resultPage) resultPage->FinishCopy();
    ClearDocument();
    sourceLcid = targetLcid = 0;
    if (resultPage) resultPage->SetFileName(nullptr);
    ClearOpenFiles();
    return S_OK;
  });
}

HRESULT iQVPlugIn::GetLanguages(IUnknown *, LCID *source, LCID *target) {
  if (!source || !target) return E_POINTER;
  // Zero stands for an unknown language, and one known side is not enough: after
  // SetLanguages(1033, 0) this still fails and leaves both outputs untouched.
  if (!sourceLcid || !targetLcid) return E_FAIL;
  *source = sourceLcid;
  *target = targetLcid;
  return S_OK;
}

HRESULT iQVPlugIn::SetLanguages(LCID source, LCID target) {
  sourceLcid = source;
  targetLcid = target;
  return S_OK;
}

HRESULT iQVPlugIn::GetSegmentCount(ULONG *count) {
  if (!count) return E_POINTER;
  *count = static_cast<ULONG>(sourceSpans.size());
  return S_OK;
}

// A span is a stretch inside a longer text and has no zero of its own, so the copy goes by length
// and adds the zero. Five characters ask for 42 bytes: 10 for the text and 32 spare, which hold
// the zero. The block belongs to the caller, to be freed with the same allocator.
HRESULT iQVPlugIn::CopyText(const TAS &span, IMalloc *allocator, WCHAR **out) const {
  *out = nullptr;
  auto *block = static_cast<WCHAR *>(allocator->Alloc(span.length * 2ull + 32));
  if (!block) return E_OUTOFMEMORY;
  if (span.length) std::memcpy(block, span.text, span.length * sizeof(WCHAR));
  block[span.length] = 0;
  *out = block;
  return S_OK;
}

HRESULT iQVPlugIn::GetSegment(ULONG index, IMalloc *allocator, WCHAR **source, DWORD **sourceMarks, WCHAR **target,
                              DWORD **targetMarks) {
  // The index is tested before the pointers, so running past the last pair gives S_FALSE, not an
  // error. A caller without a count can therefore read until the answer is no longer S_OK, as
  // CopyFrom does.
  if (index >= sourceSpans.size()) return S_FALSE;
  if (!source || !target) return E_POINTER;
  if (!allocator) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    if (sourceMarks) *sourceMarks = nullptr;
    if (targetMarks) *targetMarks = nullptr;
    HRESULT hr = CopyText(sourceSpans[index], allocator, source);
    if (FAILED(hr)) return hr;
    hr = CopyText(targetSpans[index], allocator, target);
    // The caller gets both texts or neither: when the target cannot be copied, the source block is
    // freed here, since a caller that sees a failure would not expect to own anything.
    if (FAILED(hr)) {
      allocator->Free(*source);
      *source = nullptr;
    }
    return hr;
  });
}

HRESULT iQVPlugIn::GetSettingsPage(IPropertyPage **page) {
  if (!page) return E_POINTER;
  *page = nullptr;
  if (!resultPage) return E_NOINTERFACE;
  return resultPage->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(page));
}

HRESULT iQVPlugIn::GetFileFilter(IMalloc *allocator, WCHAR **out, ULONG *length, LONG *index) {
  if (!allocator) return E_INVALIDARG;
  if (!out || !length) return E_POINTER;
  return Guarded([&]() -> HRESULT { return CopyFileFilter(allocator, out, length, index); });
}

HRESULT iQVPlugIn::CopyFileFilter(IMalloc *allocator, WCHAR **out, ULONG *length, LONG *index) {
  // The bars become zeros, which makes a list of zero-ended strings. "Text files|*.TXT||" has 18
  // characters, so the block holds 20: two more zeros end the list even if a translated text lacks
  // its closing bars. The length reported is 18, inner zeros included and the two extra ones not.
  std::u16string filter = texts->GetString(1014, u"Text files|*.TXT||");
  auto *block = static_cast<WCHAR *>(allocator->Alloc((filter.size() + 2) * sizeof(WCHAR)));
  if (!block) return E_OUTOFMEMORY;
  for (size_t i = 0; i < filter.size(); ++i) block[i] = filter[i] == u'|' ? 0 : filter[i];
  block[filter.size()] = block[filter.size() + 1] = 0;
  *out = block;
  *length = static_cast<ULONG>(filter.size());
  if (index) *index = -1;
  return S_OK;
}

// ---- IImportFilterEdit -----------------------------------------------------------------

HRESULT iQVPlugIn::GetCodedTarget(ULONG index, IMalloc *allocator, CODED_SEGMENT *segment) {
  if (!allocator || !segment) return E_POINTER;
  // Clearing comes before the index check, so a refused index still leaves null pointers and zero
  // lengths in the caller's structure.
  std::memset(segment, 0, sizeof(CODED_SEGMENT));
  if (index >= sourceSpans.size()) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    // The outputs are references into the segment, so each block is recorded there as soon as it
    // is allocated and the clean-up below finds it after a failure halfway. The marks and styles
    // are all zero, because plain text has no formatting. A text of 3 characters gets 7 marks and
    // 5 styles.
    auto side = [&](const TAS &span, WCHAR *&textOut, DWORD *&marks, DWORD *&styles, uint32_t &length) -> HRESULT {
      HRESULT hr = CopyText(span, allocator, &textOut);
      if (FAILED(hr)) return hr;
      marks = static_cast<DWORD *>(allocator->Alloc((span.length + 4ull) * sizeof(DWORD)));
      styles = static_cast<DWORD *>(allocator->Alloc((span.length + 2ull) * sizeof(DWORD)));
      // Both allocations are tried before either is tested. If one failed, the other already
      // stands in the segment and is freed with the rest.
      if (!marks || !styles) return E_OUTOFMEMORY;
      std::memset(marks, 0, (span.length + 4ull) * sizeof(DWORD));
      std::memset(styles, 0, (span.length + 2ull) * sizeof(DWORD));
      length = span.length;
      return S_OK;
    };
    HRESULT hr = side(sourceSpans[index], segment->sourceText, segment->sourceMarks, segment->sourceStyles,
                      segment->sourceLength);
    if (SUCCEEDED(hr))
      hr = side(targetSpans[index], segment->targetText, segment->targetMarks, segment->targetStyles,
                segment->targetLength);
    if (FAILED(hr)) {
      for (void *block : {static_cast<void *>(segment->sourceText), static_cast<void *>(segment->sourceMarks),
                          static_cast<void *>(segment->sourceStyles), static_cast<void *>(segment->targetText),
                          static_cast<void *>(segment->targetMarks), static_cast<void *>(segment->targetStyles)})
        if (block) allocator->Free(block);
      // Without this the caller would receive pointers to blocks that have just been freed.
      std::memset(segment, 0, sizeof(CODED_SEGMENT));
    }
    return hr;
  });
}

HRESULT iQVPlugIn::SetTarget(ULONG index, const WCHAR *newText, const DWORD *, ULONG length) {
  if (!newText) return E_POINTER;
  if (index >= targetSpans.size()) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    // A length of -1 is the text up to its zero.
    const size_t n = length == static_cast<ULONG>(-1) ? std::char_traits<char16_t>::length(newText) : length;
    TAS &span = targetSpans[index];
    // An equal text leaves the span where it is, and saving then keeps the file's bytes for it.
    // The comparison is with the present text, not the one read: changing "a" to "b" and back to
    // "a" leaves the span in the pool, so that target is written anew.
    if (n == span.length && (n == 0 || std::memcmp(span.text, newText, n * sizeof(WCHAR)) == 0)) return S_OK;
    // The pool is a deque because adding at its end does not move the strings already there. In a
    // vector, short strings kept inside the string object would move on growth and leave earlier
    // spans dangling. Replaced texts stay in the pool until the document is cleared.
    targetPool.emplace_back(newText, n);
    span = {targetPool.back().c_str(), static_cast<uint32_t>(n)};
    return S_OK;
  });
}

// ---- IImportCapabilities ---------------------------------------------------------------

HRESULT iQVPlugIn::Supports(REFIID riid) {
  if (IsEqualGuid(riid, IID_IImportFilterEdit) || IsEqualGuid(riid, IID_IImportSave) ||
      IsEqualGuid(riid, IID_IExtractIconW) || IsEqualGuid(riid, IID_IPropertyPage))
    return S_OK;
  return E_NOINTERFACE;
}

HRESULT iQVPlugIn::HasCapability(ULONG capability) {
  // The answers differ in kind: a number outside 1 to 9 is an error, a known but absent capability
  // is S_FALSE. So 7 gives S_OK, 3 gives S_FALSE and 10 gives E_INVALIDARG.
  if (capability < 1 || capability > 9) return E_INVALIDARG;
  return capability == 1 || capability == 2 || capability == 7 || capability == 9 ? S_OK : S_FALSE;
}

// ---- IImportSave -----------------------------------------------------------------------

HRESULT iQVPlugIn::CopyFrom(IImportFilter *other, const COPY_OPTIONS *) {
  if (!other) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // Copying from itself would read the document it has just dropped.
    IUnknown *mine = nullptr, *theirs = nullptr;
    // Two interface pointers to one object can differ, so COM identity is decided by asking both
    // for IUnknown. The pointers are released at once, since just the result of the comparison is
    // needed.
    QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&mine));
    other->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&theirs));
    const bool self = mine && mine == theirs;
    if (mine) mine->Release();
    if (theirs) theirs->Release();
    if (self) return E_INVALIDARG;
    Close();
    ULONG count = 0;
    // When the other filter cannot give a count, the loop below runs until GetSegment answers
    // something other than S_OK. With a count it stops there at the latest.
    const bool counted = SUCCEEDED(other->GetSegmentCount(&count));
    auto *heap = new iMallocHeap;
    // Offsets are noted instead of pointers because the block may be reallocated each time it
    // grows.
    struct Noted {
      size_t sourceAt, sourceLength, targetAt, targetLength;
    };
    std::vector<Noted> noted;
    std::u16string block;
    for (ULONG i = 0; !counted || i < count; ++i) {
      WCHAR *s = nullptr, *t = nullptr;
      DWORD *sw = nullptr, *tw = nullptr;
      // A call that did not succeed may still have handed out some blocks, so these are freed
      // before the loop ends. The pairs read up to then are kept.
      if (other->GetSegment(i, heap, &s, &sw, &t, &tw) != S_OK) {
        for (void *b : {static_cast<void *>(s), static_cast<void *>(t), static_cast<void *>(sw),
                        static_cast<void *>(tw)})
          if (b) heap->Free(b);
        break;
      }
      Noted n{};
      // Each text is followed by a zero. For the pair "ab" and "c" the source lies at 0 with
      // length 2 and the target at 3 with length 1; the next pair starts at 5.
      n.sourceAt = block.size();
      n.sourceLength = StrLenW(s);
      if (s) block.append(s, n.sourceLength);
      block += u'\0';
      n.targetAt = block.size();
      n.targetLength = StrLenW(t);
      if (t) block.append(t, n.targetLength);
      block += u'\0';
      noted.push_back(n);
      for (void *b : {static_cast<void *>(s), static_cast<void *>(t), static_cast<void *>(sw),
                      static_cast<void *>(tw)})
        if (b) heap->Free(b);
    }
    heap->Release();
    // The pointer is taken after the move, not before: a short string keeps its characters inside
    // the object, and moving it changes their address. From here on, copied must not be modified
    // while spans point into it.
    copied = std::move(block);
    text = copied.c_str();
    textLength = static_cast<uint32_t>(copied.size());
    for (const Noted &n : noted) {
      sourceSpans.push_back({text + n.sourceAt, static_cast<uint32_t>(n.sourceLength)});
      targetSpans.push_back({text + n.targetAt, static_cast<uint32_t>(n.targetLength)});
    }
    return S_OK;
  });
}

// The error information names the characters that could not be written, so the caller can show
// more than the bare code. SaveTo drops it again when the next save begins.
HRESULT iQVPlugIn::RefuseUnencodable(const std::u16string &missing) {
  ReleaseAndNull(errorInfo);
  errorInfo = new bErrorInfo;
  errorInfo->SetGUID(CLSID_QVPlainTextFilter);
  errorInfo->SetSource(texts->GetString(1021, u"The file's encoding cannot hold every character of the text"));
  errorInfo->SetDescription(NameCharacters(missing).c_str());
  return HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);
}

HRESULT iQVPlugIn::SaveAsRecords(IStream *stream) {
  CDelimitedWriter writer(writerKind, UnescapeSeparator(settings.field), UnescapeSeparator(settings.record),
                          UnescapeSeparator(settings.sourceLeft));
  // Nothing is written unless every text can be.
  bool holds = sourceSpans.empty() || writer.HoldsSeparators(true, true);
  for (size_t i = 0; i < sourceSpans.size(); ++i) {
    // The call stands to the left of the && so that it runs even after an earlier text has failed.
    // The other way round, the check would stop at the first failure and the message would name
    // just that text's characters.
    holds = writer.Holds(std::u16string_view(sourceSpans[i].text, sourceSpans[i].length)) && holds;
    holds = writer.Holds(std::u16string_view(targetSpans[i].text, targetSpans[i].length)) && holds;
  }
  // A refusal without a list of missing characters has nothing to name and becomes a plain E_FAIL.
  // In both cases the stream has not been touched yet.
  if (!holds) return writer.Missing().empty() ? E_FAIL : RefuseUnencodable(writer.Missing());
  HRESULT hr = writer.WriteMark(stream);
  for (size_t i = 0; SUCCEEDED(hr) && i < sourceSpans.size(); ++i) {
    const char16_t *texts[2] = {sourceSpans[i].text, targetSpans[i].text};
    const uint32_t lengths[2] = {sourceSpans[i].length, targetSpans[i].length};
    hr = writer.WriteRecord(stream, texts, lengths, 2);
  }
  if (SUCCEEDED(hr)) hr = writer.Truncate(stream);
  return FAILED(hr) ? hr : S_OK;
}

// The file's own bytes around the texts that were changed (targets through SetTarget, both
// sides by the clean-up), which alone are written anew: every record keeps its bytes, its
// line end and the file's mark unless its text changed.
HRESULT iQVPlugIn::SaveKeepingBytes(IStream *stream) {
  const std::vector<BYTE> &bytes = file.Bytes();
  // The three lists are walked with one index below, so unequal lengths are refused before
  // anything is written.
  if (filePairs.size() != targetSpans.size() || filePairs.size() != sourceSpans.size()) return E_UNEXPECTED;
  struct EDIT {
    const TAS *span;
    bool needsSeparator;
  };
  std::vector<EDIT> edits;
  std::vector<uint32_t> positions;
  // The test is by address and length, not by content: an untouched span still points to its
  // original place in the file's text, whereas a replaced one points elsewhere.
  auto changed = [&](const TAS &span, uint32_t start, uint32_t length) {
    return span.text != text + start || span.length != length;
  };
  // Edit k owns positions 2k and 2k + 1, its start and its end. Source goes before target and
  // pairs go in file order, because the writing loop moves forward through the bytes and needs
  // ascending positions.
  for (size_t i = 0; i < filePairs.size(); ++i) {
    const SPLIT_PAIR &pair = filePairs[i];
    if (changed(sourceSpans[i], pair.sourceStart, pair.sourceLength)) {
      edits.push_back({&sourceSpans[i], false});
      positions.push_back(pair.sourceStart);
      positions.push_back(pair.sourceStart + pair.sourceLength);
    }
    if (changed(targetSpans[i], pair.targetStart, pair.targetLength)) {
      // A record that ended before its field separator gets one in front of its new target.
      edits.push_back({&targetSpans[i], !pair.separated});
      positions.push_back(pair.targetStart);
      positions.push_back(pair.targetStart + pair.targetLength);
    }
  }
  const std::u16string field = UnescapeSeparator(settings.field);
  CDelimitedWriter writer(writerKind, field, UnescapeSeparator(settings.record), UnescapeSeparator(settings.sourceLeft));
  bool holds = true;
  for (const EDIT &edit : edits) {
    holds = writer.Holds(std::u16string_view(edit.span->text, edit.span->length)) && holds;
    // Only a separator that will be inserted has to be encodable; those already in the file are
    // copied as bytes.
    if (edit.needsSeparator) holds = writer.HoldsSeparators(true, false) && holds;
  }
  if (!holds) return writer.Missing().empty() ? E_FAIL : RefuseUnencodable(writer.Missing());
  // The file's text was decoded from these bytes, so every position has its byte offset; a
  // text that does not map is not rewritten in another form.
  std::vector<uint64_t> offsets;
  // With no edits the mapping is skipped and the final write copies the whole file unchanged.
  if (!edits.empty() && !ByteOffsetsOf(bytes, file.GetEncoding(), file.GetMark(), file.Length(), positions, offsets))
    return E_UNEXPECTED;
  const char *raw = reinterpret_cast<const char *>(bytes.data());
  // The cursor is the first original byte not yet dealt with. Take "one", tabulator, "two", CR LF
  // in a one-byte encoding without a mark, with the target changed to "deux": the offsets are 4
  // and 7, bytes 0 to 3 are copied, "deux" is written, the cursor moves to 7, and the last two
  // bytes follow after the loop.
  uint64_t cursor = 0;
  HRESULT hr = S_OK;
  for (size_t k = 0; SUCCEEDED(hr) && k < edits.size(); ++k) {
    hr = writer.WriteBytes(stream, std::string_view(raw + cursor, offsets[2 * k] - cursor));
    if (SUCCEEDED(hr) && edits[k].needsSeparator) hr = writer.WriteFieldSeparator(stream);
    if (SUCCEEDED(hr)) hr = writer.WriteField(stream, std::u16string_view(edits[k].span->text, edits[k].span->length));
    cursor = offsets[2 * k + 1];
  }
  if (SUCCEEDED(hr)) hr = writer.WriteBytes(stream, std::string_view(raw + cursor, bytes.size() - cursor));
  if (SUCCEEDED(hr)) hr = writer.Truncate(stream);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT iQVPlugIn::SaveTo(IStream *stream, DWORD, DWORD) {
  if (!stream) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // The reason for an earlier refusal must not be taken for one given by this save.
    ReleaseAndNull(errorInfo);
    // A document read from a file is written in the file's own bytes; one made by CopyFrom
    // as records.
    if (text && text == file.Text()) return SaveKeepingBytes(stream);
    return SaveAsRecords(stream);
  });
}

// ---- the item arrays ---------------------------------------------------------------------

HRESULT iQVPlugIn::IsOutOfRange(ULONG, ULONG index) { return index < sourceSpans.size() ? S_OK : S_FALSE; }

HRESULT iQVPlugIn::GetCount(ULONG, ULONG *count) {
  if (!count) return E_POINTER;
  *count = static_cast<ULONG>(sourceSpans.size());
  return S_OK;
}

HRESULT iQVPlugIn::GetItem(ULONG side, ULONG index, VARIANT *out) {
  if (index >= sourceSpans.size()) return DISP_E_BADINDEX;
  // Side 0 is the source and any other number the target. The index check above covers both lists
  // because they are filled pairwise.
  const TAS &span = side == 0 ? sourceSpans[index] : targetSpans[index];
  return VariantSetStringLen(out, span.text, span.length);
}

HRESULT iItemArray::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  // A numeric name becomes an id without a look at the range or the owner; InvokeEx checks both.
  // The base passed here has to agree with kFirstItem, which InvokeEx subtracts again: id 25 is
  // item 2.
  if (name && DispIdFromNumber(name, kFirstItem - 3, id)) return S_OK;
  return FindDispIDInList(name, grfdex, id, 0, u"length");
}

HRESULT iItemArray::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                             EXCEPINFO *excep, IServiceProvider *caller) {
  return Guarded([&]() -> HRESULT {
    if (id != kLength && id < kFirstItem) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    if (!owner) {
      if (!excep) return DISP_E_BADCALLEE;
      *excep = EXCEPINFO{};
      // An EXCEPINFO carries its error in either wCode or scode, so the other stays zero from the
      // clearing above. The description string passes to the caller, who frees it.
      excep->wCode = 0xFFFF;
      excep->bstrDescription = SysAllocString(u"parent object lost");
      return DISP_E_EXCEPTION;
    }
    // The array stores no texts. Length and items are asked of the owner on every call, so a
    // script sees targets changed after it fetched the array.
    if (id == kLength) {
      ULONG count = 0;
      HRESULT hr = owner->GetCount(side, &count);
      if (FAILED(hr)) return hr;
      return result ? VariantSetUInt(result, count) : S_OK;
    }
    const ULONG item = static_cast<ULONG>(id - kFirstItem);
    // An index past the end is treated like an unknown member and left to the base.
    if (owner->IsOutOfRange(side, item) != S_OK)
      return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    if (!result) return S_OK;
    return owner->GetItem(side, item, result);
  });
}

// ---- scripting ---------------------------------------------------------------------------

HRESULT iQVPlugIn::LcidMember(bool source, DISPPARAMS *params, VARIANT *result) {
  // One member serves reading and writing: an argument sets this side and keeps the other. The
  // value read back comes through GetLanguages, so it is 0 until both sides are set.
  if (params && params->cArgs > 0) {
    const LCID current = source ? sourceLcid : targetLcid;
    const LCID value = static_cast<LCID>(GetDispArgInt(0, params, static_cast<INT>(current)));
    if (source)
      SetLanguages(value, targetLcid);
    else
      SetLanguages(sourceLcid, value);
  }
  LCID s = 0, t = 0;
  const bool known = GetLanguages(nullptr, &s, &t) == S_OK;
  return result ? VariantSetInt(result, known ? static_cast<INT>(source ? s : t) : 0) : S_OK;
}

HRESULT iQVPlugIn::SegmentsMember(ULONG side, VARIANT *result) {
  iItemArray *&items = side == 0 ? sourceItems : targetItems;
  // The array is made on first use and handed out again until ClearDocument drops it. It gets an
  // uncounted pointer to this object, because a counted one would form a cycle that keeps both
  // alive.
  if (!items) {
    items = new (std::nothrow) iItemArray(side, static_cast<IItemArray *>(this));
    if (!items) return E_OUTOFMEMORY;
  }
  return result ? VariantSetDispatch(result, items->AsDispatch()) : S_OK;
}

HRESULT iQVPlugIn::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                            IServiceProvider *caller) {
  return Guarded([&]() -> HRESULT {
    switch (id) {
      case kSourceLcid: return LcidMember(true, params, result);
      case kTargetLcid: return LcidMember(false, params, result);
      case kSourceSegments: return SegmentsMember(0, result);
      case kTargetSegments: return SegmentsMember(1, result);
      default: return bQVImportPlugin::InvokeEx(id, lcid, flags, params, result, excep, caller);
    }
  });
}

HRESULT iQVPlugIn::MemberOpenFile(WORD, DISPPARAMS *params, VARIANT *result) {
  String path;
  if (!params || params->cArgs < 1 || FAILED(GetDispArgText(0, params, path, nullptr)) || !path.Text())
    return DISP_E_PARAMNOTOPTIONAL;
  // A failed opening reaches the script as False in the result, not as an error of the call.
  const HRESULT hr = Open(path.Text(), nullptr);
  if (!result) return S_OK;
  result->vt = VT_BOOL;
  result->boolVal = hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT iQVPlugIn::MemberResultPage(WORD, DISPPARAMS *, VARIANT *result) {
  if (!result) return E_POINTER;
  return VariantSetDispatch(result, resultPage ? resultPage->AsDispatch() : nullptr);
}

HRESULT iQVPlugIn::MemberCleanFile(WORD, DISPPARAMS *, VARIANT *result) {
  // The cleaning runs even when the script does not ask for the result.
  const bool replaced = resultPage && resultPage->CleanFile();
  if (!result) return S_OK;
  result->vt = VT_BOOL;
  result->boolVal = replaced ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT iQVPlugIn::Construct(DISPPARAMS *, VARIANT *result) {
  if (!result) return E_POINTER;
  auto *fresh = new (std::nothrow) iQVPlugIn;
  if (!fresh) return E_OUTOFMEMORY;
  HRESULT hr = VariantSetDispatch(result, fresh->AsDispatch());
  // The creator's own reference is given up here, which leaves the new plug-in to the variant, or
  // destroys it if the variant could not be set.
  fresh->Release();
  return hr;
}

HRESULT iQVPlugIn::Extract(LPCWSTR, UINT, HICON *large, HICON *small, UINT iconSize) {
  HINSTANCE instance = bWnd::Instance();
  // The low word of iconSize is the large icon's size and the high word the small one's:
  // 0x00100020 asks for 32 and 16 pixels. Either output may be null when it is not wanted.
  if (large)
    *large = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(101), IMAGE_ICON, LOWORD(iconSize),
                                           LOWORD(iconSize), 0));
  if (small)
    *small = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(101), IMAGE_ICON, HIWORD(iconSize),
                                           HIWORD(iconSize), 0));
  // The module carries no icon of its own yet: no icon handed out is no success.
  if ((large && !*large) || (small && !*small)) return E_FAIL;
  return S_OK;
}

// This is the same test that Open makes: the field and record separators must not be empty, while
// the parentheses may be.
HRESULT iQVPlugIn::Validate() { return settings.Valid() ? S_OK : S_FALSE; }

}  // namespace plaintext
