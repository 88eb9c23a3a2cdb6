// Writing an Excel report run's tables into a new workbook through the spreadsheet
// application's automation objects, and saving it under the output path.
#pragma once
#include <interfaces/errorlist.h>
#include <interfaces/progress.h>
#include <interfaces/report.h>
#include <win32/oleauto.h>
#include "sheettables.h"

// Whether "Excel.Application" can be created: tried once per process (the application is
// started and told to quit), the answer kept in a process-wide state word.
bool IsExcelInstalled();
// Forgets the kept answer, so that the next call tries again (for tests).
void ForgetExcelCheck();

class CSheetWriter {
 public:
  CSheetWriter(CSheetTables &tables, IReportExchange *settings) : tables(tables), settings(settings) {}

  // Creates "Excel.Application", writes the sheets, saves to outputPath and quits. E_FAIL
  // when the application cannot be created or a step throws; else the answer of the
  // save (a failed save is not hidden behind the answer of "Quit").
  HRESULT WriteWorkbook(IErrorListReport *list, IProgress *progress, const WCHAR *outputPath, bool changesSheet);

  // The steps on an application object the caller holds.
  HRESULT PrepareWorkbook(bool changesSheet);
  void WriteEvaluationSheet(IErrorListReport *list);
  void WriteErrorSheet(IProgress *progress);
  void WriteChangesSheet();
  HRESULT SaveWorkbook(const WCHAR *outputPath);
  void SetApplication(IDispatch *application) { app = application; }

 private:
  struct SHEET_POS {
    int firstColumn = 1, lastColumn = 5, firstRow = 1, row = 1;
  };
  void NewSheet();
  IDispatch *Cell(int row, int column);                               // with a reference
  IDispatch *Range(int row1, int column1, int row2, int column2);     // with a reference
  void SetValue(int row, int column, const WCHAR *text);
  void SetFont(IDispatch *object, int size, bool bold);
  void SetCellFont(int row, int column, int size, bool bold);
  void SetRangeFont(int row1, int column1, int row2, int column2, int size, bool bold);
  void Title(const WCHAR *text);
  void Band();
  void Fit(int columnA, int columnB, int rowA, int rowB);
  void TextFormat();
  void Footer();
  void SelectSheet(int k);
  void ProjectInformation(IErrorListReport *list);
  void QualityBlock();
  void SummaryBlock();
  void CheckCounts();
  void StatusBlock();
  void ErrorList(IProgress *progress);
  void TableRows(const CReportTable &table, int firstSheetColumn);

  CSheetTables &tables;
  IReportExchange *settings;
  IDispatch *app = nullptr;  // not counted: held by WriteWorkbook
  SHEET_POS pos;
};
