// bXLIFFStateFilter: the common part of the XLIFF-family filters that recognise their
// files by a mark on the root element and read segment states from attributes of the
// unit. It gives the four reference-tag error ids, the module texts 102 (file-dialog
// filter), 103 (display name) and 201 to 205 (finding texts), and a settings page with
// the one check box "validate referenced tags". The filters built on it supply their
// identity, their mark and their property answers.
#pragma once
#include "errorid/erroridtable.h"
#include "prefetch.h"
#include "windows/cmdui.h"
#include "xliffplugin.h"

class bXLIFFStateFilter : public bXLIFFImportPlugin, public vUIwnd {
 public:
  // extension: the file extension the filter scores (without the dot); alternative: a
  // second one it scores alike, or null.
  bXLIFFStateFilter(const WCHAR *section, bMultiLangModule *texts, const WCHAR *extension,
                    const WCHAR *alternative = nullptr);
  ~bXLIFFStateFilter() override;

  // ---- IImportFilter ----
  // S_FALSE for another extension (the score untouched); else S_OK with 2 when the
  // root element of the file's first 64 KB carries the mark, 0 otherwise.
  HRESULT CanOpen(const WCHAR *path, LONG *score) override;
  HRESULT GetFileFilter(IMalloc *allocator, WCHAR **text, ULONG *length, LONG *index) override;

  // ---- the base's texts ----
  const WCHAR *GetFindingText(int kind) override;
  const WCHAR *GetDisplayName() override { return Text(kDisplayName); }

  // ---- script members ----
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  // ---- the settings page ----
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void ValidateState(WPARAM *wParam, LPARAM *lParam);

  // A segment property of 0 or 1 written in the width the caller's size names (1, 2 or
  // 4 bytes; the size stays); TYPE_E_BUFFERTOOSMALL and nothing written for any other.
  static HRESULT WriteSizedValue(void *buffer, ULONG size, int32_t value);
  // A 32-bit property value: TYPE_E_BUFFERTOOSMALL for a size below 4; else written and
  // the size set to 4.
  static HRESULT WriteLongValue(void *buffer, ULONG *size, int32_t value);

 protected:
  static constexpr UINT kDisplayName = 103;
  // A fresh visitor looking for the filter's mark, one reference for the caller.
  virtual bRootMarkWalk *NewMarkWalk() = 0;
  // A fresh filter of the same class, one reference for the caller.
  virtual bXLIFFStateFilter *NewFilter() = 0;
  // The unit (trans-unit element) of a segment, not held; null when it has none.
  IQVXmlNode *UnitOf(ULONG index) const { return index < Segments().Count() ? Segments().units[index] : nullptr; }

 private:
  ErrorIdTable errorIds;
  const WCHAR *extension, *alternative;

  static MessageMap map_;
  static MessageMapEntry entries_[2];
};
