// What a check run hands its plug-ins: the record of one segment pair.
#pragma once
#include <cstddef>
#include <win32/com.h>

QV_DEFINE_GUID(IID_IProcessSegments, 0x22A65704, 0x2C99, 0x4018, 0xB1, 0xF9, 0x0A, 0xF2, 0x25, 0x84, 0xB8, 0x0E);

// Per-character marks of the class words that matter to plug-ins beside the classes.
enum : DWORD {
  SEGCHAR_WORD = 0x4,              // a word character
  SEGCHAR_UNTRANSLATABLE = 0x20000,
  SEGCHAR_WORDEND = 0x100000,      // the last character of a word, even before a word character
};

// One segment pair; shared between separately built modules, so its layout is fixed.
struct SEGMENT_DATA {
  uint32_t size;  // 88
  uint32_t index;
  const WCHAR *source;
  const DWORD *sourceClasses;
  uint32_t sourceLength;
  uint32_t reserved1;
  const WCHAR *target;
  const DWORD *targetClasses;
  uint32_t targetLength;
  uint32_t sourceLcid;
  uint32_t targetLcid;
  uint32_t reserved2;
  IUnknown *filter;
  uint32_t stateBits;
  int32_t matchValue;
  uint32_t blocked;
  uint32_t reserved3;
};
static_assert(sizeof(SEGMENT_DATA) == 88);
static_assert(offsetof(SEGMENT_DATA, target) == 32);
static_assert(offsetof(SEGMENT_DATA, targetLength) == 48);
static_assert(offsetof(SEGMENT_DATA, filter) == 64);
static_assert(offsetof(SEGMENT_DATA, blocked) == 80);
