// The document of the XML report: filter, groups, figures and the element tree.
#include "report.h"

#include <algorithm>
#include <cstdio>
#include <win32/nls.h>
#include <win32/systime.h>
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "objects/factory.h"
#include "objects/strings.h"
#include "objects/version.h"
#include "reports/reporttext.h"
#include "texts.h"

namespace {

// Clears the caller's pointer after the release, so a second call on the same variable does
// nothing and a null pointer is accepted.
template <class T>
void ReleaseOf(T *&p) {
  if (p) p->Release();
  p = nullptr;
}

// Maps each byte to the code unit of the same value. The cast to unsigned char matters where char
// is signed: byte 0xE4 becomes 0x00E4, while without it the sign would carry over and give 0xFFE4.
std::u16string Widen(const char *text) {
  std::u16string out;
  for (const char *p = text; *p; ++p) out.push_back(static_cast<unsigned char>(*p));
  return out;
}

// Every blank as a no-break space.
std::u16string NoBreak(std::u16string text) {
  std::replace(text.begin(), text.end(), u' ', u'\u00A0');
  return text;
}

// An element with children: opened at the depth, closed on a line of its own.
class CParent {
 public:
  CParent(vXMLWriteProps *props, CXmlOut &out, const WCHAR *name, int depth) : tag(props, &out, name, depth) {}
  CXmlWriteTag &Tag() { return tag; }
  int Inner() const { return tag.Depth(); }
  void Open() { tag.Open(); }
  // The line break before the end tag is right only for elements that hold other elements. In an
  // element with text it would become part of the content, which is why WriteItem closes its
  // description without it.
  void End() {
    tag.NewLine();
    tag.Close();
  }

 private:
  CXmlWriteTag tag;
};

}  // namespace

// ---- the state filter ----

iEListFiltered::iEListFiltered(IErrorListReport *list, DWORD mask) : list(list), mask(mask) { list->AddRef(); }

iEListFiltered::~iEListFiltered() { list->Release(); }

// Only the error list interfaces lead to the filter. Any other interface comes from the wrapped
// list itself, so what is read through it has not passed the state mask; the IErrorSummary that
// Prepare asks for is such a case.
HRESULT iEListFiltered::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IErrorList) ||
      IsEqualGuid(riid, IID_IErrorListReport)) {
    *ppv = static_cast<IErrorListReport *>(this);
    AddRef();
    return S_OK;
  }
  return list->QueryInterface(riid, ppv);
}

// Hidden findings keep their index, because GetErrorCount still gives the count of the wrapped
// list. A loop over the list must therefore compare with S_OK: S_FALSE is a success code, and
// SUCCEEDED would let hidden rows through.
HRESULT iEListFiltered::GetError(ULONG index, ERROR_INFO *info) {
  if (!info) return E_POINTER;
  // The mask test needs the state even if the caller did not ask for it. The bit is added to the
  // caller's own request, so the other fields are still filled.
  info->flags |= ERRINFO_STATE;
  HRESULT hr = list->GetError(index, info);
  // A record that came back without a state, or is too small to hold one, cannot be tested and is
  // passed on as the list answered it.
  if (FAILED(hr) || !(info->flags & ERRINFO_STATE) || info->size < ERRINFO_SIZE_STATE) return hr;
  // With mask 0x0A, state 3 gives 0x0A >> 3 = 1 and passes, while state 2 gives 0x0A >> 2 = 2,
  // whose lowest bit is 0, and is hidden. The & 31 keeps the shift below the width of the mask.
  if (mask >> (static_cast<uint32_t>(info->state) & 31) & 1) return S_OK;
  // With no flags set, a caller that checks only for failure still finds no field marked as
  // filled.
  info->flags = 0;
  return S_FALSE;
}

// Builds the mask that iEListFiltered tests. With all four keys on it is 0x01 + 0x04 + 0x42 + 0x08
// = 0x4F. One key governs both state 1 and state 6. States 4 and 5 have no bit here, so findings
// in them are hidden whatever the settings say.
DWORD ReportStateMask(IReportExchange *settings) {
  auto on = [&](int key) {
    LONG value = 0;
    return !settings || settings->GetValue(key, &value) != S_OK || value != 0;
  };
  DWORD mask = 0;
  if (on(ReportKey::ShowUndefined)) mask |= 1u << 0;
  if (on(ReportKey::ShowNoError)) mask |= 1u << 2;
  if (on(ReportKey::ShowIsError)) mask |= (1u << 1) | (1u << 6);
  if (on(ReportKey::ShowKOError)) mask |= 1u << 3;
  return mask;
}

// ---- groups ----

CGroupByType::CGroupByType(IReportSummary *summary, const WCHAR *item, const WCHAR *name, LONG type)
    : name(name ? name : u""), wanted(type) {
  // Collects the ids of the sub-items whose type matches. A sub-item of type -1 goes into the
  // error group as well as the warning group, and one whose entry carries no type is left out of
  // both.
  SummaryNode below(summary, item, 1);
  for (UINT i = 0; i < below.ChildCount(); ++i) {
    SummaryNode sub(summary, below.ChildId(i));
    const SUMMARY_ENTRY &e = sub.Entry();
    if (!(e.flags & SENTRY_TYPE)) continue;
    if (e.type == type || e.type == -1) ids.emplace_back(below.ChildId(i));
  }
  // AcceptFinding searches this list by halves, so it must be sorted in the same code unit order
  // that the search compares with.
  std::sort(ids.begin(), ids.end());
}

// A finding without an id cannot be tied to a quality item and is accepted here by each of them.
// Only the type check in CReportGroup can still keep it out, so it may be listed under several
// items.
bool CGroupByType::AcceptFinding(const ERROR_INFO &info) {
  if (!(info.flags & ERRINFO_ERRORID) || !info.errorId || !info.errorId[0]) return true;
  return std::binary_search(ids.begin(), ids.end(), std::u16string_view(info.errorId),
                            [](const auto &a, const auto &b) { return std::u16string_view(a) < std::u16string_view(b); });
}

// Picks the rows once, at construction; the filter is not kept and may go away afterwards. Without
// a filter every index is taken, including rows that a state filter hides. With one, a row must be
// readable with S_OK, have an accepted type and pass AcceptFinding.
CReportGroup::CReportGroup(IErrorListReport *list, IReportSummary *summary, IReportSummaryCallback *callback,
                           vGroupFilter *filter)
    : list(list), summary(summary), callback(callback) {
  if (list) list->AddRef();
  if (summary) summary->AddRef();
  if (callback) callback->AddRef();
  if (filter) name = filter->GetName();
  ULONG count = 0;
  if (!list || FAILED(list->GetErrorCount(&count))) return;
  if (!filter) {
    for (ULONG i = 0; i < count; ++i) rows.push_back(i);
    return;
  }
  DWORD required = filter->GetRequiredFields();
  IReportSummaryInfo *classify = nullptr;
  // Classifying is optional: without a summary, a callback or the interface, the type check is
  // skipped and AcceptFinding alone decides.
  if (!summary || !callback ||
      FAILED(summary->QueryInterface(IID_IReportSummaryInfo, reinterpret_cast<void **>(&classify))))
    classify = nullptr;
  for (ULONG i = 0; i < count; ++i) {
    ERROR_INFO info{};
    info.size = sizeof(info);
    info.flags = required;
    if (list->GetError(i, &info) != S_OK) continue;
    if (classify) {
      int32_t type = 0;
      ULONG size = sizeof(type);
      // A row whose classification fails is not dropped; it goes on to AcceptFinding. Only a type
      // that was determined and is not wanted excludes it.
      if (SUCCEEDED(classify->ClassifyRow(callback, &info, 1, &type, &size)) && !filter->AcceptType(type)) continue;
    }
    if (filter->AcceptFinding(info)) rows.push_back(i);
  }
  ReleaseOf(classify);
}

CReportGroup::~CReportGroup() {
  ReleaseOf(callback);
  ReleaseOf(summary);
  ReleaseOf(list);
}

// Translates a position in the group to an index in the error list. With rows {3, 8}, index 1
// gives row 8 and index 2 gives false, leaving *row untouched.
bool CReportGroup::GetRow(UINT index, ULONG *row) const {
  if (!list || index >= rows.size()) return false;
  *row = rows[index];
  return true;
}

// Computes the weighted sum and the KO count in one pass and keeps both; bit 1 of cached marks
// them as done. The items argument therefore counts only on the first call: if it is null then,
// both figures stay 0 for the life of the group.
LONG CReportGroup::GetWeightedSum(IReportExchangeAdvanced *items) {
  if (cached & 1) return weightedSum;
  cached |= 1;
  if (!list || !items) return weightedSum;
  for (ULONG row : rows) {
    ERROR_INFO info{};
    info.size = sizeof(info);
    info.flags = ERRINFO_ERRORID | ERRINFO_STATE;
    if (list->GetError(row, &info) != S_OK) continue;
    if ((info.flags & ERRINFO_ERRORID) && info.errorId) {
      REPORT_ITEM item{};
      item.size = sizeof(item);
      item.mask = RITEM_SELECTED | RITEM_WEIGHT;
      if (items->FindItem(nullptr, info.errorId, &item) == S_OK && (item.mask & RITEM_WEIGHT))
        weightedSum += item.weight;
    }
    // A KO finding counts even when its id has no weight or is not found among the items.
    if ((info.flags & ERRINFO_STATE) && info.state == ErrorState::KOError) ++koCount;
  }
  return weightedSum;
}

// Weighted points per hundred words: 15 points in 1000 words give 15 * 100.0 / 1000 = 1.5. Without
// words the rate is 0, which avoids a division by zero.
double CReportGroup::GetErrorRate(IReportExchangeAdvanced *items, ULONG words) {
  LONG sum = GetWeightedSum(items);
  return words ? sum * 100.0 / words : 0.0;
}

LONG CReportGroup::GetKOCount(IReportExchangeAdvanced *items) {
  // Called for its side effect, since koCount is filled in the pass that computes the sum.
  GetWeightedSum(items);
  return koCount;
}

// Takes the position in the group, not the error list row. Bit 2 of cached marks the groups as
// built. Rows without a plug-in, a group number or an IGroupDeltaProvider are left out, so the
// lookup may find nothing for them.
CDeltaGroups *CReportGroup::GetDeltaGroup(UINT index) {
  if (!(cached & 2)) {
    cached |= 2;
    IMalloc *heap = nullptr;
    for (ULONG row : rows) {
      ERROR_INFO info{};
      info.size = sizeof(info);
      info.flags = ERRINFO_PLUGIN | ERRINFO_GROUP;
      if (FAILED(list->GetError(row, &info)) || !(info.flags & ERRINFO_PLUGIN) || !(info.flags & ERRINFO_GROUP) ||
          !info.plugIn)
        continue;
      IGroupDeltaProvider *provider = nullptr;
      if (FAILED(info.plugIn->QueryInterface(IID_IGroupDeltaProvider, reinterpret_cast<void **>(&provider))) ||
          !provider)
        continue;
      if (!heap) heap = new iMallocHeap();
      WCHAR *source = nullptr, *target = nullptr;
      if (FAILED(list->GetSourceSegment(row, heap, &source))) source = nullptr;
      if (FAILED(list->GetTargetSegment(row, heap, &target))) target = nullptr;
      // The segment texts are freed and the provider is released right after this call, so
      // whatever the array keeps until ComputeAll must be its own copy or its own reference.
      deltas.Add(row, info.errorGroup, source ? source : u"", target ? target : u"", provider);
      if (source) heap->Free(source);
      if (target) heap->Free(target);
      provider->Release();
    }
    ReleaseOf(heap);
    // Runs only after the loop, when all the rows that belong together have been added.
    deltas.ComputeAll();
  }
  return index < rows.size() ? deltas.Find(rows[index]) : nullptr;
}

// ---- environment ----

void CXmlEnvironment::Now(SYSTEMTIME *time) { GetLocalTime(time); }

HRESULT CXmlEnvironment::NewGuid(GUID *guid) { return CoCreateGuid(guid); }

std::u16string CXmlEnvironment::LanguageName(LCID language) {
  WCHAR buffer[128] = {};
  int n = XmlTexts().GetLocaleInfo(language, LOCALE_SLANGUAGE, buffer, 128, nullptr);
  return n > 0 ? std::u16string(buffer) : std::u16string();
}

// A null module stands for the module this code runs in. A missing version string gives an empty
// text, and report_info is then written empty.
std::u16string CXmlEnvironment::FileVersion(HMODULE module) {
  CVersionInfo version(module ? module : GetModuleInstance());
  String text;
  return version.GetString(text, 3) ? std::u16string(text.Text()) : std::u16string();
}

// ---- the run context ----

CReportParam::CReportParam(IReportExchange *settings, IReportExchangeAdvanced *advanced, IReportSummary *summary,
                           IReportSummaryCallback *callback, IErrorListReport *list, CXmlEnvironment *environment,
                           HMODULE module)
    : settings(settings), advanced(advanced), summary(summary), callback(callback), list(list),
      environment(environment), module(module) {
  // Each interface may be null and is held until the destructor. The environment is not reference
  // counted: it must not be null and must outlive this object.
  for (IUnknown *p : {static_cast<IUnknown *>(settings), static_cast<IUnknown *>(advanced),
                      static_cast<IUnknown *>(summary), static_cast<IUnknown *>(callback),
                      static_cast<IUnknown *>(list)})
    if (p) p->AddRef();
  // The time is taken once, here, so the date in the header is the moment the context was built
  // and not the moment of writing.
  environment->Now(&now);
}

CReportParam::~CReportParam() {
  // The change source and the top node were made from the list and the summary, so they go first.
  // Left to the normal member destruction they would outlive the references released below.
  changes.reset();
  top.reset();
  ReleaseOf(list);
  ReleaseOf(callback);
  ReleaseOf(summary);
  ReleaseOf(advanced);
  ReleaseOf(settings);
}

// Must succeed before Write or GetTopEntry is used, as both dereference the top node created here.
// Only a missing list is an error; languages, word count or file names that cannot be read leave
// zeros, empty texts or a shorter file list.
HRESULT CReportParam::Prepare() {
  if (!list) return E_POINTER;
  if (FAILED(list->GetFileLanguages(0, &sourceLanguage, &targetLanguage))) sourceLanguage = targetLanguage = 0;
  if (FAILED(list->GetWordCount(&words, 1))) words = 0;
  IErrorSummary *fileList = nullptr;
  if (SUCCEEDED(list->QueryInterface(IID_IErrorSummary, reinterpret_cast<void **>(&fileList))) && fileList) {
    ULONG count = 0;
    if (SUCCEEDED(fileList->GetCount(1, &count))) {
      for (ULONG i = 0; i < count; ++i) {
        WCHAR name[517] = {};
        // The capacity is passed in bytes, 516 * 2 = 1032 with two-byte characters. The array has
        // one element more, which is set to 0 after the call so that the name ends even when it
        // fills the whole room.
        ULONG length = 516 * sizeof(WCHAR);
        if (FAILED(fileList->GetItem(1, i, name, &length))) continue;
        name[516] = 0;
        files.emplace_back(name);
      }
    }
    fileList->Release();
  }
  std::sort(files.begin(), files.end());
  if (sourceLanguage) sourceName = environment->LanguageName(sourceLanguage);
  if (targetLanguage) targetName = environment->LanguageName(targetLanguage);
  top = std::make_unique<SummaryNode>(summary, u"");
  // The quality items are the children of the first child of the top node. With no such child the
  // list stays empty, and the quality and finding sections are written without items.
  if (top->ChildCount()) {
    SummaryNode first(summary, top->ChildId(0));
    for (UINT i = 0; i < first.ChildCount(); ++i) qualityIds.emplace_back(first.ChildId(i));
  }
  LONG value = 0;
  // Unlike the Show keys in ReportStateMask, this one counts as off when it cannot be read.
  showChanges = settings && settings->GetValue(ReportKey::ShowChanges, &value) == S_OK && value != 0;
  changes = std::make_unique<CChangeSource>(list);
  return S_OK;
}

// A single KO finding rejects the text whatever its rate; the KO count then replaces {1} in the
// message. Otherwise the exact rate is compared, not the rounded one that is displayed: with a
// good level of 1.0, a rate of 1.04 is shown as "1.0 %" but is only accepted.
std::u16string CReportParam::GetVerdict(double rate, LONG koCount) const {
  if (koCount > 0) {
    String text;
    std::u16string count = Number(koCount);
    ReplaceAllText(XmlText(IDS_REJECTEDKO), u"{1}", count.c_str(), text);
    return std::u16string(text.Text());
  }
  // The boundaries of the common report settings: a rate at a level still has it.
  if (rate <= levelGood) return XmlText(IDS_GOOD);
  if (rate <= levelAccept) return XmlText(IDS_ACCEPTED);
  return XmlText(IDS_REJECTED);
}

std::u16string CReportParam::Number(long long value) const { return Widen(std::to_string(value).c_str()); }

// One decimal place, so 1.25 and its neighbours lose their further digits in the report. The
// doubled percent sign prints a single one.
std::u16string CReportParam::Level(double level) const {
  char text[64];
  std::snprintf(text, sizeof(text), "%.1f %%", level);
  return Widen(text);
}

// The order is fixed by XML: the declaration comes first and the style sheet link stands before
// the root element. Attributes have to be added before Open writes the start tag. The results of
// the single writes are not looked at, so the final Flush is what tells the caller about success.
HRESULT CReportParam::Write(CXmlOut &out, bool byteOrderMark, bool declaration) {
  WriteXmlDeclaration(out, this, byteOrderMark, declaration);
  WriteStyleSheetLink(out, this, styleSheet.c_str());
  const bool lumora = flags & RF_LUMORA;
  CParent root(this, out, u"quorvixreport", 0);
  if (lumora) root.Tag().AddAttribute(u"type", u"translate");
  root.Tag().AddAttribute(u"version", u"3.0");
  if (lumora) {
    root.Tag().AddAttribute(u"status", u"qualified");
    root.Tag().AddAttribute(u"corvale", u"false");
  }
  root.Open();
  int depth = root.Inner();
  std::u16string version = environment->FileVersion(module);
  WriteValueElement(this, out, depth, u"report_info", version.c_str());
  WriteHeader(out, depth);
  WriteQuality(out, depth);
  WriteFindings(out, depth, true);
  WriteFindings(out, depth, false);
  root.End();
  return out.Flush();
}

void CReportParam::WriteHeader(CXmlOut &out, int depth) {
  CParent header(this, out, u"header", depth);
  header.Open();
  int inner = header.Inner();
  WriteValueElement(this, out, inner, u"projectname", projectName.c_str());
  const struct {
    const WCHAR *element;
    int key;
  } people[] = {{u"Kunde", ReportKey::Customer}, {u"Uebersetzer", ReportKey::Translator}, {u"revisor", ReportKey::Tester}};
  for (const auto &p : people) {
    WCHAR text[257] = {};
    // A text that is missing or unreadable is reset to empty, and its element is still written, so
    // the header keeps the same elements in the same order.
    if (!settings || settings->GetText(p.key, text, 256) != S_OK) text[0] = 0;
    WriteValueElement(this, out, inner, p.element, text);
  }
  WCHAR date[64];
  // Local time without seconds. Month, day, hour and minute are padded to two digits, so month 3,
  // day 7 at 9:05 ends in "-03-07 09:05" and the dates sort as text.
  WcsFormat(date, 64, u"%i-%02i-%02i %02i:%02i", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute);
  WriteValueElement(this, out, inner, u"date", date);
  WriteValueElement(this, out, inner, u"sourcelang", sourceName.c_str());
  WriteValueElement(this, out, inner, u"targetlang", targetName.c_str());
  if (flags & RF_LUMORA) WriteValueElement(this, out, inner, u"task", u"");
  WriteValueElement(this, out, inner, u"numberOfFiles", Number(static_cast<long long>(files.size())).c_str());
  WriteValueElement(this, out, inner, u"optFile", configFile.c_str());
  header.End();
}

// Written only in the Lumora form. The values are constant zeros, not figures taken from the error
// list.
void CReportParam::WriteMatchZeros(CXmlOut &out, int depth) {
  if (!(flags & RF_LUMORA)) return;
  for (const WCHAR *name : {u"no_match", u"fuzzy_match", u"match_100", u"xu_match"})
    WriteValueElement(this, out, depth, name, u"0");
}

void CReportParam::WriteQuality(CXmlOut &out, int depth) {
  CParent quality(this, out, u"quality", depth);
  quality.Open();
  for (const std::u16string &id : qualityIds) WriteQualityItem(out, quality.Inner(), id.c_str());
  WriteResults(out, quality.Inner());
  quality.End();
}

namespace {
long long Points(const SUMMARY_ENTRY &e) {
  // Error and warning points are added as 64-bit numbers. A part whose flag is not set counts as
  // 0, because its field was not filled.
  return static_cast<long long>((e.flags & SENTRY_ERRORPOINTS) ? e.errorPoints : 0) +
         ((e.flags & SENTRY_WARNINGPOINTS) ? e.warningPoints : 0);
}
}  // namespace

void CReportParam::WriteQualityItem(CXmlOut &out, int depth, const WCHAR *id) {
  SummaryNode node(summary, id);
  // Returns before any tag is opened, so a skipped item leaves no trace in the output. With
  // RF_SHOWINACTIVE the item is written, and its weight, where given, reads "n.a.".
  if (!node.IsActive() && !(flags & RF_SHOWINACTIVE)) return;
  SummaryNode below(summary, id, 1);
  const SUMMARY_ENTRY &e = node.Entry();
  CParent item(this, out, u"qualityitem", depth);
  item.Open();
  int inner = item.Inner();
  WriteValueElement(this, out, inner, u"name", node.DisplayName());
  WriteValueElement(this, out, inner, u"internal_name", node.DisplayName());
  WriteValueElement(this, out, inner, u"errorid", node.Id());
  WriteValueElement(this, out, inner, u"error_count", Number((e.flags & SENTRY_COUNT) ? e.count : 0).c_str());
  WriteValueElement(this, out, inner, u"error_points", Number(Points(e)).c_str());
  WriteValueElement(this, out, inner, u"ignored", u"0");
  // An item with sub-items gets no weight of its own, since each sub-item states one. Only an item
  // without them writes error_weight, which is empty when the summary has no weight.
  if (below.ChildCount()) {
    WriteMatchZeros(out, inner);
    for (UINT i = 0; i < below.ChildCount(); ++i) WriteSubItem(out, inner, below.ChildId(i));
  } else {
    std::u16string weight = !node.IsActive()            ? u"n.a."
                            : (e.flags & SENTRY_WEIGHT) ? Number(e.weight)
                                                        : u"";
    WriteValueElement(this, out, inner, u"error_weight", weight.c_str());
    WriteMatchZeros(out, inner);
  }
  item.End();
}

void CReportParam::WriteSubItem(CXmlOut &out, int depth, const WCHAR *id) {
  SummaryNode node(summary, id);
  if (!node.IsActive() && !(flags & RF_SHOWINACTIVE)) return;
  const SUMMARY_ENTRY &e = node.Entry();
  CParent item(this, out, u"qualitysubitem", depth);
  item.Open();
  int inner = item.Inner();
  WriteValueElement(this, out, inner, u"name", node.DisplayName());
  WriteValueElement(this, out, inner, u"subitem_internal_name", node.DisplayName());
  WriteValueElement(this, out, inner, u"errorid", node.Id());
  WriteValueElement(this, out, inner, u"error_count", Number((e.flags & SENTRY_COUNT) ? e.count : 0).c_str());
  WriteValueElement(this, out, inner, u"ignored", u"0");
  // Differs from WriteQualityItem in the case of a missing weight: an active sub-item then shows
  // -1 instead of an empty text.
  std::u16string weight = !node.IsActive() ? u"n.a." : Number((e.flags & SENTRY_WEIGHT) ? e.weight : -1);
  WriteValueElement(this, out, inner, u"error_weight", weight.c_str());
  WriteValueElement(this, out, inner, u"error_points", Number(Points(e)).c_str());
  WriteMatchZeros(out, inner);
  item.End();
}

// Blanks in name and value become no-break spaces, so "1.5 %" cannot be split between number and
// sign when the report is displayed.
void CReportParam::WriteResultItem(CXmlOut &out, int depth, const WCHAR *name, const std::u16string &value) {
  CParent item(this, out, u"resultitem", depth);
  item.Open();
  WriteValueElement(this, out, item.Inner(), u"name", NoBreak(name).c_str());
  WriteValueElement(this, out, item.Inner(), u"value", NoBreak(value).c_str());
  item.End();
}

void CReportParam::WriteFigures(CXmlOut &out, int depth, LONG sum, double rate, LONG koCount) {
  WriteResultItem(out, depth, XmlText(IDS_WEIGHTEDSUM), Number(sum));
  WriteResultItem(out, depth, XmlText(IDS_ERRORRATE), Level(rate));
  WriteResultItem(out, depth, XmlText(IDS_RESULT), GetVerdict(rate, koCount));
  WriteResultItem(out, depth, XmlText(IDS_GOODLEVEL), Level(levelGood));
  WriteResultItem(out, depth, XmlText(IDS_ACCEPTLEVEL), Level(levelAccept));
}

// The main figures come from the top node of the summary, and a figure whose flag is not set is
// written as 0. The two sections of the Lumora form are computed separately from the rows of the
// error list.
void CReportParam::WriteResults(CXmlOut &out, int depth) {
  CParent results(this, out, u"results", depth);
  results.Open();
  int inner = results.Inner();
  const SUMMARY_ENTRY &e = top->Entry();
  if (flags & RF_WORDCOUNT) WriteResultItem(out, inner, XmlText(IDS_WORDCOUNT), Number(words));
  WriteFigures(out, inner, (e.flags & SENTRY_ERRORPOINTS) ? e.errorPoints : 0, top->ComputeSummaryRate(words),
               (e.flags & SENTRY_KOCOUNT) ? static_cast<LONG>(e.koCount) : 0);
  if (flags & RF_LUMORA) {
    CGroupWithoutXU withoutXu;
    WriteWithout(out, inner, u"without_xu", XmlText(IDS_WITHOUTXU), withoutXu);
    CGroupWithoutXUand100 without100;
    WriteWithout(out, inner, u"without_xu_and_100", XmlText(IDS_WITHOUTXU100), without100);
  }
  results.End();
}

void CReportParam::WriteWithout(CXmlOut &out, int depth, const WCHAR *element, const WCHAR *name,
                                vGroupFilter &filter) {
  CReportGroup group(list, summary, callback, &filter);
  CParent section(this, out, element, depth);
  section.Open();
  WriteValueElement(this, out, section.Inner(), u"name", name);
  // The three arguments may be evaluated in any order. That does no harm, because whichever call
  // comes first fills the sum and the KO count that the others reuse.
  WriteFigures(out, section.Inner(), group.GetWeightedSum(advanced), group.GetErrorRate(advanced, words),
               group.GetKOCount(advanced));
  section.End();
}

// Called once for errors and once for warnings. Each quality item builds its own group by reading
// the whole error list, so 5 items mean 10 passes over both calls. An item without findings still
// gets its element with its names, and inactive items are not skipped here.
void CReportParam::WriteFindings(CXmlOut &out, int depth, bool errors) {
  CParent section(this, out, errors ? u"error_list" : u"warnings", depth);
  section.Open();
  int inner = section.Inner();
  for (const std::u16string &id : qualityIds) {
    SummaryNode node(summary, id.c_str());
    std::unique_ptr<vGroupFilter> filter;
    if (errors) filter = std::make_unique<CGroupErrors>(summary, id.c_str(), node.DisplayName());
    else filter = std::make_unique<CGroupWarnings>(summary, id.c_str(), node.DisplayName());
    CReportGroup group(list, summary, callback, filter.get());
    CParent type(this, out, errors ? u"errortype" : u"warningtype", inner);
    type.Open();
    WriteValueElement(this, out, type.Inner(), errors ? u"errorname" : u"warningname", node.DisplayName());
    WriteValueElement(this, out, type.Inner(), u"internal_name", node.DisplayName());
    for (UINT i = 0; i < group.Count(); ++i) WriteItem(out, type.Inner(), group, i, errors);
    type.End();
  }
  section.End();
}

void CReportParam::WriteItem(CXmlOut &out, int depth, CReportGroup &group, UINT index, bool error) {
  ULONG row = 0;
  if (!group.GetRow(index, &row)) return;
  // The view takes the row in the error list, whereas GetDeltaGroup takes the position in the
  // group; mixing them up would attach the differences of another finding.
  CErrorItemView view(row, list, group.GetDeltaGroup(index), changes.get());
  const ERROR_INFO &info = view.Record();
  CParent item(this, out, error ? u"erroritem" : u"warningitem", depth);
  item.Open();
  int inner = item.Inner();
  WriteValueElement(this, out, inner, u"itemtype", error ? u"error" : u"warning");
  // A text field of the record may be read only when its flag is set, and even then it may be
  // null; both cases give an empty element.
  WriteValueElement(this, out, inner, u"subitem_internal_name",
                    (info.flags & ERRINFO_ERRORTYPE) && info.errorType ? info.errorType : u"");
  WriteValueElement(this, out, inner, u"filename",
                    (info.flags & ERRINFO_SOURCEFILE) && info.sourceFile ? info.sourceFile : u"");
  {
    // The value attribute is left out when there is no display value, and it has to be added
    // before Open. The element is closed directly after the text, so no line break gets into the
    // message.
    CXmlWriteTag description(this, &out, u"description", inner);
    if ((info.flags & ERRINFO_DISPLAYVALUE) && info.displayValue && info.displayValue[0])
      description.AddAttribute(u"value", info.displayValue);
    description.Open();
    description.Text((info.flags & ERRINFO_MESSAGE) && info.message ? info.message : u"");
    description.Close();
  }
  WriteSourceElement(this, out, inner, view);
  WriteTargetElement(this, out, inner, view);
  if (showChanges) WriteChangeElement(this, out, inner, view);
  WriteValueElement(this, out, inner, u"ignored", u"0");
  {
    CXmlWriteTag match(this, &out, u"match_value", inner);
    match.Open();
    std::u16string origin = view.GetOrigin();
    WriteValueElement(this, out, match.Depth(), u"origin", origin.c_str());
    WriteValueElement(this, out, match.Depth(), u"match_percent", Number(view.GetMatchValue()).c_str());
    match.Close();
  }
  LONG paragraph = view.GetParagraph();
  // A paragraph of -1 means that none is known. The offset has no meaning without it, so both
  // elements are left out together.
  if (paragraph != -1) {
    WriteValueElement(this, out, inner, u"paranumber", Number(paragraph).c_str());
    WriteValueElement(this, out, inner, u"offset_parastart", Number(view.GetParagraphOffset()).c_str());
  }
  item.End();
}
