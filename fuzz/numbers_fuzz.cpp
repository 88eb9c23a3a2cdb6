// Fuzz target: the numbers check with texts, class words, formatting words, the enable and
// option words, both languages' number conventions and a "figures" settings document from
// the input, through the page's LoadValues, SetLanguages, BeginRun, BeginFile and
// ProcessSegment into a recording error list, each side through Validate, and the segment
// checked again through CheckSegment for link codes and record sizes from the input.
//
// The input: bytes 0-3 `executechecks`, 4-7 `options`, 8-11 the plain number validator's
// options; then UTF-16 code units split at 0xFFFF into source text, target text, source
// class words, target class words, source formatting words, target formatting words, the
// settings document (its units' low bytes, as XML text), and the source and target
// conventions (each: decimal, group, grouping, native digits, negative pattern, then the
// date and time keys, the time-zone bias, the currency keys and the country code, then the
// day and month names, separated by '\n'; symbols of any length); then the settings of the
// hexadecimal, IP address, line and Roman validators (hex prefix, "ignorecase", group
// separator, line separators, Roman options, minimum count, an exclusion entry's source and
// target text; separated by '\n'), and a
// number-word table for both languages (rows separated by '\n', word and value by '\t'); the
// numeration words of both languages (rows separated by '\n'); and a units book for the
// physical quantities (rows separated by '\n', fields by '\t') behind a fake record set the
// host shares, scanned over the source text. Every input must end, and every finding's and
// correction's range must lie inside the texts as received.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>
#include <string>
#include <vector>
#include <win32/nls.h>
#include <win32/oledrag.h>
#include <interfaces/importfilter.h>
#include <interfaces/plugin.h>

#include "../tests/PruefPlugins/QVTypeCheck/tabletexts.h"
#include "../tests/platform/support/errorlistbase.h"
#include "objects/alloc.h"
#include "lang/multilang.h"
#include "digits.h"
#include "exclude.h"
#include "hexip.h"
#include "named.h"
#include "numeration.h"
#include "physical.h"
#include "number.h"
#include "roman.h"
#include "plugin.h"
#include "texts.h"
#include "xml/xmldocument.h"

namespace {

bool RangeInside(int32_t start, int32_t end, uint32_t length) {
  return start >= 0 && start <= end && uint32_t(end) <= length;
}

class CCheckingList final : public qvtest::CErrorListBase {
 public:
  HRESULT AddError(const ERROR_INFO *info) override {
    if ((info->flags & ERRINFO_SOURCERANGE) && !RangeInside(info->sourceStart, info->sourceEnd, sourceLength))
      std::abort();
    if ((info->flags & ERRINFO_TARGETRANGE) && !RangeInside(info->targetStart, info->targetEnd, targetLength))
      std::abort();
    if (!info->value || !info->message) std::abort();
    ++findings;
    return S_OK;
  }
  HRESULT AddReplacement(const REPLACEMENT *r) override {
    if (!RangeInside(r->key1, r->key2, targetLength) || !r->text || !*r->text) std::abort();
    return S_OK;
  }
  uint32_t sourceLength = 0, targetLength = 0;
  size_t findings = 0;
};

// A language object that answers the number conventions of the input.
class CFuzzLanguage final : public bUnk, public IParseTable {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IParseTable)) {
      *ppv = static_cast<IParseTable *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  std::map<DWORD, std::u16string> values;
  HRESULT ClassifyText(const WCHAR *, int, IMalloc *, DWORD **, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetLocaleInfo(DWORD type, WCHAR *buffer, ULONG *size) override {
    auto at = values.find(type);
    if (at == values.end() || !buffer || !size) return S_FALSE;
    if (at->second.size() + 1 > *size) return E_OUTOFMEMORY;
    std::copy(at->second.begin(), at->second.end(), buffer);
    buffer[at->second.size()] = 0;
    *size = ULONG(at->second.size());
    return S_OK;
  }
  HRESULT GetLocaleInt(DWORD, DWORD *) override { return E_FAIL; }
  HRESULT GetTableBlob(DWORD, BYTE *, ULONG *) override { return E_NOTIMPL; }
  HRESULT QueryTable(DWORD id, REFIID riid, void **object) override {
    if (object) *object = nullptr;
    if (id == iNVnumeration::kWordTable && numerationWords) return numerationWords->QueryInterface(riid, object);
    if (id != iNVnamed::kNumberWords || !words) return E_NOTIMPL;
    return words->QueryInterface(riid, object);
  }
  ~CFuzzLanguage() override {
    if (words) words->Release();
    if (numerationWords) numerationWords->Release();
  }
  typotest::CTable *numerationWords = nullptr;
  void SetNumerationWords(const std::u16string &rows) {
    if (numerationWords) numerationWords->Release();
    numerationWords = nullptr;
    if (rows.empty()) return;
    std::vector<std::vector<std::u16string>> table;
    for (size_t at = 0; at <= rows.size() && table.size() < 32;) {
      size_t end = rows.find(u'\n', at);
      if (end == std::u16string::npos) end = rows.size();
      table.push_back({rows.substr(at, end - at)});
      at = end + 1;
    }
    numerationWords = new typotest::CTable({u"Word"}, std::move(table));
  }
  typotest::CTable *words = nullptr;
  void SetWords(const std::u16string &rows) {
    if (words) words->Release();
    words = nullptr;
    if (rows.empty()) return;
    std::vector<std::vector<std::u16string>> table;
    size_t at = 0;
    while (at <= rows.size() && table.size() < 64) {
      size_t end = rows.find(u'\n', at);
      if (end == std::u16string::npos) end = rows.size();
      std::u16string row = rows.substr(at, end - at);
      size_t tab = row.find(u'\t');
      if (tab == std::u16string::npos) table.push_back({row});  // a row without a value
      else table.push_back({row.substr(0, tab), row.substr(tab + 1)});
      at = end + 1;
    }
    words = new typotest::CTable({u"Number", u"Value"}, std::move(table));
  }
  HRESULT ToUpper(WCHAR *, ULONG) override { return E_NOTIMPL; }
  HRESULT ToLower(WCHAR *, ULONG) override { return E_NOTIMPL; }
  HRESULT GetWordCount(ULONG *) override { return E_NOTIMPL; }

  void Set(const std::u16string &conventions) {
    // The number keys, the date and time keys, the time-zone bias, the currency keys, the
    // country code, then the names.
    static const std::vector<DWORD> kTypes = [] {
      std::vector<DWORD> types = {LOCALE_SDECIMAL, LOCALE_STHOUSAND, LOCALE_SGROUPING, LOCALE_SNATIVEDIGITS,
                                  LOCALE_INEGNUMBER, LOCALE_SDATE, LOCALE_STIME, LOCALE_IDATE, LOCALE_ILDATE,
                                  LOCALE_ITIME, LOCALE_SSHORTDATE, LOCALE_SLONGDATE, LOCALE_STIMEFORMAT,
                                  LOCALE_S1159, LOCALE_S2359, 0x1001D, LOCALE_SCURRENCY, LOCALE_ICURRENCY,
                                  LOCALE_INEGCURR, LOCALE_ICURRDIGITS, LOCALE_SMONDECIMALSEP,
                                  LOCALE_SMONTHOUSANDSEP, LOCALE_ICOUNTRY, 0x10016, 0x10017, 0x10018, 0x10019,
                                  0x1001A, 0x1001B};
      for (DWORD i = 0; i < 7; ++i)
        for (DWORD base : {DWORD(LOCALE_SDAYNAME1), DWORD(LOCALE_SABBREVDAYNAME1), DWORD(LOCALE_SSHORTESTDAYNAME1)})
          types.push_back(base + i);
      for (DWORD i = 0; i < 12; ++i)
        for (DWORD base : {DWORD(LOCALE_SMONTHNAME1), DWORD(LOCALE_SABBREVMONTHNAME1)}) types.push_back(base + i);
      return types;
    }();
    values.clear();
    size_t at = 0;
    for (DWORD type : kTypes) {
      if (at > conventions.size()) break;
      size_t end = conventions.find(u'\n', at);
      if (end == std::u16string::npos) end = conventions.size();
      values[type] = conventions.substr(at, std::min<size_t>(end - at, 60));
      at = end + 1;
    }
  }
};

// The segment information of the document: formatting words from the input (the list may
// be shorter or longer than the text).
class CFuzzFormat final : public bUnk, public IImportFilterFormat {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IImportFilterFormat)) {
      *ppv = static_cast<IImportFilterFormat *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  std::vector<DWORD> words[2];
  HRESULT Give(int side, IMalloc *allocator, DWORD **out, ULONG *count) {
    if (!out || !count) return E_POINTER;
    *out = nullptr;
    *count = 0;
    if (words[side].empty()) return E_FAIL;
    *out = static_cast<DWORD *>(allocator->Alloc(words[side].size() * sizeof(DWORD)));
    if (!*out) return E_OUTOFMEMORY;
    std::copy(words[side].begin(), words[side].end(), *out);
    *count = ULONG(words[side].size());
    return S_OK;
  }
  HRESULT GetSourceFormat(IMalloc *allocator, ULONG, DWORD **out, ULONG *count) override {
    return Give(0, allocator, out, count);
  }
  HRESULT GetTargetFormat(IMalloc *allocator, ULONG, DWORD **out, ULONG *count) override {
    return Give(1, allocator, out, count);
  }
  HRESULT Reserved1() override { return E_NOTIMPL; }
};

std::vector<DWORD> ClassWords(const std::u16string &text, const std::u16string &bits) {
  std::vector<DWORD> words(text.size() + 1, 0);
  for (size_t i = 0; i < text.size() && i < bits.size(); ++i) {
    DWORD b = bits[i];
    // Low bits as they are (letters 0x1C, digits 0x100); the two high bits of the unit
    // become the tag bit 0x20000 and the placeholder bit 0x80000.
    words[i] = (b & 0x3FFF) | (b & 0x4000 ? 0x20000 : 0) | (b & 0x8000 ? 0x80000 : 0);
  }
  return words;
}

std::vector<DWORD> Words(const std::u16string &units) {
  std::vector<DWORD> out;
  for (size_t i = 0; i + 1 < units.size(); i += 2) out.push_back(DWORD(units[i]) | DWORD(units[i + 1]) << 16);
  return out;
}

// The settings through the page as the core loads them: the document's first element.
void LoadSettings(iQVFiguresPlugIn *check, const std::u16string &units) {
  std::string xml;
  for (char16_t c : units) xml += char(c & 0xFF);
  IQVXmlDocument *document = nullptr;
  if (FAILED(NewXmlDocument(&document)) || !document) return;
  IStream *stream = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  IQVXmlNode *root = nullptr, *node = nullptr;
  INode *first = nullptr;
  if (stream) {
    ULONG written = 0;
    stream->Write(xml.data(), ULONG(xml.size()), &written);
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (document->Load(stream, 0) == S_OK && document->GetRoot(&root) == S_OK && root &&
        SUCCEEDED(root->GetFirstChild(&first)) && first)
      first->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&node));
    stream->Release();
  }
  if (node) {
    IPropertyPage *page = static_cast<IPropertyPage *>(check);
    IUnknown *objects[] = {document, node};
    if (SUCCEEDED(page->SetObjects(2, objects))) static_cast<IPropertyValidate *>(check)->LoadValues();
    page->SetObjects(0, nullptr);
    node->Release();
  }
  if (first) first->Release();
  if (root) root->Release();
  document->Release();
}

// ---- a units book behind a fake record set, served as the host's shared data ----

using UnitRow = std::vector<std::u16string>;

WCHAR *CopyOut(IMalloc *heap, const std::u16string &text, ULONG *length) {
  auto *out = static_cast<WCHAR *>(heap->Alloc((text.size() + 1) * sizeof(WCHAR)));
  if (!out) return nullptr;
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = 0;
  *length = ULONG(text.size());
  return out;
}

class CUnitRecord final : public bUnk, public IRecordQV {
 public:
  explicit CUnitRecord(UnitRow r) : row(std::move(r)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetValue(LONG field, IMalloc *heap, WCHAR **text, ULONG *length) override {
    if (field < 0 || size_t(field) >= row.size()) return E_FAIL;  // a missing field
    *text = CopyOut(heap, row[size_t(field)], length);
    return *text ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT SetValue(LONG, const WCHAR *, ULONG) override { return E_NOTIMPL; }
  UnitRow row;
};

class CUnitBook final : public bUnk, public IRecordSetQV, public IExchangeData, public IPersist, public IEnumShareData {
 public:
  std::vector<UnitRow> rows;
  bool served = false;
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IRecordSetQV)) *ppv = static_cast<IRecordSetQV *>(this);
    else if (IsEqualGuid(riid, IID_IExchangeData)) *ppv = static_cast<IExchangeData *>(this);
    else if (IsEqualGuid(riid, IID_IPersist)) *ppv = static_cast<IPersist *>(this);
    else if (IsEqualGuid(riid, IID_IEnumShareData)) *ppv = static_cast<IEnumShareData *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  // The record set: fields "u", "b", "f", "o", "s", "t".
  HRESULT GetFieldName(LONG field, IMalloc *heap, WCHAR **text, ULONG *length) override {
    static const char16_t *names[] = {u"u", u"b", u"f", u"o", u"s", u"t"};
    if (field < 0 || field >= 6) return E_FAIL;
    *text = CopyOut(heap, names[field], length);
    return *text ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT FindRecord(LONG field, const WCHAR *text, PFN_RECORD_MATCH match, void *user, IRecordSetQV **out) override {
    if (!out || !text) return E_POINTER;
    *out = nullptr;
    for (const UnitRow &r : rows)
      if (size_t(field) < r.size() && r[size_t(field)] == text && (!match || match(text, text, user) == 0)) {
        auto *one = new CUnitBook;
        one->rows.push_back(r);
        *out = static_cast<IRecordSetQV *>(one);
        return S_OK;
      }
    return S_FALSE;
  }
  HRESULT NewRecord(IRecordQV **) override { return E_NOTIMPL; }
  HRESULT UpdateRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT AddRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT GetRecordCount(ULONG *count) override {
    *count = ULONG(rows.size());
    return S_OK;
  }
  HRESULT MoveTo(ULONG) override { return E_NOTIMPL; }
  HRESULT GetRecord(IRecordQV **record) override {
    if (rows.empty()) return E_FAIL;
    *record = new CUnitRecord(rows[0]);
    return S_OK;
  }
  HRESULT GetNextRecord(IRecordQV **) override { return E_NOTIMPL; }
  // The source.
  HRESULT OpenSource(const WCHAR *, REFIID riid, void **out) override { return QueryInterface(riid, out); }
  HRESULT ChooseSource(HWND, IMalloc *, const WCHAR *, WCHAR **, ULONG *) override { return 1; }
  HRESULT GetClassID(CLSID *clsid) override {
    *clsid = CLSID{};
    return S_OK;
  }
  // The host's shared data: this source once.
  HRESULT Next(ULONG, REFIID riid, void **out, ULONG *fetched) override {
    *fetched = 0;
    if (served) return S_FALSE;
    served = true;
    *fetched = 1;
    return QueryInterface(riid, out);
  }
  HRESULT Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT Reset() override {
    served = false;
    return S_OK;
  }
  HRESULT Clone(IEnumShareData **) override { return E_NOTIMPL; }
};

// The physical validator over the units book of the input (rows separated by '\n', fields
// by '\t'; empty, non-numeric, huge and missing fields as they come) tried at every
// position of the source text; every match lies inside the text and every value formats.
void ScanQuantities(IParseTable *language, const std::u16string &text, const std::u16string &bits,
                    const std::u16string &book, uint32_t options) {
  if (book.empty()) return;
  auto *units = new CUnitBook;
  for (size_t at = 0; at <= book.size() && units->rows.size() < 64;) {
    size_t end = book.find(u'\n', at);
    if (end == std::u16string::npos) end = book.size();
    UnitRow row;
    const std::u16string line = book.substr(at, end - at);
    for (size_t f = 0; f <= line.size() && row.size() < 6;) {
      size_t tab = line.find(u'\t', f);
      if (tab == std::u16string::npos) tab = line.size();
      row.push_back(line.substr(f, tab - f));
      f = tab + 1;
    }
    units->rows.push_back(std::move(row));
    at = end + 1;
  }
  auto *flags = new iNumberFlags;
  flags->BuildFromLanguage(language);
  auto *physical = new iNVphysical;
  physical->SetNumberFlags(static_cast<IUnknown *>(flags));
  physical->SetLanguage(language, TRUE);
  static_cast<IHostDepends *>(physical)->SetHost(static_cast<IRecordSetQV *>(units));
  physical->SetOptions((options >> 8) & 3);
  for (int i = 0; i < iNVphysical::kFieldCount; ++i) physical->SetField(i, std::u16string(1, u"ubfost"[i]));
  physical->Connect();
  std::vector<DWORD> classes = ClassWords(text, bits);
  CLIP_NUMBER clip;
  clip.text = text.c_str();
  clip.classes = classes.data();
  clip.length = int(text.size());
  clip.numberFlags = flags;
  for (int p = 0; p < clip.length; ++p) {
    clip.position = p;
    unsigned readings = 1;
    if (physical->ParseAt(&clip, 0, &readings) != S_OK) continue;
    if (clip.match.start < 0 || clip.match.length <= 0 || clip.match.End() > clip.length) std::abort();
    NUMBER_SPAN span;
    span.text = clip.text;
    span.classes = clip.classes;
    span.length = clip.length;
    span.numberFlags = flags;
    span.match = clip.match;
    _RESULT_NUMBER result;
    if (physical->Evaluate(&span, &result, nullptr) != S_OK) continue;
    WCHAR buffer[64];
    int length = 64;
    if (physical->FormatValue(&result, buffer, &length) == S_OK && (length < 0 || length >= 64)) std::abort();
  }
  physical->ResetSegment();
  physical->Release();
  flags->Release();
  units->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 12) return 0;
  auto word = [&](size_t at) { return uint32_t(data[at] | data[at + 1] << 8 | data[at + 2] << 16 | uint32_t(data[at + 3]) << 24); };
  const uint32_t checks = word(0), options = word(4), numberOptions = word(8);
  std::vector<std::u16string> fields(1);
  for (size_t i = 12; i + 1 < size; i += 2) {
    char16_t c = char16_t(data[i] | data[i + 1] << 8);
    if (c == 0xFFFF && fields.size() < 13)
      fields.emplace_back();
    else
      fields.back() += c;
  }
  fields.resize(13);
  std::vector<std::u16string> kinds;  // the settings of the further validators
  for (size_t at = 0; at <= fields[9].size() && kinds.size() < 8;) {
    size_t end = fields[9].find(u'\n', at);
    if (end == std::u16string::npos) end = fields[9].size();
    kinds.push_back(fields[9].substr(at, end - at));
    at = end + 1;
  }
  kinds.resize(8);
  auto number = [](const std::u16string &text) {
    unsigned value = 0;
    for (char16_t c : text) value = value * 31 + c;
    return value;
  };

  // One check for the process (its page base and tables are costly to make); every input
  // sets its words anew and runs a whole BeginRun-EndRun cycle.
  static iQVFiguresPlugIn *check = [] {
    NumberTexts().Bind(LoadLibraryW(u"QVNumbers.dll"));  // the module's texts and formats
    return new iQVFiguresPlugIn;
  }();
  check->SetUserModeForTest(options >> 28);
  LoadSettings(check, fields[6]);
  check->SetExecuteChecks(checks);
  check->SetOptions(options & 0xFF);
  if (auto *number = static_cast<iNVnumber *>(check->SourceValidator(NV_NUMBER))) number->SetOptions(numberOptions & 0x1F);
  if (auto *number = static_cast<iNVnumber *>(check->TargetValidator(NV_NUMBER))) number->SetOptions(numberOptions & 0x1F);

  auto *source = new CFuzzLanguage, *target = new CFuzzLanguage;
  source->Set(fields[7]);
  target->Set(fields[8]);
  source->SetWords(fields[10]);
  target->SetWords(fields[10]);
  source->SetNumerationWords(fields[11]);
  target->SetNumerationWords(fields[11]);
  auto *format = new CFuzzFormat;
  format->words[0] = Words(fields[4]);
  format->words[1] = Words(fields[5]);
  auto *list = new CCheckingList;
  list->sourceLength = uint32_t(fields[0].size());
  list->targetLength = uint32_t(fields[1].size());

  std::vector<DWORD> sourceClasses = ClassWords(fields[0], fields[2]), targetClasses = ClassWords(fields[1], fields[3]);
  SEGMENT_DATA segment{};
  segment.size = sizeof(SEGMENT_DATA);
  segment.source = fields[0].c_str();
  segment.sourceLength = uint32_t(fields[0].size());
  segment.sourceClasses = sourceClasses.data();
  segment.target = fields[1].c_str();
  segment.targetLength = uint32_t(fields[1].size());
  segment.targetClasses = targetClasses.data();
  segment.filter = static_cast<IImportFilterFormat *>(format);

  if (check->BeginRun(list, nullptr) != S_OK) std::abort();
  for (INumValidate *v : {check->SourceValidator(NV_HEX), check->TargetValidator(NV_HEX)})
    if (auto *hex = static_cast<iNVhexnumber *>(v)) {
      hex->SetPrefix(kinds[0].substr(0, 40).c_str());
      hex->SetIgnoreCase(static_cast<int>(number(kinds[1]) & 1));
    }
  for (INumValidate *v : {check->SourceValidator(NV_IPADDRESS), check->TargetValidator(NV_IPADDRESS)})
    if (auto *ip = static_cast<iNVipaddress *>(v)) ip->SetSeparator(kinds[2].c_str());
  for (INumValidate *v : {check->SourceValidator(NV_LINE), check->TargetValidator(NV_LINE)})
    if (v && !kinds[3].empty()) v->SetParameter(1, kinds[3].c_str());
  for (INumValidate *v : {check->SourceValidator(NV_ROMAN), check->TargetValidator(NV_ROMAN)})
    if (auto *roman = static_cast<iNVroman *>(v))
      roman->SetOptions(number(kinds[4]) & 3, static_cast<int>(number(kinds[5]) % 8) - 1);
  // Exclusion entries from the input: one per line pair, plain or expression by the hash.
  for (INumValidate *v : {check->SourceValidator(NV_EXCLUDE), check->TargetValidator(NV_EXCLUDE)})
    if (auto *exclude = static_cast<iNVexclude *>(v)) {
      exclude->LoadSettings(nullptr, nullptr);
      if (!kinds[6].empty() || !kinds[7].empty())
        exclude->Add(kinds[6].substr(0, 64), kinds[7].substr(0, 64), static_cast<int>(number(kinds[6]) & 0x0D));
    }
  if (check->SetLanguages(source, target) != S_OK) std::abort();
  if (check->BeginFile(list, nullptr) != S_OK) std::abort();
  if (check->ProcessSegment(&segment) != S_OK) std::abort();
  // The same segment through the finder, for the first finding's link codes.
  for (int link : {3, 5, 7, 10, 16 + 3}) {
    ERROR_INFO record{};
    record.size = sizeof(ERROR_INFO);
    record.flags = ERRINFO_PARAM | ERRINFO_ALLOCATOR;
    record.param = link;
    auto *heap = new iMallocHeap;
    record.allocator = heap;
    {
      CEmitErrorProcessSegment finder(&record);
      check->RunSegment(segment, finder);
    }
    if (record.sourceMarks) heap->Free(record.sourceMarks);
    if (record.targetMarks) heap->Free(record.targetMarks);
    heap->Release();
  }
  // Each side looked at alone, inside the file (reports go to the list, checked as above).
  for (LONG side : {1, 0}) {
    LONG value = -1;
    if (check->Validate(&segment, side, &value) != S_OK || (value != 0 && value != 1 && value != 3)) std::abort();
  }
  check->EndFile(nullptr);
  check->EndRun(nullptr);
  // The segment checked again outside a run for findings named by link codes and record
  // sizes from the input; the page's suggestion walk stops on anything but S_OK.
  const uint32_t sizes[4] = {ERRINFO_SIZE_FULL, sizeof(ERROR_INFO), 48, 0};
  for (int k = 0; k < 3; ++k) {
    const unsigned seed = number(fields[k]) ^ (checks >> (8 * k));
    ERROR_INFO record{};
    record.size = sizes[seed & 3];
    record.flags = ERRINFO_PARAM | ((seed & 4) ? ERRINFO_TARGETRANGE : 0);
    record.param = static_cast<int32_t>((seed >> 3) % 400) - 8;
    IUnknown *page = reinterpret_cast<IUnknown *>(1);
    HRESULT hr = check->CheckSegment(&segment, reinterpret_cast<IUnknown *>(&record), &page);
    if (hr != S_OK) {
      if (page) std::abort();  // every failure leaves the out object null
      continue;
    }
    if (!page) std::abort();
    IEnumSuggest *suggest = nullptr;
    if (page->QueryInterface(IID_IEnumSuggest, reinterpret_cast<void **>(&suggest)) == S_OK && suggest) {
      ULONG count = 0;
      if (suggest->GetCount(&count) == S_OK) {
        auto *heap = new iMallocHeap;
        for (ULONG i = 0;; ++i) {
          WCHAR *text = nullptr;
          if (suggest->GetSuggestion(i, heap, &text) != S_OK) {
            if (text) std::abort();
            break;
          }
          if (text) heap->Free(text);
          if (i > count) std::abort();
        }
        heap->Release();
      }
      suggest->Release();
    }
    page->Release();
  }

  ScanQuantities(source, fields[0], fields[2], fields[12], options);

  list->Release();
  format->Release();
  source->Release();
  target->Release();
  return 0;
}
