// bQVImportPlugin: the base of every import-filter plug-in object. It joins the plug-in
// identity (IPlugIn, IPersist), the filter's settings page, the main filter interface
// and a scriptable face with up to fifteen members (each filter module's build names
// the ones it publishes), and keeps the paths of the open file or file pair, the
// error list of the current check run and the error information of the last failure
// (answered as IErrorInfo while there is one). Derived filters supply the
// format's operations and answer their further interfaces when the base refuses.
#pragma once
#include <string>
#include <vector>
#include <interfaces/errorlist.h>
#include <interfaces/importfilter.h>
#include <interfaces/plugin.h>
#include "automation/dispatch.h"
#include "windows/proppage.h"

class bErrorInfo;
class bMultiLangModule;

class bQVImportPlugin : public bDispatch,
                        public IPlugIn,
                        public biPropertyPage,
                        public IImportFilter,
                        public IPersist {
 public:
  // The script members, in the order of the full member list.
  enum Member : DISPID {
    kOpenFile = 3,
    kCopyFrom,
    kSaveTo,
    kSaveAsSource,
    kSaveAsTarget,
    kOriginalFile,
    kCleanFile,
    kResultPage,
    kSelection,
    kSettings,
    kFileExtension,
    kName,
    kCanSave,
    kOriginalEncoding,
    kSegments,
  };
  static const WCHAR kMemberList[];

  // pageName: the page's name and translation group; texts: the module's interface texts;
  // members: the published member list, names of kMemberList in the order that gives
  // their DISPIDs (position + 3); null publishes kMemberList itself.
  bQVImportPlugin(const WCHAR *pageName, bMultiLangModule *texts, const WCHAR *members = nullptr);
  ~bQVImportPlugin() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- IDispatchEx ----
  HRESULT GetTypeInfoCount(UINT *count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo **info) override;
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  // ---- IPlugIn (SetHost is IHostDepends::SetHost too) ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- IImportFilter: the check run's error list, the parse tables, the settings page and
  // IsOpenFile have base answers ----
  // Keeps the run's IErrorList (none when the object offers none); S_OK.
  HRESULT BeginProcessing(IUnknown *errorList, IProgress *progress) override;
  // Lets the run's error list go; S_OK.
  HRESULT EndProcessing(IProgress *progress) override;
  // A filter whose texts need no parse tables takes them without using them; S_OK.
  HRESULT SetParsers(IParseTable *source, IParseTable *target) override;
  // No settings page of the filter's own: a null page and E_NOINTERFACE.
  HRESULT GetSettingsPage(IPropertyPage **page) override;
  HRESULT IsOpenFile(const WCHAR *path) override;
  // ---- IPersist: every filter supplies its class identifier ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IExtractIconW ----
  HRESULT GetIconLocation(UINT flags, LPWSTR iconFile, UINT capacity, int *index, UINT *outFlags) override;
  HRESULT Extract(LPCWSTR file, UINT iconIndex, HICON *large, HICON *small, UINT iconSize) override;

  // E_INVALIDARG for a null or empty path; S_OK when both equal the open pair exactly.
  virtual HRESULT IsSameFilePair(const WCHAR *source, const WCHAR *target);

  // ---- script members (flags, arguments, result as InvokeEx passes them) ----
  virtual HRESULT MemberResultPage(WORD flags, DISPPARAMS *params, VARIANT *result);
  virtual HRESULT MemberSelection(WORD flags, DISPPARAMS *params, VARIANT *result);
  virtual HRESULT MemberSettings(WORD flags, DISPPARAMS *params, VARIANT *result);
  virtual HRESULT MemberFileExtension(WORD flags, DISPPARAMS *params, VARIANT *result);
  virtual HRESULT MemberCleanFile(WORD flags, DISPPARAMS *params, VARIANT *result);
  virtual HRESULT MemberName(WORD flags, DISPPARAMS *params, VARIANT *result);
  virtual HRESULT MemberCanSave(WORD flags, DISPPARAMS *params, VARIANT *result);
  virtual HRESULT MemberOpenFile(WORD flags, DISPPARAMS *params, VARIANT *result);
  virtual HRESULT MemberCopyFrom(WORD flags, DISPPARAMS *params, VARIANT *result);
  virtual HRESULT MemberSaveTo(WORD flags, DISPPARAMS *params, VARIANT *result);
  virtual HRESULT MemberSaveAsSource(WORD flags, DISPPARAMS *params, VARIANT *result);
  virtual HRESULT MemberSaveAsTarget(WORD flags, DISPPARAMS *params, VARIANT *result);
  virtual HRESULT MemberOriginalFile(WORD flags, DISPPARAMS *params, VARIANT *result);
  virtual HRESULT MemberOriginalEncoding(WORD flags, DISPPARAMS *params, VARIANT *result);
  virtual HRESULT MemberSegments(WORD flags, DISPPARAMS *params, VARIANT *result);

  // ---- the open file or pair ----
  void SetOpenFile(const WCHAR *path);
  void SetOpenFilePair(const WCHAR *source, const WCHAR *target);
  void ClearOpenFiles();
  const WCHAR *OpenName() const { return openName.c_str(); }
  const WCHAR *SourcePath() const { return hasSource ? sourcePath.c_str() : nullptr; }
  const WCHAR *TargetPath() const { return hasTarget ? targetPath.c_str() : nullptr; }
  LONG ExportCodePage() const { return exportCodePage; }

 protected:
  // The error list of the current check run (BeginProcessing to EndProcessing).
  IErrorList *errorList = nullptr;
  // Why the last open, save or merge failed, when it tells more than the result: handed
  // out as IErrorInfo while set; each filter says which of its operations set and clear it.
  bErrorInfo *errorInfo = nullptr;
  bMultiLangModule *texts;

 private:
  // Writes through IImportSave or IImportRestore to the stream or path of argument 0.
  HRESULT SaveMember(DISPPARAMS *params, VARIANT *result, int side);
  HRESULT RestoreMember(VARIANT *result, DWORD flag);
  HRESULT CallMember(Member member, WORD flags, DISPPARAMS *params, VARIANT *result);

  const WCHAR *memberList;
  std::vector<DISPID> memberIds;  // the Member behind each published DISPID - 3 (0: none)

  std::u16string openName;
  std::u16string sourcePath, targetPath;
  bool hasSource = false, hasTarget = false;
  LONG exportCodePage = 0;
};
