// What the editor's test filter modules share with their tests.
#pragma once
#include <win32/com.h>

QV_DEFINE_GUID(kEditFilterClsidA, 0x6B1D2F40, 0x1C55, 0x4E1A, 0x9A, 0x11, 0x31, 0x52, 0x7E, 0x40, 0x0A, 0x01);
QV_DEFINE_GUID(kEditFilterClsidB, 0x6B1D2F40, 0x1C55, 0x4E1A, 0x9A, 0x11, 0x31, 0x52, 0x7E, 0x40, 0x0A, 0x02);

enum { kEditFilterCanUnloadNow = 0, kEditFilterCleanUp = 1, kEditFilterCallCount = 2 };
typedef int (*PFN_EDITFILTERCALLS)(int which);
