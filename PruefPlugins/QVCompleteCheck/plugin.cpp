// The completeness check's object: identity, interfaces, run calls, reporting.
#include "plugin.h"

#include <algorithm>
#include <new>
#include <interfaces/profile.h>
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "quickoptions.h"
#include "texts.h"

namespace {
// Ties each finding's number to its text. The dotted numbers recur in the table of IsErrorEnabled,
// so a new finding belongs in both.
const ERRORID_ROW kErrorRows[] = {
    {u"QVCompleteCheck", IDS_TITLE},
    {u"1.6.1.1", IDS_IDENTICAL},
    {u"1.6.1.2", IDS_EMPTY},
    {u"1.6.1.3", IDS_INCOMPLETE},
    {u"1.6.1.4", IDS_TOOLONG},
    {u"1.6.1.5", IDS_TOOLONG_INFO},
    {u"1.6.1.6", IDS_TOOSHORT},
    {u"1.6.1.7", IDS_MISSING},
    {u"1.6.1.9", IDS_UNTRANSLATABLE},
};

const CHECK_IDENTITY kIdentity{CLSID_QVCompleteCheck, iQVCompletenessPlugin::kOrder, 102, IDS_GROUP};
}  // namespace

iQVCompletenessPlugin::iQVCompletenessPlugin()
    : bCheckPlugInInfo(u"qvcomp", CompleteTexts(), kIdentity, kErrorRows) {
  LinkPageMap();
}

// Gives back whatever is still held, including the languages and the error list in case EndRun or
// EndFile was not called.
iQVCompletenessPlugin::~iQVCompletenessPlugin() {
  ReleaseServices();
  ReleaseLanguages();
  ReleaseAndNull(errorList);
  ReleaseAndNull(quickOptions);
  ReleaseAndNull(heldNode);
  ReleaseAndNull(heldDocument);
}

// ---- IPlugIn ----

HRESULT iQVCompletenessPlugin::SetHost(IUnknown *newHost) {
  return Guarded([&] {
    bCheckPlugIn::SetHost(newHost);
    FindServices();
    LoadLearnedData();
    return S_OK;
  });
}

// ---- IProcessSegments ----

HRESULT iQVCompletenessPlugin::SetLanguages(IParseTable *source, IParseTable *target) {
  return Guarded([&] {
    untranslatableSet.Clear();
    untranslatableLowerSet.Clear();
    untranslatables.clear();
    untranslatablesLower.clear();
    // The new tables are referenced before the old ones are released, since the same table may be
    // passed again. ReleaseLanguages also resets the user expressions prepared for the old
    // languages.
    if (source) source->AddRef();
    if (target) target->AddRef();
    ReleaseLanguages();
    sourceLanguage = source;
    targetLanguage = target;
    PrepareRun();
    FindServices();
    LoadLearnedData();
    BuildWordList();
    return S_OK;
  });
}

HRESULT iQVCompletenessPlugin::ProcessSegment(SEGMENT_DATA *data) {
  if (!data) return E_POINTER;
  return Guarded([&] {
    // A null source becomes an empty view, whatever length the segment states.
    std::u16string_view source(data->source ? data->source : u"", data->source ? data->sourceLength : 0);
    const auto &project = learned.Entries(CLearningData::ProjectNoTerm);
    // A project list with entries replaces the global one; the two are not merged here.
    const auto &entries = project.empty() ? learned.Entries(CLearningData::GlobalNoTerm) : project;
    // This comparison is exact whatever the case setting, and with the punctuation left in, unlike
    // the one in CheckIdentity. A match leaves before RunChecks, so such a segment gets no check
    // at all, not even for an empty target.
    for (const std::u16string &entry : entries)
      if (entry == source) return static_cast<HRESULT>(1);
    RunChecks(*data, ProcessParam::ForSegment(this, sourceLanguage, targetLanguage, settings.userExpression.c_str()));
    return S_OK;
  });
}

// Answers for one segment outside the file run. In user mode it hands over the places the
// expression matched, and on request it returns the quick options page.
HRESULT iQVCompletenessPlugin::CheckSegment(SEGMENT_DATA *data, IUnknown *sink, IUnknown **result) {
  if (!data || !sink) return E_INVALIDARG;
  return Guarded([&] {
    // The argument is typed as an interface but read as an ERROR_INFO, so a caller has to pass
    // that structure.
    ERROR_INFO *info = reinterpret_cast<ERROR_INFO *>(sink);
    // The mark fields are used only if the structure is large enough to have them and its flag and
    // pointer both confirm an allocator.
    if (settings.mode == COUNT_USER && info->size >= ERRINFO_SIZE_TEMPLIST && (info->flags & ERRINFO_ALLOCATOR) &&
        info->allocator) {
      // Local expressions are used, so the ones prepared for a running check stay untouched.
      CCountExpression source, target;
      source.Prepare(sourceLanguage, settings.userExpression.c_str());
      target.Prepare(targetLanguage, settings.userExpression.c_str());
      tArr<ERROR_MARK> marks;
      auto hand = [&](const CCountExpression &expression, const WCHAR *text, const DWORD *classes, UINT length,
                      ERROR_MARK **out, uint32_t *count) {
        UINT n = expression.Count(text, classes, length, &marks);
        *out = nullptr;
        *count = 0;
        // No match is a valid answer: the flag is still set, with a count of 0. Only a failed
        // allocation leaves it unset.
        if (!n) return true;
        // The marks lie in a local array that ends with this call, so they are copied into memory
        // from the caller's own allocator, and the structure takes over the pointer.
        auto *block = static_cast<ERROR_MARK *>(info->allocator->Alloc(n * sizeof(ERROR_MARK)));
        if (!block) return false;
        for (UINT i = 0; i < n; ++i) block[i] = marks[i];
        *out = block;
        *count = n;
        return true;
      };
      if (hand(source, data->source, data->sourceClasses, data->sourceLength, &info->sourceMarks,
               &info->sourceMarkCount))
        info->flags |= ERRINFO_SOURCEMARKS;
      if (hand(target, data->target, data->targetClasses, data->targetLength, &info->targetMarks,
               &info->targetMarkCount))
        info->flags |= ERRINFO_TARGETMARKS;
    }
    if (result) {
      *result = nullptr;
      // A count of two or more means someone besides this object still holds the page, so it must
      // not be refilled under them and a new one is made. Otherwise the old page is used again.
      // The caller receives a reference of its own besides the one kept here.
      if (!quickOptions || quickOptions->RefCount() >= 2) {
        auto *page = new iQuickOptions(&CompleteTexts());
        ReleaseAndNull(quickOptions);
        quickOptions = page;
      }
      quickOptions->HandOver(*data, *info);
      static_cast<IHostDepends *>(quickOptions)->SetHost(host);
      *result = static_cast<IPropertyPage *>(quickOptions);
      (*result)->AddRef();
    }
    return S_OK;
  });
}

HRESULT iQVCompletenessPlugin::BeginFile(IErrorList *list, IProgress *) {
  // A list left from an earlier file is released first. If no new one comes, `errorList` stays
  // null and AddFinding drops its findings.
  ReleaseAndNull(errorList);
  if (!list) return E_POINTER;
  // The texts of the findings, looked up once for the file in the interface language.
  for (UINT number = 0; number < kRunTextCount; ++number) runTexts[number] = nullptr;
  for (UINT number : {IDS_GROUP, IDS_IDENTICAL, IDS_EMPTY, IDS_INCOMPLETE, IDS_TOOLONG, IDS_TARGETTOOLONG, IDS_TOOSHORT,
                      IDS_PARTIAL, IDS_UNTRANSLATABLE, IDS_WORDS, IDS_CHARACTERS, IDS_SEGMENTLENGTH, IDS_USERDEFINED})
    runTexts[number] = CompleteText(number);
  // The reference gained here is held until EndFile.
  return list->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&errorList));
}

HRESULT iQVCompletenessPlugin::EndFile(IProgress *) {
  return Guarded([&] {
    if (learning) {
      std::vector<const WCHAR *> texts;
      // The array holds pointers into the strings of `omitted`, so that list may be cleared only
      // after SetErrorTexts has returned.
      texts.reserve(omitted.size());
      for (const OMITTED &entry : omitted) texts.push_back(entry.source.c_str());
      QV_STRING_ARRAY array{static_cast<uint32_t>(texts.size()), 0, texts.data()};
      learning->SetErrorTexts(&array);
    }
    // Cleared with or without a learning service, so the next file does not inherit these sources.
    omitted.clear();
    ReleaseAndNull(errorList);
    return S_OK;
  });
}

HRESULT iQVCompletenessPlugin::BeginRun(IErrorList *, IProgress *) { return S_OK; }

HRESULT iQVCompletenessPlugin::EndRun(IProgress *) {
  // The language tables are gone after this, so SetLanguages has to be called again before another
  // run.
  ReleaseLanguages();
  return S_OK;
}

void iQVCompletenessPlugin::ReleaseLanguages() {
  // The expressions were prepared with these tables, so they are reset before the tables are
  // released.
  sourceExpression.Reset();
  targetExpression.Reset();
  ReleaseAndNull(sourceLanguage);
  ReleaseAndNull(targetLanguage);
}

void iQVCompletenessPlugin::ReleaseServices() {
  ReleaseAndNull(acronyms);
  ReleaseAndNull(untranslatableModule);
  ReleaseAndNull(learning);
}

// ---- IPluginInfo ----

HRESULT iQVCompletenessPlugin::GetErrorText(const WCHAR *id, WCHAR *buffer, ULONG *size) {
  HRESULT hr = CopyErrorText(id, buffer, size, E_FAIL);
  // A text that was found but has size zero is reported as S_FALSE; `*size` is looked at only
  // after success.
  return hr == S_OK && !*size ? S_FALSE : hr;
}

HRESULT iQVCompletenessPlugin::IsErrorEnabled(const WCHAR *id, int *enabled) {
  if (!id || !enabled) return E_POINTER;
  static const struct {
    const WCHAR *id;
    int COMPLETE_SETTINGS::*flag;
  } kSwitches[] = {
      {u"1.6.1.1", &COMPLETE_SETTINGS::checkSourceEqualTarget}, {u"1.6.1.2", &COMPLETE_SETTINGS::checkEmptyTarget},
      {u"1.6.1.3", &COMPLETE_SETTINGS::minExpansion},           {u"1.6.1.4", &COMPLETE_SETTINGS::maxExpansion},
      {u"1.6.1.5", &COMPLETE_SETTINGS::checkTargetLength},      {u"1.6.1.6", &COMPLETE_SETTINGS::checkTargetLength},
      {u"1.6.1.7", &COMPLETE_SETTINGS::checkPartial},           {u"1.6.1.9", &COMPLETE_SETTINGS::useUntranslatables},
  };
  for (const auto &entry : kSwitches) {
    if (ErrorIdTable::CompareIds(entry.id, id) != 0) continue;
    *enabled = settings.*entry.flag ? 1 : 0;
    return S_OK;
  }
  // For an unknown number `*enabled` is left as it was.
  return E_INVALIDARG;
}

// ---- reporting ----

size_t iQVCompletenessPlugin::CutLength(const WCHAR *text, size_t length, size_t most) {
  // A text of exactly `most` units is returned whole. With `most` at 32 and a high surrogate as
  // the 32nd unit, the result is 31.
  if (length <= most) return length;
  size_t n = most;
  // Never half a surrogate pair: a high surrogate at the cut goes with its partner.
  if (n && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  return n;
}

iQVCompletenessPlugin::CValue &iQVCompletenessPlugin::CValue::Append(std::u16string_view part) {
  // What does not fit is cut off silently. The null is written behind the last unit, so the buffer
  // needs one element more than `kRoom`.
  size_t n = std::min(part.size(), kRoom - length);
  std::copy(part.begin(), part.begin() + static_cast<std::ptrdiff_t>(n), text + length);
  length += n;
  text[length] = 0;
  return *this;
}

iQVCompletenessPlugin::CValue &iQVCompletenessPlugin::CValue::Append(int number) {
  // Twelve units are enough: the longest value, -2147483648, takes eleven.
  WCHAR digits[12];
  size_t n = 0;
  // Widened before the sign is turned, because the smallest int has no positive counterpart of its
  // own type.
  long long rest = number < 0 ? -static_cast<long long>(number) : number;
  // Digits are written from the end of the buffer backwards: 305 puts 5, 0 and 3 into places 11,
  // 10 and 9. The loop runs at least once, so 0 yields one digit.
  do {
    digits[sizeof(digits) / sizeof(WCHAR) - ++n] = static_cast<WCHAR>(u'0' + rest % 10);
    rest /= 10;
  } while (rest);
  if (number < 0) digits[sizeof(digits) / sizeof(WCHAR) - ++n] = u'-';
  return Append(std::u16string_view(digits + sizeof(digits) / sizeof(WCHAR) - n, n));
}

iQVCompletenessPlugin::CValue &iQVCompletenessPlugin::CValue::Cut(size_t most) {
  length = CutLength(text, length, most);
  text[length] = 0;
  return *this;
}

iQVCompletenessPlugin::CValue &iQVCompletenessPlugin::CValue::Short(const WCHAR *from, size_t n) {
  // Up to 32 units are kept whole; a longer text is cut to 32, or to 31 where a surrogate pair
  // would be split, and gets a blank and an ellipsis.
  if (n <= 32) return Append(std::u16string_view(from, n));
  return Append(std::u16string_view(from, CutLength(from, n, 32))).Append(u" \u2026");
}

void iQVCompletenessPlugin::AddFinding(int segment, const FINDING &finding) {
  if (!errorList) return;
  // Starts zeroed; the flags tell the receiver which fields are filled, so each optional field
  // below is set together with its flag.
  ERROR_INFO info{};
  info.size = sizeof(ERROR_INFO);
  info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_VALUE | ERRINFO_WEIGHT |
               ERRINFO_PLUGIN | ERRINFO_ERRORID;
  info.segment = segment;
  info.errorType = RunText(IDS_GROUP);
  info.message = RunText(finding.message);
  // Points into `finding`, which belongs to the caller and lives at least until AddError returns.
  info.value = finding.value.Text();
  info.weight = 100;
  info.plugIn = static_cast<IPlugIn *>(this);
  info.errorId = finding.id;
  if (finding.sourceRange) {
    info.flags |= ERRINFO_SOURCERANGE;
    info.sourceStart = static_cast<int32_t>(finding.sourceStart);
    info.sourceEnd = static_cast<int32_t>(finding.sourceEnd);
  }
  if (finding.targetRange) {
    info.flags |= ERRINFO_TARGETRANGE;
    info.targetStart = static_cast<int32_t>(finding.targetStart);
    info.targetEnd = static_cast<int32_t>(finding.targetEnd);
  }
  if (finding.display) {
    info.flags |= ERRINFO_DISPLAYVALUE;
    info.displayValue = info.value;
  }
  errorList->AddError(&info);
}

const WCHAR *iQVCompletenessPlugin::RunText(UINT number) const {
  // A number outside the table, or one that BeginFile did not look up, falls back to a direct
  // lookup. The settings page depends on this when it asks for a unit's name outside a file.
  const WCHAR *text = number < kRunTextCount ? runTexts[number] : nullptr;
  return text ? text : CompleteText(number);
}

void iQVCompletenessPlugin::RememberOmitted(int segment, const WCHAR *source, UINT length) {
  // The text is copied because EndFile uses it long after the segment was checked. A null source
  // is stored as an empty string.
  omitted.push_back(OMITTED{segment, std::u16string(source ? source : u"", source ? length : 0)});
}
