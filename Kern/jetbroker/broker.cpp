// The broker's root, database and result objects and their caches.
#include "broker.h"

#include <cstring>

#include <win32/error.h>
#include <win32/kernel.h>
#include <win32/mapping.h>
#include <win32/oleauto.h>

namespace jet {

// Serves a COM object tree that runs statements against databases and hands the tables over
// through named shared memory. A call on the root finds or creates a database object for a path,
// and a call on that finds or creates a result object for a statement, running it the first time.
// Each level keeps its children in a mutex-guarded list that owns one reference per entry. A
// result writes its table into a section named after its own identifier when a client first asks
// for that identifier or the table's size. Pruning works from the results upwards, and
// constructors, destructors and server locks share one live count.
std::atomic<long> &LiveObjects() {
  static std::atomic<long> count{0};
  return count;
}

std::u16string GuidText(const GUID &guid) {
  // The braced text form has 38 characters, and StringFromGUID2 returns 39 because it counts the
  // terminator, hence n - 1. A return of 0 means failure and gives an empty string.
  char16_t text[40] = {};
  int n = StringFromGUID2(guid, text, 40);
  return n > 1 ? std::u16string(text, size_t(n - 1)) : std::u16string();
}

}  // namespace jet

namespace {

// The position of a name in these lists is the case number in the matching InvokeEx:
// "EnumConnections" is at position 2 and handled by case 2. Reordering a list means renumbering
// its switch.
const char16_t kRootMembers[] = u"Name,Database,EnumConnections";
const char16_t kDatabaseMembers[] = u"Name,CLSID,SQL";
const char16_t kResultMembers[] = u"CLSID,Database,Expression,Cols,Rows";

GUID NewGuid() {
  GUID guid{};
  CoCreateGuid(&guid);
  return guid;
}

HRESULT PutText(VARIANT *result, const std::u16string &text) {
  if (!result) return S_OK;
  result->bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
  if (!result->bstrVal) return E_OUTOFMEMORY;
  // The type is set after the allocation has succeeded, so on failure the caller's variant stays
  // VT_EMPTY as InvokeEx initialised it.
  result->vt = VT_BSTR;
  return S_OK;
}

void PutCount(VARIANT *result, uint32_t n) {
  if (!result) return;
  result->vt = VT_UI4;
  result->ulVal = n;
}

// Takes over the caller's reference: it moves into the variant, or is released when the client
// wants no result. A null object becomes VT_NULL.
void PutObject(VARIANT *result, IDispatch *object) {
  if (!result) {
    if (object) object->Release();
    return;
  }
  if (object) {
    result->vt = VT_DISPATCH;
    result->pdispVal = object;
  } else {
    result->vt = VT_NULL;
  }
}

// The first argument of the call as text; false when it is missing or cannot be converted.
bool TextArgument(DISPPARAMS *params, std::u16string *out) {
  if (!params || params->cArgs < 1 || !params->rgvarg) return false;
  VARIANT text;
  VariantInit(&text);
  // Automation passes arguments last to first, so the first one sits at the highest index: with
  // two arguments it is rgvarg[1].
  if (FAILED(VariantChangeType(&text, &params->rgvarg[params->cArgs - 1], 0, VT_BSTR)) || text.vt != VT_BSTR) {
    VariantClear(&text);
    return false;
  }
  // A null BSTR is a valid empty string. The explicit length keeps embedded null characters.
  out->assign(text.bstrVal ? text.bstrVal : u"", text.bstrVal ? SysStringLen(text.bstrVal) : 0);
  VariantClear(&text);
  return true;
}

}  // namespace

// Result objects.

iQVJetSQL::iQVJetSQL(const std::u16string &path, const std::u16string &statement, jet::CSharedTable table)
    : id_(NewGuid()), path_(path), statement_(statement), table_(std::move(table)) {
  ++jet::LiveObjects();
}

iQVJetSQL::~iQVJetSQL() {
  // A named section exists as long as some handle or view refers to it, so this handle keeps the
  // table available to clients that have yet to open it.
  if (section_) CloseHandle(section_);
  --jet::LiveObjects();
}

HRESULT iQVJetSQL::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kResultMembers);
}

bool iQVJetSQL::BuildSection() {
  if (section_) return true;
  if (building_) return false;
  building_ = true;
  GUID block = NewGuid();
  std::vector<uint8_t> bytes = table_.Bytes(reinterpret_cast<const uint8_t *>(&block));
  std::u16string name = Identifier();
  HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, SEC_COMMIT | PAGE_READWRITE, 0,
                                      DWORD(bytes.size()), name.c_str());
  // GetLastError must be read before any other call can change it. When the name exists,
  // CreateFileMappingW still returns a handle, but to the existing section; writing there would
  // overwrite another holder's data, so that handle is just closed.
  bool taken = section && GetLastError() == ERROR_ALREADY_EXISTS;  // a name nobody else may hold
  void *view = section && !taken ? MapViewOfFile(section, FILE_MAP_WRITE | FILE_MAP_READ, 0, 0, 0) : nullptr;
  if (view) {
    std::memcpy(view, bytes.data(), bytes.size());
    UnmapViewOfFile(view);
    section_ = section;
  } else if (section) {
    CloseHandle(section);
  }
  building_ = false;
  return section_ != nullptr;
}

// A result counts as its own single entry, so index 0 is the object itself.
HRESULT iQVJetSQL::GetAt(UINT index, UINT *count, REFIID riid, void **ppv) {
  if (count) *count = 1;
  if (index != 0) return E_NOINTERFACE;
  return QueryInterface(riid, ppv);
}

HRESULT iQVJetSQL::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                            EXCEPINFO *excep, IServiceProvider *caller) {
  // Exceptions are turned into HRESULTs here because they must not cross a COM call.
  try {
    if (result) VariantInit(result);
    switch (IndexFromDispId(id)) {
      case 0:  // CLSID
        // The identifier is also the section's name, so the section is built before a client
        // receives the name and tries to open it.
        BuildSection();
        return PutText(result, Identifier());
      case 1: return PutText(result, path_);
      case 2: return PutText(result, statement_);
      case 3: PutCount(result, BuildSection() ? table_.Columns() : 0); return S_OK;
      case 4: PutCount(result, BuildSection() ? table_.Rows() : 0); return S_OK;
      default: return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    }
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// Database objects.

iQVJetMDB::iQVJetMDB(const std::u16string &path) : id_(NewGuid()), path_(path) { ++jet::LiveObjects(); }

// Gives up the list's references only. A result a client still holds lives on, with its own path,
// table and section.
iQVJetMDB::~iQVJetMDB() {
  {
    std::lock_guard guard(lock_);
    for (iQVJetSQL *r : results_) r->Release();
    results_.clear();
  }
  --jet::LiveObjects();
}

HRESULT iQVJetMDB::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kDatabaseMembers);
}

// A count of 1 is the root's list alone. Remaining results also keep the database, even when no
// client holds it directly.
bool iQVJetMDB::IsInUse() {
  if (refcount.load() > 1) return true;
  std::lock_guard guard(lock_);
  return !results_.empty();
}

void iQVJetMDB::Prune() {
  std::lock_guard guard(lock_);
  std::vector<iQVJetSQL *> kept;
  for (iQVJetSQL *r : results_) {
    if (r->IsInUse()) {
      kept.push_back(r);
    } else {
      r->Release();
    }
  }
  results_.swap(kept);
}

HRESULT iQVJetMDB::GetAt(UINT index, UINT *count, REFIID riid, void **ppv) {
  std::lock_guard guard(lock_);
  if (count) *count = UINT(results_.size());
  if (index >= results_.size()) return E_NOINTERFACE;
  return results_[index]->QueryInterface(riid, ppv);
}

// The lock is held while the statement runs, so a second caller with the same text waits and then
// finds the finished result. Failures are not stored, so the next call runs the statement again.
HRESULT iQVJetMDB::FindOrRunResult(const std::u16string &statement, IDispatch **out) {
  *out = nullptr;
  std::lock_guard guard(lock_);
  for (iQVJetSQL *r : results_)
    if (r->Matches(statement)) return r->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(out));
  jet::CSharedTable table;
  if (!connection_.OpenAndRun(path_, statement, &table)) return E_FAIL;
  auto *result = new iQVJetSQL(path_, statement, std::move(table));
  // The list keeps the reference the object was created with; the QueryInterface below adds the
  // client's own.
  results_.push_back(result);
  return result->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(out));
}

HRESULT iQVJetMDB::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                            EXCEPINFO *excep, IServiceProvider *caller) {
  try {
    if (result) VariantInit(result);
    switch (IndexFromDispId(id)) {
      case 0: return PutText(result, path_);
      case 1: return PutText(result, jet::GuidText(id_));
      case 2: {
        std::u16string statement;
        IDispatch *object = nullptr;
        // A missing argument or failed statement leaves object null, so the client sees a
        // successful call returning VT_NULL.
        if (TextArgument(params, &statement)) FindOrRunResult(statement, &object);
        PutObject(result, object);
        return S_OK;
      }
      default: return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    }
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// The root object.

iQVJet::iQVJet() { ++jet::LiveObjects(); }

iQVJet::~iQVJet() {
  {
    std::lock_guard guard(lock_);
    for (iQVJetMDB *d : databases_) d->Release();
    databases_.clear();
  }
  --jet::LiveObjects();
}

HRESULT iQVJet::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGUID(riid, IID_IClassFactory)) {
    *ppv = nullptr;
    // An object whose count has already dropped to zero must not hand out new references.
    if (refcount.load() <= 0) return E_NOINTERFACE;
    *ppv = AsFactory();
    AddRef();
    return S_OK;
  }
  return bDispatch::QueryInterface(riid, ppv);
}

HRESULT iQVJet::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kRootMembers);
}

// Makes a separate root with its own empty database list, unlike CreateInstance, which hands out
// this object. The creation reference passes to the variant.
HRESULT iQVJet::Construct(DISPPARAMS *, VARIANT *result) {
  try {
    auto *root = new iQVJet;
    if (!result) {
      root->Release();
      return S_OK;
    }
    result->vt = VT_DISPATCH;
    result->pdispVal = root->AsDispatch();
    return S_OK;
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
}

HRESULT iQVJet::CreateInstance(IUnknown *outer, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return QueryInterface(riid, ppv);
}

// Locks go into the same count as the objects, so each true needs a matching false.
HRESULT iQVJet::LockServer(BOOL lock) {
  if (lock) {
    ++jet::LiveObjects();
  } else {
    --jet::LiveObjects();
  }
  return S_OK;
}

HRESULT iQVJet::FindOrAddDatabase(const std::u16string &path, IDispatch **out) {
  *out = nullptr;
  std::lock_guard guard(lock_);
  for (iQVJetMDB *d : databases_)
    if (d->Matches(path)) return d->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(out));
  // Nothing is opened here. The path is first used when a statement runs, so a wrong one shows up
  // there.
  auto *database = new iQVJetMDB(path);
  databases_.push_back(database);
  return database->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(out));
}

void iQVJet::PruneCache() {
  std::lock_guard guard(lock_);
  std::vector<iQVJetMDB *> kept;
  for (iQVJetMDB *d : databases_) {
    // Results go first, since a database with results counts as in use. If its one result is held
    // by the list alone, both are dropped in this same pass. The root's lock is taken before the
    // database's; keep that order.
    d->Prune();
    if (d->IsInUse()) {
      kept.push_back(d);
    } else {
      d->Release();
    }
  }
  databases_.swap(kept);
}

HRESULT iQVJet::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                         IServiceProvider *caller) {
  try {
    if (result) VariantInit(result);
    switch (IndexFromDispId(id)) {
      case 0: return PutText(result, u"iQVJet");
      case 1: {
        std::u16string path;
        IDispatch *object = nullptr;
        if (TextArgument(params, &path)) FindOrAddDatabase(path, &object);
        PutObject(result, object);
        return S_OK;
      }
      case 2: {
        if (!params || params->cArgs < 1) return DISP_E_PARAMNOTFOUND;
        VARIANT number;
        VariantInit(&number);
        LONG index = 0;
        if (SUCCEEDED(VariantChangeType(&number, &params->rgvarg[params->cArgs - 1], 0, VT_I4)) &&
            number.vt == VT_I4)
          index = number.lVal;
        VariantClear(&number);
        IDispatch *object = nullptr;
        if (index >= 0) {
          std::lock_guard guard(lock_);
          // The index runs through the results of all databases in list order. With 2 and 3
          // results, index 3 misses the first database, leaves 3 - 2 = 1, and picks the second
          // result of the next. An index past the end gives VT_NULL.
          UINT left = UINT(index);
          for (iQVJetMDB *d : databases_) {
            UINT count = 0;
            if (SUCCEEDED(d->GetAt(left, &count, IID_IDispatch, reinterpret_cast<void **>(&object)))) break;
            object = nullptr;
            left -= count;  // GetAt fails only past its results: count <= left
          }
        }
        PutObject(result, object);
        return S_OK;
      }
      default: return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    }
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}
