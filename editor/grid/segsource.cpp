// Grid helper (drawing): the segment source's run list, styles, tag sizes, labels, pictures.
#include "grid/segsource.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <win32/win32.h>
#include <interfaces/drawframe.h>
#include <interfaces/importfilter.h>
#include <interfaces/language.h>
#include <interfaces/markup.h>
#include "image/dib.h"

// ---- CRunStrings ----

HRESULT CRunStrings::QueryInterface(REFIID riid, void **ppv) {
  // The out pointer is cleared before the interface is checked, so a refused request leaves null
  // behind.
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IMalloc)) return E_NOINTERFACE;
  *ppv = static_cast<IMalloc *>(this);
  AddRef();
  return S_OK;
}

// Appends one block: the size is rounded up to 8, the block is recorded as the next number, and
// `used` moves past it. A request of 10 bytes takes 16, and as a first block it grows the buffer
// to (0 + 16) * 2 + 32 = 64 bytes. Growing may move the buffer, so an earlier block's address can
// go stale at the next Alloc. Its number does not, and Text turns that back into an address.
void *CRunStrings::Alloc(SIZE_T size) {
  // Blocks stay aligned for the texts and records written into them.
  const size_t rounded = (size + 7) & ~size_t{7};
  // The first test catches size + 7 wrapping round. The second keeps (used + rounded) * 2 + 32
  // below from overflowing.
  if (rounded < size || rounded > std::numeric_limits<size_t>::max() / 2 - used - 32) return nullptr;
  try {
    if (used + rounded > buffer.size()) buffer.resize((used + rounded) * 2 + 32);
    // Room in both tables is made before anything is recorded, so push_back on offsets cannot
    // throw outside the try block below.
    if (offsets.size() == offsets.capacity()) {
      offsets.reserve(offsets.size() * 2 + 32);
      sizes.reserve(offsets.capacity());
    }
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  offsets.push_back(used);
  try {
    sizes.push_back(size);
  } catch (const std::bad_alloc &) {
    // The two tables must stay equally long, because Text indexes both with the same number. A
    // size that cannot be stored takes its offset back out. That can happen when an earlier call
    // grew offsets but failed to grow sizes.
    offsets.pop_back();
    return nullptr;
  }
  void *block = buffer.data() + used;
  used += rounded;
  return block;
}

// Starts numbering again from 0 and keeps the buffer's memory, so later blocks overwrite the old
// ones. Numbers and addresses handed out before are void after this.
void CRunStrings::Reset() {
  offsets.clear();
  sizes.clear();
  used = 0;
}

const WCHAR *CRunStrings::Text(UINT n, size_t *capacity) const {
  if (capacity) *capacity = 0;
  // This is also how a tag run without a label, whose value is 0xFFFFFFFF, ends up with no text.
  if (n >= offsets.size()) return nullptr;
  // Counted from the size asked for, not the rounded one: a block of 10 bytes gives 5 characters.
  if (capacity) *capacity = sizes[n] / sizeof(WCHAR);
  return reinterpret_cast<const WCHAR *>(buffer.data() + offsets[n]);
}

// ---- iSegmentSource: object ----

struct TAG_PIECE_CACHE;
// Declared ahead because the destructor needs it while the cache type is still incomplete.
// Deleting through an incomplete type would not run the destructors of the pictures inside.
static void DeleteTagPieceCache(TAG_PIECE_CACHE *cache);

iSegmentSource::iSegmentSource() : labels(new CRunStrings) {}

iSegmentSource::~iSegmentSource() {
  DeleteTagPieceCache(scaledPieces);
  labels->Release();
  if (filter) filter->Release();
  if (host) host->Release();
}

HRESULT iSegmentSource::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // IUnknown is answered through the ITextSource base, since the object has two interface bases
  // and a COM object must give one identity pointer.
  if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_ITextSource))
    *ppv = static_cast<ITextSource *>(this);
  else if (IsEqualGuid(riid, IID_IHostDepends))
    *ppv = static_cast<IHostDepends *>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG iSegmentSource::AddRef() { return ULONG(++refcount); }

ULONG iSegmentSource::Release() {
  // The count left is kept in a local because no member may be read once the object has deleted
  // itself.
  const LONG left = --refcount;
  if (left == 0) delete this;
  return ULONG(left);
}

HRESULT iSegmentSource::SetHost(IUnknown *given) {
  // The new host is referenced before the old one is released, so setting the same host again
  // cannot drop its last reference in between. SetSegmentFilter follows the same order.
  if (given) given->AddRef();
  if (host) host->Release();
  host = given;
  return S_OK;
}

HRESULT iSegmentSource::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  return host ? host->QueryInterface(riid, ppv) : E_NOINTERFACE;
}

HRESULT iSegmentSource::GetText(const WCHAR **out, UINT *count) {
  if (!out || !count) return E_POINTER;
  *out = text;
  *count = length;
  return S_OK;
}

// Keeps the pointers only, so the caller must keep both arrays alive. A null text forces the
// length to 0, which makes the `start < length` tests elsewhere fail. Call this before SetContent,
// which builds its runs from these members.
void iSegmentSource::SetText(const WCHAR *given, const DWORD *marks, UINT count) {
  text = given;
  attributes = marks;
  length = given ? count : 0;
}

void iSegmentSource::SetSegmentFilter(ISegmentFilter *given) {
  if (given) given->AddRef();
  if (filter) filter->Release();
  filter = given;
}

void iSegmentSource::SetPaintResources(HFONT font, const GRID_PAINT_RESOURCES *resources) {
  paintFont = font;
  paintResources = resources;
}

void iSegmentSource::TakeSettings(const iSegmentSource &from) {
  tagMode = from.tagMode;
  errorMarker = from.errorMarker;
  themeFontHeight = from.themeFontHeight;
  cell = from.cell;
}

void iSegmentSource::MeasureCell(HDC dc) {
  // Without a device context, or when the measurement fails, the previous cell stays; it starts as
  // 16 by 16.
  if (!dc) return;
  HGDIOBJ old = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
  SIZE extent{};
  if (GetTextExtentPoint32W(dc, u"X", 1, &extent)) cell = extent;
  SelectObject(dc, old);
}

// ---- filling ----

void iSegmentSource::SetContent(const DWORD *styleNumbers, const SEGMENT_CONTENT &content) {
  // Builds the whole run list anew: default font, then style and tag runs, then marks, then search
  // hits, and finally the sort. The host is set first because the font lookup below goes through
  // it.
  SetHost(content.markup);
  runs.clear();
  try {
    runs.reserve(length + 8);
  } catch (const std::bad_alloc &) {
    // Without memory the list stays empty, and GetRun answers S_FALSE for any index.
    return;
  }
  styles.Reset();

  // The default font: the column language's display font, else the look's interface font.
  LOGFONTW font{};
  bool haveFont = false;
  if (content.language) {
    ULONG size = sizeof font;
    // The blob counts only when it fills the LOGFONTW exactly. A language whose blob fails does
    // not fall back to the interface font, which is asked for only when there is no language.
    haveFont = content.language->GetTableBlob(QVLT_FONT, reinterpret_cast<BYTE *>(&font), &size) == S_OK &&
               size == sizeof font;
    // A theme height of 0 keeps the height the language's font came with.
    if (haveFont && themeFontHeight) font.lfHeight = themeFontHeight;
  } else if (host) {
    IDrawFrame *frame = nullptr;
    IHostDepends *chain = nullptr;
    if (SUCCEEDED(host->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&chain))) && chain) {
      chain->QueryHostInterface(IID_IDrawFrame, reinterpret_cast<void **>(&frame));
      // The chain was needed only to reach the frame, which holds its own reference from here on.
      chain->Release();
    }
    if (frame) {
      const DWORD key = 0;
      haveFont = frame->GetFrameMetrics(DFM_INTERFACEFONT, &key, &font, sizeof font) == S_OK;
      frame->Release();
    }
  }
  if (haveFont) styles.SetDefaultFont(font);
  // The old tag runs are already cleared, so no label number outlives the block it names.
  labels->Reset();

  if (styleNumbers && attributes && length && content.document) {
    bool open = false;
    SOURCE_RUN style{};
    // Starting from -1 makes style 0 count as a change at the first character, so it is looked up.
    // Starting from 0 leaves leading characters of style 0 without a run.
    DWORD current = (content.flags & SEGCONTENT_STYLEZERO) ? DWORD(-1) : 0;
    // Ends the open style run before position `at`. An empty run is dropped, for instance one
    // reopened behind a tag when another tag or the end of the text follows directly.
    auto close = [&](UINT at) {
      if (!open) return;
      open = false;
      style.length = at - style.start;
      if (style.length > 0) runs.push_back(style);
    };
    for (UINT i = 0; i < length; ++i) {
      // A tag character splits the style run around it. With five characters all in style 5 and a
      // tag at 2, the list becomes style 0 to 2, tag 2 to 3, style 3 to 5. The tag's own style
      // number is ignored, so `current` stays as it was.
      if (attributes[i] & 0x80000) {
        const bool wasOpen = open;
        close(i);
        SOURCE_RUN tag{i, 1, RUN_TAG, 0xFFFFFFFF};
        if (tagMode != 0) {
          WCHAR *label = nullptr;
          ULONG labelLength = 0;
          const HRESULT hr = content.column == 1
                                 ? content.document->GetSourceTagInfo(content.row, i, 0, labels, &label, &labelLength)
                                 : content.document->GetTargetTagInfo(content.row, i, 0, labels, &label, &labelLength);
          // The label is taken to be the last block the document asked `labels` for. Its number is
          // stored instead of its address, because the labels of later tags may make the buffer
          // move.
          if (hr == S_OK && labels->Count() > 0) tag.value = labels->Count() - 1;
        }
        runs.push_back(tag);
        if (wasOpen) {
          style.start = i + 1;
          open = true;
        }
        continue;
      }
      if (styleNumbers[i] == current) continue;
      close(i);
      current = styleNumbers[i];
      SEGMENT_STYLE documentStyle{};
      // A style the document does not know, or one AddStyle answers with 0, opens no run, so its
      // characters keep the default look. `current` has changed all the same, so the lookup is not
      // repeated for each character.
      if (content.document->EnumStyles(current, &documentStyle) == S_OK) {
        const uint32_t number = styles.AddStyle(documentStyle);
        if (number) {
          // The table number is folded into the kind: style 2 is stored as 3 + 2 = 5, and GetRun
          // subtracts RUN_STYLE again.
          style = SOURCE_RUN{i, 0, RUN_STYLE + number, 0};
          open = true;
        }
      }
    }
    close(length);
  }

  if (errorMarker && (content.markup || content.markup2) && content.document) {
    SEGMENT_INFO info{};
    info.size = sizeof info;
    info.flags = SEGMENTINFO_FILENAME;
    // Whatever this call allocates from `labels` is appended after the tag labels, so the numbers
    // in the tag runs stay right.
    if (SUCCEEDED(content.document->GetSegmentInfo(content.row, labels, &info))) {
      IImportFilterTransform *transform = nullptr;
      int transformIndex = static_cast<int>(info.indexInFile);
      // The index goes in as the segment's index in its file and may come back changed, so the
      // mapping calls use `transformIndex` while the mark key keeps info.indexInFile. On failure
      // the marks' positions are used unmapped.
      if (FAILED(content.document->GetSegmentInterface(content.row, &transformIndex, IID_IImportFilterTransform,
                                                       reinterpret_cast<void **>(&transform))))
        transform = nullptr;
      AddMarkRuns(content, content.markup, info.fileName, info.indexInFile, transform, transformIndex);
      if (content.flags & SEGCONTENT_SECONDMARKS)
        AddMarkRuns(content, content.markup2, info.fileName, info.indexInFile, transform, transformIndex);
      if (transform) transform->Release();
    }
  }
  AddHitRuns(content.column);
  // GetTagLabel does a binary search over this list, so the runs must be in order before the view
  // uses them.
  if (runs.size() > 1) SortRuns(runs.data(), static_cast<int>(runs.size()));
}

void iSegmentSource::AddMarkRuns(const SEGMENT_CONTENT &content, IUnknown *provider, const WCHAR *fileName,
                                 UINT indexInFile, IImportFilterTransform *transform, int transformIndex) {
  // Asks one provider for its marks by occurrence number, 0, 1, 2 and so on, until it answers
  // something other than S_OK, returns an empty range or reaches the loop's limit. Each usable
  // answer becomes one RUN_MARK with its back colour.
  if (!provider) return;
  IBilingualMarkupHost *marks = nullptr;
  if (FAILED(provider->QueryInterface(IID_IBilingualMarkupHost, reinterpret_cast<void **>(&marks))) || !marks) return;
  // One record both answer shapes fit: the text search's fields, then room for the rest.
  union {
    MARKUP_TEXT_INFO text;
    MARKUP_TARGET_INFO target;
  } query{};
  query.text.flags = MARKUP_RANGE | MARKUP_COLOR | (text ? uint32_t(MARKUP_TEXT_GIVEN) : uint32_t(0));
  query.text.text = text;
  query.text.length = static_cast<int32_t>(length);
  MARKUP_KEY key{fileName ? fileName : u"", static_cast<int32_t>(indexInFile), 0};
  // At most one mark per character and a few more: every answer moves on.
  for (UINT n = 0; n <= length + 8; ++n) {
    key.occurrence = static_cast<int32_t>(n);
    const HRESULT hr = content.column == 1
                           ? marks->GetSourceInfo(&key, reinterpret_cast<MARKUP_SOURCE_INFO *>(&query))
                           : marks->GetTargetInfo(&key, &query.target);
    if (hr != S_OK) break;
    // The answer's flags are copied out first, because the same record carries the next question
    // and keeps only the masked bits.
    const uint32_t flags = query.text.flags;
    query.text.flags &= 0xC3;
    int32_t start = query.text.start, end = query.text.end;
    // An empty range ends the whole search, whereas a mark without usable flags or one that cannot
    // be mapped is only skipped.
    if (start >= end) break;
    if (!(flags & (MARKUP_RANGE | MARKUP_COLOR))) continue;
    if (transform) {
      const ULONG plain[2] = {static_cast<ULONG>(std::max(start, 0)), static_cast<ULONG>(end)};
      ULONG coded[2] = {};
      const HRESULT mapped =
          content.column == 1 ? transform->MapSourcePositions(static_cast<ULONG>(transformIndex), plain, coded, 2)
                              : transform->MapTargetPositions(static_cast<ULONG>(transformIndex), plain, coded, 2);
      // The mapped range must be non-empty and its end must fit a signed 32-bit position.
      if (FAILED(mapped) || coded[0] >= coded[1] || coded[1] > std::numeric_limits<int32_t>::max()) continue;
      start = static_cast<int32_t>(coded[0]);
      end = static_cast<int32_t>(coded[1]);
    }
    const COLORREF color = query.text.color;
    // Colours that are too dark are replaced by a red (0x0000E1). RGB(20,20,20) sums to 60, below
    // 80, and is replaced; RGB(30,30,30) sums to 90, rounds down to 88 and is kept. An answer
    // without MARKUP_COLOR gets the red too.
    const UINT sum = (GetRValue(color) + GetGValue(color) + GetBValue(color)) & ~3u;
    const COLORREF back = (flags & MARKUP_COLOR) && sum >= 80 ? color : 0x0000E1;
    runs.push_back(SOURCE_RUN{static_cast<UINT>(std::max(start, 0)), static_cast<UINT>(end - std::max(start, 0)),
                              RUN_MARK, back});
  }
  marks->Release();
}

void iSegmentSource::AddHitRuns(UINT column) {
  if (!filter || !text) return;
  // Whether the matcher groups search this column (a failed question counts as yes).
  int wanted = 0;
  UINT size = sizeof wanted;
  // Option 3 is asked for the source column and option 4 for the target.
  const HRESULT hr = filter->GetOption(0, column == 1 ? 3 : 4, &wanted, &size);
  if (SUCCEEDED(hr) && wanted == 0) return;
  int position = 0, found = 0, kind = 0;
  // Every find lies after the previous one: at most one per position.
  for (UINT n = 0; n <= length + 1; ++n) {
    // The first call passes 0 and the later ones 1, with position, found and kind carried over
    // from the call before.
    if (filter->FindNext(n == 0 ? 0 : 1, text, static_cast<int>(length), &position, &found, &kind) != S_OK) break;
    // No colour is stored here; GetRun asks the filter for the hit colours when the run is read.
    runs.push_back(SOURCE_RUN{static_cast<UINT>(position), static_cast<UINT>(found), RUN_HIT, 0});
  }
}

// Quicksort in place. For starts 3, 1, 2 the pivot is 1: the first pass swaps 3 and 1 to give 1,
// 3, 2 and leaves front at 1 and back at 0. The second call then sorts 3, 2 into 2, 3. Another
// sort could leave runs with equal starts in a different order.
void iSegmentSource::SortRuns(SOURCE_RUN *entries, int count) {
  // Bounded by the partitioning: each level sorts strictly smaller parts.
  if (count < 2) return;
  // The pivot is a copy, because the swaps below may move the entry it came from.
  const SOURCE_RUN pivot = entries[count / 2];
  auto compare = [](const SOURCE_RUN &a, const SOURCE_RUN &b) {
    return static_cast<int32_t>(a.start) - static_cast<int32_t>(b.start);
  };
  int front = 0, back = count - 1;
  while (back >= front) {
    while (compare(entries[front], pivot) < 0) ++front;
    while (compare(entries[back], pivot) > 0) --back;
    // The scans have crossed, so both parts are settled and a swap would undo the order.
    if (back < front) break;
    std::swap(entries[front], entries[back]);
    ++front;
    --back;
  }
  // An entry left between `back` and `front` has the pivot's start and is already in place, so
  // neither call includes it.
  SortRuns(entries, back + 1);
  SortRuns(entries + front, count - front);
}

// ---- runs and styles ----

void iSegmentSource::ConvertStyle(SEGMENT_STYLE *out, const SEGMENT_STYLE *base, const SEGMENT_STYLE &style) {
  // Translates the document's STYLE_ bits into the text view's TEXTSTYLE_ bits. Only the parts
  // that are set get written, so the caller must have copied the base into `out` beforehand. The
  // flags start from zero and then name only what this style changes.
  out->flags = 0;
  // A style that sets only the weight still marks the whole font as given, with face and height
  // coming from what `out` already held. Without a base the font parts are left out.
  if ((style.flags & STYLE_FONT) && base) {
    out->flags = TEXTSTYLE_FONT;
    if (style.flags & STYLE_FACE) {
      std::memcpy(out->font.lfFaceName, style.font.lfFaceName, sizeof out->font.lfFaceName);
      // Ends the face name within its 32 characters, whatever the source held.
      out->font.lfFaceName[31] = 0;
    }
    if (style.flags & STYLE_HEIGHT) out->font.lfHeight = style.font.lfHeight;
    if (style.flags & STYLE_WEIGHT) out->font.lfWeight = style.font.lfWeight;
    if (style.flags & STYLE_ITALIC) out->font.lfItalic = style.font.lfItalic;
    if (style.flags & STYLE_UNDERLINE) out->font.lfUnderline = style.font.lfUnderline;
    if (style.flags & STYLE_STRIKEOUT) out->font.lfStrikeOut = style.font.lfStrikeOut;
  }
  if (style.flags & STYLE_COLOR) {
    out->color = style.color;
    out->flags |= TEXTSTYLE_TEXTCOLOR;
  }
  if (style.flags & STYLE_COLOR2) {
    out->color2 = style.color2;
    out->flags |= TEXTSTYLE_BACKCOLOR;
  }
}

HRESULT iSegmentSource::GetDefaultStyle(SEGMENT_STYLE *out, const SEGMENT_STYLE *base) {
  if (!out || !base) return E_POINTER;
  *out = *base;
  SEGMENT_STYLE style{};
  // At S_FALSE `out` is already a full copy of the base, flags included.
  if (!styles.GetStyle(0, &style)) return S_FALSE;
  ConvertStyle(out, base, style);
  return S_OK;
}

// Describes run `index` for the text view, with `end` exclusive. Tags, hits and marks write only
// the flags and colours they use, while a style run starts from `defaults` when given. When
// S_FALSE or an error is returned, `start` and `end` are not written.
HRESULT iSegmentSource::GetRun(UINT index, SEGMENT_STYLE *run, UINT *start, UINT *end,
                               const SEGMENT_STYLE *defaults) {
  if (!run || !start || !end) return E_POINTER;
  if (index >= runs.size()) return S_FALSE;
  const SOURCE_RUN &entry = runs[index];
  switch (entry.kind) {
    case RUN_TAG:
      run->flags = TEXTSTYLE_INLINE;
      break;
    case RUN_HIT: {
      run->flags = TEXTSTYLE_TEXTCOLOR | TEXTSTYLE_BACKCOLOR;
      int textColor = 0, backColor = 0;
      UINT size = sizeof backColor;
      // The back colour decides: without a filter or without that option, both hit colours are the
      // built-in pair. If only the text colour is missing, white is used on the filter's back
      // colour.
      if (!filter || FAILED(filter->GetOption(0, 2, &backColor, &size))) {
        run->color = 0xFFFFFF;
        run->color2 = 0x1F008D;
      } else {
        size = sizeof textColor;
        run->color = SUCCEEDED(filter->GetOption(0, 1, &textColor, &size)) ? static_cast<uint32_t>(textColor)
                                                                             : 0xFFFFFFu;
        run->color2 = static_cast<uint32_t>(backColor);
      }
      run->color2 |= 0xFF000000u;
      break;
    }
    case RUN_MARK:
      run->flags = TEXTSTYLE_BACKCOLOR;
      // The top byte is filled as for hits, so a mark of 0x0000E1 is reported as 0xFF0000E1.
      run->color2 = entry.value | 0xFF000000u;
      break;
    default: {
      SEGMENT_STYLE style{};
      if (!styles.GetStyle(entry.kind - RUN_STYLE, &style)) return S_FALSE;
      // This must come before ConvertStyle, which overwrites only the parts the style sets.
      if (defaults) *run = *defaults;
      ConvertStyle(run, defaults, style);
      break;
    }
  }
  *start = entry.start;
  *end = entry.start + entry.length;
  return S_OK;
}

// ---- tags ----

UINT iSegmentSource::GetTagLabel(UINT start, const WCHAR **out) {
  if (!out) return 0;
  *out = nullptr;
  // The runs are sorted by start.
  auto found = std::lower_bound(runs.begin(), runs.end(), start,
                                [](const SOURCE_RUN &run, UINT at) { return run.start < at; });
  while (found != runs.end() && found->start == start && found->kind != RUN_TAG) ++found;
  // Several runs may begin at one position, for example a tag under a mark, so the loop above
  // passes over the others until it meets the tag.
  if (found == runs.end() || found->start != start) return 0;
  size_t capacity = 0;
  const WCHAR *label = labels->Text(found->value, &capacity);
  // In tag mode 0 no label is shown, even if an earlier mode left some stored.
  if (!label || tagMode == 0) return 0;
  // A label ends at its zero or at the end of the block the document wrote it into.
  UINT n = 0;
  while (n < capacity && label[n]) ++n;
  if (n == 0) return 0;
  // Mode 1 shortens labels of more than 8 characters to the first five, three dots and the last
  // one: "paragraph1" becomes "parag...1". The result sits in a member buffer that the next
  // shortened label overwrites. An unshortened label points into `labels` and may lack a closing
  // zero, so callers must use the returned length.
  if (tagMode == 1 && n > 8) {
    constexpr UINT kShown = 9;
    static_assert(kShown < sizeof shortLabel / sizeof shortLabel[0]);
    std::memcpy(shortLabel, label, 5 * sizeof(WCHAR));
    shortLabel[5] = shortLabel[6] = shortLabel[7] = u'.';
    shortLabel[8] = label[n - 1];
    shortLabel[kShown] = 0;
    *out = shortLabel;
    return kShown;
  }
  *out = label;
  return n;
}

// Sizes a tag from the cell height c. With c = 16 the height is 24, and the widths are 16 / 2 + 8
// + 4 = 20 for a tag without the label attribute, 16 + 8 + 4 = 28 with it in mode 0, and 16 + 30 +
// 8 + 4 = 58 in modes 1 and 2 with a label 30 wide. The baseline equals the height, so the tag
// stands on the text line.
HRESULT iSegmentSource::MeasureInline(HDC dc, UINT start, UINT, SIZE *size, int *baseline) {
  const int c = cell.cy;
  const bool labelled = attributes && start < length && (attributes[start] & 0x20000);
  int width = 0;
  if ((tagMode == 1 || tagMode == 2) && labelled) {
    const WCHAR *label = nullptr;
    const UINT n = GetTagLabel(start, &label);
    SIZE extent{};
    if (n && label && dc) {
      // DrawInline draws labels in this same stock font; the two must agree or the label will not
      // fit its picture.
      HGDIOBJ old = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
      GetTextExtentPoint32W(dc, label, static_cast<int>(n), &extent);
      SelectObject(dc, old);
    }
    width = c + extent.cx + 8;
  } else {
    width = labelled ? c + 8 : c / 2 + 8;
  }
  if (size) *size = SIZE{width + 4, c + 8};
  if (baseline) *baseline = c + 8;
  return S_OK;
}

namespace {
// The pieces of a tag picture: the middle piece, the left caps (plain, pointed, diamond) and
// the right caps (plain, pointed, diamond), all from the paint resources.
enum { kPieceMiddle, kLeftPlain, kLeftPointed, kLeftDiamond, kRightPlain, kRightPointed, kRightDiamond, kPieces };

// The diamond caps are pointers that may be null, while the others are elements of the resources'
// array. The caller therefore tests for null as well as for an empty picture.
const CDib *PieceOf(const GRID_PAINT_RESOURCES &resources, int index) {
  switch (index) {
    case kPieceMiddle: return &resources.tagPictures[kTagMiddle];
    case kLeftPlain: return &resources.tagPictures[kTagLeftPlain];
    case kLeftPointed: return &resources.tagPictures[kTagLeftPointed];
    case kLeftDiamond: return resources.diamondLeft;
    case kRightPlain: return &resources.tagPictures[kTagRightPlain];
    case kRightPointed: return &resources.tagPictures[kTagRightPointed];
    case kRightDiamond: return resources.diamondRight;
    default: return nullptr;
  }
}

// The piece scaled to a height: the piece itself at its own height (or when it cannot be
// scaled), else `scaled`, made here.
const CDib *ScaledPiece(const CDib &piece, int height, CDib &scaled) {
  if (piece.IsEmpty() || height <= 0 || height == piece.Height()) return &piece;
  scaled.Create(piece.Width(), piece.Height(), piece.BitCount());
  if (scaled.IsEmpty()) return &piece;
  std::memcpy(scaled.GetBits(), piece.GetBits(), piece.ImageSize());
  // A piece 20 high wanted at 30 is scaled by 1.5. The result points to one of the two arguments,
  // so it lives only as long as they do.
  return scaled.Scale(static_cast<double>(height) / piece.Height()) ? &scaled : &piece;
}

// A scaled piece drawn with its left edge at x, cut at `limit`; its width.
int DrawPiece(HDC dc, const CDib &shown, int x, int limit, const RECT &rect) {
  // Returns the full width even when the piece is cut: a piece 10 wide at x = 95 with limit 100
  // draws 5 columns and returns 10. That carries the caller's x past the limit and ends its loop.
  if (shown.IsEmpty()) return 0;
  const int width = std::min(shown.Width(), limit - x);
  if (width <= 0) return shown.Width();
  // Centres the piece vertically, which matters when it could not be scaled to the rectangle's
  // height.
  const int top = (rect.top + rect.bottom - shown.Height()) / 2;
  SetDIBitsToDevice(dc, x, top, static_cast<DWORD>(width), static_cast<DWORD>(shown.Height()), 0, 0, 0,
                    static_cast<UINT>(shown.Height()), shown.GetBits(),
                    reinterpret_cast<const BITMAPINFO *>(shown.Header()), DIB_RGB_COLORS);
  return shown.Width();
}
}  // namespace

// The pieces scaled to one height, each made when first asked for at it. Every paint pass
// makes its resources anew, so a piece is kept with a copy of what it was scaled from and
// made again only when the piece asked for differs from that copy.
struct TAG_PIECE_CACHE {
  // The height that the entries of `shown` were made for.
  int height = 0;
  CDib from[kPieces];
  CDib scaled[kPieces];
  // Points into `from` or `scaled` of this same object, or is null when the piece must be made, so
  // the cache must not be copied.
  const CDib *shown[kPieces] = {};

  // The sizes are compared before the contents, so that memcmp runs over blocks of equal length.
  static bool Same(const CDib &a, const CDib &b) {
    return a.Width() == b.Width() && a.Height() == b.Height() && a.BitCount() == b.BitCount() &&
           a.ColorCount() == b.ColorCount() &&
           std::memcmp(a.ColorTable(), b.ColorTable(), a.ColorCount() * sizeof(RGBQUAD)) == 0 &&
           std::memcmp(a.GetBits(), b.GetBits(), a.ImageSize()) == 0;
  }
  static bool Copy(const CDib &piece, CDib &copy) {
    if (piece.IsEmpty() || !copy.Create(piece.Width(), piece.Height(), piece.BitCount())) return false;
    if (copy.ColorCount() != piece.ColorCount() && !copy.SetColorCount(piece.ColorCount())) return false;
    if (piece.ColorCount()) std::memcpy(copy.ColorTable(), piece.ColorTable(), piece.ColorCount() * sizeof(RGBQUAD));
    std::memcpy(copy.GetBits(), piece.GetBits(), piece.ImageSize());
    return true;
  }

  const CDib &Piece(const CDib &piece, int index, int at) {
    // A new height invalidates all pieces at once; the old pictures are freed one by one as each
    // piece is asked for again.
    if (at != height) {
      for (int i = 0; i < kPieces; ++i) shown[i] = nullptr;
      height = at;
    }
    if (shown[index] && Same(from[index], piece)) return *shown[index];
    // Cleared before the pictures are freed, so a failed copy below leaves no pointer to freed
    // memory.
    shown[index] = nullptr;
    scaled[index].Free();
    from[index].Free();
    if (!Copy(piece, from[index])) {
      from[index].Free();
      // Without a copy the caller's own piece is returned unscaled and nothing is cached, so the
      // next request tries again.
      return piece;
    }
    shown[index] = ScaledPiece(from[index], at, scaled[index]);
    return *shown[index];
  }
};

// Defined here, where the cache type is complete. The destructor may pass null, which delete
// accepts.
static void DeleteTagPieceCache(TAG_PIECE_CACHE *cache) { delete cache; }

void iSegmentSource::DrawTagPicture(HDC dc, const RECT &rect, WCHAR tag) {
  if (!dc || rect.right <= rect.left || !paintResources) return;
  if (!scaledPieces) scaledPieces = new (std::nothrow) TAG_PIECE_CACHE;
  if (!scaledPieces) return;
  TAG_PIECE_CACHE &cache = *scaledPieces;
  // The tag character picks the caps: U+25C4 gets a pointed left end, U+25BA a pointed right end,
  // U+2666 diamonds at both ends, and other characters plain ends.
  const int leftIndex = tag == 0x25C4 ? kLeftPointed : tag == 0x2666 ? kLeftDiamond : kLeftPlain;
  const int rightIndex = tag == 0x25BA ? kRightPointed : tag == 0x2666 ? kRightDiamond : kRightPlain;
  const CDib *left = PieceOf(*paintResources, leftIndex), *middle = PieceOf(*paintResources, kPieceMiddle);
  const CDib *right = PieceOf(*paintResources, rightIndex);
  const int height = rect.bottom - rect.top;
  // Each piece is scaled once for the height, the middle one then repeated; a missing piece
  // is left out.
  const int leftWidth =
      left && !left->IsEmpty() ? DrawPiece(dc, cache.Piece(*left, leftIndex, height), rect.left, rect.right, rect) : 0;
  // The right cap's width at this height, measured by drawing it at its place.
  const int rightWidth = !right || right->IsEmpty() ? 0
                         : height > 0 && height != right->Height()
                             ? static_cast<int>(right->Width() * (static_cast<double>(height) / right->Height()))
                             : right->Width();
  // The right cap's width is needed before it is drawn, because the middle must stop where the cap
  // begins.
  const int middleEnd = rect.right - rightWidth;
  if (middle && !middle->IsEmpty()) {
    const CDib &shown = cache.Piece(*middle, kPieceMiddle, height);
    // Repeats the middle piece between the caps. With the gap from 10 to 48 and a piece 8 wide it
    // is drawn at 10, 18, 26, 34 and 42, the last one cut to 6 columns. The step limit bounds the
    // work for very wide rectangles.
    for (int x = rect.left + leftWidth, steps = 0; x < middleEnd && steps < 4096; ++steps) {
      const int drawn = DrawPiece(dc, shown, x, middleEnd, rect);
      if (drawn <= 0) break;
      x += drawn;
    }
  }
  if (rightWidth > 0) DrawPiece(dc, cache.Piece(*right, rightIndex, height), middleEnd, rect.right, rect);
}

// Draws a tag's picture and then its label on top, giving the device context back with the font,
// brush, text colour and background mode it came with. Without a paint font and a line brush
// nothing is drawn and E_FAIL is returned.
HRESULT iSegmentSource::DrawInline(HDC dc, int x, int y, UINT start, UINT count) {
  HBRUSH paintBrush = paintResources ? paintResources->line : nullptr;
  if (!paintFont && !paintBrush) return E_FAIL;
  if (!dc) return E_POINTER;
  HGDIOBJ oldFont = paintFont ? SelectObject(dc, paintFont) : nullptr;
  HGDIOBJ oldBrush = paintBrush ? SelectObject(dc, paintBrush) : nullptr;
  const WCHAR *label = nullptr;
  UINT labelLength = 0;
  const bool labelled = attributes && start < length && (attributes[start] & 0x20000);
  if ((tagMode == 1 || tagMode == 2) && labelled) labelLength = GetTagLabel(start, &label);
  SIZE size{};
  MeasureInline(dc, start, count, &size, nullptr);
  // Takes back the 4 extra columns MeasureInline added, leaving a gap of 2 on each side of the
  // picture.
  const RECT picture{x + 2, y, x + size.cx - 2, y + size.cy};
  DrawTagPicture(dc, picture, text && start < length ? text[start] : 0);
  if (labelLength && label) {
    // The stock font replaces the paint font for the label, so the text takes the width
    // MeasureInline reserved for it.
    HGDIOBJ old = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
    const int mode = SetBkMode(dc, TRANSPARENT);
    const COLORREF color = SetTextColor(dc, 0);
    TextOutW(dc, picture.left + 4, y + 4, label, static_cast<int>(labelLength));
    SetTextColor(dc, color);
    SetBkMode(dc, mode);
    SelectObject(dc, old);
  }
  // The paint font and brush belong to the caller's paint pass, so they must not stay selected
  // after the call.
  if (oldBrush) SelectObject(dc, oldBrush);
  if (oldFont) SelectObject(dc, oldFont);
  return S_OK;
}
