// Reading and writing segments through the files' filters: texts, coded segments with
// document styles, segment information, tags.
#include <cstdio>
#include <cstring>
#include <string>
#include <interfaces/checkrun.h>
#include <interfaces/comments.h>
#include <interfaces/edithost.h>
#include <interfaces/errorlist.h>
#include <interfaces/markup.h>
#include "document/document.h"
#include "document/segrecord.h"
#include "objects/alloc.h"
#include "objects/strings.h"
#include <win32/systime.h>
#include "objects/ask.h"

namespace {
// Holds the document lock for a scope.
class CHeld {
 public:
  // Methods here take the lock and then call others that take it again (GetSegmentFull calls
  // ReadSegmentAt, WriteTargetAt reaches it through VisibleTargetAt), so the document lock must
  // allow nesting on one thread.
  explicit CHeld(IEditDocument *document) : document(document) { document->Lock(); }
  CHeld(const CHeld &) = delete;
  CHeld &operator=(const CHeld &) = delete;
  ~CHeld() { document->Unlock(); }

 private:
  IEditDocument *document;
};

// Owns one reference: the constructor adopts the pointer without AddRef, as Ask hands one out, and
// the destructor releases it. Copying is deleted because two owners would release the same
// reference twice.
template <class I>
struct Ref {
  I *p;
  explicit Ref(I *p = nullptr) : p(p) {}
  Ref(const Ref &) = delete;
  Ref &operator=(const Ref &) = delete;
  ~Ref() {
    if (p) p->Release();
  }
  I *operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

ULONG TextLength(const WCHAR *text) { return text ? static_cast<ULONG>(StrLenW(text)) : 0; }

// Copies n characters and appends extra zeros, so n = 5 with extra = 1 allocates 6 characters.
// With n = 0 the text may be null, since it is not read then. The caller frees the block through
// the same allocator.
WCHAR *CopyText(IMalloc *allocator, const WCHAR *text, size_t n, size_t extra) {
  auto *copy = static_cast<WCHAR *>(allocator->Alloc((n + extra) * sizeof(WCHAR)));
  if (!copy) return nullptr;
  if (n) std::memcpy(copy, text, n * sizeof(WCHAR));
  for (size_t i = n; i < n + extra; ++i) copy[i] = 0;
  return copy;
}

// Whether the field [offset, offset + width) lies inside the caller's record.
bool Inside(const SEGMENT_INFO *info, size_t offset, size_t width) { return offset + width <= info->size; }
// A field counts only if all of it lies within the size the caller put in the record; a shorter
// record thus gets fewer fields, and nothing is written past its end.
#define QV_FITS(info, field) Inside(info, offsetof(SEGMENT_INFO, field), sizeof((info)->field))

// The smallest record GetSegmentInfo fills: up to the index in file, which it always writes.
constexpr uint32_t kSmallestInfo = offsetof(SEGMENT_INFO, indexInFile) + sizeof(uint32_t);
}  // namespace

IImportFilter *iDocument::FilterOf(UINT file) {
  return file < files.size() ? Ask<IImportFilter>(files[file].filter, IID_IImportFilter) : nullptr;
}

IImportFilterEdit *iDocument::EditFilterOf(UINT file) {
  return file < files.size() ? Ask<IImportFilterEdit>(files[file].filter, IID_IImportFilterEdit) : nullptr;
}

// Fetches both sides of the segment, since the filter hands them out together, and keeps the one
// asked for. All four blocks come from malloc: the kept text is the caller's to free, the other
// three are freed here. A null text gets length 0.
HRESULT iDocument::GetText(UINT row, bool target, IMalloc *malloc, WCHAR **text, int *length) {
  if (!malloc || !text || !length) return E_POINTER;
  CHeld held(this);
  if (files.empty()) return E_INVALIDARG;
  UINT file = 0, index = 0;
  if (!ResolveRow(row, &file, &index)) return S_OK;  // callers check the count first
  Ref<IImportFilter> filter(FilterOf(file));
  if (!filter) return E_FAIL;
  WCHAR *source = nullptr, *translation = nullptr;
  DWORD *sourceMarks = nullptr, *targetMarks = nullptr;
  if (filter->GetSegment(index, malloc, &source, &sourceMarks, &translation, &targetMarks) != S_OK) return E_FAIL;
  WCHAR *kept = target ? translation : source;
  WCHAR *dropped = target ? source : translation;
  if (dropped) malloc->Free(dropped);
  if (sourceMarks) malloc->Free(sourceMarks);
  if (targetMarks) malloc->Free(targetMarks);
  *text = kept;
  *length = static_cast<int>(TextLength(kept));
  return S_OK;
}

HRESULT iDocument::GetSourceText(UINT row, IMalloc *malloc, WCHAR **text, int *length) {
  return GetText(row, false, malloc, text, length);
}

HRESULT iDocument::GetTargetText(UINT row, IMalloc *malloc, WCHAR **text, int *length) {
  return GetText(row, true, malloc, text, length);
}

HRESULT iDocument::GetSegmentFull(UINT row, IMalloc *malloc, SEGMENT_FULL *segment) {
  CHeld held(this);
  if (files.empty()) return E_INVALIDARG;
  if (!malloc || !segment) return E_POINTER;
  UINT file = 0, index = 0;
  if (!ResolveRow(row, &file, &index)) return E_FAIL;
  return ReadSegmentAt(file, index, malloc, segment);
}

// Tries the editing filter's coded segment first, with marks and styles for both sides, and falls
// back to plain texts without styles. The blocks come from malloc and belong to the caller. Each
// check that can fail comes before the first write to the segment, so a refused read leaves it as
// it was.
HRESULT iDocument::ReadSegmentAt(UINT file, UINT index, IMalloc *malloc, SEGMENT_FULL *segment) {
  if (!malloc || !segment) return E_POINTER;
  CHeld held(this);
  // index counts within the file while first and end are document rows: a file with first = 10 and
  // end = 15 accepts 0 to 4.
  if (file >= files.size() || index >= files[file].end - files[file].first) return E_FAIL;
  if (Ref<IImportFilterEdit> edit{EditFilterOf(file)}) {
    CODED_SEGMENT coded;
    std::memset(&coded, 0, sizeof(coded));
    if (SUCCEEDED(edit->GetCodedTarget(index, malloc, &coded))) {
      // The copy lays the coded record over the tail of SEGMENT_FULL from sourceText on. The
      // assertion compares only the sizes, so a change in the order of the fields has to be made
      // in both structs.
      static_assert(sizeof(CODED_SEGMENT) == sizeof(SEGMENT_FULL) - offsetof(SEGMENT_FULL, sourceText));
      std::memcpy(&segment->sourceText, &coded, sizeof(coded));
      styles.MapStyles(file, index, segment->sourceStyles, segment->sourceLength, edit.p);
      styles.MapStyles(file, index, segment->targetStyles, segment->targetLength, edit.p);
      return S_OK;
    }
  }
  // Plain texts only for a host that lets them be edited.
  Ref<IUnknown> editHost(HostService<IUnknown>(IID_IQVEditHost));
  if (!editHost) return E_FAIL;
  if (Ref<IEditHostSettings> settings{Ask<IEditHostSettings>(editHost.p, IID_IEditHostSettings)}) {
    if (settings->AskEdit(2) == S_OK || settings->AskMode(1) == S_OK) return E_FAIL;
  }
  Ref<IImportFilter> filter(FilterOf(file));
  if (!filter) return E_FAIL;
  WCHAR *source = nullptr, *target = nullptr;
  DWORD *sourceMarks = nullptr, *targetMarks = nullptr;
  if (filter->GetSegment(index, malloc, &source, &sourceMarks, &target, &targetMarks) != S_OK) return E_FAIL;
  segment->sourceText = source;
  segment->sourceMarks = sourceMarks;
  segment->sourceStyles = nullptr;
  segment->sourceLength = TextLength(source);
  segment->targetText = target;
  segment->targetMarks = targetMarks;
  segment->targetStyles = nullptr;
  segment->targetLength = TextLength(target);
  return S_OK;
}

HRESULT iDocument::SetSegmentFull(UINT row, SEGMENT_FULL *segment) {
  CHeld held(this);
  if (files.empty()) return E_INVALIDARG;
  if (!segment) return E_POINTER;
  UINT file = 0, index = 0;
  if (!ResolveRow(row, &file, &index)) return E_FAIL;
  return WriteTargetAt(file, index, segment->targetText, segment->targetMarks, segment->targetLength);
}

// Asks the process filter whether the segment may change, reads the old target, writes the new one
// and only then records the change. The old text has to be read before SetTarget replaces it. It
// is kept once per segment: after "one" becomes "two" and then "three", earlier still holds "one",
// which is what WriteChangeLog reports.
HRESULT iDocument::WriteTargetAt(UINT file, UINT index, const WCHAR *text, const DWORD *marks, UINT length) {
  CHeld held(this);
  if (file >= files.size() || index >= files[file].end - files[file].first) return E_FAIL;
  Ref<IImportFilter> filter(FilterOf(file));
  if (Ref<IProcessFilter> check{HostService<IProcessFilter>(IID_IProcessFilter)}) {
    SEGMENT_DATA data;
    std::memset(&data, 0, sizeof(data));
    data.size = sizeof(data);
    data.index = index;
    data.filter = filter.p;
    // The record carries its own reference, separate from the one filter holds; both are released,
    // so without this AddRef the filter would be released once too often.
    if (filter.p) filter->AddRef();
    const HRESULT answer = check->SkipSegmentRecord(&data);
    // Texts the process filter puts into the record must come from the document's allocator,
    // because that is what frees them here, also when the change is refused.
    if (data.source) allocator->Free(const_cast<WCHAR *>(data.source));
    if (data.target) allocator->Free(const_cast<WCHAR *>(data.target));
    if (data.filter) data.filter->Release();
    if (!SegmentMayChange(answer)) return E_FAIL;
  }
  Ref<IImportFilterEdit> edit(EditFilterOf(file));
  if (!edit) return E_FAIL;
  // The change log keeps the target as it was before the segment's first change.
  std::u16string before;
  const bool first = files[file].earlier.find(index) == files[file].earlier.end();
  const bool readBefore = first && VisibleTargetAt(file, index, &before);
  HRESULT hr = edit->SetTarget(index, text, marks, length);
  if (hr == S_OK) {
    ++files[file].edits;
    if (readBefore) files[file].earlier.emplace(index, std::move(before));
  }
  return hr;
}

// Builds the target without the characters marked 0x80000 and stops at the first one marked 0x1:
// "abcd" with marks 0, 0x80000, 0, 0x1 gives "ac". Without marks the whole text is taken. False
// means the segment could not be read; a null target is a successful read of an empty text.
bool iDocument::VisibleTargetAt(UINT file, UINT index, std::u16string *text) {
  text->clear();
  iMallocHeap *heap = new iMallocHeap;
  SEGMENT_FULL full{};
  const bool read = ReadSegmentAt(file, index, heap, &full) == S_OK;
  if (read && full.targetText) {
    for (UINT i = 0; i < full.targetLength; ++i) {
      const DWORD mark = full.targetMarks ? full.targetMarks[i] : 0;
      if (mark & 0x1) break;
      if (!(mark & 0x80000)) text->push_back(full.targetText[i]);
    }
  }
  FreeSegmentRecord(heap, &full);
  heap->Release();
  return read;
}

// Passes the current target of one segment, or with -1 of every segment in the file's earlier map,
// to the error list. A single index is passed on whether or not the segment was changed. S_FALSE
// means there was nothing to pass or no list to take it.
HRESULT iDocument::PassCorrections(UINT file, UINT indexInFile) {
  CHeld held(this);
  if (file >= files.size()) return E_INVALIDARG;
  std::vector<UINT> indexes;
  if (indexInFile != static_cast<UINT>(-1)) {
    indexes.push_back(indexInFile);
  } else {
    for (const auto &changed : files[file].earlier) indexes.push_back(changed.first);
  }
  if (indexes.empty()) return S_FALSE;
  Ref<IBilingualMarkupHost> markup{HostService<IBilingualMarkupHost>(IID_IBilingualMarkupHost)};
  Ref<IErrorList> list{markup ? Ask<IErrorList>(markup.p, IID_IErrorList) : nullptr};
  if (!list) return S_FALSE;
  const DOCUMENT_FILE &record = files[file];
  for (UINT index : indexes) {
    std::u16string now;
    if (!VisibleTargetAt(file, index, &now)) continue;
    REPLACEMENT replacement;
    std::memset(&replacement, 0, sizeof(replacement));
    replacement.size = sizeof(replacement);
    // Written already: the list keeps it (and the project with it) but writes nothing.
    replacement.kind = REPLACE_WRITTEN;
    replacement.segment = static_cast<int32_t>(index);
    replacement.key1 = 0;
    replacement.key2 = static_cast<int32_t>(now.size());
    replacement.text = now.c_str();
    replacement.sourceFile = record.source.c_str();
    replacement.targetFile = record.target.c_str();
    list->AddReplacement(&replacement);
    // The same record goes a second time without text but with segment, keys and files unchanged,
    // so both entries name the same place.
    replacement.kind = REPLACE_EDITED;
    replacement.text = nullptr;
    list->AddReplacement(&replacement);
  }
  return S_OK;
}

// Writes one comment for each segment in earlier, with the time as title and the old target as
// original text, and returns how many were stored. 0 also covers a file without changes and a host
// without the comment interfaces. The map is only read, so its entries remain.
UINT iDocument::WriteChangeLog(UINT file) {
  CHeld held(this);
  if (file >= files.size() || files[file].earlier.empty()) return 0;
  Ref<ICommentFiles> comments{HostService<ICommentFiles>(IID_ICommentFiles)};
  Ref<ICommentAutoInsert> insert{comments ? Ask<ICommentAutoInsert>(comments.p, IID_ICommentAutoInsert) : nullptr};
  if (!insert) return 0;
  WCHAR category[40] = {};
  static const GUID kChangeLog = {0xEE8788B9, 0x8AEE, 0x4AD8, {0x94, 0xA0, 0x93, 0xB1, 0xD4, 0x35, 0x13, 0xFD}};
  if (StringFromGUID2(kChangeLog, category, 40) <= 0) std::memcpy(category, u"changelog", sizeof(u"changelog"));
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char stamp[80];
  std::snprintf(stamp, sizeof stamp, "modified (%04i-%02i-%02i %02i:%02i:%02i)", now.wYear, now.wMonth, now.wDay,
                now.wHour, now.wMinute, now.wSecond);
  const std::u16string title(stamp, stamp + std::strlen(stamp));
  const DOCUMENT_FILE &record = files[file];
  UINT written = 0;
  for (const auto &changed : record.earlier) {
    ICommentAutoInsert::PARAM param{};
    param.flags = ICommentAutoInsert::PARAM_SEGMENT | ICommentAutoInsert::PARAM_CATEGORY |
                  ICommentAutoInsert::PARAM_TEXT | ICommentAutoInsert::PARAM_ORIGINAL;
    param.segment = static_cast<LONG>(changed.first);
    param.category = category;
    param.text = title.c_str();
    param.original = changed.second.c_str();
    // Insertion by path is tried first; if it fails, the file is opened in the comments module and
    // the same parameters go in under the number it returns.
    HRESULT hr = insert->InsertFor(record.source.c_str(), &param);
    if (FAILED(hr)) {
      ULONG number = 0;
      if (SUCCEEDED(comments->OpenFile(record.source.c_str(), &number))) hr = insert->Insert(number, &param);
    }
    if (SUCCEEDED(hr)) ++written;
  }
  return written;
}

namespace {
// The yes/no bits answered by a segment property of the filter.
struct PROPERTY_BIT {
  DWORD bit;
  DWORD property;
};
// Pairs each flag with the property number SegmentInfoAt reads for it. A new pair also needs its
// flag in kFilterInfoBits, or a request for that flag alone never reaches the loop.
constexpr PROPERTY_BIT kPropertyBits[] = {
    {SEGMENTINFO_PROPERTY16, 16}, {SEGMENTINFO_PROPERTY20, 20}, {SEGMENTINFO_PROPERTY12, 12},
    {SEGMENTINFO_PROPERTY13, 13}, {SEGMENTINFO_PROPERTY14, 14}, {SEGMENTINFO_PROPERTY18, 18},
    {SEGMENTINFO_PROPERTY19, 19},
};
constexpr DWORD kFilterInfoBits = 0x123E0B | SEGMENTINFO_PROPERTY18 | SEGMENTINFO_RECORDEDCHANGE;
constexpr DWORD kCommentBits = 0x100009;

// The size goes in through a local because GetProperty takes its address. What comes back in it is
// not compared with the size asked for, so callers set the value to zero beforehand.
bool ReadProperty(IImportSegmentInfo *info, ULONG index, DWORD id, void *value, ULONG size) {
  ULONG n = size;
  return SUCCEEDED(info->GetProperty(index, id, value, &n));
}

// The segment's comments in the bilingual file, joined with CR LF.
WCHAR *JoinComments(IImportSegmentInfo *info, ULONG index, IMalloc *malloc) {
  IUnknown *object = nullptr;
  if (!ReadProperty(info, index, SEGINFO_COMMENTS, &object, sizeof(object)) || !object) return nullptr;
  Ref<IUnknown> holder(object);
  Ref<IEnumComments> comments(Ask<IEnumComments>(object, IID_IEnumComments));
  if (!comments) return nullptr;
  std::u16string joined;
  // The first failing GetComment ends the list; the limit of 4096 ends it for an enumerator that
  // never fails.
  for (ULONG k = 0; k < 4096; ++k) {
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (FAILED(comments->GetComment(k, malloc, &text, &length))) break;
    // The separator depends on the position and not on the text, so "a", a null comment and "b"
    // give "a", CR LF, CR LF, "b".
    if (k) joined += u"\r\n";
    if (text) {
      joined.append(text, length);
      malloc->Free(text);
    }
  }
  return CopyText(malloc, joined.data(), joined.size(), 2);
}
}  // namespace

HRESULT iDocument::GetSegmentInfo(UINT row, IMalloc *malloc, SEGMENT_INFO *info) {
  if (!info || !malloc) return E_POINTER;
  // Too large a size means a record this code does not know; too small a one has no room for the
  // indexes, which are written without a check.
  if (info->size > sizeof(SEGMENT_INFO) || info->size < kSmallestInfo) return E_INVALIDARG;
  CHeld held(this);
  UINT file = 0, index = 0;
  if (!ResolveRow(row, &file, &index)) return E_INVALIDARG;
  return SegmentInfoAt(file, index, malloc, info);
}

// On entry flags says what is wanted, on return what was found: a wanted bit that comes back clear
// means the value is absent, could not be read or has no room in the record. Bits that were not
// asked for may come back set. Texts are allocated from malloc and belong to the caller. The
// strings built inside may throw, so the work runs in the try block and an exception ends as
// E_OUTOFMEMORY.
HRESULT iDocument::SegmentInfoAt(UINT file, UINT index, IMalloc *malloc, SEGMENT_INFO *info) {
  if (!info || !malloc) return E_POINTER;
  if (info->size > sizeof(SEGMENT_INFO) || info->size < kSmallestInfo) return E_INVALIDARG;
  try {
    CHeld held(this);
    if (file >= files.size() || index >= files[file].end - files[file].first) return E_INVALIDARG;
    const DOCUMENT_FILE &record = files[file];
    DWORD asked = info->flags;
    DWORD filled = SEGMENTINFO_POSITION;
    info->fileIndex = file;
    info->indexInFile = index;

    // targetParser is tested for all four fields, so it has to be the last of them in the record.
    if ((asked & SEGMENTINFO_LANGUAGES) && QV_FITS(info, targetParser)) {
      info->sourceLanguage = record.sourceLanguage;
      info->targetLanguage = record.targetLanguage;
      info->sourceParser = record.sourceParser;
      info->targetParser = record.targetParser;
      filled |= SEGMENTINFO_LANGUAGES;
    }

    Ref<IImportSegmentInfo> segInfo(
        (asked & (kFilterInfoBits | kCommentBits)) ? Ask<IImportSegmentInfo>(record.filter, IID_IImportSegmentInfo)
                                                   : nullptr);
    Ref<IUnknown> commentFiles(
        (asked & (SEGMENTINFO_RECORDEDCHANGE | SEGMENTINFO_HASCOMMENTS | SEGMENTINFO_COMMENTSWRITABLE))
            ? HostService<IUnknown>(IID_ICommentFiles)
            : nullptr);
    // The comments module numbers side files itself: ask it with its own file index.
    bool commentsKnown = commentFiles && record.hasCommentFile;

    if (asked & kFilterInfoBits) {
      if (segInfo) {
        uint32_t value = 0;
        // A value of 0 that was read well is still reported, unlike the yes/no properties below,
        // where 0 and a failed read both leave the bit clear.
        if ((asked & SEGMENTINFO_PROPERTY2) && QV_FITS(info, property2) &&
            ReadProperty(segInfo.p, index, SEGINFO_MATCH, &value, sizeof(value))) {
          info->property2 = value;
          filled |= SEGMENTINFO_PROPERTY2;
        }
        for (const PROPERTY_BIT &p : kPropertyBits) {
          value = 0;
          if ((asked & p.bit) && ReadProperty(segInfo.p, index, p.property, &value, sizeof(value)) && value)
            filled |= p.bit;
        }
      }
      if ((asked & SEGMENTINFO_RECORDEDCHANGE) && commentsKnown) {
        if (Ref<ICommentAutoInsert> insert{Ask<ICommentAutoInsert>(commentFiles.p, IID_ICommentAutoInsert)}) {
          ICommentAutoInsert::PARAM param{};
          param.flags = ICommentAutoInsert::PARAM_ORIGINAL;
          void *block = nullptr;
          if (insert->EnumLast(record.commentFile, index, 0, allocator, &block, &param) == S_OK)
            filled |= SEGMENTINFO_RECORDEDCHANGE;
          if (block) allocator->Free(block);
        }
      }
    }

    if (asked & kCommentBits) {
      if (segInfo && (asked & SEGMENTINFO_COMMENTSWRITABLE)) {
        Ref<IImportCapabilities> caps(Ask<IImportCapabilities>(record.filter, IID_IImportCapabilities));
        if (caps && SUCCEEDED(caps->HasCapability(5))) filled |= SEGMENTINFO_COMMENTSWRITABLE;
      }
      if (segInfo && (asked & (SEGMENTINFO_HASCOMMENTS | SEGMENTINFO_COMMENTTEXT))) {
        uint32_t count = 0;
        // A count of 0 read well means no comments.
        if (ReadProperty(segInfo.p, index, SEGINFO_COMMENTCOUNT, &count, sizeof(count)) && count) {
          // Set also when only the text was asked for; if the text then cannot be had, the caller
          // still learns that there are comments.
          filled |= SEGMENTINFO_HASCOMMENTS;
          if ((asked & SEGMENTINFO_COMMENTTEXT) && QV_FITS(info, comments)) {
            if (WCHAR *joined = JoinComments(segInfo.p, index, malloc)) {
              info->comments = joined;
              filled |= SEGMENTINFO_COMMENTTEXT;
            }
          }
        }
      }
      // Second source beside the filter: either one can set the bits. The count needs a comment
      // file known for this document file, whereas the writable bit needs only the ICommentArray
      // interface.
      if ((asked & (SEGMENTINFO_HASCOMMENTS | SEGMENTINFO_COMMENTSWRITABLE)) && commentFiles) {
        if (Ref<ICommentArray> array{Ask<ICommentArray>(commentFiles.p, IID_ICommentArray)}) {
          ULONG count = 0;
          if ((asked & SEGMENTINFO_HASCOMMENTS) && commentsKnown &&
              array->GetSegmentCommentCount(record.commentFile, index, &count) == S_OK && count)
            filled |= SEGMENTINFO_HASCOMMENTS;
          filled |= SEGMENTINFO_COMMENTSWRITABLE;
        }
      }
    }

    if ((asked & SEGMENTINFO_FILENAME) && QV_FITS(info, fileName) && QV_FITS(info, fileCount)) {
      if (WCHAR *name = CopyText(malloc, record.source.data(), record.source.size(), 1)) {
        info->fileName = name;
        info->fileCount = static_cast<uint32_t>(files.size());
        filled |= SEGMENTINFO_FILENAME;
      }
    }

    if (asked & (SEGMENTINFO_HASFINDING | SEGMENTINFO_MARKUPSTATE)) {
      if (Ref<IBilingualMarkupHost> markup{HostService<IBilingualMarkupHost>(IID_IBilingualMarkupHost)}) {
        MARKUP_KEY key{};
        key.file = record.source.c_str();
        key.segment = static_cast<int32_t>(index);
        key.occurrence = 0;
        MARKUP_TARGET_INFO finding;
        std::memset(&finding, 0, sizeof(finding));
        finding.flags = 0x104;
        if (SUCCEEDED(markup->GetTargetInfo(&key, &finding))) {
          filled |= SEGMENTINFO_HASFINDING;
          if ((finding.flags & 0x100) && QV_FITS(info, markupState)) {
            info->markupState = static_cast<uint32_t>(finding.state);
            filled |= SEGMENTINFO_MARKUPSTATE;
          }
        }
      }
    }
    info->flags = filled;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// Carries out up to two requests, a comment for the filter and an entry for the error list, each
// chosen by its flag. S_OK means that the record and the row were valid; a request whose interface
// is not there is passed over.
HRESULT iDocument::SetSegmentInfo(UINT row, SEGMENT_INFO *info) {
  if (!info) return E_POINTER;
  if (info->size > sizeof(SEGMENT_INFO)) return E_INVALIDARG;
  CHeld held(this);
  UINT file = 0, index = 0;
  if (!ResolveRow(row, &file, &index)) return E_INVALIDARG;
  const DOCUMENT_FILE &record = files[file];
  DWORD asked = info->flags;
  if ((asked & SEGMENTINFO_ADDCOMMENT) && QV_FITS(info, comments) && info->comments) {
    if (Ref<IImportSegmentInfo> segInfo{Ask<IImportSegmentInfo>(record.filter, IID_IImportSegmentInfo)}) {
      IUnknown *object = nullptr;
      if (ReadProperty(segInfo.p, index, SEGINFO_COMMENTS, &object, sizeof(object)) && object) {
        Ref<IUnknown> holder(object);
        Ref<IEnumComments> comments(Ask<IEnumComments>(object, IID_IEnumComments));
        if (comments && SUCCEEDED(comments->AddComment(info->comments, TextLength(info->comments))))
          ++files[file].edits;
      }
    }
  }
  if (asked & SEGMENTINFO_ADDREPLACEMENT) PassCorrections(file, index);
  return S_OK;
}

HRESULT iDocument::EnumStyles(UINT number, SEGMENT_STYLE *style) {
  if (!style) return E_POINTER;
  style->flags = 0;
  return styles.GetStyle(number, style) ? S_OK : S_FALSE;
}

// Turns the document row into the file's own index and lets the editing filter answer for the side
// asked for. Despite its name, ignored is handed on to the filter. A file without an editing
// filter gives E_INVALIDARG, as an unknown row does.
HRESULT iDocument::GetTagInfo(UINT row, bool target, ULONG position, ULONG ignored, IMalloc *malloc, WCHAR **text,
                              ULONG *length) {
  CHeld held(this);
  UINT file = 0, index = 0;
  if (!ResolveRow(row, &file, &index)) return E_INVALIDARG;
  Ref<IImportFilterEdit> edit(EditFilterOf(file));
  if (!edit) return E_INVALIDARG;
  return target ? edit->GetTargetTag(index, position, ignored, malloc, text, length)
                : edit->GetSourceTag(index, position, ignored, malloc, text, length);
}

HRESULT iDocument::GetSourceTagInfo(UINT row, ULONG position, ULONG ignored, IMalloc *malloc, WCHAR **text,
                                    ULONG *length) {
  return GetTagInfo(row, false, position, ignored, malloc, text, length);
}

HRESULT iDocument::GetTargetTagInfo(UINT row, ULONG position, ULONG ignored, IMalloc *malloc, WCHAR **text,
                                    ULONG *length) {
  return GetTagInfo(row, true, position, ignored, malloc, text, length);
}

// The interface comes from the file's filter, which numbers segments within its own file;
// indexInFile is the number to use with it and may be null.
HRESULT iDocument::GetSegmentInterface(UINT row, int *indexInFile, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  CHeld held(this);
  UINT file = 0, index = 0;
  if (!ResolveRow(row, &file, &index) || !files[file].filter) return E_NOINTERFACE;
  if (indexInFile) *indexInFile = static_cast<int>(index);
  return files[file].filter->QueryInterface(riid, ppv);
}
