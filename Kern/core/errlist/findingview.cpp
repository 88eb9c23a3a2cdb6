// The segment views of findings: reading a finding's segment with its classes and the
// marks of a re-check, building the segment set (neighbours, group, several findings) and
// writing each side as a page into the view, or as RTF into a display without pages.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <interfaces/drawframe.h>
#include <interfaces/frame.h>
#include <interfaces/language.h>
#include <interfaces/plugin.h>
#include <interfaces/profile.h>
#include <win32/win32.h>
#include "coretexts.h"
#include "errlist.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "segarray.h"
#include "spantext.h"
#include "streams/streammem.h"
#include "templist.h"
#include "windows/rtf.h"
#include "objects/ask.h"

namespace {

// Shows findings in the source and target panes of the frame, and collects segments and
// suggestions for callers. ReadFindingSegment opens the document and gathers texts, languages and
// character classes in a FINDING_SEGMENT, which FreeFindingSegment must release after the last
// use. ShowEntry adds the marks of a re-check, ShowSegmentSet adds neighbours or group members,
// and ShowEntries collects several findings. These paths meet in RenderSegmentSet, which sorts the
// set and writes each side as HTML, or as RTF when that fails. GetEntrySegment and Suggestions
// instead hand memory to the caller, taken from the caller's allocator.
constexpr DWORD kDefaultViewFlags = 0x401;
constexpr COLORREF kMarkColour = 0x8187FF;
constexpr UINT kStyleText = 2012, kStyleTextHidden = 2013;
constexpr size_t kStyleChars = 2047;
constexpr DWORD kFontBlob = 65636;
// Display options read here; the profile's option word carries them.
enum : DWORD { kBlankCircle = 0x10, kNeighbours = 0x200, kFrameFontHeight = 0x400, kHideUntranslatable = 0x4000 };

// Leaves the pointer null, so releasing the same reference a second time does nothing.
template <class T>
void ReleaseRef(T *&p) {
  if (p) p->Release();
  p = nullptr;
}

// A face name inside the style's single-quoted CSS string: quotes, backslashes, markup
// characters, controls and everything outside ASCII as CSS hex escapes.
std::u16string CssStringText(const WCHAR *face) {
  std::u16string out;
  const size_t n = StrLenW(face);
  for (size_t i = 0; i < n; ++i) {
    char32_t c = face[i];
    // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
    // 0x1F600. A lone half becomes U+FFFD, since CSS allows no surrogate in an escape.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && face[i + 1] >= 0xDC00 && face[i + 1] <= 0xDFFF)
      c = 0x10000 + ((c - 0xD800) << 10) + (face[++i] - 0xDC00u);
    else if (c >= 0xD800 && c <= 0xDFFF)
      c = 0xFFFD;
    const bool plain = c >= 0x20 && c < 0x7F && c != '\'' && c != '"' && c != '\\' && c != '<' && c != '>' &&
                       c != '&';
    if (plain) {
      out += static_cast<char16_t>(c);
      continue;
    }
    char buffer[16];
    // The blank ends the escape; without it a following hex digit would be read as part of the
    // number. A quote becomes \27 and a blank. The longest escape, \10ffff with its blank, has 8
    // characters and fits the buffer.
    int k = std::snprintf(buffer, sizeof buffer, "\\%x ", static_cast<unsigned>(c));
    for (int j = 0; j < k; ++j) out += static_cast<char16_t>(buffer[j]);
  }
  return out;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would not end.
void ReplaceAll(std::u16string &text, const std::u16string &what, const std::u16string &with) {
  for (size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

// The display font of a side's language object; the default font when it has none.
LOGFONTW SideFont(IParseTable *language, bool *fromLanguage) {
  LOGFONTW font{};
  ULONG size = sizeof(font);
  if (language && language->GetTableBlob(kFontBlob, reinterpret_cast<BYTE *>(&font), &size) == S_OK) {
    if (fromLanguage) *fromLanguage = true;
    return font;
  }
  if (fromLanguage) *fromLanguage = false;
  // A failed call may have written part of the record, so it is cleared before the default is set.
  // The 6 characters copied include the terminating zero.
  font = LOGFONTW{};
  font.lfHeight = -13;
  std::memcpy(font.lfFaceName, u"Arial", 6 * sizeof(WCHAR));
  return font;
}

// The font height the frame-drawing module asks for: half its metric, rounded up; half the
// height when the metric fails.
// The common font height of the look, the height the error table takes with the same option:
// the segment text reads as large in the panes as in the table (half the look's height in
// points drew it at 4 to 5 points on a small screen).
void AdjustFontHeight(IUnknown *drawFrame, LOGFONTW &font) {
  IDrawFrame *frame = Ask<IDrawFrame>(drawFrame, IID_IDrawFrame);
  if (!frame) return;
  const DWORD input = 6;
  int pixels = 0;
  // A negative height means character height without internal leading, and PointSize converts only
  // such values from pixels. If the metric fails, the font keeps the height it came with.
  if (frame->GetFrameMetrics(9, &input, &pixels, sizeof(pixels)) == S_OK && pixels > 0) font.lfHeight = -pixels;
  frame->Release();
}

int PointSize(LONG height) {
  // Only negative heights are pixels to convert; a positive one is returned unchanged. The default
  // -13 at 96 dpi gives 13 * 72 / 96 = 9.75, which MulDiv rounds to 10.
  if (height > 0) return height;
  HDC screen = GetDC(nullptr);
  int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  return MulDiv(-height, 72, dpi > 0 ? dpi : 96);
}

// Each maximal run of untranslatable characters.
template <class F>
void ForUntranslatableRuns(const DWORD *classes, int length, F f) {
  // Calls f with start and length of each run. If characters 2, 3 and 5 of 6 carry the flag, the
  // calls are f(2, 2) and f(5, 1). Null classes give no runs; otherwise the array needs at least
  // length words.
  for (int k = 0; classes && k < length;) {
    if (!(classes[k] & SEGCHAR_UNTRANSLATABLE)) {
      ++k;
      continue;
    }
    int end = k;
    while (end < length && (classes[end] & SEGCHAR_UNTRANSLATABLE)) ++end;
    f(k, end - k);
    k = end;
  }
}

}  // namespace

// What reading a finding's segment gathers; everything is released by FreeFindingSegment.
struct iErrorList::FINDING_SEGMENT {
  // Borrows from the fields below: its texts, classes and filter are the same pointers, without
  // references of their own. It must not be used after FreeFindingSegment, which leaves it as it
  // is.
  SEGMENT_DATA data{};
  IErrorList *temp = nullptr;
  IUnknown *resolver = nullptr;
  IApplicationSelf *application = nullptr;
  IImportFilter *filter = nullptr;
  IParseTable *source = nullptr;
  IParseTable *target = nullptr;
  // The texts and class words are blocks from the list's allocator. A text may be null after a
  // successful read; data then points to an empty text instead.
  WCHAR *sourceText = nullptr;
  WCHAR *targetText = nullptr;
  DWORD *sourceClasses = nullptr;
  DWORD *targetClasses = nullptr;
  // True once the segment itself has been read. The filter can be set while this is still false,
  // when the document opened but the segment could not be read.
  bool read = false;
};

// Works on a record filled only in part and may be called twice, because each pointer is tested
// and then set to null.
void iErrorList::FreeFindingSegment(FINDING_SEGMENT &r) {
  for (void *block : {static_cast<void *>(r.sourceText), static_cast<void *>(r.targetText),
                      static_cast<void *>(r.sourceClasses), static_cast<void *>(r.targetClasses)})
    if (block) allocator->Free(block);
  r.sourceText = r.targetText = nullptr;
  r.sourceClasses = r.targetClasses = nullptr;
  ReleaseRef(r.source);
  ReleaseRef(r.target);
  ReleaseRef(r.filter);
  ReleaseRef(r.resolver);
  ReleaseRef(r.temp);
  ReleaseRef(r.application);
}

// Fills r step by step and returns false when the document or the segment cannot be read. Whatever
// was gathered by then stays in r, so the caller has to free it in either case. References already
// in r are kept, which lets Suggestions set the application beforehand.
bool iErrorList::ReadFindingSegment(const ERROR_ITEM &e, FINDING_SEGMENT &r) {
  r.data = SEGMENT_DATA{};
  r.data.size = sizeof(SEGMENT_DATA);
  if (!r.temp) CreateErrorListTemp(&r.temp, host);
  if (!r.resolver && FAILED(QueryHostInterface(IID_IResolveLanguage, reinterpret_cast<void **>(&r.resolver))))
    r.resolver = nullptr;
  if (!r.application &&
      FAILED(QueryHostInterface(IID_IApplicationSelf, reinterpret_cast<void **>(&r.application))))
    r.application = nullptr;
  if (FAILED(OpenDocument(e, &r.filter)) || !r.filter) return false;
  DWORD *sourceMarks = nullptr, *targetMarks = nullptr;
  // Only S_OK counts. On other results the blocks that may have been allocated are freed here, and
  // the text pointers are set to null so that FreeFindingSegment does not free them again.
  if (r.filter->GetSegment(static_cast<ULONG>(e.segment), allocator, &r.sourceText, &sourceMarks, &r.targetText,
                           &targetMarks) != S_OK) {
    for (void *block : {static_cast<void *>(r.sourceText), static_cast<void *>(r.targetText),
                        static_cast<void *>(sourceMarks), static_cast<void *>(targetMarks)})
      if (block) allocator->Free(block);
    r.sourceText = r.targetText = nullptr;
    return false;
  }
  r.read = true;
  r.data.index = static_cast<uint32_t>(e.segment);
  LCID sourceLcid = 0, targetLcid = 0;
  ResolveLanguages(e, HasSeparateTarget(e), sourceLcid, targetLcid);
  r.data.sourceLcid = sourceLcid;
  r.data.targetLcid = targetLcid;
  // Readers of data get an empty text instead of null, while r.sourceText keeps the real pointer
  // for freeing.
  r.data.source = r.sourceText ? r.sourceText : u"";
  r.data.target = r.targetText ? r.targetText : u"";
  r.data.sourceLength = static_cast<uint32_t>(StrLenW(r.sourceText));
  r.data.targetLength = static_cast<uint32_t>(StrLenW(r.targetText));
  r.data.filter = r.filter;
  if (r.application) {
    if (FAILED(r.application->GetLanguageObject(sourceLcid, r.temp, r.resolver, &r.source))) r.source = nullptr;
    if (FAILED(r.application->GetLanguageObject(targetLcid, r.temp, r.resolver, &r.target))) r.target = nullptr;
  }
  // Both languages are needed, because the parsers are set as a pair. With one missing, the class
  // pointers stay null and the writers draw no untranslatable runs.
  if (r.source && r.target) {
    r.filter->SetParsers(r.source, r.target);
    // The class words with the filter's marks of each character.
    auto classify = [&](IParseTable *language, const WCHAR *text, uint32_t length, DWORD *marks, DWORD *&out) {
      ULONG count = 0;
      if (FAILED(language->ClassifyText(text, static_cast<int>(length), allocator, &out, &count)) || !out) {
        out = nullptr;
        return;
      }
      // The classifier may return fewer words than the text has characters. For 10 characters and
      // 8 words, only the words 0 to 7 take the filter's marks.
      for (uint32_t k = 0; marks && k < length && k < count; ++k) out[k] |= marks[k];
    };
    classify(r.source, r.data.source, r.data.sourceLength, sourceMarks, r.sourceClasses);
    classify(r.target, r.data.target, r.data.targetLength, targetMarks, r.targetClasses);
    r.data.sourceClasses = r.sourceClasses;
    r.data.targetClasses = r.targetClasses;
  }
  // The marks have been merged into the class words and are not needed any longer, so r has no
  // field for them.
  if (sourceMarks) allocator->Free(sourceMarks);
  if (targetMarks) allocator->Free(targetMarks);
  return true;
}

void iErrorList::FindingInfo(const ERROR_ITEM &e, ERROR_INFO &info, bool withAllocator) {
  info = ERROR_INFO{};
  FillGroupInfo(e, info);  // the finding's fields, no paths, no plug-in
  info.flags |= ERRINFO_LIST;
  info.list = static_cast<IErrorListReport *>(this);
  if (withAllocator) {
    info.flags |= ERRINFO_ALLOCATOR;
    info.allocator = allocator;
  }
}

DWORD iErrorList::SegmentViewFlags() {
  IProfileW *profile = nullptr;
  if (FAILED(QueryHostProfile(host, &profile)) || !profile) return kDefaultViewFlags;
  DWORD value = 0;
  HRESULT hr = profile->GetValue(QVPROF_APPOPTIONS, &value, sizeof(value));
  profile->Release();
  // The option word counts only after S_OK. The default contains kFrameFontHeight, but not
  // kNeighbours, kBlankCircle or kHideUntranslatable.
  return hr == S_OK ? value : kDefaultViewFlags;
}

// ---- showing ------------------------------------------------------------------------------------

void iErrorList::ShowSelectedEntries(const LONG *selected, ULONG count) {
  try {
    // A single finding gets the full view with its re-check, and the markup is told about it.
    // Several findings, none, or a null array go to ShowEntries, which empties the displays in the
    // last two cases.
    if (count == 1 && selected) {
      ShowEntry(selected[0]);
      markup.TellSite(selected[0]);
    } else {
      ShowEntries(selected, count);
    }
  } catch (...) {
    // Out of memory while building the views: they keep what they showed.
  }
}

void iErrorList::ShowEntry(LONG index) {
  IFrameHost *frame = nullptr;
  if (FAILED(QueryHostInterface(IID_IFrameHost, reinterpret_cast<void **>(&frame))) || !frame) return;
  FINDING_SEGMENT r;
  // Frees the segment and the frame on each way out, including an exception that
  // ShowSelectedEntries catches. It is declared after r, so it runs while r still exists.
  const struct Done {
    iErrorList *list;
    FINDING_SEGMENT &r;
    IFrameHost *frame;
    ~Done() {
      list->FreeFindingSegment(r);
      frame->Release();
    }
  } done{this, r, frame};
  // A negative index means no finding and ends in empty views further down.
  const ERROR_ITEM *e = index >= 0 ? Entry(static_cast<ULONG>(index)) : nullptr;
  bool shown = false;
  if (e) {
    ReadFindingSegment(*e, r);
    // The settings page depends only on the opened document, so it is shown even when the segment
    // could not be read.
    if (r.filter && r.application) {
      IPropertyPage *page = nullptr;
      if (SUCCEEDED(r.filter->GetSettingsPage(&page)) && page) {
        r.application->ShowDocumentPage(page, 1);
        page->Release();
      }
    }
    if (r.read && r.application) {
      // The request borrows everything it points to. The marks start out empty, so a finding whose
      // plug-in offers no segment check is still shown, just without them.
      DISPLAY_REQUEST request{&r.data, e, index, frame, r.source, r.target, nullptr, 0, nullptr, 0};
      IProcessSegments *check = Ask<IProcessSegments>(e->plugIn, IID_IProcessSegments);
      ERROR_INFO info{};
      if (check) {
        FindingInfo(*e, info, true);
        // Marks are taken over only after S_OK and only for the sides whose flag is set.
        if (r.application->CheckOneSegment(r.temp, r.resolver, r.filter, check, &r.data, &info) == S_OK) {
          if (info.flags & ERRINFO_SOURCEMARKS) request.sourceMarks = info.sourceMarks,
                                                request.sourceMarkCount = info.sourceMarkCount;
          if (info.flags & ERRINFO_TARGETMARKS) request.targetMarks = info.targetMarks,
                                                request.targetMarkCount = info.targetMarkCount;
        }
      }
      // Must come before the marks are freed below, since the request still points to them.
      ShowSegmentSet(request, e->importFilter);
      shown = true;
      if (check) {
        // The marks are freed with the allocator named in the record, which the check may have
        // changed; the list's own one is used when none is named.
        IMalloc *marks = (info.flags & ERRINFO_ALLOCATOR) && info.allocator ? info.allocator : allocator;
        if ((info.flags & ERRINFO_SOURCEMARKS) && info.sourceMarks) marks->Free(info.sourceMarks);
        if ((info.flags & ERRINFO_TARGETMARKS) && info.targetMarks) marks->Free(info.targetMarks);
        if (info.plugIn) info.plugIn->Release();
        check->Release();
      }
    }
  }
  // Also reached when the application object is missing. With a finding, its segment number is
  // shown with empty texts, and neighbours or group members can still join the set.
  if (!shown) {
    // From the finding alone: its segment without texts (empty views without a finding).
    SEGMENT_DATA alone{};
    alone.size = sizeof(alone);
    alone.index = e ? static_cast<uint32_t>(e->segment) : 0;
    alone.source = alone.target = u"";
    DISPLAY_REQUEST request{&alone, e, index, frame, nullptr, nullptr, nullptr, 0, nullptr, 0};
    if (e) {
      ShowSegmentSet(request, e->importFilter);
    } else {
      // ShowSegmentSet returns at once without an entry, so the empty set is rendered directly to
      // clear both sides.
      CSegmentArray empty(allocator);
      RenderSegmentSet(empty, frame, kDefaultViewFlags, kMarkColour);
    }
  }
}

void iErrorList::ShowSegmentSet(const DISPLAY_REQUEST &request, IUnknown *importFilter) {
  if (!request.frame || !request.segment || !request.entry) return;
  CSegmentArray set(request, allocator);
  const DWORD flags = SegmentViewFlags();
  const ERROR_ITEM &e = *request.entry;
  // Neighbours take precedence: with this option on, the group of the finding is not read, and no
  // differences are computed between the segments.
  if (flags & kNeighbours) {
    set.SetComputeDifferences(false);
    // The filter of the entry comes first; if it is null, the one through which the segment was
    // read is used.
    set.AddNeighbours(importFilter ? importFilter : request.segment->filter, e.segment);
  } else if (e.errorGroup != -1) {
    // Next walks on from a cursor kept in the list, so it has to be reset or the walk could start
    // in the middle of the group.
    ResetGroupCursor();
    for (;;) {
      SEGMENT_DATA member{};
      member.size = sizeof(member);
      ERROR_INFO info{};
      info.size = sizeof(info);
      info.flags = ERRINFO_SOURCEFILE;
      const HRESULT hr = Next(e.errorGroup, &member, &info);
      // 626 (no further member) is a success code: only S_OK and S_FALSE go on.
      if (!QvWalkGoesOn(hr)) break;
      // S_FALSE skips this member and the walk goes on. The records are freed on each pass, before
      // the set is rendered, so the set must not keep pointers into them.
      if (hr == S_OK) set.AddSegment(&member, &info);
      FreeGroupRecords(&member, &info);
    }
  }
  RenderSegmentSet(set, request.frame, flags, kMarkColour);
}

void iErrorList::ShowEntries(const LONG *selected, ULONG count) {
  IFrameHost *frame = nullptr;
  if (FAILED(QueryHostInterface(IID_IFrameHost, reinterpret_cast<void **>(&frame))) || !frame) return;
  // Nothing selected: both displays are emptied without building a set.
  if (!selected || !count) {
    EmptySegmentDisplays();
    frame->Release();
    return;
  }
  CSegmentArray set(allocator);
  IApplicationSelf *application = nullptr;
  if (FAILED(QueryHostInterface(IID_IApplicationSelf, reinterpret_cast<void **>(&application))))
    application = nullptr;
  bool first = true;
  for (ULONG k = 0; k < count; ++k) {
    // Indexes outside the list are skipped, and so are entries whose segment cannot be read. If
    // none is left, an empty set is rendered.
    if (selected[k] < 0 || static_cast<size_t>(selected[k]) >= entries.size()) continue;
    const ERROR_ITEM &e = entries[static_cast<size_t>(selected[k])];
    SEGMENT_DATA data{};
    data.size = sizeof(data);
    if (ReadGroupSegment(e, data) != S_OK) continue;
    // The languages of the first readable entry serve the whole set; later entries do not change
    // them, even if theirs differ.
    if (first && application) {
      IParseTable *source = nullptr, *target = nullptr;
      if (FAILED(application->GetLanguageObject(static_cast<LCID>(e.sourceLcid), nullptr, nullptr, &source)))
        source = nullptr;
      if (FAILED(application->GetLanguageObject(static_cast<LCID>(e.targetLcid), nullptr, nullptr, &target)))
        target = nullptr;
      set.SetLanguages(source, target);
      ReleaseRef(source);
      ReleaseRef(target);
    }
    first = false;
    ERROR_INFO info{};
    FillGroupInfo(e, info);
    set.AddSegment(&data, &info);
    FreeGroupRecords(&data, &info);
  }
  ReleaseRef(application);
  // The fixed default flags are used here, not the profile's, so the options for neighbours and
  // blank circles have no effect on several findings.
  RenderSegmentSet(set, frame, kDefaultViewFlags, kMarkColour);
  frame->Release();
}

// Sorting comes first because the writers take the set as it stands, and the RTF writer shows item
// 0 alone. Each side is handled by itself: one can end as HTML while the other falls back to RTF.
void iErrorList::RenderSegmentSet(CSegmentArray &set, IFrameHost *frame, DWORD flags, COLORREF colour) {
  set.Sort();
  for (bool target : {false, true}) {
    IFrameSegmentHTMLView *view = nullptr;
    void **out = reinterpret_cast<void **>(&view);
    HRESULT hr = target ? frame->QueryTargetDisplay(IID_IFrameTargetHTMLView, out)
                        : frame->QuerySourceDisplay(IID_IFrameSourceHTMLView, out);
    bool written = false;
    if (SUCCEEDED(hr) && view) {
      written = SUCCEEDED(WriteSegmentHtml(flags, set, view, target));
      view->Release();
    }
    // A missing view and a failed write are treated alike; both lead to the display without pages.
    if (written) continue;
    IFrameSegmentDisplay *display = nullptr;
    out = reinterpret_cast<void **>(&display);
    hr = target ? frame->QueryTargetDisplay(IID_IFrameTargetDisplay, out)
                : frame->QuerySourceDisplay(IID_IFrameSourceDisplay, out);
    if (SUCCEEDED(hr) && display) {
      WriteSegmentRtf(flags, colour, set, display, target);
      display->Release();
    }
  }
}

// ---- the writers --------------------------------------------------------------------------------------

HRESULT iErrorList::WriteSegmentHtml(DWORD flags, const CSegmentArray &set, IFrameSegmentHTMLView *view,
                                     bool target) {
  if (!view) return E_POINTER;
  const DISPLAY_REQUEST *request = set.Request();
  // The request's language goes first. A set built from several findings has no request and brings
  // its own languages.
  IParseTable *language = request ? (target ? request->targetLanguage : request->sourceLanguage) : nullptr;
  if (!language) language = target ? set.TargetLanguage() : set.SourceLanguage();
  LOGFONTW font = SideFont(language, nullptr);
  if (flags & kFrameFontHeight) {
    IUnknown *drawFrame = nullptr;
    if (SUCCEEDED(QueryHostInterface(IID_IDrawFrame, reinterpret_cast<void **>(&drawFrame))) && drawFrame) {
      AdjustFontHeight(drawFrame, font);
      drawFrame->Release();
    }
  }
  HRESULT hr = view->BeginDocument();
  // The failure makes RenderSegmentSet write this side as RTF instead.
  if (FAILED(hr)) return hr;
  if (font.lfHeight != 0) {
    // Room for kStyleChars characters and a terminating zero. The string is then cut to the length
    // actually loaded, or to nothing if loading fails, so no zeros end up in the style.
    std::u16string style(kStyleChars + 1, u'\0');
    const int n = CoreTexts().LoadString((flags & kHideUntranslatable) ? kStyleTextHidden : kStyleText, style.data(),
                                         static_cast<int>(style.size()));
    style.resize(n > 0 ? static_cast<size_t>(n) : 0);
    // One character longer than the font record's field and zeroed, so the name is terminated even
    // if it fills all LF_FACESIZE characters.
    WCHAR face[LF_FACESIZE + 1] = {};
    std::memcpy(face, font.lfFaceName, sizeof(font.lfFaceName));
    ReplaceAll(style, u"__FONT_FAMILY__", CssStringText(face));
    const std::string points = std::to_string(PointSize(font.lfHeight));
    ReplaceAll(style, u"__FONT_SIZE__", std::u16string(points.begin(), points.end()));
    view->WriteStyle(style.c_str());
  }
  if (view->BeginBody() == S_OK) {
    CSpanText page;
    if (flags & kBlankCircle)
      page.SetSpaceText("&#x25cf;", 8);
    else
      page.SetSpaceText("&ensp;", 6);
    const ERROR_ITEM *e = request ? request->entry : nullptr;
    for (UINT i = 0; i < set.Count(); ++i) {
      const CSegmentArray::_ITEM &item = *set.Item(i);
      const CSegmentArray::SIDE &side = target ? item.target : item.source;
      const bool own = set.IsEntrySegment(i);
      int a = 0;
      // Gives the length of the page text so far, which is where this segment starts. Ranges of
      // the segment are relative to its own text and need this added.
      page.GetText(&a);
      const int length = side.text ? side.length : 0;
      if (length > 0) {
        page.AppendText(side.text, length);
        page.AppendText(u"\r\n", 2);
        page.AddSpan(a, length, own ? u"<P class=\"segment active\">" : u"<P class=\"segment\">", u"</P>\r\n");
      } else {
        // A no-break space gives an empty segment one character for its paragraph to enclose. As
        // length stays 0, add rejects all ranges and the space gets no marks.
        page.AppendText(u"\u00a0\r\n", 3);
        page.AddSpan(a, 1, own ? u"<P class=\"segment empty active\">" : u"<P class=\"segment empty\">",
                     u"</P>\r\n");
      }
      // A range of this segment's text (ranges of other texts are not drawn).
      auto add = [&](int start, int n, const WCHAR *open, const WCHAR *close) {
        if (start < 0 || n < 0 || start >= length) return;
        // Compares with the rest of the text rather than adding start and n, which could overflow.
        // With length 10, start 8 and n 5, the range is cut to 2 characters.
        if (n > length - start) n = length - start;
        page.AddSpan(a + start, n, open, close);
      };
      // The error range and the marks of the re-check are offsets into the finding's own segment
      // and would be meaningless in a neighbour or group member.
      if (own && e) {
        const int start = target ? e->targetStart : e->sourceStart;
        const int end = target ? e->targetEnd : e->sourceEnd;
        if (end > start) add(start, end - start, u"<span class=\"error\">", u"</span>");
        const ERROR_MARK *marks = target ? request->targetMarks : request->sourceMarks;
        const UINT markCount = target ? request->targetMarkCount : request->sourceMarkCount;
        for (UINT m = 0; marks && m < markCount; ++m)
          if (marks[m].flags == 0)
            add(static_cast<int>(marks[m].offset), static_cast<int>(marks[m].length), u"<span class=\"mark\">",
                u"</span>");
      }
      // The difference runs of all segments lie in one table of the set; deltaStart is where this
      // side's runs begin there.
      for (UINT d = 0; d < side.deltaCount; ++d)
        if (const CSegmentArray::DELTA_ITEM *run = set.Delta(side.deltaStart + d))
          add(run->start, run->length, u"<span class=\"diff\">", u"</span>");
      ForUntranslatableRuns(side.classes, length,
                            [&](int start, int n) { add(start, n, u"<span class=\"UT\">", u"</span>"); });
    }
    auto *stream = new iStreamMem(allocator, nullptr);
    page.Emit(stream, 0);
    ULONG size = 0;
    // The buffer belongs to the stream, so the bytes have to be written before the stream is
    // released.
    const BYTE *bytes = stream->GetBuffer(&size);
    view->WriteBytes(bytes, static_cast<int>(size));
    stream->Release();
    view->EndBody();
  }
  // This result counts for the fallback too: a failure here sends the side to the RTF writer.
  return view->EndDocument();
}

HRESULT iErrorList::WriteSegmentRtf(DWORD flags, COLORREF colour, const CSegmentArray &set,
                                    IFrameSegmentDisplay *display, bool target) {
  if (!display) return E_POINTER;
  // A display without pages shows a single segment, the first after sorting. In an empty set it is
  // null, and the text below stays empty.
  const CSegmentArray::_ITEM *first = set.Item(0);
  const CSegmentArray::SIDE *side = first ? (target ? &first->target : &first->source) : nullptr;
  const std::u16string text = side && side->text && side->length > 0
                                  ? std::u16string(side->text, static_cast<size_t>(side->length))
                                  : std::u16string();
  const int length = static_cast<int>(text.size());
  CTextFormatter formatter;
  formatter.SetText(text.data(), static_cast<UINT>(length));
  const DISPLAY_REQUEST *request = set.Request();
  IParseTable *language = request ? (target ? request->targetLanguage : request->sourceLanguage) : nullptr;
  if (!language) language = target ? set.TargetLanguage() : set.SourceLanguage();
  bool fromLanguage = false;
  LOGFONTW font = SideFont(language, &fromLanguage);
  // The default font of SideFont is not applied here; without a language font the formatter keeps
  // its own.
  if (fromLanguage) {
    if (flags & kFrameFontHeight) {
      IUnknown *drawFrame = nullptr;
      if (SUCCEEDED(QueryHostInterface(IID_IDrawFrame, reinterpret_cast<void **>(&drawFrame))) && drawFrame) {
        AdjustFontHeight(drawFrame, font);
        drawFrame->Release();
      }
    }
    RTFFONT base{};
    base.font = font;
    formatter.SetDefaultFont(base);
  }
  const bool own = first && set.IsEntrySegment(0);
  const ERROR_ITEM *e = request ? request->entry : nullptr;
  if (own && e) {
    const int start = target ? e->targetStart : e->sourceStart;
    const int end = target ? e->targetEnd : e->sourceEnd;
    // The end is cut to the text length: a range 5 to 20 in a text of 12 characters is highlighted
    // from 5 to 12.
    if (end > start && start >= 0)
      formatter.SetHighlight(colour, static_cast<DWORD>(start), static_cast<DWORD>(std::min(end, length)));
  }
  const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
  formatter.SetColor(grey, static_cast<DWORD>(length), static_cast<DWORD>(length));
  if (own && e) {
    const ERROR_MARK *marks = target ? request->targetMarks : request->sourceMarks;
    const UINT markCount = target ? request->targetMarkCount : request->sourceMarkCount;
    // As in the HTML writer, only marks with flags 0 are drawn, here as a red underline. The
    // formatter takes start and end, not start and length.
    for (UINT m = 0; marks && m < markCount; ++m)
      if (marks[m].flags == 0)
        formatter.SetUnderline(1, RGB(255, 0, 0), marks[m].offset, marks[m].offset + marks[m].length);
  }
  if (side)
    ForUntranslatableRuns(side->classes, length, [&](int start, int n) {
      formatter.SetColor(grey, static_cast<DWORD>(start), static_cast<DWORD>(start + n));
    });
  tArr<char> rtf;
  CRTFEmitter emitter(&rtf);
  CRTFTransform transform(&emitter, (flags & kBlankCircle) != 0);
  formatter.Emit(&transform);
  const char *bytes = rtf.Count() ? rtf.Items() : "";
  HRESULT hr = E_FAIL;
  // The extended interface is asked for only when neighbours are on. A display that lacks it gets
  // the RTF in the normal way.
  IFrameDisplayEx *ex = (flags & kNeighbours) ? Ask<IFrameDisplayEx>(display, IID_IFrameDisplayEx) : nullptr;
  if (ex) {
    hr = ex->SetHighlight(bytes, 0, length);
    ex->Release();
  } else {
    hr = display->SetRtf(bytes);
  }
  // Last resort when the display refuses the RTF: the plain text without any marks.
  if (FAILED(hr)) hr = display->SetText(text.c_str());
  return hr;
}

// ---- the segment of an entry -------------------------------------------------------------------------

// The entry's segment read through its document: E_POINTER, E_FAIL (record below 88 bytes, no
// such entry, no document or segment), E_OUTOFMEMORY; the caller frees the texts with the
// allocator and releases the filter.

HRESULT iErrorList::GetEntrySegment(unsigned index, SEGMENT_DATA *data, IMalloc *alloc) {
  if (!data || !alloc) return E_POINTER;
  // The caller must set the size field before the call; a smaller record could not hold the fields
  // written below.
  if (data->size < sizeof(SEGMENT_DATA) || index >= entries.size()) return E_FAIL;
  try {
    IErrorList *temp = nullptr;
    if (FAILED(CreateErrorListTemp(&temp, host)) || !temp) return E_OUTOFMEMORY;
    temp->Release();
    const ERROR_ITEM &e = entries[index];
    IImportFilter *filter = nullptr;
    if (FAILED(OpenDocument(e, &filter)) || !filter) return E_FAIL;
    WCHAR *source = nullptr, *target = nullptr;
    DWORD *sourceClasses = nullptr, *targetClasses = nullptr;
    // Any result but S_OK frees the blocks and the filter here, so the caller has nothing to
    // release after a failure.
    if (filter->GetSegment(static_cast<ULONG>(e.segment), alloc, &source, &sourceClasses, &target,
                           &targetClasses) != S_OK) {
      for (void *block : {static_cast<void *>(source), static_cast<void *>(target),
                          static_cast<void *>(sourceClasses), static_cast<void *>(targetClasses)})
        if (block) alloc->Free(block);
      filter->Release();
      return E_FAIL;
    }
    // The record is written only after everything has succeeded. Unlike in ReadFindingSegment, a
    // null text stays null, the class words are the filter's marks alone, and the languages are
    // those stored in the entry.
    data->index = static_cast<uint32_t>(e.segment);
    data->source = source;
    data->sourceClasses = sourceClasses;
    data->target = target;
    data->targetClasses = targetClasses;
    data->sourceLength = static_cast<uint32_t>(StrLenW(source));
    data->targetLength = static_cast<uint32_t>(StrLenW(target));
    data->sourceLcid = static_cast<uint32_t>(e.sourceLcid);
    data->targetLcid = static_cast<uint32_t>(e.targetLcid);
    data->filter = filter;  // the caller's reference
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// ---- suggestions ------------------------------------------------------------------------------------------

uint32_t iErrorList::Suggestions(ULONG index, IMalloc *alloc, WCHAR ***block) {
  *block = nullptr;
  // The output pointer is already null, so each early return of 0 leaves the caller nothing to
  // free.
  const ERROR_ITEM *e = Entry(index);
  if (!e || !alloc) return 0;
  FINDING_SEGMENT r;
  const struct Done {
    iErrorList *list;
    FINDING_SEGMENT &r;
    ~Done() { list->FreeFindingSegment(r); }
  } done{this, r};
  // Fetched before the segment is read, so that no document is opened when there is no application
  // to ask. ReadFindingSegment finds it set and does not query again.
  if (FAILED(QueryHostInterface(IID_IApplicationSelf, reinterpret_cast<void **>(&r.application))) ||
      !r.application)
    return 0;
  std::vector<std::u16string> texts;
  IProcessSegments *check = nullptr;
  // The plug-in is asked only after a successful read. If the read fails, check stays null and
  // there is nothing to release.
  if (ReadFindingSegment(*e, r) && (check = Ask<IProcessSegments>(e->plugIn, IID_IProcessSegments))) {
    ERROR_INFO info{};
    FindingInfo(*e, info, true);
    IEnumSuggest *suggest = nullptr;
    if (SUCCEEDED(r.application->GetSuggestions(r.temp, r.resolver, r.filter, check, &r.data, &info,
                                                IID_IEnumSuggest, reinterpret_cast<void **>(&suggest))) &&
        suggest) {
      ULONG count = 0;
      if (SUCCEEDED(suggest->GetCount(&count))) {
        for (ULONG k = 0; k < count; ++k) {
          WCHAR *text = nullptr;
          // Each suggestion is copied and its block returned to the list's allocator at once. The
          // caller's allocator is used only for the packed result.
          if (suggest->GetSuggestion(k, allocator, &text) == S_OK && text) texts.emplace_back(text);
          if (text) allocator->Free(text);
        }
      }
      suggest->Release();
    }
    IMalloc *marks = info.allocator ? info.allocator : allocator;
    if ((info.flags & ERRINFO_SOURCEMARKS) && info.sourceMarks) marks->Free(info.sourceMarks);
    if ((info.flags & ERRINFO_TARGETMARKS) && info.targetMarks) marks->Free(info.targetMarks);
    if (info.plugIn) info.plugIn->Release();
    check->Release();
  }
  if (texts.empty()) return 0;
  // Packs everything into one block, pointers first and then the texts with their zeros, so one
  // Free releases it all. With 8-byte pointers, "ab" and "c" take 2 * 8 + (3 + 2) * 2 = 26 bytes,
  // with the texts at offsets 16 and 22. The pointers in front also keep both parts aligned.
  size_t bytes = texts.size() * sizeof(WCHAR *);
  for (const std::u16string &t : texts) bytes += (t.size() + 1) * sizeof(WCHAR);
  auto *packed = static_cast<BYTE *>(alloc->Alloc(bytes));
  // Running out of memory looks the same to the caller as having no suggestions: 0 and a null
  // block.
  if (!packed) return 0;
  auto **pointers = reinterpret_cast<WCHAR **>(packed);
  auto *at = reinterpret_cast<WCHAR *>(packed + texts.size() * sizeof(WCHAR *));
  for (size_t k = 0; k < texts.size(); ++k) {
    pointers[k] = at;
    std::memcpy(at, texts[k].c_str(), (texts[k].size() + 1) * sizeof(WCHAR));
    at += texts[k].size() + 1;
  }
  *block = pointers;
  return static_cast<uint32_t>(texts.size());
}
