// IActiveScriptError over one error record, and the expression time-limit setting.
#include <new>
#include <win32/registry.h>

#include "engine.h"
#include "qvcom/unknown.h"

namespace qv::jscript {
namespace {

// Empty text becomes a null BSTR, which COM callers read as an empty string. Other text is copied
// into a BSTR that the receiver must free.
BSTR Copy(const std::u16string &text) { return text.empty() ? nullptr : SysAllocStringLen(text.data(), UINT(text.size())); }

// Keeps its own copy of the record, so the error doesn't depend on the caller's one. One object
// can answer both IIDs because IActiveScriptError64 extends IActiveScriptError.
class ScriptError final
    : public qv::com::Object<qv::com::Answers<IActiveScriptError64, IID_IActiveScriptError, IID_IActiveScriptError64>> {
 public:
  explicit ScriptError(ErrorRecord record) : record_(std::move(record)) {}

  HRESULT GetExceptionInfo(EXCEPINFO *info) override {
    if (!info) return E_POINTER;
    *info = EXCEPINFO{};
    info->scode = record_.scode;
    info->bstrSource = Copy(record_.source);
    info->bstrDescription = Copy(record_.description);
    return S_OK;
  }
  HRESULT GetSourcePosition(DWORD *context, ULONG *line, LONG *column) override {
    // Only the low 32 bits fit: a cookie of 0x100000002 comes out as 2, while GetSourcePosition64
    // gives it whole.
    if (context) *context = DWORD(record_.cookie);
    if (line) *line = record_.line;
    if (column) *column = record_.column;
    return S_OK;
  }
  HRESULT GetSourcePosition64(DWORDLONG *context, ULONG *line, LONG *column) override {
    if (context) *context = record_.cookie;
    if (line) *line = record_.line;
    if (column) *column = record_.column;
    return S_OK;
  }
  HRESULT GetSourceLineText(BSTR *text) override {
    if (!text) return E_POINTER;
    *text = Copy(record_.lineText);
    // An empty line text ends as E_FAIL too, since Copy turns it into null.
    return *text ? S_OK : E_FAIL;
  }

 private:
  ~ScriptError() = default;
  ErrorRecord record_;
};

}  // namespace

IActiveScriptError *NewScriptError(const ErrorRecord &record) {
  // Copying the record's strings can throw bad_alloc just as the allocation can, so both happen
  // inside the try.
  try {
    return new ScriptError(record);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

// `info` must not be null. Strings it already holds are overwritten, not freed.
void FillExcepInfo(const ErrorRecord &record, EXCEPINFO *info) {
  *info = EXCEPINFO{};
  info->scode = record.scode;
  info->bstrSource = Copy(record.source);
  info->bstrDescription = Copy(record.description);
}

DWORD ExpressionTimeLimit() {
  DWORD value = 0, size = sizeof(value);
  // A missing value, or one that isn't a REG_DWORD, falls through to the default; a stored 0 is
  // returned as 0.
  if (RegGetValueW(HKEY_CURRENT_USER, u"Software\\Quorvix\\Script", u"ExpressionTimeout", RRF_RT_REG_DWORD, nullptr,
                   &value, &size) == ERROR_SUCCESS)
    return value;
  return 1000;
}

DWORD ExpressionMemoryLimit() {
  DWORD value = 0, size = sizeof(value);
  if (RegGetValueW(HKEY_CURRENT_USER, u"Software\\Quorvix\\Script", u"ExpressionMemoryLimit", RRF_RT_REG_DWORD,
                   nullptr, &value, &size) == ERROR_SUCCESS)
    return value;
  // 64 * 2^20 = 67108864 bytes.
  return 64u << 20;
}

}  // namespace qv::jscript
