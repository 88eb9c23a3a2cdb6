// The marker scanner: marker events in the text of marker runs, and the steps that build the
// segment and run tables from them.
#include "markers.h"

#include <cstdint>

namespace rtfreader {

// Recognises a marker by its bracket pair alone: '{' then '>' is an opening, '<' then '}' a
// closing, and digits between them do not disturb the pair. "<}75{>" gives a close, then on the
// next call an open with number 75. The waiting bracket stays in pending between calls, so a
// marker may be split over two texts.
UINT CMarkerScanner::NextMarker(const WCHAR *text, UINT length, UINT index, int &event, int32_t &number) {
  event = kMarkerNone;
  number = 0;
  while (index < length) {
    WCHAR c = text[index];
    if (c == '<' || c == '{') {
      if (pending) return index + 1;
      pending = c;
      event = kMarkerBracket;
    } else if (c == '>') {
      if (pending == '{') {
        event = kMarkerOpen;
        pending = 0;
        return index + 1;
      }
      pending = '>';
      event = kMarkerBracket;
    } else if (c == '}') {
      if (pending == '<') {
        event = kMarkerClose;
        pending = 0;
        return index + 1;
      }
      pending = '}';
      event = kMarkerBracket;
    } else if (c >= '0' && c <= '9') {
      int64_t value = 0;
      while (index < length && text[index] >= '0' && text[index] <= '9') {
        // Growth stops once the value reaches INT32_MAX, so a digit string of any length cannot
        // overflow the 64-bit value; the result is clamped below.
        if (value < INT32_MAX) value = value * 10 + (text[index] - '0');
        ++index;
      }
      number = value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
      // The inner loop already stands on the first character after the digits, so the common
      // increment must be skipped.
      continue;
    }
    ++index;
  }
  return index;
}

void CMarkerScanner::ScanRun(UINT a, UINT b, const WCHAR *text, UINT length, UINT from) {
  UINT index = from;
  while (index < length) {
    int event = kMarkerNone;
    int32_t number = 0;
    index = NextMarker(text, length, index, event, number);
    switch (event) {
      case kMarkerNone:
        MarkPlain(a, b);
        break;
      case kMarkerOpen:
        // The same opening bracket pair starts a source or a target; only the state tells which.
        // Before or inside a source it is a source opening, after the source has closed a target
        // opening whose number is the match value.
        if (state == 0 || state == 1) {
          OpenSource(a, b);
        } else {
          current.matchValue = static_cast<uint32_t>(number);
          OpenTarget(a, b);
        }
        break;
      case kMarkerClose:
        if (state == 0 || state == 2) {
          SetError(a);
          MarkPlain(a, b);
        } else if (state == 1) {
          CloseSource(a, b);
        } else {
          CloseTarget(a, b);
        }
        break;
      default:
        SetError(a);
        MarkPlain(a, b);
        flags |= kProvisional;
        break;
    }
  }
}

void CMarkerScanner::SetKind(UINT offset, uint32_t newKind) {
  // Closes the run that was open. Nothing is stored for kind 0 or an empty stretch, nor when a
  // joined marker run is scanned again and offset falls back before kindStart.
  if (kind && kindStart < offset) runs.push_back({segmentCount, kindStart, offset - kindStart, kind});
  kind = newKind;
  kindStart = offset;
}

void CMarkerScanner::SetError(UINT offset) {
  if (!(flags & kError)) firstError = offset;
  flags |= kError;
}

void CMarkerScanner::CheckDepth(UINT offset) {
  if (depth <= 0) SetError(offset);
}

void CMarkerScanner::MarkPlain(UINT a, UINT b) {
  // A marker handled in this run has already moved kindStart to b, so the text after it must not
  // mark the run a second time.
  if (kindStart >= b) return;
  if (state == 1) {
    SetKind(a, kRunMarkInSource);
    SetKind(b, kRunSource);
  } else if (state == 3) {
    SetKind(a, kRunMarkInTarget);
    SetKind(b, kRunTarget);
  } else {
    kindStart = b;
  }
}

// A bracket followed by a proper marker is no error.
void CMarkerScanner::ClearProvisional() {
  if (flags & kProvisional) flags &= ~(kError | kProvisional);
}

void CMarkerScanner::OpenSource(UINT a, UINT b) {
  ClearProvisional();
  int was = depth++;
  if (was != 0) {
    SetKind(a, kRunMarkInSource);
    CheckDepth(a);
  } else if (state != 1) {
    current.sourceStart = b;
    state = 1;
    current.matchValue = 0;
    SetKind(b, kRunSource);
  }
}

void CMarkerScanner::CloseSource(UINT a, UINT b) {
  ClearProvisional();
  int was = depth--;
  if (was == 1) {
    state = 2;
    current.sourceEnd = a;
    SetKind(a, 0);
  } else if (was == 2) {
    SetKind(b, kRunSource);
  } else {
    SetKind(a, kRunMarkInSource);
    CheckDepth(a);
  }
}

void CMarkerScanner::OpenTarget(UINT a, UINT b) {
  ClearProvisional();
  int was = depth++;
  if (was != 0) {
    SetKind(a, kRunMarkInTarget);
    CheckDepth(a);
  } else if (state != 3) {
    current.targetStart = b;
    state = 3;
    SetKind(b, kRunTarget);
  }
}

void CMarkerScanner::CloseTarget(UINT a, UINT b) {
  ClearProvisional();
  int was = depth--;
  if (was == 1) {
    state = 0;
    current.targetEnd = a;
    segments.push_back(current);
    // The last target run must be stored before segmentCount rises, or it would carry the next
    // segment's number.
    SetKind(a, 0);
    ++segmentCount;
  } else if (was == 2) {
    SetKind(b, kRunTarget);
  } else {
    SetKind(a, kRunMarkInSource);
    CheckDepth(a);
  }
}

}  // namespace rtfreader
