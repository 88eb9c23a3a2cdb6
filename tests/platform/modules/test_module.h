// What the test modules share with the tests: identifiers, the test interface, the event log.
#pragma once
#include <win32/com.h>

// DllMain of each test module appends its events to this environment variable:
// "+M"/"-M" (QVTestModule attach/detach), "!M" (attach refused), "+H"/"-H" (QVTestHelper).
#define QV_TEST_MODULE_LOG "QV_TEST_MODULE_LOG"
// When set, QVTestModule's DllMain refuses DLL_PROCESS_ATTACH.
#define QV_TEST_FAIL_ATTACH "QV_TEST_FAIL_ATTACH"
// When set, a static object of QVTestModule asks for one of the module's own exports while it is
// destroyed (as the module is unloaded) and logs "~1" (found) or "~0".
#define QV_TEST_ASK_AT_UNLOAD "QV_TEST_ASK_AT_UNLOAD"

QV_DEFINE_GUID(CLSID_QVTestObject, 0x5C1E7A42, 0x93D0, 0x4B8E, 0xA1, 0x6F, 0x2D, 0x80, 0x4E, 0x11, 0x7B, 0x03);
QV_DEFINE_GUID(IID_IQVTestObject, 0x5C1E7A43, 0x93D0, 0x4B8E, 0xA1, 0x6F, 0x2D, 0x80, 0x4E, 0x11, 0x7B, 0x03);

struct IQVTestObject : IUnknown {
  virtual HRESULT GetValue(LONG *value) = 0;
};

// QVTestSelfReg: a module of bin/ whose DllRegisterServer registers its class under the ProgID
// below and appends "R" to the file of this name in $QUORVIX_HOME, so that tests count the
// registration rounds of a process. With QV_TEST_SELFREG_FAIL set it counts, writes nothing
// and fails.
QV_DEFINE_GUID(CLSID_QVTestSelfReg, 0x5C1E7A44, 0x93D0, 0x4B8E, 0xA1, 0x6F, 0x2D, 0x80, 0x4E, 0x11, 0x7B, 0x03);
#define QV_TEST_SELFREG_CLSID u"{5C1E7A44-93D0-4B8E-A16F-2D804E117B03}"
#define QV_TEST_SELFREG_PROGID u"QV.TestSelfReg"
#define QV_TEST_SELFREG_COUNT "selfreg.count"
#define QV_TEST_SELFREG_FAIL "QV_TEST_SELFREG_FAIL"

// Exports of QVTestModule besides the standard ones.
typedef HINSTANCE (*PFN_QVTESTINSTANCE)(void);      // "QVTestInstance": the handle DllMain received
typedef HMODULE (*PFN_QVTESTHELPERHANDLE)(void);    // "QVTestHelperHandle": QVTestHelper as DllMain loaded it
