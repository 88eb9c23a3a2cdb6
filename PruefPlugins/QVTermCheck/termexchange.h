// The configuration exchange between terminology checks: the nested target-to-source
// check copies the outer check's configuration through it, and the settings page takes
// over another terminology check's terms through it.
#pragma once
#include <cstdint>
#include <win32/com.h>

QV_DEFINE_GUID(IID_ITerminologyDataExchange, 0x24A4B53B, 0xE5BD, 0x4F10, 0x86, 0x71, 0x16, 0x36, 0x7E, 0x85, 0x8C,
               0x60);

// One tag-list item as handed out: both texts allocated through the caller's allocator.
struct TERM_TAGGED_ITEM {
  WCHAR *open;
  WCHAR *close;
  int32_t openLength;
  int32_t closeLength;
};
static_assert(sizeof(TERM_TAGGED_ITEM) == 24);

struct ITerminologyDataExchange : IUnknown {
  virtual HRESULT CopyFrom(IUnknown *other) = 0;
  // S_OK when the check has term books of its own or copied ones, else S_FALSE.
  virtual HRESULT HasTerms() = 0;
  virtual HRESULT GetOptionFlags(int *flags) = 0;
  virtual HRESULT GetSourceFlags(int *flags) = 0;
  virtual HRESULT GetTargetFlags(int *flags) = 0;
  virtual HRESULT GetSourceMinWordLen(int *length) = 0;
  virtual HRESULT GetTargetMinWordLen(int *length) = 0;
  virtual HRESULT GetDataSource(ULONG index, REFIID riid, void **out) = 0;
  // count in: room of items; out: the tag-list size (null items: TYPE_E_BUFFERTOOSMALL),
  // then the number written.
  virtual HRESULT GetTaggedItems(IMalloc *allocator, TERM_TAGGED_ITEM *items, ULONG *count) = 0;
};
