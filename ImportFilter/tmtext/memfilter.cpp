// The translation-memory text filter.
#include "memfilter.h"

#include <cstring>
#include <interfaces/language.h>
#include "automation/dispargs.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/unk.h"
#include "refusal.h"
#include "memreview.h"
#include "resultpage.h"

bMultiLangModule &MemoryTexts() {
  // Built on the first call, so the constructor below can pass its address at any time.
  static bMultiLangModule texts;
  return texts;
}

iQVPlugIn::iQVPlugIn()
    : bQVImportPlugin(u"qvtradmem", &MemoryTexts()),
      utStyles{u"tw4winMark",     u"tw4winError",    u"tw4winPopup", u"tw4winJump",
               u"tw4winExternal", u"tw4winInternal", u"tw4winTerm",  u"tw4winNone"},
      resultPage(new CResultPage(nullptr, u"qvtradmem", &MemoryTexts(), u"TestPlugIn")),
      review(new tmtext::CMemoryReview(this)) {
  resultPage->SetReview(review);
}

iQVPlugIn::~iQVPlugIn() {
  // The result page was given the review's pointer, so it is detached and released before the
  // review is deleted.
  ReleaseAndNull(errorList);
  ClearOpenFiles();
  resultPage->Detach();
  resultPage->Release();
  delete review;
}

HRESULT iQVPlugIn::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  // The filter has several interface bases at different addresses, so each interface needs the
  // cast to its own base before the pointer goes out as void.
  IUnknown *part = nullptr;
  if (IsEqualGuid(riid, IID_IImportFilter))
    part = static_cast<IImportFilter *>(this);
  else if (IsEqualGuid(riid, IID_IImportFilterEdit))
    part = static_cast<IImportFilterEdit *>(this);
  else if (IsEqualGuid(riid, IID_INode))
    part = static_cast<INode *>(this);
  else if (IsEqualGuid(riid, IID_IImportFilterPrefetch))
    part = static_cast<IImportFilterPrefetch *>(this);
  if (!part) return bQVImportPlugin::QueryInterface(riid, ppv);
  *ppv = part;
  AddRef();
  return S_OK;
}

HRESULT iQVPlugIn::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVMemoryFilter;
  return S_OK;
}

HRESULT iQVPlugIn::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = 1000;
  return S_OK;
}

HRESULT iQVPlugIn::GetSettingsPage(IPropertyPage **page) {
  if (page) *page = nullptr;
  return E_NOTIMPL;
}

HRESULT iQVPlugIn::GetFileFilter(IMalloc *allocator, WCHAR **text, ULONG *length, LONG *index) {
  if (!allocator) return E_INVALIDARG;
  if (!text || !length) return E_POINTER;
  std::u16string filter = texts->GetString(1013, u"Trados Memory files|*.TXT||");
  // Two characters more than the text, for the double zero that ends a file dialog's filter list.
  // The separators become zeros as well, so the length, not the first zero, tells where the text
  // ends: the default text has 27 characters and takes 29.
  auto *out = static_cast<WCHAR *>(allocator->Alloc((filter.size() + 2) * sizeof(WCHAR)));
  if (!out) return E_OUTOFMEMORY;
  for (size_t i = 0; i < filter.size(); ++i) out[i] = filter[i] == '|' ? 0 : filter[i];
  out[filter.size()] = out[filter.size() + 1] = 0;
  *text = out;
  *length = static_cast<ULONG>(filter.size());
  if (index) *index = -1;
  return S_OK;
}

namespace {
// Only the file's extension is raised to upper case, so wanted must be given in capitals. Both
// must end together: TX and TXTX do not match TXT.
bool ExtensionIs(const WCHAR *extension, const char *wanted) {
  size_t i = 0;
  for (; extension[i] && wanted[i]; ++i) {
    WCHAR c = extension[i] >= 'a' && extension[i] <= 'z' ? extension[i] - 32 : extension[i];
    if (c != static_cast<WCHAR>(wanted[i])) return false;
  }
  return !extension[i] && !wanted[i];
}

// The text begins with the marker over as many characters as it has (at least one).
bool BeginsWith(const std::u16string &text, size_t at, const char16_t *marker) {
  size_t n = std::char_traits<char16_t>::length(marker);
  // Guards the subtraction, which would wrap round if at lay behind the end. A text of only five
  // characters, <TWBE, still counts as beginning with <TWBExportFile.
  size_t have = text.size() > at ? text.size() - at : 0;
  if (!have) return false;
  return text.compare(at, std::min(n, have), marker, std::min(n, have)) == 0;
}
}  // namespace

HRESULT iQVPlugIn::CanOpen(const WCHAR *path, LONG *score) {
  if (StrLenW(path) < 3) return S_FALSE;
  // The last dot of the whole path counts. If it sits in a folder name, the rest still holds a
  // backslash and matches neither extension.
  const WCHAR *dot = nullptr;
  for (const WCHAR *p = path; *p; ++p)
    if (*p == '.') dot = p;
  if (!dot) return S_FALSE;
  const WCHAR *extension = dot + 1;
  // A TMW file gets a score but still the answer S_FALSE; only a TXT file with the right beginning
  // gets S_OK.
  if (ExtensionIs(extension, "TMW")) {
    if (score) *score = 1;
    return S_FALSE;
  }
  if (!ExtensionIs(extension, "TXT")) return S_FALSE;
  return Guarded([&]() -> HRESULT {
    std::string bytes;
    if (!rtfkit::ReadFileStart(path, 1024, bytes)) return S_FALSE;
    std::u16string text = rtfkit::DecodeText(bytes, nullptr);
    if (text.size() > 1024) text.resize(1024);
    size_t pos = 0;
    // An export header line is optional and is skipped with all line breaks after it. If that line
    // fills the whole part read, pos reaches the end and the preamble test below fails.
    if (BeginsWith(text, 0, u"<TWBExportFile ")) {
      while (pos < text.size() && text[pos] != '\r' && text[pos] != '\n') ++pos;
      while (pos < text.size() && (text[pos] == '\r' || text[pos] == '\n')) ++pos;
    }
    if (!BeginsWith(text, pos, u"<RTF Preamble>")) return S_FALSE;
    if (score) *score = 2;
    return S_OK;
  });
}

HRESULT iQVPlugIn::BeginProcessing(IUnknown *list, IProgress *progress) {
  resultPage->ClearTexts();
  return bQVImportPlugin::BeginProcessing(list, progress);
}

HRESULT iQVPlugIn::Open(const WCHAR *path, IProgress *) {
  // Reset before the path is checked, so even a refused call forgets the languages of the earlier
  // file.
  fileSource = fileTarget = 0;
  if (!path || !*path) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    ClearOpenFiles();
    ReleaseAndNull(errorInfo);
    segs.clear();
    pairs.clear();
    if (!rtfkit::LoadTextFile(path, fileText, &marker, &utf8WithoutMark)) {
      fileText.clear();
      return E_FAIL;
    }
    // The control words come from a memory's own style sheet, so those of the earlier memory go
    // before this one is parsed.
    converter.ClearControlWords();
    // The records hold positions in fileText, not copies of it. fileText must stay unchanged for
    // as long as segs is in use.
    auto records = rtfkit::SplitUnits(fileText.data(), static_cast<uint32_t>(fileText.size()));
    if (EndsInsideAUnit()) {
      // Cut off: what is missing cannot be told from what is there.
      fileText.clear();
      marker = 0;
      utf8WithoutMark = false;
      errorInfo = new bErrorInfo;
      errorInfo->SetGUID(CLSID_QVMemoryFilter);
      errorInfo->SetSource(texts->GetString(IDS_REFUSE_INCOMPLETE, u"The document is incomplete"));
      errorInfo->SetDescription(texts->GetString(1020, u"The file ends inside a translation unit"));
      return E_FAIL;
    }
    // The pairs refer to the Seg records only.
    std::vector<rtfkit::TAG_RECORD> pairing;
    // Seg records go into both lists in the same order, which the renumbering below relies on. The
    // TrU records, opening and closing alike once the closing bit is masked out, go only into
    // pairing, to mark the bounds of the units.
    for (const auto &record : records) {
      if (record.type == rtfkit::kRecSeg) {
        segs.push_back(record);
        pairing.push_back(record);
      } else if ((record.type & ~rtfkit::kRecClosing) == rtfkit::kRecTrU) {
        pairing.push_back(record);
      } else if (record.type == rtfkit::kRecStyleSheet) {
        rtfkit::ParseStyleSheet(converter, utStyles, fileText.data() + record.contentStart, record.contentLength);
      }
    }
    // Pair indices into the Seg records.
    auto raw = rtfkit::PairSegments(pairing);
    // PairSegments counts positions in pairing, where TrU records take places too. For TrU, Seg,
    // Seg, closing TrU twice over, segIndex is -1, 0, 1, -1, -1, 2, 3, -1, so the raw pair 5 and 6
    // becomes 2 and 3. A target of -1 means the unit has none.
    std::vector<int32_t> segIndex(pairing.size(), -1);
    for (size_t i = 0, s = 0; i < pairing.size(); ++i)
      if (pairing[i].type == rtfkit::kRecSeg) segIndex[i] = static_cast<int32_t>(s++);
    for (const auto &pair : raw)
      pairs.push_back({segIndex[static_cast<size_t>(pair.source)],
                       pair.target >= 0 ? segIndex[static_cast<size_t>(pair.target)] : -1});
    // Set only now, so a file refused above does not become the open one.
    SetOpenFile(path);
    resultPage->SetFileText(path);
    return S_OK;
  });
}

// The last line that opens a unit comes after the last line that closes one.
bool iQVPlugIn::EndsInsideAUnit() const {
  auto lastLine = [&](const char16_t *tag) -> size_t {
    // Searches backwards and takes a tag only at the start of a line, so the same characters
    // inside a segment's text do not count. A hit at 0 returns at once, so at - 1 cannot wrap
    // round.
    for (size_t at = fileText.rfind(tag); at != std::u16string::npos; at = fileText.rfind(tag, at - 1)) {
      if (at == 0 || fileText[at - 1] == u'\n' || fileText[at - 1] == u'\r') return at;
    }
    return std::u16string::npos;
  };
  size_t opened = lastLine(u"<TrU>"), closed = lastLine(u"</TrU>");
  // An opening at 900 with the last closing at 850 means cut off; so does an opening without any
  // closing. A text without units is not cut off.
  return opened != std::u16string::npos && (closed == std::u16string::npos || closed < opened);
}

HRESULT iQVPlugIn::Close() {
  // Word's changes are offered for merging while the memory is still known.
  if (!fileText.empty()) {
    try {
      // An exception in the question is swallowed, so that the memory is closed in any case.
      review->AskOnClose();
    } catch (...) {
    }
  }
  ReleaseAndNull(errorInfo);
  resultPage->SetFileText(u"");
  fileText.clear();
  segs.clear();
  pairs.clear();
  marker = 0;
  utf8WithoutMark = false;
  // Only the languages found in the file go; those from SetLanguages stay for the next memory.
  fileSource = fileTarget = 0;
  ClearOpenFiles();
  return S_OK;
}

HRESULT iQVPlugIn::Prefetch(DWORD flags, const WCHAR *path) {
  // The two low bits must be exactly 1, and bit 4 asks for the opening: 5 opens, 1 gives S_FALSE,
  // 7 is invalid. A failed opening also comes back as S_FALSE, without its own error code.
  if ((flags & 3) != 1) return E_INVALIDARG;
  if (!(flags & 4)) return S_FALSE;
  return static_cast<IImportFilter *>(this)->Open(path, nullptr) == S_OK ? S_OK : S_FALSE;
}

std::u16string iQVPlugIn::LanguageOf(int32_t record) const {
  if (record < 0) return u"";
  const auto &r = segs[static_cast<size_t>(record)];
  // At most 31 characters of the code are taken; a missing target, record -1, gives an empty code.
  return fileText.substr(r.languageStart, std::min<uint32_t>(r.languageLength, 31));
}

HRESULT iQVPlugIn::GetLanguages(IUnknown *resolver, LCID *source, LCID *target) {
  if (!source || !target) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    IResolveLanguage *resolve = nullptr;
    // The first pair speaks for the whole memory, and only if it has a target. A code that cannot
    // be resolved leaves that side's value as it was, while the result page still gets the code.
    if (!pairs.empty() && pairs[0].target >= 0 && resolver &&
        SUCCEEDED(resolver->QueryInterface(IID_IResolveLanguage, reinterpret_cast<void **>(&resolve))) && resolve) {
      std::u16string codes[2] = {LanguageOf(pairs[0].source), LanguageOf(pairs[0].target)};
      LCID *found[2] = {&fileSource, &fileTarget};
      for (int side = 0; side < 2; ++side) {
        LCID lcid = 0;
        if (resolve->ResolveLanguage(codes[side].c_str(), &lcid) == S_OK) *found[side] = lcid;
        resultPage->SetLanguage(side, codes[side].c_str(), *found[side]);
      }
      resolve->Release();
    }
    // One language from SetLanguages is enough to go on. Each side then takes the file's own
    // language, or the set one where the file's is 0. With neither set, source and target stay
    // unwritten.
    if (!setSource && !setTarget) return S_FALSE;
    *source = fileSource ? fileSource : setSource;
    *target = fileTarget ? fileTarget : setTarget;
    return S_OK;
  });
}

// Each side's display font from its language object; a language that cannot give one
// leaves no font, a side without a language keeps its font.
HRESULT iQVPlugIn::SetParsers(IParseTable *source, IParseTable *target) {
  return Guarded([&]() -> HRESULT {
    IParseTable *sides[2] = {source, target};
    LOGFONTW *fonts[2] = {&sourceFont, &targetFont};
    for (int side = 0; side < 2; ++side) {
      if (!sides[side]) continue;
      IParseTable *table = nullptr;
      if (FAILED(sides[side]->QueryInterface(IID_IParseTable, reinterpret_cast<void **>(&table))) || !table) continue;
      LOGFONTW font{};
      ULONG size = sizeof(LOGFONTW);
      // Wiped again on failure, since the call may have filled part of the font before it failed.
      if (FAILED(table->GetTableBlob(0x10064, reinterpret_cast<BYTE *>(&font), &size))) font = LOGFONTW{};
      *fonts[side] = font;
      table->Release();
    }
    return S_OK;
  });
}

HRESULT iQVPlugIn::SetLanguages(LCID source, LCID target) {
  setSource = source;
  setTarget = target;
  return S_OK;
}

HRESULT iQVPlugIn::GetSegmentCount(ULONG *count) {
  if (!count) return E_POINTER;
  *count = static_cast<ULONG>(pairs.size());
  return S_OK;
}

HRESULT iQVPlugIn::SideText(int32_t record, IMalloc *allocator, WCHAR **text, DWORD **marks) {
  // Record -1, a missing target, keeps length 0 and gives an empty text rather than an error.
  uint32_t start = 0, length = 0;
  if (record >= 0) {
    start = segs[static_cast<size_t>(record)].contentStart;
    length = segs[static_cast<size_t>(record)].contentLength;
  }
  auto *formats = static_cast<DWORD *>(allocator->Alloc((length + 4) * sizeof(DWORD)));
  auto *out = static_cast<WCHAR *>(allocator->Alloc((length + 1) * sizeof(WCHAR)));
  if (!formats || !out) {
    if (formats) allocator->Free(formats);
    if (out) allocator->Free(out);
    return E_OUTOFMEMORY;
  }
  std::memset(formats, 0, (length + 4) * sizeof(DWORD));
  if (length) std::memcpy(out, fileText.data() + start, length * sizeof(WCHAR));
  out[length] = 0;
  // Convert works on the copy, so fileText keeps its codes, which the record positions and the
  // corrected copy depend on.
  converter.Convert(out, length, formats);
  *text = out;
  if (marks)
    *marks = formats;
  else
    allocator->Free(formats);
  return S_OK;
}

HRESULT iQVPlugIn::GetSegment(ULONG index, IMalloc *allocator, WCHAR **source, DWORD **sourceMarks, WCHAR **target,
                              DWORD **targetMarks) {
  if (!allocator) return E_INVALIDARG;
  if (!source || !target) return E_POINTER;
  if (index >= pairs.size()) return S_FALSE;
  return Guarded([&]() -> HRESULT {
    HRESULT hr = SideText(pairs[index].source, allocator, source, sourceMarks);
    if (FAILED(hr)) return hr;
    hr = SideText(pairs[index].target, allocator, target, targetMarks);
    // The caller gets both sides or neither: if the target fails, the source text and marks
    // already handed out are freed and their pointers cleared. Without sourceMarks there is
    // nothing more to free, as SideText has already given the marks back.
    if (FAILED(hr)) {
      allocator->Free(*source);
      *source = nullptr;
      if (sourceMarks) {
        allocator->Free(*sourceMarks);
        *sourceMarks = nullptr;
      }
    }
    return hr;
  });
}

HRESULT iQVPlugIn::Construct(DISPPARAMS *, VARIANT *result) {
  if (!result) return E_POINTER;
  auto *fresh = new (std::nothrow) iQVPlugIn;
  if (!fresh) return E_OUTOFMEMORY;
  HRESULT hr = VariantSetDispatch(result, fresh->AsDispatch());
  // Gives up the creator's own reference whether or not the variant took the object, so a failure
  // does not leave the new filter behind.
  fresh->Release();
  return hr;
}

HRESULT iQVPlugIn::MemberResultPage(WORD, DISPPARAMS *, VARIANT *result) {
  return VariantSetDispatch(result, resultPage ? resultPage->AsDispatch() : nullptr);
}

