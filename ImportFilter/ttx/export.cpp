// The source and target export walkers.
#include "export.h"

#include <string>
#include <win32/nls.h>
#include "objects/alloc.h"

// Writes one language side of a TTX tree to a stream as plain text while the tree is walked. Enter
// keeps a stack of states saying where in the document the walk stands, Leave unwinds it, and the
// derived walker decides through OnElement and OnRaw what is written or left out. The first
// failing write is kept in a shared result, which stops further output and is what Save returns.
// The stream stays referenced for the walker's lifetime.
iWalkSave::iWalkSave(ISequentialStream *s, UINT cp) : stream(s), codePage(cp), heap(new iMallocHeap) {
  if (stream) stream->AddRef();
}

iWalkSave::~iWalkSave() {
  if (stream) stream->Release();
  heap->Release();
}

// Acts as the transition table: the new state depends on the name and on the state around it, and
// kOutside means the element is not accepted there. The first Tuv of a Tu becomes the source and
// the second the target; a third finds kUnitAfterTarget and is refused.
iWalkSave::State iWalkSave::Next(const WCHAR *name, State from) {
  std::u16string_view n(name);
  if (n == u"TRADOStag") return from == kOutside ? kTag : kOutside;
  if (n == u"Body") return from == kTag ? kBody : kOutside;
  if (n == u"Raw") return from == kBody ? kRaw : kOutside;
  if (n == u"df") {
    switch (from) {
      case kRaw: return kRawDf;
      case kSource: return kSourceDf;
      case kTarget: return kTargetDf;
      default: return kOutside;
    }
  }
  if (n == u"ut") {
    switch (from) {
      case kRaw: return kRawUt;
      case kRawDf: return kRawDfUt;
      case kSource: return kSourceUt;
      case kSourceDf: return kSourceDfUt;
      case kTarget: return kTargetUt;
      case kTargetDf: return kTargetDfUt;
      default: return kOutside;
    }
  }
  if (n == u"Tu") return from == kRaw || from == kRawDf ? kUnit : kOutside;
  if (n == u"Tuv") return from == kUnit ? kSource : from == kUnitAfterSource ? kTarget : kOutside;
  return kOutside;  // not expected anywhere
}

void iWalkSave::Back() {
  State left = states.back();
  // The bottom entry is never removed, so states.back() stays valid.
  if (states.size() > 1) states.pop_back();
  // The Tu is on top again now. Advancing it is what makes the next Tuv count as the target.
  if (left == kSource) states.back() = kUnitAfterSource;
  if (left == kTarget) states.back() = kUnitAfterTarget;
}

HRESULT iWalkSave::Enter(INode *node) {
  IQVXmlNode *element;
  WCHAR name[256];
  if (!NodeName(node, &element, name)) return E_FAIL;
  std::u16string_view n(name);
  // Answer 1 leaves no new state on the stack; answer 0 goes with one pushed state, which Leave
  // takes off again.
  HRESULT answer = 1;
  if (FAILED(result)) {
    answer = 1;  // a failed write ends the export
  } else if (n == u"$") {
    // Repeats the current state only so that Leave has an entry to remove.
    states.push_back(states.back());
    answer = 0;
  } else if (n == u"$Raw") {
    OnRaw(element, states.back());
  } else if (State next = Next(name, states.back()); next != kOutside) {
    states.push_back(next);
    // Back must run for a left-out element too: a skipped source Tuv still has to move its Tu on
    // to kUnitAfterSource.
    if (OnElement(element, next))
      Back();
    else
      answer = 0;
  }
  element->Release();
  return answer;
}

HRESULT iWalkSave::Leave(INode *) {
  Back();
  return 0;
}

HRESULT iWalkSave::Save(IQVXmlNode *root) {
  if (!root) return E_POINTER;
  if (!stream) return E_FAIL;
  states.assign(1, kOutside);
  result = S_OK;
  root->Walk(this);
  return result;
}

void iWalkSave::WriteText(IQVXmlNode *node) {
  if (FAILED(result)) return;
  WCHAR *text = nullptr;
  ULONG length = 0;
  if (node->GetText(heap, &text, &length) != S_OK || !text) return;
  ULONG written = 0, wanted = 0;
  if (codePage == 65279) {
    wanted = length * sizeof(WCHAR);
    if (length) result = stream->Write(text, wanted, &written);
  } else if (length) {
    // This call only measures. The buffer is rounded up to a multiple of 64, so 70 bytes get 128.
    int n = WideCharToMultiByte(codePage, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (n > 0) {
      std::string bytes(static_cast<size_t>((n + 63) / 64 * 64), '\0');
      n = WideCharToMultiByte(codePage, 0, text, static_cast<int>(length), bytes.data(), static_cast<int>(bytes.size()),
                              nullptr, nullptr);
      // Counts the converted bytes, so the padding of the buffer is not written.
      wanted = n > 0 ? static_cast<ULONG>(n) : 0;
      if (n > 0) result = stream->Write(bytes.data(), wanted, &written);
    }
  }
  // A short write is a full medium.
  if (SUCCEEDED(result)) result = written < wanted ? STG_E_MEDIUMFULL : S_OK;
  heap->Free(text);
}

void iWalkSave::WriteOwnText(IQVXmlNode *node) {
  INode *child = nullptr;
  if (SUCCEEDED(node->GetFirstChild(&child)) && child) {
    child->Release();
    return;
  }
  WriteText(node);
}

iWalkSaveSide::iWalkSaveSide(ISequentialStream *s, UINT cp, bool src) : iWalkSave(s, cp), source(src) {}

bool iWalkSaveSide::OnElement(IQVXmlNode *node, State state) {
  State mine = source ? kSource : kTarget, mineDf = source ? kSourceDf : kTargetDf;
  State mineUt = source ? kSourceUt : kTargetUt, mineDfUt = source ? kSourceDfUt : kTargetDfUt;
  State other = source ? kTarget : kSource;
  // A "ut" outside the units goes into both exports, one inside a Tuv only into that side's.
  if (state == kRawUt || state == kRawDfUt || state == mineUt || state == mineDfUt) {
    WriteText(node);
    return false;
  }
  if (state == mine || state == mineDf) {
    WriteOwnText(node);
    return false;
  }
  // Other elements are walked into, except the opposite side's Tuv.
  return state == other;
}

void iWalkSaveSide::OnRaw(IQVXmlNode *node, State state) {
  if (source ? state == kSource || state == kSourceDf : state == kTarget || state == kTargetDf) WriteText(node);
}
