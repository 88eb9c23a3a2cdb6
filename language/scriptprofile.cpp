// The script profile and its table of folder paths.
#include "scriptprofile.h"

#include <algorithm>
#include <new>
#include "automation/dispargs.h"
#include "objects/unk.h"

namespace {
// The order follows kMembers ("UserPath,Path,UserMode"), because InvokeEx switches on the position
// in that list. A new member has to go into both at the same place.
enum Member { kUserPath, kPath, kUserMode };

// Filled from the user folder, in this order, unless a script has set them already.
constexpr const WCHAR *kStandardFolders[] = {u"Configuration", u"Projects", u"ProjectTemplates",
                                             u"Documents", u"WordLists", u"LanguageSettings"};

bool IsSeparator(WCHAR c) { return c == '/' || c == '\\'; }

bool HasArgument(const DISPPARAMS *params) { return params && params->cArgs > 0; }

// The first argument as text into `text`; false when it cannot be read as text.
bool TextArgument(DISPPARAMS *params, std::u16string &text) {
  DISPARG_HOLDER holder{};
  VARIANT *v = GetDispArgAs(0, params, &holder, VT_BSTR);
  bool ok = v != nullptr;
  // A null BSTR stands for the empty text. The copy is made before the holder is cleared, since a
  // converted string may belong to the holder; on failure `text` keeps what it held.
  if (ok) text = v->bstrVal ? v->bstrVal : u"";
  ClearConvertedVariant(&holder);
  return ok;
}
}  // namespace

// ---- iScriptProfilePath ----------------------------------------------------------------

size_t iScriptProfilePath::EntryOf(const WCHAR *name) {
  // The index found here becomes part of a DISPID that a script engine may keep, so entries are
  // only appended, never removed or reordered.
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].first == name) return i;
  entries.emplace_back(name, std::u16string());
  return entries.size() - 1;
}

// The reference points into `entries` and holds only until another name is added or this value
// changes; callers use it at once.
const std::u16string &iScriptProfilePath::Value(const WCHAR *name) const {
  static const std::u16string empty;
  for (const auto &entry : entries)
    if (entry.first == name) return entry.second;
  return empty;
}

// Adds the name when it is new; a null value is stored as the empty text.
void iScriptProfilePath::SetPath(const WCHAR *name, const WCHAR *value) {
  entries[EntryOf(name)].second = value ? value : u"";
}

// An unknown name is not an error: EntryOf adds it, so the first name asked for gets 26 and the
// fourth 29. Asking again gives the same number.
HRESULT iScriptProfilePath::GetDispID(BSTR name, DWORD, DISPID *id) try {
  if (!name || !id) return E_POINTER;
  *id = static_cast<DISPID>(EntryOf(name)) + kFirstDispId;
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

HRESULT iScriptProfilePath::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                     EXCEPINFO *excep, IServiceProvider *caller) try {
  // Numbers below 26 or past the last entry belong to the base class; with two entries only 26 and
  // 27 are handled here.
  if (id < kFirstDispId || static_cast<size_t>(id - kFirstDispId) >= entries.size())
    return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  // Entries are properties, so a call that allows a method is refused even when it also asks for
  // the property.
  if (flags & DISPATCH_METHOD) return DISP_E_BADCALLEE;
  std::u16string &value = entries[static_cast<size_t>(id - kFirstDispId)].second;
  // An argument makes the call an assignment, whatever the flags say. The value is written only
  // when the argument converts, and a result asked for in the same call is the new value.
  if (HasArgument(params) && !TextArgument(params, value)) return DISP_E_BADVARTYPE;
  return result ? VariantSetString(result, value.c_str()) : S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

// ---- iScriptProfile --------------------------------------------------------------------

iScriptProfile::iScriptProfile() : paths(new (std::nothrow) iScriptProfilePath) {}

iScriptProfile::~iScriptProfile() { ReleaseAndNull(paths); }

HRESULT iScriptProfile::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Once the count has reached zero no interface is handed out, so that no new reference can
  // outlive the object.
  if (refcount.load() <= 0) return E_NOINTERFACE;
  // IProfileW is the second base and has its own pointer value, hence the cast here; other
  // interfaces are left to the dispatch base.
  if (!IsEqualGuid(riid, IID_IProfileW)) return bDispatch::QueryInterface(riid, ppv);
  *ppv = static_cast<IProfileW *>(this);
  AddRef();
  return S_OK;
}

HRESULT iScriptProfile::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

HRESULT iScriptProfile::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                 EXCEPINFO *excep, IServiceProvider *caller) try {
  switch (IndexFromDispId(id)) {
    case kUserPath:
      if (HasArgument(params)) {
        // The assignment comes first, so a result asked for in the same call shows the new folder.
        HRESULT hr = PutUserPath(params);
        if (FAILED(hr)) return hr;
      }
      return result ? VariantSetString(result, userFolder.c_str()) : S_OK;
    case kPath:
      // `paths` is null when its allocation failed in the constructor; the property then carries a
      // null object instead of failing.
      return result ? VariantSetDispatch(result, paths ? paths->AsDispatch() : nullptr) : S_OK;
    case kUserMode:
      // A value that does not convert leaves the mode as it was.
      if (HasArgument(params)) userMode = GetDispArgInt(0, params, userMode);
      return result ? VariantSetInt(result, userMode) : S_OK;
    default:
      return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  }
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

HRESULT iScriptProfile::PutUserPath(DISPPARAMS *params) {
  // Read into a local first, so that an argument that is no text leaves the user folder and the
  // paths as they were.
  std::u16string text;
  if (!TextArgument(params, text)) return E_FAIL;
  userFolder = std::move(text);
  FillStandardFolders();
  return S_OK;
}

void iScriptProfile::FillStandardFolders() {
  // The test for an empty folder also protects folder.back() below, which needs at least one
  // character.
  if (!paths || userFolder.empty()) return;
  for (const WCHAR *name : kStandardFolders) {
    // Any path already filled is kept, including one derived from an earlier user folder; a later
    // UserPath fills only the entries that are still empty.
    if (!paths->Value(name).empty()) continue;
    std::u16string folder = userFolder;
    // "/home/u" gives "/home/u/Projects", and "C:\data\" gives "C:\data\Projects" without a second
    // separator.
    if (!IsSeparator(folder.back()) && !IsSeparator(name[0])) folder += u'/';
    folder += name;
    paths->SetPath(name, folder.c_str());
  }
}

// *length is the capacity in characters on entry and the number copied, without the closing zero,
// on return. An unknown name reads as an empty path.
HRESULT iScriptProfile::GetPath(const WCHAR *name, WCHAR *buffer, ULONG *length) {
  if (!name || !buffer || !length) return E_POINTER;
  static const std::u16string none;
  const std::u16string &value = paths ? paths->Value(name) : none;
  ULONG capacity = *length;
  // Without room for the closing zero nothing is written, and capacity - 1 below would wrap
  // around.
  if (capacity == 0) return TYPE_E_BUFFERTOOSMALL;
  // With "abcd" and a capacity of 5 all four characters and the zero are copied, yet the result is
  // TYPE_E_BUFFERTOOSMALL because 4 + 2 > 5; a capacity of 6 gives S_OK. A longer text is cut but
  // still terminated.
  ULONG copied = static_cast<ULONG>(std::min<size_t>(value.size(), capacity - 1));
  std::char_traits<char16_t>::copy(buffer, value.data(), copied);
  buffer[copied] = 0;
  *length = copied;
  // A text whose closing zero just fills the buffer counts as too long, as callers of
  // the core's profile expect room to spare.
  return value.size() + 2 <= capacity ? S_OK : TYPE_E_BUFFERTOOSMALL;
}

HRESULT iScriptProfile::GetValue(DWORD id, void *buffer, ULONG bytes) {
  if (id != QVPROF_USERMODE) return E_INVALIDARG;
  if (!buffer) return E_POINTER;
  // A larger buffer is accepted; only the first sizeof(LONG) bytes are written.
  if (bytes < sizeof(LONG)) return TYPE_E_BUFFERTOOSMALL;
  *static_cast<LONG *>(buffer) = userMode;
  return S_OK;
}
