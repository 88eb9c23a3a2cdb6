// Sentences of real translations, one per script the system is used with: what every text
// path (GDI, the text layout, the editor's grid) must draw with real glyphs.
#pragma once
#include <string>

namespace qvtest {

struct ScriptSample {
  const char *name;
  std::u16string text;
};

inline const ScriptSample kScriptSamples[] = {
    {"Japanese", u"日本語のテキストを表示します"},
    {"Chinese", u"中文文本显示正确"},
    {"Korean", u"한국어 텍스트를 표시합니다"},
    {"Thai", u"ภาษาไทยแสดงผลได้ถูกต้อง"},
    {"Hindi", u"हिन्दी पाठ सही दिखता है"},
    {"Russian", u"Русский текст отображается"},
    {"German", u"Größe übernehmen: Straße"},
    {"Greek", u"Ελληνικό κείμενο"},
    {"Arabic", u"النص العربي"},
    {"Hebrew", u"טקסט בעברית"},
};

}  // namespace qvtest
