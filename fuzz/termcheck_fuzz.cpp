// Fuzz target: the terminology check's object. From the input: a settings node (option
// keys, the repeated-word values, "taglist" items with plain texts and expressions) loaded
// as the host loads it (the page's LoadValues), a small term book, then segment pairs run
// through ProcessSegment, CheckSegment and the tagged-item count, with the en-US and
// de-DE language objects, in both directions.
//
// Input: bytes 0-3 the option word, byte 4 "both_in_one" (1 to 3), byte 5
// "recurring_minlen", byte 6 bit 0-1 "recurring_separatorf", bit 2 "recurring_hasdigits",
// bit 3 "recurring_noonlydigits"; then UTF-16 units (little-endian): sections split by
// U+0002 (separators, tag items, term records, segments), items split by U+0003, the
// fields of an item by U+0001 (tag item: open, close, flags; record: term, translation,
// case, status; segment: source, target).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <interfaces/language.h>
#include <win32/win32.h>

#include "plugin.h"
#include "termfakes.h"
#include "termhost.h"
#include "texts.h"

namespace {

IParseTable *g_english = nullptr, *g_german = nullptr;

void ReleaseLanguages() {
  if (g_english) g_english->Release();
  if (g_german) g_german->Release();
}

std::vector<std::u16string> Split(const std::u16string &s, char16_t at) {
  std::vector<std::u16string> out(1);
  for (char16_t c : s) {
    if (c == at)
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

// XML text of the units: markup escaped, characters XML cannot hold dropped.
std::string Xml(const std::u16string &s) {
  std::u16string kept;
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if ((c < 0x20 && c != 9 && c != 10 && c != 13) || c == 0xFFFE || c == 0xFFFF) continue;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        kept += c;
        kept += s[++i];
      }
      continue;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) continue;
    kept += c;
  }
  std::string utf8 = qv::ToUtf8(kept), out;
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

const GUID kModule = {0x5EED5EED, 0x7, 0x8, {3, 4, 5, 6, 7, 8, 9, 10}};

// The in-memory term book as a module the host lists (class id through IPersist).
class CListedModule final : public bUnk, public IExchangeData, public IPersist {
 public:
  explicit CListedModule(termtest::CRows rows) : inner(new termtest::CMemModule(std::move(rows))) {}
  ~CListedModule() override { inner->Release(); }
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IExchangeData)) {
      *ppv = static_cast<IExchangeData *>(this);
    } else if (IsEqualGuid(riid, IID_IPersist)) {
      *ppv = static_cast<IPersist *>(this);
    } else {
      return bUnk::QueryInterface(riid, ppv);
    }
    AddRef();
    return S_OK;
  }
  HRESULT GetClassID(CLSID *id) override {
    *id = kModule;
    return S_OK;
  }
  HRESULT OpenSource(const WCHAR *c, REFIID riid, void **out) override { return inner->OpenSource(c, riid, out); }
  HRESULT ChooseSource(HWND, IMalloc *, const WCHAR *, WCHAR **, ULONG *) override { return E_NOTIMPL; }

 private:
  termtest::CMemModule *inner;
};

const WCHAR *const kOptionKeys[] = {u"auto_correct", u"examine_tagged", u"report_recurring", u"recurring_case",
                                    u"recurring_utseparate", u"include_ut", u"find_unique", u"limitmessage",
                                    u"use_morphing", u"dropcompare", u"termmatch", u"showallerrors", u"termtext",
                                    u"ignoregroups", u"singleconfigbooks", u"show_found", u"matchshowfield",
                                    u"tutora_refused"};
const DWORD kOptionBits[] = {0x10, 0x3, 0x100, 0x200, 0x800, 0x400, 0x1000, 0x2000, 0x4000,
                             0x8000, 0x10000, 0x80000, 0x800000, 0x100000, 0x200000, 0x20, 0x20000, 0x400000};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  checktest::CLanguage *english = new checktest::CLanguage(0x409), *german = new checktest::CLanguage(0x407);
  g_english = english->language;
  g_german = german->language;
  english->language = german->language = nullptr;
  delete english;
  delete german;
  std::atexit(&ReleaseLanguages);
  if (!g_english || !g_german) std::fprintf(stderr, "termcheck_fuzz: language objects missing\n");
  // The module's texts: findings format them.
  TermTexts().Bind(LoadLibraryW(u"QVTermCheck.dll"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 8 || size > 8192) return 0;
  const DWORD options = static_cast<DWORD>(data[0] | (data[1] << 8) | (data[2] << 16) | (data[3] << 24));
  std::u16string rest;
  for (size_t i = 8; i + 1 < size; i += 2) rest += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  std::vector<std::u16string> sections = Split(rest, 2);
  sections.resize(4);

  std::string xml = "<qvterm3>";
  auto value = [&](const std::u16string &key, const std::string &v) {
    xml += "<val Name=\"" + qv::ToUtf8(key) + "\">" + v + "</val>";
  };
  for (size_t i = 0; i < sizeof(kOptionBits) / sizeof(kOptionBits[0]); ++i)
    value(kOptionKeys[i], std::to_string(options & kOptionBits[i]));
  value(u"both_in_one", std::to_string(data[4] % 4));
  value(u"recurring_minlen", std::to_string(data[5] % 8));
  value(u"recurring_separatorf", std::to_string(data[6] & 3));
  value(u"recurring_hasdigits", std::to_string((data[6] >> 2) & 1));
  value(u"recurring_noonlydigits", std::to_string((data[6] >> 3) & 1));
  value(u"recurring_separators", Xml(sections[0].substr(0, 255)));
  xml += "<taglist>";
  for (const std::u16string &item : Split(sections[1], 3)) {
    if (item.empty()) continue;
    std::vector<std::u16string> f = Split(item, 1);
    f.resize(3);
    xml += "<item><open>" + Xml(f[0]) + "</open><close>" + Xml(f[1]) + "</close><flags>" +
           std::to_string(f[2].empty() ? 0 : f[2][0] & 1) + "</flags></item>";
  }
  xml += "</taglist><wordbooks><book CLSID=\"{5EED5EED-0007-0008-0304-05060708090A}\" FLD_SRC=\"term\" "
         "FLD_DST=\"translation\" FLD_SRC_CS=\"case\" FLD_PROHIBITEDFIELD=\"status\" "
         "FLD_PROHIBITEDVALUE=\"forbidden\" State=\"3\" ifSEP=\";\" sLCID=\"0\" tLCID=\"0\">"
         "<command>memory</command></book></wordbooks></qvterm3>";

  termtest::CRows rows{{u"term", u"translation", u"case", u"status"}};
  for (const std::u16string &record : Split(sections[2], 3)) {
    std::vector<std::u16string> fields = Split(record, 1);
    fields.resize(4);
    rows.push_back(fields);
  }
  auto *module = new CListedModule(rows);
  auto *host = new termtest::CTermHost;
  host->members.push_back(static_cast<IExchangeData *>(module));
  auto *list = new termtest::CRecordingList;
  auto *check = new iQVP_Term3(true);
  static_cast<IPlugIn *>(check)->SetHost(static_cast<ILogFile *>(host));
  checktest::LoadThroughPage(static_cast<IPlugIn *>(check), xml);
  check->BeginRun(list, nullptr);
  check->SetLanguages(g_english, g_german);
  check->BeginFile(list, nullptr);
  UINT index = 0;
  for (const std::u16string &pair : Split(sections[3], 3)) {
    std::vector<std::u16string> f = Split(pair, 1);
    f.resize(2);
    termtest::CSegment segment(g_english, g_german, f[0], f[1], index++);
    check->ProcessSegment(&segment.data);
    IUnknown *result = nullptr;
    check->CheckSegment(&segment.data, nullptr, &result);
    if (result) result->Release();
    check->CheckTaggedCounts(segment.data);
    if (check->InverseObject()) check->InverseObject()->CheckTaggedCounts(segment.data);
    list->findings.clear();
  }
  check->EndFile(nullptr);
  check->EndRun(nullptr);
  static_cast<IPlugIn *>(check)->SetHost(nullptr);
  check->Release();
  list->Release();
  host->Release();
  module->Release();
  return 0;
}
