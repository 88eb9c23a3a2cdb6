// What the CSV report tests share: a fixture error list, a host that hands out the
// language module's services, and reading a written file.
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <interfaces/language.h>
#include "htmlfakes.h"
#include "objects/unk.h"
#include "support/testdoc.h"
#include "windows/xmlfind.h"

namespace ctest {

inline std::string ReadBytes(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Four findings: quotes, a line break with CR LF, a separator, state 6, a comment.
inline std::vector<htest::Row> FixtureRows() {
  std::vector<htest::Row> rows(4);
  rows[0].type = u"Terminology";
  rows[0].message = u"Term \"contract\" missing";
  rows[0].value = u"contract";
  rows[0].source = u"Der Vertrag 12";
  rows[0].target = u"The \"deal\" 12";
  rows[0].comment = u"checked";
  rows[0].state = 1;
  rows[0].segment = 0;
  rows[1].type = u"Numbers";
  rows[1].message = u"Number differs";
  rows[1].value = u"5;6";
  rows[1].source = u"Preis 5 \u20ac\r\nzweite Zeile";
  rows[1].target = u"Price 6 \u20ac\r\nsecond line";
  rows[1].state = 6;
  rows[1].segment = 4;
  rows[2].type = u"Typography";
  rows[2].message = u"Double space";
  rows[2].source = u"Zwei  Leerzeichen";
  rows[2].target = u"Two  spaces";
  rows[2].state = 2;
  rows[2].segment = 9;
  rows[3].type = u"Terminology";
  rows[3].message = u"Umlaut \u00fc";
  rows[3].source = u"Gr\u00fc\u00dfe";
  rows[3].target = u"Greetings";
  rows[3].state = 3;
  rows[3].segment = 10;
  return rows;
}

// A plug-in host whose only service is the language module's IResolveLanguage.
class CLanguageHost : public bUnk {
 public:
  explicit CLanguageHost(IResolveLanguage *languages) : languages(languages) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (languages && IsEqualGuid(riid, IID_IResolveLanguage)) return languages->QueryInterface(riid, ppv);
    return bUnk::QueryInterface(riid, ppv);
  }
  IResolveLanguage *languages;  // not counted
};

// The settings element of a test document.
struct Settings {
  explicit Settings(const std::string &bytes) : doc(bytes) {
    const WCHAR *path[] = {u"csvreport", nullptr, nullptr};
    if (XmlFindNode(doc.doc, nullptr, path, 3, &element, FALSE) != S_OK) element = nullptr;
  }
  ~Settings() {
    if (element) element->Release();
  }
  qvtest::Doc doc;
  IQVXmlNode *element = nullptr;
};

}  // namespace ctest
