// CTermViewConfig: one term book's choice of term properties for the term information
// view (options and the chosen category/name pairs) and its storage. The dialog that
// edits it comes with the view.
#pragma once
#include <interfaces/exchange.h>
#include <interfaces/xmldom.h>
#include <string>
#include <vector>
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
  ~CTermViewConfig();
  // Options, pairs and texts (not the sources or field names).
  void Assign(const CTermViewConfig &other);

  // What the dialog shows: the data source and its common, source and target property
  // enumerators (each kept with a reference; null for none), and the book's term fields.
  void SetSources(IUnknown *source, IPropertyENUM *common, IPropertyENUM *sourceProperties,
                  IPropertyENUM *targetProperties);
  void SetFieldNames(const WCHAR *sourceField, const WCHAR *targetField);
  IUnknown *Source() const { return source; }
  IPropertyENUM *Properties(int which) const { return properties[which]; }  // 0 common, 1 source, 2 target
  const WCHAR *SourceField() const { return sourceField.Count() ? sourceField.Items() : u""; }
  const WCHAR *TargetField() const { return targetField.Count() ? targetField.Items() : u""; }
  // Runs the choice dialog (300) modally over the owner's top-level window: S_OK after OK
  // (the choices taken), S_FALSE when cancelled.
  HRESULT Run(HWND owner);
  // What the dialog offers: item 0 the option, then each property name of the common,
  // source and target enumerators (in that order) that is not one of the book's own term
  // fields, checked when chosen.
  struct CHOICE {
    std::u16string category, name;
    bool checked;
  };
  std::vector<CHOICE> Choices() const;
  // OK: item 0 sets the option, every other checked item becomes a pair (the old ones go).
  void TakeChoices(const std::vector<CHOICE> &items);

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
  IUnknown *source = nullptr;
  IPropertyENUM *properties[3] = {};
  tArr<WCHAR> sourceField, targetField;
};
