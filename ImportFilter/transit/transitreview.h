// The review copy of a Transit pair and its merge-back. The copy is an RTF document with one
// section per segment: a hidden numbered field opens each side (so that the segment is found
// by its number, whatever Word dropped around it), the side's stretch from its first to its
// last text run follows, markup runs as tag fields carrying their run index. CRTFUnMerge
// receives the edited copy and gives each side's new text by segment number; a side that
// came back as it was written keeps the file's bytes.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>
#include "rtfout.h"
#include "transitruns.h"
#include "unmerge.h"

namespace rtfkit {
class CCorrectionSet;
}

namespace transit {

// The number field that opens a side: the flag, the segment number, the side (0 source, 1 target).
inline constexpr uint32_t kSideMark = 0x80000000u;
inline constexpr uint32_t SideMark(uint32_t segment, int side) {
  return kSideMark | (segment & 0x3FFFFFFFu) << 1 | static_cast<uint32_t>(side & 1);
}

// Writes the review copy of the pair into the writer (reset first), the corrections applied.
void WriteReviewCopy(rtfkit::CRTFSegmentOut &writer, const TRANSIT_SIDE &source, const TRANSIT_SIDE &target,
                     uint32_t segmentCount, const rtfkit::CCorrectionSet &corrections);

class CRTFUnMerge final : public rtfkit::vRTFUnMerge {
 public:
  // One piece of a side as it came back: text, or the run index of a tag.
  struct ITEM {
    bool tag;
    uint32_t run;
    std::u16string text;
  };

  CRTFUnMerge(const TRANSIT_SIDE &source, const TRANSIT_SIDE &target) : sides{&source, &target} {}

  void BeginSource(int) override { Open(0); }
  void EndSource(int) override { Shut(); }
  void BeginTarget(int) override { Open(1); }
  void EndTarget(int) override { Shut(); }
  void InsertTag(uint32_t id) override;
  void TextW(const WCHAR *units, size_t count) override;
  void TextA(const char *bytes, size_t count) override;

  // Ends the side still open (the walk leaves the last target open).
  void Finish() { Shut(); }
  // Sides that came back under their number (a number met twice is not trusted).
  size_t Found() const { return found.size(); }
  // The side's file with every side that came back changed written anew in the file's
  // encoding, everything else its bytes as read: S_OK. A changed text that the file's
  // encoding cannot hold fails it with HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION),
  // those characters in *missing; bytes empty on any failure.
  HRESULT Rebuild(int side, std::string &bytes, std::u16string *missing = nullptr) const;
  // The side's items as they came back; null when the side did not (once).
  const std::vector<ITEM> *ItemsOf(uint32_t segment, int side) const;

 private:
  void Open(int side);
  void Shut();
  std::vector<ITEM> *Current();
  void AddText(std::u16string_view text);

  const TRANSIT_SIDE *sides[2];
  // Items collected since a side began, before its number field is met.
  std::vector<ITEM> pending;
  int pendingSide = -1;
  bool keyed = false;
  std::pair<uint32_t, int> key{0, 0};
  std::map<std::pair<uint32_t, int>, std::vector<ITEM>> found;
  std::map<std::pair<uint32_t, int>, int> seen;
};

}  // namespace transit
