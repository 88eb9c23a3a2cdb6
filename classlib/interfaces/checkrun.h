// The contracts between a check run and its plug-ins: the record of one segment pair,
// the segment filter's properties record, and the interfaces of check plug-ins, file
// processors, post-processors and segment filters. Every plug-in call of a run gets the
// run's IProgress (progress.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <win32/com.h>
#include <interfaces/progress.h>

QV_DEFINE_GUID(IID_IProcessSegments, 0x22A65704, 0x2C99, 0x4018, 0xB1, 0xF9, 0x0A, 0xF2, 0x25, 0x84, 0xB8, 0x0E);
QV_DEFINE_GUID(IID_IProcessSegmentsInfo, 0x062FACEC, 0x7D35, 0x40E3, 0x8E, 0xEC, 0xE4, 0xE6, 0xDE, 0xA7, 0x83, 0xEE);
QV_DEFINE_GUID(IID_ISingleProcessSegments, 0xD02C9A4C, 0xF0DA, 0x465D, 0x98, 0x65, 0xC7, 0xFB, 0x14, 0xB6, 0x77, 0x70);
QV_DEFINE_GUID(IID_IPreferredLayout, 0xF4278571, 0x9B9E, 0x46B5, 0x80, 0x5D, 0xF3, 0x84, 0x3D, 0xC0, 0x1A, 0x36);
QV_DEFINE_GUID(IID_IProcessFile, 0x815F732F, 0x40B9, 0x435D, 0x8C, 0x0C, 0x59, 0x11, 0x25, 0xC6, 0x2A, 0x63);
QV_DEFINE_GUID(IID_IPostProcess, 0x82EF2101, 0x4414, 0x42B4, 0x93, 0xE9, 0xC6, 0x0F, 0x39, 0x51, 0xEE, 0xFC);
QV_DEFINE_GUID(IID_IProcessFilter, 0x8EAFB15D, 0xB243, 0x1935, 0x94, 0x6F, 0x0C, 0xCA, 0xB0, 0x56, 0x7C, 0x35);
QV_DEFINE_GUID(IID_IProcessValidate, 0x8B4F771F, 0x847C, 0x4C25, 0x85, 0xCC, 0x50, 0x0A, 0xB2, 0xCA, 0x86, 0xBD);

// Per-character marks of the class words that matter to plug-ins beside the classes.
enum : DWORD {
  SEGCHAR_END = 0x1,               // the end of the visible text
  SEGCHAR_WORD = 0x4,              // a word character
  SEGCHAR_UNTRANSLATABLE = 0x20000,  // a hidden character: a tag or protected text
  SEGCHAR_PLACEHOLDER = 0x80000,   // a hidden character: a placeholder or marker
  SEGCHAR_WORDEND = 0x100000,      // the last character of a word, even before a word character
};

// One segment pair; shared between separately built modules, so its layout is fixed.
// Texts and class arrays belong to the run and are valid during the one call only.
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
  uint32_t sourceLcid;  // set only for a single-segment check; 0 during a run
  uint32_t targetLcid;
  uint32_t reserved2;
  IUnknown *filter;     // the document's import filter (or its chain)
  uint32_t stateBits;   // the segment's category state bits
  int32_t matchValue;   // match value in percent, -1 for none
  uint32_t blocked;     // 1: a segment that is not to be checked
  uint32_t reserved3;
};
static_assert(sizeof(SEGMENT_DATA) == 88);
static_assert(offsetof(SEGMENT_DATA, sourceLength) == 24);
static_assert(offsetof(SEGMENT_DATA, target) == 32);
static_assert(offsetof(SEGMENT_DATA, targetLength) == 48);
static_assert(offsetof(SEGMENT_DATA, sourceLcid) == 52);
static_assert(offsetof(SEGMENT_DATA, filter) == 64);
static_assert(offsetof(SEGMENT_DATA, stateBits) == 72);
static_assert(offsetof(SEGMENT_DATA, blocked) == 80);

// What a segment filter learns of one segment from the document's segment information;
// zero-filled before use.
struct SEGMENT_PROPERTIES {
  uint32_t flags;        // SEGPROP_*: which fields below are valid
  uint32_t unsegmented;  // bit 0: text outside the translation units
  int32_t match;         // match value in percent
  uint32_t state;        // state bits of the answered categories whose value was non-zero
  uint32_t stateKnown;   // state bits of the categories that were answered at all
};
static_assert(sizeof(SEGMENT_PROPERTIES) == 20);
enum : uint32_t {
  SEGPROP_UNSEGMENTED = 0x1,
  SEGPROP_MATCH = 0x2,
  SEGPROP_CATEGORY = 0x4,
  SEGPROP_CATEGORY2 = 0x8,
};

struct IErrorList;
struct ERROR_INFO;
struct IParseTable;
struct IImportSegmentInfo;

// A check plug-in. Results of SetLanguages, ProcessSegment, EndFile, BeginRun and EndRun
// are not looked at by the run.
struct IProcessSegments : IUnknown {
  virtual HRESULT SetLanguages(IParseTable *source, IParseTable *target) = 0;
  virtual HRESULT ProcessSegment(SEGMENT_DATA *data) = 0;
  // One segment outside a run; what the sink and the result are is the plug-in's.
  virtual HRESULT CheckSegment(SEGMENT_DATA *data, IUnknown *sink, IUnknown **result) = 0;
  // S_OK: the plug-in is asked for IProcessSegmentsInfo for this document.
  virtual HRESULT BeginFile(IErrorList *list, IProgress *progress) = 0;
  virtual HRESULT EndFile(IProgress *progress) = 0;
  virtual HRESULT BeginRun(IErrorList *list, IProgress *progress) = 0;
  virtual HRESULT EndRun(IProgress *progress) = 0;
};

// Optional on a check plug-in: whether it also wants the segments that are held back.
struct IProcessSegmentsInfo : IUnknown {
  // Kind 1: bit 0 of the answer asks for held-back segments.
  virtual HRESULT GetFlags(DWORD kind, LONG *flags) = 0;
  virtual HRESULT Reserved() = 0;  // not called by the run
  // Mode 1 with the document's segment information before each held-back segment;
  // modes other than 0 and 1 are refused with E_INVALIDARG.
  virtual HRESULT SetSegmentInfo(LONG mode, IImportSegmentInfo *info) = 0;
};

// Marks a check that runs only as a single check: its presence alone counts.
struct ISingleProcessSegments : IUnknown {
  virtual HRESULT GetMode(LONG *mode) = 0;
};

// A check's wish for the error list's layout: 2 the source-and-target layout.
struct IPreferredLayout : IUnknown {
  virtual HRESULT GetLayout(LONG *layout) = 0;
};

// A file processor: called once per document after its check plug-ins.
struct IProcessFile : IUnknown {
  virtual HRESULT Reserved() = 0;  // not called by the run
  virtual HRESULT ProcessFile(const WCHAR *sourcePath, IErrorList *list, IProgress *progress) = 0;
};

// A post-processor: called once at the end of a run that was not cancelled.
struct IPostProcess : IUnknown {
  // S_OK: the post-processor wants the list's entries; anything else drops it.
  virtual HRESULT BeginPostProcess(IErrorList *list, IProgress *progress) = 0;
  // Per entry: S_OK keeps it (taking change->state when change carries ERRINFO_STATE),
  // S_FALSE removes it. The change record arrives with size 192 and no flags.
  virtual HRESULT FilterEntry(const ERROR_INFO *entry, ERROR_INFO *change, DWORD reserved) = 0;
};

// A segment filter.
struct IProcessFilter : IUnknown {
  // S_FALSE (1) holds the segment back; every other answer lets it through. The
  // properties are null when the document's filter gives no segment information.
  virtual HRESULT SkipSegment(SEGMENT_PROPERTIES *properties, SEGMENT_DATA *data) = 0;
  // 1: the segment is locked against editing.
  virtual HRESULT SkipSegmentRecord(SEGMENT_DATA *data) = 0;
  // The run's check plug-ins, given before any BeginRun.
  virtual HRESULT SetRunPlugins(IProcessSegments **plugins, DWORD count) = 0;
};

// A validator of held-back unsegmented text: a category in *category (4: the text needs
// no target). side 0 asks with the source, 1 with the target.
struct IProcessValidate : IUnknown {
  virtual HRESULT ValidateSource(SEGMENT_DATA *data, LONG side, LONG *category) = 0;
  virtual HRESULT Validate(SEGMENT_DATA *data, LONG side, LONG *category) = 0;
};
