// What the process pane asks of the check that made it: the state of its buttons, the
// editing pages they open, and the term information of a request.
#include <new>
#include "automation/dispcall.h"
#include "objects/guarded.h"
#include "plugin.h"
#include "processpage.h"
#include "terminfo.h"
#include "windows/waitcursor.h"

// Walks the entries in list order and stops at the first one whose command object reports a
// nonzero value 4. An entry that does not open with exactly S_OK, or gives no object, is passed
// over, so one missing module does not decide the answer for the rest.
bool iQVP_Term3::HasRefreshableSource() {
  for (UINT i = 0; i < dataSources.Count(); ++i) {
    IExchangeDataCommand *command = nullptr;
    if (dataSources.OpenEntrySource(i, exchangeModules, IID_IExchangeDataCommand,
                                    reinterpret_cast<void **>(&command)) != S_OK ||
        !command)
      continue;
    DWORD value = 0;
    ULONG size = 4;
    const bool yes = SUCCEEDED(command->GetValue(4, &value, &size)) && value != 0;
    command->Release();
    if (yes) return true;
  }
  return false;
}

namespace {

// The single source's command object, asked once more after its module was switched on.
IExchangeDataCommand *OpenSingle(iQVP_Term3 &check, IUnknown *shareData) {
  IExchangeDataCommand *command = nullptr;
  HRESULT hr = check.DataSources().OpenSingleSource(shareData, check.ExchangeModules(), IID_IExchangeDataCommand,
                                                    reinterpret_cast<void **>(&command));
  // Result 1 (S_FALSE) is the one answer that leads to a second try: the module list is rebuilt
  // and the same question put again, once. Any other result falls through to the S_OK test. The
  // caller owns the object returned and must release it.
  if (hr == 1) {
    check.RefreshExchangeModules();
    hr = check.DataSources().OpenSingleSource(shareData, check.ExchangeModules(), IID_IExchangeDataCommand,
                                              reinterpret_cast<void **>(&command));
  }
  if (hr != S_OK) {
    if (command) command->Release();
    return nullptr;
  }
  return command;
}

}  // namespace

// Reads value 1, the same value EditTerms tests before it asks for the page, so the button's state
// and the click rest on one condition. A failed read is set back to 0, because the call may have
// written to the variable before it failed.
bool iQVP_Term3::CanEditTerms() {
  IEnumShareData *share = ShareData();
  IExchangeDataCommand *command = OpenSingle(*this, share);
  if (share) share->Release();
  if (!command) return false;
  DWORD value = 0;
  ULONG size = 4;
  if (FAILED(command->GetValue(1, &value, &size))) value = 0;
  command->Release();
  return value != 0;
}

// Opening the source is the whole test: unlike CanEditTerms, no value is read, so a source that
// opens but offers no editing still counts here.
bool iQVP_Term3::TermDetailsAvailable() {
  IEnumShareData *share = ShareData();
  IExchangeDataCommand *command = OpenSingle(*this, share);
  if (share) share->Release();
  if (!command) return false;
  command->Release();
  return true;
}

// Returns 0 when the single source did not open and 1 in the other cases, also when the source
// opened but made no page. A result of 1 therefore does not tell the caller that a page was shown.
// Unlike OpenSingle, there is no second try with refreshed modules.
int iQVP_Term3::EditTerms(HWND parent, const WCHAR *sourceSide, const WCHAR *targetSide) {
  IEnumShareData *share = ShareData();
  IExchangeDataCommand *command = nullptr;
  HRESULT hr = dataSources.OpenSingleSource(share, exchangeModules, IID_IExchangeDataCommand,
                                            reinterpret_cast<void **>(&command));
  if (share) share->Release();
  if (hr != S_OK || !command) {
    if (command) command->Release();
    return 0;
  }
  DWORD value = 0;
  ULONG size = 4;
  IPropertyPage *page = nullptr;
  if (SUCCEEDED(command->GetValue(1, &value, &size)) && value &&
      FAILED(command->GetObject(1, IID_IPropertyPage, reinterpret_cast<void **>(&page))))
    page = nullptr;
  command->Release();
  if (!page) return 1;
  {
    // The wait object lives in this inner block, which ends before Activate, so it covers the
    // filling of the page and not the time the user spends in it.
    CWaitCursorC wait(parent);
    IHostDepends *depends = nullptr;
    if (SUCCEEDED(page->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
      depends->SetHost(host);
      depends->Release();
    }
    IExchangeDataCommand *values = nullptr;
    if (SUCCEEDED(page->QueryInterface(IID_IExchangeDataCommand, reinterpret_cast<void **>(&values))) && values) {
      auto text = [&](DWORD code, const WCHAR *t) {
        // The size is given in bytes without the closing zero: a text of three characters is sent
        // as 6. A null text sends nothing, which leaves that value of the page as it was.
        if (t) values->SetValue(code, t, static_cast<ULONG>(std::char_traits<char16_t>::length(t) * sizeof(WCHAR)));
      };
      text(5, sourceSide);
      text(6, targetSide);
      LONG s = dataSources.SourceLanguage(), t = dataSources.TargetLanguage();
      values->SetValue(11, &s, 4);
      values->SetValue(12, &t, 4);
      int single = dataSources.FindSingleSource(exchangeModules);
      if (single >= 0) {
        iDataSource *entry = dataSources[static_cast<UINT>(single)];
        text(15, entry->Field(iDataSource::F_SRC));
        text(16, entry->Field(iDataSource::F_DST));
      }
      if (fonts[0].font) values->SetValue(9, &fonts[0].description, sizeof(LOGFONTW));
      if (fonts[1].font) values->SetValue(10, &fonts[1].description, sizeof(LOGFONTW));
      values->Release();
    }
  }
  page->Activate(parent, nullptr, TRUE);
  // The page got the host before Activate; it is taken back with a null host before the reference
  // held here is given up.
  IHostDepends *depends = nullptr;
  if (SUCCEEDED(page->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
    depends->SetHost(nullptr);
    depends->Release();
  }
  page->Release();
  return 1;
}

bool iQVP_Term3::CanEditLearning() {
  if (!(optionFlags & TO_LEARNING)) return false;
  // Collected without calling Begin, since this serves editing and starts no run. The emitters
  // then stay in the list for later calls, until BeginRun, EndRun or the destructor releases them.
  if (!learnEmitters.Count()) CollectEmitters(false);
  return learnEmitters.Count() != 0;
}

void iQVP_Term3::EditLearning(HWND parent, const WCHAR *text) {
  if (!CanEditLearning()) return;
  IPropertyPage *page = nullptr;
  if (FAILED(learnEmitters[0]->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page))) || !page) return;
  IDispatch *dispatch = nullptr;
  if (SUCCEEDED(page->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch))) && dispatch) {
    CDispCall call(dispatch, u"Select");
    if (call.IsValid()) call.AddString(text ? text : u"").Put();
    dispatch->Release();
  }
  page->Activate(parent, nullptr, TRUE);
  page->Release();
}

void iQVP_Term3::RefreshTerms() {
  IParseTable *source = sourceIndex.Parser(), *target = targetIndex.Parser();
  // DropDataCache sets both parsers of the indexes to null, which may give up their last
  // reference. The two references taken here keep the objects alive until OwnSetLanguages has
  // handed them to the indexes again.
  if (source) source->AddRef();
  if (target) target->AddRef();
  DropDataCache();
  OwnSetLanguages(source, target);
  if (source) source->Release();
  if (target) target->Release();
}

HRESULT iQVP_Term3::GetTermViewFilter(iTerminologyInfoFilter **out, const _TERMITEM *items, UINT count) {
  if (!out) return E_POINTER;
  *out = nullptr;
  int single = dataSources.FindSingleSource(exchangeModules);
  if (single < 0) return E_FAIL;
  CTermViewLists lists(inverse ? 0 : 1);
  BuildTermViewLists(lists, dataSources, items, count, inverse ? 0 : 1);
  return dataSources[static_cast<UINT>(single)]->CreateTermPropertyFilter(exchangeModules, out, lists, inverse);
}

void iQVP_Term3::CollectMarker(UINT row, int group) {
  // Without a marker, which TermViewPageOf sets just for its own matching, the method does
  // nothing. Otherwise the first hit of the wanted group wins: a marker for group 2 ignores a hit
  // of group 3, while a marker with group 0 takes the first hit of whatever group.
  if (!marker || marker->found || (marker->group && marker->group != group)) return;
  marker->found = true;
  marker->term = _TERMITEM{inverse ? dataSources.TargetText(row) : dataSources.SourceText(row), row,
                           dataSources.Flags(row)};
  tArr<CDataSources::ADJACENT_ITEM> items;
  auto adjacent = [&](DWORD mask) {
    items.RemoveAll();
    return inverse ? dataSources.AdjacentSourcesOfTarget(row, items, mask, 0, false, nullptr, nullptr)
                   : dataSources.AdjacentTargetsOfSource(row, items, mask, 0, false, nullptr, nullptr);
  };
  // The query stands in the loop's first clause because it refills items and must run just once
  // per loop. Mask 4, or 8 in the inverse check, gives the suggestions; mask 0 below gives the
  // others, where comments[i] belongs to others[i].
  for (UINT i = 0, n = adjacent(inverse ? 8 : 4); i < n; ++i) marker->suggestions.push_back(items[i].text);
  for (UINT i = 0, n = adjacent(0); i < n; ++i) {
    marker->others.push_back(items[i].text);
    marker->comments.push_back(dataSources.MatchComment(items[i].row));
  }
}

void iQVP_Term3::DropTermInfoPage() {
  if (!termInfoPage) return;
  IProcessPageInit *init = nullptr;
  if (SUCCEEDED(termInfoPage->QueryInterface(IID_IProcessPageInit, reinterpret_cast<void **>(&init))) && init) {
    // Close comes before the release, as other holders may keep the page object alive. The member
    // is nulled at the end, so a second call returns at once.
    init->Close();
    init->Release();
  }
  termInfoPage->Release();
  termInfoPage = nullptr;
}

HRESULT iQVP_Term3::GetTermViewPage(SEGMENT_DATA *segment, LONG group, IUnknown **out) {
  if (!out) return 1;
  *out = nullptr;
  if (!segment) return 1;
  return Guarded([&]() -> HRESULT {
    // The term-relations partner takes no part; the marker of untranslatable text takes
    // part as for a file.
    termContext.Reset(true);
    PrepareUntranslatable();
    HRESULT hr = TermViewPageOf(*segment, group, out);
    FinishUntranslatable();
    return hr;
  });
}

HRESULT iQVP_Term3::TermViewPageOf(SEGMENT_DATA &segmentData, LONG group, IUnknown **out) {
  if (!out) return 1;
  *out = nullptr;
  SEGMENT_DATA *segment = &segmentData;
  return Guarded([&]() -> HRESULT {
    TERM_MARKER collected;
    collected.group = group;
    // The matching reports nothing meanwhile.
    IErrorList *list = errorList;
    // The list is set aside without a release and put back after the matching. marker points to a
    // local variable, so it must be null again before this function returns, or a later
    // CollectMarker would write into a dead object.
    errorList = nullptr;
    marker = &collected;
    TERM_CALL call;
    BuildCall(call);
    const bool filled = PrepareTexts(*segment);
    MatchSegment(*segment, call);
    ReleaseTexts(filled);
    marker = nullptr;
    errorList = list;
    if (!collected.found) return 1;
    IProcessPageInit *page = iProcessPage::Make(termInfoPage, inverse);
    termInfoPage = nullptr;
    if (!page) return E_OUTOFMEMORY;
    // The member gets its own reference here and the caller another through out. The reference
    // that came from Make is given up at the end.
    page->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&termInfoPage));
    page->SetContext(reinterpret_cast<DWORD_PTR>(this));
    IHostDepends *depends = nullptr;
    if (SUCCEEDED(page->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
      depends->SetHost(host);
      depends->Release();
    }
    HFONT stock = static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT));
    page->SetFonts(fonts[0].font ? fonts[0].font : stock, fonts[1].font ? fonts[1].font : stock);
    // The record only borrows: its term and its arrays lie in collected, which ends with this
    // function, and the counts must match the arrays they stand beside.
    TERM_PANE_SEGMENT record;
    record.source = segment->source;
    record.target = segment->target;
    record.term = &collected.term;
    record.suggestions = collected.suggestions.data();
    record.suggestionCount = static_cast<UINT>(collected.suggestions.size());
    record.others = collected.others.data();
    record.otherCount = static_cast<UINT>(collected.others.size());
    record.comments = collected.comments.data();
    record.commentCount = static_cast<UINT>(collected.comments.size());
    page->SetSegment(&record);
    *out = termInfoPage;
    termInfoPage->AddRef();
    page->Release();
    return S_OK;
  });
}
