// The editor window's segment filter (ISegmentFilter) and what it is made of: filter
// groups of checkable items (IFilterGroup), groups that can find text (IFilterMatcher),
// containers that hand out child groups, commands to a group's items, a plain row
// predicate (IRowFilter) and the sink of a find-all (IHitSink).
#pragma once
#include <cstdint>
#include <win32/com.h>

struct SEGMENT_FULL;
struct SEGMENT_INFO;

QV_DEFINE_GUID(IID_ISegmentFilter, 0x7EFDE1AC, 0x2EFB, 0x4122, 0x89, 0x65, 0x0D, 0x2C, 0x1C, 0x2E, 0x62, 0xBB);
QV_DEFINE_GUID(IID_IFilterGroup, 0xD8E99185, 0x09E9, 0xC757, 0x8A, 0xB6, 0xAD, 0x43, 0x5F, 0xB0, 0x11, 0x36);
QV_DEFINE_GUID(IID_IFilterMatcher, 0x705DF761, 0x90C0, 0x451A, 0x9D, 0xDF, 0x51, 0xC8, 0xA8, 0x74, 0x97, 0x84);
QV_DEFINE_GUID(IID_IFilterGroupContainer, 0xCF5CBD00, 0x6CC9, 0x414C, 0x92, 0x9C, 0xE3, 0x84, 0xBB, 0xB9, 0xF5,
               0xD1);
QV_DEFINE_GUID(IID_IFilterCommand, 0xE294AC71, 0x4FA5, 0x374D, 0xBF, 0x3D, 0xCE, 0x74, 0x14, 0x3E, 0x3B, 0xFD);
QV_DEFINE_GUID(IID_IFilterGroupCommand, 0x8FE657B3, 0x63FC, 0xF259, 0x8A, 0xD8, 0xA5, 0xDD, 0xD4, 0xAD, 0xE1, 0xD4);
QV_DEFINE_GUID(IID_IRowFilter, 0x54FEC272, 0xF973, 0x49BB, 0xBC, 0x94, 0x2B, 0x9A, 0x9D, 0xCF, 0x57, 0x33);
QV_DEFINE_GUID(IID_IHitSink, 0xD380FA26, 0x0B21, 0x6A06, 0x8E, 0xF9, 0x10, 0x74, 0x5B, 0x49, 0x2D, 0xE4);

// What a group tests (GetKind, bits may combine).
enum : UINT {
  FILTERKIND_FILE = 0x1,     // files by path
  FILTERKIND_SEGMENT = 0x2,  // segments by their full record
  FILTERKIND_INFO = 0x4,     // segments by their information record
};

// A titled list of checkable items. The texts it hands out stay its own. The tests answer
// 1 to exclude, 0 to keep.
struct IFilterGroup : IUnknown {
  virtual HRESULT GetTitle(const WCHAR **text, int *length) = 0;
  virtual HRESULT GetCount(int *items) = 0;
  // Up to three text columns of the item.
  virtual HRESULT GetItem(int index, const WCHAR *const **texts, int *textCount, int *checked) = 0;
  virtual HRESULT SetChecked(int index, int state, int value) = 0;
  virtual HRESULT TestFile(int one, const WCHAR *path, int length) = 0;
  // orGroup set to 1 makes the group an alternative: a segment is kept when one of the
  // alternatives keeps it.
  virtual HRESULT TestSegment(UINT segment, SEGMENT_FULL *record, int *orGroup) = 0;
  virtual HRESULT TestSegmentInfo(UINT segment, SEGMENT_INFO *record, int reserved) = 0;
  virtual HRESULT GetKind(int *kinds) = 0;
  virtual HRESULT EndFilter() = 0;
};

// A group that finds text: S_OK (0) with the find's position, length and kind (1: the
// find may be replaced and stepped to) when something lies at or after start.
struct IFilterMatcher : IUnknown {
  virtual HRESULT Reserved() = 0;
  virtual HRESULT Find(DWORD flags, const WCHAR *text, int length, int start, int *position, int *found,
                       int *kind) = 0;
};

// A container of child groups (the search bar's criteria).
struct IFilterGroupContainer : IUnknown {
  // A new child group of a top-level container.
  virtual HRESULT GetChild(IUnknown **child) = 0;
  virtual HRESULT Reserved1() = 0;
  // Asked of a child: 0 while it is in use, non-zero when it is empty.
  virtual HRESULT IsEmpty() = 0;
  virtual HRESULT Reserved2() = 0;
};

// A command to the group that holds a global item of the filter tree.
struct IFilterCommand : IUnknown {
  virtual HRESULT Command(UINT item, INT_PTR argument, INT_PTR value) = 0;
};

// A group's own command interface.
struct IFilterGroupCommand : IUnknown {
  virtual HRESULT Command(INT_PTR argument, INT_PTR value) = 0;
};

// A plain row predicate: 0 keeps the segment (by segment number).
struct IRowFilter : IUnknown {
  virtual HRESULT Test(UINT segment) = 0;
};

// The sink of a find-all: every match in a source text, then every match in the target.
struct IHitSink : IUnknown {
  virtual HRESULT SourceHit(UINT row, UINT file, UINT indexInFile, int start, int length, int kind) = 0;
  virtual HRESULT TargetHit(UINT row, UINT file, UINT indexInFile, int start, int length, int kind) = 0;
};

// The collector that event 121 lists the hits to: the count first, then every hit.
struct IHitCollector : IUnknown {
  virtual HRESULT Begin(UINT columns, int onlyVisible, UINT count) = 0;
  virtual HRESULT Hit(UINT number, int row, int start, int length) = 0;
};

// The editor window's segment filter: a list of filter groups, the filter tree's rows,
// the tests over the active groups and the text search over its matcher groups.
struct ISegmentFilter : IUnknown {
  virtual HRESULT Reserved() = 0;
  // With cont the search goes on after the previous find (position + length, one further
  // for an empty find) in the group that made it; S_OK with the find, 1 when nothing.
  virtual HRESULT FindNext(int cont, const WCHAR *text, int length, int *position, int *found, int *kind) = 0;
  // 1 the match text colour, 2 the match back colour, 3 and 4 whether a matcher group has
  // its item 3 (4) checked.
  virtual HRESULT GetOption(DWORD reserved, int type, int *value, UINT *size) = 0;
  virtual HRESULT AddGroup(IFilterGroup *group) = 0;
  virtual HRESULT RemoveGroup(IFilterGroup *group) = 0;
  // The group title and up to three item texts of one row of the filter tree (4 texts,
  // owned by the filter until the next call).
  virtual HRESULT GetRowTexts(UINT item, const WCHAR *const **texts, int *count) = 0;
  virtual HRESULT SetItemState(UINT item, int state, int value) = 0;
  // 1 excludes.
  virtual HRESULT TestFile(int one, const WCHAR *path, int length) = 0;
  virtual HRESULT TestSegment(UINT segment, SEGMENT_FULL *record) = 0;
  virtual HRESULT TestSegmentInfo(UINT segment, SEGMENT_INFO *record) = 0;
  // Builds the active list: 0 and their kinds when a group is active, 1 when none.
  virtual HRESULT Prepare(UINT *kinds) = 0;
  virtual HRESULT Finish() = 0;
};

// The filter record of event 109 as the editor window last set it.
struct FILTER_RECORD {
  uint64_t flags;  // 0x2: the text colour is given, 0x4: the back colour
  uint64_t value;
  const WCHAR *text;
  COLORREF textColor;
  COLORREF backColor;
};
static_assert(sizeof(FILTER_RECORD) == 32);
