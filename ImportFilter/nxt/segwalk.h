// The walkers over one segment of a Transit NXT file: its text with one marker for each
// inline element, the texts behind a range of markers, and the writing of a new text
// into the segment's text runs around its inline elements.
#pragma once
#include <string>
#include <vector>
#include "nxtwalk.h"

inline constexpr WCHAR kTagMarker = 0x2666;
inline constexpr DWORD kTagMarkerAttribute = 0xA0000;

// One run of a text between markers.
struct SAS {
  ULONG start;
  ULONG length;
};
// The runs of the text between markers: markers + 1 of them.
void SplitAtMarkers(const WCHAR *text, ULONG length, std::vector<SAS> &chunks);

class iWalkSegmentData final : public iXMLWalkNXT {
 public:
  // Fills the outs from the allocator (see CFileNXT::GetSegmentText).
  HRESULT Read(IQVXmlNode *segment, IMalloc *allocator, WCHAR **text, DWORD **attributes, DWORD **second,
               ULONG *length);

 protected:
  void Begin() override;
  void OnSegText(IQVXmlNode *node) override;
  void OnInline(IQVXmlNode *node) override;

 private:
  void Append(std::u16string_view part, DWORD attribute);

  std::u16string text;
  std::vector<DWORD> attributes;
};

class iWalkSegmentTaginfo final : public iXMLWalkNXT {
 public:
  HRESULT Read(IQVXmlNode *segment, ULONG first, ULONG count, IMalloc *allocator, WCHAR **text, ULONG *length);

 protected:
  void Begin() override;
  void OnSegText(IQVXmlNode *node) override;
  void OnInline(IQVXmlNode *node) override;

 private:
  ULONG first = 0, end = 0, position = 0;
  std::u16string collected;
};

class iWalkSegmentDataSet final : public iXMLWalkNXT {
 public:
  ~iWalkSegmentDataSet() override;
  HRESULT SetText(IQVXmlDocument *document, IQVXmlNode *segment, const WCHAR *text, ULONG length);

 protected:
  void Begin() override;
  void OnSegText(IQVXmlNode *node) override;
  void OnInline(IQVXmlNode *node) override;
  void OnInlineWithoutText(IQVXmlNode *node) override;

 private:
  std::u16string_view Chunk(size_t index) const;
  // A new text run after the last node written or passed (first in the segment without one).
  void PlaceAfterLast(std::u16string_view chunk);
  void SetLast(IQVXmlNode *node);
  void Reset();

  IQVXmlDocumentCreate *create = nullptr;
  IQVXmlNode *segment = nullptr;
  IQVXmlNode *last = nullptr;
  const WCHAR *newText = nullptr;
  std::vector<SAS> chunks;
  size_t next = 0;
};
