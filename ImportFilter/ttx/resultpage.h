// CResultPage: what the TTX filter knows about its open document (path, the languages
// as read and as resolved, the segment handed out last), scriptable as the filter's
// "ResultPage". It is not a settings page: it refuses IPropertyPage.
#pragma once
#include <string>
#include "automation/dispatch.h"

class CResultPage final : public bDispatch {
 public:
  struct SEGMENT_POS {
    uint32_t index, begin, end;
  };

  CResultPage() = default;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  // No script members of its own; a script "new" makes nothing.
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  void SetDocument(const WCHAR *path) { document = path ? path : u""; }
  void SetSourceLanguage(const std::u16string &text, LCID lcid) { sourceText = text, sourceLcid = lcid; }
  void SetTargetLanguage(const std::u16string &text, LCID lcid) { targetText = text, targetLcid = lcid; }
  void ClearLanguages();
  void SetSegment(uint32_t index, uint32_t begin, uint32_t end) { segment = SEGMENT_POS{index, begin, end}; }

  const std::u16string &Document() const { return document; }
  const std::u16string &SourceLanguage() const { return sourceText; }
  const std::u16string &TargetLanguage() const { return targetText; }
  LCID SourceLcid() const { return sourceLcid; }
  LCID TargetLcid() const { return targetLcid; }
  SEGMENT_POS Segment() const { return segment; }

 private:
  std::u16string document, sourceText, targetText;
  LCID sourceLcid = 0, targetLcid = 0;
  SEGMENT_POS segment{0, 0, 0};
};
