// Corrections written into documents: the corrected segments through the import filter's
// editing interface, the change log of every changed segment into the comment side file,
// a time-stamped backup copy beside the document and the document saved over the old file.
// Only documents of the open project are written; a document is saved under a temporary
// name and renamed over the old file, and its corrections count as written only then.
#include <interfaces/comments.h>
#include <interfaces/plugin.h>
#include <win32/file.h>
#include <win32/systime.h>
#include "correction.h"
#include "errlist.h"
#include "objects/guarded.h"
#include "objects/guid.h"
#include "objects/paths.h"
#include "objects/strings.h"
#include "streams/safesave.h"
#include "trace/trace.h"

namespace {
// The category of the change-log comments.
QV_DEFINE_GUID(kChangeLogCategory, 0xEE8788B9, 0x8AEE, 0x4AD8, 0x94, 0xA0, 0x93, 0xB1, 0xD4, 0x35, 0x13, 0xFD);

// Two interface pointers of one COM object may differ, and only its IUnknown pointer identifies
// it, so both sides are asked for that. A null on either side is never the same, not even as
// another null.
bool SameObject(IUnknown *a, IUnknown *b) {
  if (!a || !b) return false;
  IUnknown *ia = nullptr, *ib = nullptr;
  QueryInterfaceInto(a, IID_IUnknown, ia);
  QueryInterfaceInto(b, IID_IUnknown, ib);
  const bool same = ia && ia == ib;
  ReleaseAndNull(ia);
  ReleaseAndNull(ib);
  return same;
}

// The blocks one read of a filter handed out, freed together.
class CHeldBlocks {
 public:
  // Takes no reference on the allocator, which must therefore outlive this object.
  explicit CHeldBlocks(IMalloc *allocator) : allocator(allocator) {}
  CHeldBlocks(const CHeldBlocks &) = delete;
  CHeldBlocks &operator=(const CHeldBlocks &) = delete;
  ~CHeldBlocks() {
    for (void *block : blocks)
      if (block) allocator->Free(block);
  }
  // Null blocks may be added; the destructor passes over them.
  void Add(std::initializer_list<void *> more) { blocks.insert(blocks.end(), more); }

 private:
  IMalloc *allocator;
  std::vector<void *> blocks;
};

// The callback SaveDocument gives to SaveFileSafely, with the document's IImportSave as context.
// Any success code becomes S_OK, and a stream without IStream fails the save.
HRESULT WriteDocument(ISequentialStream *sequential, void *context) {
  IStream *stream = nullptr;
  if (FAILED(sequential->QueryInterface(IID_IStream, reinterpret_cast<void **>(&stream))) || !stream) return E_FAIL;
  const HRESULT hr = static_cast<IImportSave *>(context)->SaveTo(stream, 1, 0);
  stream->Release();
  return FAILED(hr) ? hr : S_OK;
}

// A null clock means the system's local time; a given one replaces it for the change log and the
// backup name alike.
void LocalNow(void (*clock)(SYSTEMTIME *), SYSTEMTIME &now) {
  now = SYSTEMTIME{};
  (clock ? clock : GetLocalTime)(&now);
}
}  // namespace

// The change log of one document: every segment whose target differs between the changed
// document and a fresh copy from disk becomes a comment in the document's side file.
class CWalkCompare {
 public:
  // The title is made once from `now`, so the comments of one walk all carry the same time.
  // Without a comment service `insert` stays null and Write does nothing.
  CWalkCompare(ICommentFiles *comments, const WCHAR *source, const SYSTEMTIME &now)
      : comments(comments), source(source ? source : u""), title(ChangeLogTitle(now)) {
    if (comments) {
      comments->AddRef();
      QueryInterfaceInto(comments, IID_ICommentAutoInsert, insert);
    }
    WCHAR text[40] = {};
    GuidToString(kChangeLogCategory, text, 40);
    category = text[0] ? std::u16string(text) : std::u16string(u"changelog");
  }
  CWalkCompare(const CWalkCompare &) = delete;
  CWalkCompare &operator=(const CWalkCompare &) = delete;
  ~CWalkCompare() {
    ReleaseAndNull(insert);
    ReleaseAndNull(comments);
  }

  // Reads each segment from both documents and logs those whose targets differ. Only a missing
  // segment count fails the walk; a segment that cannot be read is left out of the log.
  HRESULT Walk(IImportFilter *changed, IImportFilter *fresh) {
    ULONG count = 0;
    if (FAILED(changed->GetSegmentCount(&count))) return E_FAIL;
    auto *heap = new iMallocHeap;
    // The counter is a member because Write takes the segment number from it.
    for (segment = 0; segment < count; ++segment) {
      CHeldBlocks held(heap);
      WCHAR *sourceA = nullptr, *targetA = nullptr, *sourceB = nullptr, *targetB = nullptr;
      DWORD *sourceMarksA = nullptr, *targetMarksA = nullptr, *sourceMarksB = nullptr, *targetMarksB = nullptr;
      const HRESULT a = changed->GetSegment(segment, heap, &sourceA, &sourceMarksA, &targetA, &targetMarksA);
      // Registered before the result is looked at, so blocks handed out by a failing call are
      // freed too.
      held.Add({sourceA, targetA, sourceMarksA, targetMarksA});
      const HRESULT b = fresh->GetSegment(segment, heap, &sourceB, &sourceMarksB, &targetB, &targetMarksB);
      held.Add({sourceB, targetB, sourceMarksB, targetMarksB});
      // This also covers a fresh copy with fewer segments, since the count comes from the changed
      // document alone.
      if (a != S_OK || b != S_OK) continue;
      const CODED_TEXT now{targetA ? targetA : u"", targetA ? targetMarksA : nullptr, StrLenW(targetA)};
      const CODED_TEXT before{targetB ? targetB : u"", targetB ? targetMarksB : nullptr, StrLenW(targetB)};
      if (CodedTargetsDiffer(now, before)) Write(VisibleText(now));
    }
    // The last CHeldBlocks ended with its loop pass, so nothing needs the heap any more.
    heap->Release();
    return S_OK;
  }

 private:
  // A comment that cannot be inserted is dropped without a report to Walk.
  void Write(const std::u16string &text) {
    if (!insert) return;
    ICommentAutoInsert::PARAM param{};
    param.flags = ICommentAutoInsert::PARAM_SEGMENT | ICommentAutoInsert::PARAM_CATEGORY |
                  ICommentAutoInsert::PARAM_TEXT | ICommentAutoInsert::PARAM_ORIGINAL;
    param.segment = static_cast<LONG>(segment);
    // The parameter block only borrows these strings; the members and `text` outlive both insert
    // calls.
    param.category = category.c_str();
    param.text = title.c_str();
    param.original = text.c_str();
    // Tried by path first; only if that fails is the side file opened and the comment inserted by
    // file index.
    if (SUCCEEDED(insert->InsertFor(source.c_str(), &param))) return;
    ULONG file = 0;
    if (SUCCEEDED(comments->OpenFile(source.c_str(), &file))) insert->Insert(file, &param);
  }

  ICommentFiles *comments;
  ICommentAutoInsert *insert = nullptr;
  std::u16string source;  // the change log of a pair of files goes with its source
  ULONG segment = 0;
  std::u16string title, category;
};

// One run of CleanReplacements.
struct iErrorList::CLEAN_RUN {
  // Borrowed from CleanReplacements, which releases both services after the run.
  IPlugInCollection *plugIns = nullptr;
  ICommentFiles *comments = nullptr;
  // Counts corrections and finished documents together. Three corrections in one document make 4
  // tried; if only the save fails, 3 are done and the run ends with E_FAIL.
  ULONG tried = 0, done = 0;
  // Borrowed from the entry handled last, not copied.
  const WCHAR *source = nullptr, *target = nullptr;
  std::vector<size_t> written;  // the corrections written into the current document
};

// Walks the corrections in list order and gathers neighbours of the same document, which
// FinishDocument then saves once. Corrections of one document that are separated by another
// document lead to more than one save. With `passed`, only the document of that import filter is
// touched.
HRESULT iErrorList::CleanReplacements(IUnknown *passed) {
  return Guarded([&]() -> HRESULT {
    CTraceScope scope(u"CleanReplacements");
    IPlugInCollection *plugIns = nullptr;
    if (FAILED(QueryHostInterface(IID_IPlugInCollection, reinterpret_cast<void **>(&plugIns))) || !plugIns)
      return E_FAIL;
    ICommentFiles *notes = nullptr;
    // The comment service is optional; without it documents are written with no change log.
    if (FAILED(QueryHostInterface(IID_ICommentFiles, reinterpret_cast<void **>(&notes)))) notes = nullptr;
    IImportFilter *only = nullptr;
    if (passed) QueryInterfaceInto(passed, IID_IImportFilter, only);
    CLEAN_RUN run;
    run.plugIns = plugIns;
    run.comments = notes;
    HRESULT hr = S_OK;
    try {
      for (size_t k = 0; k < replacements.size(); ++k) {
        const REPLACE_ITEM &r = replacements[k];
        // Other kinds, and corrections without a valid finding, are passed over and do not count
        // as tried.
        if (r.kind != REPLACE_TARGET || r.entry < 0 || static_cast<size_t>(r.entry) >= entries.size()) continue;
        const ERROR_ITEM &f = entries[static_cast<size_t>(r.entry)];
        // A document outside the open project is never written.
        if (ProjectPosition(f.sourceFile) < 0) {
          ++run.tried;
          continue;
        }
        // The previous document must be finished before OpenDocument below, because FinishDocument
        // works on whichever filter is current.
        if (!run.written.empty() && (!EqualText(f.sourceFile, run.source) || !EqualText(f.targetFile, run.target))) {
          FinishDocument(run);
          run.written.clear();
        }
        run.source = f.sourceFile;
        run.target = f.targetFile;
        String title;
        CopyFileTitle(f.sourceFile, title);
        TraceString(u"filesrc", title.Text());
        IImportFilter *opened = nullptr;
        if (FAILED(OpenDocument(f, &opened)) || !opened) {
          ++run.tried;  // the document could not be read: its corrections fail
          continue;
        }
        opened->Release();
        KeepAsCurrent();
        IUnknown *current = nullptr;
        if (FAILED(GetImportFilter(&current)) || !current) continue;
        IImportFilter *currentFilter = nullptr;
        QueryInterfaceInto(current, IID_IImportFilter, currentFilter);
        // Skipped corrections are not counted, so they cannot fail the run. If `passed` is not an
        // import filter, `only` is null and each correction that gets this far is skipped. The
        // current filter must also be the very object the finding was reported on.
        const bool skip = (passed && (!only || currentFilter != only)) || !SameObject(current, f.importFilter);
        ReleaseAndNull(currentFilter);
        if (!skip) {
          ++run.tried;
          if (WriteCorrection(current, f, r)) {
            ++run.done;
            // The index is kept so that FinishDocument can mark the correction once the file is
            // saved.
            run.written.push_back(k);
          }
        }
        current->Release();
      }
      // No further document comes along to trigger the last save.
      if (!run.written.empty()) FinishDocument(run);
      hr = run.done == run.tried ? S_OK : E_FAIL;
    } catch (...) {
      hr = E_OUTOFMEMORY;
    }
    ReleaseAndNull(only);
    ReleaseAndNull(notes);
    plugIns->Release();
    return hr;
  });
}

// Changes the document in memory only, by reading the coded target, building the new text and
// setting it back. On false no new target was accepted.
bool iErrorList::WriteCorrection(IUnknown *filter, const ERROR_ITEM &e, const REPLACE_ITEM &r) {
  IImportFilterEdit *edit = nullptr;
  if (FAILED(QueryInterfaceInto(filter, IID_IImportFilterEdit, edit)) || !edit) return false;
  CODED_SEGMENT coded{};
  const ULONG segment = static_cast<ULONG>(e.segment);
  const HRESULT got = edit->GetCodedTarget(segment, allocator, &coded);
  CHeldBlocks held(allocator);
  // Done before `got` is checked, so the blocks are freed on each way out.
  held.Add({coded.sourceText, coded.sourceMarks, coded.sourceStyles, coded.targetText, coded.targetMarks,
            coded.targetStyles});
  bool written = false;
  std::u16string text;
  std::vector<DWORD> marks;
  // Without a text, marks and length are dropped as well, so the three always fit together.
  const CODED_TEXT target{coded.targetText ? coded.targetText : u"", coded.targetText ? coded.targetMarks : nullptr,
                          coded.targetText ? coded.targetLength : 0};
  if (SUCCEEDED(got) && BuildCorrectedText(target, r.key1, r.key2, r.text, text, marks)) {
    const size_t length = text.size();
    // For a text of 10 units the marks grow to 14, the last four zero, while SetTarget is still
    // told 10.
    if (target.marks) marks.resize(length + 4, 0);  // room behind the text, as the filters hand it out
    if (SUCCEEDED(edit->SetTarget(segment, text.c_str(), target.marks ? marks.data() : nullptr,
                                  static_cast<ULONG>(length)))) {
      written = true;
      TraceString(u"segment", text.c_str());
      TraceText(u"");
    }
  }
  edit->Release();
  return written;
}

// Logs, backs up and saves the current document, in that order. The comparison needs the old
// content on disk, and so does the backup, so both must come before the save. The document counts
// as one more try beside its corrections.
void iErrorList::FinishDocument(CLEAN_RUN &run) {
  ++run.tried;
  IUnknown *filter = nullptr;
  if (FAILED(GetImportFilter(&filter)) || !filter) return;
  const WCHAR *source = run.source;
  // A target that is empty or equals the source means a single file, and null keeps
  // CompareDocument from trying it as a pair.
  const WCHAR *target = run.target && *run.target && !EqualText(run.target, run.source) ? run.target : nullptr;
  HRESULT hr = CompareDocument(run.plugIns, filter, source, target, run.comments);
  if (SUCCEEDED(hr)) {
    MakeBackup(source);  // a missing backup does not stop the write
    hr = SaveDocument(filter, source);
  }
  filter->Release();
  if (FAILED(hr)) {
    // The file on disk is as it was; the next attempt reads it again.
    CloseKeptDocument();
    return;
  }
  ++run.done;
  // Marked only after the save succeeded; after a failure the corrections keep their kind and
  // their findings keep their state.
  for (size_t k : run.written) {
    REPLACE_ITEM &r = replacements[k];
    r.kind = 0;
    ChangeState(r.entry, ErrorState::ReplacementCleared);
  }
  SetDirty(1);
}

// Opens a second filter of the same class on the files on disk and compares it with the edited
// one. Any failure stops the save, so a document that cannot be read afresh is not written, even
// when there are no notes to keep.
HRESULT iErrorList::CompareDocument(IPlugInCollection *plugIns, IUnknown *changed, const WCHAR *source,
                                    const WCHAR *target, ICommentFiles *notes) {
  return Guarded([&]() -> HRESULT {
    if (!plugIns || !changed || !source) return E_FAIL;
    GUID clsid{};
    // The class id is what lets the factory create the matching second filter.
    if (!ClassIdOf(changed, clsid)) return E_FAIL;
    IImportFilter *edited = nullptr;
    if (FAILED(QueryInterfaceInto(changed, IID_IImportFilter, edited)) || !edited) return E_FAIL;
    IPluginFactory *factory = nullptr;
    IImportFilter *fresh = nullptr;
    if (SUCCEEDED(QueryInterfaceInto(plugIns, IID_IPluginFactory, factory)) && factory &&
        FAILED(factory->CreatePlugIn(clsid, IID_IImportFilter, reinterpret_cast<void **>(&fresh))))
      fresh = nullptr;
    ReleaseAndNull(factory);
    HRESULT hr = E_FAIL;
    if (fresh) {
      hr = fresh->Open(source, nullptr);
      // The pair is tried only after the source would not open alone and a separate target exists.
      if (FAILED(hr) && target && *target) {
        IImportFilterPair *pair = nullptr;
        hr = SUCCEEDED(QueryInterfaceInto(fresh, IID_IImportFilterPair, pair)) && pair
                 ? pair->OpenPair(source, target, nullptr)
                 : E_FAIL;
        ReleaseAndNull(pair);
      }
      if (SUCCEEDED(hr)) {
        SYSTEMTIME began{};
        LocalNow(localTime, began);
        CWalkCompare walk(notes, source, began);
        hr = walk.Walk(edited, fresh);
        // The fresh copy lets go of the file before the caller saves over it.
        fresh->Close();
      }
      fresh->Release();
    }
    edited->Release();
    if (FAILED(hr)) return E_FAIL;
    // The change log is part of the save: without it on disk the document is not written.
    if (notes && FAILED(notes->SaveModified())) return E_FAIL;
    return S_OK;
  });
}

HRESULT iErrorList::MakeBackup(const WCHAR *path) {
  return Guarded([&]() -> HRESULT {
    SYSTEMTIME now{};
    LocalNow(localTime, now);
    std::u16string folder, copy;
    if (!BackupPaths(path, now, folder, copy)) return E_FAIL;
    // If the folder could not be made, the copy below fails and reports it.
    CreateDirectoryW(folder.c_str(), nullptr);  // an existing folder is fine
    // TRUE refuses to overwrite, so an earlier backup of the same name survives and this call
    // fails.
    return CopyFileW(path, copy.c_str(), TRUE) ? S_OK : E_FAIL;
  });
}

HRESULT iErrorList::SaveDocument(IUnknown *filter, const WCHAR *path) {
  if (!filter) return E_POINTER;
  IImportSave *save = nullptr;
  if (FAILED(QueryInterfaceInto(filter, IID_IImportSave, save)) || !save) return E_FAIL;
  // WriteDocument uses `save` as a bare pointer during this call, so the reference is released
  // only afterwards.
  const HRESULT hr = SaveFileSafely(path, WriteDocument, save);
  save->Release();
  return FAILED(hr) ? hr : S_OK;
}
