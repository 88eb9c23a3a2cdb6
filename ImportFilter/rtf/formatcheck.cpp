// The formatting check: runs of bold, italic, underline, styles, sizes, faces and colours
// of a segment's source and target compared.
#include "formatcheck.h"

#include <vector>
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "pluginshell/settingsstring.h"
#include "rtfplugin.h"

namespace rtffilter {
namespace {

using rtfreader::FORMATRUNS;

// Compares the formatting of a segment's source and target and reports runs that have no
// counterpart on the other side. BeginFile stores the error list and the import filter,
// ProcessSegment fetches the two tables of runs from that filter, Compare hands them to the
// comparison of each enabled kind, and Report builds the finding. EndFile drops both references,
// and without a stored filter ProcessSegment does nothing. The option bits choose the kinds
// compared, answer IsErrorEnabled and decide which characters the filter is told to ignore. They
// are loaded, saved and edited by the property page half of the class.
const ERRORID_ROW kFormatRows[] = {
    {u"1.3", 1001},      {u"1.3.1.1", 1028}, {u"1.3.2.1", 1029}, {u"1.3.1.2", 1026}, {u"1.3.2.2", 1027},
    {u"1.3.1.3", 1024},  {u"1.3.2.3", 1025}, {u"1.3.1.4", 1023}, {u"1.3.2.4", 1022}, {u"1.3.1.5", 1030},
    {u"1.3.2.5", 1031},  {u"1.3.1.6", 1032}, {u"1.3.2.6", 1033}, {u"1.3.1.7", 1034}, {u"1.3.2.7", 1035},
};

// The option bit of a finding's identifier ("1.3.s.k"); 0 for an unknown one.
DWORD OptionOf(const WCHAR *id) {
  static const DWORD kBits[] = {0, 0x2, 0x4, 0x8, 0x1, 0x10, 0x20, 0x40};
  std::u16string text = id;
  // The group row "1.3" has three characters and fails here, so it has a text but no option. The
  // length test also makes the fixed index reads below valid.
  if (text.size() != 7 || text.compare(0, 4, u"1.3.") != 0 || (text[4] != '1' && text[4] != '2') || text[5] != '.')
    return 0;
  int kind = text[6] - '0';
  return kind >= 1 && kind <= 7 ? kBits[kind] : 0;
}

// The text number of the error type, shared by the findings of every kind.
constexpr UINT kTextFormat = 1036;
// Ties each check box of the dialog to its option bit and its label text. FillControls and
// ReadControls both walk this table, so a box and its bit stay matched in both directions.
const struct {
  UINT id;
  DWORD bit;
  UINT text;
} kBoxes[] = {{102, 0x1, 1003},     {103, 0x2, 1004},     {104, 0x4, 1005},
              {105, 0x8, 1006},     {106, 0x10, 1007},    {107, 0x20, 1008},
              {108, 0x10000, 1009}, {109, 0x20000, 1010}, {110, 0x40000, 1011}};

}  // namespace

// The filter pointer is kept without a reference; Detach clears it when the filter is no longer to
// be called.
iFormatPlugin::iFormatPlugin(viQVPlugIn *filter)
    : biPropertyPage(u"qvtrad2"), filter(filter), errorIds(kFormatRows) {}

// Covers a check that is destroyed between BeginFile and EndFile while it still holds its two
// references.
iFormatPlugin::~iFormatPlugin() {
  ReleaseAndNull(errorList);
  ReleaseAndNull(currentFilter);
}

// The class has several interface bases, each with its own place in the object, so each identifier
// needs a cast to the matching base. Identifiers not listed go to the page base and then to bUnk.
HRESULT iFormatPlugin::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  void *part = nullptr;
  if (IsEqualGuid(riid, IID_IPlugIn))
    part = static_cast<IPlugIn *>(this);
  else if (IsEqualGuid(riid, IID_INode))
    part = static_cast<INode *>(this);
  else if (IsEqualGuid(riid, IID_IProcessSegments))
    part = static_cast<IProcessSegments *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    part = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_IPluginInfo) || IsEqualGuid(riid, IID_IPluginInfoEx))
    part = static_cast<IPluginInfoEx *>(this);
  else if (IsEqualGuid(riid, IID_IHostDepends))
    part = static_cast<IHostDepends *>(this);
  else if (IsEqualGuid(riid, IID_IExtractIconW))
    part = static_cast<IExtractIconW *>(this);
  if (part) {
    *ppv = part;
    // Only the pointers found here are counted at this point; the two fallbacks below return
    // through their own QueryInterface.
    AddRef();
    return S_OK;
  }
  // The page's parts come with their reference from the page base.
  if (SUCCEEDED(biPropertyPage::QueryInterface(riid, ppv))) return S_OK;
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT iFormatPlugin::SetHost(IUnknown *newHost) {
  return Guarded([&] {
    biPropertyPage::SetHost(newHost);
    // A host language of 0 leaves the current texts in place.
    if (LANGID language = QueryHostLanguage(newHost)) SetLanguage(language);
    return S_OK;
  });
}

HRESULT iFormatPlugin::SetLanguage(LANGID language) {
  // A language that can't be set is answered with S_FALSE, which still counts as success for a
  // caller testing with SUCCEEDED.
  return Guarded([&] { return RtfTexts().SetLanguageBesideModule(language) ? S_OK : S_FALSE; });
}

HRESULT iFormatPlugin::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = kOrder;
  return S_OK;
}

HRESULT iFormatPlugin::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVFormatCheck;
  return S_OK;
}

// ---- IPluginInfo ----

HRESULT iFormatPlugin::GetErrorText(const WCHAR *id, WCHAR *buffer, ULONG *size) {
  if (!id || !buffer || !size || !*size) return E_POINTER;
  UINT number = errorIds.Lookup(id);
  if (!number) return E_INVALIDARG;
  CopyStringLimited(RtfText(number), buffer, size);
  buffer[*size] = 0;
  return S_OK;
}

HRESULT iFormatPlugin::GetErrorId(ULONG index, WCHAR *buffer, ULONG *size) {
  if (!buffer || !size || !*size) return E_POINTER;
  // A caller can list the identifiers by counting up from 0 until this error comes back.
  if (index >= errorIds.Count()) return E_INVALIDARG;
  CopyStringLimited(errorIds.GetNth(index), buffer, size);
  buffer[*size] = 0;
  return S_OK;
}

HRESULT iFormatPlugin::IsErrorEnabled(const WCHAR *id, int *enabled) {
  if (!id || !enabled) return E_POINTER;
  // The group identifier "1.3" has no bit of its own and is refused like an unknown one.
  DWORD bit = OptionOf(id);
  if (!bit) return E_INVALIDARG;
  *enabled = (options & bit) ? 1 : 0;
  return S_OK;
}

// ---- IProcessSegments ----

void iFormatPlugin::SendIgnoreCharacters() {
  // The filter is gone after Detach, while settings can still be loaded or saved.
  if (!filter) return;
  // Five is the largest count possible: two for spaces, one for tabs and two for returns. A new
  // ignored character needs a larger array.
  WCHAR characters[5];
  UINT n = 0;
  if (options & kIgnoreSpaces) {
    characters[n++] = 0x20;
    characters[n++] = 0xA0;
  }
  if (options & kIgnoreTabs) characters[n++] = 0x09;
  if (options & kIgnoreReturns) {
    characters[n++] = 0x0D;
    characters[n++] = 0x0A;
  }
  // Called with n = 0 too, so that switching the last ignore option off also reaches the filter.
  filter->SetIgnoreCharacters(characters, n);
}

HRESULT iFormatPlugin::BeginFile(IErrorList *list, IProgress *) {
  return Guarded([&]() -> HRESULT {
    // A BeginFile without a preceding EndFile must not leak the references of the earlier file.
    ReleaseAndNull(errorList);
    ReleaseAndNull(currentFilter);
    if (list) {
      errorList = list;
      errorList->AddRef();
      IErrorList *asked = nullptr;
      if (SUCCEEDED(list->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&asked))) && asked) {
        IUnknown *importFilter = nullptr;
        // The pointer is stored without AddRef and released in EndFile, so the reference handed
        // out by GetImportFilter is taken over. On failure currentFilter stays null and the
        // segments of this file pass without a comparison.
        if (SUCCEEDED(asked->GetImportFilter(&importFilter))) currentFilter = importFilter;
        asked->Release();
      }
    }
    // Sent again for each file, so the filter works with the current options before the first
    // segment is compared.
    SendIgnoreCharacters();
    return S_OK;
  });
}

HRESULT iFormatPlugin::EndFile(IProgress *) {
  ReleaseAndNull(errorList);
  ReleaseAndNull(currentFilter);
  return S_OK;
}

HRESULT iFormatPlugin::CheckSegment(SEGMENT_DATA *data, IUnknown *sink, IUnknown **) {
  // Single segments are not checked on request: valid arguments give S_FALSE and the result
  // pointer is left untouched.
  return data && sink ? S_FALSE : E_INVALIDARG;
}

HRESULT iFormatPlugin::ProcessSegment(SEGMENT_DATA *data) {
  if (!data) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    if (!currentFilter) return S_OK;
    // Only a filter that answers this interface can supply runs; for any other one the segment is
    // accepted unchecked.
    ITradosImport *trados = nullptr;
    if (FAILED(currentFilter->QueryInterface(IID_ITradosImport, reinterpret_cast<void **>(&trados))) || !trados)
      return S_OK;
    // Both start as null because the cleanup below runs even when GetFormatRuns fails or fills
    // just one of them.
    FORMATRUNS *source = nullptr, *target = nullptr;
    if (SUCCEEDED(trados->GetFormatRuns(data->index, &allocator, &source, &target)) && source && target) {
      IErrorList *list = nullptr;
      if (errorList && SUCCEEDED(errorList->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&list))) &&
          list) {
        Compare(trados, *source, *target, static_cast<int>(data->index), list);
        list->Release();
      }
    }
    // The tables were requested with this allocator, so they go back to the same one, after
    // Compare has finished reading them.
    if (source) allocator.Free(source);
    if (target) allocator.Free(target);
    trados->Release();
    return S_OK;
  });
}

// ---- runs ----

int iFormatPlugin::Position(const FORMATRUNS &side, UINT index) {
  // Turns a table index into a text position by counting the earlier entries whose mark has bit 2.
  // With marks 3, 1, 3 the index 2 gives position 1, since the middle entry takes part in runs but
  // has no width. An index past the end gives the full length.
  int n = 0;
  for (UINT i = 0; i < index && i < side.count; ++i)
    if (side.marks[i] & 2) ++n;
  return n;
}

iFormatPlugin::RANGE iFormatPlugin::NextFlagRun(const FORMATRUNS &side, UINT from, uint8_t bit) {
  // A run starts at an entry that has mark bit 1 and the wanted flag; entries without that mark
  // can neither start nor end a run.
  UINT i = from;
  while (i < side.count && !((side.marks[i] & 1) && (side.flags[i] & bit))) ++i;
  if (i >= side.count) {
    // No run left: first and end are equal, which Empty() tests, and next is the count, so a
    // further search from there finds nothing again.
    int end = Position(side, side.count);
    return {side.count, end, end};
  }
  // With marks 3, 3, 2, 3, 3 and the flag set at entries 1 and 3, the run starts at 1, passes the
  // unmarked entry 2 and stops at 4, giving the range 1 to 4 and next = 4. A run still open at the
  // end of the table ends there.
  UINT j = i + 1;
  while (j < side.count && !((side.marks[j] & 1) && !(side.flags[j] & bit))) ++j;
  return {j, Position(side, i), Position(side, j)};
}

iFormatPlugin::RANGE iFormatPlugin::NextValueRun(const FORMATRUNS &side, UINT from, uint32_t value,
                                                 const uint32_t *array) {
  // Works like NextFlagRun with equality in place of the flag test. The array must belong to the
  // same side, as it is read with that side's indexes.
  UINT i = from;
  while (i < side.count && !((side.marks[i] & 1) && array[i] == value)) ++i;
  if (i >= side.count) {
    int end = Position(side, side.count);
    return {side.count, end, end};
  }
  UINT j = i + 1;
  while (j < side.count && !((side.marks[j] & 1) && array[j] != value)) ++j;
  return {j, Position(side, i), Position(side, j)};
}

void iFormatPlugin::Report(IErrorList *list, int segment, const WCHAR *id, UINT text, bool sourceSide,
                           const RANGE &range, const WCHAR *value) {
  ERROR_INFO info{};
  // The size and the flags tell the receiver which fields are filled; a field without its flag
  // stays zero from the initialisation.
  info.size = sizeof(ERROR_INFO);
  info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_ERRORID | ERRINFO_PLUGIN;
  info.segment = segment;
  info.errorType = RtfText(kTextFormat);
  info.message = RtfText(text);
  info.errorId = id;
  info.plugIn = static_cast<IPlugIn *>(this);
  // Exactly one range is given, on the side where the run stands; the other side has no matching
  // place to show.
  if (sourceSide) {
    info.flags |= ERRINFO_SOURCERANGE;
    info.sourceStart = range.first;
    info.sourceEnd = range.end;
  } else {
    info.flags |= ERRINFO_TARGETRANGE;
    info.targetStart = range.first;
    info.targetEnd = range.end;
  }
  if (value) {
    info.flags |= ERRINFO_VALUE;
    // Only the pointer is passed. CompareValues hands in a buffer on its stack, which is valid
    // during this AddError call but not for long after it.
    info.value = value;
  }
  list->AddError(&info);
}

void iFormatPlugin::CompareFlags(IErrorList *list, int segment, const FORMATRUNS &s, const FORMATRUNS &t,
                                 uint8_t bit, const WCHAR *sourceId, UINT sourceText, const WCHAR *targetId,
                                 UINT targetText) {
  UINT a = 0, b = 0;
  while (a < s.count || b < t.count) {
    RANGE rs = NextFlagRun(s, a, bit);
    RANGE rt = NextFlagRun(t, b, bit);
    if (!rs.Empty() && rt.Empty())
      Report(list, segment, sourceId, sourceText, true, rs, nullptr);
    else if (rs.Empty() && !rt.Empty())
      Report(list, segment, targetId, targetText, false, rt, nullptr);
    if (rs.Empty() && rt.Empty()) break;
    // Both sides move on together. The side that has run out returns its count as next, so it
    // stays empty while the other side's remaining runs are reported one by one.
    a = rs.next;
    b = rt.next;
  }
}

void iFormatPlugin::CompareValues(ITradosImport *trados, IErrorList *list, int segment, const FORMATRUNS &a,
                                  const FORMATRUNS &b, bool sourceSide, int kind) {
  // The second index is 1 for the source and 0 for the target, the reverse of the digit order in
  // the identifiers. The rows follow kind, and each pair must agree with kFormatRows.
  static const WCHAR *const kIds[3][2] = {{u"1.3.2.4", u"1.3.1.4"}, {u"1.3.2.5", u"1.3.1.5"}, {u"1.3.2.6", u"1.3.1.6"}};
  static const UINT kTexts[3][2] = {{1022, 1023}, {1031, 1030}, {1033, 1032}};
  // Side a is walked run by run and side b is searched for each value, so the order and number of
  // runs don't matter here. One call finds only what b lacks; Compare calls again with the sides
  // swapped for the other direction.
  const uint32_t *values = kind == 0 ? a.style : kind == 1 ? a.size : a.font;
  const uint32_t *others = kind == 0 ? b.style : kind == 1 ? b.size : b.font;
  bool haveLast = false;
  uint32_t lastTested = 0;
  UINT i = 0;
  while (i < a.count) {
    if (!(a.marks[i] & 1)) {
      ++i;
      continue;
    }
    uint32_t value = values[i];
    // Entry i is marked and holds this value, so the run starts right at i and next lies beyond
    // it, which makes the loop advance.
    RANGE range = NextValueRun(a, i, value, values);
    i = range.next;
    if (kind == 2 && haveLast && value == lastTested) continue;
    haveLast = true;
    lastTested = value;
    bool found = false;
    // One match anywhere in b is enough. Faces with different numbers still match when
    // CompareFonts returns 0, as the same face may be listed under two numbers.
    for (UINT j = 0; j < b.count && !found; ++j) {
      if (kind == 2)
        found = others[j] == value ||
                trados->CompareFonts(static_cast<int>(others[j]), static_cast<int>(value)) == 0;
      else
        found = b.marks[j] != 0 && others[j] == value;
    }
    if (found) continue;
    WCHAR text[260] = {};
    const WCHAR *shown = text;
    if (kind == 0) {
      // A style without a name is shown by its RTF control word, for example \cs5 for style 5.
      if (FAILED(trados->GetStyleName(static_cast<int>(value), text, 256))) WcsFormat(text, 260, u"\\cs%i", value);
    } else if (kind == 1) {
      // RTF gives font sizes in half-points, so 24 is shown as 12; the integer division shows 25
      // as 12 too.
      WcsFormat(text, 260, u"%i", static_cast<int>(value / 2));
    } else if (FAILED(trados->GetFontName(static_cast<int>(value), text, 256))) {
      // Without a face name the finding is sent with no value rather than an empty one.
      shown = nullptr;
    }
    Report(list, segment, kIds[kind][sourceSide ? 1 : 0], kTexts[kind][sourceSide ? 1 : 0], sourceSide, range, shown);
  }
}

// Compares the number of colour runs, not the colours themselves. If the entries are all marked 3,
// source colours 0, 0, 5, 0 form three runs and a target in one colour forms one, so the second
// and third source runs are reported.
void iFormatPlugin::CompareColours(IErrorList *list, int segment, const FORMATRUNS &s, const FORMATRUNS &t) {
  UINT a = 0, b = 0;
  while (a < s.count || b < t.count) {
    auto next = [](const FORMATRUNS &side, UINT from) {
      while (from < side.count && !(side.marks[from] & 1)) ++from;
      if (from >= side.count) {
        int end = Position(side, side.count);
        return RANGE{side.count, end, end};
      }
      // The run takes the colour of its first marked entry, so the default colour forms runs like
      // any other.
      return NextValueRun(side, from, side.colour[from], side.colour);
    };
    RANGE rs = next(s, a);
    RANGE rt = next(t, b);
    if (!rs.Empty() && rt.Empty())
      Report(list, segment, u"1.3.1.7", 1034, true, rs, nullptr);
    else if (rs.Empty() && !rt.Empty())
      Report(list, segment, u"1.3.2.7", 1035, false, rt, nullptr);
    if (rs.Empty() && rt.Empty()) break;
    a = rs.next;
    b = rt.next;
  }
}

void iFormatPlugin::Compare(ITradosImport *trados, const FORMATRUNS &s, const FORMATRUNS &t, int segment,
                            IErrorList *list) {
  // Styles, sizes and faces need two passes with the tables swapped, while the flag and colour
  // comparisons handle both directions in one call.
  if (options & kStyle) {
    CompareValues(trados, list, segment, s, t, true, 0);
    CompareValues(trados, list, segment, t, s, false, 0);
  }
  // The 1, 2 and 4 passed here and below are bits of the run table's flags, not option bits; bold
  // is 1 there but 0x2 in the options.
  if (options & kBold) CompareFlags(list, segment, s, t, 1, u"1.3.1.1", 1028, u"1.3.2.1", 1029);
  if (options & kItalic) CompareFlags(list, segment, s, t, 2, u"1.3.1.2", 1026, u"1.3.2.2", 1027);
  if (options & kUnderline) CompareFlags(list, segment, s, t, 4, u"1.3.1.3", 1024, u"1.3.2.3", 1025);
  if (options & kSize) {
    CompareValues(trados, list, segment, s, t, true, 1);
    CompareValues(trados, list, segment, t, s, false, 1);
  }
  if (options & kFace) {
    CompareValues(trados, list, segment, s, t, true, 2);
    CompareValues(trados, list, segment, t, s, false, 2);
  }
  if (options & kColour) CompareColours(list, segment, s, t);
}

// ---- settings and page ----

void iFormatPlugin::OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) {
  // The defaults come first, so a missing or unreadable setting leaves a complete set of options
  // instead of the previous values.
  options = kDefaultOptions;
  WCHAR text[32] = {};
  if (element && ReadSettingString(*this, document, element, u"Options", text, 32) == S_OK) {
    // The bits are stored as one decimal number; the defaults 0x7003F are written as 458815.
    options = static_cast<DWORD>(WcsToInt(text));
  }
  // The filter keeps its own setting of the ignored characters and has to hear of each change.
  SendIgnoreCharacters();
}

void iFormatPlugin::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  // With the page open, the boxes hold newer choices than the member. Without a window the current
  // options are saved as they are.
  if (hwnd) ReadControls(hwnd);
  WCHAR text[32];
  WcsFormat(text, 32, u"%i", static_cast<int>(options));
  if (element) WriteSettingString(*this, document, element, u"Options", text);
  SendIgnoreCharacters();
}

void iFormatPlugin::FillControls(HWND window) {
  for (const auto &box : kBoxes) {
    SetDlgItemTextW(window, static_cast<int>(box.id), RtfText(box.text));
    CheckDlgButton(window, static_cast<int>(box.id), (options & box.bit) ? BST_CHECKED : BST_UNCHECKED);
  }
}

void iFormatPlugin::ReadControls(HWND window) {
  // Built up from zero, so that clearing a box also clears its bit.
  DWORD read = 0;
  for (const auto &box : kBoxes)
    if (IsDlgButtonChecked(window, static_cast<int>(box.id)) == BST_CHECKED) read |= box.bit;
  options = read;
}

const DLGTEMPLATE *iFormatPlugin::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = RtfTexts().LoadDialogTemplate(103, &n);
  // The size is set to 0 along with a null template, so a caller never pairs a missing resource
  // with a stale length.
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool iFormatPlugin::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  // A missing dialog resource makes the creation fail before any window is attempted.
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

int iFormatPlugin::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  if (!buffer || capacity <= 0) return 0;
  return WcsCopyLimit(buffer, RtfText(kTextFormatting), capacity);
}

int iFormatPlugin::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  // There is no help file: the buffer becomes an empty string and the length is 0.
  return 0;
}

}  // namespace rtffilter
