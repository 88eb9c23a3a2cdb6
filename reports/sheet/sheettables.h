// The six tables of an Excel report run, filled from the error list, the check plug-ins,
// the report settings and, when there is one, the report summary.
#pragma once
#include <interfaces/errorlist.h>
#include <interfaces/plugin.h>
#include <interfaces/report.h>
#include "tables.h"

class CSheetTables {
 public:
  // The report-table column of each field; -1 while absent.
  struct COLUMN_INDEX {
    int fileName = -1, segment = -1, errorName = -1, message = -1, errorValue = -1, source = -1, target = -1,
        comment = -1, status = -1, category = -1;
  };

  CSheetTables() = default;
  CSheetTables(const CSheetTables &) = delete;
  CSheetTables &operator=(const CSheetTables &) = delete;

  // Fills every table; false without an error list. settings: the run's copy of the
  // report settings; summary may be null.
  bool BuildTables(IReportExchange *settings, IErrorListReport *list, IEnumProcessSegments *plugIns,
                   IReportSummary *summary);
  void DefineReportColumns(IReportExchange *settings);
  void AddErrorRow(IErrorListReport *list, ULONG listIndex, const ERROR_INFO &info, LONG state);
  void Clear();

  const COLUMN_INDEX &Columns() const { return columns; }
  CErrorSummary &Counters() { return counters; }

  CReportTable checks, report, status, quality, summary;
  CGroupTable groups;

 private:
  void FillStatus(IReportSummary *summary);
  void FillFigures(IReportExchange *settings, IErrorListReport *list, IReportSummary *summary);

  CErrorSummary counters;
  COLUMN_INDEX columns;
};
