// DocumentTable: what the documents table shows of each entry (columns by user mode, row
// texts, cell flags, partners as children), and the active check box that carries over
// between a source and its partners. The page hands it to the tree-list view.
#pragma once
#include <string>
#include <vector>
#include <win32/com.h>
#include "project/documents.h"

class DocumentTable {
 public:
  enum Kind : int { kNumber, kIcon, kFiles, kSource, kTarget, kFormat, kSize, kFolder };
  enum : int { kMissingIcon = 0, kDocumentIcon = 1 };
  // The context menu's filter candidates: at most this many are acted on.
  enum : UINT { kFirstCandidateCommand = 1023, kLastCandidateCommand = 1100 };

  explicit DocumentTable(const ProjectDocuments &documents) : documents(documents) { SetupColumns(0); }

  // Five columns for user mode 0, all eight otherwise.
  void SetupColumns(int userMode);
  int ColumnCount() const { return static_cast<int>(layout.size()); }
  int RowCount() const { return static_cast<int>(rows.size()); }
  // The display position of a kind, -1 when absent.
  int FindColumn(int kind) const;

  // A row at the entry's position: file name and format, icon as given (kMissingIcon
  // until the file's program icon is known); then its texts.
  void AddRow(UINT position, const std::u16string &path, const std::u16string &title, int icon,
              const std::u16string &sourceName, const std::u16string &targetName);
  // Name and folder from the path (either separator), size of the file or "File not found"
  // with the missing icon, the language names and the format.
  void SetRowTexts(UINT row, const std::u16string &path, const std::u16string &title,
                   const std::u16string &sourceName, const std::u16string &targetName);
  void ClearRows() { rows.clear(); }
  int Icon(UINT row) const { return row < rows.size() ? rows[row].icon : kMissingIcon; }

  // ---- the view's data, columns by display position, rows by entry number ----
  HRESULT GetColumnTitle(unsigned column, const WCHAR **text) const;
  HRESULT GetText(unsigned column, unsigned row, const WCHAR **text);
  HRESULT GetItemInfo(unsigned column, unsigned row, int *flags) const;
  HRESULT GetParent(unsigned row, unsigned *parent) const;
  HRESULT GetTextColor(unsigned column, unsigned row, COLORREF *color) const;

 private:
  struct Row {
    std::u16string name, size, folder, source, target, format;
    int icon = kMissingIcon;
  };
  int KindAt(unsigned column) const { return column < layout.size() ? layout[column] : -1; }

  const ProjectDocuments &documents;
  std::vector<int> layout;
  std::vector<Row> rows;
  std::u16string number;  // the text of the last row number handed out
};

// The check box of a row: flips its active bit and carries it to its partners, or, for a
// partner, makes the source active while any of its partners is. The rows whose bit changed.
std::vector<UINT> ToggleActive(ProjectDocuments &documents, UINT row);

// The folder of a document that "Folder..." may open: the text before the path's last
// separator, only when that is an existing folder (never a file or a program).
bool OpenableDocumentFolder(const std::u16string &path, std::u16string &folder);
