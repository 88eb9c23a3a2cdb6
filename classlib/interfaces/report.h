// The report contract: report plug-ins (IReport, IReport2), the numeric-key settings
// exchange every report holds (IReportExchange; ICommonReportExchange marks the provider
// of the common settings), the extended report items, and the report summary with its
// callback. The records cross modules, so their layouts are fixed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <win32/com.h>
#include <interfaces/errorlist.h>
#include <interfaces/plugin.h>

struct IStream;

// IID_IReport: plugin.h (the interface decides a plug-in's kind).
QV_DEFINE_GUID(IID_IReport2, 0xEF0FE9E0, 0x07F0, 0xA8B8, 0x8B, 0x72, 0x4B, 0x01, 0xD5, 0xED, 0x75, 0xC4);
QV_DEFINE_GUID(IID_IReportExchange, 0xDEDC713B, 0xE64D, 0x4A49, 0x8D, 0x56, 0x23, 0xBA, 0x45, 0x4A, 0x3D, 0x7F);
QV_DEFINE_GUID(IID_ICommonReportExchange, 0x4ADDD553, 0x44A7, 0x4154, 0x84, 0x40, 0x17, 0x4A, 0x98, 0xDD, 0x61, 0xE8);
QV_DEFINE_GUID(IID_IReportExchangeAdvanced, 0x731099EF, 0x76FA, 0x4592, 0x98, 0xEE, 0xDD, 0xBA, 0x0A, 0xED, 0xC2, 0x38);
QV_DEFINE_GUID(IID_IReportSummary, 0xA010345C, 0x8EB6, 0x407C, 0x96, 0x95, 0x8E, 0x0C, 0xCF, 0x63, 0x8C, 0xF4);
QV_DEFINE_GUID(IID_IReportSummaryInfo, 0x693EB84A, 0x5858, 0x002B, 0xA0, 0x81, 0x54, 0xF9, 0x86, 0x35, 0x35, 0xA3);
QV_DEFINE_GUID(IID_IReportSummaryCallback, 0xC8F46E71, 0xFF44, 0x3E7E, 0x89, 0xD4, 0x8F, 0x36, 0x6B, 0x7E, 0xE6, 0xC8);

// "Invalid index" of the extended report items and their table data. It is positive, so
// SUCCEEDED() takes it for success: callers compare with S_OK.
#define QV_S_INVALIDINDEX ((HRESULT)1413L)

// Flags of CreateReportEx.
enum : DWORD { REPORT_SILENT = 3 };

struct IReport : IUnknown {
  // capacity in: the buffer's room in characters; out: the text's length.
  virtual HRESULT GetFileExtension(WCHAR *buffer, ULONG *capacity) = 0;
  virtual HRESULT GetOutputFile(WCHAR *buffer, ULONG *capacity) = 0;
  virtual HRESULT WriteReport(IUnknown *host, IStream *stream) = 0;
  virtual HRESULT CreateReport(IUnknown *host, const WCHAR *projectName) = 0;
  virtual HRESULT ShowReport(HRESULT result, const WCHAR *path) = 0;
};
struct IReport2 : IReport {
  virtual HRESULT CreateReportEx(IUnknown *host, DWORD flags, const WCHAR *projectName, const WCHAR *outputFile) = 0;
};

// The keys of the common report settings (0..25).
namespace ReportKey {
enum : int {
  Tester = 0, LevelGood = 1, LevelAccept = 2, ShowSource = 3, ShowTarget = 4, ShowErrorName = 5,
  ShowErrorValue = 6, ShowComments = 7, ShowErrorState = 8, ShowChanges = 9, UndefinedIsError = 10,
  GroupErrors = 11, ShowUndefined = 12, ShowNoError = 13, ShowIsError = 14, ShowKOError = 15, SaveDir = 16,
  ShowErrorMessage = 17, Translator = 18, Customer = 19, OpenAfterCreate = 20, Overwrite = 21,
  Consolidate = 22, AdvancedWeight = 23, ShowCategory = 24, ShowPossibly = 25,
  Count = 26,
};
}  // namespace ReportKey

struct IReportExchange : IUnknown {
  virtual HRESULT GetValue(int key, LONG *value) = 0;
  virtual HRESULT SetValue(int key, LONG value) = 0;
  // capacity: the buffer's room in characters, closing zero included.
  virtual HRESULT GetText(int key, WCHAR *buffer, ULONG capacity) = 0;
  virtual HRESULT SetText(int key, const WCHAR *text) = 0;
  virtual HRESULT GetWeightId(ULONG index, GUID *clsid) = 0;
  virtual HRESULT GetWeight(REFGUID clsid, LONG *weight) = 0;
  virtual HRESULT SetWeight(REFGUID clsid, LONG weight) = 0;
};
// The same operations; answered only by the provider of the common settings.
struct ICommonReportExchange : IReportExchange {};

// One report item: a finding's classification or a row of the extended items. Texts
// belong to the object that filled the record.
struct REPORT_ITEM {
  uint32_t size;  // 56
  uint32_t mask;  // RITEM_*
  const WCHAR *id;
  const WCHAR *name;
  const WCHAR *text;
  GUID plugIn;
  int32_t weight;
  int32_t type;  // 0 no error, 1 warning, 2 error
};
static_assert(sizeof(REPORT_ITEM) == 56);
static_assert(offsetof(REPORT_ITEM, id) == 8);
static_assert(offsetof(REPORT_ITEM, plugIn) == 32);
static_assert(offsetof(REPORT_ITEM, weight) == 48);
static_assert(offsetof(REPORT_ITEM, type) == 52);
enum : uint32_t {
  RITEM_SELECTED = 0x01,  // in: only the fields whose bits are set are wanted
  RITEM_ID = 0x02,
  RITEM_NAME = 0x04,
  RITEM_TEXT = 0x08,
  RITEM_PLUGIN = 0x10,
  RITEM_WEIGHT = 0x20,
  RITEM_TYPE = 0x40,
  RITEM_ACTIVE = 0x80,
};

struct IReportExchangeAdvanced : IUnknown {
  // S_FALSE when there are no items.
  virtual HRESULT GetCount(ULONG *count) = 0;
  // QV_S_INVALIDINDEX past the end.
  virtual HRESULT GetItem(ULONG index, REPORT_ITEM *item) = 0;
  virtual HRESULT FindItem(const GUID *plugIn, const WCHAR *id, REPORT_ITEM *item) = 0;
};

// What IReportSummary::GetInfo fills for one identifier; flags say which fields are set.
struct SUMMARY_ENTRY {
  uint32_t size;  // at least 52; the listed counts need 64
  uint32_t flags;
  const WCHAR *name;
  const WCHAR *text;
  uint32_t count;
  uint32_t count2;  // the count again
  uint32_t koCount;
  int32_t errorPoints;
  int32_t warningPoints;
  int32_t weight;
  int32_t type;
  uint32_t listedErrors;
  uint32_t listedWarnings;
};
static_assert(sizeof(SUMMARY_ENTRY) == 64);
static_assert(offsetof(SUMMARY_ENTRY, count) == 24);
static_assert(offsetof(SUMMARY_ENTRY, type) == 48);
static_assert(offsetof(SUMMARY_ENTRY, listedErrors) == 52);
enum : uint32_t {
  SUMMARY_SIZE_MIN = 52,
  SUMMARY_SIZE_LISTED = 64,
  SENTRY_ACTIVE = 0x02,
  SENTRY_COUNT = 0x04,
  SENTRY_COUNT2 = 0x08,
  SENTRY_KOCOUNT = 0x10,
  SENTRY_ERRORPOINTS = 0x20,
  SENTRY_WARNINGPOINTS = 0x40,
  SENTRY_NAME = 0x80,
  SENTRY_TEXT = 0x100,
  SENTRY_WEIGHT = 0x200,
  SENTRY_TYPE = 0x400,
  SENTRY_LISTEDERRORS = 0x800,
  SENTRY_LISTEDWARNINGS = 0x1000,
};

struct IReportSummary : IUnknown {
  // callback: an object answering IReportSummaryCallback, or null; errorList answers
  // IErrorListReport, plugIns IEnumProcessSegments.
  virtual HRESULT Build(IUnknown *callback, IUnknown *errorList, IUnknown *plugIns) = 0;
  // S_OK when the count is non-zero, S_FALSE when it is 0.
  virtual HRESULT Count(const WCHAR *id, ULONG *count) = 0;
  virtual HRESULT GetEntry(const WCHAR *id, ULONG index, GUID *clsid, const WCHAR **childId) = 0;
  virtual HRESULT GetInfo(DWORD reserved, const WCHAR *id, SUMMARY_ENTRY *entry) = 0;
};
struct IReportSummaryInfo : IUnknown {
  // what 0: size 0; what 1: the finding's type as a 32-bit value.
  virtual HRESULT ClassifyRow(IUnknown *callback, const ERROR_INFO *info, int what, void *value, ULONG *size) = 0;
};
struct IReportSummaryCallback : IUnknown {
  virtual HRESULT ClassifyItem(const GUID *plugIn, const WCHAR *id, REPORT_ITEM *item) = 0;
  virtual HRESULT MapState(LONG state, LONG *mapped) = 0;
  virtual HRESULT GetStateShown(LONG state, LONG *shown) = 0;
};
