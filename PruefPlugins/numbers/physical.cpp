// The physical quantity validator.
#include "physical.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <win32/commctrl.h>
#include <win32/win32.h>
#include "objects/connsecrets.h"
#include "objects/guid.h"
#include "texts.h"

// Recognises a number followed by a unit and converts it to a base unit through a table of units
// in an external record set. The settings give a source id, a connection text and six column
// names, which Connect turns into exchange, records and fieldIndex. ParseAt marks the span and
// ParseValue evaluates it; both look the unit up through FindUnit, so neither works before records
// is open. The settings page edits the same members, and Apply connects again. The unit cache
// holds answers from the open record set and is dropped whenever that set, its file or the
// language changes.
const WCHAR *const iNVphysical::kFieldKeys[kFieldCount] = {
    u"DataUnitField", u"DataBaseUnitField", u"DataBaseFactorField",
    u"DataBaseOffsetField", u"DataIsSIField", u"DataToleranzField",
};

namespace {
// Entry i belongs to kFieldKeys[i], fields[i] and fieldIndex[i], so a new column must be inserted
// at the same place in both tables and in the constants that LookUpUnit uses as indexes.
constexpr int kFieldCombos[iNVphysical::kFieldCount] = {
    iNVphysical::kUnitCombo, iNVphysical::kBaseUnitCombo, iNVphysical::kFactorCombo,
    iNVphysical::kOffsetCombo, iNVphysical::kIsSICombo, iNVphysical::kToleranceCombo,
};

// Passed to FindRecord by LookUpUnit; it ignores both texts and the context, so the callback
// itself tells no record from another.
int TakeEveryRecord(const WCHAR *, const WCHAR *, void *) { return 0; }

// A real number from the start of a text, as the C run time reads it; fallback when the
// text holds none.
double ReadReal(const std::u16string &text, double fallback, bool *read = nullptr) {
  std::string narrow;
  for (WCHAR c : text) {
    // Stops at the first character outside ASCII, so the cast below loses nothing and a number in
    // front of such a character is still read.
    if (c > 0x7F) break;
    narrow += static_cast<char>(c);
  }
  const char *begin = narrow.c_str();
  char *end = nullptr;
  double value = std::strtod(begin, &end);
  if (read) *read = end != begin;
  // strtod leaves end at begin when it consumed nothing. "abc" therefore gives the fallback, while
  // "0" gives a genuine 0.
  return end == begin ? fallback : value;
}

// Widening char by char is enough because the output is ASCII. With "%g" the text has six
// significant digits: 1234567 becomes 1.23457e+06.
std::u16string Format(const char *format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return std::u16string(text, text + std::strlen(text));
}
}  // namespace

iNVphysical::~iNVphysical() { Disconnect(); }

HRESULT iNVphysical::QueryInterface(REFIID riid, void **ppv) {
  // IPreparePack is a base of its own, so its pointer needs this cast; other interfaces, and a
  // null ppv, are left to the base class.
  if (ppv && IsEqualGuid(riid, IID_IPreparePack)) {
    *ppv = static_cast<IPreparePack *>(this);
    AddRef();
    return S_OK;
  }
  return iNumValidate::QueryInterface(riid, ppv);
}

HRESULT iNVphysical::GetName(WCHAR *buffer, int *length) { return CopyName(NumberText(206), buffer, length); }

HRESULT iNVphysical::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_iNVphysical;
  return S_OK;
}

HRESULT iNVphysical::GetErrorText(unsigned code, WCHAR *buffer, int *length) {
  if (!buffer || !length) return E_POINTER;
  // The two codes map to the texts 1600 and 1601. ParseValue sets 101 for a unit that is not
  // marked SI while kOnlySI is on.
  if (code != 100 && code != 101) return E_INVALIDARG;
  return CopyName(NumberText(1500 + code), buffer, length);
}

HRESULT iNVphysical::ResetSegment() {
  // Results of ParseValue point into these strings through typeName and detailText, so they must
  // not be read after this call.
  units.clear();
  return S_OK;
}

std::u16string iNVphysical::WithoutPassword(const std::u16string &connection) {
  return ConnectionWithoutPasswords(connection);
}

// Absent keys fall back to defaults or empty texts. A connection that cannot be made is not
// reported here: records simply stays null, and ParseAt and ParseValue then refuse.
HRESULT iNVphysical::LoadSettings(IQVXmlDocument *, IQVXmlNode *node) {
  std::vector<WCHAR> text(4096, 0);
  auto read = [&](const WCHAR *key, std::u16string &into) {
    text[0] = 0;
    if (node && ReadValue(node, key, text.data(), 4096) == S_OK) into = text.data();
    else into.clear();
  };
  options = static_cast<DWORD>(ReadDecimal(node, u"options", 0));
  diffUnits = static_cast<int>(ReadDecimal(node, u"diff_units", 1));
  std::u16string value;
  read(u"DataSource", value);
  // Cleared first, so that an absent id does not leave the previous source in place.
  source = CLSID{};
  if (!value.empty()) ParseGuid(value.c_str(), source);
  read(u"DataSourceCmd", command);
  for (int i = 0; i < kFieldCount; ++i) read(kFieldKeys[i], fields[i]);
  read(u"Toleranz", value);
  tolerance = ReadReal(value, 0.0);
  Connect();
  return S_OK;
}

HRESULT iNVphysical::SaveSettings(IQVXmlDocument *document, IQVXmlNode *node) {
  HRESULT hr = iNumValidate::SaveSettings(document, node);
  if (FAILED(hr)) return hr;
  WCHAR id[40] = {};
  GuidToString(source, id, 40);
  // Only the stored copy goes through WithoutPassword; command keeps its full text, because the
  // running connection is opened with it.
  const std::u16string stored = WithoutPassword(command);
  if (FAILED(WriteDecimal(document, node, u"options", options)) ||
      FAILED(WriteDecimal(document, node, u"diff_units", diffUnits)) ||
      FAILED(WriteValue(document, node, u"DataSource", id)) ||
      FAILED(WriteValue(document, node, u"DataSourceCmd", stored.c_str())) ||
      FAILED(WriteValue(document, node, u"Toleranz", Format("%g", tolerance).c_str())))
    return E_FAIL;
  for (int i = 0; i < kFieldCount; ++i)
    if (FAILED(WriteValue(document, node, kFieldKeys[i], fields[i].c_str()))) return E_FAIL;
  return S_OK;
}

// ---- connecting ----

void iNVphysical::Disconnect() {
  // The pointers are nulled after release, so calling this twice, as Connect followed by the
  // destructor does, releases nothing twice. An index of -1 means the column is not there.
  if (records) records->Release();
  records = nullptr;
  if (exchange) exchange->Release();
  exchange = nullptr;
  std::fill(std::begin(fieldIndex), std::end(fieldIndex), -1);
  ForgetUnits();
}

// Fills two parallel lists: ids[i] is the class id of list[i]. The caller owns one reference on
// each entry of list and must release it. True with empty lists means that the host enumerates but
// offers nothing usable.
bool iNVphysical::ListSources(std::vector<IExchangeData *> &list, std::vector<CLSID> &ids) {
  IEnumShareData *shared = nullptr;
  if (FAILED(QueryHostInterface(IID_IEnumShareData, reinterpret_cast<void **>(&shared))) || !shared) return false;
  shared->Reset();
  // The bound ends the loop even if the enumerator keeps delivering.
  for (int guard = 0; guard < 4096; ++guard) {
    IUnknown *next = nullptr;
    ULONG fetched = 0;
    if (shared->Next(1, IID_IExchangeData, reinterpret_cast<void **>(&next), &fetched) != S_OK || !fetched || !next)
      break;
    IExchangeData *data = nullptr;
    IPersist *persist = nullptr;
    if (SUCCEEDED(next->QueryInterface(IID_IExchangeData, reinterpret_cast<void **>(&data))) && data &&
        SUCCEEDED(next->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) && persist) {
      CLSID id{};
      // A source without an id still gets an entry, otherwise the two lists would shift against
      // each other.
      if (persist->GetClassID(&id) != S_OK) id = CLSID{};
      list.push_back(data);
      ids.push_back(id);
      // The reference now belongs to list; nulling the pointer keeps the release below from taking
      // it away.
      data = nullptr;
    }
    if (persist) persist->Release();
    if (data) data->Release();
    next->Release();
  }
  shared->Release();
  return true;
}

// Translates the configured column names into column numbers of the open record set. The cache
// goes first, since its answers were read through the old numbers.
void iNVphysical::LookUpFields() {
  ForgetUnits();
  std::fill(std::begin(fieldIndex), std::end(fieldIndex), -1);
  if (!records) return;
  for (LONG f = 0; f < 4096; ++f) {
    WCHAR *name = nullptr;
    ULONG length = 0;
    if (records->GetFieldName(f, heap, &name, &length) != S_OK) {
      // The name is freed on the failing path too, in case the call allocated before it failed.
      if (name) heap->Free(name);
      break;
    }
    const std::u16string field = name ? std::u16string(name, length) : std::u16string();
    if (name) heap->Free(name);
    // Names must match exactly, and the first column of a given name wins. With columns "Unit" and
    // "Factor", a setting of "Factor" gets index 1. Empty settings stay at -1, and two settings
    // may share a column.
    for (int i = 0; i < kFieldCount; ++i)
      if (fieldIndex[i] < 0 && !fields[i].empty() && field == fields[i]) fieldIndex[i] = static_cast<int>(f);
  }
}

void iNVphysical::Connect() {
  Disconnect();
  std::vector<IExchangeData *> list;
  std::vector<CLSID> ids;
  if (!ListSources(list, ids)) return;
  for (size_t i = 0; i < list.size(); ++i)
    if (!exchange && IsEqualGuid(ids[i], source)) {
      exchange = list[i];
      // Takes a reference of its own, because the loop below releases the whole list, the chosen
      // source included.
      exchange->AddRef();
    }
  for (IExchangeData *data : list) data->Release();
  if (!exchange) return;
  IRecordSetQV *opened = nullptr;
  // If opening fails, exchange stays set while records is null; code that needs units must
  // therefore test records, not exchange.
  if (SUCCEEDED(exchange->OpenSource(command.c_str(), IID_IRecordSetQV, reinterpret_cast<void **>(&opened))) && opened) {
    records = opened;
    LookUpFields();
  }
}

// ---- recognition and evaluation ----

HRESULT iNVphysical::SetLanguage(IParseTable *next, BOOL sourceSide) {
  ForgetUnits();  // a run begins: the book is read again
  return iNumValidate::SetLanguage(next, sourceSide);
}

// lastKnown and recentUnits point at elements of known, so the three must be cleared together or
// the pointers would dangle.
void iNVphysical::ForgetUnits() {
  known.clear();
  lastKnown = nullptr;
  std::fill(std::begin(recentUnits), std::end(recentUnits), nullptr);
}

// Answers from the last unit, then from a small slot table, then from the map, and asks the record
// set only when all three miss. Out is written only when the unit is found, so callers preset it.
bool iNVphysical::FindUnit(const WCHAR *unit, int length, UNIT *out) {
  if (!records || fieldIndex[kUnit] < 0 || length <= 0) return false;
  // Cached entries contain the default tolerance of the time they were made, so a changed
  // tolerance makes them stale. The size limit keeps a long run with many unknown words from
  // growing the map without end.
  if (knownTolerance != tolerance || known.size() > 4096) {
    ForgetUnits();
    knownTolerance = tolerance;
  }
  // The unit asked last is mostly asked again (at each digit of a number before it).
  auto same = [&](const std::pair<const std::u16string, KNOWN_UNIT> *known) {
    return known && known->first.size() == static_cast<size_t>(length) &&
           std::char_traits<char16_t>::compare(known->first.data(), unit, static_cast<size_t>(length)) == 0;
  };
  const std::pair<const std::u16string, KNOWN_UNIT> *at = lastKnown;
  if (!same(at)) {
    // Then the slot of the recent units, and only then the map (its hash and bucket cost
    // more than a unit's few characters).
    const size_t slot =
        (static_cast<size_t>(length) * 0x9E37u + unit[0] * 0x3Bu + unit[length / 2] * 7u + unit[length - 1]) %
        kRecentUnits;
    // Length is at least 1 here, so the three character reads stay inside the unit; for "m" they
    // all read the same character, and the sum is 47806 before the remainder. Two units may share
    // a slot: same() compares the full text, and the later one replaces the earlier.
    at = recentUnits[slot];
    if (!same(at)) {
      const std::u16string_view text(unit, static_cast<size_t>(length));
      auto found = known.find(text);
      if (found == known.end()) {
        const std::u16string key(text);
        KNOWN_UNIT entry;
        entry.unit.tolerance = tolerance;  // as the callers preset it
        // Misses are stored as well, so a word that is no unit costs one search of the record set
        // rather than one per attempt.
        entry.found = LookUpUnit(key, &entry.unit);
        found = known.emplace(key, std::move(entry)).first;
      }
      // Keeping this address relies on the map's elements staying where they are while it grows.
      at = recentUnits[slot] = &*found;
    }
    lastKnown = at;
  }
  if (at->second.found && out) *out = at->second.unit;
  return at->second.found;
}

bool iNVphysical::LookUpUnit(const std::u16string &key, UNIT *out) {
  IRecordSetQV *found = nullptr;
  // The search result is an object of its own and is released on each path, even when the call
  // reports failure.
  if (records->FindRecord(fieldIndex[kUnit], key.c_str(), &TakeEveryRecord, nullptr, &found) != S_OK || !found) {
    if (found) found->Release();
    return false;
  }
  if (out) {
    IRecordQV *record = nullptr;
    if (found->GetRecord(&record) == S_OK && record) {
      // Reads one column of the record; a column that is not configured, a failed read and an
      // empty text all count as not present.
      auto value = [&](int which, bool *present) {
        *present = false;
        WCHAR *text = nullptr;
        ULONG n = 0;
        std::u16string v;
        if (fieldIndex[which] >= 0 && record->GetValue(fieldIndex[which], heap, &text, &n) == S_OK && text) {
          v.assign(text, n);
          *present = !v.empty();
        }
        if (text) heap->Free(text);
        return v;
      };
      bool present = false;
      out->base = value(kBaseUnit, &present);
      std::u16string text = value(kFactor, &present);
      // A missing or unreadable factor is 1 and an offset 0, so a unit with only a name converts
      // to its own number. With base "m" and factor "0.01", 5 cm becomes 0.05 m.
      out->factor = present ? ReadReal(text, 1.0) : 1.0;
      text = value(kOffset, &present);
      out->offset = present ? ReadReal(text, 0.0) : 0.0;
      text = value(kTolerance, &present);
      out->tolerance = present ? ReadReal(text, tolerance) : tolerance;
      text = value(kIsSI, &present);
      // The column is read as a number: "1" marks an SI unit, while "0", an empty text or a word
      // such as "true" does not.
      out->si = present && ReadReal(text, 0.0) != 0.0;
      // strtod accepts "inf" and "nan", which would otherwise spread into each value computed with
      // this unit.
      if (!std::isfinite(out->factor)) out->factor = 1.0;
      if (!std::isfinite(out->offset)) out->offset = 0.0;
      record->Release();
    }
  }
  found->Release();
  return true;
}

// S_FALSE says that no number with a known unit starts here; E_FAIL says that the validator is not
// ready, the position is out of range or it lies inside a word.
HRESULT iNVphysical::ParseAt(CLIP_NUMBER *clip, unsigned, unsigned *readings) try {
  if (!clip || !clip->text) return E_POINTER;
  if (!language || !records || !numberFlags) return E_FAIL;
  if (readings) *readings = 1;
  const WCHAR *text = clip->text;
  const int length = clip->length;
  const int p = clip->position;
  if (p < 0 || p >= length) return E_FAIL;
  // Both helpers answer 0 or false outside the text, so neighbours can be asked about without a
  // bounds check.
  auto flags = [&](int i) { return i >= 0 && i < length ? numberFlags->Flags(text[i]) : 0; };
  auto word = [&](int i) { return i >= 0 && i < length && clip->classes ? (clip->classes[i] & 0x04) != 0 : false; };
  // The position is that of the number itself. A sign just before it joins the match; otherwise a
  // word character there means the number is the tail of a word and is refused.
  int start = p;
  if (p > 0 && (flags(p - 1) & NF_SIGN)) start = p - 1;
  else if (p > 0 && word(p - 1)) return E_FAIL;
  int i = p;
  const WCHAR first = text[p];
  // A numeric character other than 0 to 9 is a complete number by itself, and the unit begins
  // right after it. ParseValue splits the text by the same test.
  if ((flags(p) & NF_NUMERIC) && !(first >= u'0' && first <= u'9')) {
    i = p + 1;
  } else {
    bool decimal = false, afterDecimal = false;
    for (; i < length; ++i) {
      const DWORD f = flags(i);
      if (IsClassDigit(text, clip->classes, i)) {
        afterDecimal = false;
        continue;
      }
      // Only a digit may follow the decimal mark within the number. If "." is the mark, "5.kg"
      // ends here with the mark counted to the number and "kg" left as the unit.
      if (afterDecimal) break;
      if (f & NF_EXPONENT) {
        // An exponent closes the number: one optional sign and the digits after it are taken, so
        // "1.5e-3m" leaves "m" when "e" has the exponent flag.
        int k = i + 1;
        if (k < length && (flags(k) & NF_SIGN)) ++k;
        while (k < length && IsClassDigit(text, clip->classes, k)) ++k;
        i = k;
        break;
      }
      if (word(i)) break;
      if (f & NF_GROUP) continue;
      if ((f & NF_DECIMAL) && !decimal) {
        decimal = afterDecimal = true;
        continue;
      }
      break;
    }
  }
  if (i == p) return S_FALSE;
  int unitStart = i;
  // Skips one space at most; a second one leaves the unit empty, and FindUnit refuses an empty
  // unit.
  if ((options & kSpaceBeforeUnit) && unitStart < length && (flags(unitStart) & NF_SPACE)) ++unitStart;
  int unitEnd = unitStart;
  while (unitEnd < length && !(flags(unitEnd) & (NF_SPACE | NF_OPERATOR))) ++unitEnd;
  // The whole run up to a space or operator must be a known unit; shorter beginnings are not
  // tried. A plain number has an empty unit and is refused here too. The answer stays in the cache
  // for ParseValue.
  if (!FindUnit(text + unitStart, unitEnd - unitStart, nullptr)) return S_FALSE;
  clip->match.start = start;
  clip->match.length = unitEnd - start;
  return S_OK;
} catch (...) {
  return E_FAIL;
}

// Splits the span into sign, number and unit, then converts to the base unit. An unknown unit
// still gives S_OK, with the values of a default UNIT and an empty base text.
HRESULT iNVphysical::ParseValue(const WCHAR *text, int length, _RESULT_NUMBER *result) try {
  if (!result) return E_POINTER;
  if (!records || !text || length <= 0 || !numberFlags) return E_FAIL;
  ResetResult(result);
  result->typeName = NumberText(301);
  DWORD format = 0x81;
  double sign = 1.0;
  int i = 0;
  if (numberFlags->Flags(text[0]) & NF_SIGN) {
    format = 0x881;
    // A plus sign only changes the format flags; the value is negated for a minus alone.
    if (numberFlags->Flags(text[0]) & NF_MINUS) sign = -1.0;
    i = 1;
  }
  double value = 0.0;
  std::u16string unit;
  if (i < length && (numberFlags->Flags(text[i]) & NF_NUMERIC) && !(text[i] >= u'0' && text[i] <= u'9')) {
    value = numberFlags->NumericValue(text[i]);
    unit.assign(text + i + 1, static_cast<size_t>(length - i - 1));
  } else {
    // Rewrites the number in the form strtod reads: group marks dropped, the language's decimal
    // and exponent marks as "." and "e", native digits as ASCII. The unit is carried along at the
    // end.
    std::u16string work;
    for (; i < length; ++i) {
      const DWORD f = numberFlags->Flags(text[i]);
      if (f & NF_GROUP) {
        format |= 0x8;
        continue;
      }
      if (f & NF_DECIMAL) {
        work += u'.';
        format |= 0x4;
        result->typeName = NumberText(302);
      } else if (f & NF_EXPONENT) {
        work += u'e';
        format |= 0x10;
        result->typeName = NumberText(303);
      } else {
        work += numberFlags->NativeToAscii(text[i]);
      }
    }
    std::string narrow;
    // Puts exactly one byte for each character, so the count strtod consumed is also an index into
    // work. "5µm" becomes 5, a \x01 byte and m; one byte is used, and the unit is "µm".
    for (WCHAR c : work) narrow += c < 0x80 ? static_cast<char>(c) : '\x01';
    char *end = nullptr;
    value = std::strtod(narrow.c_str(), &end);
    const size_t used = static_cast<size_t>(end - narrow.c_str());
    unit = work.substr(used);
  }
  result->value.kind = NK_REAL;
  result->certainty = 100.0;
  result->formatFlags = format;
  result->ev = kValidValue;
  // Drops the single space that ParseAt allowed, since the units are looked up without it.
  if ((options & kSpaceBeforeUnit) && !unit.empty() && (numberFlags->Flags(unit[0]) & NF_SPACE)) unit.erase(0, 1);
  UNIT u;
  u.tolerance = tolerance;
  if (!FindUnit(unit.c_str(), static_cast<int>(unit.size()), &u)) {
    u = UNIT{};
    u.tolerance = tolerance;
  }
  // The result holds bare pointers into this string, so the container must not move its earlier
  // elements when another is added. ResetSegment ends their life.
  units.push_back(u.base);
  result->typeName = units.back().c_str();
  result->detailText = units.back().c_str();
  result->factor = u.factor;
  // The 64-bit slots carry the bit patterns of the doubles, not rounded integers; a reader has to
  // copy them back the same way.
  std::memcpy(&result->detail64[0], &u.offset, sizeof(double));
  std::memcpy(&result->detail64[1], &u.tolerance, sizeof(double));
  // The sign applies to the number before the offset is added. With factor 1 and offset 273.15, 20
  // gives 293.15 and -10 gives 263.15.
  result->value.real = value * (sign * u.factor) + u.offset;
  // The value stays filled in; only the verdict changes.
  if ((options & kOnlySI) && !u.si) result->ev = 101;
  return S_OK;
} catch (...) {
  return E_OUTOFMEMORY;
}

// A real is written with its base unit, an integer as digits alone. On entry length is the room in
// buffer, on return the characters written without the terminator.
HRESULT iNVphysical::FormatValue(_RESULT_NUMBER *value, WCHAR *buffer, int *length) {
  if (!value || !buffer || !length) return E_POINTER;
  const std::u16string separator = (options & kSpaceBeforeUnit) ? u" " : u"";
  std::u16string text;
  if (value->value.kind == NK_REAL) {
    text = Format("%g", value->value.real) + separator + (value->detailText ? value->detailText : u"");
  } else if (value->value.kind == NK_INTEGER) {
    for (char c : std::to_string(value->value.integer)) text += static_cast<char16_t>(c);
  } else {
    return E_INVALIDARG;
  }
  if (*length <= 0) return E_INVALIDARG;
  // Too little room shortens the text and still returns S_OK: "0.05 m" with room for 5 gives
  // "0.05".
  const int copied = std::min(static_cast<int>(text.size()), *length - 1);
  std::memcpy(buffer, text.data(), static_cast<size_t>(copied) * sizeof(WCHAR));
  buffer[copied] = 0;
  *length = copied;
  return S_OK;
}

// ---- IPreparePack ----

IPreparePack *iNVphysical::UnitsPack() {
  // The caller owns the returned reference. Null means that no record set is open or that neither
  // it nor the source offers the interface.
  IPreparePack *pack = nullptr;
  if (!records) return nullptr;
  if (SUCCEEDED(records->QueryInterface(IID_IPreparePack, reinterpret_cast<void **>(&pack))) && pack) return pack;
  // A record set handed out apart from its source (the CSV source's) lacks it: the source
  // opened again with the same connection text names its files.
  pack = nullptr;
  if (exchange && FAILED(exchange->OpenSource(command.c_str(), IID_IPreparePack, reinterpret_cast<void **>(&pack))))
    pack = nullptr;
  return pack;
}

HRESULT iNVphysical::GetFileName(ULONG index, WCHAR *buffer, ULONG *size) try {
  IPreparePack *pack = UnitsPack();
  if (!pack) return E_FAIL;
  HRESULT hr = pack->GetFileName(index, buffer, size);
  pack->Release();
  return hr;
} catch (...) {
  return E_FAIL;
}

HRESULT iNVphysical::SetFileName(ULONG index, const WCHAR *path) try {
  IPreparePack *pack = UnitsPack();
  if (!pack) return E_FAIL;
  HRESULT hr = pack->SetFileName(index, path);
  // Done before the result is looked at, so the cache is dropped even when the new name was
  // refused.
  ForgetUnits();  // another book
  if (hr != S_OK) {
    pack->Release();
    return hr;
  }
  IExchangeDataInfo *info = nullptr;
  // Asks the record set, then the pack, for its connection text and takes it over as command, so
  // that later saving and connecting use the new file. UnitsPack returned a pack, so records is
  // not null here.
  if (FAILED(records->QueryInterface(IID_IExchangeDataInfo, reinterpret_cast<void **>(&info))) || !info) {
    info = nullptr;
    if (FAILED(pack->QueryInterface(IID_IExchangeDataInfo, reinterpret_cast<void **>(&info)))) info = nullptr;
  }
  if (info) {
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (info->GetConnection(heap, &text, &length) == S_OK && text) command.assign(text, length);
    if (text) heap->Free(text);
    info->Release();
  }
  pack->Release();
  return S_OK;
} catch (...) {
  return E_FAIL;
}

// ---- the settings page ----

void iNVphysical::FillPage() {
  CheckDlgButton(page, kOnlySIBox, (options & kOnlySI) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, kSpaceBox, (options & kSpaceBeforeUnit) ? BST_CHECKED : BST_UNCHECKED);
  // The three buttons must have consecutive ids from kIgnore on, in the order of diffUnits 0, 1
  // and 2.
  for (int i = 0; i < 3; ++i) CheckDlgButton(page, kIgnore + i, diffUnits == i ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemTextW(page, kToleranceEdit, Format("%g", tolerance).c_str());
  SetDlgItemTextW(page, kCommandEdit, command.c_str());
  pageSources.clear();
  std::vector<IExchangeData *> list;
  HWND combo = GetDlgItem(page, kSourceCombo);
  if (combo) SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  bool selected = false;
  if (ListSources(list, pageSources) && combo) {
    for (size_t i = 0; i < list.size(); ++i) {
      IPropertyPage *sourcePage = nullptr;
      if (FAILED(list[i]->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&sourcePage))) || !sourcePage)
        continue;
      PROPPAGEINFO info{};
      info.cb = sizeof info;
      if (sourcePage->GetPageInfo(&info) == S_OK && info.pszTitle) {
        LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(info.pszTitle));
        if (at >= 0) {
          // Sources without a title are left out, so the place in the box is not the index in
          // pageSources. The item data holds that index plus one, and 0 stands for no source.
          SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i + 1));
          if (IsEqualGuid(pageSources[i], source)) {
            SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
            selected = true;
          }
        }
      }
      // The strings of a PROPPAGEINFO are allocated for the caller, who frees them; the zeroed
      // structure makes the tests valid after a failed call.
      if (info.pszTitle) CoTaskMemFree(info.pszTitle);
      if (info.pszDocString) CoTaskMemFree(info.pszDocString);
      if (info.pszHelpFile) CoTaskMemFree(info.pszHelpFile);
      sourcePage->Release();
    }
  }
  for (IExchangeData *data : list) data->Release();
  // The entry for no source appears only when the configured one is not in the box, so the box
  // does not show a wrong choice.
  if (combo && !selected) {
    SendMessageW(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(NumberText(1906)));
    SendMessageW(combo, CB_SETITEMDATA, 0, 0);
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
  }
  // Without a record set there are no column names to offer, and the column boxes keep what they
  // had.
  if (!records) return;
  std::vector<std::u16string> names;
  for (LONG f = 0; f < 4096; ++f) {
    WCHAR *name = nullptr;
    ULONG length = 0;
    if (records->GetFieldName(f, heap, &name, &length) != S_OK) {
      if (name) heap->Free(name);
      break;
    }
    names.emplace_back(name ? std::u16string(name, length) : std::u16string());
    if (name) heap->Free(name);
  }
  for (int i = 0; i < kFieldCount; ++i) {
    HWND box = GetDlgItem(page, kFieldCombos[i]);
    if (!box) continue;
    SendMessageW(box, CB_RESETCONTENT, 0, 0);
    // The empty first entry means that no column is chosen. It shifts the names by one: column 2
    // is entry 3. This requires boxes that do not sort their entries.
    SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u""));
    int chosen = 0;
    for (size_t n = 0; n < names.size(); ++n) {
      SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names[n].c_str()));
      if (!fields[i].empty() && names[n] == fields[i] && !chosen) chosen = static_cast<int>(n) + 1;
    }
    SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
  }
}

void iNVphysical::ReadPage() {
  // Clears just the two bits the page shows; other bits loaded from the settings survive.
  DWORD next = options & ~DWORD(kOnlySI | kSpaceBeforeUnit);
  if (IsDlgButtonChecked(page, kOnlySIBox) == BST_CHECKED) next |= kOnlySI;
  if (IsDlgButtonChecked(page, kSpaceBox) == BST_CHECKED) next |= kSpaceBeforeUnit;
  options = next;
  for (int i = 0; i < 3; ++i)
    if (IsDlgButtonChecked(page, kIgnore + i) == BST_CHECKED) diffUnits = i;
  if (GetDlgItem(page, kToleranceEdit)) tolerance = ReadReal(ItemText(page, kToleranceEdit), 0.0);
  if (GetDlgItem(page, kCommandEdit)) command = ItemText(page, kCommandEdit);
  if (HWND combo = GetDlgItem(page, kSourceCombo)) {
    LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    LRESULT data = at >= 0 ? SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0) : 0;
    // An entry with data 0, no selection or an error value of -1 all lead to the empty id, and the
    // index stays within pageSources.
    source = data >= 1 && static_cast<size_t>(data) <= pageSources.size() ? pageSources[static_cast<size_t>(data - 1)]
                                                                          : CLSID{};
  }
  for (int i = 0; i < kFieldCount; ++i)
    if (HWND box = GetDlgItem(page, kFieldCombos[i])) {
      LRESULT at = SendMessageW(box, CB_GETCURSEL, 0, 0);
      // A box without a selection, as when no record set was open to fill it, leaves the
      // configured column name untouched.
      if (at < 0) continue;
      WCHAR text[512] = {};
      LRESULT n = SendMessageW(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0);
      if (n < 0 || n >= 512) continue;
      SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
      fields[i] = text;
    }
}

HRESULT iNVphysical::Activate(HWND parent, LPCRECT, BOOL modal) try {
  if (modal) return E_FAIL;
  // Noted before CreatePage sets the page, so the controls are filled only once and activating the
  // page again keeps the user's entries.
  const bool made = !page;
  if (!CreatePage(kPage, parent)) return S_FALSE;
  if (made) FillPage();
  return S_OK;
} catch (...) {
  return E_FAIL;
}

HRESULT iNVphysical::Apply() try {
  if (!page || !IsWindow(page)) return S_OK;
  // The settings must be read first, because Connect uses the source, command and column names.
  // Apply returns S_OK even when no connection results.
  ReadPage();
  Connect();
  return S_OK;
} catch (...) {
  return E_FAIL;
}

void iNVphysical::ChooseDatabase() {
  std::vector<IExchangeData *> list;
  std::vector<CLSID> ids;
  if (!ListSources(list, ids)) return;
  Disconnect();
  // The page is read before the search, so the source picked in the box is used even if it was not
  // applied yet.
  ReadPage();
  for (size_t i = 0; i < list.size(); ++i)
    if (!exchange && IsEqualGuid(ids[i], source)) {
      exchange = list[i];
      exchange->AddRef();
    }
  for (IExchangeData *data : list) data->Release();
  if (exchange) {
    WCHAR *text = nullptr;
    ULONG length = 0;
    // Only S_OK with a text replaces command and opens the records. Any other answer keeps the
    // command and leaves records null until a connection is made again.
    if (exchange->ChooseSource(page, heap, command.c_str(), &text, &length) == S_OK && text) {
      command.assign(text, length);
      IRecordSetQV *opened = nullptr;
      if (SUCCEEDED(exchange->OpenSource(command.c_str(), IID_IRecordSetQV, reinterpret_cast<void **>(&opened))) &&
          opened) {
        records = opened;
        LookUpFields();
      }
    }
    if (text) heap->Free(text);
  }
  // Shows the new connection text and offers the columns of the newly opened record set.
  FillPage();
}

bool iNVphysical::PageMessage(UINT message, WPARAM wParam, LPARAM) {
  // Only a click on the kOpen button is handled; false leaves other messages to the caller.
  if (message != WM_COMMAND || LOWORD(wParam) != kOpen || HIWORD(wParam) != BN_CLICKED) return false;
  ChooseDatabase();
  return true;
}
