// The physical quantity validator over a units table behind a fake record set served by a
// fake shared-data source: recognition, conversion to the base unit, the SI mark, the
// tolerance default, the written value, connecting by class identifier and field names,
// the package file names and the connection text written without its password.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include "objects/alloc.h"
#include "physical.h"
#include "support.h"
#include "support/test_env.h"
#include "../../support/secretsweep.h"

using namespace numtest;

namespace {

// Exercises the validator end to end against in-memory COM objects. CUnitsSide wires one up: CHost
// enumerates the sources, the CSource with the wanted class identifier opens its CUnits table, and
// lookups in that table come back as a one-row CUnits whose CRecord supplies the field texts. Read
// then walks a text as a scan would, calling ParseAt and Evaluate, and flattens the first hit into
// one string that the tests compare. The table stays shared between a test and its validator, so
// edited rows show up once the validator asks the table again.
QV_DEFINE_GUID(CLSID_FakeUnits, 0x3C1F49A2, 0x71D0, 0x4E55, 0x9B, 0x0E, 0x5A, 0x21, 0x6C, 0x40, 0x8D, 0x11);
// Differs from CLSID_FakeUnits in the last byte alone, 0x12 against 0x11, so a source has to be
// chosen by its whole identifier.
QV_DEFINE_GUID(CLSID_OtherSource, 0x3C1F49A2, 0x71D0, 0x4E55, 0x9B, 0x0E, 0x5A, 0x21, 0x6C, 0x40, 0x8D, 0x12);

using Row = std::vector<std::u16string>;

// Texts handed out are allocated on the caller's heap, which leaves the caller to free them. The
// terminating zero is copied too but not counted: "km" takes three WCHARs and gives a length of 2.
WCHAR *Copy(IMalloc *heap, const std::u16string &text, ULONG *length) {
  auto *out = static_cast<WCHAR *>(heap->Alloc((text.size() + 1) * sizeof(WCHAR)));
  std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  *length = static_cast<ULONG>(text.size());
  return out;
}

// One table row as a record of its own. It holds a copy of the row, so a record already handed out
// does not change when a test edits the table.
class CRecord : public bUnk, public IRecordQV {
 public:
  explicit CRecord(Row r) : row(std::move(r)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IRecordQV)) {
      *ppv = static_cast<IRecordQV *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetValue(LONG field, IMalloc *heap, WCHAR **text, ULONG *length) override {
    // The sign is tested first, because a negative index such as -1, which FieldIndex gives for a
    // field not found, would turn into a huge size_t in the cast.
    if (field < 0 || static_cast<size_t>(field) >= row.size()) return E_FAIL;
    *text = Copy(heap, row[static_cast<size_t>(field)], length);
    return S_OK;
  }
  HRESULT SetValue(LONG, const WCHAR *, ULONG) override { return E_NOTIMPL; }
  Row row;
};

// The units table, which also answers for its file name and connection text. Only lookup by
// FindRecord followed by GetRecord works here; moving through the records and writing them return
// E_NOTIMPL.
class CUnits : public bUnk, public IRecordSetQV, public IPreparePack, public IExchangeDataInfo {
 public:
  CUnits(Row f, std::vector<Row> r, std::u16string c) : fields(std::move(f)), rows(std::move(r)), connection(std::move(c)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    // Each interface is a separate base with its own address, so the pointer must be cast to
    // exactly the interface asked for before it goes out as void.
    if (IsEqualGuid(riid, IID_IRecordSetQV)) *ppv = static_cast<IRecordSetQV *>(this);
    else if (IsEqualGuid(riid, IID_IPreparePack)) *ppv = static_cast<IPreparePack *>(this);
    else if (IsEqualGuid(riid, IID_IExchangeDataInfo)) *ppv = static_cast<IExchangeDataInfo *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    // The reference added here belongs to the caller; unknown identifiers have already gone to
    // bUnk, which does its own counting.
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetFieldName(LONG field, IMalloc *heap, WCHAR **text, ULONG *length) override {
    if (field < 0 || static_cast<size_t>(field) >= fields.size()) return E_FAIL;
    *text = Copy(heap, fields[static_cast<size_t>(field)], length);
    return S_OK;
  }
  // Compares the whole text exactly, case included, and ignores the match callback. A hit returns
  // a new set holding just that row, which the caller must release; a miss is S_FALSE with a null
  // set, not an error. With duplicates the first row wins.
  HRESULT FindRecord(LONG field, const WCHAR *text, PFN_RECORD_MATCH, void *, IRecordSetQV **records) override {
    *records = nullptr;
    for (const Row &r : rows)
      if (static_cast<size_t>(field) < r.size() && r[static_cast<size_t>(field)] == text) {
        *records = new CUnits(fields, {r}, connection);
        return S_OK;
      }
    return S_FALSE;
  }
  HRESULT NewRecord(IRecordQV **) override { return E_NOTIMPL; }
  HRESULT UpdateRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT AddRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT GetRecordCount(ULONG *count) override {
    *count = static_cast<ULONG>(rows.size());
    return S_OK;
  }
  HRESULT MoveTo(ULONG) override { return E_NOTIMPL; }
  // Gives the first row only, which is enough because a set made by FindRecord has exactly one.
  // The new record is the caller's to release.
  HRESULT GetRecord(IRecordQV **record) override {
    if (rows.empty()) return E_FAIL;
    *record = new CRecord(rows[0]);
    return S_OK;
  }
  HRESULT GetNextRecord(IRecordQV **) override { return E_NOTIMPL; }
  HRESULT Begin(int) override { return S_OK; }
  // On entry size is the room in characters, on return the length without the zero. A room equal
  // to the length is refused, since the zero would not fit: "/data/units.csv" has 15 characters
  // and needs 16.
  HRESULT GetFileName(ULONG index, WCHAR *buffer, ULONG *size) override {
    if (index > 0 || !buffer || !size || *size <= file.size()) return E_FAIL;
    std::memcpy(buffer, file.c_str(), (file.size() + 1) * sizeof(WCHAR));
    *size = static_cast<ULONG>(file.size());
    return S_OK;
  }
  // Rewrites the connection text along with the file name, so that GetConnection reports the new
  // place. The rows stay as they are, whatever the path.
  HRESULT SetFileName(ULONG index, const WCHAR *path) override {
    if (index > 0 || !path) return E_FAIL;
    file = path;
    connection = u"File=" + file;
    return S_OK;
  }
  HRESULT GetConnection(IMalloc *heap, WCHAR **text, ULONG *length) override {
    *text = Copy(heap, connection, length);
    return S_OK;
  }
  HRESULT SetConnection(const WCHAR *) override { return E_NOTIMPL; }
  Row fields;
  std::vector<Row> rows;
  std::u16string connection;
  std::u16string file = u"/data/units.csv";
};

// A shared-data source that takes over the creator's reference to its table. A null table is
// allowed and makes a source that can be found but not opened.
class CSource : public bUnk, public IExchangeData, public IPersist {
 public:
  CSource(const CLSID &id, CUnits *units) : clsid(id), table(units) {}
  ~CSource() override {
    if (table) table->Release();
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IExchangeData)) *ppv = static_cast<IExchangeData *>(this);
    else if (IsEqualGuid(riid, IID_IPersist)) *ppv = static_cast<IPersist *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT OpenSource(const WCHAR *connection, REFIID riid, void **out) override {
    // Noted before the table is checked, so a failed attempt is recorded as well; a null
    // connection is kept as an empty text.
    opened = connection ? connection : u"";
    if (!table) return E_FAIL;
    return table->QueryInterface(riid, out);
  }
  HRESULT ChooseSource(HWND, IMalloc *, const WCHAR *, WCHAR **, ULONG *) override { return 1; }
  HRESULT GetClassID(CLSID *id) override {
    *id = clsid;
    return S_OK;
  }
  CLSID clsid;
  CUnits *table;
  std::u16string opened;
};

// Enumerates the sources and owns one reference to each, given back in the destructor. The cursor
// stays at the end after a full walk, so connecting a second time finds nothing unless Reset is
// called first.
class CHost : public bUnk, public IEnumShareData {
 public:
  std::vector<IUnknown *> sources;
  size_t at = 0;
  ~CHost() override {
    for (IUnknown *s : sources) s->Release();
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IEnumShareData)) {
      *ppv = static_cast<IEnumShareData *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Next(ULONG, REFIID riid, void **out, ULONG *fetched) override {
    *fetched = 0;
    if (at >= sources.size()) return S_FALSE;
    *fetched = 1;
    return sources[at++]->QueryInterface(riid, out);
  }
  HRESULT Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT Reset() override {
    at = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumShareData **) override { return E_NOTIMPL; }
};

const Row kFields = {u"unit", u"base", u"factor", u"offset", u"si", u"tolerance"};
const std::vector<Row> kUnitRows = {
    {u"km", u"m", u"1000", u"", u"1", u"0.5"},  {u"m", u"m", u"1", u"", u"1", u""},
    {u"g", u"kg", u"0.001", u"", u"1", u""},     {u"\u00b0F", u"K", u"0.5555556", u"255.3722", u"0", u""},
    {u"mi", u"m", u"1609.344", u"", u"", u""},
};

// A validator connected to the fake units source through the fake host.
struct CUnitsSide {
  iNumberFlags *flags = new iNumberFlags;
  iNVphysical *physical = new iNVphysical;
  CHost *host = new CHost;
  CSource *source = nullptr;
  CTableLanguage *language = MakeLanguage(u".", u",", u"3;0");
  explicit CUnitsSide(DWORD options, const std::u16string &command = u"units.csv") {
    // The source without a table comes first on purpose: a validator that took the first source
    // instead of comparing identifiers would fail to connect. The cast picks one of the several
    // IUnknown bases, as the plain conversion would be ambiguous.
    host->sources.push_back(static_cast<IExchangeData *>(new CSource(CLSID_OtherSource, nullptr)));
    source = new CSource(CLSID_FakeUnits, new CUnits(kFields, kUnitRows, command));
    // The list takes over the only reference; the member source is merely borrowed and is valid as
    // long as the host lives.
    host->sources.push_back(static_cast<IExchangeData *>(source));
    flags->BuildFromLanguage(language);
    physical->SetNumberFlags(static_cast<IUnknown *>(flags));
    physical->SetLanguage(language, TRUE);
    static_cast<IHostDepends *>(physical)->SetHost(static_cast<IEnumShareData *>(host));
    physical->SetOptions(options);
    // Differs from the 0.5 in the km row, so the results show whether a tolerance came from the
    // row or from this default.
    physical->SetTolerance(0.25);
    physical->SetSource(CLSID_FakeUnits);
    physical->SetCommand(command);
    for (int i = 0; i < iNVphysical::kFieldCount; ++i) physical->SetField(i, kFields[static_cast<size_t>(i)]);
    // Comes last because it works from the host, source, command and field names set above.
    // Changing the source or a field name later needs another call.
    physical->Connect();
  }
  // Releases the four objects held here. The source is left out because the host releases it.
  ~CUnitsSide() {
    physical->Release();
    flags->Release();
    host->Release();
    language->Release();
  }
  // A copy would hold the same raw pointers and release them a second time.
  CUnitsSide(const CUnitsSide &) = delete;
  CUnitsSide &operator=(const CUnitsSide &) = delete;

  // The first quantity: "start+length value base ev tolerance", or "none".
  std::string Read(const std::u16string &text) {
    // The clip and the span only point into this vector and the text, so both must live until
    // Evaluate has returned.
    std::vector<DWORD> classes = Classes(text, *flags);
    CLIP_NUMBER clip;
    clip.text = text.c_str();
    clip.classes = classes.data();
    clip.length = static_cast<int>(text.size());
    clip.numberFlags = flags;
    for (int p = 0; p < clip.length; ++p) {
      // Tries only characters that are numeric by class or by flag; either is enough, so signs and
      // fractions need not be classed as digits to be tried.
      if (!(classes[static_cast<size_t>(p)] & 0x100) && !(flags->Flags(text[static_cast<size_t>(p)]) & NF_NUMERIC)) continue;
      clip.position = p;
      unsigned readings = 1;
      if (physical->ParseAt(&clip, 0, &readings) != S_OK) continue;
      NUMBER_SPAN span;
      span.text = clip.text;
      span.classes = clip.classes;
      span.length = clip.length;
      span.numberFlags = flags;
      // Evaluate works on the match ParseAt has just found, so it is carried over from the clip;
      // the other members repeat the same text and classes.
      span.match = clip.match;
      _RESULT_NUMBER r;
      // Kept apart from "none", so that a quantity recognised but not converted cannot pass as one
      // not found.
      if (physical->Evaluate(&span, &r, nullptr) != S_OK) return "unevaluated";
      double tolerance = 0;
      // The tolerance travels as the raw bits of a double in the second 64-bit slot; copying the
      // bytes reads it back without converting the integer's value.
      std::memcpy(&tolerance, &r.detail64[1], sizeof tolerance);
      std::ostringstream out;
      // Two decimals hide the rounding in the factors: 2 mi is 3218.688 and prints as 3218.69. The
      // stream shows six significant digits, so expected values beyond that would come out
      // shortened.
      out << clip.match.start << "+" << clip.match.length << " " << std::round(r.value.real * 100) / 100 << " "
          << checktest::Narrow(r.typeName) << " " << r.ev << " " << tolerance;
      return out.str();
    }
    return "none";
  }
};

TEST(PhysicalValidator, RecognisesAndConvertsQuantities) {
  BindTexts();
  const struct {
    const char *name;
    DWORD options;
    std::u16string text;
    std::string expected;
  } cases[] = {
      {"unit right after the number", 0, u"Drive 5km now", "6+3 5000 m 10 0.5"},
      {"a space before the unit needs the option", 0, u"Drive 5 km now", "none"},
      {"a space before the unit with the option", iNVphysical::kSpaceBeforeUnit, u"Drive 5 km now", "6+4 5000 m 10 0.5"},
      {"a unit missing from the table", iNVphysical::kSpaceBeforeUnit, u"Drive 5 parsecs", "none"},
      {"a sign before the number belongs to the match and not to the offset", 0, u"At -40\u00b0F", "3+5 233.15 K 10 0.25"},
      {"a word character right before the number", 0, u"x5km", "none"},
      {"grams to kilograms", 0, u"Add 250g", "4+4 0.25 kg 10 0.25"},
      {"a vulgar fraction", iNVphysical::kSpaceBeforeUnit, u"Walk \u00bd km", "5+4 500 m 10 0.5"},
      {"no SI unit marked with the option", iNVphysical::kOnlySI, u"At 10\u00b0F", "3+4 260.93 K 101 0.25"},
      {"an empty SI field is no SI unit", iNVphysical::kOnlySI, u"Run 2mi", "4+3 3218.69 m 101 0.25"},
      {"the tolerance default for a row without one", 0, u"Run 2m", "4+2 2 m 10 0.25"},
  };
  // Options are fixed when the side is built, hence a new one per case. With kOnlySI a unit not
  // marked as SI is still matched and converted; only its ev turns from 10 to 101.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    CUnitsSide side(c.options);
    // Without a connection every text reads "none", and the cases expecting that would pass for
    // the wrong reason.
    ASSERT_TRUE(side.physical->Connected());
    EXPECT_EQ(side.Read(c.text), c.expected);
  }
}

// The units are looked up once and kept: a new run, another tolerance or another book
// reads the book again.
TEST(PhysicalValidator, TheBookIsReadAgainForANewRunToleranceOrFile) {
  BindTexts();
  CUnitsSide side(0);
  // A reference to the live table, so the edits below reach the validator's source directly,
  // without any notice to the validator.
  std::vector<Row> &rows = side.source->table->rows;
  EXPECT_EQ(side.Read(u"Run 2m"), "4+2 2 m 10 0.25");
  // Row 1 is "m" and column 2 its factor. The read above has already looked the unit up with
  // factor 1, so 2 * 3 = 6 appears only if SetTolerance makes the validator ask again.
  rows[1][2] = u"3";
  side.physical->SetTolerance(0.5);
  EXPECT_EQ(side.Read(u"Run 2m"), "4+2 6 m 10 0.5");
  rows[1][2] = u"4";
  side.physical->SetLanguage(side.language, TRUE);
  EXPECT_EQ(side.Read(u"Run 2m"), "4+2 8 m 10 0.5");
  rows[1][2] = u"5";
  ASSERT_EQ(side.physical->SetFileName(0, u"/other/units.csv"), S_OK);
  EXPECT_EQ(side.Read(u"Run 2m"), "4+2 10 m 10 0.5");
  // Removes the "m" row altogether; a result still kept from before would go on giving 10 m.
  rows.erase(rows.begin() + 1);
  side.physical->Connect();
  EXPECT_EQ(side.Read(u"Run 2m"), "none");
}

// Units already asked are found again without the map most of the time: with many units
// of the same length and edges asked in turns, each still reads as its own row, and a text
// missing from the book stays missing.
TEST(PhysicalValidator, ManyUnitsAskedInTurnsKeepTheirOwnRows) {
  BindTexts();
  CUnitsSide side(0);
  std::vector<Row> &rows = side.source->table->rows;
  // Factor i + 2 is different for each unit, so reading the number 1 gives back the factor and
  // tells which row answered: "1q7z" must give 9.
  for (int i = 0; i < 300; ++i)
    rows.push_back({u"q" + Widen(std::to_string(i)) + u"z", u"m", Widen(std::to_string(i + 2)), u"", u"1", u""});
  side.physical->Connect();
  ASSERT_TRUE(side.physical->Connected());
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < 400; ++k) {
      // 37 and 400 have no common factor, so k from 0 to 399 reaches each i once: 0, 37, 74 and so
      // on, with 407 wrapping to 7. Units from 300 up are not in the table, and the second round
      // asks for units and misses already seen.
      const int i = (k * 37) % 400;  // every unit, the neighbours apart
      const std::u16string unit = u"q" + Widen(std::to_string(i)) + u"z";
      const std::string expected =
          i < 300 ? "4+" + std::to_string(unit.size() + 1) + " " + std::to_string(i + 2) + " m 10 0.25" : "none";
      EXPECT_EQ(side.Read(u"Run 1" + unit + u" now"), expected) << i;
    }
  }
}

TEST(PhysicalValidator, FormatsTheValueInTheBaseUnit) {
  BindTexts();
  CUnitsSide side(iNVphysical::kSpaceBeforeUnit);
  std::u16string text = u"5 km";
  _RESULT_NUMBER r;
  ASSERT_EQ(side.physical->ParseValue(text.c_str(), static_cast<int>(text.size()), &r), S_OK);
  WCHAR buffer[32];
  int length = 32;
  ASSERT_EQ(side.physical->FormatValue(&r, buffer, &length), S_OK);
  EXPECT_EQ(std::u16string(buffer, static_cast<size_t>(length)), u"5000 m");
  WCHAR name[64];
  // The length is room on entry and count on return; FormatValue left 6 in it, too little for the
  // next text.
  length = 64;
  ASSERT_EQ(side.physical->GetErrorText(101, name, &length), S_OK);
  EXPECT_EQ(std::u16string(name, static_cast<size_t>(length)), u"no SI unit");
  EXPECT_EQ(side.physical->GetErrorText(102, name, &length), E_INVALIDARG);
}

TEST(PhysicalValidator, ConnectsByClassIdentifierAndFieldNames) {
  BindTexts();
  CUnitsSide side(0, u"File=units.csv");
  EXPECT_EQ(side.source->opened, u"File=units.csv");
  for (int i = 0; i < iNVphysical::kFieldCount; ++i) EXPECT_EQ(side.physical->FieldIndex(i), i);
  // A field name the table lacks does not prevent connecting: after the last Connect below its
  // index is -1, and the other fields still serve.
  side.physical->SetField(iNVphysical::kTolerance, u"no such field");
  side.physical->SetSource(CLSID_OtherSource);  // a source without a table
  side.physical->Connect();
  EXPECT_FALSE(side.physical->Connected());
  // A failed Connect must also drop the earlier table, or km would still be read from it.
  EXPECT_EQ(side.Read(u"5km"), "none");
  side.physical->SetSource(CLSID_FakeUnits);
  side.physical->Connect();
  EXPECT_TRUE(side.physical->Connected());
  EXPECT_EQ(side.physical->FieldIndex(iNVphysical::kTolerance), -1);
}

TEST(PhysicalValidator, PackageFileNamesGoThroughTheRecordSet) {
  BindTexts();
  CUnitsSide side(0, u"File=/data/units.csv");
  IPreparePack *pack = nullptr;
  ASSERT_EQ(side.physical->QueryInterface(IID_IPreparePack, reinterpret_cast<void **>(&pack)), S_OK);
  WCHAR buffer[260];
  ULONG size = 260;
  ASSERT_EQ(pack->GetFileName(0, buffer, &size), S_OK);
  EXPECT_EQ(std::u16string(buffer, size), u"/data/units.csv");
  ASSERT_EQ(pack->SetFileName(0, u"/pack/units.csv"), S_OK);
  // The command follows the record set's own connection text after the file is renamed, so the new
  // name is what would be saved.
  EXPECT_EQ(side.physical->Command(), u"File=/pack/units.csv");
  pack->Release();
  iNVphysical *alone = new iNVphysical;
  // Filled up again so that the missing record set, not too little room, is the reason for the
  // failure.
  size = 260;
  EXPECT_EQ(alone->GetFileName(0, buffer, &size), E_FAIL);  // no units record set
  alone->Release();
}

TEST(PhysicalValidator, ConnectionTextIsSavedWithoutItsPassword) {
  // Key names match in either case, with blanks around them, and also when Password is the last
  // word of a longer name. A quoted or braced value counts as a whole: in PWD={a}}b;c} the doubled
  // brace is a literal one, so the value runs past the semicolon to the final brace. An unclosed
  // brace takes the rest of the text, while PWD inside another key's quoted value is left alone.
  const struct {
    std::u16string given, saved;
  } cases[] = {
      {u"Server=db;UID=qa;PWD=secret;Database=units", u"Server=db;UID=qa;PWD=;Database=units"},
      {u"Server=db;password=secret", u"Server=db;password="},
      {u"Server=db; Password =x;", u"Server=db; Password =;"},
      {u"File=units.csv", u"File=units.csv"},
      {u"", u""},
      {u"Server=db;Database Password=secret;UID=qa", u"Server=db;Database Password=;UID=qa"},
      {u"User Password=secret;Mode=Read", u"User Password=;Mode=Read"},
      {u"Jet OLEDB:Database Password=secret", u"Jet OLEDB:Database Password="},
      {u"Server=db;PWD={se;cret};UID=qa", u"Server=db;PWD=;UID=qa"},
      {u"PWD={a}}b;c};UID=qa", u"PWD=;UID=qa"},
      {u"Password=\"a;b\";UID=qa", u"Password=;UID=qa"},
      {u"Password='a;b';UID=qa", u"Password=;UID=qa"},
      {u"Password= \"a\"\"b;c\" ;UID=qa", u"Password=;UID=qa"},
      {u"pwd={unclosed;UID=qa", u"pwd="},
      {u"Extended Properties=\"HDR=Yes;PWD=x\";UID=qa", u"Extended Properties=\"HDR=Yes;PWD=x\";UID=qa"},
      {u"PASSWORD=a;PwD=b", u"PASSWORD=;PwD="},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(checktest::Narrow(c.given));
    EXPECT_EQ(iNVphysical::WithoutPassword(c.given), c.saved);
  }
  BindTexts();
  CUnitsSide side(0, u"Server=db;PWD=secret");
  IQVXmlDocument *document = nullptr;
  IQVXmlNode *node = nullptr;
  ASSERT_EQ(checktest::SettingsNode("<NumTyp/>", &document, &node), S_OK);
  ASSERT_EQ(side.physical->SaveSettings(document, node), S_OK);
  // Only the saved copy loses the password; the object still needs the full text to connect again
  // in this session.
  EXPECT_EQ(side.physical->Command(), u"Server=db;PWD=secret");  // kept in memory
  iNVphysical *loaded = new iNVphysical;
  ASSERT_EQ(loaded->LoadSettings(document, node), S_OK);
  EXPECT_EQ(loaded->Command(), u"Server=db;PWD=");
  loaded->Release();
  node->Release();
  document->Release();
}

// A units book's connection text with a password, in each form the modules know: the saved
// settings leave it out (memory keeps it), and the home holds it nowhere, in the clear or
// scrambled.
TEST(PhysicalValidator, TheSavedSettingsHoldNoPasswordOfAnyForm) {
  BindTexts();
  const std::u16string password = u"Qx7-units-secret";
  for (const std::u16string &connection : secrettest::ConnectionTexts(password)) {
    SCOPED_TRACE(qv::ToUtf8(connection));
    iNVphysical *physical = new iNVphysical;
    physical->SetCommand(connection);
    qvtest::Ptr<IQVXmlDocument> document;
    qvtest::Ptr<IQVXmlNode> node;
    ASSERT_EQ(checktest::SettingsNode("<NumTyp/>", &document, &node), S_OK);
    EXPECT_EQ(physical->SaveSettings(document, node), S_OK);
    EXPECT_EQ(physical->Command(), connection);
    physical->Release();
    // Asserted, because a search through a home where nothing was written would find no password
    // either.
    ASSERT_TRUE(secrettest::SaveDocumentTo(document, qvtest::HomeFolder("numbers") / "units.xml"));
    // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
    // names of the files concerned.
    EXPECT_EQ(secrettest::FilesHoldingSecret(qvtest::Home(), password), std::vector<std::string>{});
  }
}

}  // namespace
