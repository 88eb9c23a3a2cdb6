// iQuickOptions: the small page a check hands to the host for one finding: copies of the
// segment and error records and the texts, one static text, and a question to the
// error list for the segment's correction. The completeness and the tag check share it.
#pragma once
#include <string>
#include <interfaces/errorlist.h>
#include <interfaces/frame.h>
#include "objects/unk.h"
#include "windows/proppage.h"

class bMultiLangModule;

class iQuickOptions : public bUnk, public biPropertyPage {
 public:
  static constexpr UINT kDialog = 201;
  static constexpr UINT kStatic = 105;
  static constexpr UINT kTitleText = 12;

  // texts: the owning module's interface texts and dialog templates; pageName the page's
  // settings group, titleText the number of its title, helpAnchor the part of the help
  // location behind the module's path.
  explicit iQuickOptions(bMultiLangModule *texts, const WCHAR *pageName = u"qvtag", UINT titleText = kTitleText,
                         const WCHAR *helpAnchor = u"/plugindlg.htm#ErrorPage");
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  LONG RefCount() const { return refcount.load(); }

  // A finding handed over: the records copied (the texts they point to included), the
  // two further texts emptied, the shown flag cleared.
  void HandOver(const SEGMENT_DATA &segment, const ERROR_INFO &info);
  const SEGMENT_DATA &Segment() const { return segment; }
  const ERROR_INFO &Error() const { return error; }
  const std::u16string &SourceText() const { return source; }
  const std::u16string &TargetText() const { return target; }
  bool Shown() const { return shown; }

  // ---- IExtractIconW ----
  HRESULT GetIconLocation(UINT flags, LPWSTR iconFile, UINT capacity, int *index, UINT *outFlags) override {
    return biPropertyPage::GetIconLocation(flags, iconFile, capacity, index, outFlags);
  }
  HRESULT Extract(LPCWSTR file, UINT index, HICON *large, HICON *small, UINT size) override {
    return biPropertyPage::Extract(file, index, large, small, size);
  }

  // ---- the page base ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND window) override;
  void ReadControls(HWND) override {}
  void OnInitDialog() override;

 protected:
  // The host's error list, or null; the caller releases it.
  IErrorList *HostErrorList();
  // The segment display of one side through the host's frame host, or null; the caller
  // releases it.
  IFrameSegmentDisplay *Display(bool target);
  // The selection of one side's display; false when the display cannot be reached.
  bool ReadSelection(bool target, LONG &start, LONG &end);
  // The text's characters from start up to end; characters past the text's end are skipped.
  static std::u16string Part(const std::u16string &text, LONG start, LONG end);

 private:
  bMultiLangModule *texts;
  UINT titleText;
  const WCHAR *helpAnchor;
  SEGMENT_DATA segment{};
  ERROR_INFO error{};
  std::u16string source, target, extra1, extra2;
  bool shown = false;
};
