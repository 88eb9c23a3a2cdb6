// An optional plug-in that prepares segment texts for the checks (hides elements and
// maps positions back). No module of the system provides one; the checks work without.
#pragma once
#include <cstddef>
#include <cstdint>
#include <win32/com.h>
#include <interfaces/checkrun.h>

QV_DEFINE_GUID(IID_ISegmentTextSource, 0x41F966CA, 0x96C5, 0x4E35, 0x9B, 0x19, 0x93, 0xCF, 0x60, 0x60, 0xDF, 0x7B);

// Wanted and provided parts.
enum : uint32_t { SEGTEXT_SOURCE = 1, SEGTEXT_TARGET = 2 };

// The prepared texts of one segment: 144 bytes, the size first.
struct SEGMENT_TEXT_RECORD {
  uint32_t size;  // 144
  uint32_t reserved1;
  const DWORD *sourceMap;  // full-text position of each prepared source position
  const DWORD *targetMap;
  const WCHAR *sourceText;
  const DWORD *sourceClasses;
  uint32_t sourceLength;
  uint32_t reserved2;
  const WCHAR *targetText;
  const DWORD *targetClasses;
  uint32_t targetLength;
  uint32_t wanted;    // SEGTEXT_*
  uint32_t provided;  // SEGTEXT_*
  uint32_t reserved3;
  void *reserved4[8];
};
static_assert(sizeof(SEGMENT_TEXT_RECORD) == 144);
static_assert(offsetof(SEGMENT_TEXT_RECORD, targetLength) == 64);
static_assert(offsetof(SEGMENT_TEXT_RECORD, provided) == 72);

struct ISegmentTextSource : IUnknown {
  virtual HRESULT GetState(DWORD *state) = 0;
  virtual HRESULT SetMode(DWORD a, DWORD b, DWORD mask, DWORD marks) = 0;
  virtual HRESULT Prepare(IUnknown *settings, const SEGMENT_DATA *segment, SEGMENT_TEXT_RECORD *record) = 0;
  // Gives a record filled by Prepare back (named apart from IUnknown::Release).
  virtual HRESULT ReleaseRecord(IUnknown *settings, SEGMENT_TEXT_RECORD *record) = 0;
  virtual HRESULT EndRun() = 0;
};
