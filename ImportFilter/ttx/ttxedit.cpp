// The TTX filter, editing side: coded segments with the filter's style numbers, tag
// texts, corrected targets, formatting runs, position maps, saving with the comment side
// file, restore information, plain exports and documents built from another filter.
#include <cstring>
#include <win32/nls.h>
#include <win32/systime.h>
#include "coded.h"
#include "export.h"
#include "format.h"
#include "langtag.h"
#include "objects/alloc.h"
#include "objects/strings.h"
#include "streams/safesave.h"
#include "ttxplugin.h"

namespace {
// An empty side of a coded segment: a text of one character, 16 bytes of words and
// 8 bytes of style numbers, each beginning with 0.
bool EmptyCoded(IMalloc *allocator, WCHAR **text, DWORD **marks, DWORD **styles) {
  *text = static_cast<WCHAR *>(allocator->Alloc(sizeof(WCHAR)));
  *marks = static_cast<DWORD *>(allocator->Alloc(16));
  *styles = static_cast<DWORD *>(allocator->Alloc(8));
  if (*text) **text = 0;
  if (*marks) std::memset(*marks, 0, 16);
  if (*styles) std::memset(*styles, 0, 8);
  // False when one of the three allocations failed. The blocks that did succeed stay in the
  // caller's pointers and are still owed a Free, which GetCodedTarget leaves to FreeCoded.
  return *text && *marks && *styles;
}

void FreeCoded(IMalloc *allocator, CODED_SEGMENT *segment) {
  // IMalloc::Free ignores null, so a half-filled segment can be passed as it is. The six pointers
  // must have been set by then, because whatever they hold is freed. The reset afterwards leaves
  // the caller nothing to free a second time.
  for (void *block : {static_cast<void *>(segment->sourceText), static_cast<void *>(segment->sourceMarks),
                      static_cast<void *>(segment->sourceStyles), static_cast<void *>(segment->targetText),
                      static_cast<void *>(segment->targetMarks), static_cast<void *>(segment->targetStyles)})
    allocator->Free(block);
  *segment = CODED_SEGMENT{};
}

IQVXmlNode *AddElement(IQVXmlDocument *doc, IQVXmlNode *parent, const WCHAR *name) {
  IQVXmlNode *node = nullptr;
  // A null parent gives a null child, so CopyFrom can build its tree without testing each step: if
  // the root is missing, everything below it comes out null as well. A node that is returned
  // carries a reference the caller must release.
  if (!parent || FAILED(doc->CreateElement(name, parent, &node))) return nullptr;
  return node;
}
}  // namespace

// ---- IImportFilterEdit ----------------------------------------------------------------------

HRESULT iQVTTXPlugIn::GetCodedTarget(ULONG index, IMalloc *allocator, CODED_SEGMENT *segment) {
  if (!allocator || !segment) return E_POINTER;
  return Guard([&]() -> HRESULT {
    // Indexes below Units() are units with nodes in the document. Higher ones are looked up
    // through Extra as stretches of text outside the units, which have a source but no target.
    if (index < Units()) {
      // One walker extracts both sides, so its style table covers source and target together and a
      // single map can translate both arrays.
      auto *walker = new CWalkGetCodedData(allocator);
      bool ok = true;
      if (!sources[index] || walker->Extract(sources[index], &segment->sourceText, &segment->sourceMarks,
                                             &segment->sourceStyles, &segment->sourceLength) != S_OK) {
        ok = EmptyCoded(allocator, &segment->sourceText, &segment->sourceMarks, &segment->sourceStyles);
        segment->sourceLength = 0;
      }
      if (!targets[index] || walker->Extract(targets[index], &segment->targetText, &segment->targetMarks,
                                             &segment->targetStyles, &segment->targetLength) != S_OK) {
        // EmptyCoded stands before "&& ok" on purpose. With the operands swapped, a failure on the
        // source side would skip the call, the target pointers would keep whatever the caller had
        // in them, and FreeCoded would free that.
        ok = EmptyCoded(allocator, &segment->targetText, &segment->targetMarks, &segment->targetStyles) && ok;
        segment->targetLength = 0;
      }
      // The walker's style numbers become numbers of the filter's table.
      CStyleTable &own = walker->Styles();
      // Style numbers start at 1, hence the extra entry; map[0] stays 0, so 0 remains 0. If the
      // walker's styles 1 and 2 become 5 and 3 in the filter's table, the array 1, 2, 0 turns into
      // 5, 3, 0.
      std::vector<DWORD> map(own.Count() + 1, 0);
      for (uint32_t i = 1; i <= own.Count(); ++i) {
        SEGMENT_STYLE style{};
        own.GetStyle(i, &style);
        map[i] = styles.AddStyle(style);
      }
      // The reference own points into the walker, so the release has to wait until the map is
      // filled.
      walker->Release();
      if (!ok) {
        FreeCoded(allocator, segment);
        return E_OUTOFMEMORY;
      }
      for (auto [array, length] : {std::pair{segment->sourceStyles, segment->sourceLength},
                                   std::pair{segment->targetStyles, segment->targetLength}})
        for (uint32_t k = 0; k < length; ++k)
          if (array[k] < map.size()) array[k] = map[array[k]];
      return S_OK;
    }
    // Extra gives null when the index is past the last stretch or when stretches are not appended
    // to the segments. Both end in S_FALSE, which tells a caller counting upwards that there is no
    // such segment.
    const MISSINGSEG *stretch = Extra(index);
    if (!stretch) return S_FALSE;
    size_t n = WcsLen(stretch->text);
    // The blocks are larger than the text so that it is followed by zeros: for 5 characters there
    // is room for 9 characters, 9 words and 7 style numbers. The memset calls below use the same
    // sizes and must change together with these.
    auto *text = static_cast<WCHAR *>(allocator->Alloc((n + 4) * sizeof(WCHAR)));
    auto *marks = static_cast<DWORD *>(allocator->Alloc((n + 4) * sizeof(DWORD)));
    auto *numbers = static_cast<DWORD *>(allocator->Alloc((n + 2) * sizeof(DWORD)));
    segment->sourceText = text;
    segment->sourceMarks = marks;
    segment->sourceStyles = numbers;
    if (!text || !marks || !numbers ||
        !EmptyCoded(allocator, &segment->targetText, &segment->targetMarks, &segment->targetStyles)) {
      FreeCoded(allocator, segment);
      return E_OUTOFMEMORY;
    }
    std::memcpy(text, stretch->text, n * sizeof(WCHAR));
    std::memset(text + n, 0, 4 * sizeof(WCHAR));
    // A stretch is plain text, so its words and style numbers are zero throughout and need no
    // mapping into the filter's table.
    std::memset(marks, 0, (n + 4) * sizeof(DWORD));
    std::memset(numbers, 0, (n + 2) * sizeof(DWORD));
    return S_OK;
  });
}

HRESULT iQVTTXPlugIn::SetTarget(ULONG index, const WCHAR *text, const DWORD *marks, ULONG length) {
  return Guard([&]() -> HRESULT {
    // Only a unit that has a target node can be written to. Stretches outside the units are
    // refused here, and so is a unit whose target is missing; no node is created for it.
    if (index >= Units() || !targets[index]) return E_FAIL;
    auto *walker = new CWalkSetCodedData;
    HRESULT hr = walker->Apply(document, targets[index], text, marks, length);
    walker->Release();
    return hr;
  });
}

HRESULT iQVTTXPlugIn::GetSegmentRecord(ULONG number, SEGMENT_STYLE *out) {
  if (!out) return E_POINTER;
  SEGMENT_STYLE style{};
  // The style is read into a local first, so the caller's record is left untouched when the number
  // is unknown. The numbers are those GetCodedTarget hands out, and they hold until Close resets
  // the table.
  if (!styles.GetStyle(number, &style)) return S_FALSE;
  *out = style;
  return S_OK;
}

HRESULT iQVTTXPlugIn::Tag(const std::vector<IQVXmlNode *> &entries, ULONG index, ULONG position, IMalloc *allocator,
                          WCHAR **text, ULONG *length) {
  if (!allocator || !text || !length) return E_POINTER;
  return Guard([&]() -> HRESULT {
    // The entries are the source or target nodes of the units, so an index that belongs to an
    // appended stretch fails here: it has no node to take tags from.
    if (index >= entries.size() || !entries[index]) return E_FAIL;
    auto *walker = new CWalkGetCodedUT(allocator);
    HRESULT hr = walker->GetTagText(entries[index], position, 0, text, length);
    walker->Release();
    return hr;
  });
}

HRESULT iQVTTXPlugIn::GetSourceTag(ULONG index, ULONG position, ULONG, IMalloc *allocator, WCHAR **text,
                                   ULONG *length) {
  return Tag(sources, index, position, allocator, text, length);
}

HRESULT iQVTTXPlugIn::GetTargetTag(ULONG index, ULONG position, ULONG, IMalloc *allocator, WCHAR **text,
                                   ULONG *length) {
  return Tag(targets, index, position, allocator, text, length);
}

// ---- IImportFilterFormat, IImportFilterTransform ---------------------------------------------

HRESULT iQVTTXPlugIn::Format(const std::vector<IQVXmlNode *> &entries, ULONG index, IMalloc *allocator,
                             DWORD **words, ULONG *count) {
  if (!allocator || !words || !count) return E_POINTER;
  *words = nullptr;
  *count = 0;
  return Guard([&]() -> HRESULT {
    auto *walker = new CWalkGetDF;
    // Indexes entries without a check of its own: GetSourceFormat and GetTargetFormat test the
    // range before they call. A missing node or a failed Collect leaves words null, which becomes
    // S_FALSE with a count of 0.
    if (entries[index] && walker->Collect(entries[index]) == S_OK) *count = walker->GetFlags(allocator, words);
    walker->Release();
    if (!*words) *count = 0;
    return *words ? S_OK : S_FALSE;
  });
}

HRESULT iQVTTXPlugIn::GetSourceFormat(IMalloc *allocator, ULONG index, DWORD **words, ULONG *count) {
  if (index >= sources.size()) return E_INVALIDARG;
  return Format(sources, index, allocator, words, count);
}

HRESULT iQVTTXPlugIn::GetTargetFormat(IMalloc *allocator, ULONG index, DWORD **words, ULONG *count) {
  if (index >= targets.size()) return E_NOTIMPL;
  return Format(targets, index, allocator, words, count);
}

HRESULT iQVTTXPlugIn::MapPositions(const std::vector<IQVXmlNode *> &entries, ULONG index, const ULONG *in,
                                   ULONG *out, ULONG count) {
  if (index >= entries.size()) return E_INVALIDARG;
  if (count && (!in || !out)) return E_POINTER;
  return Guard([&]() -> HRESULT {
    auto *walker = new CWalkMapPositions;
    // With no node the walk is skipped and both vectors stay empty, so the loop below returns the
    // positions unchanged.
    if (entries[index]) entries[index]->Walk(walker);
    const std::vector<ULONG> &raw = walker->Raw(), &coded = walker->Coded();
    for (ULONG i = 0; i < count; ++i) {
      // The raw positions run 0, 1, 2 ...: position p is entry p.
      ULONG p = in[i];
      // With raw 0, 1, 2, 3 and coded 0, 0, 0, 1, position 3 becomes 1, while 9 lies past the end
      // and stays 9. The input was copied to p first, so in and out may be the same array.
      out[i] = p < raw.size() && raw[p] == p ? coded[p] : p;
    }
    walker->Release();
    return S_OK;
  });
}

HRESULT iQVTTXPlugIn::MapSourcePositions(ULONG index, const ULONG *in, ULONG *out, ULONG count) {
  return MapPositions(sources, index, in, out, count);
}

HRESULT iQVTTXPlugIn::MapTargetPositions(ULONG index, const ULONG *in, ULONG *out, ULONG count) {
  return MapPositions(targets, index, in, out, count);
}

// ---- IImportSave -------------------------------------------------------------------------

HRESULT iQVTTXPlugIn::SaveTo(IStream *stream, DWORD flags, DWORD) {
  if (!stream) return E_POINTER;
  return Guard([&]() -> HRESULT {
    if (!document) return E_FAIL;
    // The document reaches the stream before the side file is dealt with. A later failure
    // therefore returns an error although the stream has already been written, and the caller must
    // not put that stream in place of the old file.
    HRESULT hr = document->Save(stream);
    // A document without a file (built by CopyFrom) has no place for a side file.
    if (FAILED(hr) || !(flags & 1) || !SourcePath() || !*SourcePath()) return hr;
    std::u16string side = SourcePath();
    side += u".comments";
    if (!comments.HoldsComments()) {
      // No comment to keep: no side file. One that was read and holds none (an earlier
      // save's) goes; one that could not be read is left as it is.
      if (comments.Document() && !DeleteFileW(side.c_str()) &&
          GetFileAttributesW(side.c_str()) != INVALID_FILE_ATTRIBUTES)
        return HRESULT_FROM_WIN32(GetLastError());
      return hr;
    }
    // The comments are part of the save: when they cannot be kept, the save fails, so that
    // the caller keeps the old document (and whatever the comments belong to).
    HRESULT merged = MergeComments();
    if (FAILED(merged)) return merged;
    if (!comments.Document()) return E_FAIL;
    // Written under a temporary name: a failed write keeps the old side file.
    HRESULT written = SaveXmlDocumentToFile(comments.Document(), side.c_str());
    return FAILED(written) ? written : hr;
  });
}

HRESULT iQVTTXPlugIn::CopyFrom(IImportFilter *other, const COPY_OPTIONS *options) {
  return Guard([&]() -> HRESULT {
    Close();
    if (FAILED(NewDocument(&document))) return E_FAIL;
    // Options from a caller with a smaller structure count as no options. Flags are then 0, and
    // since each later use of options depends on a flag, a null pointer is not followed.
    bool flagged = options && options->size >= sizeof(COPY_OPTIONS);
    DWORD flags = flagged ? options->flags : 0;
    ULONG first = (flags & COPY_FIRST) ? options->first : 0;
    ULONG end = (flags & COPY_END) ? options->end : ~0u;
    ULONG count = 0;
    // The end is exclusive and is cut to the number of segments. With first 2, end 5 and a filter
    // of 4 segments, segments 2 and 3 are copied and become units 0 and 1. If the count cannot be
    // had, the loop stops at the first GetSegment that does not return S_OK.
    if (other && SUCCEEDED(other->GetSegmentCount(&count)) && count < end) end = count;
    std::u16string sourceValue = (flags & COPY_SOURCELANG) ? LanguageTag(options->sourceLcid) : u"";
    std::u16string targetValue = (flags & COPY_TARGETLANG) ? LanguageTag(options->targetLcid) : u"";

    IQVXmlNode *root = nullptr;
    document->GetRoot(&root);
    IQVXmlNode *tag = AddElement(document, root, u"TRADOStag");
    if (tag) tag->SetAttribute(u"Version", u"2.0", -1);
    IQVXmlNode *front = AddElement(document, tag, u"FrontMatter");
    if (IQVXmlNode *tool = AddElement(document, front, u"ToolSettings")) {
      SYSTEMTIME now{};
      GetSystemTime(&now);  // the value ends in "Z": universal time
      WCHAR date[32];
      // 5 March 2024, 07:08:09 gives 20240305T070809Z: 16 characters and the terminator, within
      // the 32 reserved.
      WcsFormat(date, 32, u"%04i%02i%02iT%02i%02i%02iZ", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                now.wSecond);
      tool->SetAttribute(u"CreationDate", date, -1);
      tool->SetAttribute(u"CreationTool", u"Quorvix", -1);
      tool->SetAttribute(u"CreationToolVersion", u"4.0", -1);
      tool->Release();
    }
    if (IQVXmlNode *user = AddElement(document, front, u"UserSettings")) {
      user->SetAttribute(u"DataType", u"PlainText", -1);
      user->SetAttribute(u"O-Encoding", u"UTF-8", -1);
      // Both language attributes are written even when the options name no language; the value is
      // then empty, and ReadLanguage later treats it the same as a missing one.
      user->SetAttribute(u"SourceLanguage", sourceValue.c_str(), -1);
      user->SetAttribute(u"TargetLanguage", targetValue.c_str(), -1);
      user->Release();
    }
    IQVXmlNode *body = AddElement(document, tag, u"Body");
    IQVXmlNode *raw = AddElement(document, body, u"Raw");
    IQVXmlDocumentCreate *creator = nullptr;
    document->QueryInterface(IID_IQVXmlDocumentCreate, reinterpret_cast<void **>(&creator));
    for (ULONG i = first; raw && other && i < end; ++i) {
      WCHAR *texts[2] = {};
      DWORD *marks[2] = {};
      // The texts and words come from the filter's own heap, so they go back to that heap at the
      // end of each round, whether or not the unit could be created.
      if (other->GetSegment(i, heap, &texts[0], &marks[0], &texts[1], &marks[1]) != S_OK) break;
      if (IQVXmlNode *unit = AddElement(document, raw, u"Tu")) {
        // Source first, then target, in the order GetSegment filled the array. A missing text
        // still gets its Tuv, with empty content, so that the second one keeps its place as the
        // target.
        for (WCHAR *text : texts) {
          if (IQVXmlNode *tuv = AddElement(document, unit, u"Tuv")) {
            tuv->SetText(text ? text : u"", -1);
            tuv->Release();
          }
        }
        IQVXmlNode *lineBreak = nullptr;
        // The unit is passed in when the line break is created, so it may be released only after
        // this step. Without a creator the units are still written, just without line breaks
        // between them.
        if (creator && SUCCEEDED(creator->CreateRawNode(raw, unit, &lineBreak)) && lineBreak) {
          lineBreak->SetText(u"\r\n", 2);
          lineBreak->Release();
        }
        unit->Release();
      }
      for (int k = 0; k < 2; ++k) {
        heap->Free(texts[k]);
        heap->Free(marks[k]);
      }
    }
    for (IQVXmlNode *node : {raw, body, front, tag, root})
      if (node) node->Release();
    if (creator) creator->Release();
    // The units as reading finds them, so the new document answers like an opened one.
    BuildUnits();
    return S_OK;
  });
}

// ---- IImportRestore -----------------------------------------------------------------------

std::u16string iQVTTXPlugIn::UserSetting(const WCHAR *name) {
  std::u16string value;
  IQVXmlNode *root = nullptr;
  // An empty string stands for a missing document, a missing element and a missing or empty
  // attribute alike; GetRestoreInfo leaves the matching flag off in these cases.
  if (!document || FAILED(document->GetRoot(&root)) || !root) return value;
  NODE_PATH path[] = {{u"TRADOStag", 0}, {u"FrontMatter", 0}, {u"UserSettings", 0}};
  IQVXmlNode *settings = nullptr;
  if (FindNodeByPath(root, path, 3, &settings) == S_OK) {
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (settings->GetAttribute(name, heap, &text, &length) == S_OK && text) {
      value.assign(text, length);
      heap->Free(text);
    }
    settings->Release();
  }
  root->Release();
  return value;
}

HRESULT iQVTTXPlugIn::GetRestoreInfo(RESTORE_INFO *info) {
  if (!info) return E_POINTER;
  if (info->size < sizeof(RESTORE_INFO)) return E_INVALIDARG;
  return Guard([&]() -> HRESULT {
    // The flags go in as what is wanted and come out as what was filled in, so they are saved and
    // cleared first. The caller may read only the fields whose flag is set on return.
    DWORD asked = info->flags;
    info->flags = 0;
    if (asked & RESTORE_EXTENSION) {
      WcsCopyLimit(info->extension, u"ttx", 256);
      info->flags |= RESTORE_EXTENSION;
    }
    if (asked & RESTORE_DOCUMENT) {
      std::u16string path = UserSetting(u"SourceDocumentPath");
      if (!path.empty()) {
        // Only the name after the last backslash is handed out: C:\docs\a.doc gives a.doc. A path
        // without a backslash is used whole.
        size_t slash = path.find_last_of(u'\\');
        std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
        WcsCopyLimit(info->document, name.c_str(), 511);
        info->document[511] = 0;
        info->flags |= RESTORE_DOCUMENT;
      }
    }
    if (asked & RESTORE_ENCODING) {
      std::u16string encoding = UserSetting(u"O-Encoding");
      if (!encoding.empty()) {
        // The encoding is passed on by name, so the numeric code page is set to 0 beside it.
        info->codePage = 0;
        WcsCopyLimit(info->encoding, encoding.c_str(), 47);
        info->encoding[47] = 0;
        info->flags |= RESTORE_ENCODING;
      }
    }
    return info->flags ? S_OK : S_FALSE;
  });
}

HRESULT iQVTTXPlugIn::Export(IStream *stream, bool source) {
  if (!stream) return E_POINTER;
  return Guard([&]() -> HRESULT {
    IQVXmlNode *root = nullptr;
    if (!document || FAILED(document->GetRoot(&root)) || !root) return E_FAIL;
    // One walker serves both exports: the last argument picks the source or the target side, and
    // the text is written in the code page ExportCodePage returns.
    auto *walker = new iWalkSaveSide(stream, static_cast<UINT>(ExportCodePage()), source);
    HRESULT hr = walker->Save(root);
    walker->Release();
    root->Release();
    return hr;
  });
}

HRESULT iQVTTXPlugIn::SaveAsSource(IStream *stream) { return Export(stream, true); }
HRESULT iQVTTXPlugIn::SaveAsTarget(IStream *stream) { return Export(stream, false); }
