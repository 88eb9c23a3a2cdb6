// The completeness check's object: identity, interfaces, run calls, reporting.
#include "plugin.h"

#include <new>
#include <interfaces/profile.h>
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "quickoptions.h"
#include "texts.h"

namespace {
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
}  // namespace

iQVCompletenessPlugin::iQVCompletenessPlugin() : biPropertyPage(u"qvcomp"), errorIds(kErrorRows) { LinkPageMap(); }

iQVCompletenessPlugin::~iQVCompletenessPlugin() {
  ReleaseServices();
  ReleaseLanguages();
  ReleaseAndNull(errorList);
  ReleaseAndNull(quickOptions);
  ReleaseAndNull(heldNode);
  ReleaseAndNull(heldDocument);
}

HRESULT iQVCompletenessPlugin::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  void *part = nullptr;
  if (IsEqualGuid(riid, IID_IPlugIn))
    part = static_cast<IPlugIn *>(this);
  else if (IsEqualGuid(riid, IID_IProcessSegments))
    part = static_cast<IProcessSegments *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    part = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_IExtractIconW))
    part = static_cast<IExtractIconW *>(this);
  else if (IsEqualGuid(riid, IID_IPluginInfo) || IsEqualGuid(riid, IID_IPluginInfoEx))
    part = static_cast<IPluginInfoEx *>(this);
  if (part) {
    *ppv = part;
    AddRef();
    return S_OK;
  }
  if (biPropertyPage::QueryInterface(riid, ppv) == S_OK) return S_OK;
  return bUnk::QueryInterface(riid, ppv);
}

// ---- IPlugIn ----

HRESULT iQVCompletenessPlugin::SetHost(IUnknown *newHost) {
  return Guarded([&] {
    biPropertyPage::SetHost(newHost);
    if (LANGID language = QueryHostLanguage(newHost)) SetLanguage(language);
    FindServices();
    LoadLearnedData();
    return S_OK;
  });
}

HRESULT iQVCompletenessPlugin::SetLanguage(LANGID language) {
  return Guarded([&] {
    CompleteTexts().SetLanguageBesideModule(language);
    return S_OK;
  });
}

HRESULT iQVCompletenessPlugin::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = kOrder;
  return S_OK;
}

HRESULT iQVCompletenessPlugin::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVCompleteCheck;
  return S_OK;
}

// ---- IProcessSegments ----

HRESULT iQVCompletenessPlugin::SetLanguages(IParseTable *source, IParseTable *target) {
  return Guarded([&] {
    untranslatables.clear();
    untranslatablesLower.clear();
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
    std::u16string_view source(data->source ? data->source : u"", data->source ? data->sourceLength : 0);
    const auto &project = learned.Entries(CLearningData::ProjectNoTerm);
    const auto &entries = project.empty() ? learned.Entries(CLearningData::GlobalNoTerm) : project;
    for (const std::u16string &entry : entries)
      if (entry == source) return static_cast<HRESULT>(1);
    RunChecks(*data, ProcessParam::ForSegment(this, sourceLanguage, targetLanguage, settings.userExpression.c_str()));
    return S_OK;
  });
}

HRESULT iQVCompletenessPlugin::CheckSegment(SEGMENT_DATA *data, IUnknown *sink, IUnknown **result) {
  if (!data || !sink) return E_INVALIDARG;
  return Guarded([&] {
    ERROR_INFO *info = reinterpret_cast<ERROR_INFO *>(sink);
    if (settings.mode == COUNT_USER && info->size >= ERRINFO_SIZE_TEMPLIST && (info->flags & ERRINFO_ALLOCATOR) &&
        info->allocator) {
      CCountExpression source, target;
      source.Prepare(sourceLanguage, settings.userExpression.c_str());
      target.Prepare(targetLanguage, settings.userExpression.c_str());
      tArr<ERROR_MARK> marks;
      auto hand = [&](const CCountExpression &expression, const WCHAR *text, const DWORD *classes, UINT length,
                      ERROR_MARK **out, uint32_t *count) {
        UINT n = expression.Count(text, classes, length, &marks);
        *out = nullptr;
        *count = 0;
        if (!n) return true;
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
  ReleaseAndNull(errorList);
  if (!list) return E_POINTER;
  // The texts of the findings, looked up once for the file in the interface language.
  for (UINT number = 0; number < kRunTextCount; ++number) runTexts[number] = nullptr;
  for (UINT number : {IDS_GROUP, IDS_IDENTICAL, IDS_EMPTY, IDS_INCOMPLETE, IDS_TOOLONG, IDS_TARGETTOOLONG, IDS_TOOSHORT,
                      IDS_PARTIAL, IDS_UNTRANSLATABLE, IDS_WORDS, IDS_CHARACTERS, IDS_SEGMENTLENGTH, IDS_USERDEFINED})
    runTexts[number] = CompleteText(number);
  return list->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&errorList));
}

HRESULT iQVCompletenessPlugin::EndFile(IProgress *) {
  return Guarded([&] {
    if (learning) {
      std::vector<const WCHAR *> texts;
      texts.reserve(omitted.size());
      for (const OMITTED &entry : omitted) texts.push_back(entry.source.c_str());
      QV_STRING_ARRAY array{static_cast<uint32_t>(texts.size()), 0, texts.data()};
      learning->SetErrorTexts(&array);
    }
    omitted.clear();
    ReleaseAndNull(errorList);
    return S_OK;
  });
}

HRESULT iQVCompletenessPlugin::BeginRun(IErrorList *, IProgress *) { return S_OK; }

HRESULT iQVCompletenessPlugin::EndRun(IProgress *) {
  ReleaseLanguages();
  return S_OK;
}

void iQVCompletenessPlugin::ReleaseLanguages() {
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
  if (!id || !buffer || !size || !*size) return E_POINTER;
  UINT number = errorIds.Lookup(id);
  if (!number) return E_FAIL;
  const WCHAR *text = CompleteText(number);
  CopyStringLimited(text, buffer, size);
  buffer[*size] = 0;
  return *size ? S_OK : S_FALSE;
}

HRESULT iQVCompletenessPlugin::GetErrorId(ULONG index, WCHAR *buffer, ULONG *size) {
  if (!buffer || !size || !*size) return E_POINTER;
  if (index >= errorIds.Count()) return E_INVALIDARG;
  CopyStringLimited(errorIds.GetNth(index), buffer, size);
  buffer[*size] = 0;
  return S_OK;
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
  return E_INVALIDARG;
}

HRESULT iQVCompletenessPlugin::Extract(LPCWSTR, UINT, HICON *large, HICON *small, UINT iconSize) {
  if (small) *small = CompleteTexts().LoadIconImage(102, LOWORD(iconSize), LOWORD(iconSize), 0);
  if (large) *large = CompleteTexts().LoadIconImage(102, HIWORD(iconSize), HIWORD(iconSize), 0);
  return S_OK;
}

// ---- reporting ----

std::u16string iQVCompletenessPlugin::CutText(const WCHAR *text, size_t length, size_t most) {
  if (length <= most) return std::u16string(text, length);
  size_t n = most;
  // Never half a surrogate pair: a high surrogate at the cut goes with its partner.
  if (n && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  return std::u16string(text, n);
}

std::u16string iQVCompletenessPlugin::ShortValue(const WCHAR *text, size_t length) {
  if (length <= 32) return std::u16string(text, length);
  return CutText(text, length, 32) + u" \u2026";
}

void iQVCompletenessPlugin::AddFinding(int segment, const FINDING &finding) {
  if (!errorList) return;
  ERROR_INFO info{};
  info.size = sizeof(ERROR_INFO);
  info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_VALUE | ERRINFO_WEIGHT |
               ERRINFO_PLUGIN | ERRINFO_ERRORID;
  info.segment = segment;
  info.errorType = RunText(IDS_GROUP);
  info.message = RunText(finding.message);
  info.value = finding.value.c_str();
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
  const WCHAR *text = number < kRunTextCount ? runTexts[number] : nullptr;
  return text ? text : CompleteText(number);
}

void iQVCompletenessPlugin::RememberOmitted(int segment, const WCHAR *source, UINT length) {
  omitted.push_back(OMITTED{segment, std::u16string(source ? source : u"", source ? length : 0)});
}
