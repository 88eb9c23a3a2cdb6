// Active Scripting: the interfaces between a script engine and its host, with their constants.
#pragma once
#include "oleauto.h"

QV_DEFINE_GUID(IID_IActiveScript, 0xBB1A2AE1, 0xA4F9, 0x11CF, 0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64);
// The two widths have unrelated identifiers, so a host must query for the form whose cookie width
// it will pass; the vtables look alike but the argument sizes differ.
QV_DEFINE_GUID(IID_IActiveScriptParse32, 0xBB1A2AE2, 0xA4F9, 0x11CF, 0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64);
QV_DEFINE_GUID(IID_IActiveScriptParse64, 0xC7EF7658, 0xE1EE, 0x480E, 0x97, 0xEA, 0xD5, 0x2C, 0xB4, 0xD7, 0x6D, 0x17);
QV_DEFINE_GUID(IID_IActiveScriptSite, 0xDB01A1E3, 0xA42B, 0x11CF, 0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64);
QV_DEFINE_GUID(IID_IActiveScriptSiteWindow, 0xD10F6761, 0x83E9, 0x11CF, 0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64);
QV_DEFINE_GUID(IID_IActiveScriptSiteInterruptPoll, 0x539698A0, 0xCDCA, 0x11CF, 0xA5, 0xEB, 0x00, 0xAA, 0x00, 0x47,
               0xA0, 0x63);
QV_DEFINE_GUID(IID_IActiveScriptError, 0xEAE1BA61, 0xA4ED, 0x11CF, 0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64);
QV_DEFINE_GUID(IID_IActiveScriptError64, 0xB21FB2A1, 0x5B8F, 0x4963, 0x8C, 0x21, 0x21, 0x45, 0x0F, 0x84, 0xED, 0x7F);
QV_DEFINE_GUID(CATID_ActiveScript, 0xF0B7A1A1, 0x9847, 0x11CF, 0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64);
QV_DEFINE_GUID(CATID_ActiveScriptParse, 0xF0B7A1A2, 0x9847, 0x11CF, 0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64);
// The JScript engine class (ProgID "JScript").
QV_DEFINE_GUID(CLSID_JScript, 0xF414C260, 0x6AC0, 0x11CF, 0xB6, 0xD1, 0x00, 0xAA, 0x00, 0xBB, 0xBB, 0x58);

// The numbers do not follow the life cycle: INITIALIZED is 5 but comes before STARTED, which is 1.
// Compare states by name, not with less-than or greater-than.
typedef enum tagSCRIPTSTATE {
  SCRIPTSTATE_UNINITIALIZED = 0,
  SCRIPTSTATE_INITIALIZED = 5,
  SCRIPTSTATE_STARTED = 1,
  SCRIPTSTATE_CONNECTED = 2,
  SCRIPTSTATE_DISCONNECTED = 3,
  SCRIPTSTATE_CLOSED = 4
} SCRIPTSTATE;

typedef enum tagSCRIPTTHREADSTATE { SCRIPTTHREADSTATE_NOTINSCRIPT = 0, SCRIPTTHREADSTATE_RUNNING = 1 } SCRIPTTHREADSTATE;

typedef DWORD SCRIPTTHREADID;
// Pseudo identifiers taken from the top of the DWORD range: -1 becomes 0xFFFFFFFF, -2 0xFFFFFFFE
// and -3 0xFFFFFFFD. They stand where a real identifier would, so an engine must not issue these
// values for its own threads.
#define SCRIPTTHREADID_CURRENT ((SCRIPTTHREADID)-1)
#define SCRIPTTHREADID_BASE ((SCRIPTTHREADID)-2)
#define SCRIPTTHREADID_ALL ((SCRIPTTHREADID)-3)

#define SCRIPTITEM_ISVISIBLE 0x00000002
#define SCRIPTITEM_ISSOURCE 0x00000004
#define SCRIPTITEM_GLOBALMEMBERS 0x00000008
#define SCRIPTITEM_ISPERSISTENT 0x00000040
#define SCRIPTITEM_CODEONLY 0x00000200
#define SCRIPTITEM_NOCODE 0x00000400
// The union of the six flags, 0x64E. A flag added to the list has to be added here too, or code
// that masks with this value will treat it as unknown.
#define SCRIPTITEM_ALL_FLAGS \
  (SCRIPTITEM_ISSOURCE | SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISPERSISTENT | SCRIPTITEM_GLOBALMEMBERS | \
   SCRIPTITEM_NOCODE | SCRIPTITEM_CODEONLY)

#define SCRIPTTYPELIB_ISCONTROL 0x00000010
#define SCRIPTTYPELIB_ISPERSISTENT 0x00000040

#define SCRIPTTEXT_DELAYEXECUTION 0x00000001
#define SCRIPTTEXT_ISVISIBLE 0x00000002
// Asks for the value of the code, which comes back through the result argument of ParseScriptText;
// without it the text is taken as statements.
#define SCRIPTTEXT_ISEXPRESSION 0x00000020
#define SCRIPTTEXT_ISPERSISTENT 0x00000040
#define SCRIPTTEXT_HOSTMANAGESSOURCE 0x00000080
#define SCRIPTTEXT_ISXDOMAIN 0x00000100
#define SCRIPTTEXT_ISNONUSERCODE 0x00000200
// The seven bits together give 0x3E3; keep it in step with the list.
#define SCRIPTTEXT_ALL_FLAGS \
  (SCRIPTTEXT_DELAYEXECUTION | SCRIPTTEXT_ISVISIBLE | SCRIPTTEXT_ISEXPRESSION | SCRIPTTEXT_ISPERSISTENT | \
   SCRIPTTEXT_HOSTMANAGESSOURCE | SCRIPTTEXT_ISXDOMAIN | SCRIPTTEXT_ISNONUSERCODE)

// The first two share their bits with the SCRIPTTEXT flags of the same ending, but 0x100 and 0x200
// mean something else there, so the two sets must not be mixed.
#define SCRIPTPROC_ISEXPRESSION 0x00000020
#define SCRIPTPROC_HOSTMANAGESSOURCE 0x00000080
#define SCRIPTPROC_IMPLICIT_THIS 0x00000100
#define SCRIPTPROC_IMPLICIT_PARENTS 0x00000200

// Passed as returnMask to GetItemInfo: each bit names one out pointer that the engine wants
// filled, and 3 asks for both.
#define SCRIPTINFO_IUNKNOWN 0x00000001
#define SCRIPTINFO_ITYPEINFO 0x00000002
#define SCRIPTINFO_ALL_FLAGS (SCRIPTINFO_IUNKNOWN | SCRIPTINFO_ITYPEINFO)

#define SCRIPTINTERRUPT_DEBUG 0x00000001
#define SCRIPTINTERRUPT_RAISEEXCEPTION 0x00000002

#define SCRIPTSTAT_STATEMENT_COUNT 1
#define SCRIPTSTAT_INSTRUCTION_COUNT 2
// The odd spelling is the name Windows uses, so correcting it would break sources written against
// it.
#define SCRIPTSTAT_INTSTRUCTION_TIME 3
#define SCRIPTSTAT_TOTAL_TIME 4

// The error was handed to the site's OnScriptError (same value as OLESCRIPT_E_SYNTAX).
#define SCRIPT_E_REPORTED _HRESULT_TYPEDEF_(0x80020101L)
#define SCRIPT_E_RECORDED _HRESULT_TYPEDEF_(0x86664004L)
#define SCRIPT_E_PROPAGATE _HRESULT_TYPEDEF_(0x80020102L)
#define OLESCRIPT_E_SYNTAX _HRESULT_TYPEDEF_(0x80020101L)

struct IActiveScriptError : IUnknown {
  virtual HRESULT GetExceptionInfo(EXCEPINFO *excepInfo) = 0;
  // The source context is the cookie the host passed with the code, which is how a host with
  // several scripts finds the one that failed.
  virtual HRESULT GetSourcePosition(DWORD *sourceContext, ULONG *lineNumber, LONG *charPosition) = 0;
  virtual HRESULT GetSourceLineText(BSTR *sourceLine) = 0;
};

// Extends the error with a cookie of full width. A cookie such as 0x100000001 does not fit the
// DWORD of GetSourcePosition, so hosts using the 64-bit parse form need this call.
struct IActiveScriptError64 : IActiveScriptError {
  virtual HRESULT GetSourcePosition64(DWORDLONG *sourceContext, ULONG *lineNumber, LONG *charPosition) = 0;
};

struct IActiveScriptSite : IUnknown {
  // A host may answer E_NOTIMPL, which leaves the engine with the system's locale.
  virtual HRESULT GetLCID(LCID *lcid) = 0;
  // The name is one given earlier to AddNamedItem. Pointers handed out carry a reference that the
  // engine releases.
  virtual HRESULT GetItemInfo(LPCOLESTR name, DWORD returnMask, IUnknown **item, ITypeInfo **typeInfo) = 0;
  virtual HRESULT GetDocVersionString(BSTR *version) = 0;
  // Either pointer may be null: result when the script produced no value, excepInfo when it ended
  // without an exception.
  virtual HRESULT OnScriptTerminate(const VARIANT *result, const EXCEPINFO *excepInfo) = 0;
  virtual HRESULT OnStateChange(SCRIPTSTATE state) = 0;
  virtual HRESULT OnScriptError(IActiveScriptError *error) = 0;
  // Brackets each entry into script code with OnLeaveScript, so per-run work in the host must be
  // balanced across the pair.
  virtual HRESULT OnEnterScript() = 0;
  virtual HRESULT OnLeaveScript() = 0;
};

struct IActiveScriptSiteWindow : IUnknown {
  virtual HRESULT GetWindow(HWND *window) = 0;
  // Called with FALSE before the engine shows a modal window and with TRUE afterwards; the calls
  // have to balance.
  virtual HRESULT EnableModeless(BOOL enable) = 0;
};

struct IActiveScriptSiteInterruptPoll : IUnknown {
  // S_OK lets the script run on and S_FALSE asks for its end. Both are success codes, so test the
  // exact value.
  virtual HRESULT QueryContinue() = 0;
};

// The usual order is SetScriptSite, InitNew on the parse interface, AddNamedItem, ParseScriptText,
// then SetScriptState. Engine and site may hold references to each other, so the host calls Close
// before its last Release.
struct IActiveScript : IUnknown {
  virtual HRESULT SetScriptSite(IActiveScriptSite *site) = 0;
  virtual HRESULT GetScriptSite(REFIID riid, void **ppv) = 0;
  virtual HRESULT SetScriptState(SCRIPTSTATE state) = 0;
  virtual HRESULT GetScriptState(SCRIPTSTATE *state) = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT AddNamedItem(LPCOLESTR name, DWORD flags) = 0;
  virtual HRESULT AddTypeLib(REFGUID typeLib, DWORD major, DWORD minor, DWORD flags) = 0;
  // A null itemName asks for the object holding the script's global functions and variables.
  virtual HRESULT GetScriptDispatch(LPCOLESTR itemName, IDispatch **dispatch) = 0;
  virtual HRESULT GetCurrentScriptThreadID(SCRIPTTHREADID *threadId) = 0;
  virtual HRESULT GetScriptThreadID(DWORD win32ThreadId, SCRIPTTHREADID *threadId) = 0;
  virtual HRESULT GetScriptThreadState(SCRIPTTHREADID threadId, SCRIPTTHREADSTATE *state) = 0;
  virtual HRESULT InterruptScriptThread(SCRIPTTHREADID threadId, const EXCEPINFO *excepInfo, DWORD flags) = 0;
  virtual HRESULT Clone(IActiveScript **clone) = 0;
};

// The two forms differ only in the width of the source context cookie.
struct IActiveScriptParse32 : IUnknown {
  virtual HRESULT InitNew() = 0;
  virtual HRESULT AddScriptlet(LPCOLESTR defaultName, LPCOLESTR code, LPCOLESTR itemName, LPCOLESTR subItemName,
                               LPCOLESTR eventName, LPCOLESTR delimiter, DWORD sourceContextCookie,
                               ULONG startingLineNumber, DWORD flags, BSTR *name, EXCEPINFO *excepInfo) = 0;
  // In the initialized state code is queued and runs on the move to started; a started engine runs
  // it at once.
  virtual HRESULT ParseScriptText(LPCOLESTR code, LPCOLESTR itemName, IUnknown *context, LPCOLESTR delimiter,
                                  DWORD sourceContextCookie, ULONG startingLineNumber, DWORD flags, VARIANT *result,
                                  EXCEPINFO *excepInfo) = 0;
};

struct IActiveScriptParse64 : IUnknown {
  virtual HRESULT InitNew() = 0;
  virtual HRESULT AddScriptlet(LPCOLESTR defaultName, LPCOLESTR code, LPCOLESTR itemName, LPCOLESTR subItemName,
                               LPCOLESTR eventName, LPCOLESTR delimiter, DWORDLONG sourceContextCookie,
                               ULONG startingLineNumber, DWORD flags, BSTR *name, EXCEPINFO *excepInfo) = 0;
  virtual HRESULT ParseScriptText(LPCOLESTR code, LPCOLESTR itemName, IUnknown *context, LPCOLESTR delimiter,
                                  DWORDLONG sourceContextCookie, ULONG startingLineNumber, DWORD flags,
                                  VARIANT *result, EXCEPINFO *excepInfo) = 0;
};

// A 64-bit build names the 64-bit form without suffix, as Windows does.
typedef IActiveScriptParse64 IActiveScriptParse;
// Must name the same width as the typedef above: otherwise a host would query one interface and
// call through the other's signatures.
#define IID_IActiveScriptParse IID_IActiveScriptParse64
