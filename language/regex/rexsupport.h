// The compile support every language object carries: the collecting error sink and the
// provider of named character sets.
#pragma once
#include <memory>
#include <interfaces/language.h>
#include <win32/oleauto.h>
#include "rexprog.h"

// Supplies the characters of named bracket sets ([:name:] beyond the POSIX names) to a
// compile that is given a language object's sink.
QV_DEFINE_GUID(IID_IRexCharSets, 0x9D9F0151, 0xDC54, 0x4DFB, 0x87, 0x72, 0xCE, 0x69, 0x8A, 0xD2, 0x86, 0x2D);
struct IRexCharSets : IUnknown {
  // name: length code units. *count: in the capacity of chars, out the set's size. S_OK
  // when it fitted, TYPE_E_BUFFERTOOSMALL (with the size) when not, S_FALSE with 0 for a
  // name the provider does not know.
  virtual HRESULT GetNamedSet(const WCHAR *name, int length, WCHAR *chars, ULONG *count) = 0;
  // A readable description of the set for pattern editors; the caller frees it.
  virtual HRESULT DescribeSet(const WCHAR *name, int length, BSTR *text) = 0;
};

class CRegEx : public CRexErrorText {
 public:
  // A set may hold every code unit once.
  static constexpr ULONG kMaxSetSize = 0x10000;

  CRegEx() = default;
  CRegEx(const CRegEx &) = delete;
  CRegEx &operator=(const CRegEx &) = delete;
  ~CRegEx();

  // The set's characters from the provider and their number; 0 without a provider.
  ULONG GetNamedSet(const WCHAR *name, int length, std::u16string *chars) override;
  // Handed on to the provider; E_FAIL without one.
  HRESULT DescribeSet(const WCHAR *name, int length, BSTR *text);
  // The provider with a new reference; E_NOINTERFACE without one.
  HRESULT GetProvider(IRexCharSets **provider);
  // Holds the provider (none: drops the one held).
  void SetProvider(IRexCharSets *provider);
  // Compiles with this object as the sink, so that syntax errors are collected and named
  // sets come from the provider. Null only when memory runs out.
  std::unique_ptr<CRexProgram> Compile(const WCHAR *pattern, int length);

 private:
  IRexCharSets *provider = nullptr;
};
