// CErrorFileTable: the error list's table of documents. Every path gets a small index,
// a few named text values per document ("slcid", "tlcid"), a count of the findings and
// corrections that refer to it, and a sorted order for quick look-ups by path.
#pragma once
#include <string>
#include <vector>
#include <win32/com.h>
#include "objects/strpool.h"

struct IQVXmlDocument;
struct IQVXmlNode;

// The text of a path relative to a base folder ("..\" steps, then the rest), false when
// the two share no folder below the drive or root. Separators are '\' or '/'; the steps
// are written with the path's own.
bool RelativePath(const WCHAR *base, const WCHAR *path, std::u16string &out);
// A saved text against the base folder: full paths ("C:\...", "\\server", "/...") stand
// as they are; leading "..\" and ".\" steps (either separator) are applied to the base.
void ResolvePath(const WCHAR *base, const WCHAR *text, std::u16string &out);

class CErrorFileTable {
 public:
  static constexpr DWORD kNone = 0xFFFFFFFF;
  static constexpr DWORD kGrowStep = 256;

  CErrorFileTable() = default;
  CErrorFileTable(const CErrorFileTable &) = delete;
  CErrorFileTable &operator=(const CErrorFileTable &) = delete;

  DWORD Count() const { return count; }
  DWORD Capacity() const { return static_cast<DWORD>(counts.size()); }
  bool IsModified() const { return modified; }
  DWORD ColumnCount() const { return static_cast<DWORD>(names.size()); }
  DWORD RefCount(DWORD index) const { return index < count ? counts[index] : 0; }

  // The path of a document; the empty text at or beyond the count.
  const WCHAR *GetPath(DWORD index) const;
  // Exact comparison; kNone when absent.
  DWORD FindPath(const WCHAR *path) const;
  // Present: its count rises; absent: added with count 1.
  DWORD AddPath(const WCHAR *path);
  // Puts a path at a document index (reading a saved list into an empty table).
  DWORD PlaceAt(const WCHAR *path, DWORD index);
  DWORD RenamePath(DWORD index, const WCHAR *path);
  // The empty text for an index out of range or a column that does not exist.
  const WCHAR *GetValue(DWORD index, const WCHAR *name) const;
  // kNone for an index out of range.
  DWORD SetValue(DWORD index, const WCHAR *name, const WCHAR *value);
  void ResetCounts();
  // Drops the documents whose count is 0; the others are renumbered in their order.
  void Compact();
  void ClearFiles();
  // The "File" elements of the saved list; paths relative to the base folder where they
  // can be (an existing folder), else in full. E_FAIL when a document's element, its
  // number or its path could not be written.
  HRESULT SaveFiles(IQVXmlDocument *document, IQVXmlNode *element, const WCHAR *baseFolder);
  // Indexes beyond the number of "File" elements present are skipped.
  void LoadFiles(IQVXmlNode *element, const WCHAR *baseFolder);

 private:
  void Grow(DWORD documents);
  void RebuildOrder();
  // Position in the sorted order where the path is or would go; found tells which.
  DWORD Bisect(const WCHAR *path, bool &found) const;
  DWORD BisectName(const WCHAR *name, bool &found) const;
  static const WCHAR *Empty();

  DWORD count = 0;
  std::vector<std::vector<const WCHAR *>> columns;  // 0: paths; k + 1: values of names[k]
  std::vector<const WCHAR *> names;
  std::vector<DWORD> order;
  std::vector<DWORD> counts;
  tStrPool<WCHAR> store;
  bool modified = false;
};
