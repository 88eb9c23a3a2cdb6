// What the error list tells the bilingual editor and plug-ins that draw segments about its
// findings: per finding key (document, segment, occurrence) the error ranges, the check's
// colour, type, message, value, state and suggestions; and, the other way, the editor's
// markup site that learns which finding the user selected or opened.
#pragma once
#include <cstddef>
#include <cstdint>
#include <win32/com.h>

QV_DEFINE_GUID(IID_IBilingualMarkupHost, 0x8CE0D38E, 0x42A1, 0x4A4D, 0xB3, 0xF3, 0x7E, 0xBE, 0xEF, 0x55, 0x4D, 0xEE);
QV_DEFINE_GUID(IID_IBilingualMarkupHost2, 0x94FB04A5, 0xA46E, 0xE825, 0xAA, 0x5E, 0x98, 0x8E, 0x4A, 0xB4, 0xCE, 0xC2);
QV_DEFINE_GUID(IID_IBilingualMarkupSite, 0x8D932F3B, 0x840B, 0x4111, 0xA9, 0x7D, 0xD0, 0x4F, 0x4C, 0x6A, 0x70, 0x70);

// A finding: the source file name of its document (compared code unit by code unit), the
// segment and which of that segment's findings, 0 for the first in list order.
struct MARKUP_KEY {
  const WCHAR *file;
  int32_t segment;
  int32_t occurrence;
};
static_assert(sizeof(MARKUP_KEY) == 16);

enum : uint32_t {
  MARKUP_RANGE = 0x1,
  MARKUP_COLOR = 0x2,
  MARKUP_TYPE = 0x4,
  MARKUP_MESSAGE = 0x8,
  MARKUP_VALUE = 0x10,
  MARKUP_SUGGESTIONS = 0x20,
  MARKUP_STATE = 0x100,
};

// flags: in what is wanted, out what was filled.
struct MARKUP_SOURCE_INFO {
  uint32_t flags;
  int32_t start;
  int32_t end;
  COLORREF color;
};
static_assert(sizeof(MARKUP_SOURCE_INFO) == 16);

// The user book's mark search over a segment text (IBilingualMarkupHost slots 4 and 5 of
// the book, with the segment's MARKUP_KEY): the MARKUP_SOURCE_INFO fields, then the text
// and its length (-1: up to its zero). flags in: MARKUP_TEXT_GIVEN, and MARKUP_RANGE to go
// on after the given end; out: MARKUP_RANGE | MARKUP_COLOR.
enum : uint32_t { MARKUP_TEXT_GIVEN = 0x40 };
struct MARKUP_TEXT_INFO {
  uint32_t flags;
  int32_t start;
  int32_t end;
  COLORREF color;
  const WCHAR *text;
  int32_t length;
};
static_assert(offsetof(MARKUP_TEXT_INFO, text) == sizeof(MARKUP_SOURCE_INFO) && sizeof(MARKUP_TEXT_INFO) == 32);

struct MARKUP_TARGET_INFO {
  uint32_t flags;
  int32_t start;
  int32_t end;
  COLORREF color;
  const WCHAR *type;     // owned by the list
  const WCHAR *message;  // owned by the list
  const WCHAR *value;    // owned by the list
  IMalloc *allocator;    // in: for the suggestions; none means none are fetched
  WCHAR **suggestions;   // out: one block from the allocator, count pointers then the texts
  uint32_t count;
  BYTE unused[24];
  int32_t state;
};
static_assert(sizeof(MARKUP_TARGET_INFO) == 88 && offsetof(MARKUP_TARGET_INFO, suggestions) == 48 &&
              offsetof(MARKUP_TARGET_INFO, state) == 84);

struct IBilingualMarkupHost : IUnknown {
  // Keeps the site's IBilingualMarkupSite (none: only lets go of the old one) and tells it
  // the current finding.
  virtual HRESULT SetSite(IUnknown *site) = 0;
  // E_POINTER, E_INVALIDARG (nothing wanted, or no such finding); S_OK when something was
  // filled, S_FALSE when nothing.
  virtual HRESULT GetSourceInfo(const MARKUP_KEY *key, MARKUP_SOURCE_INFO *info) = 0;
  virtual HRESULT GetTargetInfo(const MARKUP_KEY *key, MARKUP_TARGET_INFO *info) = 0;
  virtual HRESULT Reserved1() = 0;
  virtual HRESULT Reserved2() = 0;
  virtual HRESULT Reserved3() = 0;
};

// A sorted index for runs of questions; two independent pairs for two users. Entries must
// not change while either is begun.
struct IBilingualMarkupHost2 : IUnknown {
  virtual HRESULT BeginLookup() = 0;
  virtual HRESULT EndLookup() = 0;
  virtual HRESULT BeginLookup2() = 0;
  virtual HRESULT EndLookup2() = 0;
};

// The editor's side: the second operation learns the finding the user selected or opened.
struct IBilingualMarkupSite : IUnknown {
  virtual HRESULT Reserved() = 0;
  virtual HRESULT ShowFinding(const MARKUP_KEY *key) = 0;
};
