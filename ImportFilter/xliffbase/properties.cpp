// Segment properties from the segment definitions of SDL XLIFF units (sdl:seg) and the
// unit's own "translate" and "approved" attributes, one segment cached at a time.
#include "xliffplugin.h"

#include <cstring>
#include <string>
#include "objects/strings.h"
#include "xmlfile.h"

namespace {
// kPercent, kOrigin and kTextMatch say that the attribute was present, whatever its value. The
// other bits are set only when the value was yes or true.
enum : DWORD {
  kPercent = 0x01,
  kTranslate = 0x04,
  kApproved = 0x08,
  kLocked = 0x10,
  kOrigin = 0x20,
  kTextMatch = 0x40,
  kStructMatch = 0x80,
};
// Both constants are positions in the origin list in ReadDefinition, where tm is 0 and
// document-match is 5. Reordering that list means changing them too.
constexpr LONG kDocumentMatch = 5;  // position in the origin list
constexpr LONG kFromTm = 0;

bool SameNoCase(const std::u16string &a, const char16_t *b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char16_t x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char16_t>(a[i] + 32) : a[i];
    char16_t y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char16_t>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  // Both strings must end together, otherwise a mere prefix would count as equal.
  return i == a.size() && !b[i];
}

// Position of the value in a "|"-separated list, compared without case; -1 when absent.
LONG IndexIn(const std::u16string &value, const char16_t *list) {
  LONG index = 0;
  std::u16string item;
  for (const char16_t *p = list;; ++p) {
    // The closing zero ends an item just as a bar does, so the last item is compared before -1 is
    // returned.
    if (*p == '|' || !*p) {
      if (SameNoCase(value, item.c_str())) return index;
      if (!*p) return -1;
      item.clear();
      ++index;
    } else {
      item += *p;
    }
  }
}

}  // namespace

void bXLIFFImportPlugin::FillPropertyCache(ULONG index) {
  if (cacheIndex == static_cast<LONG>(index)) return;
  // The index is noted before anything is read. If a read throws, the half-filled cache already
  // carries this index, which is why GetProperty clears it in its catch block.
  cacheIndex = static_cast<LONG>(index);
  cacheFlags = 0;
  cachePercent = 0;
  // -1 means no known list position, so it can equal neither kFromTm nor kDocumentMatch.
  cacheOrigin = cacheTextMatch = -1;
  IQVXmlNode *unit = segments.units[index];
  if (!unit) return;
  ReadDefinition(unit, index);
  std::u16string value;
  if (ReadAttribute(unit, u"translate", heap, value) && SameNoCase(value, u"yes")) cacheFlags |= kTranslate;
  if (ReadAttribute(unit, u"approved", heap, value) && SameNoCase(value, u"yes")) cacheFlags |= kApproved;
}

// The segment's own sdl:seg below its unit; a document without segment definitions has none.
IQVXmlNode *bXLIFFImportPlugin::FindDefinition(ULONG index) {
  IQVXmlNode *unit = index < segments.Count() ? segments.units[index] : nullptr;
  if (!segments.definitions || !unit) return nullptr;
  // Counts the segments directly before this one that share its unit. With units A, B, B, B and
  // index 3, k is 2 and the third sdl:seg below B is taken. This relies on segments of a unit
  // being adjacent and in the order of their definitions.
  ULONG k = 0;
  while (k < index && segments.units[index - k - 1] == unit) ++k;
  auto *find = new CWalkFindNode(u"sdl:seg", k);
  IQVXmlNode *definition = nullptr;
  // A failed search leaves definition null. Otherwise the caller receives a held reference and
  // must release it.
  find->Find(unit, &definition);
  find->Release();
  return definition;
}

void bXLIFFImportPlugin::ReadDefinition(IQVXmlNode *, ULONG index) {
  IQVXmlNode *definition = FindDefinition(index);
  std::u16string value;
  if (definition) {
    if (ReadAttribute(definition, u"percent", heap, value)) {
      cacheFlags |= kPercent;
      cachePercent = WStrToInt(value.c_str());
    }
    if (ReadAttribute(definition, u"locked", heap, value) && SameNoCase(value, u"true")) cacheFlags |= kLocked;
    if (ReadAttribute(definition, u"origin", heap, value)) {
      cacheFlags |= kOrigin;
      // An origin outside the list sets kOrigin all the same, with position -1.
      cacheOrigin = IndexIn(value, u"tm|interactive|auto-propagated|mt|source|document-match|auto-aligned");
    }
    if (ReadAttribute(definition, u"text-match", heap, value)) {
      cacheFlags |= kTextMatch;
      cacheTextMatch = IndexIn(value, u"SourceAndTarget|Source");
    }
    if (ReadAttribute(definition, u"struct-match", heap, value) && SameNoCase(value, u"true"))
      cacheFlags |= kStructMatch;
    definition->Release();
  }
}

HRESULT bXLIFFImportPlugin::GetProperty(ULONG index, DWORD id, void *buffer, ULONG *size) {
  if (!buffer || !size) return E_POINTER;
  if (index >= segments.Count()) return E_INVALIDARG;
  // Unknown ids are refused before the cache is touched, so asking for one does not displace the
  // cached segment.
  if (id != SEGINFO_MATCH && id != 12 && id != 14 && id != 16 && id != 19 && id != 20) return E_INVALIDARG;
  try {
    FillPropertyCache(index);
  } catch (...) {
    ClearPropertyCache();
    return E_OUTOFMEMORY;
  }
  // All of the given bits must be set, not just one of them.
  auto has = [&](DWORD flags) { return (cacheFlags & flags) == flags; };
  int32_t value = 0;
  switch (id) {
    case SEGINFO_MATCH:
      // A missing percentage is an error rather than 0, so the caller can tell it from a real
      // match of 0.
      if (!has(kPercent)) return E_INVALIDARG;
      value = cachePercent;
      break;
    case 12:
      value = has(kPercent | kOrigin | kStructMatch) && cachePercent == 100 && cacheOrigin == kDocumentMatch;
      break;
    case 14:
      // Percent 100, origin tm and text-match SourceAndTarget together give 1. Percent 99 or
      // text-match Source gives 0.
      value = has(kPercent | kOrigin | kTextMatch) && cachePercent == 100 && cacheOrigin == kFromTm &&
              cacheTextMatch == 0;
      break;
    case 16: value = has(kTranslate); break;
    case 19: value = has(kApproved); break;
    case 20: value = has(kLocked); break;
  }
  // On this error neither the buffer nor *size has been changed.
  if (*size < sizeof(int32_t)) return TYPE_E_BUFFERTOOSMALL;
  std::memcpy(buffer, &value, sizeof value);
  *size = sizeof(int32_t);
  return S_OK;
}
