// What the core's tests know of their test plug-in modules.
#pragma once
#include <win32/com.h>

// The class identifiers the plug-ins report through IPersist.
QV_DEFINE_GUID(kTestReportClsid, 0x6B1A0001, 0x4C2D, 0x4E5F, 0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0x01);
QV_DEFINE_GUID(kTestImportClsid, 0x6B1A0002, 0x4C2D, 0x4E5F, 0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0x02);
QV_DEFINE_GUID(kTestCheckClsid, 0x6B1A0003, 0x4C2D, 0x4E5F, 0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0x03);
QV_DEFINE_GUID(kTestFileClsid, 0x6B1A0004, 0x4C2D, 0x4E5F, 0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0x04);

// Counters every test plug-in module exports: how often the host called it.
enum TestPluginCall { kCallCanUnloadNow = 0, kCallCleanUp = 1, kCallSetHost = 2 };
typedef int (*PFN_TESTPLUGINCALLS)(int which);

// The entry each plug-in writes to its host's log when it is given the host.
inline constexpr WCHAR kTestPluginLogLine[] = u"test plug-in has its host";
