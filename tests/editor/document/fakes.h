// In-memory stand-ins around the editor's document: an import filter with coded segments
// and styles, and a host that hands out its services through IHostDepends and records
// the editor events it is asked to broadcast.
#pragma once
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <interfaces/checkrun.h>
#include <interfaces/editdocument.h>
#include <interfaces/edithost.h>
#include <interfaces/importfilter.h>
#include <interfaces/language.h>
#include "objects/segstyle.h"
#include "objects/strings.h"
#include "objects/unk.h"

namespace edtest {

// The copy takes the closing zero too, so "ab" needs three WCHARs. The block comes from the
// caller's allocator and belongs to the caller, who frees it with the same one.
inline WCHAR *CopyOut(IMalloc *malloc, const std::u16string &text) {
  auto *copy = static_cast<WCHAR *>(malloc->Alloc((text.size() + 1) * sizeof(WCHAR)));
  std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return copy;
}

// Returns n + 4 words whatever the length of the vector, so a test may list styles or marks for
// the first characters alone. With n = 5 and two words given, nine are allocated: the two given
// and seven zeros. Entries past n + 4 are dropped.
inline DWORD *CopyWords(IMalloc *malloc, const std::vector<DWORD> &words, size_t n) {
  auto *copy = static_cast<DWORD *>(malloc->Alloc((n + 4) * sizeof(DWORD)));
  for (size_t i = 0; i < n + 4; ++i) copy[i] = i < words.size() ? words[i] : 0;
  return copy;
}

// The folder of the editor's test filter modules and a module in it.
inline std::u16string EditFilterFolder() {
  // The copy below widens the folder char by char without decoding it, so the path must be plain
  // ASCII to come out right.
  std::string folder = QV_EDITFILTER_DIR;
  return std::u16string(folder.begin(), folder.end());
}
inline std::u16string EditFilterPath(const char16_t *name) { return EditFilterFolder() + u"/" + name; }

// The plug-in identity of a filter object (all zero without IPersist).
inline CLSID ClassOf(IUnknown *filter) {
  // Starting from zeros gives a null filter the same answer as one without IPersist. The reference
  // from the query is released again, so the filter's count ends as it began.
  CLSID clsid{};
  IPersist *persist = nullptr;
  if (filter && SUCCEEDED(filter->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)))) {
    persist->GetClassID(&clsid);
    persist->Release();
  }
  return clsid;
}

struct FakeSegment {
  // Source and target are required and the rest may be left out, which keeps test tables short.
  // The target's marks are no parameter: a test sets them on the member, or SetTarget fills them.
  FakeSegment(std::u16string source, std::u16string target, std::vector<DWORD> sourceStyles = {},
              std::vector<DWORD> targetStyles = {}, std::vector<std::u16string> comments = {},
              std::map<DWORD, uint32_t> properties = {})
      : source(std::move(source)), target(std::move(target)), sourceStyles(std::move(sourceStyles)),
        targetStyles(std::move(targetStyles)), comments(std::move(comments)), properties(std::move(properties)) {}
  std::u16string source, target;
  std::vector<DWORD> sourceStyles, targetStyles;  // the filter's style ids per character
  std::vector<std::u16string> comments;           // the segment's comments in the file
  std::map<DWORD, uint32_t> properties;           // further segment properties by id
  // An empty vector reads as zeros through CopyWords, that is, as a target without tags.
  std::vector<DWORD> targetMarks;                 // the target's attributes (tags 0x80000)
};

// A segment's comments in the bilingual file.
class FakeCommentList final : public bUnk, public IEnumComments {
 public:
  // Keeps a bare pointer to the vector inside a FakeSegment. The list must not outlive that
  // segment, and a comment added through it shows at once in the segment's comment count.
  explicit FakeCommentList(std::vector<std::u16string> *comments) : comments(comments) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IEnumComments)) {
      *ppv = static_cast<IEnumComments *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetComment(ULONG index, IMalloc *malloc, WCHAR **text, ULONG *length) override {
    if (index >= comments->size()) return E_INVALIDARG;
    *text = CopyOut(malloc, (*comments)[index]);
    *length = static_cast<ULONG>((*comments)[index].size());
    return S_OK;
  }
  HRESULT AddComment(const WCHAR *text, ULONG length) override {
    comments->emplace_back(text, length);
    return S_OK;
  }
  std::vector<std::u16string> *comments;
};

// An import filter over segments in memory. Without `coded` it has no IImportFilterEdit.
class FakeFilter final : public bUnk, public IImportFilter, public IImportFilterEdit, public IImportSegmentInfo {
 public:
  explicit FakeFilter(std::vector<FakeSegment> segments = {}, bool coded = true)
      : segments(std::move(segments)), coded(coded) {}

  // The flags coded and withInfo hide their interfaces, so one class can play a plain or a full
  // filter. Unlike the other fakes this one does not fall back to bUnk, so it has to answer
  // IUnknown itself, through its IImportFilter base.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IImportFilter))
      *ppv = static_cast<IImportFilter *>(this);
    else if (coded && IsEqualGuid(riid, IID_IImportFilterEdit))
      *ppv = static_cast<IImportFilterEdit *>(this);
    else if (withInfo && IsEqualGuid(riid, IID_IImportSegmentInfo))
      *ppv = static_cast<IImportSegmentInfo *>(this);
    else if (IsEqualGuid(riid, IID_IUnknown))
      *ppv = static_cast<IImportFilter *>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)

  HRESULT CanOpen(const WCHAR *, LONG *) override { return S_FALSE; }
  HRESULT BeginProcessing(IUnknown *, IProgress *) override { return S_OK; }
  HRESULT EndProcessing(IProgress *) override { return S_OK; }
  // Ignores the path and reads nothing, as the segments are in memory from construction. The count
  // tells a test how often the filter was opened.
  HRESULT Open(const WCHAR *, IProgress *) override {
    ++opens;
    return S_OK;
  }
  HRESULT Close() override { return S_OK; }
  HRESULT GetLanguages(IUnknown *, LCID *source, LCID *target) override {
    // With the flag off the two outputs stay untouched. With it on, the answer is US English as
    // the source and German as the target.
    if (!knowsLanguages) return E_NOTIMPL;
    *source = 0x409;
    *target = 0x407;
    return S_OK;
  }
  HRESULT SetParsers(IParseTable *, IParseTable *) override { return S_OK; }
  HRESULT SetLanguages(LCID, LCID) override { return S_OK; }
  HRESULT GetSegmentCount(ULONG *count) override {
    *count = static_cast<ULONG>(segments.size());
    return S_OK;
  }
  HRESULT GetSegment(ULONG index, IMalloc *malloc, WCHAR **source, DWORD **sourceMarks, WCHAR **target,
                     DWORD **targetMarks) override {
    // The end of the segments is S_FALSE here, while GetCodedTarget and SetTarget answer the same
    // index with E_INVALIDARG.
    if (index >= segments.size()) return S_FALSE;
    // Counts successful reads through this method. Reads through GetCodedTarget are not in it, so
    // a test can tell the two ways apart.
    ++segmentReads;
    const FakeSegment &s = segments[index];
    *source = CopyOut(malloc, s.source);
    *target = CopyOut(malloc, s.target);
    // The marks are optional here and come back as zeros, even if the segment has targetMarks.
    // Those are handed out by GetCodedTarget.
    if (sourceMarks) *sourceMarks = CopyWords(malloc, {}, s.source.size());
    if (targetMarks) *targetMarks = CopyWords(malloc, {}, s.target.size());
    return S_OK;
  }
  HRESULT GetSettingsPage(IPropertyPage **) override { return E_NOTIMPL; }
  HRESULT GetFileFilter(IMalloc *, WCHAR **, ULONG *, LONG *) override { return E_NOTIMPL; }
  HRESULT IsOpenFile(const WCHAR *) override { return S_FALSE; }

  // IImportFilterEdit
  HRESULT GetCodedTarget(ULONG index, IMalloc *malloc, CODED_SEGMENT *out) override {
    // Fills six blocks from the caller's allocator, which the caller then owns. The lengths count
    // characters, without the closing zero or the four spare words behind marks and styles.
    if (index >= segments.size()) return E_INVALIDARG;
    const FakeSegment &s = segments[index];
    out->sourceText = CopyOut(malloc, s.source);
    out->sourceMarks = CopyWords(malloc, {}, s.source.size());
    out->sourceStyles = CopyWords(malloc, s.sourceStyles, s.source.size());
    out->sourceLength = static_cast<uint32_t>(s.source.size());
    out->targetText = CopyOut(malloc, s.target);
    out->targetMarks = CopyWords(malloc, s.targetMarks, s.target.size());
    out->targetStyles = CopyWords(malloc, s.targetStyles, s.target.size());
    out->targetLength = static_cast<uint32_t>(s.target.size());
    return S_OK;
  }
  HRESULT SetTarget(ULONG index, const WCHAR *text, const DWORD *marks, ULONG length) override {
    if (index >= segments.size()) return E_INVALIDARG;
    segments[index].target.assign(text, length);
    // Marks are replaced together with the text, since they are matched to it by position; without
    // new marks the old ones must go. The targetStyles are left as they were and still follow the
    // positions of the earlier text.
    if (marks)
      segments[index].targetMarks.assign(marks, marks + length);
    else
      segments[index].targetMarks.clear();
    // Counts accepted writes; an index past the end has returned before this.
    ++writes;
    return S_OK;
  }
  HRESULT GetSegmentRecord(ULONG style, SEGMENT_STYLE *out) override {
    // Counted before the lookup, so a request for an unknown style is in the number too.
    ++styleLookups;
    auto it = styles.find(style);
    if (it == styles.end()) return E_INVALIDARG;
    *out = it->second;
    return S_OK;
  }
  HRESULT GetSourceTag(ULONG, ULONG, ULONG, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetTargetTag(ULONG, ULONG, ULONG, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }

  // IImportSegmentInfo: 10 the comment count, 11 the comments, the rest from the segment.
  HRESULT GetProperty(ULONG index, DWORD id, void *buffer, ULONG *size) override {
    if (index >= segments.size()) return E_INVALIDARG;
    FakeSegment &s = segments[index];
    // The buffer receives an interface pointer, and the caller takes over the reference the new
    // list starts with. The size must allow for a pointer here, but for just four bytes in the
    // other cases.
    if (id == SEGINFO_COMMENTS) {
      if (*size < sizeof(IUnknown *)) return E_INVALIDARG;
      *static_cast<IUnknown **>(buffer) = static_cast<IEnumComments *>(new FakeCommentList(&s.comments));
      return S_OK;
    }
    uint32_t value = 0;
    if (id == SEGINFO_COMMENTCOUNT) {
      value = static_cast<uint32_t>(s.comments.size());
    } else {
      auto it = s.properties.find(id);
      // An id the test has not put into the segment's properties is an error, not a zero.
      if (it == s.properties.end()) return E_INVALIDARG;
      value = it->second;
    }
    if (*size < sizeof(value)) return E_INVALIDARG;
    std::memcpy(buffer, &value, sizeof(value));
    return S_OK;
  }
  HRESULT GetAttribute(ULONG, const WCHAR *, WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }

  // Open to the tests, which read written targets straight from it. Adding or removing segments
  // while a FakeCommentList is alive can leave that list's pointer dangling.
  std::vector<FakeSegment> segments;
  std::map<ULONG, SEGMENT_STYLE> styles;
  bool coded;
  bool withInfo = true;
  bool knowsLanguages = true;
  int opens = 0;
  int styleLookups = 0;
  int segmentReads = 0;
  int writes = 0;
};

inline SEGMENT_STYLE ColourStyle(COLORREF colour) {
  SEGMENT_STYLE style;
  // Zeroes the whole structure first, padding included, so the colour is the one attribute the
  // style claims to set.
  std::memset(&style, 0, sizeof(style));
  style.flags = STYLE_COLOR;
  style.color = colour;
  return style;
}

// One editor event as the host received it, with copies of the paths it carried.
struct SeenEvent {
  UINT code;
  // Kept without a reference: good for comparing, but not for calls once its owner may be gone.
  IUnknown *site;
  std::vector<std::u16string> paths;
  HRESULT result = S_OK;  // of a save (event 107)
  uint32_t word = 0;      // the 32-bit data of events 102, 104 and 116
  HIT_RECORD hit{};       // the hit of event 115
};

// A host: services by interface identifier, events recorded, edits allowed unless told.
class FakeHost final : public bUnk, public IHostDepends, public IEditorBroadcast, public IProcessFilter {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IHostDepends)) {
      *ppv = static_cast<IHostDepends *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    // The host's own interfaces come before the offered services. An IEditorBroadcast passed to
    // Offer is therefore never reached, and an offered IProcessFilter is reached while refuseEdits
    // is false.
    if (IsEqualGuid(riid, IID_IEditorBroadcast)) {
      *ppv = static_cast<IEditorBroadcast *>(this);
    } else if (refuseEdits && IsEqualGuid(riid, IID_IProcessFilter)) {
      *ppv = static_cast<IProcessFilter *>(this);
    } else {
      auto it = services.find(Key(riid));
      if (it == services.end()) return E_NOINTERFACE;
      // Returns early because the service counts its own reference in QueryInterface. The AddRef
      // below belongs to the two interfaces of this object.
      return it->second->QueryInterface(riid, ppv);
    }
    AddRef();
    return S_OK;
  }
  // IEditorBroadcast
  HRESULT Broadcast(IUnknown *, UINT code, void *data) override {
    // Names and paths are copied into strings, so the record stays readable after the sender has
    // freed its arrays. A code without a branch below is recorded too, with its number alone.
    // Nothing is passed on to a document: a test that wants a reaction calls OnEvent itself.
    SeenEvent seen{code, nullptr, {}};
    if (code == EDITEVENT_FILESLOADED) {
      auto *files = static_cast<EDITEVENT_FILES *>(data);
      seen.site = files->site;
      for (uint64_t i = 0; i < files->count; ++i) seen.paths.emplace_back(files->paths[i]);
    } else if (code == EDITEVENT_PROJECTINFO) {
      auto *project = static_cast<EDITEVENT_PROJECT *>(data);
      seen.site = project->site;
      for (uint64_t i = 0; i < project->count; ++i) seen.paths.emplace_back(project->names[i]);
    } else if (code == EDITEVENT_FILESSAVED) {
      auto *saved = static_cast<EDITEVENT_SAVED *>(data);
      seen.site = saved->site;
      seen.result = saved->result;
      for (uint32_t i = 0; i < saved->count; ++i) seen.paths.emplace_back(saved->paths[i]);
    } else if (code == EDITEVENT_ROWSCHANGED || code == EDITEVENT_TEXTCHANGED || code == EDITEVENT_SEARCHING) {
      // These events may come without data, which is recorded as 0. The other branches read
      // through the pointer and need it.
      seen.word = data ? *static_cast<const uint32_t *>(data) : 0;
    } else if (code == EDITEVENT_CURRENTHIT) {
      seen.hit = *static_cast<const HIT_RECORD *>(data);
    }
    events.push_back(std::move(seen));
    return S_OK;
  }
  // IProcessFilter: every segment answered with editAnswer (1: locked against editing).
  HRESULT SkipSegment(SEGMENT_PROPERTIES *, SEGMENT_DATA *) override { return S_OK; }
  HRESULT SkipSegmentRecord(SEGMENT_DATA *) override { return editAnswer; }
  HRESULT SetRunPlugins(IProcessSegments **, DWORD) override { return S_OK; }

  // A second object for the same identifier replaces the first. The object must itself answer that
  // identifier, because QueryHostInterface asks it again.
  void Offer(REFIID riid, IUnknown *object) { services[Key(riid)] = object; }
  // The events of a code, in order.
  std::vector<SeenEvent> Seen(UINT code) const {
    // Hands out copies, so the result stays valid when later events are recorded or the list is
    // cleared.
    std::vector<SeenEvent> out;
    for (const SeenEvent &e : events)
      if (e.code == code) out.push_back(e);
    return out;
  }
  // The sixteen raw bytes of the identifier serve as the map key. The explicit length matters,
  // since a GUID may contain zero bytes.
  static std::string Key(REFIID riid) { return std::string(reinterpret_cast<const char *>(&riid), sizeof(GUID)); }

  std::map<std::string, IUnknown *> services;  // no references: the test keeps the objects
  std::vector<SeenEvent> events;
  bool refuseEdits = false;  // whether the host offers its IProcessFilter
  // Takes effect once refuseEdits is true, since the host does not offer its own IProcessFilter
  // before that.
  HRESULT editAnswer = 1;
};

// The language object: each line of a text votes for the language its first two
// letters name ("de", "en", "fr"); IResolveLanguage and ITextLanguage on one object.
class FakeLanguage final : public bUnk, public IResolveLanguage, public ITextLanguage {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IResolveLanguage))
      *ppv = static_cast<IResolveLanguage *>(this);
    else if (IsEqualGuid(riid, IID_ITextLanguage))
      *ppv = static_cast<ITextLanguage *>(this);
    else
      return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT ResolveLanguage(const WCHAR *, LCID *lcid) override {
    *lcid = 0;
    return S_FALSE;
  }
  // Gives one entry for each line that votes, in line order and without merging: "de a", "en b",
  // "de c" yield 0x407, 0x409, 0x407. Lines with other beginnings add nothing.
  HRESULT TextToLCID(const WCHAR *text, ULONG length, IMalloc *malloc, LCID **lcids, ULONG *count) override {
    std::vector<LCID> found;
    std::u16string all(text, length);
    size_t start = 0;
    while (start < all.size()) {
      size_t end = all.find(u"\r\n", start);
      // The last line may lack its line end and then runs to the end of the text. Adding 2 below
      // then puts start past the size, which ends the loop.
      if (end == std::u16string::npos) end = all.size();
      std::u16string line = all.substr(start, end - start);
      if (line.rfind(u"de", 0) == 0) found.push_back(0x407);
      if (line.rfind(u"en", 0) == 0) found.push_back(0x409);
      if (line.rfind(u"fr", 0) == 0) found.push_back(0x40C);
      start = end + 2;
    }
    ++calls;
    *lcids = nullptr;
    *count = static_cast<ULONG>(found.size());
    // Without a vote the array stays null and the count 0, so the caller has nothing to free.
    if (found.empty()) return S_FALSE;
    *lcids = static_cast<LCID *>(malloc->Alloc(found.size() * sizeof(LCID)));
    std::memcpy(*lcids, found.data(), found.size() * sizeof(LCID));
    return S_OK;
  }
  int calls = 0;
};

}  // namespace edtest
