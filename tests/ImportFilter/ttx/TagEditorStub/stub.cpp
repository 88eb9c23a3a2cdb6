// The stand-in for the external TTX editor: an application with its documents and DTD
// settings files, each an IDispatch object that records its calls with their arguments.
#include "stub.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>
#include <win32/file.h>
#include "objects/module.h"
#include "objects/unk.h"

namespace {

// One instance serves the whole module, and the lock guards both the call log and the options. The
// Option method here takes no lock itself, so its caller must already hold it.
struct StubState {
  std::mutex lock;
  std::u16string calls;
  std::map<std::u16string, int> options;
  int Option(const std::u16string &name, int fallback) {
    auto found = options.find(name);
    return found == options.end() ? fallback : found->second;
  }
};

// The state is built on first use, so it does not depend on the order in which the module's
// statics are set up.
StubState &State() {
  static StubState state;
  return state;
}

void Record(const std::u16string &line) {
  std::lock_guard<std::mutex> hold(State().lock);
  State().calls += line;
  State().calls += u'\n';
}

// Takes the lock itself and must not be called while it is held, since std::mutex is not
// recursive. Code already under the lock uses the StubState method instead.
int Option(const char16_t *name, int fallback) {
  std::lock_guard<std::mutex> hold(State().lock);
  return State().Option(name, fallback);
}

std::u16string Number(long long value) {
  std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

// The values index the tables in Members and KindName, so the order here and in both tables must
// stay the same.
enum Kind { kApplication, kDocuments, kDocument, kSelection, kSettingsFiles, kEntry };

// A member's position plus one is its DISPID, so "Open" is 1 on Documents and "Close" is 2 on a
// Document. An id has meaning only for the kind that gave it.
const std::vector<std::u16string> &Members(Kind kind) {
  static const std::vector<std::u16string> lists[] = {
      {u"Visible", u"Documents", u"DtdSettingsFiles", u"Quit"},
      {u"Open", u"Count"},
      {u"Count", u"Close", u"Selection", u"Activate", u"IsSaved", u"SaveBilingual", u"SaveBilingualAs",
       u"DtdSettingsFiles", u"Quit"},
      {u"MoveTo"},
      {u"Add", u"Remove"},
      {u"Path"},
  };
  return lists[kind];
}

const char16_t *KindName(Kind kind) {
  static const char16_t *names[] = {u"Application", u"Documents", u"Document", u"Selection", u"DtdSettingsFiles",
                                    u"Entry"};
  return names[kind];
}

// One class plays every object of the editor: the kind selects the members, and the path holds the
// file of a document or its selection, or the text given to Add for an entry. A caller first turns
// a name into an id with GetIDsOfNames and then passes that id to Invoke.
class CStubObject final : public bUnk, public IDispatch {
 public:
  CStubObject(Kind kind, std::u16string path = u"", bool visible = true)
      : kind(kind), path(std::move(path)), visible(visible) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IDispatch)) {
      *ppv = static_cast<IDispatch *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetTypeInfoCount(UINT *count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) override {
    if (!names || !ids || count == 0) return E_POINTER;
    const auto &members = Members(kind);
    for (size_t i = 0; i < members.size(); ++i) {
      if (members[i] != names[0]) continue;
      // Leaving the loop here gives the same answer as for a name that is not in the list. The
      // other members keep their ids, because the list itself is unchanged.
      if (kind == kApplication && members[i] == u"Visible" && !visible) break;
      ids[0] = static_cast<DISPID>(i + 1);
      return S_OK;
    }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                 UINT *) override;

  Kind kind;
  std::u16string path;
  bool visible;

 private:
  // Turns an argument into its form in the log. Strings get quotes, so the text "1" and the number
  // 1 stay distinct; an object appears as its kind with its path in brackets.
  static std::u16string Argument(const VARIANT &v) {
    VARIANT copy{};
    if (v.vt == VT_DISPATCH) {
      CStubObject *object = v.pdispVal ? static_cast<CStubObject *>(v.pdispVal) : nullptr;
      return object ? std::u16string(KindName(object->kind)) + u"(" + object->path + u")" : u"null";
    }
    if (v.vt == VT_NULL || v.vt == VT_EMPTY) return u"null";
    if (v.vt == VT_BSTR) return u"\"" + std::u16string(v.bstrVal ? v.bstrVal : u"") + u"\"";
    if (SUCCEEDED(VariantChangeType(&copy, &v, 0, VT_I4))) return Number(copy.lVal);
    return u"?";
  }
  static std::u16string Text(const VARIANT &v) { return v.vt == VT_BSTR && v.bstrVal ? v.bstrVal : u""; }
  // Hands the caller's reference on to the result. With no result to hold it, the object is
  // released here, or it would leak.
  static void SetObject(VARIANT *result, IDispatch *object) {
    if (result) {
      result->vt = VT_DISPATCH;
      result->pdispVal = object;
    } else {
      object->Release();
    }
  }
  static void SetInt(VARIANT *result, int value) {
    if (!result) return;
    result->vt = VT_I4;
    result->lVal = value;
  }
};

HRESULT CStubObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result,
                            EXCEPINFO *excep, UINT *) {
  const auto &members = Members(kind);
  // Ids start at 1, so 0 and negative ones such as DISPID_UNKNOWN are refused before the list is
  // indexed.
  if (id < 1 || static_cast<size_t>(id) > members.size()) return DISP_E_MEMBERNOTFOUND;
  const std::u16string &name = members[static_cast<size_t>(id) - 1];
  // Arguments in call order (DISPPARAMS holds them last first).
  std::vector<VARIANT> args;
  // Named arguments are left out of this number, which later helps to tell a method call from a
  // property read.
  UINT positional = params ? params->cArgs - params->cNamedArgs : 0;
  for (UINT k = 0; params && k < params->cArgs; ++k) args.push_back(params->rgvarg[params->cArgs - 1 - k]);
  // A property write is only logged, and the value is not kept: reading Visible gives -1 whatever
  // was written before.
  if (flags & DISPATCH_PROPERTYPUT) {
    Record(std::u16string(KindName(kind)) + u"." + name + u"=" + (args.empty() ? u"" : Argument(args.back())));
    return S_OK;
  }
  std::u16string line = std::u16string(KindName(kind)) + u"." + name;
  // Callers may set the method and property-get flags together, so the flags alone do not settle
  // the form. Such a call without arguments is logged as "Documents.Count", one with arguments as
  // "Documents.Open(...)", and a pure method call as "Application.Quit()".
  bool method = positional > 0 || !(flags & DISPATCH_PROPERTYGET);
  if (method) {
    line += u"(";
    for (size_t k = 0; k < args.size(); ++k) line += (k ? u", " : u"") + Argument(args[k]);
    line += u")";
  }
  // Logged before the call is carried out, so calls that fail below appear in the log too.
  Record(line);
  // The choice goes by name alone, as the id was already checked against this kind's list. Members
  // without a branch, such as Quit, Close and Remove, are logged and succeed with the result left
  // untouched.
  if (name == u"Documents") {
    SetObject(result, new CStubObject(kDocuments));
  } else if (name == u"DtdSettingsFiles") {
    SetObject(result, new CStubObject(kSettingsFiles));
  } else if (name == u"Selection") {
    SetObject(result, new CStubObject(kSelection, path));
  } else if (name == u"Visible") {
    SetInt(result, -1);
  } else if (name == u"Count") {
    SetInt(result, 1);
  } else if (name == u"IsSaved") {
    SetInt(result, Option(u"IsSaved", -1));
  } else if (name == u"Add") {
    if (args.empty()) return DISP_E_BADPARAMCOUNT;
    SetObject(result, new CStubObject(kEntry, Text(args[0])));
  } else if (name == u"Open") {
    if (args.empty()) return DISP_E_BADPARAMCOUNT;
    std::u16string file = Text(args[0]);
    // A file that does not exist fails in the same way as the OpenFails option, with the exception
    // details filled in if the caller wants them.
    if (Option(u"OpenFails", 0) || GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
      if (excep) {
        *excep = EXCEPINFO{};
        // Under COM rules the strings in EXCEPINFO belong to the caller, who frees them.
        excep->bstrSource = SysAllocString(u"TagEditor");
        excep->bstrDescription = SysAllocString(u"Cannot open the document");
        excep->scode = E_FAIL;
      }
      return DISP_E_EXCEPTION;
    }
    SetObject(result, new CStubObject(kDocument, file));
  } else if (name == u"MoveTo") {
    if (Option(u"MoveToFails", 0)) return DISP_E_EXCEPTION;
  } else if (name == u"SaveBilingual") {
    // Adds a line end to the document on disk, leaving its earlier bytes as they were. If the file
    // cannot be opened, the save still reports success.
    if (Option(u"RewriteOnSave", 0)) {
      std::string utf8(path.begin(), path.end());
      if (FILE *file = std::fopen(utf8.c_str(), "ab")) {
        std::fputs("\n", file);
        std::fclose(file);
      }
    }
  }
  return S_OK;
}

class CStubFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IDispatch)) return E_NOINTERFACE;
    bool visible = true;
    {
      std::lock_guard<std::mutex> hold(State().lock);
      // The option counts down: set to 2, it hides Visible from the next two applications, and the
      // third has it again. Reading and lowering it under one lock keeps two creations from using
      // the same count.
      int hidden = State().Option(u"NoVisible", 0);
      if (hidden > 0) {
        visible = false;
        State().options[u"NoVisible"] = hidden - 1;
      }
    }
    // Stands outside the block above because Record takes the same lock.
    Record(visible ? u"Application.New" : u"Application.New(no Visible)");
    auto *application = new CStubObject(kApplication, u"", visible);
    HRESULT hr = application->QueryInterface(riid, ppv);
    // Drops the reference from creation. The caller keeps the one QueryInterface added, and if
    // that call failed, the object goes away here.
    application->Release();
    return hr;
  }
};

}  // namespace

QV_MODULE(CStubFactory, CLSID_TagEditorStub)

QV_EXPORT const WCHAR *TagEditorStubCalls() {
  // The static copy keeps the returned pointer valid after the lock is gone. The next call
  // overwrites it, so a caller that compares two logs must copy the first.
  static std::u16string copy;
  std::lock_guard<std::mutex> hold(State().lock);
  copy = State().calls;
  return copy.c_str();
}

QV_EXPORT void TagEditorStubReset() {
  // With the options erased, each lookup returns its fallback again. Applications already created
  // keep the visibility they were given.
  std::lock_guard<std::mutex> hold(State().lock);
  State().calls.clear();
  State().options.clear();
}

QV_EXPORT void TagEditorStubSet(const WCHAR *name, int value) {
  std::lock_guard<std::mutex> hold(State().lock);
  // Names are stored unchecked, so a misspelt option has no effect and raises no error.
  if (name) State().options[name] = value;
}
