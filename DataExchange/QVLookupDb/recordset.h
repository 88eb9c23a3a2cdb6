// iExchangeData: the term source of one look-up connection (one term base on the look-up
// server, one pair of languages, its conditions). The plug-in hands out one per connection
// string; the terminology check reads it as a record set of term pairs and learns its column
// names through numbered values; scripts drive it through its members. Loading runs on its
// worker: settings changes become job requests, callers that need a result wait for the job, and
// finished jobs are reported to the log on the caller's thread.
#pragma once
#include <mutex>
#include <string>

#include <interfaces/exchange.h>
#include <interfaces/proppage.h>

#include "automation/dispatch.h"
#include "connection.h"
#include "lookupworker.h"
#include "objects/alloc.h"
#include "objects/unk.h"
#include "threadhost.h"

// {7B4838C0-2E8E-4E00-8205-B8303F46AEAC}
QV_DEFINE_GUID(CLSID_LookUpRecordSet, 0x7B4838C0, 0x2E8E, 0x4E00, 0x82, 0x05, 0xB8, 0x30, 0x3F, 0x46, 0xAE, 0xAC);

class iExchangeTermInfo;
class iExchangeDataPage1;
class iExchangeDataPage2;
class iPropertyPageDispatch;
class iExchangeDataEdit;

// Term texts and term-base names compared without case, with the platform's case mapping (so
// umlauts too).
bool LookUpEqualNoCase(const WCHAR *a, const WCHAR *b);

// What a record set object is made from.
struct LOOKUP_CREATE {
  IExchangeData *provider = nullptr;
  std::u16string connection, host, termBaseId, termBaseName, user, password;
  IUnknown *hostObject = nullptr;
  IUnknown *log = nullptr;
  DWORD flags = 0;  // bit 0: the connection string is written encoded
  DISPPARAMS *scriptArguments = nullptr;
};

class iExchangeData final : public bDispatch,
                            public IPropertyValidate,
                            public IHostDepends,
                            public IPersist,
                            public IExchangeDataInfo,
                            public IRecordSetQV,
                            public IRecordSetTerminology,
                            public IExchangeDataCommand,
                            public IRelationsTerminology {
 public:
  static constexpr const WCHAR *kMembers =
      u"UUID,PropertyPage,CanConnect,Host,User,Password,PwdMD5,DataBaseID,DataBaseName,LogFile,Connect,"
      u"SourceLanguage,TargetLanguage,IndividualValues,FieldValues,Edit,ConnectString,Condition,EncodeString";
  enum Member { kUUID, kPropertyPage, kCanConnect, kHost, kUser, kPassword, kPwdMD5, kDataBaseID, kDataBaseName,
                kLogFile, kConnect, kSourceLanguage, kTargetLanguage, kIndividualValues, kFieldValues, kEdit,
                kConnectString, kCondition, kEncodeString };
  // Apply's parts.
  enum : DWORD { kApplyConnection = 1, kApplyTermData = 2, kApplyFieldValues = 4, kApplyAll = 7 };
  // How long a reconnect holds (GetValue 4 reads 0 meanwhile).
  static constexpr DWORD kHoldMs = 30000;

  // A new object (reference count 1) or null.
  static iExchangeData *Create(const LOOKUP_CREATE &record);
  ~iExchangeData() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bDispatch)

  // ---- scripting ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;
  HRESULT ToString(DISPPARAMS *params, VARIANT *result) override;
  // After the scripting slots: page 1 (when there is one) is set back to its first state, then
  // the object validates itself (the result is not used).
  virtual void ResetPageAndValidate();

  // ---- IPropertyValidate ----
  HRESULT Validate() override;
  HRESULT GetHint(WCHAR **) override { return E_NOTIMPL; }
  HRESULT LoadValues() override { return E_NOTIMPL; }
  HRESULT SaveValues() override { return E_NOTIMPL; }
  // ---- IHostDepends ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IExchangeDataInfo ----
  HRESULT GetConnection(IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT SetConnection(const WCHAR *text) override;
  // ---- IRecordSetQV: the combined term record set's, after the jobs it needs ----
  HRESULT GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT FindRecord(LONG field, const WCHAR *text, PFN_RECORD_MATCH match, void *user,
                     IRecordSetQV **records) override;
  HRESULT NewRecord(IRecordQV **record) override;
  HRESULT UpdateRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT AddRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT GetRecordCount(ULONG *count) override;
  HRESULT MoveTo(ULONG position) override;
  HRESULT GetRecord(IRecordQV **record) override;
  HRESULT GetNextRecord(IRecordQV **record) override;
  // ---- IRecordSetTerminology ----
  HRESULT GetEntryCount(ULONG *) override { return E_FAIL; }
  HRESULT GetEntry(ULONG, IRecordQV **) override { return E_FAIL; }
  HRESULT GetLanguageCount(ULONG *) override { return E_FAIL; }
  HRESULT GetLanguage(ULONG, LONG *) override { return E_FAIL; }
  HRESULT GetLanguageIndex(LONG lcid, LONG *index) override;
  // ---- IExchangeDataCommand ----
  HRESULT SetValue(DWORD what, const void *data, ULONG size) override;
  HRESULT GetValue(DWORD what, void *buffer, ULONG *size) override;
  HRESULT GetObject(DWORD what, REFIID riid, void **out) override;
  HRESULT Execute(DWORD command, DWORD_PTR first, DWORD_PTR second) override;
  // ---- IRelationsTerminology ----
  HRESULT GetTermList(IRecordSetQV **out) override;
  HRESULT GetRelations(IRecordSetQV **out) override;

  // Apply with every part and force when there is no factory yet or a change is pending, then
  // the look-up settings.
  void PrepareConnection();
  HRESULT Apply(DWORD flags, DWORD force);
  // The entry id of the first combined row whose source text is the term (without case), else
  // the server's for the term in the source language; the default when neither knows it.
  LONG EntryIdOfTerm(const WCHAR *term, LONG defaultId);
  LONG SelectedEntry() const { return selectedEntry; }
  CLookUpWorker &Worker() { return worker; }

  // ---- the settings pages and their services ----
  // Makes both pages once (page 2 first, then page 1 leading to it): false when they cannot be
  // made.
  bool MakePages();
  iExchangeDataPage1 *Page1() const { return page1; }
  iExchangeDataPage2 *Page2() const { return page2; }
  // Page 1 has a window.
  bool PageOpen() const;
  // Flag bits: 0 field values loaded, 1 the condition is checked while typed, 2 and 3 the
  // attribute columns in use.
  DWORD &FlagWord() { return flagWord; }
  // The condition of a kind (0 source and 1 target term list, 2 prohibit-source, 3
  // prohibit-target, 4 case-sensitive-source, 5 case-sensitive-target). Setting a changed
  // text of the kinds 0 to 3 applies the look-up settings and refreshes page 1.
  const std::u16string &Condition(int kind) const;
  void SetCondition(int kind, const WCHAR *text);
  // What is typed into the condition edit: kept at once, handed to the worker (one term-list
  // request for the latest texts) by ApplyTypedConditions once typing pauses.
  void StoreCondition(int kind, const WCHAR *text);
  void ApplyTypedConditions();
  // Attribute column 1 (kind 2) or 2 (kind 3): its field name.
  void SetAttributeField(int kind, const WCHAR *name);
  // Fills the term-base box (names of job 0, the descriptor's term base selected) and selects
  // that term base.
  void FillTermBaseBox(HWND combo);
  // The term base of the name in the list becomes the descriptor's: true when that changed it.
  bool SelectTermBase(const WCHAR *name);
  // Fields of a language's field-value join (0 source, 1 target), read under the worker mutex.
  bool FieldName(int language, UINT index, std::u16string *name);
  LONG FieldType(int language, UINT index, LONG defaultType);
  // The value texts of the field of the row at the index into the combo box, the first chosen.
  void FillFieldValueBox(HWND combo, int language, UINT index);
  // Page 1 opened: the field values are wanted. Closed: an unloaded field-value job is dropped.
  void PageOpened();
  void PageClosed();
  HRESULT FieldValuesNeeded();
  // The connection test of page 1: the page shows a connection under test, then disconnect and
  // Apply everything by force.
  void TestConnection();
  // The page's timer: state 0 stops the worker once no job is requested (0; else 1); state 2
  // reports what changed without waiting (1); other states answer 1.
  int Poll(int state);
  // Reports every job whose done bit changed since it was last reported (waiting at most the
  // time-out for the requested jobs).
  void ReportChanges(DWORD timeout) { WaitAndReport(timeout); }
  // A job notice reached page 1: the job's report.
  void ReportJob(int job);
  void SetStatusText(const WCHAR *text);
  CLookUpConnection &Descriptor() { return descriptor; }
  bool HoldRunning() { return hold.IsRunning() != FALSE; }
  // The term editing page kept for reuse (no reference added), or null.
  iExchangeDataEdit *TermEditor() const { return editPage; }

 private:
  iExchangeData();
  void Init(const LOOKUP_CREATE &record);
  HRESULT ApplyLookUpSettings();
  void RefreshBeforeReading();
  void Disconnect();
  // Waits for the requested jobs and reports each job whose done bit changed.
  DWORD WaitAndReport(DWORD timeout);
  void Report(int job, bool done);
  void ReleasePages();
  void ResolveTermBase();
  void SetLcid(int which, LONG lcid);
  HRESULT TextMember(CLookUpConnection::Field field, DISPPARAMS *params, VARIANT *result);
  static DWORD HoldJob(void *data, vThreadHost *host);

  DWORD reportedOk = 0, reportedFailed = 0, reportedState = 0;
  IUnknown *log = nullptr;
  iMallocHeap *heap = nullptr;
  CLookUpConnection descriptor;
  CStringPool *pool = nullptr;
  CLookUpWorker worker;
  DWORD flagWord = 2;
  IUnknown *host = nullptr;
  IExchangeData *provider = nullptr;
  IExchangeDataInfo *providerInfo = nullptr;
  iTableFactory *factory = nullptr;
  LONG selectedEntry = 0;
  iExchangeTermInfo *termInfo = nullptr;
  iExchangeDataPage1 *page1 = nullptr;
  iExchangeDataPage2 *page2 = nullptr;
  iPropertyPageDispatch *pageScripts[2] = {nullptr, nullptr};
  iExchangeDataEdit *editPage = nullptr;  // the term editing page, kept for reuse
  std::recursive_mutex objectMutex;
  vThreadHost hold;
  bool destroying = false;
};
