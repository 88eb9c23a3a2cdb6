// Pattern rows: the row record with its row flags and side flags, the row table that a
// pattern-check plug-in owns (rows and a string pool holding their texts) and the edit
// row through which a page edits one row at a time.
#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <interfaces/xmldom.h>
#include "objects/arr.h"
#include "objects/strpool.h"

// Row flags.
enum : DWORD {
  REXROW_CONTENT = 0x1,        // paired matches must have the same content
  REXROW_EXCLUDE = 0x2,        // the exclude characters are tolerated in that comparison
  REXROW_CONTENT_CASE = 0x4,   // the content comparison is case-sensitive
  REXROW_DIRECTION = 0x70,     // error condition
  REXDIR_SOURCE = 0x00,        // source exists but target not found
  REXDIR_TARGET = 0x10,        // target exists but source not found
  REXDIR_EITHER = 0x20,        // not found in source or target
  REXDIR_NONE = 0x30,          // not found in source and target
  REXDIR_BOTH = 0x40,          // found in source and target
  REXROW_MATCHTYPE = 0x700,
  REXMATCH_PAIRING = 0x000,
  REXMATCH_SINGLE = 0x100,
  REXMATCH_NOMATCH = 0x200,
  REXMATCH_IGNORE = 0x300,
};

// Side flags (the same bits for the source and the target expression).
enum : DWORD {
  REXSIDE_REGEX = 0x1,
  REXSIDE_CASE = 0x2,
  REXSIDE_WORDS = 0x4,
  REXSIDE_PREFIX = 0x8,
  REXSIDE_SUFFIX = 0x10,
};

// Option word of a pattern-check plug-in.
enum : DWORD {
  REXOPT_SHOWFOUND = 0x1,
  REXOPT_VALUE_MATCH = 0x2,
  REXOPT_REMOVE_UT = 0x4,
  REXOPT_NAME_MESSAGE = 0x8,
  REXOPT_DEFAULT = REXOPT_VALUE_MATCH | REXOPT_REMOVE_UT,
};

// One row. The texts of a row held in a table point into the table's pool; never null.
struct _EXPRESSION_DATA {
  const WCHAR *src;
  const WCHAR *dst;
  const WCHAR *name;
  const WCHAR *exclude;
  DWORD flag;
  DWORD srcflg;
  DWORD dstflg;
};

// n rows become default rows: empty texts, flag 0, both sides regular expressions.
void ResetRow(_EXPRESSION_DATA *rows, UINT n = 1);
void CopyRow(_EXPRESSION_DATA *to, const _EXPRESSION_DATA *from);
// A row flag word of a table without a version: bits 0x40 and 0x80 move to 0x100 and 0x200.
DWORD ConvertVersion0Flags(DWORD flag);

class CExpressionEdit;

// A row filter of a plug-in's page.
class vExDataFilter {
 public:
  virtual ~vExDataFilter() = default;
  virtual BOOL AcceptRow(const _EXPRESSION_DATA &row, void *argument) = 0;
  virtual void Adjust(_EXPRESSION_DATA &row) = 0;
  virtual BOOL Accept(DWORD rowFlags, DWORD sourceFlags, DWORD targetFlags) = 0;
};

// The table's changes (page, settings, files) and the run's copy of its rows (check
// worker) are serialised by the table's lock; reading a row in place is for the thread that
// changes the table.
class CExpressionData {
 public:
  CExpressionData();
  ~CExpressionData();
  CExpressionData(const CExpressionData &) = delete;
  CExpressionData &operator=(const CExpressionData &) = delete;

  UINT Count() const { return count; }
  UINT Capacity() const { return rows.Count(); }
  const _EXPRESSION_DATA &Row(UINT i) const { return rows[i]; }
  _EXPRESSION_DATA &Row(UINT i) { return rows[i]; }
  tStrPool<WCHAR> &Pool() { return pool; }

  void Reserve(UINT n);
  void Clear();
  UINT AddRow(const CExpressionEdit &edit);
  UINT UpdateRow(UINT i, const CExpressionEdit &edit);
  UINT GetRow(UINT i, CExpressionEdit &edit) const;
  int DeleteRow(UINT i);
  int FindRow(const WCHAR *source, const WCHAR *target) const;
  UINT FilterRows(vExDataFilter &filter, void *argument = nullptr);
  void SetColumns(const UINT *ids, UINT n);
  UINT ColumnCount() const { return columns.Count(); }
  UINT ColumnId(UINT position) const { return position < columns.Count() ? columns[position] : ~0u; }
  DWORD SourceFlagsUnion(DWORD mask) const;
  DWORD TargetFlagsUnion(DWORD mask) const;

  // The text of a column id for row i ("" past the rows or for other ids) and a column's title.
  const WCHAR *CellText(UINT id, UINT row) const;
  static const WCHAR *ColumnTitle(UINT id);

  // The rows below the table node replace the rows; on a malformed table the rows stay as
  // they were, E_FAIL and the reason (when asked for). SaveXml rewrites the node.
  HRESULT LoadXml(IQVXmlDocument *document, IQVXmlNode *node, std::u16string *reason = nullptr);
  HRESULT SaveXml(IQVXmlDocument *document, IQVXmlNode *node) const;

  // Takes the collected rows (their texts already in this table's pool).
  void TakeRows(const _EXPRESSION_DATA *taken, UINT n);
  // Sets row i's source (0), target (1) or name (2) to a pooled copy of the text; false
  // for another field or past the rows.
  bool SetRowText(UINT i, UINT field, const WCHAR *text);
  // Calls `visit` for every row under the table's lock (the run's copy).
  void VisitRows(const std::function<void(const _EXPRESSION_DATA &)> &visit) const;

 private:
  void ReserveLocked(UINT n);
  void ClearLocked();
  mutable std::recursive_mutex lock;
  tArr<_EXPRESSION_DATA> rows;
  UINT count = 0;
  tArr<UINT> columns;
  tStrPool<WCHAR> pool;
};

class CExpressionEdit {
 public:
  CExpressionEdit() { Reset(); }
  CExpressionEdit(const CExpressionEdit &) = delete;
  CExpressionEdit &operator=(const CExpressionEdit &) = delete;

  const _EXPRESSION_DATA &Data() const { return row; }
  void Reset();
  void LoadRow(const _EXPRESSION_DATA &from);
  void StoreRow(_EXPRESSION_DATA &to, tStrPool<WCHAR> &pool) const;
  int SetSource(const WCHAR *text) { return SetText(source, text, row.src); }
  int SetTarget(const WCHAR *text) { return SetText(target, text, row.dst); }
  int SetName(const WCHAR *text) { return SetText(name, text, row.name); }
  int SetExclude(const WCHAR *text) { return SetText(exclude, text, row.exclude); }
  int SetFlag(DWORD value);
  void SetSourceFlags(DWORD value) { row.srcflg = value; }
  void SetTargetFlags(DWORD value) { row.dstflg = value; }
  const WCHAR *GetSource(std::u16string &out) const { return (out = source).c_str(); }
  const WCHAR *GetTarget(std::u16string &out) const { return (out = target).c_str(); }
  void ApplyFilter(vExDataFilter &filter, void *argument);

  // ".regex" check files: side 0 source, 1 target, any other both (loading). 1.
  int LoadRegexFile(const WCHAR *file, int side);
  int SaveRegexFile(const WCHAR *file, int side) const;

 private:
  static int SetText(std::u16string &buffer, const WCHAR *text, const WCHAR *&pointer);
  void Repoint();

  std::u16string source, target, name, exclude;
  _EXPRESSION_DATA row{};
};
