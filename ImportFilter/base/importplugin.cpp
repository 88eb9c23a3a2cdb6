// The import-filter plug-in base: identity, open paths, script members.
#include "importplugin.h"

#include <new>
#include "automation/dispargs.h"
#include "enumsegments.h"
#include "errorinfo.h"
#include "lang/multilang.h"
#include "objects/profile.h"
#include "streams/safesave.h"
#include "windows/pagetitle.h"

// Carries the common part of an import filter: it answers queries for the filter, page and plug-in
// interfaces, keeps which file or file pair is open, and runs the script members. A script call
// goes from the name to a DISPID by the instance's member list, then through memberIds to a Member
// value and its method. The saving and restoring members ask the object itself for IImportSave or
// IImportRestore, so what a script can do follows from the interfaces the filter answers. An error
// list is held from BeginProcessing to EndProcessing.
const WCHAR bQVImportPlugin::kMemberList[] =
    u"OpenFile,CopyFrom,SaveTo,SaveAsSource,SaveAsTarget,OriginalFile,CleanFile,ResultPage,Selection,Settings,"
    u"FileExtension,Name,CanSave,OriginalEncoding,Segments";

bQVImportPlugin::bQVImportPlugin(const WCHAR *pageName, bMultiLangModule *moduleTexts, const WCHAR *members)
    : biPropertyPage(pageName), texts(moduleTexts), memberList(members ? members : kMemberList) {
  // Translates each place in this filter's own list into the Member value of the same name, so a
  // filter may publish fewer names or another order. The list "Name,SaveTo" makes memberIds hold
  // kName and kSaveTo.
  for (const WCHAR *name = memberList;;) {
    const WCHAR *end = name;
    while (*end && *end != u',') ++end;
    int known = FindTokenInList(name, static_cast<int>(end - name), kMemberList, u',', CompareTokenExact);
    // The place in kMemberList is added to kOpenFile, so the names there must stand in the order
    // of the Member values: "SaveTo" is at 2 and gives kOpenFile + 2. An unknown name still takes
    // up an entry, with 0, because otherwise the ids of the names after it would shift.
    memberIds.push_back(known < 0 ? 0 : kOpenFile + known);
    if (!*end) break;
    name = end + 1;
  }
}

bQVImportPlugin::~bQVImportPlugin() {
  ReleaseAndNull(errorList);
  ReleaseAndNull(errorInfo);
}

HRESULT bQVImportPlugin::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  void *part = nullptr;
  // The casts matter: with several base classes each interface has its own address in the object,
  // and a pointer stored without the cast could lead to the wrong method table.
  if (IsEqualGuid(riid, IID_IImportFilter))
    part = static_cast<IImportFilter *>(this);
  else if (IsEqualGuid(riid, IID_IPlugIn))
    part = static_cast<IPlugIn *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyPage))
    part = static_cast<IPropertyPage *>(this);
  else if (IsEqualGuid(riid, IID_IExtractIconW))
    part = static_cast<IExtractIconW *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    part = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyValidate))
    part = static_cast<IPropertyValidate *>(this);
  else if (IsEqualGuid(riid, IID_IHostDepends))
    part = static_cast<IHostDepends *>(this);
  else if (IsEqualGuid(riid, IID_IPageTitle))
    return CreatePageTitle(this, ppv);
  else if (IsEqualGuid(riid, IID_IErrorInfo) && errorInfo) {
    // The error information is an object of its own with its own count.
    errorInfo->AddRef();
    *ppv = static_cast<IErrorInfo *>(errorInfo);
    return S_OK;
  }
  // What matched nothing goes to the dispatch base, including IUnknown, and IErrorInfo while no
  // error information is stored.
  if (!part) return bDispatch::QueryInterface(riid, ppv);
  *ppv = part;
  AddRef();
  return S_OK;
}

HRESULT bQVImportPlugin::GetTypeInfoCount(UINT *) { return E_NOTIMPL; }
HRESULT bQVImportPlugin::GetTypeInfo(UINT, LCID, ITypeInfo **) { return E_NOTIMPL; }

HRESULT bQVImportPlugin::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  return FindDispIDInList(name, grfdex, id, 0, memberList);
}

HRESULT bQVImportPlugin::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                  EXCEPINFO *excep, IServiceProvider *caller) {
  // Exceptions end here as result codes, since a COM caller cannot be expected to catch them.
  try {
    // The id is turned back into a place in the member list; ids outside the list belong to the
    // dispatch base.
    const int index = IndexFromDispId(id);
    if (index < 0 || static_cast<size_t>(index) >= memberIds.size())
      return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    return CallMember(static_cast<Member>(memberIds[static_cast<size_t>(index)]), flags, params, result);
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT bQVImportPlugin::CallMember(Member member, WORD flags, DISPPARAMS *params, VARIANT *result) {
  switch (member) {
    case kOpenFile: return MemberOpenFile(flags, params, result);
    case kCopyFrom: return MemberCopyFrom(flags, params, result);
    case kSaveTo: return MemberSaveTo(flags, params, result);
    case kSaveAsSource: return MemberSaveAsSource(flags, params, result);
    case kSaveAsTarget: return MemberSaveAsTarget(flags, params, result);
    case kOriginalFile: return MemberOriginalFile(flags, params, result);
    case kCleanFile: return MemberCleanFile(flags, params, result);
    case kResultPage: return MemberResultPage(flags, params, result);
    case kSelection: return MemberSelection(flags, params, result);
    case kSettings: return MemberSettings(flags, params, result);
    case kFileExtension: return MemberFileExtension(flags, params, result);
    case kName: return MemberName(flags, params, result);
    case kCanSave: return MemberCanSave(flags, params, result);
    case kOriginalEncoding: return MemberOriginalEncoding(flags, params, result);
    case kSegments: return MemberSegments(flags, params, result);
  }
  return DISP_E_MEMBERNOTFOUND;
}

// The page keeps the host; the user's interface language from the host's profile, when
// the profile gives one (0 included: the module's own texts), switches the texts.
HRESULT bQVImportPlugin::SetHost(IUnknown *newHost) {
  try {
    HRESULT result = biPropertyPage::SetHost(newHost);
    // A null host has no profile to ask, so the texts keep the language they have.
    if (!newHost) return result;
    IProfileW *profile = nullptr;
    if (FAILED(QueryHostProfile(newHost, &profile)) || !profile) return result;
    DWORD language = 0;
    HRESULT read = profile->GetValue(QVPROF_APPLANGUAGE, &language, sizeof(language));
    profile->Release();
    // Only S_OK counts as a language given by the profile. The result of SetLanguage is not passed
    // on, so SetHost still answers with the result of the page.
    if (read == S_OK) SetLanguage(static_cast<LANGID>(language));
    return result;
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// The module's texts in the language, from the "mls" folder beside the module.
HRESULT bQVImportPlugin::SetLanguage(LANGID language) {
  try {
    if (texts) texts->SetLanguageBesideModule(language);
    return S_OK;
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT bQVImportPlugin::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = 1000;
  return S_OK;
}

HRESULT bQVImportPlugin::BeginProcessing(IUnknown *list, IProgress *) {
  IErrorList *kept = nullptr;
  // A list that is null or does not know IErrorList is no failure: the filter then works with a
  // null errorList.
  if (!list || FAILED(list->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&kept)))) kept = nullptr;
  // The new reference is taken before the old one is dropped, so handing in the same list twice
  // cannot destroy it in between.
  ReleaseAndNull(errorList);
  errorList = kept;
  return S_OK;
}

HRESULT bQVImportPlugin::EndProcessing(IProgress *) {
  // Gives back the reference taken in BeginProcessing, so the host's list is not held beyond the
  // run.
  ReleaseAndNull(errorList);
  return S_OK;
}

HRESULT bQVImportPlugin::SetParsers(IParseTable *, IParseTable *) { return S_OK; }

HRESULT bQVImportPlugin::GetSettingsPage(IPropertyPage **page) {
  // The output is cleared although the call is refused, so a caller that overlooks the code finds
  // null and not a stray pointer.
  if (page) *page = nullptr;
  return E_NOINTERFACE;
}

HRESULT bQVImportPlugin::IsOpenFile(const WCHAR *path) {
  // A filter that holds a pair says S_FALSE even for its source path; pairs are matched by
  // IsSameFilePair. S_FALSE passes the SUCCEEDED test, so callers have to compare with S_OK.
  if (!path || !hasSource || hasTarget) return S_FALSE;
  return sourcePath == path ? S_OK : S_FALSE;
}

HRESULT bQVImportPlugin::GetClassID(CLSID *) { return E_NOTIMPL; }

HRESULT bQVImportPlugin::GetIconLocation(UINT, LPWSTR, UINT, int *, UINT *) { return E_NOTIMPL; }
HRESULT bQVImportPlugin::Extract(LPCWSTR, UINT, HICON *, HICON *, UINT) { return E_NOTIMPL; }

HRESULT bQVImportPlugin::IsSameFilePair(const WCHAR *source, const WCHAR *target) {
  if (!source || !*source || !target || !*target) return E_INVALIDARG;
  if (!hasSource || !hasTarget) return S_FALSE;
  // Both paths must match character by character, as in IsOpenFile: "A.ttx" and "a.ttx" are
  // different files here.
  return sourcePath == source && targetPath == target ? S_OK : S_FALSE;
}

// Records a single document. A null path leaves hasSource false, while an empty one sets it. The
// target is cleared, as otherwise IsOpenFile would still see a pair opened before.
void bQVImportPlugin::SetOpenFile(const WCHAR *path) {
  openName = path ? path : u"";
  hasSource = path != nullptr;
  sourcePath = path ? path : u"";
  hasTarget = false;
  targetPath.clear();
}

// Records both sides but leaves openName as it was, unlike SetOpenFile.
void bQVImportPlugin::SetOpenFilePair(const WCHAR *source, const WCHAR *target) {
  hasSource = source != nullptr;
  sourcePath = source ? source : u"";
  hasTarget = target != nullptr;
  targetPath = target ? target : u"";
}

void bQVImportPlugin::ClearOpenFiles() {
  openName.clear();
  hasSource = hasTarget = false;
  sourcePath.clear();
  targetPath.clear();
}

// ---- script members ---------------------------------------------------------------

HRESULT bQVImportPlugin::MemberResultPage(WORD, DISPPARAMS *, VARIANT *result) {
  // Page, selection and settings answer a null object and the extension an empty text, so a script
  // can test the value without meeting an error.
  return VariantSetDispatch(result, nullptr);
}
HRESULT bQVImportPlugin::MemberSelection(WORD, DISPPARAMS *, VARIANT *result) {
  return VariantSetDispatch(result, nullptr);
}
HRESULT bQVImportPlugin::MemberSettings(WORD, DISPPARAMS *, VARIANT *result) {
  return VariantSetDispatch(result, nullptr);
}
HRESULT bQVImportPlugin::MemberFileExtension(WORD, DISPPARAMS *, VARIANT *result) {
  return VariantSetString(result, u"");
}
// CleanFile and OpenFile are reported as missing members instead, which a script sees as an error.
HRESULT bQVImportPlugin::MemberCleanFile(WORD, DISPPARAMS *, VARIANT *) { return DISP_E_MEMBERNOTFOUND; }
HRESULT bQVImportPlugin::MemberOpenFile(WORD, DISPPARAMS *, VARIANT *) { return DISP_E_MEMBERNOTFOUND; }

HRESULT bQVImportPlugin::MemberName(WORD, DISPPARAMS *, VARIANT *result) {
  // The zeroed buffer makes the name empty when GetTitle writes nothing.
  WCHAR title[256] = {};
  DWORD help = 0;
  GetTitle(title, 256, &help);
  return VariantSetString(result, title);
}

HRESULT bQVImportPlugin::MemberCanSave(WORD, DISPPARAMS *, VARIANT *result) {
  IImportSave *save = nullptr;
  // The reference is taken only to see whether the object answers IImportSave, and is dropped at
  // once.
  bool can = SUCCEEDED(QueryInterface(IID_IImportSave, reinterpret_cast<void **>(&save))) && save;
  if (save) save->Release();
  return VariantSetInt(result, can ? 1 : 0);
}

HRESULT bQVImportPlugin::MemberCopyFrom(WORD, DISPPARAMS *params, VARIANT *result) {
  IImportFilter *other = nullptr;
  if (FAILED(QueryDispArg(0, params, IID_IImportFilter, reinterpret_cast<void **>(&other))) || !other)
    return E_INVALIDARG;
  // This value stays when the filter has no IImportSave, and the script then gets 0.
  HRESULT hr = E_FAIL;
  IImportSave *save = nullptr;
  if (SUCCEEDED(QueryInterface(IID_IImportSave, reinterpret_cast<void **>(&save))) && save) {
    COPY_OPTIONS options{};
    options.size = sizeof(COPY_OPTIONS);
    options.sourceLcid = static_cast<uint32_t>(GetDispArgInt(1, params, 0));
    options.targetLcid = static_cast<uint32_t>(GetDispArgInt(2, params, 0));
    // An LCID of 0 means not given and leaves its flag off. With 1031 as the second argument and
    // no third, only COPY_SOURCELANG is set.
    if (options.sourceLcid) options.flags |= COPY_SOURCELANG;
    if (options.targetLcid) options.flags |= COPY_TARGETLANG;
    hr = save->CopyFrom(other, &options);
    save->Release();
  }
  other->Release();
  return VariantSetInt(result, hr == S_OK ? 1 : 0);
}

namespace {
// Travels through SaveFileSafely as the untyped context of WriteSide. It lives on the stack of
// SaveMember, so it is valid only during that call.
struct SaveCall {
  bQVImportPlugin *filter;
  int side;  // 0 the document, 1 its source side, 2 its target side
};

// Serves both ways of saving, to a stream from the script and to the temporary file of a path.
// E_NOINTERFACE remains when the filter lacks the interface for the side.
HRESULT SaveSide(IStream *stream, bQVImportPlugin *filter, int side) {
  HRESULT hr = E_NOINTERFACE;
  if (side == 0) {
    IImportSave *save = nullptr;
    if (SUCCEEDED(filter->QueryInterface(IID_IImportSave, reinterpret_cast<void **>(&save))) && save) {
      hr = save->SaveTo(stream, 0, 0);
      save->Release();
    }
  } else {
    IImportRestore *restore = nullptr;
    if (SUCCEEDED(filter->QueryInterface(IID_IImportRestore, reinterpret_cast<void **>(&restore))) && restore) {
      hr = side == 1 ? restore->SaveAsSource(stream) : restore->SaveAsTarget(stream);
      restore->Release();
    }
  }
  return hr;
}

// Fills the temporary file of a safe save; anything but S_OK keeps the old file.
HRESULT WriteSide(ISequentialStream *out, void *context) {
  auto *call = static_cast<SaveCall *>(context);
  IStream *stream = nullptr;
  // The safe save hands over a sequential stream, but the filter's save methods take an IStream;
  // without one the save ends before the filter writes anything.
  if (FAILED(out->QueryInterface(IID_IStream, reinterpret_cast<void **>(&stream))) || !stream) return E_FAIL;
  HRESULT hr = SaveSide(stream, call->filter, call->side);
  stream->Release();
  // A failure keeps its own code, while a success code such as S_FALSE becomes E_FAIL, so that an
  // incomplete save cannot pass for a finished one.
  return hr == S_OK ? S_OK : FAILED(hr) ? hr : E_FAIL;
}
}  // namespace

HRESULT bQVImportPlugin::SaveMember(DISPPARAMS *params, VARIANT *result, int side) {
  // The interface is checked before the argument is read, so a filter that cannot save answers 0
  // without a temporary file being started.
  const IID &needed = side == 0 ? IID_IImportSave : IID_IImportRestore;
  IUnknown *face = nullptr;
  if (FAILED(QueryInterface(needed, reinterpret_cast<void **>(&face))) || !face) return VariantSetInt(result, 0);
  face->Release();
  HRESULT hr;
  IStream *stream = nullptr;
  // A stream object as first argument is written directly; any other argument is read as text and
  // taken as the path.
  if (SUCCEEDED(QueryDispArg(0, params, IID_IStream, reinterpret_cast<void **>(&stream))) && stream) {
    hr = SaveSide(stream, this, side);
    stream->Release();
  } else {
    String path;
    GetDispArgText(0, params, path, u"");
    // A path is written under a temporary name and moved over the old file only when
    // the whole document was written.
    SaveCall call{this, side};
    hr = SaveFileSafely(path.Text(), WriteSide, &call);
  }
  return VariantSetInt(result, hr == S_OK ? 1 : 0);
}

HRESULT bQVImportPlugin::MemberSaveTo(WORD, DISPPARAMS *params, VARIANT *result) {
  return SaveMember(params, result, 0);
}
HRESULT bQVImportPlugin::MemberSaveAsSource(WORD, DISPPARAMS *params, VARIANT *result) {
  // The second argument is the code page, 0 when absent. It is stored before SaveMember runs
  // because SaveAsSource is given only the stream. Each export sets it anew, so the value of an
  // earlier call does not carry over.
  exportCodePage = GetDispArgInt(1, params, 0);
  return SaveMember(params, result, 1);
}
HRESULT bQVImportPlugin::MemberSaveAsTarget(WORD, DISPPARAMS *params, VARIANT *result) {
  exportCodePage = GetDispArgInt(1, params, 0);
  return SaveMember(params, result, 2);
}

// The flag goes in as the request and is tested again in the answer, so a filter can clear it to
// say that it has no such information. The script gets an empty string then, as it does when the
// interface is missing or the call fails.
HRESULT bQVImportPlugin::RestoreMember(VARIANT *result, DWORD flag) {
  IImportRestore *restore = nullptr;
  if (FAILED(QueryInterface(IID_IImportRestore, reinterpret_cast<void **>(&restore))) || !restore)
    return VariantSetString(result, u"");
  auto *info = new RESTORE_INFO{};
  info->size = sizeof(RESTORE_INFO);
  info->flags = flag;
  HRESULT hr = restore->GetRestoreInfo(info);
  restore->Release();
  HRESULT out;
  if (SUCCEEDED(hr) && (info->flags & flag)) {
    // Both texts are closed by force, so a filter that filled a buffer without a null cannot make
    // the string copy run on past it.
    info->document[511] = 0;
    info->encoding[47] = 0;
    // A code page goes before the encoding's name: 1252 reaches the script as the number 1252,
    // while 0 gives the name as text. Scripts must expect either type.
    if (flag == RESTORE_ENCODING)
      out = info->codePage ? VariantSetInt(result, static_cast<INT>(info->codePage))
                           : VariantSetString(result, info->encoding);
    else
      out = VariantSetString(result, info->document);
  } else {
    out = VariantSetString(result, u"");
  }
  delete info;
  return out;
}

HRESULT bQVImportPlugin::MemberOriginalFile(WORD, DISPPARAMS *, VARIANT *result) {
  return RestoreMember(result, RESTORE_DOCUMENT);
}
HRESULT bQVImportPlugin::MemberOriginalEncoding(WORD, DISPPARAMS *, VARIANT *result) {
  return RestoreMember(result, RESTORE_ENCODING);
}

HRESULT bQVImportPlugin::MemberSegments(WORD, DISPPARAMS *, VARIANT *result) {
  auto *segments = new iEnumSegments(static_cast<IImportFilter *>(this));
  HRESULT hr = VariantSetDispatch(result, segments->AsDispatch());
  // The reference from new is given back only after the result was set; from then on the
  // enumerator lives by the references others hold, and it keeps this filter alive as long.
  segments->Release();
  return hr;
}
