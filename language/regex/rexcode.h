// The compiled-expression object handed out by IRegexParser::Compile, and the engine's
// two operations behind every language object's IRegexParser.
#pragma once
#include <memory>
#include <interfaces/language.h>
#include "objects/unk.h"
#include "rexprog.h"

class iRegexCode : public bUnk, public IRegexCode {
 public:
  explicit iRegexCode(std::unique_ptr<CRexProgram> compiled) : program(std::move(compiled)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Reserved() override { return E_NOTIMPL; }

  const CRexProgram &Program() const { return *program; }

 private:
  std::unique_ptr<CRexProgram> program;
};

HRESULT RexParserCompile(const WCHAR *pattern, IRegexCode **code, REGEX_ERROR *error);
HRESULT RexParserFind(IRegexCode *code, const WCHAR *text, const DWORD *classWords, ULONG length, ULONG start,
                      ULONG *matchStart, ULONG *matchEnd);
