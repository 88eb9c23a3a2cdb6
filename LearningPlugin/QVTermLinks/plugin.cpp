// The terminology relations plug-in: the context the terminology check drives, its
// scripting, and the relation file page.
#include "termlinks.h"

#include <algorithm>
#include <vector>
#include <win32/wstring.h>
#include <interfaces/drawframe.h>
#include <interfaces/profile.h>
#include "automation/dispargs.h"
#include "debugview.h"
#include "dialogs/filedialog.h"
#include "format/printparam.h"
#include "lang/multilang.h"
#include "learning/learnmodules.h"
#include "learning/tabledata.h"
#include "objects/guarded.h"
#include "streams/streamfile.h"

// Built on first use; the module's factory binds it to the module instance at process attach, and
// the dialog templates and strings below are loaded through it.
bMultiLangModule &TermLinksTexts() {
  static bMultiLangModule texts;
  return texts;
}

namespace {
constexpr UINT kEditPath = 101, kBrowse = 102, kViewPlace = 201;
// The most elements taken from a script's array.
constexpr ULONG kArrayLimit = 1u << 20;

// A property of a script object read through IDispatchEx; false when it cannot be read.
bool GetProperty(IDispatchEx *object, const WCHAR *name, VARIANT *value) {
  // A failed allocation gives null, which skips the lookup; SysFreeString accepts null, so one
  // exit serves both cases.
  BSTR text = SysAllocString(name);
  DISPID id = DISPID_UNKNOWN;
  bool ok = false;
  if (text && SUCCEEDED(object->GetDispID(text, 0, &id))) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    ok = SUCCEEDED(object->InvokeEx(id, 0, DISPATCH_PROPERTYGET, &none, value, nullptr, nullptr));
  }
  SysFreeString(text);
  return ok;
}

// The texts of a script array ("length", then "0", "1", ...); an element that cannot be
// read stays empty. Not an object: no texts.
std::vector<std::u16string> ScriptArray(VARIANT *argument) {
  std::vector<std::u16string> texts;
  if (!argument || argument->vt != VT_DISPATCH || !argument->pdispVal) return texts;
  IDispatchEx *array = nullptr;
  if (FAILED(argument->pdispVal->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&array))) || !array)
    return texts;
  VARIANT value;
  VariantInit(&value);
  ULONG length = 0;
  // The value is converted in place, so a length held as a double or a text is accepted too. When
  // it cannot be converted, length stays 0.
  if (GetProperty(array, u"length", &value) && SUCCEEDED(VariantChangeType(&value, &value, 0, VT_UI4)))
    length = value.ulVal;
  VariantClear(&value);
  // The length comes from the script, so it is capped before it sizes the allocation.
  length = std::min(length, kArrayLimit);
  // Sized up front so that an unreadable element keeps its place: positions here must match the
  // script's, because Choose answers with an index.
  texts.resize(length);
  for (ULONG i = 0; i < length; ++i) {
    std::u16string name;
    // Builds the decimal name from the last digit forward: 120 puts in "0", then "2" before it,
    // then "1". The end test follows the insertion, so index 0 still gives "0".
    for (ULONG n = i;; n /= 10) {
      name.insert(name.begin(), WCHAR(u'0' + n % 10));
      if (n < 10) break;
    }
    VARIANT element;
    VariantInit(&element);
    if (GetProperty(array, name.c_str(), &element) && SUCCEEDED(VariantChangeType(&element, &element, 0, VT_BSTR)) &&
        element.bstrVal)
      texts[i] = element.bstrVal;
    VariantClear(&element);
  }
  array->Release();
  return texts;
}

// Tests the channel before the parameters are built, so an unconnected viewer costs almost
// nothing. A null text is traced as empty.
void TraceText(const WCHAR *format, const WCHAR *text) {
  CDebugViewer &viewer = DebugViewer();
  if (viewer.Connected()) viewer.WriteLine(format, CPrintParam().AddString(text ? text : u""));
}

// A null result means that the script caller wants no value.
void SetBool(VARIANT *result, bool value) {
  if (!result) return;
  result->vt = VT_BOOL;
  result->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

void SetNull(VARIANT *result) {
  if (result) result->vt = VT_NULL;
}
}  // namespace

MessageMap iQVTermLinks::map_{};
// ExchangePath serves the path edit and OnBrowse the button; both are reached through this table,
// so a new control needs its entry here and a larger array size.
MessageMapEntry iQVTermLinks::entries_[3] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    MapEntry(MessageKey(kEditPath, kCmdUIPlaceholder), &iQVTermLinks::ExchangePath),
    MapEntry(MessageKey(kBrowse, WM_COMMAND), &iQVTermLinks::OnBrowse),
};

iQVTermLinks::iQVTermLinks() : bLearningPlugin(TermLinksTexts()), biPropertyPage(u"QVTermLinks") {
  LinkMessageMap(map_, entries_);
}

// The view and the file data each hold one reference owned by this object; the sources are
// released through their own helper.
iQVTermLinks::~iQVTermLinks() {
  accumulated.Clear();
  ReleaseSources();
  if (view) view->Release();
  if (fileData) fileData->Release();
}

HRESULT iQVTermLinks::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The bases are asked in a fixed order, the learning shell first, and an interface that both
  // offer comes from the first. The pointer is reset between attempts so that a failed one leaves
  // nothing behind.
  if (bLearningPlugin::QueryInterface(riid, ppv) == S_OK) return S_OK;
  if (SUCCEEDED(biPropertyPage::QueryInterface(riid, ppv)) && *ppv) return S_OK;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IDispatch) || IsEqualGuid(riid, IID_IDispatchEx) || IsEqualGuid(riid, IID_IUnknown))
    return bDispatch::QueryInterface(riid, ppv);
  if (IsEqualGuid(riid, IID_ITerminologyContext)) {
    *ppv = static_cast<ITerminologyContext *>(this);
    AddRef();
    return S_OK;
  }
  if (IsEqualGuid(riid, IID_IDrawFrame)) {
    // Frame drawing is not implemented here: it is the host's object that is handed out, or
    // E_NOINTERFACE when there is none.
    if (Host() && QueryHostInterface(riid, ppv) == S_OK && *ppv) return S_OK;
    *ppv = nullptr;
  }
  return E_NOINTERFACE;
}

HRESULT iQVTermLinks::SetHost(IUnknown *newHost) {
  return Guarded([&]() -> HRESULT {
    // Both bases keep their own idea of the host, so both must be told.
    biPropertyPage::SetHost(newHost);
    bLearningPlugin::SetHost(newHost);
    return S_OK;
  });
}

HRESULT iQVTermLinks::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVTermLinks;
  return S_OK;
}

// ---- the held sources ----

int iQVTermLinks::HeldSources() const {
  int n = 0;
  for (const auto &kind : sources) n += (kind[0] != nullptr) + (kind[1] != nullptr);
  return n;
}

// Puts an object in one side's slot for its kind and empties that side's other slots, so a side
// holds at most one source. A null object just empties the side.
void iQVTermLinks::Hold(int side, int kind, IUnknown *object) {
  // The new reference is taken before the old ones go, so holding the same object again cannot
  // destroy it.
  if (object) object->AddRef();
  for (int k = 0; k < kKinds; ++k) {
    IUnknown *old = sources[k][side];
    // The slot is cleared before Release, since releasing may run foreign code that comes back
    // here.
    sources[k][side] = nullptr;
    if (old) old->Release();
  }
  sources[kind][side] = object;
}

void iQVTermLinks::ReleaseSources() {
  for (auto &kind : sources)
    for (IUnknown *&held : kind) {
      IUnknown *old = held;
      held = nullptr;
      if (old) old->Release();
    }
}

// Loads the tables once both sides hold a source of the same kind; the lowest such kind is used.
// With records on side 0 and a text table on side 1 nothing is loaded, and the present tables and
// sources stay as they are.
void iQVTermLinks::FetchRelations() {
  int kind = 0;
  while (kind < kKinds && !(sources[kind][0] && sources[kind][1])) ++kind;
  if (kind == kKinds) return;
  // The tables no longer come from the file. With the path forgotten, choosing the same file later
  // loads it again instead of counting as unchanged.
  relationFile.clear();
  switch (kind) {
    case kRecords:
      // The casts hold because a slot is filled only with the pointer that QueryInterface gave for
      // that kind.
      tables.LoadFromRecordSets(static_cast<IRecordSetQV *>(sources[kind][0]),
                                static_cast<IRecordSetQV *>(sources[kind][1]));
      break;
    case kText:
      tables.LoadFromTextTables(static_cast<ITableTextSource *>(sources[kind][0]),
                                static_cast<ITableTextSource *>(sources[kind][1]));
      break;
    default: tables.Clear(); break;
  }
  // The pair is used up: the next load needs both sides delivered anew.
  ReleaseSources();
  LogWriteFetchRelations(LogFile(), tables.Full().Height());
}

// ---- ITerminologyContext ----

HRESULT iQVTermLinks::SetLocales(DWORD source, DWORD target) {
  return Guarded([&]() -> HRESULT {
    sourceLanguage = source;
    targetLanguage = target;
    CDebugViewer &viewer = DebugViewer();
    if (viewer.Connected())
      viewer.WriteLine(u"SetLanguages: {1}, {2} \r\n", CPrintParam().AddUInt(source).AddUInt(target));
    // Drops a source still waiting for its other side; relations already loaded stay.
    ReleaseSources();
    return S_OK;
  });
}

HRESULT iQVTermLinks::SetSources(IUnknown *terms, IUnknown *) {
  return Guarded([&]() -> HRESULT {
    IRecordSetQV *records = nullptr;
    if (terms && FAILED(terms->QueryInterface(IID_IRecordSetQV, reinterpret_cast<void **>(&records))))
      records = nullptr;
    // An object without the record set interface arrives here as null and so empties side 0. Hold
    // takes its own reference, and the one from QueryInterface is given back below.
    Hold(0, kRecords, records);
    if (records) records->Release();
    FetchRelations();
    return S_OK;
  });
}

HRESULT iQVTermLinks::SetSecondSource(IUnknown *relationsSource) {
  return Guarded([&]() -> HRESULT {
    IRecordSetQV *records = nullptr;
    if (relationsSource &&
        FAILED(relationsSource->QueryInterface(IID_IRecordSetQV, reinterpret_cast<void **>(&records))))
      records = nullptr;
    // Side 1 of the pair that SetSources begins. The two calls may come in either order, since
    // whichever completes the pair triggers the load.
    Hold(1, kRecords, records);
    if (records) records->Release();
    FetchRelations();
    return S_OK;
  });
}

HRESULT iQVTermLinks::Attached(DWORD flag) {
  // Only flag 0 starts afresh by emptying the accumulated context; any other value is declined and
  // changes nothing.
  if (flag) return kNotMine;
  return Guarded([&]() -> HRESULT {
    accumulated.Clear();
    return S_OK;
  });
}

HRESULT iQVTermLinks::SetSourceTerms(const WCHAR *const *texts, ULONG count) {
  if (!texts) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // Decay runs once for each new list of source terms, before sourceContext is rebuilt, so it
    // touches only what earlier Taken calls merged.
    accumulated.Decay();
    tables.BuildTree(sourceContext, sourceLanguage, texts, count);
    return S_OK;
  });
}

// Scores the candidates against the current source terms first and consults the accumulated
// context only when that brings no decision. S_OK sets the choice; S_FALSE leaves it untouched.
HRESULT iQVTermLinks::Choose(const WCHAR *const *candidates, ULONG count, ULONG *choice) {
  if (!candidates || !choice) return E_POINTER;
  if (!count) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    // Without any relations (no relation file, no tables from the check's data sources) there
    // is nothing to decide by: a failure, which the terminology check takes as no context. "No
    // decision" (S_FALSE) would make it ask for a context check of every ambiguous term.
    if (tables.Full().Height() == 0) return E_FAIL;
    CDebugViewer &viewer = DebugViewer();
    const bool tracing = viewer.Connected();
    if (tracing) {
      viewer.SetStyle(u"head");
      viewer.WriteLine(u"WantDecision\r\n", CPrintParam());
      viewer.SetStyle(nullptr);
      for (ULONG i = 0; i < count; ++i) TraceText(u"  {1}\r\n", candidates[i]);
    }
    // The tree is a member because Taken scores it again: Taken must follow the Choose call for
    // the same candidates.
    tables.BuildTree(candidateTree, targetLanguage, candidates, count);
    std::vector<_TREE_DATA> entries;
    candidateTree.Score(sourceContext, entries);
    if (tracing) {
      viewer.SetStyle(u"head");
      viewer.WriteLine(u"Relations\r\n", CPrintParam());
      viewer.SetStyle(nullptr);
      for (const _TREE_DATA &entry : entries)
        viewer.WriteLine(u"  {1} = {2:g}\r\n", CPrintParam().AddString(entry.text).AddDouble(entry.weight));
      candidateTree.Print(u"_TargetContext");
    }
    uint32_t index = 0;
    // Captures by reference, so it reports the index that the successful Decide call has just
    // stored.
    auto decided = [&]() -> HRESULT {
      if (tracing) {
        viewer.SetStyle(u"success");
        viewer.WriteLine(u"BestMatchOfItems = {1}\r\n", CPrintParam().AddString(candidates[index]));
        viewer.SetStyle(nullptr);
        viewer.WriteLine(u"\r\n", CPrintParam());
      }
      *choice = index;
      return S_OK;
    };
    if (!entries.empty()) {
      if (tracing) sourceContext.Print(u"_SourceContext");
      if (Decide(entries, candidates, count, &index)) return decided();
    }
    candidateTree.Score(accumulated, entries);
    if (!entries.empty()) {
      if (tracing) accumulated.Print(u"_FullContext");
      if (Decide(entries, candidates, count, &index)) return decided();
    }
    if (tracing) viewer.WriteLine(u"\r\n", CPrintParam());
    return S_FALSE;
  });
}

// Records the candidate finally used, so that later Choose calls can fall back on it. The current
// source context and the candidate's entry are merged into the accumulated one. E_FAIL means that
// the candidate has no entry among the scores.
HRESULT iQVTermLinks::Taken(const WCHAR *const *candidates, ULONG count, ULONG index) {
  if (!candidates) return E_POINTER;
  if (!count || index >= count) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    std::vector<_TREE_DATA> entries;
    candidateTree.Score(sourceContext, entries);
    const WCHAR *chosen = candidates[index] ? candidates[index] : u"";
    // The entry is found by its exact text, case included, because the scored entries need not
    // stand in the candidates' order.
    for (const _TREE_DATA &entry : entries)
      if (wcscmp(entry.text, chosen) == 0) {
        accumulated.Merge(sourceContext, entry);
        return S_OK;
      }
    return E_FAIL;
  });
}

HRESULT iQVTermLinks::SetSourceText(const WCHAR *text, const DWORD *, ULONG) {
  // The text is only traced; E_NOTIMPL tells the caller that the segment itself is not used.
  TraceText(u"SourceSegment = {1}\r\n", text);
  return E_NOTIMPL;
}

HRESULT iQVTermLinks::SetTargetText(const WCHAR *text, const DWORD *, ULONG) {
  TraceText(u"TargetSegment = {1}\r\n", text);
  return E_NOTIMPL;
}

// ---- scripting ----

HRESULT iQVTermLinks::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  // The id is derived from the name's place in kMembers, and InvokeEx turns it back into that
  // place, so list and enumeration must keep the same order.
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

HRESULT iQVTermLinks::Construct(DISPPARAMS *, VARIANT *result) {
  return Guarded([&]() -> HRESULT {
    iQVTermLinks *made = new iQVTermLinks;
    const HRESULT hr = VariantSetDispatch(result, made->AsDispatch());
    // Gives up the creating reference; from here on the object lives only by the one in the
    // script's result.
    made->Release();
    return hr;
  });
}

bool iQVTermLinks::TakeScriptSide(int side, VARIANT *argument) {
  // Both variant types keep their pointer in the same union storage, so punkVal reads either one.
  if (!argument || (argument->vt != VT_DISPATCH && argument->vt != VT_UNKNOWN) || !argument->punkVal) return false;
  IUnknown *object = argument->punkVal;
  static const IID *const kinds[] = {&IID_ITableDataW, &IID_ITreeListData, &IID_ITableTextSource};
  for (int k = 0; k < 3; ++k) {
    IUnknown *part = nullptr;
    if (SUCCEEDED(object->QueryInterface(*kinds[k], reinterpret_cast<void **>(&part))) && part) {
      // The list of interfaces runs parallel to the kind constants from kGrid on; changing the
      // order of one requires the same change in the other. The first interface that the object
      // offers wins.
      Hold(side, kGrid + k, part);
      part->Release();
      return true;
    }
  }
  return false;
}

HRESULT iQVTermLinks::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                               EXCEPINFO *excep, IServiceProvider *caller) {
  const int member = IndexFromDispId(id);
  if (member < kTermList || member > kAccumulate)
    return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  return Guarded([&]() -> HRESULT {
    const UINT given = params ? params->cArgs : 0;
    // DISPPARAMS stores arguments last to first, so index given - 1 is the script's first
    // argument.
    VARIANT *value = given ? GetDispArg(given - 1, params) : nullptr;
    switch (member) {
      case kTermList:
      case kRelations: {
        const bool taken = TakeScriptSide(member == kTermList ? 0 : 1, value);
        // Assigning one side loads nothing by itself; the tables change when the other side holds
        // the same kind.
        if (taken) FetchRelations();
        SetBool(result, taken);
        return S_OK;
      }
      case kSourceLang:
      case kTargetLang: {
        DWORD &language = member == kSourceLang ? sourceLanguage : targetLanguage;
        if (value) {
          DISPARG_HOLDER holder{};
          // A value that cannot be converted to an unsigned number leaves the language as it was.
          // The holder may own a converted copy and is cleared either way.
          if (VARIANT *number = GetDispArgAs(given - 1, params, &holder, VT_UI4)) language = number->ulVal;
          ClearConvertedVariant(&holder);
        }
        return result ? VariantSetUInt(result, language) : S_OK;
      }
      case kSourceTerms:
      case kTargetTerms: {
        const std::vector<std::u16string> texts = ScriptArray(value);
        // These pointers borrow from texts, which must stay alive and unchanged until the calls
        // below return.
        std::vector<const WCHAR *> pointers;
        for (const auto &text : texts) pointers.push_back(text.c_str());
        // An empty vector may give a null data pointer, which both methods would reject with
        // E_POINTER. This stand-by array keeps an empty list apart from a missing one.
        static const WCHAR *const kNone[1] = {u""};
        const WCHAR *const *array = pointers.empty() ? kNone : pointers.data();
        const ULONG count = static_cast<ULONG>(pointers.size());
        if (member == kSourceTerms) {
          SetSourceTerms(array, count);
          return S_OK;
        }
        ULONG choice = 0;
        // A script sees null both for no decision and for an error, such as an empty list or no
        // relations; otherwise it gets the index of the chosen term.
        if (Choose(array, count, &choice) == S_OK) return result ? VariantSetUInt(result, choice) : S_OK;
        SetNull(result);
        return S_OK;
      }
      case kFullRelations: {
        if (!value || (value->vt != VT_DISPATCH && value->vt != VT_UNKNOWN) || !value->punkVal) {
          SetBool(result, false);
          return S_OK;
        }
        IUnknown *object = value->punkVal;
        bool taken = false;
        void *part = nullptr;
        if (SUCCEEDED(object->QueryInterface(IID_ITableDataW, &part)) && part) {
          tables.Clear();
          taken = true;
        } else if (part = nullptr, SUCCEEDED(object->QueryInterface(IID_ITreeListData, &part)) && part) {
          tables.LoadFullFromTreeData(static_cast<ITreeListDataW *>(part));
          taken = true;
        } else if (part = nullptr, SUCCEEDED(object->QueryInterface(IID_ITableTextSource, &part)) && part) {
          tables.LoadFullFromTextTable(static_cast<ITableTextSource *>(part));
          taken = true;
        }
        // Exactly one query can have succeeded, so one release covers each branch; the pointer was
        // reset before each further query.
        if (part) static_cast<IUnknown *>(part)->Release();
        // The full table given directly replaces any pair still being gathered.
        if (taken) ReleaseSources();
        SetBool(result, taken);
        return S_OK;
      }
      case kReset: {
        LONG flag = 0;
        // A missing or unreadable argument counts as 0, so a plain call resets the accumulated
        // context, while a nonzero number leaves it alone.
        if (!value || !GetDispArgLong(given - 1, params, flag)) flag = 0;
        Attached(static_cast<DWORD>(flag));
        return S_OK;
      }
      default: SetNull(result); return S_OK;
    }
  });
}

// ---- the page ----

const DLGTEMPLATE *iQVTermLinks::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = TermLinksTexts().LoadDialogTemplate(100, &n);
  // The size is 0 whenever the template is missing, so the two answers always agree.
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

const DLGTEMPLATE *iQVTermLinks::GetFrameTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = TermLinksTexts().LoadDialogTemplate(1000, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool iQVTermLinks::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  // A missing template resource makes the creation fail here, before any window exists.
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

int iQVTermLinks::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  const WCHAR *title = TermLinksTexts().GetString(101, u"Terminology relations");
  if (!title) title = u"";
  int n = 0;
  if (!buffer || capacity <= 0) return 0;
  // Answers the number of characters copied, without the terminator, which is written only if room
  // is left. With a capacity of 5 the default title gives "Termi", the answer 5 and no terminator.
  for (; title[n] && n < capacity; ++n) buffer[n] = title[n];
  if (n < capacity) buffer[n] = 0;
  return n;
}

int iQVTermLinks::GetHelpFile(WCHAR *buffer, int capacity) {
  // An empty name and the answer 0 mean that the page has no help file.
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

void iQVTermLinks::OnLoadValues(IQVXmlDocument *, IQVXmlNode *element) {
  std::vector<WCHAR> text(4096, 0);
  std::u16string path;
  if (element && ReadString(element, u"csv-source", text.data(), ULONG(text.size())) == S_OK) path = text.data();
  // A missing or unreadable setting gives an empty path, which still goes through and clears
  // relations loaded earlier.
  SetRelationFile(path.c_str());
}

void iQVTermLinks::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  WriteString(document, element, u"csv-source", relationFile.c_str());
}

void iQVTermLinks::FillControls(HWND window) {
  // Bit 0 marks an exchange in progress. Writing to the edit can send notifications that lead back
  // here or to ReadControls; the mark keeps a half-filled page from being read.
  if ((pageFlags & 1) || !window) return;
  pageFlags |= 1;
  UpdateCmdUI(window, CMDUI_WRITE);
  pageFlags &= ~DWORD(1);
}

void iQVTermLinks::ReadControls(HWND window) {
  if ((pageFlags & 1) || !window) return;
  pageFlags |= 1;
  UpdateCmdUI(window, 0);
  pageFlags &= ~DWORD(1);
}

void iQVTermLinks::ExchangePath(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  if (!ui) return;
  // One handler serves both directions: FillControls passes the write flag and ReadControls does
  // not.
  if (ui->flags & CMDUI_WRITE) {
    ui->SetText(relationFile.c_str());
  } else {
    const WCHAR *text = ui->GetText();
    relationFile = text ? text : u"";
  }
}

void iQVTermLinks::OnInitDialog() {
  biPropertyPage::OnInitDialog();
  Guarded([&]() -> HRESULT {
    HWND page = PageWindow();
    HWND place = page ? GetDlgItem(page, kViewPlace) : nullptr;
    ITreeListView *made = nullptr;
    IClassFactory *factory = nullptr;
    // The host's factory is preferred for the view; the learning modules' service is asked only if
    // that yields none.
    if (Host() && QueryHostInterface(IID_IClassFactory, reinterpret_cast<void **>(&factory)) == S_OK && factory) {
      if (FAILED(factory->CreateInstance(nullptr, IID_ITreeListView, reinterpret_cast<void **>(&made)))) made = nullptr;
      factory->Release();
    }
    if (!made && FAILED(GetLearnModuleService(IID_ITreeListView, reinterpret_cast<void **>(&made)))) made = nullptr;
    if (made && place) {
      RECT rect{};
      ::GetWindowRect(place, &rect);
      // Converts the rectangle's two corners from screen to page coordinates, which the child
      // window needs.
      MapWindowPoints(nullptr, page, reinterpret_cast<POINT *>(&rect), 2);
      IWindow *parent = nullptr;
      QueryInterface(IID_IWindow, reinterpret_cast<void **>(&parent));
      HWND viewWindow = nullptr;
      if (parent && SUCCEEDED(made->Create(parent, &rect)) && SUCCEEDED(made->GetWindow(&viewWindow)) && viewWindow) {
        // The settings may have loaded a file before the page had a window; its rows are shown
        // now.
        if (fileData) made->SetData(static_cast<ITreeListDataW *>(fileData));
        // The placeholder goes only after the view has its own window, so a failed creation leaves
        // the page's layout as it was.
        DestroyWindow(place);
        view = made;
        // Ownership has passed to the member; the null keeps the release below for a view that
        // could not be placed.
        made = nullptr;
        AddResizeItem(viewWindow, 15);
      }
      if (parent) parent->Release();
    }
    if (made) made->Release();
    if (page) {
      AddResizeItem(GetDlgItem(page, kEditPath), 7);
      AddResizeItem(GetDlgItem(page, kBrowse), 6);
      FillControls(page);
    }
    return S_OK;
  });
}

void iQVTermLinks::OnBrowse(WPARAM *wParam, LPARAM *) {
  // The high word carries the notification code; anything but a click is ignored.
  if (HIWORD(*wParam) != BN_CLICKED) return;
  Guarded([&]() -> HRESULT {
    RunFileDialog();
    return S_OK;
  });
}

void iQVTermLinks::OnNcDestroy() {
  if (view) {
    ITreeListView *old = view;
    // The member is cleared before the release so that SetRelationFile no longer reaches the view.
    // The file data stays, and a page opened again gets a new view that shows it.
    view = nullptr;
    old->Release();
  }
  biPropertyPage::OnNcDestroy();
}

void iQVTermLinks::RunFileDialog() {
  CFileOpen dialog(static_cast<IPlugIn *>(this));
  HWND page = PageWindow();
  // Takes over what the user typed, so that the dialog opens at that path.
  ReadControls(page);
  if (!relationFile.empty()) dialog.SetInitialPath(relationFile.c_str());
  dialog.SetFilter(TermLinksTexts().GetString(102, u"csv files|*.csv||"));
  dialog.SetOwner(page);
  if (dialog.DoModal() != IDOK) return;
  SetRelationFile(dialog.GetSelectedFile(0).c_str());
  FillControls(page);
}

void iQVTermLinks::SetRelationFile(const WCHAR *path) {
  Guarded([&]() -> HRESULT {
    const std::u16string wanted(path ? path : u"");
    // The same non-empty path is not read again. An empty one is never taken as unchanged, so it
    // always clears the tables, even those that came from the check's sources.
    if (!relationFile.empty() && relationFile == wanted) return S_OK;
    relationFile = wanted;
    ReleaseSources();
    // Everything old goes before the file is opened: if opening or reading fails, the path is kept
    // but there are no relations.
    tables.Clear();
    if (fileData) fileData->Release();
    fileData = nullptr;
    if (!relationFile.empty()) {
      iStreamFile *stream = new iStreamFile(nullptr, false);
      // Sharing for reading and writing lets the file be read while another program has it open
      // for editing.
      if (stream->Open(relationFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) == 0) {
        iTableData *data = nullptr;
        if (NewTableData(&data) == S_OK) {
          if (data->Load(stream) == S_OK) {
            // The reference from NewTableData passes to the member only after a complete read; a
            // failed one is released at once.
            fileData = data;
            tables.LoadFullFromTreeData(static_cast<ITreeListDataW *>(data));
          } else {
            data->Release();
          }
        }
      }
      stream->Release();
    }
    // Runs after success and failure alike, so the view shows the new rows or, with null, none.
    if (view) view->SetData(fileData ? static_cast<ITreeListDataW *>(fileData) : nullptr);
    return S_OK;
  });
}
