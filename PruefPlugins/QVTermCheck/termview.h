// CTermViewConfig: one term book's choice of term properties for the term information
// view (options and the chosen category/name pairs) and its storage. The dialog that
// edits it comes with the view.
#pragma once
#include <interfaces/xmldom.h>
#include <win32/types.h>
#include "objects/arr.h"

class CTermViewConfig {
 public:
  enum : DWORD { kNoReminder = 1 };  // "Do not remind unused categories"
  struct PAIR {
    int32_t category, name, value;  // offsets into the text buffer; the value
  };

  CTermViewConfig() = default;
  CTermViewConfig(const CTermViewConfig &other) { Assign(other); }
  CTermViewConfig &operator=(const CTermViewConfig &) = delete;
  void Assign(const CTermViewConfig &other);

  void Clear();
  void AddPair(const WCHAR *category, const WCHAR *name, LONG value = 0);
  UINT PairCount() const { return pairs.Count(); }
  const WCHAR *Category(UINT i) const { return texts.Items() + pairs[i].category; }
  const WCHAR *Name(UINT i) const { return texts.Items() + pairs[i].name; }
  // The names of all chosen pairs of the category; their number.
  UINT NamesOf(const WCHAR *category, tArr<const WCHAR *> &names) const;

  // "options" (a number) and "pairs" with one "p" per pair (attributes "c" and "n").
  HRESULT Save(IQVXmlDocument *document, IQVXmlNode *node) const;
  void Load(IQVXmlNode *node);

  DWORD options = 0;

 private:
  int32_t Put(const WCHAR *text);
  tArr<WCHAR> texts;
  tArr<PAIR> pairs;
};
