// The typography check's object: identity, interfaces, the run, text preparation and
// the reporting of findings.
#include "plugin.h"

#include <new>
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "correction.h"
#include "texts.h"

namespace {
// The published error table: id and interface-text number.
const ERRORID_ROW kErrorRows[] = {
    {u"QVTypeCheck", 1},
    {u"1.9.1.1", 3},   {u"1.9.1.2", 4},   {u"1.9.1.3", 5},   {u"1.9.1.7", 9},   {u"1.9.1.8", 10},
    {u"1.9.1.10", 12}, {u"1.9.1.11", 13}, {u"1.9.1.12", 14}, {u"1.9.1.13", 15}, {u"1.9.1.14", 16},
    {u"1.9.1.17", 19}, {u"1.9.1.18", 20}, {u"1.9.1.19", 21}, {u"1.9.1.20", 22}, {u"1.9.1.21", 23},
    {u"1.9.1.23", 26}, {u"1.9.2.23", 29}, {u"1.9.1.24", 33}, {u"1.9.1.25", 39}, {u"1.9.1.26", 40},
    {u"1.9.1.27", 41}, {u"1.9.1.28", 42}, {u"1.9.1.29", 45}, {u"1.9.1.30", 46}, {u"1.9.1.34", 47},
    {u"1.9.1.35", 48}, {u"1.9.1.39", 49}, {u"1.9.1.31", 50}, {u"1.9.1.42", 51}, {u"1.9.1.36", 52},
    {u"1.9.1.43", 53}, {u"1.9.1.32", 54}, {u"1.9.1.41", 55}, {u"1.9.1.37", 56}, {u"1.9.1.44", 57},
    {u"1.9.1.33", 58}, {u"1.9.1.38", 59}, {u"1.9.1.45", 60},
};
// The first row holds the check's own name with text number 1, so 39 rows carry 38 finding ids.
// ErrorIdOf skips that first row, so it has to stay at the top when rows are added, and the count
// here has to follow.
static_assert(sizeof(kErrorRows) / sizeof(kErrorRows[0]) == 39, "38 published identifiers");

// Ids of the texts that are reported but not published.
const struct {
  UINT text;
  const WCHAR *id;
} kUnlistedIds[] = {{6, u"1.9.1.4"}, {7, u"1.9.1.5"}, {8, u"1.9.1.6"},   {11, u"1.9.1.9"},
                    {17, u"1.9.1.15"}, {18, u"1.9.1.16"}, {24, u"1.9.1.22"}};

const CHECK_IDENTITY kIdentity{CLSID_QVTypeCheck, iQVPlugIn::kOrder, 103, IDS_TYPO_GROUP};

// Yields 0 for a null language as well as for a failed query. The value is set back to 0 on
// failure because the call may already have written to it.
DWORD LcidOf(IParseTable *language) {
  DWORD value = 0;
  if (language && FAILED(language->GetLocaleInt(1, &value))) value = 0;
  return value;
}
}  // namespace

// The base class receives the texts, the identity and the error table once, at construction. Both
// text objects are initialised here because Prepare and SetupRun use them without any further
// setup.
iQVPlugIn::iQVPlugIn() : bCheckPlugInInfo(u"qvtypo", TypoTexts(), kIdentity, kErrorRows) {
  LinkPageMap();
  sourceText.Init();
  targetText.Init();
}

// The text source goes through ReleaseTextSource rather than a bare release, so a run still open
// is ended before the reference is given up.
iQVPlugIn::~iQVPlugIn() {
  ReleaseAndNull(correctionPage);
  ReleaseTextSource();
  ReleaseLanguages();
  ReleaseAndNull(errorList);
}

HRESULT iQVPlugIn::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  // INode comes in through vLeafNode, so it is answered here; other interfaces are left to the
  // check base. As COM requires, the pointer handed out carries its own reference.
  if (IsEqualGuid(riid, IID_INode)) {
    *ppv = static_cast<INode *>(this);
    AddRef();
    return S_OK;
  }
  return bCheckPlugInInfo::QueryInterface(riid, ppv);
}

// ---- IPlugIn ----


// ---- IProcessSegments ----

void iQVPlugIn::ResetTables() {
  for (int side = 0; side < 2; ++side) {
    punctuation[side].Reset();
    parentheses[side].Reset();
    quotation[side].Reset();
    apostrophe[side].Reset();
    allowed[side].Reset();
    prohibited[side].Reset();
  }
}

// Ends the source's run before dropping the reference, since the pointer is gone afterwards.
// Without a source it does nothing, so SetupRun, EndRun and the destructor can each call it
// without knowing whether one was found.
void iQVPlugIn::ReleaseTextSource() {
  if (!textSource) return;
  textSource->EndRun();
  ReleaseAndNull(textSource);
}

// Brings both text objects in line with the mode word and looks for another plug-in that can
// supply prepared texts. The previous source is released before the search, so a search that finds
// nothing leaves textSource null and Prepare builds the texts itself.
void iQVPlugIn::SetupRun() {
  sourceText.SetMask(modeWord);
  targetText.SetMask(modeWord);
  ReleaseTextSource();
  bool marks = modeWord != 0;
  sourceText.SetMarkHidden(marks);
  sourceText.SetMarkWord(marks);
  targetText.SetMarkHidden(marks);
  targetText.SetMarkWord(marks);
  // With mode word 0 the marks are switched off and no text source is looked for; without a host
  // there is nobody to ask.
  if (!marks || !host) return;
  IFindPlugin *finder = nullptr;
  if (FAILED(QueryHostInterface(IID_IFindPlugin, reinterpret_cast<void **>(&finder))) || !finder) return;
  // The object sought has to offer both interfaces: it must be a plug-in and a segment text
  // source.
  const IID *wanted[] = {&IID_IPlugIn, &IID_ISegmentTextSource};
  IUnknown *found = nullptr;
  if (SUCCEEDED(finder->Find(wanted, 2, nullptr, &found)) && found) {
    ISegmentTextSource *candidate = nullptr;
    if (SUCCEEDED(found->QueryInterface(IID_ISegmentTextSource, reinterpret_cast<void **>(&candidate))) &&
        candidate) {
      DWORD state = 0;
      HRESULT hr = candidate->GetState(&state);
      // A candidate is taken if it answers S_OK or if its state is 0. Because state starts at 0, a
      // call that fails without writing to it also lets the candidate through.
      if (hr == S_OK || state == 0) {
        candidate->SetMode(0, 0, 0x20000, 0x20000);
        // The reference obtained from QueryInterface moves into textSource and is given back by
        // ReleaseTextSource. A rejected candidate is released at once, and found and finder are
        // released in either case.
        textSource = candidate;
      } else {
        candidate->Release();
      }
    }
    found->Release();
  }
  finder->Release();
}

// Tables are emptied here and filled again by SetLanguages, so the languages have to be set after
// the run begins. A list that lacks IErrorList does not fail the call: errorList stays null and
// Report then drops its findings.
HRESULT iQVPlugIn::BeginRun(IErrorList *list, IProgress *) {
  return Guarded([&] {
    SetupRun();
    ResetTables();
    ReleaseAndNull(errorList);
    if (list) list->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&errorList));
    return S_OK;
  });
}

HRESULT iQVPlugIn::SetLanguages(IParseTable *source, IParseTable *target) {
  return Guarded([&] {
    // The new languages are referenced before the old ones are released. If the caller passes the
    // object already held, releasing first could destroy it while it is still needed.
    if (source) source->AddRef();
    if (target) target->AddRef();
    ReleaseLanguages();
    sourceLanguage = source;
    targetLanguage = target;
    numberCharacters.clear();
    // The source tables are loaded before the target's, because the TakeOver calls below read side
    // 0. Swapping the two blocks would take over the tables of the previous language pair or empty
    // ones.
    if (source) {
      DWORD lcid = LcidOf(source);
      punctuation[0].Load(source, TYPO_TABLE_PUNCTUATION, lcid);
      parentheses[0].Load(source, TYPO_TABLE_PARENTHESES, lcid);
      allowed[0].Load(source, TYPO_TABLE_ALLOWED, lcid);
      prohibited[0].Load(source, TYPO_TABLE_PROHIBITED, lcid);
      if (settings.useLangSettings) {
        quotation[0].Load(source, TYPO_TABLE_QUOTATION, lcid);
        apostrophe[0].Load(source, TYPO_TABLE_APOSTROPHE, lcid);
      }
    }
    if (target) {
      DWORD lcid = LcidOf(target);
      // Collects the first character of each of five locale values of the target language, in this
      // order. A failed or empty answer adds nothing, so the string may be shorter than five and a
      // position in it does not tell which value it came from.
      for (DWORD type : {14u, 15u, 0x10014u, 29u, 30u}) {
        WCHAR buffer[64] = {};
        ULONG size = 64;
        if (SUCCEEDED(target->GetLocaleInfo(type, buffer, &size)) && buffer[0] && numberCharacters.size() < 5)
          numberCharacters.push_back(buffer[0]);
      }
      punctuation[1].Load(target, TYPO_TABLE_PUNCTUATION, lcid);
      // Take-over follows the load of the target's own table, since it works on side 1 as loaded
      // and on the finished side 0.
      if (settings.takeOverPunctuation) punctuation[1].TakeOver(punctuation[0]);
      parentheses[1].Load(target, TYPO_TABLE_PARENTHESES, lcid);
      if (settings.takeOverParentheses) parentheses[1].TakeOver(parentheses[0]);
      allowed[1].Load(target, TYPO_TABLE_ALLOWED, lcid);
      prohibited[1].Load(target, TYPO_TABLE_PROHIBITED, lcid);
      if (settings.useLangSettings) {
        quotation[1].Load(target, TYPO_TABLE_QUOTATION, lcid);
        apostrophe[1].Load(target, TYPO_TABLE_APOSTROPHE, lcid);
        if (settings.takeOverQuotation) {
          quotation[1].TakeOver(quotation[0]);
          apostrophe[1].TakeOver(apostrophe[0]);
        }
      }
    }
    // Marks entered by the user replace the language tables of quotation marks and apostrophes.
    // Both sides are built from the same strings, so source and target are then measured by the
    // same marks; punctuation and parentheses still come from the languages.
    if (!settings.useLangSettings) {
      for (int side = 0; side < 2; ++side) {
        quotation[side].BuildUser(settings.userQuotLeft.c_str(), settings.userQuotRight.c_str());
        apostrophe[side].BuildUser(settings.userAposLeft.c_str(), settings.userAposRight.c_str());
      }
    }
    return S_OK;
  });
}

// The exclusion file is read anew for each file, so a changed path or content takes effect at the
// next one. The result of Guarded is dropped: trouble with that list does not keep the file from
// being checked. A null list is refused only after the former list has been released.
HRESULT iQVPlugIn::BeginFile(IErrorList *list, IProgress *) {
  ReleaseAndNull(errorList);
  Guarded([&] {
    ReadExclusionFile();
    return S_OK;
  });
  if (!list) return E_POINTER;
  return list->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&errorList));
}

// Only the references to the languages are dropped. The character tables and sequence lists loaded
// from them remain until SetLanguages loads new ones or BeginRun resets them.
HRESULT iQVPlugIn::EndFile(IProgress *) {
  ReleaseAndNull(errorList);
  ReleaseLanguages();
  return S_OK;
}

// The text objects are cleared before the text source is released, because after Prepare they may
// still refer to texts that the source supplied.
HRESULT iQVPlugIn::EndRun(IProgress *) {
  return Guarded([&] {
    sourceText.Clear();
    targetText.Clear();
    ReleaseTextSource();
    ReleaseAndNull(errorList);
    return S_OK;
  });
}

void iQVPlugIn::ReleaseLanguages() {
  ReleaseAndNull(sourceLanguage);
  ReleaseAndNull(targetLanguage);
}

// Fills the context from the text source's record if that is complete, else from texts built here.
// The context only points into sourceText, targetText and possibly the record, so it is valid
// until the next Prepare or the release of the record.
bool iQVPlugIn::Prepare(const SEGMENT_DATA &segment, SEGMENT_TEXT_RECORD &record, SegmentCheckContext &context) {
  record = SEGMENT_TEXT_RECORD{};
  record.size = sizeof(SEGMENT_TEXT_RECORD);
  record.wanted = SEGTEXT_SOURCE | SEGTEXT_TARGET;
  bool filled = false;
  if (textSource && SUCCEEDED(textSource->Prepare(static_cast<IPropertyPage *>(this), &segment, &record)))
    filled = true;
  // Half a record is not used: both wanted bits, both maps and both texts must be there, otherwise
  // source and target are both built locally. Class words may be missing; SourceClass and
  // TargetClass then return 0.
  bool useRecord = filled && (record.provided & record.wanted) == record.wanted && record.sourceMap &&
                   record.targetMap && record.sourceText && record.targetText;
  if (useRecord) {
    sourceText.SetPrepared(record.sourceText, record.sourceClasses, record.sourceMap, record.sourceLength);
    targetText.SetPrepared(record.targetText, record.targetClasses, record.targetMap, record.targetLength);
  } else {
    // Detaches the texts of an earlier record first, so that Build does not leave the object
    // pointing at a previous segment. A null text is built as an empty one with length 0, whatever
    // length the segment states.
    sourceText.SetPrepared(nullptr, nullptr, nullptr, 0);
    targetText.SetPrepared(nullptr, nullptr, nullptr, 0);
    sourceText.Build(segment.source ? segment.source : u"", segment.sourceClasses, segment.source ? segment.sourceLength : 0,
                     nullptr, nullptr);
    targetText.Build(segment.target ? segment.target : u"", segment.targetClasses, segment.target ? segment.targetLength : 0,
                     nullptr, nullptr);
  }
  sourceText.Get(&context.source, &context.sourceClasses, &context.sourceLength);
  targetText.Get(&context.target, &context.targetClasses, &context.targetLength);
  // The checks read the texts without testing for null, so a missing one becomes an empty string
  // with length 0.
  if (!context.source) context.source = u"", context.sourceLength = 0;
  if (!context.target) context.target = u"", context.targetLength = 0;
  context.sourceMap = &sourceText;
  context.targetMap = &targetText;
  context.segment = static_cast<int>(segment.index);
  // Returns filled and not useRecord: a record that was filled but found incomplete still has to
  // be given back by the caller through ReleaseRecord.
  return filled;
}

// Runs the checks on one segment pair. Apart from a null argument the result is S_OK, so trouble
// in one segment does not stop the host's run over the others.
HRESULT iQVPlugIn::ProcessSegment(SEGMENT_DATA *data) {
  if (!data) return E_POINTER;
  Guarded([&] {
    SEGMENT_TEXT_RECORD record;
    SegmentCheckContext context;
    bool filled = Prepare(*data, record, context);
    // An empty target is the completeness check's one finding: none of the typography
    // checks has anything to compare or look at in it. Nor has a target that is its source
    // unchanged: it is written by the source language's rules, each of its marks and blanks
    // stands in the source alike, and that it was left untranslated is again the
    // completeness check's finding.
    const bool untranslated = context.targetLength == context.sourceLength &&
                              std::char_traits<char16_t>::compare(context.target, context.source,
                                                                  context.targetLength) == 0;
    if (context.targetLength && !untranslated) {
      // Sequences are searched before RunChecks because the checks reach them through the context.
      // The two result objects are members, reused from segment to segment, so their contents hold
      // for the current segment only.
      FindSequences(allowed[0], prohibited[0], context.source, context.sourceLength, sourceSequences);
      FindSequences(allowed[1], prohibited[1], context.target, context.targetLength, targetSequences);
      context.sourceSequences = &sourceSequences;
      context.targetSequences = &targetSequences;
      RunChecks(context);
    }
    // The record is released after the checks, since the context may point straight into its texts
    // and class words.
    if (filled && textSource) textSource->ReleaseRecord(static_cast<IPropertyPage *>(this), &record);
    return S_OK;
  });
  return S_OK;
}

HRESULT iQVPlugIn::CheckSegment(SEGMENT_DATA *data, IUnknown *sink, IUnknown **result) {
  if (!data || !sink) return E_INVALIDARG;
  // The sink argument is read as an ERROR_INFO and not called as an interface. Its flags are
  // tested before param, because param holds a value only if ERRINFO_PARAM is set.
  const ERROR_INFO *finding = reinterpret_cast<const ERROR_INFO *>(sink);
  if ((finding->flags & ERRINFO_PARAM) && finding->param == -1) {
    // The correction page of the finding: the page kept from the last call when nobody
    // else holds it, else a new one that takes its place.
    if (!result) return E_POINTER;
    *result = nullptr;
    return Guarded([&]() -> HRESULT {
      // One reference is this object's own, so a count of 2 or more means that somebody still
      // holds the page. Binding it to another finding would change it under that holder, hence a
      // new page. The old one is released only after the allocation succeeded, so running out of
      // memory leaves it in place.
      if (!correctionPage || correctionPage->RefCount() >= 2) {
        auto *page = new (std::nothrow) iTypoCorrection;
        if (!page) return E_OUTOFMEMORY;
        ReleaseAndNull(correctionPage);
        correctionPage = page;
      }
      // Bind runs on kept and new pages alike, so a reused page shows the present finding. The
      // caller gets a reference of its own, which is what raises the count tested above.
      correctionPage->Bind(*data, *finding);
      static_cast<IHostDepends *>(correctionPage)->SetHost(host);
      *result = static_cast<IPropertyPage *>(correctionPage);
      (*result)->AddRef();
      return S_OK;
    });
  }
  return Guarded([&] {
    SetupRun();
    SEGMENT_TEXT_RECORD record;
    SegmentCheckContext context;
    bool filled = Prepare(*data, record, context);
    HRESULT hr = S_FALSE;
    if (textSource) {
      textSource->EndRun();
    }
    if (filled && textSource) textSource->ReleaseRecord(static_cast<IPropertyPage *>(this), &record);
    return hr;
  });
}

// ---- IPluginInfo ----

HRESULT iQVPlugIn::GetErrorText(const WCHAR *id, WCHAR *buffer, ULONG *size) {
  return CopyErrorText(id, buffer, size, E_INVALIDARG);
}

HRESULT iQVPlugIn::IsErrorEnabled(const WCHAR *id, int *enabled) {
  if (!id || !enabled) return E_POINTER;
  const TYPO_SETTINGS &s = settings;
  int on = 1;
  switch (errorIds.Lookup(id)) {
    case 3: on = s.spaceAtEnd; break;
    case 4: on = s.spaceAtBeginning; break;
    case 5: on = s.multipleSpaces; break;
    case 13: case 14: case 49: case 55: on = s.punctuation; break;
    case 9: on = s.slash; break;
    case 10: on = s.tabNumber; break;
    case 12: on = s.capitalization; break;
    case 15: on = s.spaceBeforeTags; break;
    case 16: on = s.spaceAfterTags; break;
    case 45: case 46: case 50: case 54: case 58: on = s.quotation; break;
    case 47: case 48: case 52: case 56: case 59: on = s.apostrophe; break;
    // Spacing findings need two settings: the check itself must be on and its spacing rule must
    // not be SPACING_IGNORE. Case 20 does the same for apostrophes.
    case 19: on = s.quotation && s.quotationSpacing != SPACING_IGNORE; break;
    case 20: on = s.apostrophe && s.apostropheSpacing != SPACING_IGNORE; break;
    case 21: on = s.doublePunct; break;
    case 22: case 23: case 33: case 51: case 53: case 57: on = s.parentheses; break;
    case 26: case 29: on = s.validChars; break;
    case 39: case 40: case 41: case 42: on = s.dash; break;
    // Shared by the four pair checks: enabled as soon as one of them is on. If punctuation,
    // quotation and apostrophe are all 0, the parentheses setting decides alone.
    case 60: on = (!s.punctuation && !s.quotation && !s.apostrophe) ? s.parentheses : 1; break;
    default: on = 1; break;
  }
  *enabled = on ? 1 : 0;
  return S_OK;
}

// ---- reporting ----

const WCHAR *iQVPlugIn::ErrorIdOf(UINT text) {
  for (const ERRORID_ROW &row : kErrorRows)
    if (row.number == text && &row != &kErrorRows[0]) return row.id;
  for (const auto &row : kUnlistedIds)
    if (row.text == text) return row.id;
  return nullptr;
}

// Turns a finding into an ERROR_INFO. Each optional field is written together with its flag, so
// the receiver can tell a value that was set from the zero the structure starts with.
void iQVPlugIn::Report(const SegmentCheckContext &context, const FINDING &finding) {
  if (!errorList) return;
  ERROR_INFO info{};
  info.size = sizeof(ERROR_INFO);
  info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_PLUGIN;
  info.segment = context.segment;
  info.errorType = TypoText(IDS_TYPO_GROUP);
  info.message = TypoText(finding.text);
  info.plugIn = static_cast<IPlugIn *>(this);
  // An empty value is normally left out; valueAlways reports it all the same. A null value is
  // never reported.
  if (finding.value && (*finding.value || finding.valueAlways)) {
    info.flags |= ERRINFO_VALUE;
    info.value = finding.value;
  }
  // Check code and probability travel as param and weight. CheckSegment looks at the same param: a
  // finding with code -1 is one for which it hands out the correction page.
  if (finding.code) {
    info.flags |= ERRINFO_PARAM | ERRINFO_WEIGHT;
    info.param = finding.checkCode;
    info.weight = finding.probability;
  }
  // An empty range at a hidden element maps its start behind the element and its end in
  // front of it; it stays empty, in front of the element.
  auto ordered = [](int start, int end) { return start > end && end >= 0 ? end : start; };
  if (finding.sourceRange) {
    info.flags |= ERRINFO_SOURCERANGE;
    info.sourceStart = ordered(finding.sourceStart, finding.sourceEnd);
    info.sourceEnd = finding.sourceEnd;
  }
  if (finding.targetRange) {
    info.flags |= ERRINFO_TARGETRANGE;
    info.targetStart = ordered(finding.targetStart, finding.targetEnd);
    info.targetEnd = finding.targetEnd;
  }
  if (const WCHAR *id = ErrorIdOf(finding.text)) {
    info.flags |= ERRINFO_ERRORID;
    info.errorId = id;
  }
  // The default of -1 means that the finding has no state; 0 is a real state and is passed on.
  if (finding.state >= 0) {
    info.flags |= ERRINFO_STATE;
    info.state = finding.state;
  }
  errorList->AddError(&info);
}

// Offers a new text for the target range from start to end, but only if automatic correction is
// switched on. A null text becomes an empty string, which proposes deleting the range.
void iQVPlugIn::ProposeReplacement(const SegmentCheckContext &context, int start, int end, const WCHAR *text,
                                   UINT length) {
  if (!errorList || !settings.automaticCorrect) return;
  // The text is given by pointer and length and may be a piece of a longer one, so it is copied to
  // get a terminated string. The next proposal overwrites scratch.
  scratch.assign(text ? text : u"", text ? length : 0);
  REPLACEMENT replacement{};
  replacement.size = sizeof(REPLACEMENT);
  replacement.kind = REPLACE_TARGET;
  replacement.segment = context.segment;
  replacement.key1 = start;
  replacement.key2 = end;
  replacement.text = scratch.c_str();
  replacement.keyId = CLSID_QVTypeCheck;
  errorList->AddReplacement(&replacement);
}
