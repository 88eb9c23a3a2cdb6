// The office speller's scripting: the members of the plug-in (Error, CheckSegment), the list
// of a scripted check's findings and the single-result page.
#include "script.h"

#include <algorithm>
#include <cstring>
#include <new>
#include "automation/dispargs.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/strings.h"
#include "plugin.h"
#include "texts.h"

namespace {
// Position in this string is the member's number: GetDispID looks a name up here and InvokeEx
// switches on the resulting index, so the order must match the enum below. Swapping the two names
// alone would make reading Error land in the CheckSegment case.
constexpr const WCHAR *kPluginMembers = u"Error,CheckSegment";
enum : int { kError = 0, kCheckSegment };
constexpr const WCHAR *kListMembers = u"length";
// Items by number: member numbers from 23 on, after the list's own.
constexpr DISPID kItemOffset = 23;

// A property of a script object, read by name.
HRESULT ReadProperty(IDispatch *object, const WCHAR *name, VARIANT *out) {
  // Initialised before anything can fail, so callers may run VariantClear on the result whatever
  // this returns.
  VariantInit(out);
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  if (FAILED(hr)) return hr;
  DISPPARAMS none{};
  return object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, out, nullptr, nullptr);
}

// A property that is missing, empty, null or not convertible to a string gives an empty text. The
// caller cannot tell these cases from a property that really is empty.
std::u16string TextProperty(IDispatch *object, const WCHAR *name) {
  VARIANT value;
  std::u16string text;
  if (SUCCEEDED(ReadProperty(object, name, &value))) {
    VARIANT converted;
    VariantInit(&converted);
    // VT_EMPTY and VT_NULL are sorted out before the conversion; the length then comes from
    // SysStringLen, so a text with embedded null characters is taken over whole.
    if (value.vt != VT_EMPTY && value.vt != VT_NULL && SUCCEEDED(VariantChangeType(&converted, &value, 0, VT_BSTR)) &&
        converted.bstrVal)
      text.assign(converted.bstrVal, SysStringLen(converted.bstrVal));
    VariantClear(&converted);
  }
  VariantClear(&value);
  return text;
}

// Gives 0 when the property is missing or does not convert to a 32-bit integer. Numeric strings
// convert too: "1031" becomes 1031.
LCID NumberProperty(IDispatch *object, const WCHAR *name) {
  VARIANT value;
  LCID number = 0;
  if (SUCCEEDED(ReadProperty(object, name, &value))) {
    VARIANT converted;
    VariantInit(&converted);
    if (SUCCEEDED(VariantChangeType(&converted, &value, 0, VT_I4))) number = static_cast<LCID>(converted.lVal);
    VariantClear(&converted);
  }
  VariantClear(&value);
  return number;
}
}  // namespace

// ---- the plug-in's members ----

HRESULT iQVOfficeSpeller::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!name || !id) return E_POINTER;
  return FindDispIDInList(name, grfdex, id, 0, kPluginMembers);
}

HRESULT iQVOfficeSpeller::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                   EXCEPINFO *excep, IServiceProvider *caller) {
  return Guarded([&]() -> HRESULT {
    switch (IndexFromDispId(id)) {
      case kError:
        if (!result) return S_OK;
        // Before the first scripted check there is no list, and Error reads as null rather than
        // failing.
        if (!scriptErrors) {
          VariantInit(result);
          result->vt = VT_NULL;
          return S_OK;
        }
        return VariantSetDispatch(result, scriptErrors->AsDispatch());
      case kCheckSegment:
        // Read as a value (`typeof o.CheckSegment`) it is a method, not a call.
        if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
        return ScriptCheckSegment(params, result);
      default: return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    }
  });
}

HRESULT iQVOfficeSpeller::Construct(DISPPARAMS *, VARIANT *result) {
  if (!result) return E_POINTER;
  auto *made = new (std::nothrow) iQVOfficeSpeller();
  if (!made) return E_OUTOFMEMORY;
  HRESULT hr = VariantSetDispatch(result, made->AsDispatch());
  // Gives up the creating reference; from here on the new object depends on the reference held
  // through the result.
  made->Release();
  return hr;
}

// Turns one script object into a SEGMENT_DATA and puts it through a complete run of its own, with
// a new list collecting the findings.
HRESULT iQVOfficeSpeller::ScriptCheckSegment(DISPPARAMS *params, VARIANT *result) {
  VARIANT *argument = params && params->cArgs ? GetDispArg(0, params) : nullptr;
  if (!argument) return DISP_E_PARAMNOTFOUND;
  // Script engines may pass a variable as a reference to a VARIANT; one level is unwrapped so that
  // the type test below sees the object itself.
  VARIANT *value = argument->vt == (VT_BYREF | VT_VARIANT) ? argument->pvarVal : argument;
  IDispatch *object = nullptr;
  if ((value->vt == VT_DISPATCH || value->vt == VT_UNKNOWN) && value->punkVal)
    value->punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&object));
  if (!object) return DISP_E_TYPEMISMATCH;
  // These two strings own the characters that the segment only points to, so they must stay alive
  // and unchanged until CheckSegment has returned.
  std::u16string source = TextProperty(object, u"SourceText");
  std::u16string target = TextProperty(object, u"TargetText");
  SEGMENT_DATA segment{};
  segment.size = sizeof(SEGMENT_DATA);
  segment.source = source.c_str();
  segment.sourceLength = static_cast<uint32_t>(source.size());
  segment.target = target.c_str();
  segment.targetLength = static_cast<uint32_t>(target.size());
  segment.sourceLcid = NumberProperty(object, u"SourceLang");
  segment.targetLcid = NumberProperty(object, u"TargetLang");
  // All four properties have been copied by now, so the reference from QueryInterface can go
  // before the check starts.
  object->Release();

  // Each check begins with a new list, so Error shows the latest findings only. If the allocation
  // fails, the pointer is null and Error reads as null again.
  if (scriptErrors) scriptErrors->Release();
  scriptErrors = new (std::nothrow) iScriptErrorList();
  if (!scriptErrors) return E_OUTOFMEMORY;
  IErrorList *list = static_cast<IErrorList *>(scriptErrors);
  BeginRun(list, nullptr);
  BeginFile(list, nullptr);
  // The result is held back until EndFile and EndRun have been called, so a check that returns a
  // failure still closes the file and the run.
  HRESULT r = CheckSegment(&segment, nullptr, nullptr);
  EndFile(nullptr);
  EndRun(nullptr);
  // Any code other than S_OK, S_FALSE included, goes straight to the caller and leaves the
  // script's result unset.
  if (r != S_OK) return r;
  return result ? VariantSetInt(result, scriptErrors->Count() ? 0 : 1) : S_OK;
}

// ---- iScriptErrorList ----

iScriptErrorList::~iScriptErrorList() {
  // Balances the AddRef that AddError takes on each import filter it keeps.
  for (RECORD &record : records)
    if (record.info.importFilter) record.info.importFilter->Release();
}

HRESULT iScriptErrorList::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IErrorList)) {
    *ppv = static_cast<IErrorList *>(this);
    AddRef();
    return S_OK;
  }
  return bDispatch::QueryInterface(riid, ppv);
}

// Stores a deep copy: the texts move into strings of the record, and the copied pointers are then
// redirected to those strings, so the caller's buffers are not needed after the call.
HRESULT iScriptErrorList::AddError(const ERROR_INFO *info) {
  if (!info) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    RECORD record;
    // The smaller size wins: a shorter caller structure is not read past its end, a longer one
    // loses its tail.
    size_t n = std::min<size_t>(info->size, sizeof(ERROR_INFO));
    std::memcpy(&record.info, info, n);
    ERROR_INFO &copy = record.info;
    copy.size = static_cast<uint32_t>(sizeof(ERROR_INFO));
    struct FIELD {
      DWORD flag;
      const WCHAR *ERROR_INFO::*text;
    };
    // Pairs each text field with the flag that declares it. The index here is also the index into
    // the record's texts, so both loops of six rely on this order and length.
    static const FIELD kTexts[] = {
        {ERRINFO_ERRORTYPE, &ERROR_INFO::errorType},     {ERRINFO_MESSAGE, &ERROR_INFO::message},
        {ERRINFO_VALUE, &ERROR_INFO::value},             {ERRINFO_SOURCEFILE, &ERROR_INFO::sourceFile},
        {ERRINFO_TARGETFILE, &ERROR_INFO::targetFile},   {ERRINFO_DISPLAYVALUE, &ERROR_INFO::displayValue},
    };
    // A text counts only when its flag is set and its pointer is not null. Otherwise the pointer
    // is cleared, which the second loop reads as "nothing to redirect".
    for (size_t i = 0; i < 6; ++i) {
      const WCHAR *text = n > 0 ? copy.*kTexts[i].text : nullptr;
      if ((copy.flags & kTexts[i].flag) && text)
        record.texts[i] = text;
      else
        copy.*kTexts[i].text = nullptr;
    }
    bool hasId = (copy.flags & ERRINFO_ERRORID) && copy.errorId;
    std::u16string id = hasId ? copy.errorId : u"";
    // Pointer and flag are cleared together, so a reader of the flags does not expect a plug-in
    // here.
    copy.plugIn = nullptr;
    copy.flags &= ~DWORD(ERRINFO_PLUGIN);
    if (!(copy.flags & ERRINFO_IMPORTFILTER)) copy.importFilter = nullptr;
    copy.allocator = nullptr;
    copy.list = nullptr;
    copy.sourceMarks = copy.targetMarks = nullptr;
    if (copy.importFilter) copy.importFilter->AddRef();
    records.push_back(std::move(record));
    // The copies point into the list's own texts (the record now lives in the list).
    RECORD &kept = records.back();
    // Redirecting has to wait until after the move, because moving a short string can change the
    // address of its characters.
    for (size_t i = 0; i < 6; ++i)
      if (kept.info.*kTexts[i].text) kept.info.*kTexts[i].text = kept.texts[i].c_str();
    kept.errorIdText = id;
    // An id that was given but empty stays an empty string; only an absent one becomes null.
    kept.info.errorId = hasId ? kept.errorIdText.c_str() : nullptr;
    return S_OK;
  });
}

// One line for each record. Message "Unknown word" with value "Hause" gives "Unknown word (Hause)"
// and a line break; a record with neither still adds an empty line.
std::u16string iScriptErrorList::Text() const {
  std::u16string out;
  for (const RECORD &record : records) {
    if ((record.info.flags & ERRINFO_MESSAGE) && record.info.message) out += record.info.message;
    if ((record.info.flags & ERRINFO_VALUE) && record.info.value) out += u" (" + std::u16string(record.info.value) + u")";
    out += u"\r\n";
  }
  return out;
}

HRESULT iScriptErrorList::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!name || !id) return E_POINTER;
  // Numeric names are tried first, so list[0] is resolved as an item before the name list with
  // "length" is searched.
  if (DispIdFromNumber(name, kItemOffset, id)) return S_OK;
  return FindDispIDInList(name, grfdex, id, 0, kListMembers);
}

HRESULT iScriptErrorList::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                   EXCEPINFO *excep, IServiceProvider *caller) {
  return Guarded([&]() -> HRESULT {
    if (IndexFromDispId(id) == 0) return VariantSetUInt(result, static_cast<UINT>(records.size()));
    // The list's value is its text, so that String(list) reads the findings.
    if (id == DISPID_VALUE && (!params || params->cArgs == 0)) return ToString(params, result);
    // Item ids start at 26 (23 + 3): id 26 is record 0 and id 28 is record 2. An existing item
    // reads as the number 0, not as its finding; an index past the end falls through to the base.
    if (id >= kItemOffset + 3) {
      size_t n = static_cast<size_t>(id - kItemOffset - 3);
      if (n < records.size()) return VariantSetInt(result, 0);
    }
    return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  });
}

HRESULT iScriptErrorList::ToString(DISPPARAMS *, VARIANT *result) {
  std::u16string text = Text();
  return VariantSetStringLen(result, text.c_str(), static_cast<UINT>(text.size()));
}

// ---- iOptionsPage ----

MessageMap iOptionsPage::map_{};
// 201 is the spell button's control id, the same one that OnInitDialog looks up.
MessageMapEntry iOptionsPage::entries_[1] = {
    MapEntry(MessageKey(201, WM_COMMAND), &iOptionsPage::OnSpellButton),
};

iOptionsPage::iOptionsPage() : biPropertyPage(u"MSOspell") { LinkMessageMap(map_, entries_); }

iOptionsPage::~iOptionsPage() = default;

HRESULT iOptionsPage::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The page's interfaces are tried first; bUnk answers only what the page base did not.
  if (biPropertyPage::QueryInterface(riid, ppv) == S_OK) return S_OK;
  return bUnk::QueryInterface(riid, ppv);
}

void iOptionsPage::Bind(iQVOfficeSpeller *newOwner, IUnknown *newHost, const WCHAR *newText, int length,
                        LCID newLanguage) {
  owner = newOwner;
  SetHost(newHost);
  // Emptied first, so a null text leaves none from an earlier binding. newText must therefore not
  // point into this page's own text.
  text.clear();
  if (newText) {
    // A negative length means null-terminated: "Haus" with -1 gives 4.
    size_t n = length < 0 ? std::char_traits<char16_t>::length(newText) : static_cast<size_t>(length);
    text.reserve(n + 32);
    text.assign(newText, n);
  }
  language = newLanguage;
}

void iOptionsPage::OnSpellButton(WPARAM *, LPARAM *) {
  // Without an owner the button does nothing. The dialog gets the copy made in Bind, not the
  // caller's buffer.
  if (owner) owner->SpellDialog(text.c_str(), static_cast<UINT>(text.size()), language);
}

bool iOptionsPage::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  // When the template cannot be loaded, this returns false and no window is created.
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

const DLGTEMPLATE *iOptionsPage::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = OfficeSpellTexts().LoadDialogTemplate(200, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

int iOptionsPage::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  if (!buffer || capacity <= 0) return 0;
  const WCHAR *title = OfficeSpellText(IDS_TITLE);
  // The fixed name stands in when the title text is missing or empty.
  return WcsCopyLimit(buffer, title && title[0] ? title : u"QVOfficeSpeller", capacity);
}

int iOptionsPage::GetHelpFile(WCHAR *buffer, int capacity) {
  // The buffer is emptied as well, so a caller that ignores the returned 0 still finds a valid
  // empty string.
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

void iOptionsPage::OnInitDialog() {
  InitPage();
  // A template without this button is tolerated; only the resize entry is left out.
  if (HWND button = GetDlgItem(hwnd, 201)) AddResizeItem(button, 1 | 2 | 4);
  FinishInit();
}
