// The document of the XML report: the state filter over the error list, the groups of
// findings (errors and warnings of a quality item, the two "without" groups) with their
// figures, the run context CReportParam and the writing of the whole document.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include <interfaces/errorlist.h>
#include <interfaces/report.h>
#include <win32/kernel.h>
#include "items.h"
#include "objects/unk.h"
#include "reports/summarynode.h"
#include "writer.h"

// The error list seen through a state mask: bit n lets findings of state n through;
// GetError answers S_FALSE (and a record without flags) for the others.
class iEListFiltered : public bUnk, public IErrorListReport {
 public:
  iEListFiltered(IErrorListReport *list, DWORD mask);
  ~iEListFiltered() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT BeginFile(const WCHAR *s, const WCHAR *t, IUnknown *f) override { return list->BeginFile(s, t, f); }
  HRESULT GetSourceFile(WCHAR *b, ULONG *n) override { return list->GetSourceFile(b, n); }
  HRESULT GetTargetFile(WCHAR *b, ULONG *n) override { return list->GetTargetFile(b, n); }
  HRESULT GetImportFilter(IUnknown **f) override { return list->GetImportFilter(f); }
  HRESULT AddError(const ERROR_INFO *i) override { return list->AddError(i); }
  HRESULT Reserved() override { return list->Reserved(); }
  HRESULT AddReplacement(const REPLACEMENT *r) override { return list->AddReplacement(r); }
  HRESULT FindReplacement(REPLACEMENT *r) override { return list->FindReplacement(r); }
  HRESULT GetErrorCount(ULONG *count) override { return list->GetErrorCount(count); }
  HRESULT GetError(ULONG index, ERROR_INFO *info) override;
  HRESULT GetReplacement(ULONG n, REPLACEMENT *r) override { return list->GetReplacement(n, r); }
  HRESULT GetSourceFileName(ULONG i, WCHAR *b, ULONG *n) override { return list->GetSourceFileName(i, b, n); }
  HRESULT GetTargetFileName(ULONG i, WCHAR *b, ULONG *n) override { return list->GetTargetFileName(i, b, n); }
  HRESULT GetSourceSegment(ULONG i, IMalloc *a, WCHAR **t) override { return list->GetSourceSegment(i, a, t); }
  HRESULT GetTargetSegment(ULONG i, IMalloc *a, WCHAR **t) override { return list->GetTargetSegment(i, a, t); }
  HRESULT QueryExtension(REFIID riid, void **ppv) override { return list->QueryExtension(riid, ppv); }
  HRESULT GetSegmentTotal(ULONG *count) override { return list->GetSegmentTotal(count); }
  HRESULT GetWordCount(ULONG *count, LONG kind) override { return list->GetWordCount(count, kind); }
  HRESULT SetWordCount(ULONG count, LONG kind) override { return list->SetWordCount(count, kind); }
  HRESULT GetFileLanguages(ULONG i, LCID *s, LCID *t) override { return list->GetFileLanguages(i, s, t); }
  HRESULT GetState(ULONG i, LONG *state) override { return list->GetState(i, state); }
  HRESULT SetComment(ULONG i, const WCHAR *t) override { return list->SetComment(i, t); }
  HRESULT GetComment(ULONG i, IMalloc *a, WCHAR **t) override { return list->GetComment(i, a, t); }
  DWORD Mask() const { return mask; }

 private:
  IErrorListReport *list;
  DWORD mask;
};

// The state mask of a run from the common settings' Show keys (a key that cannot be read
// counts as on).
DWORD ReportStateMask(IReportExchange *settings);

// Which findings belong to a group.
class vGroupFilter {
 public:
  virtual ~vGroupFilter() = default;
  virtual DWORD GetRequiredFields() = 0;
  virtual bool AcceptFinding(const ERROR_INFO &info) = 0;
  virtual bool AcceptType(LONG type) = 0;
  virtual const WCHAR *GetName() = 0;
};

// The errors (type 2) or warnings (type 1) of one quality item: findings whose error id is
// one of the item's sub-items of that type (or that carry no id).
class CGroupByType : public vGroupFilter {
 public:
  CGroupByType(IReportSummary *summary, const WCHAR *item, const WCHAR *name, LONG type);
  DWORD GetRequiredFields() override { return ERRINFO_ERRORID | ERRINFO_STATE; }
  bool AcceptFinding(const ERROR_INFO &info) override;
  bool AcceptType(LONG type) override { return type == wanted; }
  const WCHAR *GetName() override { return name.c_str(); }

 private:
  std::vector<std::u16string> ids;  // sorted by code unit
  std::u16string name;
  LONG wanted;
};
class CGroupErrors : public CGroupByType {
 public:
  CGroupErrors(IReportSummary *summary, const WCHAR *item, const WCHAR *name)
      : CGroupByType(summary, item, name, 2) {}
};
class CGroupWarnings : public CGroupByType {
 public:
  CGroupWarnings(IReportSummary *summary, const WCHAR *item, const WCHAR *name)
      : CGroupByType(summary, item, name, 1) {}
};
class CGroupWithoutXU : public vGroupFilter {
 public:
  DWORD GetRequiredFields() override { return ERRINFO_STATE; }
  bool AcceptFinding(const ERROR_INFO &) override { return true; }
  bool AcceptType(LONG) override { return true; }
  const WCHAR *GetName() override { return u"without-xu"; }
};
class CGroupWithoutXUand100 : public CGroupWithoutXU {
 public:
  DWORD GetRequiredFields() override { return ERRINFO_STATE | ERRINFO_EXTERNALMATCH; }
  const WCHAR *GetName() override { return u"without-xu-and-100"; }
};

// The rows of one group, in error-list order, with the group's figures.
class CReportGroup {
 public:
  CReportGroup(IErrorListReport *list, IReportSummary *summary, IReportSummaryCallback *callback,
               vGroupFilter *filter);
  ~CReportGroup();
  CReportGroup(const CReportGroup &) = delete;
  CReportGroup &operator=(const CReportGroup &) = delete;
  UINT Count() const { return static_cast<UINT>(rows.size()); }
  bool GetRow(UINT index, ULONG *row) const;
  const WCHAR *GetName() const { return name.c_str(); }
  LONG GetWeightedSum(IReportExchangeAdvanced *items);
  double GetErrorRate(IReportExchangeAdvanced *items, ULONG words);
  LONG GetKOCount(IReportExchangeAdvanced *items);
  // The delta group of the index-th row; the groups are built on the first call.
  CDeltaGroups *GetDeltaGroup(UINT index);

 private:
  IErrorListReport *list;
  IReportSummary *summary;
  IReportSummaryCallback *callback;
  std::vector<ULONG> rows;
  std::u16string name;
  LONG weightedSum = 0, koCount = 0;
  DWORD cached = 0;
  CDeltaGroupsArray deltas;
};

// What a run needs from outside: the clock, a new GUID, language names and the module's
// file version.
class CXmlEnvironment {
 public:
  virtual ~CXmlEnvironment() = default;
  virtual void Now(SYSTEMTIME *time);
  virtual HRESULT NewGuid(GUID *guid);
  // The name of a language in the interface language; empty when none.
  virtual std::u16string LanguageName(LCID language);
  // The FileVersion string of the module's version resource.
  virtual std::u16string FileVersion(HMODULE module);
};

// Report flags of a run.
enum : DWORD { RF_LUMORA = 0x1, RF_SHOWINACTIVE = 0x100, RF_WORDCOUNT = 0x200 };

// The context of one document.
class CReportParam : public vXMLWriteProps {
 public:
  CReportParam(IReportExchange *settings, IReportExchangeAdvanced *advanced, IReportSummary *summary,
               IReportSummaryCallback *callback, IErrorListReport *list, CXmlEnvironment *environment,
               HMODULE module = nullptr);
  ~CReportParam() override;
  CReportParam(const CReportParam &) = delete;
  CReportParam &operator=(const CReportParam &) = delete;
  const WCHAR *GetIndent() override { return u"  "; }
  const WCHAR *GetNewLine() override { return u"\r\n"; }

  HRESULT Prepare();
  UINT GetQualityItemCount() const { return static_cast<UINT>(qualityIds.size()); }
  const WCHAR *GetQualityItemId(UINT i) const { return qualityIds[i].c_str(); }
  SummaryNode &GetTopEntry() { return *top; }
  std::u16string GetVerdict(double rate, LONG koCount) const;
  // Writes the whole document; the output's result.
  HRESULT Write(CXmlOut &out, bool byteOrderMark, bool declaration);

  DWORD flags = 0xFFFFFFFF;
  std::u16string styleSheet, projectName, configFile;
  double levelGood = 0, levelAccept = 0;

 private:
  void WriteHeader(CXmlOut &out, int depth);
  void WriteQuality(CXmlOut &out, int depth);
  void WriteQualityItem(CXmlOut &out, int depth, const WCHAR *id);
  void WriteSubItem(CXmlOut &out, int depth, const WCHAR *id);
  void WriteMatchZeros(CXmlOut &out, int depth);
  void WriteResults(CXmlOut &out, int depth);
  void WriteResultItem(CXmlOut &out, int depth, const WCHAR *name, const std::u16string &value);
  void WriteFigures(CXmlOut &out, int depth, LONG sum, double rate, LONG koCount);
  void WriteWithout(CXmlOut &out, int depth, const WCHAR *element, const WCHAR *name, vGroupFilter &filter);
  void WriteFindings(CXmlOut &out, int depth, bool errors);
  void WriteItem(CXmlOut &out, int depth, CReportGroup &group, UINT index, bool error);
  std::u16string Level(double level) const;
  std::u16string Number(long long value) const;

  IReportExchange *settings;
  IReportExchangeAdvanced *advanced;
  IReportSummary *summary;
  IReportSummaryCallback *callback;
  IErrorListReport *list;
  CXmlEnvironment *environment;
  HMODULE module;
  SYSTEMTIME now{};
  LCID sourceLanguage = 0, targetLanguage = 0;
  ULONG words = 0;
  std::u16string sourceName, targetName;
  std::vector<std::u16string> files;
  std::vector<std::u16string> qualityIds;
  std::unique_ptr<SummaryNode> top;
  bool showChanges = false;
  std::unique_ptr<CChangeSource> changes;
};
