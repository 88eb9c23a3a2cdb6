// The TBX walkers over whole documents: the term-table builder CWalkBuildArray, the combo-box
// filler CWalkFillList and the entry finder CWalkFindTermNodes.
#pragma once
#include <string>
#include <utility>
#include <vector>
#include <win32/controls.h>
#include <win32/user.h>
#include "datatable.h"
#include "walk.h"

// The term being read: its entry, language, text and descriptive fields.
struct TBX_TERM_RECORD {
  static constexpr int kMaxExtras = 8;
  const WCHAR *entry = nullptr;     // pooled in the result table
  const WCHAR *language = nullptr;  // pooled in the result table
  const WCHAR *term = nullptr;      // pooled in the result table
  DWORD flags = 0;                  // 1: the langSet's language is neither source nor target
  int extras = 0;
  const WCHAR *extraNames[kMaxExtras] = {};
  const WCHAR *extraValues[kMaxExtras] = {};
};

class CWalkBuildArray : public bWalkTBX {
 public:
  // Null texts count as empty. Mode 1 is added when a field type is given or mode 8 asked;
  // otherwise 8 is removed.
  CWalkBuildArray(DWORD mode, const WCHAR *sourceLanguage, const WCHAR *sourceFieldType, const WCHAR *targetLanguage,
                  const WCHAR *targetFieldType);
  ~CWalkBuildArray() override;

  HRESULT OnEnter(IQVXmlNode *node, DWORD state) override;
  HRESULT OnLeave(DWORD state) override;

  // The cells one term brings to each row it takes part in: (column, text), pooled in the result.
  using TermCells = std::vector<std::pair<const WCHAR *, const WCHAR *>>;

  virtual bool AcceptTerm(const WCHAR *language);
  // Whether the terms of an entry with terms of only one language become rows of their own.
  virtual bool MergeAtEntryEnd(int acceptedLanguages, int combinations);
  virtual void MergeEntry();
  // Cells of the term being written that follow its text and fields.
  virtual void AddTermColumns(const WCHAR *language, TermCells &cells);
  virtual bool IsSelectedExtra(const TBX_TERM_RECORD &record, const std::u16string &fieldType);

  // The result table with one more reference, and the languages met (sorted, pooled in it).
  HRESULT GetResult(iDataTable **table, std::vector<const WCHAR *> *languages);

  const std::u16string &SourceLanguage() const { return sourceLanguage; }
  const std::u16string &TargetLanguage() const { return targetLanguage; }

 protected:
  // Each term of the rows' language (that of the entry's first accepted langSet) pairs with
  // each term of the other language, whichever langSets of the entry hold them.
  void WriteTerm();
  // The rows of the pairs given to the result.
  void MergeRows(const TermCells *term, bool termFirst, const std::vector<TermCells> &partners);
  void AddExtra(const std::u16string &type, const std::u16string &text);
  void ResetEntry();

  TBX_TERM_RECORD record;
  std::u16string sourceLanguage, sourceFieldType, targetLanguage, targetFieldType;
  std::vector<const WCHAR *> languages;  // sorted by code units
  // The entry being read: the languages of its accepted langSets (acceptedLanguages of them),
  // the terms written (combinations), and the terms of the rows' language (rowsInEntry) and
  // of the other one.
  const WCHAR *rowLanguage = nullptr;
  std::vector<const WCHAR *> entryLanguages;
  std::vector<TermCells> rowTerms, pairedTerms;
  int acceptedLanguages = 0, combinations = 0, rowsInEntry = 0;
  iDataTable *entryTable = nullptr;
  iDataTable *result;
  std::u16string scratch, scratchType;
};

// Lists every term of one language from the entries walked (state 7) in a combo box.
class CFillCB {};
class CWalkFillList : public bWalkTBX, public CFillCB {
 public:
  CWalkFillList(HWND combo, const WCHAR *language, const WCHAR *selection);
  ~CWalkFillList() override;
  HRESULT OnEnter(IQVXmlNode *node, DWORD state) override;

 private:
  HWND combo;
  std::u16string language, selection;
};

// Collects the termEntry nodes holding the source term (source language) or the target
// term (target language), each once, referenced for the caller.
class CWalkFindTermNodes : public bWalkTBX {
 public:
  CWalkFindTermNodes(std::vector<IQVXmlNode *> *nodes, ULONG *count, const WCHAR *sourceLanguage,
                     const WCHAR *sourceTerm, const WCHAR *targetLanguage, const WCHAR *targetTerm);
  ~CWalkFindTermNodes() override;
  HRESULT OnEnter(IQVXmlNode *node, DWORD state) override;
  HRESULT OnLeave(DWORD state) override;

 private:
  std::vector<IQVXmlNode *> *nodes;
  ULONG *count;
  IQVXmlNode *entry = nullptr;
  int side = 0;
  std::u16string sourceLanguage, sourceTerm, targetLanguage, targetTerm;
};
