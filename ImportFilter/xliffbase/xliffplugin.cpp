// The XLIFF filter base: opening and closing, languages, plain and coded texts, tag
// views, position maps, target writing, saving and the settings values.
#include "xliffplugin.h"

#include <cstring>
#include <new>
#include <interfaces/language.h>
#include "automation/dispargs.h"
#include "errorid/erroridtable.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/strings.h"
#include "pluginshell/settingsstring.h"
#include "refusal.h"
#include "resultpage.h"
#include "setedit.h"
#include "streams/streamfile.h"
#include "xmlfile.h"

namespace {
// Every byte of the file comes back on saving: text, declarations, comments and the
// inside of every tag are kept. An end tag that closes another element than the one open
// fails the load: such a file is not the document it claims to be, and saving it would
// repair it silently.
constexpr DWORD kLoadOptions = 0x6A | QVXML_KEEP_BYTES | QVXML_STRICT;

// The version of the document element ("" when it has none): the filters read XLIFF 1.x
// only; a document of another version (2.0 has other elements) would read as empty.
std::u16string VersionOf(IQVXmlDocument *document) {
  // An empty result covers several cases: no document element, no attribute, or an attribute that
  // is present but empty. OpenDocument lets all of them pass, so only a version that is really
  // stated can refuse a file.
  std::u16string version;
  IQVXmlNode *element = DocumentElementOf(document);
  if (!element) return version;
  iMallocHeap heap;
  WCHAR *value = nullptr;
  ULONG length = 0;
  if (element->GetAttribute(u"version", &heap, &value, &length) == S_OK && value) version.assign(value, length);
  // Freed apart from the success test above, so a value handed out along with another result code
  // is released too.
  if (value) heap.Free(value);
  element->Release();
  return version;
}
// The walker kept for the next side keeps its texts' room up to this many units.
constexpr size_t kKeptWalkerUnits = 1 << 16;

// An empty text and a zeroed block of 4 words, for a side without text.
bool EmptySide(IMalloc *allocator, WCHAR **text, DWORD **marks) {
  *text = static_cast<WCHAR *>(allocator->Alloc(sizeof(WCHAR)));
  *marks = static_cast<DWORD *>(allocator->Alloc(4 * sizeof(DWORD)));
  if (*text) **text = 0;
  if (*marks) std::memset(*marks, 0, 4 * sizeof(DWORD));
  if (*text && *marks) return true;
  // One of the two may be null here. IMalloc::Free accepts null, so neither needs a test, and the
  // caller gets both blocks or none.
  allocator->Free(*text);
  allocator->Free(*marks);
  *text = nullptr;
  *marks = nullptr;
  return false;
}

bool ExtensionIs(const WCHAR *path, const char16_t *extension) {
  const WCHAR *dot = nullptr;
  for (const WCHAR *p = path; *p; ++p)
    if (*p == '.') dot = p;
  // Only the last dot counts, and folders are not told apart from the file name: "C:\in\A.XLF" is
  // compared from "XLF", while "x.y\xlf" is compared from "y\xlf" and does not match.
  const WCHAR *text = dot ? dot + 1 : path;
  for (; *text && *extension; ++text, ++extension) {
    // Only the path's letters are lowered, so the extension has to be passed in lower case; an
    // upper-case letter in it could not match.
    WCHAR c = *text >= 'A' && *text <= 'Z' ? static_cast<WCHAR>(*text + 32) : *text;
    if (c != *extension) return false;
  }
  // Both texts must end together: "xlfx" against "xlf" leaves the loop with an "x" over and is
  // refused.
  return !*text && !*extension;
}
}  // namespace

// The null test belongs here because ExtensionIs reads the path at once. A null path thus has no
// extension, which CanOpen relies on.
bool PathHasExtension(const WCHAR *path, const char16_t *extension) { return path && ExtensionIs(path, extension); }

bool PathHasXliffExtension(const WCHAR *path) {
  return PathHasExtension(path, u"xlf") || PathHasExtension(path, u"xliff");
}

// The heap and the result page live as long as the filter. The page gets a pointer back to the
// filter, which is why the destructor has to detach it.
bXLIFFImportPlugin::bXLIFFImportPlugin(const WCHAR *section, bMultiLangModule *moduleTexts)
    : bQVImportPlugin(section, moduleTexts),
      heap(new iMallocHeap),
      resultPage(new CResultPage(this, section, moduleTexts)) {}

// The order matters. Close still writes to the result page, so it runs first. The page is detached
// before its release because a script that got it through MemberResultPage may still hold it when
// the filter is gone. The spare walker was built on the heap object and is released before it.
bXLIFFImportPlugin::~bXLIFFImportPlugin() {
  Close();
  resultPage->Detach();
  resultPage->Release();
  if (CWalkGetRawData *walker = spareWalker.exchange(nullptr)) walker->Release();
  heap->Release();
}

// The base class is asked first and counts the reference it hands out itself; only the interfaces
// added by this class are counted here. Each branch casts to the exact interface, since every
// interface base has its own place in the object and a void pointer keeps no type to correct it
// later. A new interface needs both the base class and a branch here.
HRESULT bXLIFFImportPlugin::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  HRESULT hr = bQVImportPlugin::QueryInterface(riid, ppv);
  if (SUCCEEDED(hr)) return hr;
  void *part = nullptr;
  if (IsEqualGuid(riid, IID_IImportSegmentInfo))
    part = static_cast<IImportSegmentInfo *>(this);
  else if (IsEqualGuid(riid, IID_IImportSegmentInfo2))
    part = static_cast<IImportSegmentInfo2 *>(this);
  else if (IsEqualGuid(riid, IID_IImportSave))
    part = static_cast<IImportSave *>(this);
  else if (IsEqualGuid(riid, IID_IImportRestore))
    part = static_cast<IImportRestore *>(this);
  else if (IsEqualGuid(riid, IID_IImportFilterEdit))
    part = static_cast<IImportFilterEdit *>(this);
  else if (IsEqualGuid(riid, IID_IImportFilterTransform))
    part = static_cast<IImportFilterTransform *>(this);
  else if (IsEqualGuid(riid, IID_IImportFilterPrefetch))
    part = static_cast<IImportFilterPrefetch *>(this);
  else if (IsEqualGuid(riid, IID_IPluginInfo) || IsEqualGuid(riid, IID_IPluginInfoEx))
    part = static_cast<IPluginInfoEx *>(this);
  if (!part) {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  *ppv = part;
  AddRef();
  return S_OK;
}

const WCHAR *bXLIFFImportPlugin::Text(UINT number) {
  return texts->GetString(number);
}

HRESULT bXLIFFImportPlugin::NewDocument(IQVXmlDocument **out) { return NewXmlDocument(out); }

// The new document is counted before the old one is released, so passing the document already held
// does not destroy it in between. Null simply drops the held one. The segment nodes still belong
// to the former document until the caller replaces them.
void bXLIFFImportPlugin::AdoptDocument(IQVXmlDocument *fresh) {
  if (fresh) fresh->AddRef();
  ReleaseAndNull(document);
  document = fresh;
}

// ---- IImportFilter -----------------------------------------------------------------------

HRESULT bXLIFFImportPlugin::CanOpen(const WCHAR *path, LONG *score) {
  if (!score) return E_POINTER;
  // The score is left as it was for a refused path, so callers have to look at the result code
  // first.
  if (!PathHasXliffExtension(path)) return S_FALSE;
  *score = 1;
  return S_OK;
}

HRESULT bXLIFFImportPlugin::BeginProcessing(IUnknown *list, IProgress *) { return BeginRun(list, true); }

HRESULT bXLIFFImportPlugin::BeginRun(IUnknown *list, bool clearMaps) {
  resultPage->ClearTexts();
  HRESULT result = Guarded([&] {
    if (clearMaps) ClearPositionMaps();
    ReleaseAndNull(errorList);
    // The list of the run before is already released at this point, so a run without a list ends
    // with no list held and no validation done.
    if (!list) return E_NOINTERFACE;
    HRESULT hr = list->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&errorList));
    // A success code with a null pointer counts as no list too, but the code itself is returned as
    // it came.
    if (FAILED(hr) || !errorList) {
      errorList = nullptr;
    } else if (validateRefTags == 1) {
      // The whole validation happens inside this call: the findings are in the list before
      // BeginRun returns. It works on the segments of the open document, so Open has to come
      // first.
      CheckReferences(errorList, oneErrorRefTags != 0);
    }
    ClearPropertyCache();
    return hr;
  });
  // Done whatever the result was, since ClearTexts at the start also ran without regard to it.
  ShowLanguages();
  return result;
}

HRESULT bXLIFFImportPlugin::Open(const WCHAR *path, IProgress *) {
  HRESULT hr = Guarded([&] { return OpenDocument(path); });
  // After the open, whose own close empties the page.
  resultPage->SetFileText(path);
  if (hr == S_OK) ShowLanguages();
  return hr;
}

HRESULT bXLIFFImportPlugin::OpenDocument(const WCHAR *path) {
  Close();
  // Tested after Close, so a null path also ends with the earlier document closed.
  if (!path) return E_POINTER;
  LONG score = 0;
  static_cast<IImportFilter *>(this)->CanOpen(path, &score);
  // Read again at each open, so the check run that follows uses the settings the host holds now.
  ReloadSettings();
  // Only a document read whole is kept: saving a part would overwrite the file with it.
  // The walk reads element names in any case, the root's too.
  XML_REFUSAL why;
  // The reason goes into errorInfo, which Close emptied above; overwriting the pointer therefore
  // loses no reference. It stays readable after the failed open until the next Close, Open or
  // Prefetch.
  if (FAILED(LoadFilterDocument(path, kLoadOptions, u"xliff", &document, &why, true))) {
    CLSID filter = GUID_NULL;
    GetClassID(&filter);
    errorInfo = NewRefusalInfo(*texts, filter, why);
    return E_FAIL;
  }
  const std::u16string version = VersionOf(document);
  // Exactly the first two characters are compared: "1.2" passes, while "2.0", "10" and a bare "1"
  // are refused. A document without a version passes.
  if (!version.empty() && version.compare(0, 2, u"1.") != 0) {
    why.kind = XML_REFUSAL::kForeignVersion;
    why.version = version;
    why.wantedVersion = u"1.x";
    // The document was loaded well, so it has to be dropped by hand; otherwise SaveTo would still
    // write a refused file.
    ReleaseAndNull(document);
    CLSID filter = GUID_NULL;
    GetClassID(&filter);
    errorInfo = NewRefusalInfo(*texts, filter, why);
    return E_FAIL;
  }
  IQVXmlNode *root = nullptr;
  if (FAILED(document->GetRoot(&root)) || !root) return E_FAIL;
  auto *walker = new CWalkBuildArray(WalkMode(), &textSet);
  root->Walk(walker);
  // Finish has to come between the walk and TakeOver, which moves the collected arrays into
  // segments. After that the walker is no longer needed.
  walker->Finish();
  segments.TakeOver(*walker);
  walker->Release();
  root->Release();
  // Comes last, so the path is entered as open only once the document is loaded and its segments
  // are in place.
  SetOpenFile(path);
  return S_OK;
}

// Leaves the object as if nothing had been opened and may be called when nothing is. The segments
// go before the document because they hold its nodes. The settings are kept, and the numbers given
// by SetLanguages are lost.
HRESULT bXLIFFImportPlugin::Close() {
  segments.Empty();
  ReleaseAndNull(document);
  ReleaseAndNull(errorInfo);
  sourceLcid = targetLcid = 0;
  ClearPositionMaps();
  ClearPropertyCache();
  ClearOpenFiles();
  resultPage->SetFileText(nullptr);
  resultPage->ClearTexts();
  return S_OK;
}

// Resolves one language name. On success the number goes to both the caller and the held value.
// With an error list, a failure adds a finding that carries the unknown name and leaves the held
// value alone. Without a list, the caller's value is stored, which GetLanguages has preset from
// the held one, so nothing changes.
bool bXLIFFImportPlugin::ResolveSide(IResolveLanguage *resolve, const WCHAR *name, LCID *out, LCID &stored) {
  if (!name || !*name) return false;
  // A copy is passed, so a resolver that writes a number and then fails does not alter the
  // caller's value.
  LCID lcid = *out;
  bool resolved = resolve->ResolveLanguage(name, &lcid) == S_OK;
  if (resolved) *out = lcid;
  if (!resolved && errorList) {
    ERROR_INFO info{};
    info.size = sizeof(ERROR_INFO);
    info.flags = ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_WEIGHT | ERRINFO_PLUGIN;
    info.errorType = u"LanguageDefinition";
    info.message = name;
    info.weight = 100;
    info.plugIn = static_cast<IImportFilter *>(this);
    errorList->AddError(&info);
  } else {
    stored = *out;
  }
  return resolved;
}

HRESULT bXLIFFImportPlugin::GetLanguages(IUnknown *resolver, LCID *source, LCID *target) {
  if (!source || !target) return E_POINTER;
  HRESULT result = Guarded([&]() -> HRESULT {
    *source = sourceLcid;
    *target = targetLcid;
    IResolveLanguage *resolve = nullptr;
    // Without a resolver the caller still gets the held numbers, put in place just above; S_FALSE
    // tells that nothing was resolved now.
    if (!resolver || FAILED(resolver->QueryInterface(IID_IResolveLanguage, reinterpret_cast<void **>(&resolve))) ||
        !resolve)
      return S_FALSE;
    bool any = false;
    // The first segment speaks for the whole file; language names of later segments are not looked
    // at. Without segments there is no first entry to read.
    if (segments.Count()) {
      any = ResolveSide(resolve, segments.sourceLanguages[0], source, sourceLcid);
      // The call stands left of the "||" on purpose: with "any" first, a resolved source would
      // skip the target, and its number and its finding would be missing.
      any = ResolveSide(resolve, segments.targetLanguages[0], target, targetLcid) || any;
    }
    resolve->Release();
    return any ? S_OK : S_FALSE;
  });
  ShowLanguages();
  return result;
}

void bXLIFFImportPlugin::ShowLanguages() {
  // Gives null when no segment is open, so the page is updated after a failed open or an empty
  // file as well.
  auto first = [&](const std::vector<const WCHAR *> &names) -> const WCHAR * {
    return segments.Count() && !names.empty() ? names[0] : nullptr;
  };
  resultPage->SetLanguage(0, first(segments.sourceLanguages), sourceLcid);
  resultPage->SetLanguage(1, first(segments.targetLanguages), targetLcid);
}

// These numbers become the preset answers of GetLanguages and hold until a name is resolved or
// Close sets them to 0.
HRESULT bXLIFFImportPlugin::SetLanguages(LCID source, LCID target) {
  sourceLcid = source;
  targetLcid = target;
  return S_OK;
}

HRESULT bXLIFFImportPlugin::GetSegmentCount(ULONG *count) {
  if (!count) return E_POINTER;
  *count = static_cast<ULONG>(segments.Count());
  return S_OK;
}

bool bXLIFFImportPlugin::PlainSide(IQVXmlNode *node, IMalloc *allocator, WCHAR **text, DWORD **marks) {
  *text = nullptr;
  *marks = nullptr;
  if (node) {
    // The exchange takes the walker out of its slot in one step, so two threads cannot get the
    // same one; the second finds null and makes its own.
    CWalkGetRawData *walker = spareWalker.exchange(nullptr);
    if (!walker) walker = new CWalkGetRawData(heap);
    // Handed back after the walk, or released when it throws.
    struct CKeep {
      std::atomic<CWalkGetRawData *> &spare;
      CWalkGetRawData *walker;
      ~CKeep() {
        // The limit is 65536 units: a walker whose text has grown beyond that is released, so one
        // huge segment does not tie up its memory for the rest of the session.
        if (walker->Text().capacity() > kKeptWalkerUnits) walker->Release();  // the room of a huge side is not kept
        else if (CWalkGetRawData *other = spare.exchange(walker)) other->Release();
      }
    };
    CKeep keep{spareWalker, walker};
    // Set on every use, since a kept walker may carry the flags of an earlier call.
    walker->SetFlags(walkFlags);
    if (walker->Extract(node, allocator, text, marks, nullptr) == S_OK) return true;
  }
  // A missing node and a failed extraction both end here and read as an empty text. The method
  // returns false only when even this small block cannot be allocated.
  return EmptySide(allocator, text, marks);
}

HRESULT bXLIFFImportPlugin::GetSegment(ULONG index, IMalloc *allocator, WCHAR **source, DWORD **sourceMarks,
                                       WCHAR **target, DWORD **targetMarks) {
  if (!allocator || !source || !sourceMarks || !target || !targetMarks) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // S_FALSE is a success code, and the out pointers are not written in this case, so a caller
    // must not free them.
    if (index >= segments.Count()) return S_FALSE;
    if (!PlainSide(segments.sources[index], allocator, source, sourceMarks)) return E_OUTOFMEMORY;
    if (!PlainSide(segments.targets[index], allocator, target, targetMarks)) {
      // The source side is complete by now. It is given back so that a failure hands out nothing,
      // and the caller has nothing to free.
      allocator->Free(*source);
      allocator->Free(*sourceMarks);
      *source = nullptr;
      *sourceMarks = nullptr;
      return E_OUTOFMEMORY;
    }
    return S_OK;
  });
}

// ---- IImportSegmentInfo2, IImportSave ---------------------------------------------------

HRESULT bXLIFFImportPlugin::GetNode(ULONG kind, ULONG index, REFIID riid, void **out) {
  if (out) *out = nullptr;
  // The index is tested before the kind and the out pointer, so a caller that counts upwards gets
  // the end code whatever else it passed. That code is positive and passes SUCCEEDED, so the end
  // has to be told by comparing or by the null pointer.
  if (index >= segments.Count()) return kNoMoreSegments;
  const std::vector<IQVXmlNode *> *nodes = kind == 0   ? &segments.units
                                           : kind == 1 ? &segments.sources
                                           : kind == 2 ? &segments.targets
                                                       : nullptr;
  if (!nodes) return E_INVALIDARG;
  if (!out) return E_POINTER;
  IQVXmlNode *node = (*nodes)[index];
  // A segment may lack a node of this kind, such as a target not yet written; the segment itself
  // exists, so the code differs from the end code.
  if (!node) return E_NOINTERFACE;
  return node->QueryInterface(riid, out);
}

// SetTarget changes the nodes of the held document directly, so its edits are in what is saved
// here without any further step.
HRESULT bXLIFFImportPlugin::SaveTo(IStream *stream, DWORD, DWORD) {
  if (!document) return E_FAIL;
  if (!stream) return E_POINTER;
  return Guarded([&] { return document->Save(stream); });
}

// ---- IImportFilterEdit -------------------------------------------------------------------

HRESULT bXLIFFImportPlugin::Codeside(ULONG index, int side, IMalloc *allocator, WCHAR **text, DWORD **marks,
                                     DWORD **tags, uint32_t *length) {
  // The index is not tested here; GetCodedTarget has done it before either side is read.
  IQVXmlNode *node = side == 0 ? segments.sources[index] : segments.targets[index];
  auto *walker = new CWalkGetEditData(heap);
  walker->SetFlags(walkFlags);
  static const std::u16string empty;
  static const std::vector<DWORD> none;
  bool built = node && walker->Build(node);
  // These references point into the walker, so it may be released only after the last copy.
  const std::u16string &t = built ? walker->Text() : empty;
  HRESULT hr = CopyOutText(allocator, t, text);
  // Marks are copied in records of 4 words and tags in records of 2.
  if (SUCCEEDED(hr)) hr = CopyOutWords(allocator, built ? walker->Attributes() : none, 4, marks);
  if (SUCCEEDED(hr)) hr = CopyOutWords(allocator, built ? walker->Tags() : none, 2, tags);
  if (SUCCEEDED(hr)) {
    *length = static_cast<uint32_t>(t.size());
    if (built) {
      // The spans are moved out only after every copy has succeeded. A side without a node sets no
      // map, and its positions then pass through MapPositions unchanged.
      positionMaps[side].spans.swap(walker->Spans());
      positionMaps[side].segment = static_cast<LONG>(index);
    }
  }
  walker->Release();
  return hr;
}

HRESULT bXLIFFImportPlugin::GetCodedTarget(ULONG index, IMalloc *allocator, CODED_SEGMENT *segment) {
  if (!allocator || !segment) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // The maps describe one segment, the last one coded. Both are cleared even for a bad index, so
    // positions cannot be mapped with the spans of an earlier segment.
    ClearPositionMaps();
    if (index >= segments.Count()) return E_INVALIDARG;
    HRESULT hr = Codeside(index, 0, allocator, &segment->sourceText, &segment->sourceMarks, &segment->sourceStyles,
                          &segment->sourceLength);
    if (SUCCEEDED(hr))
      hr = Codeside(index, 1, allocator, &segment->targetText, &segment->targetMarks, &segment->targetStyles,
                    &segment->targetLength);
    return FAILED(hr) ? hr : S_OK;
  });
}

HRESULT bXLIFFImportPlugin::SetTarget(ULONG index, const WCHAR *text, const DWORD *marks, ULONG length) {
  if (!text || !marks) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    if (index >= segments.Count()) return E_FAIL;
    IQVXmlDocumentCreate *create = nullptr;
    if (!document ||
        FAILED(document->QueryInterface(IID_IQVXmlDocumentCreate, reinterpret_cast<void **>(&create))) || !create)
      return E_FAIL;
    // A segment without a target gets one first: a new "target" element is created under the
    // source's parent and filled by a walk over the source. The writer below then starts from the
    // source's content instead of an empty element. An existing target is not copied over.
    if (!segments.targets[index] && segments.sources[index]) {
      IQVXmlNode *source = segments.sources[index];
      IQVXmlNode *parent = ParentOf(source);
      IQVXmlNode *target = nullptr;
      if (parent && SUCCEEDED(create->CreateNode(u"target", parent, source, &target)) && target) {
        auto *copy = new CWalkCopyNode(create, target);
        source->Walk(copy);
        copy->Release();
        CSegmentDataXLF::SetNode(segments.targets, index, target);
        target->Release();
      }
      if (parent) parent->Release();
    }
    // This result stands when there is still no target, either because the segment has no source
    // or because the element could not be created.
    HRESULT hr = E_POINTER;
    if (IQVXmlNode *target = segments.targets[index]) {
      auto *writer = new CWalkSetEditData(create);
      writer->SetFlags(walkFlags);
      hr = writer->Write(target, text, marks, length);
      writer->Release();
    }
    create->Release();
    // The spans belong to the target text as it was before. Until GetCodedTarget is called again,
    // target positions of this segment come back unchanged with S_FALSE. The source map still fits
    // and stays.
    if (positionMaps[1].segment == static_cast<LONG>(index)) positionMaps[1].Clear();
    return hr;
  });
}

// Only the words named here are written; the rest of the record keeps what the caller put there.
// Word 24 lies at byte 96, so the record has to be at least 100 bytes long. An unknown kind still
// has its first word set to 0.
HRESULT bXLIFFImportPlugin::GetSegmentRecord(ULONG kind, SEGMENT_STYLE *record) {
  if (!record) return E_POINTER;
  auto *words = reinterpret_cast<uint32_t *>(record);
  words[0] = 0;
  if (kind == 0) return S_OK;
  if (kind != 1) return E_INVALIDARG;
  words[24] = 255;
  words[0] = 256;
  return S_OK;
}

HRESULT bXLIFFImportPlugin::TagOf(int side, ULONG index, ULONG position, ULONG length, IMalloc *allocator,
                                  WCHAR **text, ULONG *textLength) {
  if (!allocator || !text || !textLength) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // An index past the end gives E_NOTIMPL here, unlike GetSegment with S_FALSE or SetTarget with
    // E_FAIL.
    if (index >= segments.Count()) return E_NOTIMPL;
    auto *walker = new CWalkGetTag(position, length, heap);
    walker->SetFlags(walkFlags);
    HRESULT hr = walker->Describe(side == 0 ? segments.sources[index] : segments.targets[index], allocator, text,
                                  textLength);
    walker->Release();
    return hr;
  });
}

HRESULT bXLIFFImportPlugin::GetSourceTag(ULONG index, ULONG position, ULONG length, IMalloc *allocator,
                                         WCHAR **text, ULONG *textLength) {
  return TagOf(0, index, position, length, allocator, text, textLength);
}

HRESULT bXLIFFImportPlugin::GetTargetTag(ULONG index, ULONG position, ULONG length, IMalloc *allocator,
                                         WCHAR **text, ULONG *textLength) {
  return TagOf(1, index, position, length, allocator, text, textLength);
}

// ---- IImportFilterTransform, IImportFilterPrefetch -------------------------------------

HRESULT bXLIFFImportPlugin::MapPositions(int side, ULONG index, const ULONG *in, ULONG *out, ULONG count) {
  if (!in || !out) return S_OK;
  const CSegmentPosMap &map = positionMaps[side];
  // A negative segment number means no map is held. It is tested before the cast, which would turn
  // it into a large index.
  if (map.segment < 0 || static_cast<ULONG>(map.segment) != index) {
    // Without a fitting map the positions are handed through: 3 and 7 come back as 3 and 7, and
    // S_FALSE tells that they were not mapped. memmove is used because the two arrays may overlap.
    if (in != out) std::memmove(out, in, count * sizeof(ULONG));
    return S_FALSE;
  }
  // Each position is read before its own place is written, so the same array may serve as input
  // and output.
  for (ULONG i = 0; i < count; ++i) out[i] = map.Map(in[i]);
  return S_OK;
}

HRESULT bXLIFFImportPlugin::MapSourcePositions(ULONG index, const ULONG *in, ULONG *out, ULONG count) {
  return MapPositions(0, index, in, out, count);
}

HRESULT bXLIFFImportPlugin::MapTargetPositions(ULONG index, const ULONG *in, ULONG *out, ULONG count) {
  return MapPositions(1, index, in, out, count);
}

HRESULT bXLIFFImportPlugin::Prefetch(DWORD flags, const WCHAR *path) {
  ReleaseAndNull(errorInfo);  // only this call's reason is told
  // The two low bits must be exactly 1, and bit 4 asks for the open. So 5 opens the file, 1 gives
  // S_FALSE and leaves the current document open, and 4 or 7 is refused.
  if ((flags & 3) != 1) return E_INVALIDARG;
  if (!(flags & 4)) return S_FALSE;
  // A failed open is told as S_FALSE, not as an error; its reason is left in errorInfo.
  return static_cast<IImportFilter *>(this)->Open(path, nullptr) == S_OK ? S_OK : S_FALSE;
}

// ---- error ids, the file filter and the script's open ------------------------------------

HRESULT bXLIFFImportPlugin::GetErrorText(const WCHAR *id, WCHAR *buffer, ULONG *size) {
  if (!id || !buffer || !size) return E_POINTER;
  // The number 0 stands for an unknown id, and also for a module that has set no table.
  UINT number = errorTable ? errorTable->Lookup(id) : 0;
  if (!number) return E_FAIL;
  if (*size == 0) return E_INVALIDARG;
  ULONG n = static_cast<ULONG>(WcsCopyLimit(buffer, Text(number), static_cast<int>(*size)));
  // Keeps room for the closing zero: with a size of 10, a count of 10 or more becomes 9 and the
  // zero goes to the last place. The size handed back leaves the zero out.
  if (n >= *size) n = *size - 1;
  buffer[n] = 0;
  *size = n;
  return S_OK;
}

HRESULT bXLIFFImportPlugin::GetErrorId(ULONG index, WCHAR *buffer, ULONG *size) {
  if (!buffer || !size) return E_POINTER;
  if (!errorTable || index >= errorTable->Count()) return E_INVALIDARG;
  if (*size == 0) return E_INVALIDARG;
  const WCHAR *id = errorTable->GetNth(index);
  ULONG n = 0;
  // A long id is cut without notice: with a size of 4, "abcdef" comes back as "abc", size 3 and
  // S_OK. A caller that needs whole ids has to bring enough room.
  while (id[n] && n + 1 < *size) {
    buffer[n] = id[n];
    ++n;
  }
  buffer[n] = 0;
  *size = n;
  return S_OK;
}

HRESULT bXLIFFImportPlugin::IsErrorEnabled(const WCHAR *id, int *enabled) {
  if (!id || !enabled) return E_POINTER;
  // There is one switch for all ids of the table: whichever known id is asked for, the answer is
  // the validation setting.
  if (!errorTable || !errorTable->Lookup(id)) return E_INVALIDARG;
  *enabled = ValidateRefTags() ? 1 : 0;
  return S_OK;
}

HRESULT bXLIFFImportPlugin::GetFileFilter(IMalloc *allocator, WCHAR **text, ULONG *length, LONG *index) {
  if (!allocator) return E_INVALIDARG;
  if (!text || !length) return E_POINTER;
  std::u16string filter = Text(fileFilterText);
  // Two units more than the text, because a list of this form ends with two zeros. "XLIFF|*.xlf"
  // has 11 units, so 13 are allocated, the bar at index 5 becomes 0, and the length handed back is
  // 11.
  auto *out = static_cast<WCHAR *>(allocator->Alloc((filter.size() + 2) * sizeof(WCHAR)));
  if (!out) return E_OUTOFMEMORY;
  for (size_t i = 0; i < filter.size(); ++i) out[i] = filter[i] == '|' ? 0 : filter[i];
  out[filter.size()] = out[filter.size() + 1] = 0;
  *text = out;
  *length = static_cast<ULONG>(filter.size());
  if (index) *index = -1;
  return S_OK;
}

HRESULT bXLIFFImportPlugin::MemberOpenFile(WORD, DISPPARAMS *params, VARIANT *result) {
  if (!params || params->cArgs < 1) return DISP_E_PARAMNOTOPTIONAL;
  String path;
  if (FAILED(GetDispArgText(0, params, path, u""))) return DISP_E_PARAMNOTOPTIONAL;
  HRESULT hr = static_cast<IImportFilter *>(this)->Open(path.Text(), nullptr);
  // A file that cannot be opened is no script error: the script gets 0 and goes on. Only a missing
  // or unreadable argument fails the call.
  return VariantSetInt(result, hr == S_OK ? 1 : 0);
}

HRESULT bXLIFFImportPlugin::MemberResultPage(WORD, DISPPARAMS *, VARIANT *result) {
  return VariantSetDispatch(result, resultPage->AsDispatch());
}

// ---- the settings page ------------------------------------------------------------------

namespace {
constexpr UINT kSettingsDialog = 101;
}  // namespace

const DLGTEMPLATE *bXLIFFImportPlugin::GetTemplate(DWORD *size) {
  return LoadModuleDialog(*texts, kSettingsDialog, size);
}

bool bXLIFFImportPlugin::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

int bXLIFFImportPlugin::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  return CopyPageTitle(GetDisplayName(), buffer, capacity, helpContext);
}

int bXLIFFImportPlugin::GetHelpFile(WCHAR *buffer, int capacity) {
  // There is no help file: the buffer gets an empty text if it has room for one, and the length is
  // 0.
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

// ---- settings ---------------------------------------------------------------------------

void bXLIFFImportPlugin::ReloadSettings() {
  IPluginSettings *settings = nullptr;
  if (FAILED(QueryHostInterface(IID_IPluginSettings, reinterpret_cast<void **>(&settings))) || !settings) return;
  IQVXmlNode *node = nullptr;
  if (SUCCEEDED(settings->GetPluginNode(static_cast<IPropertyPage *>(this), &node)) && node) {
    // No document is passed here, only the node, so OnLoadValues and its overrides have to manage
    // with a null document.
    OnLoadValues(nullptr, node);
    node->Release();
  }
  settings->Release();
}

void bXLIFFImportPlugin::OnLoadValues(IQVXmlDocument *doc, IQVXmlNode *element) {
  if (!element) return;
  auto read = [&](const WCHAR *key) -> LONG {
    WCHAR text[32] = {};
    // A setting that cannot be read counts as 1, so both checks are on until a stored value turns
    // them off.
    if (ReadSettingString(*this, doc, element, key, text, 32) != S_OK) return 1;
    // Only the lowest bit is kept, so the result is 0 or 1: "3" reads as 1 and "2" as 0. BeginRun
    // compares with exactly 1 and depends on this.
    return WStrToInt(text) & 1;
  };
  validateRefTags = read(u"validate_reftags");
  oneErrorRefTags = read(u"oneerror_reftags");
  settingsLoaded = true;
}

// Uses the same keys as OnLoadValues and writes "1" or "0", which it reads back to the same state;
// a key changed in one place has to be changed in the other.
void bXLIFFImportPlugin::OnSaveValues(IQVXmlDocument *doc, IQVXmlNode *element) {
  if (!element) return;
  WriteSettingString(*this, doc, element, u"validate_reftags", validateRefTags ? u"1" : u"0");
  WriteSettingString(*this, doc, element, u"oneerror_reftags", oneErrorRefTags ? u"1" : u"0");
}
