// Test doubles of the HTML report tests: an error list of rows with texts, a summary tree,
// settings, a fixed environment and a memory stream.
#pragma once
#include <map>
#include <string>
#include <vector>
#include <interfaces/comments.h>
#include <interfaces/errorlist.h>
#include <interfaces/language.h>
#include <interfaces/report.h>
#include "../../platform/support/errorlistbase.h"
#include "engine.h"
#include "objects/unk.h"

namespace htest {

struct Row {
  std::u16string type, message, value, source, target, comment;
  std::u16string file = u"/p/doc.ttx";
  LONG state = 1;
  int32_t segment = 0;
  int32_t weight = 100;
  LCID sourceLcid = 0x0407, targetLcid = 0x0409;
};

class CRowList : public bUnk, public qvtest::vRefusingListReport {
 public:
  explicit CRowList(std::vector<Row> rows = {}) : rows(std::move(rows)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT GetErrorCount(ULONG *count) override {
    *count = static_cast<ULONG>(rows.size());
    return S_OK;
  }
  HRESULT GetError(ULONG index, ERROR_INFO *info) override;
  HRESULT GetSourceFileName(ULONG index, WCHAR *buffer, ULONG *length) override;
  HRESULT GetSourceSegment(ULONG index, IMalloc *allocator, WCHAR **text) override;
  HRESULT GetTargetSegment(ULONG index, IMalloc *allocator, WCHAR **text) override;
  HRESULT GetSegmentTotal(ULONG *count) override {
    *count = segments;
    return S_OK;
  }
  HRESULT GetWordCount(ULONG *count, LONG kind) override {
    *count = kind == 1 ? sourceWords : targetWords;
    return S_OK;
  }
  HRESULT GetFileLanguages(ULONG index, LCID *source, LCID *target) override;
  HRESULT GetState(ULONG index, LONG *state) override;
  HRESULT GetComment(ULONG index, IMalloc *allocator, WCHAR **text) override;

  std::vector<Row> rows;
  ULONG segments = 10, sourceWords = 100, targetWords = 110;
};

// A summary tree: each entry by identifier with its children in order.
struct Entry {
  std::u16string name, text;
  uint32_t count = 0;
  int32_t errorPoints = 0, warningPoints = 0, weight = -1;
  uint32_t listedErrors = 0, listedWarnings = 0;
  bool active = true;
  std::vector<std::u16string> children;
  uint32_t koCount = 0;  // given (SENTRY_KOCOUNT) only when not 0
};
class CTreeSummary : public bUnk, public IReportSummary {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Build(IUnknown *, IUnknown *, IUnknown *) override { return S_OK; }
  HRESULT Count(const WCHAR *id, ULONG *count) override;
  HRESULT GetEntry(const WCHAR *id, ULONG index, GUID *clsid, const WCHAR **childId) override;
  HRESULT GetInfo(DWORD, const WCHAR *id, SUMMARY_ENTRY *entry) override;
  std::map<std::u16string, Entry> entries;
};

class CSettings : public bUnk, public IReportExchange {
 public:
  CSettings();
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT GetValue(int key, LONG *value) override;
  HRESULT SetValue(int key, LONG value) override {
    values[key] = value;
    return S_OK;
  }
  HRESULT GetText(int key, WCHAR *buffer, ULONG capacity) override;
  HRESULT SetText(int key, const WCHAR *text) override {
    texts[key] = text;
    return S_OK;
  }
  HRESULT GetWeightId(ULONG, GUID *) override { return E_NOTIMPL; }
  HRESULT GetWeight(REFGUID, LONG *) override { return E_NOTIMPL; }
  HRESULT SetWeight(REFGUID, LONG) override { return E_NOTIMPL; }
  std::map<int, LONG> values;
  std::map<int, std::u16string> texts;
};

// 31 January 2024, 12:05:09 (or as set), locale texts from a table.
class CFixedEnvironment : public CReportEnvironment {
 public:
  void Now(SYSTEMTIME *time) override { *time = now; }
  int LocaleText(LCTYPE type, WCHAR *buffer, int capacity) override;
  int LanguageName(LCID language, WCHAR *buffer, int capacity) override;
  int AppVersion(char *buffer, int capacity) override;
  SYSTEMTIME now{2024, 1, 3, 31, 12, 5, 9, 0};
  std::map<LCTYPE, std::u16string> locale;
};

class CMemoryStream : public bUnk, public ISequentialStream {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Read(void *, ULONG, ULONG *) override { return E_NOTIMPL; }
  HRESULT Write(const void *data, ULONG n, ULONG *written) override;
  std::string bytes;
  size_t limit = std::string::npos;  // writes fail beyond it
};

// The change log of the comments module: earlier targets by segment.
class CChangeLog : public bUnk, public ICommentFiles, public ICommentAutoInsert {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT CloseAll() override { return S_OK; }
  HRESULT IsModified() override { return S_FALSE; }
  HRESULT OpenFile(const WCHAR *, ULONG *file) override {
    if (file) *file = 7;
    return S_OK;
  }
  HRESULT SaveFile(const WCHAR *) override { return S_OK; }
  HRESULT SaveAll() override { return S_OK; }
  HRESULT SaveModified() override { return S_OK; }
  HRESULT Insert(ULONG, PARAM *) override { return E_NOTIMPL; }
  HRESULT InsertFor(const WCHAR *, PARAM *) override { return E_NOTIMPL; }
  HRESULT EnumLast(ULONG file, ULONG segment, ULONG, IMalloc *, void **block, PARAM *param) override;
  std::map<ULONG, std::u16string> earlier;
};

// What an error list asks of its host: the comments service and the language services.
class CListHost : public bUnk {
 public:
  CListHost(IUnknown *comments, IUnknown *languages) : comments(comments), languages(languages) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  IUnknown *comments, *languages;  // not counted
};

// A report request's host object: the list and the plug-in enumeration.
class CRequest : public bUnk {
 public:
  CRequest(IErrorListReport *list, IUnknown *plugIns) : list(list), plugIns(plugIns) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  IErrorListReport *list;  // not counted
  IUnknown *plugIns;
};

// Splits and runs the template over the run; the output.
std::string Run(const std::string &templateText, const HTML_RUN &run, ULONG *processed = nullptr);

// A run over the fakes with the three row lists.
struct World {
  World();
  ~World();
  HTML_RUN Make();
  CRowList *list;
  CTreeSummary *summary;
  CSettings *settings;
  CFixedEnvironment environment;
  tArr<ULONG> rows[3];
  DWORD parts = 3;
};

}  // namespace htest
