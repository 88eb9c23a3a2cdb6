// The TMX filter: identity, opening and reading, editing, saving and copying.
#include "tmxfilter.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <interfaces/language.h>
#include "automation/dispargs.h"
#include "lang/multilang.h"
#include "langtag.h"
#include "objects/alloc.h"
#include "objects/guarded.h"
#include "objects/strings.h"
#include "objects/version.h"
#include "refusal.h"
#include "resultpage.h"
#include "tmxreview.h"
#include "tmxwalk.h"
#include "xml/xmldocument.h"

namespace {
constexpr DWORD kLoadOptions = iQVPlugInTMX::kLoadOptions;

// Gives the caller a zero-terminated empty string from its own allocator, or null when the
// allocation fails, so callers test the result before handing it out.
WCHAR *EmptyText(IMalloc *allocator) {
  auto *t = static_cast<WCHAR *>(allocator->Alloc(sizeof(WCHAR)));
  if (t) t[0] = 0;
  return t;
}
DWORD *ZeroBlock(IMalloc *allocator, size_t bytes) {
  auto *b = static_cast<DWORD *>(allocator->Alloc(bytes));
  if (b) std::memset(b, 0, bytes);
  return b;
}

// The length of the character at text[i] that XML 1.0 has no form for, not even as a
// reference (C0 controls but tab, line feed and carriage return, U+FFFE, U+FFFF and
// unpaired surrogates); 0 for any other character.
size_t ForbiddenAt(std::u16string_view text, size_t i) {
  const char16_t c = text[i];
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r' ? 0 : 1;
  if (c == 0xFFFE || c == 0xFFFF) return 1;
  if (c >= 0xD800 && c <= 0xDBFF) return i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF ? 0 : 1;
  return c >= 0xDC00 && c <= 0xDFFF ? 1 : 0;
}

// The text of a new seg. A character XML cannot hold stands in a ph element as its native
// code, spelled as a character reference ("&#x1;"), the way TMX keeps codes of the
// original format, so that the file stays well-formed and the character is not lost.
void SetSegText(IQVXmlDocument *document, IQVXmlNode *seg, std::u16string_view text) {
  // The clean start of the text goes in with one SetText. For "ab", U+0001, "c" first becomes 2,
  // so seg gets "ab", then a ph with "&#x1;", then a raw node with "c". A text without such
  // characters ends at the return below and needs no further nodes.
  size_t first = 0;
  while (first < text.size() && !ForbiddenAt(text, first)) ++first;
  seg->SetText(text.data(), static_cast<int>(first));
  if (first == text.size()) return;
  IQVXmlDocumentCreate *create = nullptr;
  if (FAILED(document->QueryInterface(IID_IQVXmlDocumentCreate, reinterpret_cast<void **>(&create))) || !create)
    return;
  // Holds one reference to the latest child, so that the next node can be placed after it. It is
  // released when a newer node takes over and once more after the loop.
  IQVXmlNode *last = nullptr;  // the child the next one follows
  for (size_t i = first; i < text.size();) {
    IQVXmlNode *node = nullptr;
    if (ForbiddenAt(text, i)) {
      char code[16];
      std::snprintf(code, sizeof code, "&#x%X;", static_cast<unsigned>(text[i]));
      std::u16string spelled(code, code + std::strlen(code));
      if (SUCCEEDED(create->CreateNode(u"ph", seg, last, &node)) && node) {
        node->SetAttribute(u"type", u"x-control", -1);
        node->SetText(spelled.c_str(), static_cast<int>(spelled.size()));
      }
      ++i;
    } else {
      // The run reaches up to the next forbidden character or the end of the text. It holds at
      // least one character, since text[i] was just found allowed, so the outer loop moves forward
      // on each pass.
      size_t end = i;
      while (end < text.size() && !ForbiddenAt(text, end)) ++end;
      if (SUCCEEDED(create->CreateRawNode(seg, last, &node)) && node)
        node->SetText(text.data() + i, static_cast<int>(end - i));
      i = end;
    }
    // Without a node there is nothing to place the following ones after, so building stops here.
    // The nodes already made stay in seg.
    if (!node) break;
    if (last) last->Release();
    last = node;
  }
  if (last) last->Release();
  create->Release();
}
}  // namespace

// The texts are a local static, built on the first call. The constructor can therefore use them
// whatever the order in which the module's other statics are set up.
bMultiLangModule &TmxTexts() {
  static bMultiLangModule texts;
  return texts;
}

// The filter owns three helpers for its whole life: the raw text walker, the result page and the
// review, which is handed to the page here. The review gets a pointer back to the filter and reads
// the filter's document and rows through it.
iQVPlugInTMX::iQVPlugInTMX()
    : bQVImportPlugin(u"qvtmxi", &TmxTexts()),
      rawWalker(new tmx::CWalkGetRawData),
      resultPage(new CResultPage(nullptr, u"qvtmxi", &TmxTexts(), u"TMX Import")),
      review(new tmx::CTmxReview(this)) {
  resultPage->SetReview(review);
}

// The rows go before the document whose nodes they reference. The page was given the review, so it
// is detached and released before the review is deleted. Close is not called, so no question about
// changes made in Word comes up here.
iQVPlugInTMX::~iQVPlugInTMX() {
  ReleaseRows();
  ReleaseAndNull(document);
  ReleaseAndNull(errorList);
  ClearOpenFiles();
  resultPage->Detach();
  resultPage->Release();
  delete review;
  rawWalker->Release();
}

// Answers the interfaces this class adds and leaves the rest to the base class. Each cast picks
// the base with the right method table, because the object has a different address for each of its
// interface bases.
HRESULT iQVPlugInTMX::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  IUnknown *part = nullptr;
  if (IsEqualGuid(riid, IID_IImportFilter))
    part = static_cast<IImportFilter *>(this);
  else if (IsEqualGuid(riid, IID_IImportFilterEdit))
    part = static_cast<IImportFilterEdit *>(this);
  else if (IsEqualGuid(riid, IID_IImportFilterPrefetch))
    part = static_cast<IImportFilterPrefetch *>(this);
  else if (IsEqualGuid(riid, IID_IImportSave))
    part = static_cast<IImportSave *>(this);
  else if (IsEqualGuid(riid, IID_IImportSegmentInfo2))
    part = static_cast<IImportSegmentInfo2 *>(this);
  if (!part) return bQVImportPlugin::QueryInterface(riid, ppv);
  *ppv = part;
  AddRef();
  return S_OK;
}

// ---- identity ------------------------------------------------------------------------------

HRESULT iQVPlugInTMX::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVTmxFilter;
  return S_OK;
}

HRESULT iQVPlugInTMX::GetOrder(LONG *order) {
  if (order) *order = 1000;
  return E_NOTIMPL;
}

// Turns the "|" separated filter text into the zero-separated form of the file dialogs. The block
// has two characters more than the text for the closing pair of zeros, which the length handed out
// does not count.
HRESULT iQVPlugInTMX::GetFileFilter(IMalloc *allocator, WCHAR **text, ULONG *length, LONG *index) {
  if (!allocator) return E_INVALIDARG;
  if (!text || !length) return E_POINTER;
  std::u16string filter = texts->GetString(1014, u"TMX files|*.TMX||");
  auto *out = static_cast<WCHAR *>(allocator->Alloc((filter.size() + 2) * sizeof(WCHAR)));
  if (!out) return E_OUTOFMEMORY;
  for (size_t i = 0; i < filter.size(); ++i) out[i] = filter[i] == '|' ? 0 : filter[i];
  out[filter.size()] = out[filter.size() + 1] = 0;
  *text = out;
  *length = static_cast<ULONG>(filter.size());
  if (index) *index = -1;
  return S_OK;
}

// Compares what follows the last dot with "tmx", ignoring the case of ASCII letters. "a.TMX"
// scores 1; "a.tmx.bak", "a.tm" and "a.tmxl" give S_FALSE and leave score untouched. In a path
// without a dot the whole path is compared.
HRESULT iQVPlugInTMX::CanOpen(const WCHAR *path, LONG *score) {
  if (!score) return E_POINTER;
  if (!path) return S_FALSE;
  const WCHAR *extension = path;
  for (const WCHAR *p = path; *p; ++p)
    if (*p == '.') extension = p + 1;
  const char *tmx = "tmx";
  int i = 0;
  for (; extension[i] && i < 3; ++i) {
    WCHAR c = extension[i] >= 'A' && extension[i] <= 'Z' ? extension[i] + 32 : extension[i];
    if (c != static_cast<WCHAR>(tmx[i])) return S_FALSE;
  }
  // Fewer than three matched characters mean a shorter extension such as "tm", and a fourth
  // character means a longer one.
  if (i != 3 || extension[3]) return S_FALSE;
  *score = 1;
  return S_OK;
}

// Without a document no path counts as open, whatever the base class has on record. Open relies on
// this to decide whether it can return early.
HRESULT iQVPlugInTMX::IsOpenFile(const WCHAR *path) {
  if (!document) return S_FALSE;
  return bQVImportPlugin::IsOpenFile(path);
}

// ---- the check run -------------------------------------------------------------------------

HRESULT iQVPlugInTMX::BeginProcessing(IUnknown *list, IProgress *) {
  // Starts a run with a clean state: the former error list is released and the page's texts are
  // cleared. The new list is optional, and ResolveSide reports nothing when there is none.
  return Guarded([&]() -> HRESULT {
    ReleaseAndNull(errorList);
    resultPage->ClearTexts();
    if (list && (FAILED(list->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&errorList))) || !errorList))
      errorList = nullptr;
    return S_OK;
  });
}

// ---- open and close ------------------------------------------------------------------------

HRESULT iQVPlugInTMX::Open(const WCHAR *path, IProgress *progress) {
  // A file that is already open is kept with its rows and its edits; loading it again would drop
  // what SetTarget has changed in memory.
  if (path && IsOpenFile(path) == S_OK) return S_OK;
  return Guarded([&] { return OpenDocument(path, progress); });
}

// Loads the file, walks it once for its units and pairs them into rows. It starts with Close, so a
// failed load leaves the filter without the former document too.
HRESULT iQVPlugInTMX::OpenDocument(const WCHAR *path, IProgress *progress) {
  // The languages given before the open choose the rows; the open's own close keeps them.
  const LCID source = sourceLcid, target = targetLcid;
  Close();
  sourceLcid = source;
  targetLcid = target;
  if (!path) return E_POINTER;
  XML_REFUSAL why;
  if (FAILED(LoadFilterDocument(path, kLoadOptions, u"tmx", &document, &why, true))) {
    // Set after Close, which releases the error information of the former attempt; the reason for
    // this refusal stays until the next Close.
    errorInfo = NewRefusalInfo(*texts, CLSID_QVTmxFilter, why);
    return E_FAIL;
  }
  resultPage->SetFileText(path);
  IQVXmlNode *root = nullptr;
  if (FAILED(document->GetRoot(&root)) || !root) {
    ReleaseAndNull(document);
    return E_FAIL;
  }
  if (progress) progress->SetPosition(0, 100);
  // The walker puts its strings into the filter's pool. The language rows are plain pointers, so
  // the strings behind them must live on outside the walker.
  auto *walker = new tmx::CWalkBuildArray(&pool);
  root->Walk(walker);
  root->Release();
  // The walk itself reports no result, so a lack of memory is found through this flag. An
  // incomplete list of units is not used: the document is dropped as well.
  if (walker->Failed()) {
    walker->Release();
    ReleaseAndNull(document);
    return E_OUTOFMEMORY;
  }
  // The creation reference passes to units, and ReleaseRows gives it back. The units are kept so
  // that SetLanguages can pair them anew without reading the file again.
  units = walker;
  dataType = walker->dataType;
  PairRows();
  // The path is recorded after loading, walking and pairing have succeeded, so a file refused
  // above is not taken for open.
  SetOpenFile(path);
  return S_OK;
}

// Replaces the rows by a new pairing of the same units. Nodes handed out through SourceSegs or
// TargetSegs without a reference of their own must not be used after this call, since the old rows
// are released.
void iQVPlugInTMX::PairRows() {
  if (!units) return;
  // Both tags are made before the old rows are touched, so an exception thrown here leaves the
  // former pairing whole.
  std::u16string source = LanguageTag(sourceLcid), target = LanguageTag(targetLcid);
  for (auto *n : sourceSegs)
    if (n) n->Release();
  for (auto *n : targetSegs)
    if (n) n->Release();
  sourceSegs.clear();
  targetSegs.clear();
  sourceLanguages.clear();
  targetLanguages.clear();
  units->Pair(source, target);
  // Swapping moves the node references from the units to the filter and leaves the cleared lists
  // behind. Each reference thus has one owner and is released once.
  sourceSegs.swap(units->sources);
  targetSegs.swap(units->targets);
  sourceLanguages.swap(units->sourceLanguages);
  targetLanguages.swap(units->targetLanguages);
  // SetLanguages compares with these tags to skip needless pairing, and the review uses them to
  // pair its copy of the document the same way.
  pairedSource = std::move(source);
  pairedTarget = std::move(target);
}

// A row may hold a null node, for instance when CopyFrom could not create a seg, so each one is
// tested. Calling this twice does no harm, as the lists are empty and units is null after the
// first call.
void iQVPlugInTMX::ReleaseRows() {
  for (auto *n : sourceSegs)
    if (n) n->Release();
  for (auto *n : targetSegs)
    if (n) n->Release();
  sourceSegs.clear();
  targetSegs.clear();
  sourceLanguages.clear();
  targetLanguages.clear();
  if (units) units->Release();
  units = nullptr;
  pairedSource.clear();
  pairedTarget.clear();
}

// Brings the filter back to its empty state, including the languages, which OpenDocument therefore
// saves and restores around its call. Closing without an open document is allowed.
HRESULT iQVPlugInTMX::Close() {
  // Word's changes are offered for merging while the document is still open.
  if (document) {
    try {
      // The offer can merge into the file on disk, for which it needs the document, the rows'
      // language tags and the open file's name. It must come before the releases and
      // ClearOpenFiles below. An exception from it does not stop the close.
      review->OfferCleanFile(false);
    } catch (...) {
    }
  }
  ReleaseRows();
  ReleaseAndNull(document);
  ReleaseAndNull(errorInfo);
  dataType.clear();
  sourceLcid = targetLcid = 0;
  resultPage->SetFileText(u"");
  ClearOpenFiles();
  return S_OK;
}

// The two lowest flag bits must read 1 and bit 4 asks for the open: 5 opens the file, 1 gives
// S_FALSE without opening, and 3 or 0 is refused. A failed open is reported as S_FALSE, not as an
// error.
HRESULT iQVPlugInTMX::Prefetch(DWORD flags, const WCHAR *path) {
  if ((flags & 3) != 1) return E_INVALIDARG;
  if (!(flags & 4)) return S_FALSE;
  return static_cast<IImportFilter *>(this)->Open(path, nullptr) == S_OK ? S_OK : S_FALSE;
}

// ---- languages -----------------------------------------------------------------------------

bool iQVPlugInTMX::ResolveSide(IResolveLanguage *resolve, const WCHAR *code, LCID *out, int side) {
  if (!code) return false;
  // The page shows the code with language 0 first, and the real LCID replaces the 0 after a
  // successful lookup. A code that cannot be resolved thus stays visible.
  resultPage->SetLanguage(side, code, 0);
  LCID lcid = 0;
  if (resolve->ResolveLanguage(code, &lcid) == S_OK) {
    *out = lcid;
    resultPage->SetLanguage(side, code, lcid);
    return true;
  }
  // The failure goes to the list given in BeginProcessing, with the unresolved code as the message
  // and segment -1, since it concerns no single row.
  if (errorList) {
    ERROR_INFO info{};
    info.size = sizeof(ERROR_INFO);
    info.flags = ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_PLUGIN;
    info.segment = -1;
    info.errorType = texts->GetString(side == 0 ? 1012 : 1013, side == 0 ? u"Language definition" : u"Language not found");
    info.message = code;
    info.weight = 100;
    info.plugIn = static_cast<IImportFilter *>(this);
    errorList->AddError(&info);
  }
  return false;
}

// Hands out the languages set before and then tries to replace them by those of the first row. On
// failure the caller still finds the set values in source and target, beside E_FAIL.
HRESULT iQVPlugInTMX::GetLanguages(IUnknown *resolver, LCID *source, LCID *target) {
  if (!source || !target) return E_POINTER;
  *source = sourceLcid;
  *target = targetLcid;
  return Guarded([&]() -> HRESULT {
    if (sourceSegs.empty() || targetSegs.empty() || sourceLanguages.empty() || targetLanguages.empty()) return E_FAIL;
    IResolveLanguage *resolve = nullptr;
    if (!resolver || FAILED(resolver->QueryInterface(IID_IResolveLanguage, reinterpret_cast<void **>(&resolve))) ||
        !resolve)
      return E_FAIL;
    bool ok = ResolveSide(resolve, sourceLanguages[0], source, 0);
    // The call stands before "&& ok" so that the target is resolved, and its failure reported,
    // even when the source has already failed.
    ok = ResolveSide(resolve, targetLanguages[0], target, 1) && ok;
    resolve->Release();
    return ok ? S_OK : E_FAIL;
  });
}

// Languages given without an open file are just stored, and the next open pairs its rows by them.
// After CopyFrom there are no units, so the copied rows stay as they are.
HRESULT iQVPlugInTMX::SetLanguages(LCID source, LCID target) {
  sourceLcid = source;
  targetLcid = target;
  if (!units || (LanguageTag(source) == pairedSource && LanguageTag(target) == pairedTarget)) return S_OK;
  // Other languages pair the open document's units anew.
  return Guarded([&]() -> HRESULT {
    PairRows();
    return S_OK;
  });
}

// ---- segments ------------------------------------------------------------------------------

HRESULT iQVPlugInTMX::GetSegmentCount(ULONG *count) {
  // A row needs both sides, so the shorter list sets the count: 3 sources and 2 targets give 2.
  if (!count) return E_POINTER;
  *count = static_cast<ULONG>(std::min(sourceSegs.size(), targetSegs.size()));
  return S_OK;
}

// Produces one side's text and marks in the caller's allocator. A missing seg, a failed read or an
// empty text gives an empty string with zeroed marks, so one bad seg does not end the run. Lack of
// memory is passed on as an error.
HRESULT iQVPlugInTMX::SideText(IQVXmlNode *seg, IMalloc *allocator, WCHAR **text, DWORD **marks) {
  WCHAR *raw = nullptr;
  DWORD *flags = nullptr;
  ULONG length = 0;
  HRESULT hr = seg ? rawWalker->GetRaw(seg, allocator, &raw, &flags, &length) : E_FAIL;
  if (hr == E_OUTOFMEMORY) return hr;
  if (FAILED(hr) || !length) {
    raw = EmptyText(allocator);
    flags = ZeroBlock(allocator, 16);
    if (!raw || !flags) {
      if (raw) allocator->Free(raw);
      if (flags) allocator->Free(flags);
      return E_OUTOFMEMORY;
    }
  } else if (dataType == u"rtf") {
    // Only RTF-coded texts are converted: a plain text keeps its braces and backslashes.
    converter.Convert(raw, length, flags);
  }
  *text = raw;
  // A caller that wants no marks passes null, and the block is freed here instead of being handed
  // over.
  if (marks)
    *marks = flags;
  else
    allocator->Free(flags);
  return S_OK;
}

// Wraps the allocator-based reading for callers that want C++ containers. With coded the RTF
// conversion of SideText is bypassed, which is how the review sees the codes that stand in a seg.
HRESULT iQVPlugInTMX::SegmentText(IQVXmlNode *seg, std::u16string &text, std::vector<DWORD> &marks, bool coded) {
  text.clear();
  marks.clear();
  iMallocHeap heap;
  WCHAR *raw = nullptr;
  DWORD *flags = nullptr;
  HRESULT hr = E_FAIL;
  if (coded) {
    ULONG length = 0;
    hr = seg ? rawWalker->GetRaw(seg, &heap, &raw, &flags, &length) : E_FAIL;
    if (FAILED(hr)) return S_OK;  // no text
  } else {
    hr = SideText(seg, &heap, &raw, &flags);
  }
  if (FAILED(hr)) return hr;
  // The assignment stops at the terminating zero, and the marks are cut to the same size, so that
  // marks[i] belongs to text[i].
  text = raw;
  marks.assign(flags, flags + text.size());
  heap.Free(raw);
  heap.Free(flags);
  return S_OK;
}

HRESULT iQVPlugInTMX::GetSegment(ULONG index, IMalloc *allocator, WCHAR **source, DWORD **sourceMarks, WCHAR **target,
                                 DWORD **targetMarks) {
  // An index past the rows ends an enumeration with S_FALSE and is tested before the pointers.
  // CopyFrom stops on any result but S_OK.
  if (index >= sourceSegs.size() || index >= targetSegs.size()) return S_FALSE;
  if (!allocator || !source || !target) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    *source = *target = nullptr;
    HRESULT hr = SideText(sourceSegs[index], allocator, source, sourceMarks);
    if (FAILED(hr)) return hr;
    hr = SideText(targetSegs[index], allocator, target, targetMarks);
    if (FAILED(hr)) {
      // When the second side fails, the first one is taken back, so that the caller gets either
      // both texts or nothing to free.
      allocator->Free(*source);
      *source = nullptr;
      if (sourceMarks && *sourceMarks) {
        allocator->Free(*sourceMarks);
        *sourceMarks = nullptr;
      }
    }
    return hr;
  });
}

// Side 1 is the source and side 2 the target. The result of QueryInterface carries its own
// reference, so the caller may keep the node when the rows are paired anew.
HRESULT iQVPlugInTMX::GetNode(ULONG side, ULONG index, REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (side != 1 && side != 2) return E_FAIL;
  const auto &segs = side == 1 ? sourceSegs : targetSegs;
  if (index >= segs.size() || !segs[index]) return E_FAIL;
  return segs[index]->QueryInterface(riid, out);
}

// ---- editing -------------------------------------------------------------------------------

HRESULT iQVPlugInTMX::GetCodedTarget(ULONG index, IMalloc *allocator, CODED_SEGMENT *segment) {
  if (!allocator || !segment) return E_POINTER;
  if (index >= sourceSegs.size() || index >= targetSegs.size()) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    // Both sides go through the same steps with a fresh walker for each. A missing or unreadable
    // seg is given out as an empty text of length 0, and the other side is still collected.
    auto collect = [&](IQVXmlNode *seg, WCHAR **text, DWORD **marks, DWORD **styles, uint32_t *length) {
      auto *walker = new tmx::CWalkGetEditData(allocator);
      HRESULT hr = seg ? walker->Collect(seg, text, marks, styles, length) : E_FAIL;
      walker->Release();
      if (FAILED(hr)) {
        *length = 0;
        *text = EmptyText(allocator);
        *marks = ZeroBlock(allocator, 20);
        *styles = ZeroBlock(allocator, 4);
      }
    };
    collect(sourceSegs[index], &segment->sourceText, &segment->sourceMarks, &segment->sourceStyles,
            &segment->sourceLength);
    collect(targetSegs[index], &segment->targetText, &segment->targetMarks, &segment->targetStyles,
            &segment->targetLength);
    return S_OK;
  });
}

// Writes straight into the seg of the open document, so a later SaveTo contains the change without
// a further step. The file on disk is not touched here. A row without a target seg cannot be
// edited and gives E_POINTER.
HRESULT iQVPlugInTMX::SetTarget(ULONG index, const WCHAR *text, const DWORD *marks, ULONG length) {
  if (!text || !marks) return E_POINTER;
  if (index >= targetSegs.size()) return E_FAIL;
  if (!targetSegs[index] || !document) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    auto *walker = new tmx::CWalkSetEditData;
    HRESULT hr = walker->Apply(document, targetSegs[index], text, marks, length);
    walker->Release();
    return hr;
  });
}

HRESULT iQVPlugInTMX::GetSegmentRecord(ULONG kind, SEGMENT_STYLE *record) {
  // The record of the XLIFF family: kind 0 empty, kind 1 with its one style.
  if (!record) return E_POINTER;
  // The record is filled by word positions: words[24] lies 96 bytes from the start. words[0] is
  // cleared before kind is tested, so an unknown kind also leaves it 0.
  auto *words = reinterpret_cast<uint32_t *>(record);
  words[0] = 0;
  if (kind == 0) return S_OK;
  if (kind != 1) return E_INVALIDARG;
  words[24] = 255;
  words[0] = 256;
  return S_OK;
}

HRESULT iQVPlugInTMX::GetSourceTag(ULONG, ULONG, ULONG, IMalloc *allocator, WCHAR **text, ULONG *length) {
  return allocator && text && length ? E_NOTIMPL : E_POINTER;
}

HRESULT iQVPlugInTMX::GetTargetTag(ULONG, ULONG, ULONG, IMalloc *allocator, WCHAR **text, ULONG *length) {
  return allocator && text && length ? E_NOTIMPL : E_POINTER;
}

// ---- saving and copying --------------------------------------------------------------------

HRESULT iQVPlugInTMX::SaveTo(IStream *stream, DWORD, DWORD) {
  if (!document) return E_FAIL;
  if (!stream) return E_POINTER;
  return Guarded([&] { return document->Save(stream); });
}

// Builds a new document of tmx, header and body with one tu per segment of the other filter, and
// fills the rows while doing so. The result can be read and edited like an opened file, but it has
// no units and no recorded path.
HRESULT iQVPlugInTMX::CopyFrom(IImportFilter *other, const COPY_OPTIONS *options) {
  if (!other) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    Close();
    IQVXmlDocument *fresh = nullptr;
    if (FAILED(NewXmlDocument(&fresh)) || !fresh) return E_FAIL;
    IQVXmlNode *root = nullptr;
    if (FAILED(fresh->GetRoot(&root)) || !root) {
      fresh->Release();
      return E_FAIL;
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char dateText[96];
    std::snprintf(dateText, sizeof dateText, "%04i%02i%02iT%02i%02i%02iZ", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::u16string date(dateText, dateText + std::strlen(dateText));
    // The options count when their size field covers the whole structure, and then each field
    // needs its own flag. Otherwise the copy takes the full range.
    bool sized = options && options->size >= sizeof(COPY_OPTIONS);
    ULONG first = sized && (options->flags & COPY_FIRST) ? options->first : 0;
    ULONG end = sized && (options->flags & COPY_END) ? options->end : ~0u;
    ULONG count = 0;
    // The end is exclusive and is cut to the number of segments: first 2 and end 5 copy rows 2, 3
    // and 4. If the count cannot be had, the loop runs until GetSegment stops giving S_OK. A first
    // at or past the end copies nothing.
    if (SUCCEEDED(other->GetSegmentCount(&count))) end = std::min(end, count);
    // LanguageTag returns a temporary, so the pool keeps the text that the attributes and the
    // language rows point to later.
    const WCHAR *sourceCode =
        pool.Add(sized && (options->flags & COPY_SOURCELANG) ? LanguageTag(options->sourceLcid).c_str() : u"");
    const WCHAR *targetCode =
        pool.Add(sized && (options->flags & COPY_TARGETLANG) ? LanguageTag(options->targetLcid).c_str() : u"");
    auto attribute = [](IQVXmlNode *node, const WCHAR *name, const WCHAR *value) {
      node->SetAttribute(name, value, -1);
    };
    auto element = [&](const WCHAR *name, IQVXmlNode *parent) -> IQVXmlNode * {
      IQVXmlNode *node = nullptr;
      if (FAILED(fresh->CreateElement(name, parent, &node))) return nullptr;
      return node;
    };
    IQVXmlNode *tmxNode = element(u"tmx", root);
    if (tmxNode) {
      attribute(tmxNode, u"version", u"1.4");
      if (IQVXmlNode *header = element(u"header", tmxNode)) {
        attribute(header, u"srclang", sourceCode);
        attribute(header, u"adminlang", targetCode);
        attribute(header, u"creationtool", u"Quorvix");
        attribute(header, u"creationtoolversion", u"4.0");
        attribute(header, u"creationdate", date.c_str());
        attribute(header, u"creationid", u"QV4");
        attribute(header, u"segtype", u"");
        attribute(header, u"datatype", u"plaintext");
        attribute(header, u"o-tmf", u"");
        header->Release();
      }
      IQVXmlNode *body = element(u"body", tmxNode);
      auto *heap = new iMallocHeap;
      for (ULONG i = first; body && i < end; ++i) {
        WCHAR *texts2[2] = {};
        DWORD *marks[2] = {};
        if (other->GetSegment(i, heap, &texts2[0], &marks[0], &texts2[1], &marks[1]) != S_OK) break;
        IQVXmlNode *unit = element(u"tu", body);
        if (!unit) {
          // The texts of this row were already handed over by GetSegment and must be freed before
          // the loop is left.
          for (int s = 0; s < 2; ++s) {
            if (texts2[s]) heap->Free(texts2[s]);
            if (marks[s]) heap->Free(marks[s]);
          }
          break;
        }
        attribute(unit, u"creationdate", date.c_str());
        attribute(unit, u"creationid", u"QV4");
        IQVXmlNode *segs[2] = {};
        for (int s = 0; s < 2; ++s) {
          if (IQVXmlNode *variant = element(u"tuv", unit)) {
            attribute(variant, u"xml:lang", s == 0 ? sourceCode : targetCode);
            if (IQVXmlNode *seg = element(u"seg", variant)) {
              SetSegText(fresh, seg, texts2[s] ? texts2[s] : u"");
              segs[s] = seg;
            }
            variant->Release();
          }
          if (texts2[s]) heap->Free(texts2[s]);
          if (marks[s]) heap->Free(marks[s]);
        }
        // The references from CreateElement pass to the rows, which is why segs are not released
        // here while unit and variant are. Four pushes per unit keep the lists equally long, with
        // null for a seg that could not be made.
        sourceSegs.push_back(segs[0]);
        targetSegs.push_back(segs[1]);
        sourceLanguages.push_back(sourceCode);
        targetLanguages.push_back(targetCode);
        unit->Release();
      }
      heap->Release();
      if (body) body->Release();
      tmxNode->Release();
    }
    root->Release();
    // The filter takes over the creation reference of the new document at the very end.
    document = fresh;
    // With this type SideText leaves the copied texts unconverted, so braces and backslashes in
    // them stay plain characters.
    dataType = u"plaintext";
    return S_OK;
  });
}

// ---- scripting -----------------------------------------------------------------------------

HRESULT iQVPlugInTMX::MemberResultPage(WORD, DISPPARAMS *, VARIANT *result) {
  return VariantSetDispatch(result, resultPage ? resultPage->AsDispatch() : nullptr);
}

// Creates a further filter for a script. The reference held here is dropped whether or not the
// result could be set, so the new object lives on through what the VARIANT holds.
HRESULT iQVPlugInTMX::Construct(DISPPARAMS *, VARIANT *result) {
  auto *fresh = new (std::nothrow) iQVPlugInTMX;
  if (!fresh) return E_OUTOFMEMORY;
  HRESULT hr = VariantSetDispatch(result, fresh->AsDispatch());
  fresh->Release();
  return hr;
}

// ---- the settings page ---------------------------------------------------------------------

namespace {
enum : int { kModulePath = 101, kModuleVersion = 102, kText1 = 201 };
}  // namespace

bool iQVPlugInTMX::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

const DLGTEMPLATE *iQVPlugInTMX::GetTemplate(DWORD *size) { return LoadModuleDialog(*texts, 101, size); }

int iQVPlugInTMX::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  return CopyPageTitle(texts->GetString(1001, u"TMX import"), buffer, capacity, helpContext);
}

int iQVPlugInTMX::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity) buffer[0] = 0;
  return 0;
}

void iQVPlugInTMX::OnLoadValues(IQVXmlDocument *, IQVXmlNode *element) {
  // Cleared first, so that a page without a stored element starts with an empty value instead of
  // the former one.
  text1[0] = 0;
  if (element) ReadString(element, u"Text1", text1, 256);
  text1[255] = 0;
}

void iQVPlugInTMX::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  if (document && element) WriteString(document, element, u"Text1", text1);
}

void iQVPlugInTMX::FillControls(HWND window) {
  if (!window) return;
  HMODULE module = texts->OwnModule();
  WCHAR path[516] = {};
  DWORD n = module ? GetModuleFileNameW(module, path, 516) : 0;
  // GetModuleFileNameW returns the buffer size when the path did not fit. A cut path is not shown;
  // after a failure n is 0 and the zeroed buffer is empty anyway.
  if (n >= 516) path[0] = 0;
  String version;
  if (module) {
    CVersionInfo info(module);
    info.GetString(version, 3);  // "FileVersion"
  }
  SetDlgItemTextW(window, kModulePath, path);
  SetDlgItemTextW(window, kModuleVersion, version.Text());
  SetDlgItemTextW(window, kText1, text1);
  // The loop takes the controls the dialog really has and skips an id without a window.
  for (int id : {kModulePath, kModuleVersion, kText1})
    if (HWND control = GetDlgItem(window, id)) AddResizeItem(control, 7);
}

// The page has no control 201: without it the value stays as it was.
void iQVPlugInTMX::ReadControls(HWND window) {
  HWND field = window ? GetDlgItem(window, kText1) : nullptr;
  if (!field) return;
  // At most 255 characters and the terminating zero fit into text1.
  GetWindowTextW(field, text1, 256);
  text1[255] = 0;
}
