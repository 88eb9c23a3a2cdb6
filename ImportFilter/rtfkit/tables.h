// The font table and the style sheet of a loaded RTF document, collected by walkers over its
// node tree: code pages and languages of fonts (the reader's code-page source), font names,
// and style names by number.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "rtfparser.h"
#include "scanner.h"

namespace rtfkit {

struct FONTITEM {
  int32_t number;
  int32_t charset;
  uint32_t language;
  uint32_t codePage;
  std::string name;
};

struct STYLEITEM {
  uint32_t number;
  uint32_t reserved;
  std::string name;
};

// The locale's default ANSI code page; 0 when the locale gives none.
UINT AnsiCodePageOf(LCID lcid);

class CRTFFontTable final : public vRTFWalk, public vCodePage {
 public:
  // Clears, walks from the document root and completes the table; the number of fonts.
  UINT Build(const CRTFParser &parser);
  UINT GetCodePage(int font) const override;
  UINT GetLanguage(int font) const override;
  const char *GetFontName(int font) const;
  // 0 when the names are equal or one begins the other; unknown or unnamed: fontA - fontB.
  int CompareFontNames(int fontA, int fontB) const;
  UINT Count() const { return static_cast<UINT>(fonts.size()); }
  const std::vector<FONTITEM> &Fonts() const { return fonts; }
  UINT DocumentCodePage() const { return codePage; }
  UINT DefaultLanguage() const { return defaultLanguage; }

  int Enter(const CRTFParser &parser, const RTF_NODE &node, const BYTE *data) override;
  int Leave(const CRTFParser &, const RTF_NODE &, const BYTE *) override;

 private:
  const FONTITEM *Find(int font) const;
  int depth = 0;
  int tableDepth = 0;  // 0: not found yet
  UINT defaultLanguage = 0;
  UINT codePage = 0;
  std::vector<FONTITEM> fonts;
};

class CRTFStyleTable final : public vRTFWalk {
 public:
  UINT Build(const CRTFParser &parser);
  const char *GetStyleName(UINT number) const;
  const std::vector<STYLEITEM> &Styles() const { return styles; }

  int Enter(const CRTFParser &parser, const RTF_NODE &node, const BYTE *data) override;
  int Leave(const CRTFParser &, const RTF_NODE &, const BYTE *) override;

 private:
  int depth = 0;
  int sheetDepth = 0;
  std::vector<STYLEITEM> styles;
};

}  // namespace rtfkit
