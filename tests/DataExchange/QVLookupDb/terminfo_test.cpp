// The term information objects built from tables in memory: two values of one field, fields
// that are never enumerated, the enumeration's ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <win32/com.h>
#include <win32/wstring.h>

#include "memoryrecords.h"
#include "stringpool.h"
#include "terminfo.h"

namespace {

std::vector<MemoryRow> Rows(const std::vector<std::vector<std::u16string>> &rows) {
  std::vector<MemoryRow> out;
  for (const auto &row : rows) out.push_back(MemoryRow(row.begin(), row.end()));
  return out;
}

// Fields: id, level, name, type, five flags. Values: language, value id, field id, term id,
// entry id, text.
template <class Info>
void Fill(Info &info, CStringPool *pool) {
  auto *fieldSet = new CMemoryRecords(Rows({
      {u"1", u"3", u"Status", u"5", u"0", u"0", u"0", u"0", u"0"},
      {u"2", u"3", u"Picture", u"6", u"0", u"0", u"0", u"0", u"0"},
      {u"3", u"3", u"Nothing", u"0", u"0", u"0", u"0", u"0", u"0"},
      {u"4", u"1", u"Subject", u"1", u"0", u"0", u"0", u"0", u"0"},
      {u"5", u"3", u"Note", u"1", u"0", u"0", u"0", u"0", u"0"},
  }));
  auto *valueSet = new CMemoryRecords(Rows({
      {u"1033", u"11", u"1", u"71", u"7", u"approved"},
      {u"1033", u"12", u"1", u"71", u"7", u"checked"},
      {u"1033", u"13", u"2", u"71", u"7", u"clot.png"},
      {u"1033", u"14", u"5", u"72", u"7", u"other term"},
  }));
  auto *fields = new CIndividualFields(pool);
  fields->Load(fieldSet);
  CIndividualValuesEntry values(pool);
  values.Load(valueSet);
  info.Build(fields, &values);
  fieldSet->Release();
  valueSet->Release();
}

std::vector<std::u16string> Names(IPropertyENUM *e) {
  IMalloc *heap = nullptr;
  CoGetMalloc(1, &heap);
  std::vector<std::u16string> names;
  for (HRESULT hr = e->Reset(); hr == S_OK && names.size() < 16; hr = e->Next()) {
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (e->GetCurrent(heap, &text, &length) != S_OK) break;
    names.emplace_back(text, length);
    heap->Free(text);
  }
  return names;
}

std::u16string ValueOf(IPropertyENUM *e, const char16_t *name) {
  IMalloc *heap = nullptr;
  CoGetMalloc(1, &heap);
  WCHAR *text = nullptr;
  ULONG length = 0;
  if (e->GetByName(name, heap, &text, &length) != S_OK) return u"(none)";
  std::u16string value(text, length);
  heap->Free(text);
  return value;
}

TEST(LookUpTermInfo, ATermsPropertiesByItsFields) {
  auto *pool = new CStringPool;
  auto *info = new iExchangeLangTermInfo(7, 71);
  Fill(*info, pool);
  // Pictures and fields without a type are not enumerated, nor entry-level fields.
  EXPECT_EQ(Names(info), (std::vector<std::u16string>{u"Status", u"Note"}));
  const struct {
    const char16_t *name, *value;
  } cases[] = {
      {u"Status", u"approved"},   // the first of two values
      {u"Picture", u"clot.png"},  // a value of a field that is not enumerated
      {u"Note", u"(none)"},       // a value of another term of the entry
      {u"status", u"(none)"},
  };
  for (const auto &c : cases) EXPECT_EQ(ValueOf(info, c.name), c.value) << qv::ToUtf8(c.name);
  EXPECT_EQ(info->RecordCount(), 3u);
  EXPECT_EQ(info->Next(), S_FALSE);
  EXPECT_EQ(info->Next(), S_FALSE);
  info->Release();
  pool->Release();
}

TEST(LookUpTermInfo, AnEntrysPropertiesAndAnObjectWithoutFields) {
  auto *pool = new CStringPool;
  auto *entry = new iExchangeTermInfo;
  Fill(*entry, pool);
  EXPECT_EQ(Names(entry), (std::vector<std::u16string>{u"Subject"}));
  EXPECT_EQ(ValueOf(entry, u"Note"), u"other term");
  IPropertyENUM *source = nullptr, *target = nullptr;
  EXPECT_EQ(entry->GetTermProperties(u"clot", u"Gerinnsel", &source, &target), E_FAIL);  // no owner
  EXPECT_EQ(entry->GetTermProperties(u"", u"Gerinnsel", &source, &target), E_INVALIDARG);
  EXPECT_EQ(entry->GetTermProperties(u"clot", u"Gerinnsel", nullptr, &target), E_POINTER);
  entry->Release();
  auto *none = new iExchangeLangTermInfo(0, 0);
  EXPECT_EQ(none->Reset(), E_FAIL);
  EXPECT_EQ(none->Next(), E_FAIL);
  none->Release();
  pool->Release();
}

}  // namespace
