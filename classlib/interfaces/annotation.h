// Segment annotations: a check plug-in that lets the user mark an error on a segment
// makes an annotation page for the segment's record; the host runs it modally.
#pragma once
#include <win32/com.h>
#include "interfaces/checkrun.h"

QV_DEFINE_GUID(IID_ISegmentAnnotation, 0x6105B315, 0xC053, 0x4C0F, 0x91, 0x38, 0x12, 0x69, 0xC8, 0x38, 0x9F, 0xE1);

struct ISegmentAnnotation : IUnknown {
  // A new annotation page for the segment, asked for the interface (the host asks for
  // IPropertyPage); an S_OK from its modal activation means the annotations changed.
  virtual HRESULT CreateAnnotation(SEGMENT_DATA *segment, REFIID riid, void **ppv) = 0;
};
