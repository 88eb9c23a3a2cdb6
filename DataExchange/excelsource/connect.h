// The Excel source's connections: CConnectXLS (the workbook path with "ss", "sr" and "nr")
// and CXlsCommandData (the loaded connection with the source's column choice).
#pragma once
#include <string>
#include "csv/connecturi.h"

// A connection text names a workbook: its extension is "xls" or "xlsx" (A to Z in any case).
bool IsWorkbookName(const WCHAR *path);

class CConnectXLS : public CConnectURI {
 public:
  CConnectXLS() : CConnectURI(u',') {}
  // The parts of another connection (main text and parts).
  explicit CConnectXLS(CConnectURI &other) : CConnectURI(u',') { Copy(other); }

  // "ss": the sheet's index among the workbook's sheets (0 when absent).
  int GetSheet() const { return GetNumber(u"ss", 0); }
  bool SetSheet(int n) { return SetNumber(u"ss", n); }
  // "sr": the table rows before the first record (0 when absent).
  int GetFirstRow() const { return GetNumber(u"sr", 0); }
  bool SetFirstRow(int n) { return SetNumber(u"sr", n); }
  // "nr": the header row (-1 when absent).
  int GetHeaderRow() const { return GetNumber(u"nr", -1); }
  bool SetHeaderRow(int n) { return SetNumber(u"nr", n); }

  // Main texts equal and every part of either holds the same text in the other.
  bool Equals(const CConnectURI &other) const;
  // No main text, no parts.
  void Clear() { Parse(u"", 0); }

 protected:
  // The part read as a decimal number (a leading sign allowed); the default when absent,
  // empty or not a number.
  int GetNumber(const WCHAR *name, int absent) const;
  bool SetNumber(const WCHAR *name, int n);
};

// What the loaded connection asks of its source: the column titles.
class vXlsCommandDataInfo {
 public:
  virtual const WCHAR *GetColumnName(int column) = 0;

 protected:
  ~vXlsCommandDataInfo() = default;
};

class CXlsCommandData : public CConnectXLS {
 public:
  CXlsCommandData() { separator[0] = u';'; }

  LONG value11 = 0;  // source language
  LONG value12 = 0;  // target language

  int SourceColumn() const { return sourceColumn; }
  int TargetColumn() const { return targetColumn; }
  // By index or by name; each empties the side's term text (values 5 and 6).
  void SetSourceColumn(int column);
  void SetTargetColumn(int column);
  void SetSourceColumnName(const WCHAR *name);
  void SetTargetColumnName(const WCHAR *name);
  const std::u16string &SourceColumnName() const { return sourceName; }
  const std::u16string &TargetColumnName() const { return targetName; }
  std::u16string value5, value6;

  // The term separator as a text of at most one character ("" for none).
  const WCHAR *Separator() const { return separator; }
  // The first character of the text (none for an empty or null text); true when it changed.
  bool SetSeparator(const WCHAR *text);
  // Both column names anew from the two indexes.
  void UpdateColumnNames(vXlsCommandDataInfo *names);

 protected:
  // After Parse and Copy the separator is the first character of "sep" (none when it is
  // missing or empty); before Format and before a Copy reads this connection "sep" gets it.
  void OnParsed() override;
  void OnFormat() override;

 private:
  int sourceColumn = 0, targetColumn = 1;
  std::u16string sourceName, targetName;
  WCHAR separator[2] = {0, 0};
};
