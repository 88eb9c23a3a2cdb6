// The data export tool: identity, settings, command, scripting members, the column
// collection and the export run.
#include "exporttool.h"

#include <new>
#include <interfaces/frame.h>
#include <interfaces/profile.h>
#include "automation/dispargs.h"
#include "exporttexts.h"
#include "lang/multilang.h"
#include "objects/profile.h"
#include "objects/strings.h"

// GetDispID looks names up in this list and InvokeEx switches on the resulting ids, so a change
// here has to agree with the kDoExport to kColumn constants.
const WCHAR iQVDataExport::kMemberList[] = u"DoExport,SavePath,FileName,Column";

namespace {

bool HasArgument(const DISPPARAMS *params) { return params && params->cArgs > 0 && params->rgvarg; }

// The argument as the caller passed it (by reference followed once).
const VARIANT *RawArgument(const DISPPARAMS *params, UINT i) {
  if (!params || i >= params->cArgs || !params->rgvarg) return nullptr;
  // Automation passes arguments in reverse order: of three arguments, the first is rgvarg[2].
  const VARIANT *v = &params->rgvarg[params->cArgs - 1 - i];
  if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
  return v;
}

}  // namespace

// ---- construction and identity ----

iQVDataExport::iQVDataExport() : biPropertyPage(u"export2011"), titles(false) {
  LinkMessageMap(map_, entries_);
  targetPath.WriteText(0, u"", 0);
  fileName.WriteText(0, u"", 0);
}

iQVDataExport::~iQVDataExport() {
  CloseEmbeddedPage();
  delete panels;
  // A script may still hold the collection, so it is detached before the tool lets go of it.
  // Without an owner it answers calls for its items and length with "parent object lost".
  if (collection) {
    collection->Detach();
    collection->Release();
    collection = nullptr;
  }
  biPropertyPage::SetHost(nullptr);
}

HRESULT iQVDataExport::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Each interface base has its own address within the object, so the cast to the right base has
  // to happen before the pointer is stored as void.
  void *part = nullptr;
  if (IsEqualGuid(riid, IID_IPlugIn))
    part = static_cast<IPlugIn *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    part = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyPage))
    part = static_cast<IPropertyPage *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyValidate))
    part = static_cast<IPropertyValidate *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyPageSite))
    part = static_cast<IPropertyPageSite *>(this);
  else if (IsEqualGuid(riid, IID_IToolPlugin))
    part = static_cast<IToolPlugin *>(this);
  else if (IsEqualGuid(riid, IID_ICommandStateHandler2))
    part = static_cast<ICommandStateHandler2 *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyValidateStore))
    part = static_cast<IPropertyValidateStore *>(this);
  if (!part) return bDispatch::QueryInterface(riid, ppv);
  *ppv = part;
  AddRef();
  return S_OK;
}

HRESULT iQVDataExport::SetHost(IUnknown *newHost) {
  try {
    HRESULT hr = biPropertyPage::SetHost(newHost);
    // A language of 0 leaves the current texts in place.
    if (LANGID language = QueryHostLanguage(newHost)) SetLanguage(language);
    // The base's S_FALSE counts as success here, so the caller sees a plain S_OK.
    return hr == S_FALSE ? S_OK : hr;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT iQVDataExport::SetLanguage(LANGID language) {
  try {
    // The texts are one static object shared by all instances of the tool, so this changes the
    // language for each of them.
    ExportTexts().SetLanguageBesideModule(language);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT iQVDataExport::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = 1000;
  return S_OK;
}

HRESULT iQVDataExport::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVDataExport;
  return S_OK;
}

HRESULT iQVDataExport::GetCapability(DWORD query, DWORD *value) {
  if (!value) return E_POINTER;
  if (query != 1) return E_INVALIDARG;
  *value = 1;
  return S_OK;
}

// ---- settings ----

HRESULT iQVDataExport::LoadStore(IQVXmlDocument *document, IQVXmlNode *node, DWORD) {
  // Loading does not use the document, so only the node is required; saving needs both.
  if (!node) return E_POINTER;
  try {
    OnLoadValues(document, node);
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT iQVDataExport::SaveStore(IQVXmlDocument *document, IQVXmlNode *node, DWORD) {
  if (!document || !node) return E_POINTER;
  try {
    OnSaveValues(document, node);
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

void iQVDataExport::OnLoadValues(IQVXmlDocument *, IQVXmlNode *element) {
  WCHAR text[516];
  // Cleared first, so settings without a readable "active" value leave no module chosen. A missing
  // "targetpath", in contrast, keeps the present folder.
  active = GUID_NULL;
  if (ReadString(element, u"active", text, 257) == S_OK && FAILED(CLSIDFromString(text, &active))) active = GUID_NULL;
  if (ReadString(element, u"targetpath", text, 516) == S_OK) targetPath.WriteText(0, text, -1);
}

// The file name set by a script is not among the stored values; it lasts only as long as this
// object.
void iQVDataExport::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  // A GUID in braces takes 38 characters and the closing zero.
  WCHAR text[40];
  WriteString(document, element, u"active", GuidToString(active, text, 40));
  WriteString(document, element, u"targetpath", targetPath.Text());
}


int iQVDataExport::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  return WcsCopyLimit(buffer, ExportText(IDS_EXPORT_TITLE), capacity);
}

int iQVDataExport::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

// ---- the command ----

HRESULT iQVDataExport::HandleCommand(UINT, ICommandState2 *state) {
  try {
    // A state object means the caller only asks whether the command is available. Without one, the
    // command is carried out.
    if (state) {
      state->Enable(TRUE);
      return S_OK;
    }
    IFrameHost *frame = nullptr;
    IUnknown *window = nullptr;
    if (SUCCEEDED(QueryHostInterface(IID_IFrameHost, reinterpret_cast<void **>(&frame))) && frame) {
      // The window is optional: without it the export still runs, but the save object is given no
      // owner.
      if (FAILED(frame->QueryInterface(IID_IWindow, reinterpret_cast<void **>(&window)))) window = nullptr;
      frame->Release();
    }
    HRESULT hr = ExportProject(window);
    if (window) window->Release();
    return hr;
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// ---- the run ----

HRESULT iQVDataExport::FindExchangeModule(IExchangeData **out) {
  *out = nullptr;
  IEnumShareData *modules = nullptr;
  if (FAILED(QueryHostInterface(IID_IEnumShareData, reinterpret_cast<void **>(&modules))) || !modules) return E_FAIL;
  // The enumerator may stand anywhere, so the search starts from the beginning.
  modules->Reset();
  for (;;) {
    IExchangeData *module = nullptr;
    ULONG fetched = 0;
    if (modules->Next(1, IID_IExchangeData, reinterpret_cast<void **>(&module), &fetched) != S_OK || !fetched ||
        !module)
      break;
    IPersist *persist = nullptr;
    CLSID clsid = GUID_NULL;
    if (SUCCEEDED(module->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) && persist) {
      if (FAILED(persist->GetClassID(&clsid))) clsid = GUID_NULL;
      persist->Release();
    }
    // On a match the loop ends before the release below, so the module's reference passes to the
    // caller. Modules that do not match are released as the search goes on.
    if (IsEqualGuid(clsid, active)) {
      *out = module;
      break;
    }
    module->Release();
  }
  modules->Release();
  return *out ? S_OK : E_FAIL;
}

HRESULT iQVDataExport::ExportProject(IUnknown *owner) {
  // Goes from the chosen module to its command object and from there to its table save, hands over
  // the owner, folder and file name, and then lets the save read the project as a table. The
  // pointers start as null so that the releases at the end fit however far this got.
  IExchangeData *module = nullptr;
  if (FAILED(FindExchangeModule(&module))) return E_FAIL;
  IExchangeDataCommand *command = nullptr;
  ITableDataSave *save = nullptr;
  // A module without a table save cannot export: nothing is written.
  HRESULT hr = E_NOINTERFACE;
  if (SUCCEEDED(module->QueryInterface(IID_IExchangeDataCommand, reinterpret_cast<void **>(&command))) && command &&
      SUCCEEDED(command->GetObject(EXCHANGE_OBJECT_TABLESAVE, IID_ITableDataSave, reinterpret_cast<void **>(&save))) &&
      save) {
    IWindow *window = nullptr;
    HWND handle = nullptr;
    if (owner && SUCCEEDED(owner->QueryInterface(IID_IWindow, reinterpret_cast<void **>(&window))) && window) {
      // A handle that no longer belongs to a window is not passed on.
      if (SUCCEEDED(window->GetWindow(&handle)) && handle && IsWindow(handle))
        save->SetValue(TABLESAVE_OWNER, &handle, sizeof(handle));
      window->Release();
    }
    // Lengths are given in bytes without the closing zero: a folder of 6 characters is passed as
    // 12. An empty folder or file name is not passed at all.
    if (*targetPath.Text())
      save->SetValue(TABLESAVE_FOLDER, targetPath.Text(), static_cast<ULONG>(WcsLen(targetPath.Text()) * 2));
    if (*fileName.Text())
      save->SetValue(TABLESAVE_FILENAME, fileName.Text(), static_cast<ULONG>(WcsLen(fileName.Text()) * 2));
    IProcessProject *run = nullptr;
    if (SUCCEEDED(QueryHostInterface(IID_IProcessProject, reinterpret_cast<void **>(&run))) && run) {
      // Creating the table processes no segment yet; the worker starts when a row's text is first
      // asked for.
      iExportProcess *table = new iExportProcess(run, ExportText(IDS_EXPORT_MATCH));
      // The definitions may include unset columns of type -1, which the table leaves out. Their
      // titles point to texts kept by this tool.
      table->SetColumns(columns.Items(), columns.Count());
      // The module's answer: its failure, or S_FALSE when it wrote nothing (a cancelled
      // save), reaches the caller.
      hr = save->Save(static_cast<ITableDataW *>(table));
      // If this is the last reference, the table's destructor joins the worker, so a save that
      // stopped halfway leaves no thread running.
      table->Release();
      run->Release();
    } else {
      hr = E_NOINTERFACE;  // no project to export
    }
  }
  if (save) save->Release();
  if (command) command->Release();
  module->Release();
  return hr;
}

// ---- columns ----

_COLUMN_DEF &iQVDataExport::DefineColumn(ULONG index) {
  while (columns.Count() <= index) columns.Add(_COLUMN_DEF{nullptr, -1});
  // Any gap has been filled with untitled columns of type -1: asking for index 2 of an empty list
  // makes three entries. Do not keep the reference across a call that may add columns, as the list
  // may move when it grows.
  return columns[index];
}

void iQVDataExport::SetColumnTitle(ULONG index, const WCHAR *title) {
  // A definition holds only a pointer, so the text itself is kept in titles. Null is stored as an
  // empty title, which is shown as such and not replaced by the type's name.
  DefineColumn(index).title = titles.Add(title ? title : u"");
}

HRESULT iQVDataExport::CheckIndex(DWORD flag, ULONG index) {
  if (flag) return E_INVALIDARG;
  // An index equal to the count is accepted, so a script can append the next column: with two
  // columns, 0 to 2 pass and 3 fails.
  return index > columns.Count() ? DISP_E_BADINDEX : S_OK;
}

HRESULT iQVDataExport::GetCount(DWORD, ULONG *count) {
  if (!count) return E_POINTER;
  *count = columns.Count();
  return S_OK;
}

HRESULT iQVDataExport::GetItem(DWORD flag, ULONG index, VARIANT *out) {
  if (!out) return E_POINTER;
  if (flag) return E_INVALIDARG;
  try {
    // The index is not checked here; the collection calls CheckIndex first. The list does not grow
    // yet either: the column is defined only when the item's Title or Index is used.
    iColumnItem *item = new iColumnItem(this, index);
    HRESULT hr = VariantSetDispatch(out, item->AsDispatch());
    item->Release();
    return hr;
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
}

// ---- scripting ----

HRESULT iQVDataExport::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  return FindDispIDInList(name, grfdex, id, 0, kMemberList);
}

HRESULT iQVDataExport::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                EXCEPINFO *excep, IServiceProvider *caller) {
  // Exceptions must not cross the interface into the script engine, so they are turned into result
  // codes.
  try {
    switch (id) {
      case kDoExport: return MemberDoExport(params, result);
      case kSavePath: return MemberText(targetPath, flags, params, result);
      case kFileName: return MemberText(fileName, flags, params, result);
      case kColumn: return MemberColumn(result);
      default: return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    }
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// Serves both reading and writing. An argument means a write, whatever the call flags say, and the
// text now in force is returned in either case. An argument that cannot be converted to text
// leaves the old value and reports no error.
HRESULT iQVDataExport::MemberText(String &text, WORD, DISPPARAMS *params, VARIANT *result) {
  if (HasArgument(params)) {
    String value;
    if (SUCCEEDED(GetDispArgText(0, params, value, nullptr))) text.WriteText(0, value.Text(), -1);
  }
  return result ? VariantSetString(result, text.Text()) : S_OK;
}

HRESULT iQVDataExport::MemberDoExport(DISPPARAMS *params, VARIANT *result) {
  String text;
  if (HasArgument(params) && SUCCEEDED(GetDispArgText(0, params, text, nullptr)) && *text.Text()) {
    CLSID clsid = GUID_NULL;
    // Text that is not a class id clears the choice instead of keeping the previous one. A missing
    // or empty argument keeps it. The new choice stays in force for later exports and is saved
    // with the settings.
    active = SUCCEEDED(CLSIDFromString(text.Text(), &clsid)) ? clsid : GUID_NULL;
  }
  HRESULT hr = ExportProject(nullptr);
  if (result) {
    result->vt = VT_BOOL;
    // Only S_OK counts as exported, so a cancelled save (S_FALSE) gives false. The call itself
    // succeeds in each case, and a script has to look at the returned value.
    result->boolVal = hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE;
  }
  return S_OK;
}

HRESULT iQVDataExport::MemberColumn(VARIANT *result) {
  // Made on first use and then kept, so later reads of Column give the same object.
  if (!collection) collection = new iItemArray(static_cast<IItemArray *>(this));
  return result ? VariantSetDispatch(result, collection->AsDispatch()) : S_OK;
}

// ---- the column item ----

iColumnItem::iColumnItem(iQVDataExport *owner, ULONG index) : owner(owner), index(index) { owner->AddRef(); }

// Until this release the item keeps the tool alive, and with it the column list, of which the item
// stores only an index.
iColumnItem::~iColumnItem() { owner->Release(); }

HRESULT iColumnItem::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  return FindDispIDInList(name, grfdex, id, 0, u"Title,Index");
}

HRESULT iColumnItem::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                              EXCEPINFO *excep, IServiceProvider *caller) {
  try {
    if (id != kTitle && id != kIndex) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    // Even a mere read defines the column. One that never gets a type stays at -1 and is left out
    // of the export.
    _COLUMN_DEF &def = owner->DefineColumn(index);
    if (id == kTitle) {
      String text;
      if (HasArgument(params) && SUCCEEDED(GetDispArgText(0, params, text, nullptr)))
        owner->SetColumnTitle(index, text.Text());
      // Looked up again so that a title set just above is the one returned. Without a title the
      // type's name is given, which is empty for an unset column.
      const _COLUMN_DEF &now = owner->Column(index);
      return result ? VariantSetString(result, now.title ? now.title : ExportColumnName(now.type)) : S_OK;
    }
    if (HasArgument(params)) {
      // The type may be given by name or by number, and only the argument before conversion shows
      // which. The text "3" is therefore taken as a name, matches none and changes nothing.
      const VARIANT *raw = RawArgument(params, 0);
      if (raw && raw->vt == VT_BSTR) {
        const WCHAR *name = raw->bstrVal ? raw->bstrVal : u"";
        // Lengths are compared as well, so "sour" does not pass for "source". Type 6 has no name
        // and can be set only by its number.
        for (int32_t type = 0; type < 6; ++type)
          if (WcsLen(name) == WcsLen(ExportColumnName(type)) &&
              WcsCompareN(name, ExportColumnName(type), WcsLen(name)) == 0) {
            def.type = type;
            break;
          }
      } else {
        DISPARG_HOLDER holder{};
        if (VARIANT *value = GetDispArgAs(0, params, &holder, VT_UI4)) {
          // The range is not checked here: a number outside 0 to 6 is stored and returned, but the
          // table leaves such a column out.
          def.type = static_cast<int32_t>(value->ulVal);
          ClearConvertedVariant(&holder);
        }
      }
    }
    return result ? VariantSetInt(result, owner->Column(index).type) : S_OK;
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// ---- the collection ----

HRESULT iItemArray::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  // Numbers are tried before the name list, so an index used as a member name leads to an item.
  if (name && DispIdFromNumber(name, kFirstItem - 3, id)) return S_OK;
  return FindDispIDInList(name, grfdex, id, 0, u"length");
}

HRESULT iItemArray::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                             EXCEPINFO *excep, IServiceProvider *caller) {
  try {
    if (id != kLength && id < kFirstItem) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    if (!owner) {
      // The description is filled in only if the caller supplied a place for it; the result code
      // is the same either way.
      if (excep) {
        *excep = EXCEPINFO{};
        excep->scode = E_FAIL;
        excep->bstrDescription = SysAllocString(u"parent object lost");
      }
      return DISP_E_EXCEPTION;
    }
    if (id == kLength) {
      ULONG count = 0;
      HRESULT hr = owner->GetCount(0, &count);
      if (FAILED(hr)) return hr;
      return result ? VariantSetUInt(result, count) : S_OK;
    }
    // Item ids count up from kFirstItem: with start at 0, kFirstItem + 2 is item 2.
    ULONG item = start + static_cast<ULONG>(id - kFirstItem);
    HRESULT hr = owner->CheckIndex(0, item);
    if (hr != S_OK) return hr;
    // Without a place for the result, only the index is checked and no item is created.
    if (!result) return S_OK;
    return owner->GetItem(0, item, result);
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}
