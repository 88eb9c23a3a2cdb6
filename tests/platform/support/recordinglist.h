// An error list for tests that records every finding handed to it: identifier, texts,
// segment, flags and ranges.
#pragma once
#include <string>
#include <vector>
#include "errorlistbase.h"

namespace qvtest {

// Keeps every reported finding as an owned copy, so a test can look at it after the reporting call
// has returned. AddError turns the ERROR_INFO into an Entry and appends it to entries in call
// order; the other IErrorList members keep the base's answers.
class CRecordingList final : public qvtest::CErrorListBase {
 public:
  struct Entry {
    std::u16string type, message, value, id, display;
    int32_t segment;  // -2 without a segment
    uint32_t flags;
    int32_t sourceStart, sourceEnd, targetStart, targetEnd;
  };
  HRESULT AddError(const ERROR_INFO *info) override {
    // A text counts only when its flag is set and its pointer is not null; otherwise the entry
    // holds an empty string.
    auto text = [&](uint32_t flag, const WCHAR *t) { return std::u16string((info->flags & flag) && t ? t : u""); };
    // errorId and displayValue are read only when size reaches ERRINFO_SIZE_EXTENDED, because a
    // shorter structure does not hold them.
    entries.push_back(Entry{text(ERRINFO_ERRORTYPE, info->errorType), text(ERRINFO_MESSAGE, info->message),
                            text(ERRINFO_VALUE, info->value),
                            info->size >= ERRINFO_SIZE_EXTENDED ? text(ERRINFO_ERRORID, info->errorId) : u"",
                            info->size >= ERRINFO_SIZE_EXTENDED ? text(ERRINFO_DISPLAYVALUE, info->displayValue) : u"",
                            (info->flags & ERRINFO_SEGMENT) ? info->segment : -2, info->flags, info->sourceStart,
                            info->sourceEnd, info->targetStart, info->targetEnd});
    return S_OK;
  }
  std::vector<Entry> entries;
};

}  // namespace qvtest
