// The term table: concepts spread into rows and columns, the table object, its records and
// its language row objects.
#include "bigtable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include <win32/file.h>

#include "automation/dispargs.h"
#include "objects/guarded.h"
#include "concept.h"
#include "resources.h"
#include "source.h"
#include "streams/streammem.h"
#include "tables.h"

namespace {

// The walk as INodeWalk over a table's own Enter and Leave; lives on the caller's stack.
class CConceptWalk final : public INodeWalk {
 public:
  // Holds a plain reference, so the reader has to outlive the walk.
  explicit CConceptWalk(CConceptReader &table) : table(table) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_INodeWalk)) return E_NOINTERFACE;
    *ppv = static_cast<INodeWalk *>(this);
    // No AddRef, as the object is not counted; nobody may keep the pointer after Walk returns.
    return S_OK;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT Enter(INode *node) override { return table.Enter(node); }
  HRESULT Leave(INode *node) override { return table.Leave(node); }

 private:
  CConceptReader &table;
};

// The walk's element names, in the order of their states below.
enum Element { kRootNode, kConceptGroup, kConcept, kLanguageGroup, kLanguage, kTermGroup, kTerm, kDescriptionGroup,
               kDescription, kUnknown };

// A single letter names an element, and a letter followed by G its group: "t" is kTerm, "tG" is
// kTermGroup. Case counts. Anything else is kUnknown, which Enter skips.
Element ElementOf(std::u16string_view name) {
  if (name.size() == 1) {
    switch (name[0]) {
      case u'$': return kRootNode;
      case u'c': return kConcept;
      case u'l': return kLanguage;
      case u't': return kTerm;
      case u'd': return kDescription;
      default: return kUnknown;
    }
  }
  if (name.size() != 2 || name[1] != u'G') return kUnknown;
  switch (name[0]) {
    case u'c': return kConceptGroup;
    case u'l': return kLanguageGroup;
    case u't': return kTermGroup;
    case u'd': return kDescriptionGroup;
    default: return kUnknown;
  }
}

// Enter's answers. A node that changes the state is answered with kDescend, because Leave takes
// one state back.
constexpr HRESULT kDescend = S_OK, kSkip = S_FALSE;
// GetMemberProperties answers with the requested bits that are also in this mask.
constexpr DWORD kReadOnlyMask = 0x2A69;

}  // namespace

// ---- CTextPool ----

// FNV-1a over the code units.
size_t CTextPool::HashOf(std::u16string_view text) {
  size_t hash = 1469598103934665603ull;
  for (WCHAR c : text) hash = (hash ^ size_t(c)) * 1099511628211ull;
  return hash;
}

void CTextPool::Grow(size_t size) {
  std::vector<SLOT> old(size, SLOT{nullptr, 0, 0});
  old.swap(slots);
  // The mask works for a power of two alone; Reserve and Add start at 4096 and double.
  const size_t mask = slots.size() - 1;
  for (const SLOT &slot : old) {
    if (!slot.text) continue;
    // The slot keeps the low 32 bits of the hash Add was given. Both lead to the same place as
    // long as the mask fits in 32 bits.
    size_t at = slot.hash & mask;
    while (slots[at].text) at = (at + 1) & mask;
    slots[at] = slot;
  }
}

void CTextPool::Reserve(size_t texts) {
  // Capped: a wrong count costs at most a table of 2^21 slots.
  texts = std::min<size_t>(texts, size_t{1} << 20);
  // For 1,000 concepts Expect asks for 5,000 texts, which need 10,000 slots: 4096 grows over 8192
  // to 16384.
  size_t size = slots.empty() ? 4096 : slots.size();
  while (size < texts * 2) size *= 2;
  if (size > slots.size()) Grow(size);
}

const WCHAR *CTextPool::Add(std::u16string_view text, size_t hash) {
  // Texts come from concept texts, which are shorter than 2^31 units (AddConcept).
  if ((used + 1) * 2 > slots.size()) Grow(slots.empty() ? 4096 : slots.size() * 2);
  // At most half of the slots are in use after the growth above, so the search below meets a free
  // one. With 4096 slots the 2049th text makes it 8192.
  const size_t mask = slots.size() - 1;
  // Short hash, length and text are compared in turn, so equal texts share one pointer and a
  // colliding hash moves on to the next slot.
  const auto low = uint32_t(hash);
  size_t at = hash & mask;
  for (; slots[at].text; at = (at + 1) & mask)
    if (slots[at].hash == low && slots[at].length == text.size() &&
        std::u16string_view(slots[at].text, slots[at].length) == text)
      return slots[at].text;
  const size_t need = text.size() + 1;
  WCHAR *copy;
  if (need > kBlock / 4) {
    // A long text has a block of its own; the last block stays the one being filled.
    auto own = std::make_unique<WCHAR[]>(need);
    copy = own.get();
    blocks.insert(blocks.empty() ? blocks.end() : blocks.end() - 1, std::move(own));
  } else {
    // The rest of the old block stays unused. That is less than a quarter of kBlock, since longer
    // texts took the other branch.
    if (need > left) {
      blocks.push_back(std::make_unique<WCHAR[]>(kBlock));
      next = blocks.back().get();
      left = kBlock;
    }
    copy = next;
    next += need;
    left -= need;
  }
  std::copy(text.begin(), text.end(), copy);
  copy[text.size()] = 0;
  slots[at] = SLOT{copy, uint32_t(text.size()), low};
  ++used;
  return copy;
}

// Ends the life of every pointer Add gave out, so whatever holds one must be dropped first.
void CTextPool::Clear() {
  slots.clear();
  used = 0;
  blocks.clear();
  left = 0;
  next = nullptr;
}

// ---- CBigTable ----

CBigTable::CBigTable() { empty = pool.Add(u""); }

// Cells, column names and the keys of byName point into the pool, so they go before it. The shared
// empty text was in there as well and has to be added anew before a cell can use it.
void CBigTable::Clear() {
  columns.clear();
  defs.clear();
  byName.clear();
  currentValues.clear();
  stored.clear();
  storedTexts.clear();
  currentLevels.clear();
  termColumns.clear();
  languageEnds.clear();
  pool.Clear();
  empty = pool.Add(u"");
  rows = 0;
}

const WCHAR *CBigTable::Cell(int column, LONG row) const {
  // The bounds are those of columns, not of defs: a column that is defined but has no array yet is
  // answered like one that does not exist.
  if (column < 0 || size_t(column) >= columns.size() || row < 0 || ULONG(row) >= rows) return u"";
  const auto &cells = columns[size_t(column)];
  return size_t(row) < cells.size() && cells[size_t(row)] ? cells[size_t(row)] : u"";
}

const WCHAR *CBigTable::ColumnName(int column) const {
  if (column < 0 || size_t(column) >= columns.size()) return u"";
  return defs[size_t(column)].name;
}

// Gives the index of a named column, adding it at the first request; a known name keeps its first
// level and ordinal. defs, currentValues, currentLevels and termColumns grow together so that one
// index serves all four, while columns follows later in GiveArrays.
int CBigTable::AddColumn(std::u16string_view name, int level, int ordinal) {
  // Readers of the pooled name stop at its first zero, so the key is cut there too. Otherwise two
  // columns could show the same title.
  name = name.substr(0, name.find(u'\0'));
  auto found = byName.find(name);
  if (found != byName.end()) return found->second;
  const WCHAR *pooled = pool.Add(name);
  if (defs.size() == defs.capacity()) defs.reserve(defs.size() + defs.size() / 2 + 32);
  defs.push_back(FIELDDEF{pooled, level, ordinal});
  currentValues.push_back(empty);
  currentLevels.push_back(FIELD_NONE);
  termColumns.push_back(0);
  int index = int(defs.size() - 1);
  // The key has to be a view of the pooled text, because the caller's name may be fieldName, which
  // changes with the next field.
  byName.emplace(std::u16string_view(pooled, name.size()), index);
  return index;
}

int CBigTable::AddFieldColumn(std::u16string_view prefix, std::u16string_view type, int level, int ordinal) {
  // Builds names such as "en/Note" in a buffer kept between calls; AddColumn pools its own copy.
  fieldName.assign(prefix);
  fieldName += u'/';
  fieldName.append(type);
  return AddColumn(fieldName, level, ordinal);
}

void CBigTable::Expect(ULONG concepts) {
  // A concept gives its id, a term or two per language and some field values.
  pool.Reserve(size_t(concepts) * 5);
}

void CBigTable::Store(int column, const WCHAR *text, size_t length, int level) {
  if (!text) length = 0;
  // The value is hashed once here, and PoolStoredValues passes the hash on to Add.
  const size_t hash = CTextPool::HashOf({text ? text : u"", length});
  pool.Prefetch(hash);
  // An offset and a length, not a pointer, because the append below may move storedTexts.
  stored.push_back(STORED{column, storedTexts.size(), length, hash});
  storedTexts.append(text ? text : u"", length);
  // Marks the column as having a value at once, though currentValues gets the text when
  // PoolStoredValues runs.
  currentLevels[size_t(column)] = level;
  if (level == FIELD_TERM) termColumns[size_t(column)] = 1;
}

// Turns the values queued by Store into pool pointers, in the order they came, so the last one for
// a column wins. It has to run before currentValues is read.
void CBigTable::PoolStoredValues() {
  for (const STORED &value : stored)
    currentValues[size_t(value.column)] =
        pool.Add(std::u16string_view(storedTexts).substr(value.start, value.length), value.hash);
  stored.clear();
  storedTexts.clear();
}

bool CConceptReader::Accepts(std::u16string_view code) const {
  // Without any language chosen each one is taken; otherwise the code has to match exactly.
  if (sourceCode.empty() && targetCode.empty()) return true;
  return code == sourceCode || code == targetCode;
}

void CBigTable::StartConcept() {
  accepted = true;
  languageOrdinal = 0;
  // Rows from here on belong to this concept; EndTerm fills and copies from this row.
  conceptFirstRow = rows;
  // FIELD_NONE marks a column without a value, so nothing of the concept before gets into the new
  // rows.
  std::fill(currentLevels.begin(), currentLevels.end(), FIELD_NONE);
}

void CBigTable::StartLanguage() {
  // Values of the language before are already in their rows. Left current, its last term would be
  // written over its earlier ones by the next Fill.
  for (int &level : currentLevels)
    if (level == FIELD_LANGUAGE || level == FIELD_TERM) level = FIELD_NONE;
  // Marks the columns that terms of the present language have filled; EndTerm empties them in the
  // rows it copies.
  std::fill(termColumns.begin(), termColumns.end(), 0);
  accepted = true;
  languageCode.clear();
  // With -1, term texts are dropped until StartLanguageColumn names a column.
  languageColumn = -1;
  termCount = 0;
}

void CBigTable::StartLanguageColumn(std::u16string_view code) {
  languageCode = code;
  languageColumn = AddColumn(code, FIELD_LANGUAGE, languageOrdinal);
  accepted = true;
}

void CBigTable::StartTerm() {
  // Fields of the language itself stay current and go into the rows of its next terms too.
  for (int &level : currentLevels)
    if (level == FIELD_TERM) level = FIELD_NONE;
}

void CBigTable::SetTermText(const WCHAR *text, size_t length) {
  if (accepted && languageColumn >= 0) Store(languageColumn, text, length, FIELD_TERM);
}

void CBigTable::EndLanguage() {
  // A refused language takes no ordinal, so the accepted ones of a concept are numbered from 0
  // without gaps.
  if (accepted) ++languageOrdinal;
}

void CBigTable::GiveArrays() {
  while (columns.size() < defs.size()) columns.emplace_back(rows, empty);
}

void CBigTable::Grow(ULONG more) {
  // Existing arrays are lengthened first; GiveArrays then makes the missing ones, already at the
  // new row count.
  for (auto &cells : columns) cells.resize(size_t(rows) + more, empty);
  rows += more;
  GiveArrays();
}

void CBigTable::Fill(ULONG first, ULONG end) {
  // Store has only queued the texts of the term that ends here.
  PoolStoredValues();
  for (size_t c = 0; c < defs.size(); ++c) {
    // A column without a current value is left alone, which keeps the other languages' texts in
    // the rows.
    if (currentLevels[c] == FIELD_NONE) continue;
    auto &cells = columns[c];
    for (ULONG r = first; r < end; ++r) cells[r] = currentValues[c];
  }
}

// Spreads a concept into rows that combine its terms across languages. Terms a and b of the first
// language make rows 0 and 1. The first term x of the second language is written into both. Its
// next term y copies rows 0 and 1 to 2 and 3, empties x there and fills in y, which gives a x, b
// x, a y, b y.
void CBigTable::EndTerm() {
  if (!accepted) return;
  const size_t L = size_t(languageOrdinal);
  if (languageEnds.size() <= L) languageEnds.resize(L + 1, 0);
  if (L == 0) {
    Grow(1);
    languageEnds[0] = rows;
    Fill(rows - 1, rows);
  } else if (termCount == 0) {
    GiveArrays();
    languageEnds[L] = rows;
    Fill(conceptFirstRow, rows);
  } else {
    GiveArrays();
    // Only the rows present at the previous language's last term are copied. In the example
    // languageEnds[0] is 2, so a third term copies rows 0 and 1 again, not 0 to 3. The bounds keep
    // the range empty, and copies from wrapping, when that end is left from an earlier concept.
    const ULONG from = conceptFirstRow, to = std::max(conceptFirstRow, std::min(languageEnds[L - 1], rows));
    const ULONG copies = to - from, start = rows;
    Grow(copies);
    for (size_t c = 0; c < columns.size(); ++c) {
      auto &cells = columns[c];
      // The copies keep the concept's and the other languages' values; what the previous
      // terms of this language gave (their term, their fields) is not this term's.
      const bool drop = c < termColumns.size() && termColumns[c];
      for (ULONG i = 0; i < copies; ++i) cells[start + i] = drop ? empty : cells[from + i];
    }
    languageEnds[L] = rows;
    Fill(start, rows);
  }
  ++termCount;
}

std::vector<int> CBigTable::LanguageColumns(const std::u16string &code) {
  std::vector<int> list;
  auto found = byName.find(std::u16string_view(code));
  // No column has the ordinal -1, so an unknown code gives the list of columns below
  // FIELD_LANGUAGE alone.
  const int ordinal = found == byName.end() ? -1 : defs[size_t(found->second)].ordinal;
  for (size_t c = 0; c < columns.size() && c < defs.size(); ++c)
    if (defs[c].level < FIELD_LANGUAGE || defs[c].ordinal == ordinal) list.push_back(int(c));
  return list;
}

bool CBigTable::AddConcept(IQVXmlDocument *document, const WCHAR *text, size_t length) {
  // Takes the same way as the walkers' batches, with one concept in the steps. One that could not
  // be read is not marked as added, and Apply passes over it.
  readSteps.Clear();
  const bool added = reader.Read(document, text, length, readSteps);
  Apply(readSteps);
  return added;
}

void CBigTable::Apply(const CONCEPT_STEPS &steps) {
  for (const CONCEPT_STEPS::CONCEPT &one : steps.concepts)
    if (one.added) Apply(steps, one);
}

// Replays one concept's steps in the order the reader met them. The order matters: a language's
// column has to be known before its terms, and EndTerm makes rows from the values stored so far.
void CBigTable::Apply(const CONCEPT_STEPS &steps, const CONCEPT_STEPS::CONCEPT &one) {
  const std::u16string_view texts(steps.texts);
  StartConcept();
  for (size_t i = one.first; i < one.end; ++i) {
    const CONCEPT_STEP &step = steps.steps[i];
    const std::u16string_view name = texts.substr(step.name, step.nameLength);
    const std::u16string_view text = texts.substr(step.text, step.textLength);
    switch (step.kind) {
      case CONCEPT_STEP::kConceptId:
        Store(AddColumn(u"TermID", FIELD_CONCEPT, 0), text.data(), text.size(), FIELD_CONCEPT);
        break;
      case CONCEPT_STEP::kStartLanguage:
        StartLanguage();
        break;
      case CONCEPT_STEP::kLanguage:
        StartLanguageColumn(name);
        break;
      case CONCEPT_STEP::kRefused:
        // Until the next language starts, SetTermText, EndTerm and EndLanguage do nothing,
        // although their steps still come.
        accepted = false;
        break;
      case CONCEPT_STEP::kStartTerm:
        StartTerm();
        break;
      case CONCEPT_STEP::kTermText:
        SetTermText(text.data(), text.size());
        break;
      case CONCEPT_STEP::kField: {
        // Concept fields are named "Term/" and the type, the others by language code, such as
        // "en/Note". A language's field and a term's field of one type share a column, but Store
        // gets the step's own level, so the first lasts for the language and the second for one
        // term.
        const int column = step.level == FIELD_CONCEPT ? AddFieldColumn(u"Term", name, FIELD_CONCEPT, 0)
                                                       : AddFieldColumn(languageCode, name, FIELD_TERM, languageOrdinal);
        Store(column, text.data(), text.size(), step.level);
        break;
      }
      case CONCEPT_STEP::kEndLanguage:
        EndLanguage();
        break;
      case CONCEPT_STEP::kEndTerm:
        EndTerm();
        break;
    }
  }
  // Values stored after the last Fill, such as those of a concept without an accepted term, are
  // pooled here and not carried into the next concept.
  PoolStoredValues();
}

// ---- CConceptReader ----

CConceptReader::CConceptReader() : heap(new iMallocHeapCache<4>) {}

void CConceptReader::Add(CONCEPT_STEP::Kind kind, int level, std::u16string_view name, std::u16string_view text) {
  // Offsets stay good when texts grows and moves. With 10 units already there, the name "en"
  // starts at 10, the text "house" at 12, and the next step at 17.
  CONCEPT_STEP step{kind, level, out->texts.size(), name.size(), 0, text.size()};
  out->texts.append(name);
  step.text = out->texts.size();
  out->texts.append(text);
  out->steps.push_back(step);
}

bool CConceptReader::Read(IQVXmlDocument *document, const WCHAR *text, size_t length, CONCEPT_STEPS &steps) {
  // Starts as an empty range, so a concept that fails to load is recorded without steps.
  CONCEPT_STEPS::CONCEPT read{steps.steps.size(), steps.steps.size(), false};
  if (!document || !text) return false;
  // The byte-order mark in front, so that the document reads the text as UTF-16.
  const size_t bytes = (length + 1) * sizeof(WCHAR);
  // The stream takes its size as a ULONG, so a text too large for that is turned away before
  // anything is copied.
  if (bytes > 0xFFFFFFF0u) return false;
  if (length + 1 > conceptCapacity) {
    // At least doubles, so that a run of ever longer concepts does not allocate for each one.
    const size_t capacity = std::max(length + 1, conceptCapacity * 2);
    conceptBuffer.reset(new (std::nothrow) WCHAR[capacity]);
    // A capacity of 0 makes the next call allocate again instead of writing to a null buffer.
    conceptCapacity = conceptBuffer ? capacity : 0;
    if (!conceptBuffer) return false;
  }
  WCHAR *buffer = conceptBuffer.get();
  buffer[0] = 0xFEFF;
  std::memcpy(buffer + 1, text, length * sizeof(WCHAR));
  auto *stream = new (std::nothrow) iStreamMem(nullptr, buffer, ULONG(bytes), nullptr);
  if (stream) {
    IQVXmlNode *root = nullptr;
    // Only a concept read whole is walked: a text cut off or malformed adds nothing.
    if (document->Load(stream, CONCEPT_LOAD_BUFFER) == S_OK && document->GetRoot(&root) == S_OK && root) {
      // Add writes through this pointer, so it is set for the length of the walk alone.
      out = &steps;
      state = 0;
      accepted = true;
      CConceptWalk walk(*this);
      root->Walk(&walk);
      root->Release();
      out = nullptr;
      read.end = steps.steps.size();
      read.added = true;
    }
    stream->Release();
  }
  steps.concepts.push_back(read);
  return read.added;
}

// The state tells where the walk stands: 0 outside, 1 in the concept group, 2 in a language group,
// 3 in a description group of the concept, 4 in a language, 5 in a description group of the
// language, 6 in a term group, 7 in a term, 8 in a description group of the term. An element met
// in a state that does not expect it is skipped. A term is reached over 0, 1, 2, 6 and 7.
HRESULT CConceptReader::Enter(INode *node) {
  IQVXmlNode *element = nullptr;
  if (!node || node->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&element)) != S_OK || !element)
    return kSkip;
  HRESULT answer = kSkip;
  WCHAR name[64];
  ULONG size = 64;
  if (element->GetName(name, &size) == S_OK) {
    WCHAR *text = nullptr;
    ULONG n = 0;
    switch (ElementOf(std::u16string_view(name, size))) {
      case kRootNode:
        answer = kDescend;
        break;
      case kConceptGroup:
        if (state == 0) {
          state = 1;
          answer = kDescend;
        }
        break;
      case kConcept:
        if (state == 1) {
          HRESULT hr = element->GetText(heap, &text, &n);
          // The state does not change for the id, so the answer has to stay kSkip.
          Add(CONCEPT_STEP::kConceptId, 0, {}, hr == S_OK && text ? std::u16string_view(text, n) : u"");
        }
        break;
      case kLanguageGroup:
        if (state == 1) {
          state = 2;
          accepted = true;
          Add(CONCEPT_STEP::kStartLanguage);
          answer = kDescend;
        }
        break;
      case kLanguage:
        // A language without the attribute gives no step; languageColumn then stays -1 and its
        // term texts are not stored.
        if (state == 2 && element->GetAttribute(u"lang", heap, &text, &n) == S_OK && text) {
          const std::u16string_view code(text, n);
          if (Accepts(code)) {
            Add(CONCEPT_STEP::kLanguage, 0, code);
            accepted = true;
            state = 4;
            answer = kDescend;
          } else {
            // The state stays at 2, so the term groups that follow are still walked and recorded;
            // this step makes the table ignore them.
            Add(CONCEPT_STEP::kRefused);
            accepted = false;
          }
        }
        break;
      case kTermGroup:
        if (state == 2) {
          state = 6;
          Add(CONCEPT_STEP::kStartTerm);
          answer = kDescend;
        }
        break;
      case kTerm:
        if (state == 6) {
          state = 7;
          HRESULT hr = element->GetText(heap, &text, &n);
          // A success other than S_OK counts as an empty text. A failure gives no text step, but
          // the term still ends with kEndTerm.
          if (SUCCEEDED(hr))
            Add(CONCEPT_STEP::kTermText, 0, {}, hr == S_OK && text ? std::u16string_view(text, n) : u"");
          answer = kDescend;
        }
        break;
      case kDescriptionGroup:
        if (state == 1 || state == 2 || state == 6) {
          // The state remembers the level: 1, 2 or 6 becomes 3, 5 or 8, and Leave leads back to
          // where it came from.
          state = state == 1 ? 3 : state == 2 ? 5 : 8;
          answer = kDescend;
        }
        break;
      case kDescription: {
        if (state != 3 && state != 5 && state != 8) break;
        if (element->GetAttribute(u"type", heap, &text, &n) != S_OK || !text) break;
        // accepted tells about the last language seen. A concept field may follow a refused one,
        // so it is taken without this test.
        if (state != 3 && !accepted) break;
        WCHAR *value = nullptr;
        ULONG length = 0;
        HRESULT hr = element->GetText(heap, &value, &length);
        Add(CONCEPT_STEP::kField, state == 3 ? FIELD_CONCEPT : state == 5 ? FIELD_LANGUAGE : FIELD_TERM,
            std::u16string_view(text, n), hr == S_OK && value ? std::u16string_view(value, length) : u"");
        if (value) heap->Free(value);
        break;
      }
      default:
        break;
    }
    if (text) heap->Free(text);
  }
  element->Release();
  return answer;
}

// Goes by the state alone, not the node, so it relies on one call for each node answered with
// kDescend. The end steps are given here, after everything inside the group has been recorded.
HRESULT CConceptReader::Leave(INode *) {
  switch (state) {
    case 1:
      state = 0;
      break;
    case 2:
      state = 1;
      Add(CONCEPT_STEP::kEndLanguage);
      break;
    case 3:
      state = 1;
      break;
    case 4:
    case 5:
      state = 2;
      break;
    case 6:
      state = 2;
      Add(CONCEPT_STEP::kEndTerm);
      break;
    case 7:
    case 8:
      state = 6;
      break;
    default:
      break;
  }
  return S_OK;
}

// ---- column names ----

std::u16string ConceptFieldOfColumn(const std::u16string &name) {
  // "Term/Note" gives "Note" and "en/Note" an empty text. A name without a slash, such as "TermID"
  // or "en", comes back whole.
  size_t slash = name.find(u'/');
  if (slash == std::u16string::npos) return name;
  return name.compare(0, slash, u"Term") == 0 ? name.substr(slash + 1) : std::u16string();
}

std::u16string LanguageFieldOfColumn(const std::u16string &name, const std::u16string &code) {
  // The slash must follow the code directly: for "en", "en/Note" gives "Note", while "en-US/Note",
  // "en/" and "en" give an empty text.
  if (name.size() > code.size() + 1 && name.compare(0, code.size(), code) == 0 && name[code.size()] == u'/')
    return name.substr(code.size() + 1);
  return std::u16string();
}

// ---- iBigTable ----

namespace {
std::u16string Text(const WCHAR *text) { return text ? std::u16string(text) : std::u16string(); }

// The locale of an index name through the statement runner, else the text itself.
std::u16string LanguageCode(iTableFactory *factory, const WCHAR *language) {
  std::u16string code;
  if (language && *language && factory->LocaleOfIndexName(language, code) > 0) return code;
  return Text(language);
}
}  // namespace

iBigTable::iBigTable(const BIGTABLE_INPUTS &inputs)
    : provider(inputs.provider),
      heap(new iMallocHeapCache<2>),
      termbase(Text(inputs.termbase)),
      user(Text(inputs.user)),
      password(Text(inputs.password)),
      sql(Text(inputs.sql)),
      xmlColumn(inputs.xmlColumn) {
  if (provider) provider->AddRef();
  IExchangeDataInfo *second = nullptr;
  if (inputs.second) inputs.second->QueryInterface(IID_IExchangeDataInfo, reinterpret_cast<void **>(&second));
  auto *runner = new iTableFactory(provider, second);
  if (second) second->Release();
  // The runner serves these two look-ups alone. The codes go to data here and to the walkers in
  // LoadRecords, so both ways of reading accept the same languages.
  sourceCode = LanguageCode(runner, inputs.sourceLanguage);
  targetCode = LanguageCode(runner, inputs.targetLanguage);
  runner->Release();
  data.SetLanguages(sourceCode, targetCode);
}

iBigTable::~iBigTable() {
  if (provider) provider->Release();
  for (iBigTableLang *&language : languages) {
    if (!language) continue;
    // Comes before Release, because a script may still hold the row object after the table is
    // gone.
    language->Forget();
    language->Release();
    language = nullptr;
  }
  heap->Release();
}

HRESULT iBigTable::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_ITableDataW))
    *ppv = static_cast<ITableDataW *>(this);
  else if (IsEqualGuid(riid, IID_IRecordSetQV))
    *ppv = static_cast<IRecordSetQV *>(this);
  else if (IsEqualGuid(riid, IID_IQVScriptFilterDispatch))
    *ppv = static_cast<IQVScriptFilterDispatch *>(this);
  else if (IsEqualGuid(riid, IID_iBigTable))
    *ppv = this;
  else
    return bDispatch::QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}

namespace {
// Concept texts read from the record set, in their order.
struct TEXT_BATCH {
  std::u16string texts;
  std::vector<std::pair<size_t, size_t>> spans;  // start and length in texts
  CONCEPT_STEPS steps;
};
constexpr size_t kBatchConcepts = 256;

// Walks batches of concept texts into steps on a thread of its own, one batch at a time, so
// that the documents of one batch are read while the table takes the steps of the batch
// before. The document is the worker's alone while it runs.
class CStepWorker {
 public:
  CStepWorker(IQVXmlDocument *document, const std::u16string &source, const std::u16string &target)
      : document(document) {
    reader.SetLanguages(source, target);
  }
  // Joins the thread, which first finishes a batch already handed over.
  ~CStepWorker() { Stop(); }
  CStepWorker(const CStepWorker &) = delete;
  CStepWorker &operator=(const CStepWorker &) = delete;

  // False when no thread can be had.
  bool Start() {
    try {
      thread = std::thread([this] { Run(); });
      return true;
    } catch (...) {
      return false;
    }
  }
  void Submit(TEXT_BATCH *batch) {
    {
      std::lock_guard<std::mutex> guard(lock);
      // Takes one batch at a time: Wait has to come between two calls, or a batch still pending
      // would be replaced.
      pending = batch;
    }
    changed.notify_all();
  }
  // Until the batch handed over is walked; what the walk threw is thrown here.
  void Wait() {
    std::unique_lock<std::mutex> guard(lock);
    // Both tests are needed: pending is empty as soon as the thread takes the batch, and busy
    // holds until its steps are complete. The two change under one lock, so Wait cannot slip in
    // between.
    changed.wait(guard, [this] { return !pending && !busy; });
    if (error) std::rethrow_exception(std::exchange(error, nullptr));
  }

 private:
  void Run() {
    for (;;) {
      TEXT_BATCH *batch = nullptr;
      {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [this] { return pending || quit; });
        // Ends only when nothing is pending, so a batch submitted before Stop is still walked.
        if (!pending) return;
        batch = std::exchange(pending, nullptr);
        busy = true;
      }
      // An exception leaving the thread's function would end the process, so it is kept for Wait.
      std::exception_ptr failed;
      try {
        // Runs without the lock; the batch belongs to this thread until busy is cleared.
        for (const auto &[start, length] : batch->spans)
          reader.Read(document, batch->texts.data() + start, length, batch->steps);
      } catch (...) {
        failed = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> guard(lock);
        busy = false;
        error = failed;
      }
      changed.notify_all();
    }
  }
  void Stop() {
    if (!thread.joinable()) return;
    {
      std::lock_guard<std::mutex> guard(lock);
      quit = true;
    }
    changed.notify_all();
    thread.join();
  }

  // Not owned: in LoadRecords a DocumentHolder releases it after the walkers are gone.
  IQVXmlDocument *document;
  CConceptReader reader;
  std::thread thread;
  std::mutex lock;
  std::condition_variable changed;
  TEXT_BATCH *pending = nullptr;
  bool busy = false, quit = false;
  std::exception_ptr error;
};

struct DocumentHolder {
  IQVXmlDocument *document = nullptr;
  ~DocumentHolder() {
    if (document) document->Release();
  }
};
// Two walkers take turns: together they keep up with this thread's reading and filling.
constexpr size_t kWorkers = 2;
}  // namespace

void iBigTable::LoadRecords(IRecordSetQV *records, LONG column) {
  // Declared before the walkers and so destroyed after them, when their threads have been joined.
  DocumentHolder documents[kWorkers];
  if (!records || CreateSiblingObject(IID_IQVXmlDocument, reinterpret_cast<void **>(&documents[0].document)) != S_OK ||
      !documents[0].document)
    return;
  // Stays false on each way out before the end, an exception among them, so that Load tries again.
  loaded = false;
  data.Clear();
  records->MoveTo(0);
  ULONG count = 0;
  // Without a count the record set has no result: the table stays unloaded, to be tried again.
  if (records->GetRecordCount(&count) != S_OK) return;
  data.Expect(count);
  // Bounded by the count the record set reported and one more try.
  ULONG left = count + 1;
  // The next texts into the batch; false when no record was left.
  auto fill = [&](TEXT_BATCH &batch) {
    batch.texts.clear();
    batch.spans.clear();
    batch.steps.Clear();
    bool any = false;
    while (left > 0 && batch.spans.size() < kBatchConcepts) {
      // With a count of 300, left starts at 301: the first batch takes 256 records, the second 44,
      // and the 301st try finds none and sets left to 0. The next call then returns false.
      --left;
      IRecordQV *record = nullptr;
      if (records->GetNextRecord(&record) != S_OK || !record) {
        left = 0;
        break;
      }
      // Set for a record with or without a text, so a batch of empty records does not end the
      // load.
      any = true;
      WCHAR *text = nullptr;
      ULONG length = 0;
      if (record->GetValue(column, heap, &text, &length) == S_OK && text) {
        batch.spans.emplace_back(batch.texts.size(), length);
        batch.texts.append(text, length);
      }
      if (text) heap->Free(text);
      record->Release();
    }
    return any;
  };
  // Each walker has a document of its own; without a second document or a thread for each,
  // the texts are walked here.
  bool threaded = true;
  for (size_t k = 1; k < kWorkers && threaded; ++k)
    threaded = CreateSiblingObject(IID_IQVXmlDocument, reinterpret_cast<void **>(&documents[k].document)) == S_OK &&
               documents[k].document;
  // The batches outlive the walkers: a walker still at work is joined before they go.
  TEXT_BATCH batches[kWorkers + 1];
  std::unique_ptr<CStepWorker> workers[kWorkers];
  for (size_t k = 0; k < kWorkers && threaded; ++k) {
    workers[k] = std::make_unique<CStepWorker>(documents[k].document, sourceCode, targetCode);
    threaded = workers[k]->Start();
  }
  // A walker may have been started by now, but none has been given a batch, so the first document
  // is free for use here.
  if (!threaded) {
    TEXT_BATCH &batch = batches[0];
    while (fill(batch))
      for (const auto &[start, length] : batch.spans)
        data.AddConcept(documents[0].document, batch.texts.data() + start, length);
  } else {
    // Batch i goes to walker i % kWorkers in slot i % (kWorkers + 1); the batches are taken
    // in their order. At most kWorkers batches are out while the next one is read.
    size_t submitted = 0, applied = 0;
    bool more = true;
    // submitted is tested first, so more stays true when each walker has got a batch.
    for (; submitted < kWorkers && (more = fill(batches[submitted])); ++submitted)
      workers[submitted]->Submit(&batches[submitted]);
    while (applied < submitted) {
      // In the first round submitted is 2 and applied 0: slot 2 is filled while both walkers work,
      // slot 0 is applied, and walker 0 gets slot 2. The next round refills slot 0, whose steps
      // are in the table by then.
      TEXT_BATCH &next = batches[submitted % (kWorkers + 1)];
      if (more) more = fill(next);
      // Throws what the walk threw, and the table then stays unloaded.
      workers[applied % kWorkers]->Wait();
      data.Apply(batches[applied % (kWorkers + 1)].steps);
      ++applied;
      if (more) workers[submitted++ % kWorkers]->Submit(&next);
    }
  }
  loaded = true;
}

bool iBigTable::Load() {
  if (loaded) return true;
  if (!provider || termbase.empty() || GetFileAttributesW(termbase.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  IExchangeDataInfo *connection = nullptr;
  // This first source serves to turn the parts into a connection text; the records come from a
  // second one opened with that text.
  if (provider->OpenSource(u"", IID_IExchangeDataInfo, reinterpret_cast<void **>(&connection)) != S_OK || !connection)
    return false;
  IExchangeDataDB *db = nullptr;
  IRecordSetQV *records = nullptr;
  if (connection->QueryInterface(IID_IExchangeDataDB, reinterpret_cast<void **>(&db)) == S_OK && db) {
    const std::u16string statement = sql.empty() ? u"SELECT [conceptid],[text] FROM mtConcepts" : sql;
    // Column 1 is [text] in the default statement; a statement of the caller's comes with its own
    // column.
    const LONG column = sql.empty() ? 1 : xmlColumn;
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (db->SetConnection(termbase.c_str(), -1) == S_OK && db->SetUser(user.c_str(), -1) == S_OK &&
        db->SetPassword(password.c_str(), -1) == S_OK && db->SetSQL(statement.c_str(), -1) == S_OK &&
        connection->GetConnection(heap, &text, &length) == S_OK && text) {
      const std::u16string opened(text, length);
      heap->Free(text);
      if (provider->OpenSource(opened.c_str(), IID_IRecordSetQV, reinterpret_cast<void **>(&records)) == S_OK &&
          records)
        LoadRecords(records, column);
    } else if (text) {
      heap->Free(text);
    }
    db->Release();
  }
  if (records) records->Release();
  connection->Release();
  // LoadRecords returns nothing and reports through this flag.
  return loaded;
}

HRESULT iBigTable::GetSize(int *columns, int *rowCount) {
  return Guarded([&]() -> HRESULT {
    // A failed load is not reported here: the answer is S_OK with what the table holds.
    // GetRecordCount gives E_FAIL for it.
    Load();
    if (columns) *columns = data.ColumnArrays();
    if (rowCount) *rowCount = int(data.Rows());
    return S_OK;
  });
}

// Starts no load. The pointer leads into the pool and holds until the table is cleared for another
// load.
const WCHAR *iBigTable::GetText(int column, int row) { return data.Cell(column, row); }

const WCHAR *iBigTable::GetColumnTitle(int column) { return data.ColumnName(column); }

HRESULT iBigTable::GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text || !length) return E_POINTER;
  *text = nullptr;
  *length = 0;
  return Guarded([&]() -> HRESULT {
    Load();
    if (field < 0 || field >= data.ColumnArrays()) return E_INVALIDARG;
    return HandOut(data.ColumnName(int(field)), allocator, text, length);
  });
}

HRESULT iBigTable::GetRecordCount(ULONG *count) {
  if (!count) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    const bool done = Load();
    *count = data.Rows();
    return done ? S_OK : E_FAIL;
  });
}

HRESULT iBigTable::MoveTo(ULONG position) {
  current = position;
  // The source and target row objects already made follow the position, even past the end.
  for (iBigTableLang *language : languages)
    if (language) language->SetRow(LONG(position));
  return position >= data.Rows() ? S_FALSE : S_OK;
}

HRESULT iBigTable::GetRecord(IRecordQV **record) {
  if (!record) return E_POINTER;
  *record = nullptr;
  // Rows() is 0 before the first load, which this call does not start, so GetRecordCount or
  // GetSize has to come first.
  if (current >= data.Rows()) return E_FAIL;
  auto *made = new (std::nothrow) iBigTableRecord(static_cast<ITableDataW *>(this), LONG(current));
  if (!made) return E_OUTOFMEMORY;
  *record = made;
  return S_OK;
}

HRESULT iBigTable::GetNextRecord(IRecordQV **record) {
  HRESULT hr = GetRecord(record);
  if (hr == S_OK) ++current;
  return hr;
}

iBigTableLang *iBigTable::Language(bool target) {
  iBigTableLang *&language = languages[target ? 1 : 0];
  if (!language) {
    try {
      // The constructor asks the table for its size and so loads it; only then does Rows() tell
      // whether the current row exists.
      language = new iBigTableLang(static_cast<ITableDataW *>(this), data, target ? targetCode : sourceCode);
      language->SetRow(current < data.Rows() ? LONG(current) : -1);
    } catch (...) {
      language = nullptr;
    }
  }
  return language;
}

HRESULT iBigTable::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  // The place in this list is the index in languages: 0 for source, 1 for target.
  return FindDispIDInList(name, grfdex, id, 0, u"source,target");
}

HRESULT iBigTable::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                            IServiceProvider *caller) {
  int member = IndexFromDispId(id);
  if (member != 0 && member != 1) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  if (!result) return S_OK;
  return Guarded([&]() -> HRESULT {
    iBigTableLang *language = Language(member == 1);
    return VariantSetDispatch(result, language ? language->AsDispatch() : nullptr);
  });
}

HRESULT iBigTable::GetRowObject(REFGUID kind, IDispatch **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  bool target;
  if (IsEqualGuid(kind, GUID_SourceTermFilter) || IsEqualGuid(kind, GUID_SourceProhibited))
    target = false;
  else if (IsEqualGuid(kind, GUID_TargetTermFilter) || IsEqualGuid(kind, GUID_TargetProhibited))
    target = true;
  else
    return E_NOINTERFACE;
  return Guarded([&]() -> HRESULT {
    iBigTableLang *language = Language(target);
    if (!language) return E_NOINTERFACE;
    *out = language->AsDispatch();
    (*out)->AddRef();
    return S_OK;
  });
}

HRESULT iBigTable::CallValue(DISPPARAMS *params, VARIANT *result) {
  if (!result) return S_OK;
  return Guarded([&]() -> HRESULT {
    Load();
    if (!params || params->cArgs == 0) return VariantSetInt(result, INT(data.Rows()));
    LONG column = -1, row = -1;
    if (!GetDispArgLong(0, params, column) || !GetDispArgLong(1, params, row)) return DISP_E_BADPARAMCOUNT;
    // Row -1 asks for the title: (2, -1) gives the name of column 2.
    return VariantSetString(result, row == -1 ? data.ColumnName(int(column)) : data.Cell(int(column), row));
  });
}

HRESULT MakeTermTable(IRecordSetQV **out, const BIGTABLE_INPUTS &inputs) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!inputs.provider || !inputs.termbase) return E_POINTER;
  if (!*inputs.termbase) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    // The creation reference becomes the caller's. The concepts are not read yet; the first
    // request that calls Load does that.
    auto *made = new (std::nothrow) iBigTable(inputs);
    if (!made) return E_OUTOFMEMORY;
    *out = static_cast<IRecordSetQV *>(made);
    return S_OK;
  });
}

// ---- iBigTableRecord ----

HRESULT iBigTableRecord::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IRecordQV)) return E_NOINTERFACE;
  *ppv = static_cast<IRecordQV *>(this);
  AddRef();
  return S_OK;
}

HRESULT iBigTableRecord::GetValue(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text || !length) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // The record holds a row number and no text of its own, so it shows what the table has there
    // now.
    const WCHAR *cell = owner->GetText(int(field), int(row));
    return HandOut(cell ? cell : u"", allocator, text, length);
  });
}

// ---- iBigTableLang ----

iBigTableLang::iBigTableLang(ITableDataW *table, CBigTable &data, const std::u16string &code)
    : table(table), code(code) {
  int columns = 0, rowCount = 0;
  // Called for its effect, not its numbers: it loads the table, and the columns have to be there
  // before their list is taken. The list is not renewed later.
  table->GetSize(&columns, &rowCount);
  list = data.LanguageColumns(code);
}

HRESULT iBigTableLang::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  if (name && table) {
    // The id stands for the place in list, not for the column: with the list 0, 3, 5 the title of
    // column 3 gives index 1.
    for (size_t i = 0; i < list.size(); ++i) {
      const WCHAR *title = table->GetColumnTitle(list[i]);
      if (title && std::u16string_view(title) == name) return DispIdFromIndex(int(i), id);
    }
  }
  return FindDispIDInList(name, grfdex, id, 0, u"");
}

HRESULT iBigTableLang::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                EXCEPINFO *excep, IServiceProvider *caller) {
  const int member = IndexFromDispId(id);
  // Ids up to 2 are left to the base, as are those past the end of the list.
  if (member >= int(list.size()) || id <= 2) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  // Scripts read the row; they never write it.
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) return DISP_E_MEMBERNOTFOUND;
  if (!result) return S_OK;
  // Without a table or a current row a member reads as an empty text, not as an error.
  if (member < 0 || !table || current < 0) return VariantSetString(result, u"");
  return VariantSetString(result, table->GetText(list[size_t(member)], int(current)));
}

HRESULT iBigTableLang::GetMemberProperties(DISPID id, DWORD fetch, DWORD *props) {
  if (!props) return E_POINTER;
  *props = 0;
  const int member = IndexFromDispId(id);
  if (member < 0 || member >= int(list.size())) return E_INVALIDARG;
  *props = fetch & kReadOnlyMask;
  return S_OK;
}

HRESULT iBigTableLang::GetMemberName(DISPID id, BSTR *name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  const int member = IndexFromDispId(id);
  if (member < 0 || member >= int(list.size()) || !table) return E_INVALIDARG;
  const WCHAR *title = table->GetColumnTitle(list[size_t(member)]);
  if (!title || !*title) return E_INVALIDARG;
  *name = SysAllocString(title);
  return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT iBigTableLang::GetNextDispID(DWORD, DISPID id, DISPID *next) {
  if (!next) return E_POINTER;
  DISPID first = 0;
  DispIdFromIndex(0, &first);
  // 0, -6 and DISPID_STARTENUM begin the walk, and any other id leads to the one after it. With
  // three columns it passes indexes 0, 1 and 2 and then ends with E_INVALIDARG.
  const DISPID candidate = (id == 0 || id == -6 || id == DISPID_STARTENUM) ? first : id + 1;
  const int member = IndexFromDispId(candidate);
  if (member < 0 || member >= int(list.size())) return E_INVALIDARG;
  *next = candidate;
  return S_OK;
}
