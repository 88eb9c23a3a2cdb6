// The spell check's object: identity, interfaces, the run and the findings.
#include "plugin.h"

#include <new>
#include <string>
#include <string_view>
#include <interfaces/tabledata.h>
#include <interfaces/treelist.h>
#include "lang/multilang.h"
#include "objects/depmod.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "quickopts.h"
#include "texts.h"

namespace {
const ERRORID_ROW kErrorRows[] = {
    {u"1.12", IDS_SPELL_GROUP},
    {u"1.12.1.1", IDS_TARGET_MISSPELLING},
    {u"1.12.1.2", IDS_NO_TARGET_DICTIONARY},
    {u"1.12.2.1", IDS_SOURCE_MISSPELLING},
    {u"1.12.2.2", IDS_NO_SOURCE_DICTIONARY},
};

// The modules the page's look and the dictionary lists come from.
DependentModules &Modules() {
  static DependentModules modules;
  return modules;
}
}  // namespace

// The module's look-up of services other modules give: the list controls of QVWidgets and
// the frame drawing of QVLook, loaded from this module's folder or the program's.
HRESULT GetModuleService(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  const WCHAR *module = nullptr;
  if (IsEqualGuid(riid, IID_ITableEdit) || IsEqualGuid(riid, IID_ITreeListView)) module = u"QVWidgets.dll";
  if (IsEqualGuid(riid, IID_IDrawFrame)) module = u"QVLook.dll";
  if (!module) return E_NOINTERFACE;
  PFN_DLLGETCLASSOBJECT get = Modules().LoadDependentModule(module);
  return get ? get(GUID_NULL, riid, ppv) : E_NOINTERFACE;
}

iQVPlugIn::iQVPlugIn() : biPropertyPage(u"Hunspell"), errorIds(kErrorRows) {
  LinkMessageMap(map_, entries_);
  sourceSide.SetContext(this);
  targetSide.SetContext(this);
  ResetDefaults();
}

iQVPlugIn::~iQVPlugIn() {
  if (quickOptions) quickOptions->Release();
  ReleaseRunDictionaries();
  if (errorList) errorList->Release();
  delete panels;
}

HRESULT iQVPlugIn::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  void *part = nullptr;
  if (IsEqualGuid(riid, IID_IPlugIn))
    part = static_cast<IPlugIn *>(this);
  else if (IsEqualGuid(riid, IID_IProcessSegments))
    part = static_cast<IProcessSegments *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyPage))
    part = static_cast<IPropertyPage *>(this);
  else if (IsEqualGuid(riid, IID_IExtractIconW))
    part = static_cast<IExtractIconW *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    part = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyValidate))
    part = static_cast<IPropertyValidate *>(this);
  else if (IsEqualGuid(riid, IID_IPluginInfo) || IsEqualGuid(riid, IID_IPluginInfoEx))
    part = static_cast<IPluginInfoEx *>(this);
  else if (IsEqualGuid(riid, IID_IHostDepends))
    part = static_cast<IHostDepends *>(this);
  else if (IsEqualGuid(riid, IID_IDrawFrame))
    return QueryHostInterface(riid, ppv);
  if (part) {
    *ppv = part;
    AddRef();
    return S_OK;
  }
  return bDispatch::QueryInterface(riid, ppv);
}

// ---- IPlugIn ----

HRESULT iQVPlugIn::SetHost(IUnknown *newHost) {
  return Guarded([&] {
    biPropertyPage::SetHost(newHost);
    if (panels) panels->QueryDrawFrame(newHost);
    if (LANGID language = QueryHostLanguage(newHost)) SetLanguage(language);
    return S_OK;
  });
}

HRESULT iQVPlugIn::SetLanguage(LANGID language) {
  return Guarded([&] {
    SpellTexts().SetLanguageBesideModule(language);
    return S_OK;
  });
}

HRESULT iQVPlugIn::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = kOrder;
  return S_OK;
}

HRESULT iQVPlugIn::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVSpeller;
  return S_OK;
}

HRESULT iQVPlugIn::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  HRESULT hr = biPropertyPage::QueryHostInterface(riid, ppv);
  if (SUCCEEDED(hr) || !IsEqualGuid(riid, IID_IDrawFrame)) return hr;
  return GetModuleService(riid, ppv);
}

// ---- the run ----

void iQVPlugIn::ReleaseRunDictionaries() {
  for (iDictionary *&held : runDictionaries) {
    if (held) held->Release();
    held = nullptr;
  }
}

HRESULT iQVPlugIn::SetLanguages(IParseTable *source, IParseTable *target) {
  return Guarded([&] {
    runFlags &= ~DWORD(kSourceReady | kTargetReady);
    ReleaseRunDictionaries();
    bool kept = false, fontMade = false;
    IParseTable *languages[2] = {source, target};
    LCID *ids[2] = {&sourceLcid, &targetLcid};
    for (int side = 0; side < 2; ++side) {
      CDictLanguage &record = Side(side);
      *ids[side] = 0;
      if (record.SetParser(languages[side]) == 0) {
        kept = true;
        DWORD lcid = 0;
        if (SUCCEEDED(languages[side]->GetLocaleInt(1, &lcid)) && lcid) {
          *ids[side] = lcid;
          record.OpenForLanguage(lcid);
        }
      }
      if (record.IsReady()) {
        runFlags |= side ? kTargetReady : kSourceReady;
        runDictionaries[side] = record.Dictionary();
      }
    }
    CLogFont *fonts[2] = {&sourceFont, &targetFont};
    bool *fontSet[2] = {&sourceFontSet, &targetFontSet};
    for (int side = 0; side < 2; ++side) {
      if (!languages[side]) continue;
      LOGFONTW font{};
      ULONG size = sizeof(font);
      if (SUCCEEDED(languages[side]->GetTableBlob(QVLT_FONT, reinterpret_cast<BYTE *>(&font), &size)) &&
          size == sizeof(font) && fonts[side]->Update(&font)) {
        *fontSet[side] = true;
        fontMade = true;
      }
    }
    if ((kept || fontMade) && quickOptions) PassFonts();
    runFlags |= kLanguagesSet;
    // The finding itself is added in BeginFile, into the file's own list.
    return ReportMissingDictionaries(sourceLcid, targetLcid, false) == S_OK ? S_OK : E_FAIL;
  });
}

void iQVPlugIn::PassFonts() {
  HFONT stock = static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT));
  quickOptions->SetFonts(sourceFontSet ? sourceFont.GetHFont() : stock, targetFontSet ? targetFont.GetHFont() : stock);
}

HRESULT iQVPlugIn::BeginRun(IErrorList *, IProgress *) { return S_OK; }

HRESULT iQVPlugIn::BeginFile(IErrorList *list, IProgress *) {
  return Guarded([&]() -> HRESULT {
    if (errorList) errorList->Release();
    errorList = nullptr;
    if (!list || FAILED(list->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&errorList))) || !errorList) {
      errorList = nullptr;
      return E_FAIL;
    }
    return ReportMissingDictionaries(sourceLcid, targetLcid, true);
  });
}

HRESULT iQVPlugIn::EndFile(IProgress *) {
  runFlags &= ~DWORD(kLanguagesSet);
  return S_OK;
}

HRESULT iQVPlugIn::EndRun(IProgress *) {
  return Guarded([&] {
    runFlags = 0;
    ReleaseRunDictionaries();
    if (errorList) errorList->Release();
    errorList = nullptr;
    return S_OK;
  });
}

HRESULT iQVPlugIn::ReportMissingDictionaries(LCID source, LCID target, bool add) {
  if (!(runFlags & kLanguagesSet)) return S_OK;
  // A side lacks its dictionary when it is switched on and has a language object with a
  // non-zero language identifier, but no dictionary opened for it.
  auto lacks = [&](int side, LCID lcid) {
    CDictLanguage &record = Side(side);
    return (record.active & 1) && record.Language() && lcid && !(runFlags & (side ? kTargetReady : kSourceReady));
  };
  for (int side = 0; side < 2; ++side) {
    LCID lcid = side ? target : source;
    if (!lacks(side, lcid)) continue;
    if (add && errorList) {
      WCHAR name[256] = {};
      SpellTexts().GetLocaleInfo(lcid, 2, name, 256, u"");
      WCHAR value[320] = {};
      WcsFormat(value, 320, u"%s %i (%04X)", name, static_cast<int>(lcid), static_cast<unsigned>(lcid));
      AddFinding(-1, side ? u"1.12.1.2" : u"1.12.2.2", side ? IDS_NO_TARGET_DICTIONARY : IDS_NO_SOURCE_DICTIONARY,
                 side ? SPELL_DETAIL_NO_TARGET_DICTIONARY : SPELL_DETAIL_NO_SOURCE_DICTIONARY, value, false, 0, 0);
    }
    return E_FAIL;
  }
  return S_OK;
}

void iQVPlugIn::AddFinding(int32_t segment, const WCHAR *id, UINT message, int32_t detail, const WCHAR *value,
                           bool source, UINT start, UINT end) {
  if (!errorList) return;
  ERROR_INFO info{};
  info.size = sizeof(ERROR_INFO);
  info.flags = ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_VALUE | ERRINFO_PARAM | ERRINFO_PLUGIN | ERRINFO_ERRORID;
  if (segment >= 0) {
    info.flags |= ERRINFO_SEGMENT | (source ? ERRINFO_SOURCERANGE : ERRINFO_TARGETRANGE);
    info.segment = segment;
    if (source) {
      info.sourceStart = static_cast<int32_t>(start);
      info.sourceEnd = static_cast<int32_t>(end);
    } else {
      info.targetStart = static_cast<int32_t>(start);
      info.targetEnd = static_cast<int32_t>(end);
    }
  }
  info.errorType = SpellText(IDS_SPELL_GROUP);
  info.message = SpellText(message);
  info.value = value;
  info.param = detail;
  info.plugIn = static_cast<IPlugIn *>(this);
  info.errorId = id;
  errorList->AddError(&info);
}

namespace {
bool IsBlank(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == 0xA0 || c == 0x202F; }

// Whether the word stands unchanged in the text as a word of its own (no letter or digit
// right before or after it; its first letter in either case, as a sentence's start or a
// German noun writes it): a name, a code or a term the translation keeps from the source
// is no spelling fault of the translation.
bool StandsInText(const WCHAR *text, UINT length, const WCHAR *word, UINT wordLength) {
  if (text && length == UINT32_MAX) length = static_cast<UINT>(std::char_traits<char16_t>::length(text));
  if (!text || !word || !wordLength || wordLength > length) return false;
  WCHAR first[2] = {word[0], word[0]};
  CharUpperBuffW(&first[0], 1);
  CharLowerBuffW(&first[1], 1);
  for (UINT i = 0; i + wordLength <= length; ++i) {
    if ((text[i] != first[0] && text[i] != first[1]) ||
        std::char_traits<char16_t>::compare(text + i + 1, word + 1, wordLength - 1) != 0)
      continue;
    const bool joinedBefore = i > 0 && IsCharAlphaNumericW(text[i - 1]);
    const bool joinedAfter = i + wordLength < length && IsCharAlphaNumericW(text[i + wordLength]);
    if (!joinedBefore && !joinedAfter) return true;
  }
  return false;
}
// The token a word is part of: the word with the characters glued to it (digits, signs,
// letters after a non-letter), up to a blank or a mark that ends or opens a phrase.
bool EndsToken(WCHAR c) {
  static constexpr std::u16string_view kMarks = u".,;:!?()[]{}<>\"'\u00AB\u00BB\u201C\u201D\u201E\u2018\u2019\u201A";
  return IsBlank(c) || kMarks.find(c) != std::u16string_view::npos;
}
UINT TokenStart(const WCHAR *text, UINT start) {
  while (start > 0 && !EndsToken(text[start - 1])) --start;
  return start;
}
UINT TokenEnd(const WCHAR *text, UINT length, UINT end) {
  while (end < length && text[end] && !EndsToken(text[end])) ++end;
  return end;
}
}  // namespace

// One word of a side (or words joined by hyphens, one word to the dictionary) from start
// to end: reported unless the dictionary knows it or it is no prose or kept from the other
// side.
void iQVPlugIn::CheckWord(const SEGMENT_DATA *data, int side, bool translated, iDictionary *dictionary, UINT start,
                          UINT end, bool single) {
  const WCHAR *text = side ? data->target : data->source;
  UINT length = side ? data->targetLength : data->sourceLength;
  if (length == UINT32_MAX) length = static_cast<UINT>(std::char_traits<char16_t>::length(text));
  const WCHAR *word = text + start;
  const UINT wordLength = end - start;
  if (dictionary->Spell(word, static_cast<int>(wordLength))) return;
  // Text that is no prose: a file name's extension or a dotted name (".xlf", "java.lang").
  if (start > 0 && text[start - 1] == u'.' && (start == 1 || !IsBlank(text[start - 2]))) return;
  // A word joined to digits by a hyphen is a code ("utf-8", "tier-2").
  if (end + 1 < length && text[end] == u'-' && text[end + 1] >= u'0' && text[end + 1] <= u'9') return;
  // A word written right after an escape ("\nWrite"): the word after the escape's letter.
  if (single && start > 0 && text[start - 1] == u'\\' && wordLength > 1 &&
      (word[0] == u'n' || word[0] == u'r' || word[0] == u't') &&
      dictionary->Spell(word + 1, static_cast<int>(wordLength) - 1))
    return;
  // An abbreviation the dictionary lists with its period ("ggf.").
  if (end < length && text[end] == u'.' && dictionary->Spell(word, static_cast<int>(wordLength) + 1)) return;
  // The target's word kept from the source; the source's word the translation keeps (a
  // name: "xulrunner"), unless the target is the source unchanged. The whole token the word
  // is part of counts so too ("Sheet2", "1st", "100\u00EB").
  const UINT from = TokenStart(text, start), to = TokenEnd(text, length, end);
  if (side && (StandsInText(data->source, data->sourceLength, word, wordLength) ||
               StandsInText(data->source, data->sourceLength, text + from, to - from)))
    return;
  if (!side && translated &&
      (StandsInText(data->target, data->targetLength, word, wordLength) ||
       StandsInText(data->target, data->targetLength, text + from, to - from)))
    return;
  scratch.assign(word, wordLength);
  AddFinding(static_cast<int32_t>(data->index), side ? u"1.12.1.1" : u"1.12.2.1",
             side ? IDS_TARGET_MISSPELLING : IDS_SOURCE_MISSPELLING, side ? SPELL_DETAIL_TARGET : SPELL_DETAIL_SOURCE,
             scratch.c_str(), side == 0, start, end);
}

HRESULT iQVPlugIn::ProcessSegment(SEGMENT_DATA *data) {
  if (!data) return S_OK;
  Guarded([&] {
    if (!errorList) return S_OK;
    auto lengthOf = [](const WCHAR *text, UINT length) {
      return text && length == UINT32_MAX ? static_cast<UINT>(std::char_traits<char16_t>::length(text)) : length;
    };
    const UINT sourceLength = lengthOf(data->source, data->sourceLength);
    const bool translated = data->source && data->target && (sourceLength != lengthOf(data->target, data->targetLength) ||
                                                             std::char_traits<char16_t>::compare(data->source, data->target,
                                                                                                 sourceLength) != 0);
    for (int side = 0; side < 2; ++side) {
      iDictionary *dictionary = runDictionaries[side];
      if (!(runFlags & (side ? kTargetReady : kSourceReady)) || !dictionary) continue;
      const WCHAR *text = side ? data->target : data->source;
      const DWORD *classes = side ? data->targetClasses : data->sourceClasses;
      UINT length = side ? data->targetLength : data->sourceLength;
      UINT count = CutWords(text, classes, length, words);
      const LENSTR *all = words.Items();
      const bool hyphenInWords = dictionary->HyphenInWords();
      for (UINT i = 0; i < count;) {
        // A menu text's access key ("Adva&nced") parts a word: the word without its '&'.
        if (i + 1 < count && all[i].end < length && text[all[i].end] == u'&' && all[i + 1].start == all[i].end + 1) {
          scratch.assign(all[i].text, all[i].length);
          scratch.append(all[i + 1].text, all[i + 1].length);
          if (dictionary->Spell(scratch.c_str(), static_cast<int>(scratch.size()))) {
            i += 2;
            continue;
          }
        }
        // Words joined by hyphens ("Sicherungs-Datei") are taken whole first: the dictionary
        // knows compounds whose parts are no words of their own and judges the others by
        // their parts. A rejected one is reported as the dictionary reads words: whole when
        // it counts the hyphen into words ("AK-Beh\u00E4lter"), else each rejected part.
        const UINT first = i;
        UINT last = i;
        while (last + 1 < count && all[last].end < length && text[all[last].end] == u'-' &&
               all[last + 1].start == all[last].end + 1)
          ++last;
        i = last + 1;
        if (last > first && dictionary->Spell(all[first].text, static_cast<int>(all[last].end - all[first].start)))
          continue;
        if (last == first || hyphenInWords) {
          CheckWord(data, side, translated, dictionary, all[first].start, all[last].end, last == first);
        } else {
          for (UINT k = first; k <= last; ++k) CheckWord(data, side, translated, dictionary, all[k].start, all[k].end, true);
        }
      }
    }
    return S_OK;
  });
  return S_OK;
}

// ---- the quick options of a finding ----

HRESULT iQVPlugIn::CheckSegment(SEGMENT_DATA *data, IUnknown *finding, IUnknown **result) {
  if (!data || !finding) return E_INVALIDARG;
  if (!result) return E_POINTER;
  *result = nullptr;
  return Guarded([&]() -> HRESULT {
    const ERROR_INFO &info = *reinterpret_cast<const ERROR_INFO *>(finding);
    if (!(info.flags & ERRINFO_PARAM)) return E_INVALIDARG;
    if (info.param != SPELL_DETAIL_SOURCE && info.param != SPELL_DETAIL_TARGET) return S_FALSE;
    // The held page is handed out again while nobody else holds it; else a new one.
    if (quickOptions && quickOptions->RefCount() == 1) {
      quickOptions->HandOut();
    } else {
      auto *made = new (std::nothrow) iSpellQuickOptions();
      if (!made) return S_FALSE;
      if (quickOptions) {
        quickOptions->Reset();
        quickOptions->Release();
      }
      quickOptions = made;
    }
    static_cast<IHostDepends *>(quickOptions)->SetHost(host);
    int side = info.param == SPELL_DETAIL_SOURCE ? 0 : 1;
    CDictLanguage &record = Side(side);
    if (!record.Language()) return E_FAIL;
    const WCHAR *text = side ? data->target : data->source;
    const DWORD *classes = side ? data->targetClasses : data->sourceClasses;
    UINT length = side ? data->targetLength : data->sourceLength;
    tArr<LENSTR> found;
    std::vector<DWORD> computed;
    if (!classes && text && length) {
      // A single-segment check comes without classes: the side's language object gives them.
      computed.assign(length + 2, 0);
      DWORD *into = computed.data();
      ULONG n = 0;
      if (SUCCEEDED(record.Language()->ClassifyText(text, static_cast<int>(length), nullptr, &into, &n)))
        classes = computed.data();
    }
    UINT count = CutWords(text, classes, length, found);
    iDictionary *dictionary = record.Dictionary();
    quickOptions->SetFinding(*data, info, side == 0, found, count, dictionary);
    if (dictionary) dictionary->Release();
    PassFonts();
    *result = static_cast<IPropertyPage *>(quickOptions);
    (*result)->AddRef();
    return S_OK;
  });
}

// ---- IPluginInfo ----

HRESULT iQVPlugIn::GetErrorText(const WCHAR *id, WCHAR *buffer, ULONG *size) {
  if (!id || !buffer || !size || !*size) return E_POINTER;
  return Guarded([&] {
    UINT number = errorIds.Lookup(id);
    if (!number || ErrorIdTable::CompareIds(id, u"1.12") == 0) return E_INVALIDARG;
    CopyStringLimited(SpellText(number), buffer, size);
    buffer[*size] = 0;
    return S_OK;
  });
}

HRESULT iQVPlugIn::GetErrorId(ULONG index, WCHAR *buffer, ULONG *size) {
  if (!buffer || !size) return E_POINTER;
  if (index >= errorIds.Count()) return E_INVALIDARG;
  if (*size == 0) return S_OK;
  CopyStringLimited(errorIds.GetNth(index), buffer, size);
  buffer[*size] = 0;
  return S_OK;
}

HRESULT iQVPlugIn::IsErrorEnabled(const WCHAR *id, int *enabled) {
  if (!id || !enabled) return E_POINTER;
  for (const WCHAR *source : {u"1.12.2.1", u"1.12.2.2"})
    if (ErrorIdTable::CompareIds(source, id) == 0) return *enabled = (sourceSide.active & 1) ? 1 : 0, S_OK;
  for (const WCHAR *target : {u"1.12.1.1", u"1.12.1.2"})
    if (ErrorIdTable::CompareIds(target, id) == 0) return *enabled = (targetSide.active & 1) ? 1 : 0, S_OK;
  return E_INVALIDARG;
}

HRESULT iQVPlugIn::Extract(LPCWSTR, UINT, HICON *large, HICON *small, UINT iconSize) {
  if (large) *large = SpellTexts().LoadIconImage(101, LOWORD(iconSize), LOWORD(iconSize), 0);
  if (small) *small = SpellTexts().LoadIconImage(101, HIWORD(iconSize), HIWORD(iconSize), 0);
  return S_OK;
}
