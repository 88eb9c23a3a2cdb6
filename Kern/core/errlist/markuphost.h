// The error list's markup host: the findings of a segment for the editor and plug-ins that
// draw segments (ranges, colours, texts, state, suggestions), a sorted look-up index for runs
// of questions, and the editor's markup site that learns the finding the user chose. A part
// of the list: it counts references on the list.
#pragma once
#include <cstdint>
#include <vector>
#include <interfaces/markup.h>

class iErrorList;
struct ERROR_ITEM;

class CListMarkupHost final : public IBilingualMarkupHost, public IBilingualMarkupHost2 {
 public:
  explicit CListMarkupHost(iErrorList *owner) : list(owner) {}
  ~CListMarkupHost();
  CListMarkupHost(const CListMarkupHost &) = delete;
  CListMarkupHost &operator=(const CListMarkupHost &) = delete;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IBilingualMarkupHost
  HRESULT SetSite(IUnknown *site) override;
  HRESULT GetSourceInfo(const MARKUP_KEY *key, MARKUP_SOURCE_INFO *info) override;
  HRESULT GetTargetInfo(const MARKUP_KEY *key, MARKUP_TARGET_INFO *info) override;
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Reserved3() override { return E_NOTIMPL; }
  // IBilingualMarkupHost2
  HRESULT BeginLookup() override { return Begin(0x1); }
  HRESULT EndLookup() override { return End(0x1); }
  HRESULT BeginLookup2() override { return Begin(0x2); }
  HRESULT EndLookup2() override { return End(0x2); }

  // Tells the kept site about a finding (nothing without a site or for no entry).
  void TellSite(long entry);
  // The entry a key names; -1 for none.
  long Find(const MARKUP_KEY &key) const;
  bool HasIndex() const { return locks != 0; }

 private:
  HRESULT Begin(uint32_t bit);
  HRESULT End(uint32_t bit);
  bool Colour(const ERROR_ITEM &e, COLORREF &colour) const;
  template <class INFO>
  long FillCommon(const MARKUP_KEY &key, INFO &info, bool target, uint32_t &filled) const;

  iErrorList *list;
  IBilingualMarkupSite *site = nullptr;
  std::vector<uint32_t> index;  // entries by segment, file and entry
  uint32_t locks = 0;
};
