// The compiled-expression object handed out by IRegexParser::Compile, and the engine's
// two operations behind every language object's IRegexParser.
#pragma once
#include <memory>
#include <interfaces/language.h>
#include "automation/dispatch.h"
#include "objects/unk.h"
#include "rexprog.h"

// A scriptable object without members of its own: scripts may hold it and hand it on.
class iRegexCode final : public bDispatch, public IRegexCode {
 public:
  explicit iRegexCode(std::unique_ptr<CRexProgram> compiled) : program(std::move(compiled)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bDispatch)
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;

  const CRexProgram &Program() const { return *program; }

 private:
  std::unique_ptr<CRexProgram> program;
};

HRESULT RexParserCompile(const WCHAR *pattern, IRegexCode **code, REGEX_ERROR *error);
HRESULT RexParserFind(IRegexCode *code, const WCHAR *text, const DWORD *classWords, ULONG length, ULONG start,
                      ULONG *matchStart, ULONG *matchEnd);
// The record of a compile that ran out of memory: code -1, interface text 2001 (cut to
// fit), position 0 and the pattern's length.
void RexUnknownError(const WCHAR *pattern, REGEX_ERROR *error);
