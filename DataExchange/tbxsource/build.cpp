// The term-table builder and the two walkers that look for terms in entries.
#include "build.h"

#include <algorithm>
#include <string_view>

namespace {
std::u16string Text(const WCHAR *text) { return text ? std::u16string(text) : std::u16string(); }
// Pooled texts are compared through this, by content and not by pointer. The view does not own the
// text, so it must not outlive it.
std::u16string_view View(const WCHAR *text) { return text ? std::u16string_view(text) : std::u16string_view(); }
}  // namespace

// ---- CWalkBuildArray ----

CWalkBuildArray::CWalkBuildArray(DWORD mode, const WCHAR *sourceLanguage, const WCHAR *sourceFieldType,
                                 const WCHAR *targetLanguage, const WCHAR *targetFieldType)
    : bWalkTBX(mode),
      sourceLanguage(Text(sourceLanguage)),
      sourceFieldType(Text(sourceFieldType)),
      targetLanguage(Text(targetLanguage)),
      targetFieldType(Text(targetFieldType)),
      result(new iDataTable) {
  // Plain mode is the constructor's parameter here and hides the member, so the test sees what the
  // caller asked for while the changes go to this->mode. The field types need this-> for the same
  // reason.
  if (!this->sourceFieldType.empty() || !this->targetFieldType.empty() || (mode & TBX_MODE_CHOSEN))
    this->mode |= TBX_MODE_EXTRAS;
  else
    this->mode &= ~DWORD(TBX_MODE_CHOSEN);
}

CWalkBuildArray::~CWalkBuildArray() {
  if (entryTable) entryTable->Release();
  if (result) result->Release();
}

bool CWalkBuildArray::AcceptTerm(const WCHAR *) { return true; }

// Two written terms in an entry with one accepted language give two rows without a partner. Once a
// second language is accepted, rows come only from the pairs that WriteTerm merged on the way.
bool CWalkBuildArray::MergeAtEntryEnd(int accepted, int written) { return written != 0 && accepted == 1; }

// Hook for derived builders. It runs after each MergeRows, when entryTable holds just the rows of
// that one call.
void CWalkBuildArray::MergeEntry() { result->AppendTable(entryTable); }

void CWalkBuildArray::AddTermColumns(const WCHAR *, TermCells &) {}

bool CWalkBuildArray::IsSelectedExtra(const TBX_TERM_RECORD &term, const std::u16string &fieldType) {
  // Terms of a langSet outside both languages are never selected, whatever their field type.
  // Otherwise language and type must match as a pair: the source type on a target term does not
  // count.
  if (term.flags & 1) return false;
  std::u16string_view language = View(term.language);
  return (language == sourceLanguage && fieldType == sourceFieldType) ||
         (language == targetLanguage && fieldType == targetFieldType);
}

HRESULT CWalkBuildArray::GetResult(iDataTable **table, std::vector<const WCHAR *> *met) {
  if (!table) return E_POINTER;
  *table = nullptr;
  if (!result) return E_NOINTERFACE;
  result->AddRef();
  *table = result;
  // The copied pointers lead into the result's pool, so the caller must hold the table for as long
  // as it uses them.
  if (met) *met = languages;
  return S_OK;
}

// Fills record from the outside in: the entry sets the ID, the langSet the language, the tig
// clears term and extras, and the inner elements fill them. OnLeave then uses what has been
// gathered, so a field must be reset at the level where it starts.
HRESULT CWalkBuildArray::OnEnter(IQVXmlNode *node, DWORD state) {
  bool descriptive = (mode & TBX_MODE_DESCRIPTIVE) != 0;
  switch (state) {
    case TBX_DOCUMENT:
    case TBX_MARTIF:
    case TBX_HEADER:
    case TBX_TEXT:
    case TBX_BODY:
    case TBX_TERMGRP:
      return 0;
    case TBX_ENTRY:
      if (!entryTable)
        entryTable = new iDataTable;
      else
        entryTable->Clear();
      ResetEntry();
      record.entry = record.language = result->Empty();
      record.flags &= ~DWORD(1);
      if (mode & TBX_MODE_ID) {
        ReadAttribute(node, u"id", scratch);
        record.entry = result->PoolN(scratch.data(), scratch.size());
      }
      return 0;
    case TBX_LANGSET: {
      std::u16string language = LanguageOf(node);
      record.language = result->PoolN(language.data(), language.size());
      record.flags &= ~DWORD(1);
      // The list stays sorted and free of duplicates, which the binary search relies on. It is
      // updated before the source/target test, so it also names languages that give no rows.
      auto at = std::lower_bound(languages.begin(), languages.end(), View(record.language),
                                 [](const WCHAR *a, std::u16string_view b) { return View(a) < b; });
      if (at == languages.end() || View(*at) != View(record.language)) languages.insert(at, record.language);
      if (language == sourceLanguage || language == targetLanguage) {
        // The first accepted langSet decides which language leads the rows, be it source or
        // target. If "de" comes before "en" in an entry, the "de" terms become rowTerms.
        if (!rowLanguage) rowLanguage = record.language;
        return 0;
      }
      // The flag keeps WriteTerm from using the terms of this langSet. In a descriptive mode the
      // walk still returns 0 and record.language stays set, because its descriptive fields can
      // still be added as properties.
      record.flags |= 1;
      if (descriptive) return 0;
      record.language = result->Empty();
      return 1;
    }
    case TBX_TIG:
    case TBX_NTIG:
      record.term = result->Empty();
      // Cleared for each term, or the fields of the previous term would be written with this one.
      record.extras = 0;
      return 0;
    case TBX_TIG_TERM:
    case TBX_NTIG_TERM:
    case TBX_GROUP_TERM:
      ReadText(node, scratch);
      record.term = result->PoolN(scratch.data(), scratch.size());
      return 0;
    case TBX_TIG_DESCRIPGRP:
    case TBX_NTIG_DESCRIPGRP:
      return descriptive ? 0 : E_FAIL;
    case TBX_TIG_DESCRIP:
    case TBX_TIG_NOTE:
    case TBX_NTIG_NOTE:
    case TBX_NTIG_DESCRIP: {
      if (!descriptive) return E_FAIL;
      ReadAttribute(node, u"type", scratchType);
      ReadText(node, scratch);
      switch (mode & TBX_MODE_DESCRIPTIVE) {
        case TBX_MODE_EXTRAS:
          AddExtra(scratchType, scratch);
          break;
        case TBX_MODE_PROPERTIES:
          result->AddProperty(record.language, scratchType.c_str());
          break;
        case TBX_MODE_EXTRAS | TBX_MODE_PROPERTIES:
          AddExtra(scratchType, scratch);
          result->AddProperty(record.language, scratchType.c_str());
          break;
        case TBX_MODE_PROPERTIES | TBX_MODE_CHOSEN:
        case TBX_MODE_DESCRIPTIVE:
          // With chosen fields, each type met is still recorded as a property, but only the type
          // selected for the term's language becomes a cell.
          result->AddProperty(record.language, scratchType.c_str());
          if (IsSelectedExtra(record, scratchType)) AddExtra(scratchType, scratch);
          break;
        default:
          break;
      }
      return 0;
    }
    default:
      // A termNote of a termGrp is never a column nor a property.
      return E_FAIL;
  }
}

void CWalkBuildArray::AddExtra(const std::u16string &type, const std::u16string &text) {
  // The arrays hold kMaxExtras entries, so a ninth field of a term is dropped.
  if (record.extras >= TBX_TERM_RECORD::kMaxExtras) return;
  // The column name joins language and type: "en" and "note" give "en::note", which keeps the same
  // type apart in the two languages. Both texts are pooled because scratch is overwritten by the
  // next element.
  std::u16string column = Text(record.language) + u"::" + type;
  record.extraNames[record.extras] = result->PoolN(column.data(), column.size());
  record.extraValues[record.extras] = result->PoolN(text.data(), text.size());
  ++record.extras;
}

HRESULT CWalkBuildArray::OnLeave(DWORD state) {
  switch (state) {
    case TBX_LANGSET:
      // Counts languages, not langSets: two "en" langSets and one "de" in an entry make
      // acceptedLanguages 2.
      if (!(record.flags & 1) && entryTable && result &&
          std::none_of(entryLanguages.begin(), entryLanguages.end(),
                       [&](const WCHAR *seen) { return View(seen) == View(record.language); })) {
        entryLanguages.push_back(record.language);
        ++acceptedLanguages;
      }
      break;
    case TBX_TIG:
    case TBX_NTIG:
      // The term is written on leaving the tig, since only then have its text and all its
      // descriptive fields been read.
      WriteTerm();
      break;
    case TBX_ENTRY:
      // A null term makes MergeRows write each row term alone. This must come before ResetEntry,
      // which empties rowTerms and the counters.
      if (rowsInEntry && MergeAtEntryEnd(acceptedLanguages, combinations)) MergeRows(nullptr, false, rowTerms);
      if (entryTable) entryTable->Clear();
      ResetEntry();
      break;
    default:
      break;
  }
  return 0;
}

void CWalkBuildArray::ResetEntry() {
  rowLanguage = nullptr;
  entryLanguages.clear();
  rowTerms.clear();
  pairedTerms.clear();
  rowsInEntry = acceptedLanguages = combinations = 0;
}

void CWalkBuildArray::WriteTerm() {
  // Terms outside both languages and terms without text or language are left out before anything
  // is counted.
  if ((record.flags & 1) || !entryTable || View(record.term).empty() || View(record.language).empty()) return;
  const WCHAR *language = record.language;
  if (!AcceptTerm(language)) return;
  const bool ofRows = View(language) == View(rowLanguage);
  TermCells cells;
  // Only terms of the rows' language carry the ID, so a pair brings it once.
  if (ofRows && (mode & TBX_MODE_ID)) cells.emplace_back(result->Pool(u"ID"), record.entry);
  cells.emplace_back(language, record.term);
  if (mode & TBX_MODE_EXTRAS)
    for (int i = 0; i < record.extras; ++i) cells.emplace_back(record.extraNames[i], record.extraValues[i]);
  AddTermColumns(language, cells);
  ++combinations;
  // A term of either language pairs with the terms of the other read so far: every pair is
  // made once, when its later term is read.
  const std::vector<TermCells> &partners = ofRows ? pairedTerms : rowTerms;
  // Take en A, de X, de Y, en B in that order: X merges with {A}, Y with {A}, and B with {X, Y},
  // giving four rows. The merge has to come before the push, which moves cells away.
  if (!partners.empty()) MergeRows(&cells, ofRows, partners);
  (ofRows ? rowTerms : pairedTerms).push_back(std::move(cells));
  rowsInEntry = int(rowTerms.size());
}

// Builds one row per partner in the emptied entryTable and passes them on through MergeEntry.
// termFirst says that term is of the rows' language; a null term leaves each partner alone in its
// row.
void CWalkBuildArray::MergeRows(const TermCells *term, bool termFirst, const std::vector<TermCells> &partners) {
  entryTable->Clear();
  for (const TermCells &partner : partners) {
    int row = entryTable->RowCount();
    entryTable->SetRowCount(row + 1);
    // The cells of the rows' language are set first in either case, so the order does not depend
    // on which term was read last.
    const TermCells *first = term && termFirst ? term : &partner;
    const TermCells *second = !term ? nullptr : termFirst ? &partner : term;
    for (const TermCells *cells : {first, second})
      if (cells)
        for (const auto &[column, text] : *cells) entryTable->SetCell(column, row, text);
  }
  MergeEntry();
}

// ---- CWalkFillList ----

CWalkFillList::CWalkFillList(HWND combo, const WCHAR *language, const WCHAR *selection)
    : bWalkTBX(0), combo(combo), language(Text(language)), selection(Text(selection)) {
  if (!combo) return;
  // Redrawing stays off until the destructor turns it on again, so the walker should be destroyed
  // as soon as the walk is done.
  SendMessageW(combo, WM_SETREDRAW, FALSE, 0);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
}

CWalkFillList::~CWalkFillList() {
  if (combo) SendMessageW(combo, WM_SETREDRAW, TRUE, 0);
}

HRESULT CWalkFillList::OnEnter(IQVXmlNode *node, DWORD state) {
  switch (state) {
    case TBX_LANGSET:
      return LanguageMatches(node, language) ? 0 : 1;
    case TBX_TIG_TERM:
    case TBX_NTIG_TERM: {
      std::u16string term;
      ReadText(node, term);
      if (combo) {
        LRESULT index = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(term.c_str()));
        // The index comes from CB_ADDSTRING because a sorted box may insert anywhere. A negative
        // result is an error and selects nothing.
        if (index >= 0 && term == selection) SendMessageW(combo, CB_SETCURSEL, WPARAM(index), 0);
      }
      return 1;
    }
    default:
      return 0;
  }
}

// ---- CWalkFindTermNodes ----

CWalkFindTermNodes::CWalkFindTermNodes(std::vector<IQVXmlNode *> *nodes, ULONG *count, const WCHAR *sourceLanguage,
                                       const WCHAR *sourceTerm, const WCHAR *targetLanguage, const WCHAR *targetTerm)
    : bWalkTBX(0),
      nodes(nodes),
      count(count),
      sourceLanguage(Text(sourceLanguage)),
      sourceTerm(Text(sourceTerm)),
      targetLanguage(Text(targetLanguage)),
      targetTerm(Text(targetTerm)) {
  if (count) *count = 0;
}

CWalkFindTermNodes::~CWalkFindTermNodes() {
  if (entry) entry->Release();
}

HRESULT CWalkFindTermNodes::OnEnter(IQVXmlNode *node, DWORD state) {
  switch (state) {
    case TBX_ENTRY:
      // The new node is referenced before the old one is released, so the order holds even if both
      // are the same node.
      node->AddRef();
      if (entry) entry->Release();
      entry = node;
      side = 0;
      return 0;
    case TBX_LANGSET: {
      // The entry is null once it has been handed over, so its later langSets are not searched.
      if (!entry) return 1;
      std::u16string value;
      bool hasXml = ReadAttribute(node, u"xml:lang", value);
      side = 0;
      auto sideOf = [&](const std::u16string &language) {
        if (language == sourceLanguage) side = 1;
        if (language == targetLanguage) side = 2;
      };
      if (hasXml) sideOf(value);
      // Lang is consulted when xml:lang is absent and also when it names neither language.
      if (!side && ReadAttribute(node, u"Lang", value)) sideOf(value);
      return side ? 0 : 1;
    }
    case TBX_TIG_TERM:
    case TBX_NTIG_TERM: {
      const std::u16string *wanted = side == 1 ? &sourceTerm : side == 2 ? &targetTerm : nullptr;
      // An empty search term matches nothing, so a search can be made for one side only.
      if (entry && wanted && !wanted->empty() && TextMatches(node, *wanted)) {
        // The reference taken on entering the entry passes to the list and the caller must release
        // it. Without a list it is dropped here, and the entry is still counted.
        if (nodes) nodes->push_back(entry);
        else entry->Release();
        if (count) ++*count;
        entry = nullptr;  // handed over: collected once
      }
      return 1;
    }
    default:
      return 0;
  }
}

HRESULT CWalkFindTermNodes::OnLeave(DWORD state) {
  if (state == TBX_ENTRY && entry) {
    // Reached only by entries without a match, as a match has already set entry to null.
    entry->Release();
    entry = nullptr;
  }
  if (state == TBX_LANGSET) side = 0;
  return 0;
}
