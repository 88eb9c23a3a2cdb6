// The plain number validator: recognising a number at a position by the language's
// negative-number pattern and separators, its value, and writing values back.
#include "number.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <win32/win32.h>
#include "lang/multilang.h"
#include "settings/settingstext.h"
#include "texts.h"

namespace {

// Recognises a number around a text position, computes its value and writes values back as text.
// ParseAt lets BackwardStep take sign characters to the left and ForwardStep take digits and
// separators to the right, both led by a pattern, and then trims the end with Undo. The match
// carries the marks found, and Evaluate walks the matched characters again, comparing them with
// these marks and building a plain text for ReadPlainNumber. NumberScan holds the grouping state
// in both passes. FormatValue uses the digit counts and format flags that Evaluate left in the
// result.
constexpr DWORD kDigitClass = 0x100;
constexpr DWORD kLetterClass = 0x1C;
constexpr DWORD kTagClass = 0x20000;
constexpr DWORD kAnySeparator = NF_DECIMAL | NF_GROUP | NF_SRCDECIMAL | NF_ALTGROUP;
constexpr int kMaxGroups = 64;

// A null text contains nothing, so the loop tests the pointer as well as the character.
bool Contains(const WCHAR *text, WCHAR c) {
  for (; text && *text; ++text)
    if (*text == c) return true;
  return false;
}

// The state of one forward and backward scan of ParseAt.
struct NumberScan {
  const iNumberFlags *flags = nullptr;
  // In the pattern '1' stands for the number itself: what precedes it is matched to the left of
  // the position, what follows it to the right.
  const WCHAR *pattern = u"-1";
  int patternLength = 2;
  int forward = 0, backward = 0;
  bool decimalsAllowed = false, groupsAllowed = false, alternativesAllowed = false;
  DWORD accumulated = 0, last = 0;
  int groups = 0;   // completed groups (since the decimal separator once there is one)
  int digits = 0;   // digits of the current group
  int counted = 0;  // digits counted in all
  bool numericDigit = false;
  bool parenthesisOpen = false;
  // Index in the text of the exponent character, -1 while there is none.
  int exponentAt = -1;
  int decimals = 0, groupSeparators = 0;
  // Slot 0 holds the decimal separator, 1 the group separator, 2 a minus or opening parenthesis, 3
  // another sign, 4 the exponent character; 0 means not seen. Evaluate relies on the same slots.
  WORD marks[7] = {};
  // Digits of the integer groups, leftmost first (for a grouping counted from the right).
  int integerGroups[kMaxGroups] = {};
  int integerCount = 0;

  bool Uniform() const { return !flags || flags->UniformGrouping(); }
  // Groups beyond the list take its last size. Needs flags and at least one size, otherwise the
  // index would be -1.
  int SizeAt(int g) const { return flags->GroupSize(g < flags->GroupCount() ? g : flags->GroupCount() - 1); }

  // The grouping rule for the current group.
  bool GroupRule() const {
    if (decimals > 0) return groups == 0;
    if (!flags || flags->GroupCount() == 0) return groups == 0;
    // The leftmost group may have any length. With groups of three, "12,345" passes: 2 digits are
    // accepted at the comma and the 3 after it match, while "12,34" fails with 2 digits in its
    // second group.
    if (groups == 0 || digits == 0) return true;
    if (Uniform()) return digits == SizeAt(groups);
    // A mixed grouping counts from the decimal separator: any of its sizes may stand
    // here; the whole integer part is judged when it ends.
    for (int i = 0; i < flags->GroupCount(); ++i)
      if (digits == flags->GroupSize(i)) return true;
    return false;
  }
  // The integer part ends here (decimal separator or end): with a mixed grouping the
  // groups are judged from the right.
  bool IntegerPartValid() const {
    if (Uniform() || decimals > 0) return true;
    // One place more than kMaxGroups, for the group still running, which no separator has closed.
    int all[kMaxGroups + 1];
    int n = 0;
    for (int i = 0; i < integerCount && n < kMaxGroups; ++i) all[n++] = integerGroups[i];
    all[n++] = digits;
    return flags->IntegerGroupsValid(all, n);
  }
  void CountDigit() {
    ++digits;
    ++counted;
  }
  void CompleteGroup() {
    // Groups after the decimal separator are not stored, as the judgement from the right concerns
    // the integer part.
    if (decimals == 0 && integerCount < kMaxGroups) integerGroups[integerCount++] = digits;
    ++groups;
    digits = 0;
  }
  int NextOne(int from) const {
    for (int i = from; i < patternLength; ++i)
      if (pattern[i] == u'1') return i;
    return patternLength;
  }
};

// One character offered before the match start.
bool BackwardStep(NumberScan &s, WCHAR c, DWORD f) {
  if (s.backward <= 0) return false;
  WCHAR p = s.pattern[s.backward - 1];
  if (p == u' ') {
    if (!(f & NF_SPACE)) return false;
  } else if (p == u'(') {
    if (c != u'(') return false;
    s.parenthesisOpen = true;
    s.marks[2] = c;
  } else if (p == u'-') {
    if (!(f & NF_SIGN)) return false;
    // Slot 2 makes the value negative in Evaluate and slot 3 leaves it positive, so a minus must
    // not end up in slot 3.
    if (f & NF_MINUS)
      s.marks[2] = c;
    else
      s.marks[3] = c;
  } else {
    return false;
  }
  --s.backward;
  s.accumulated |= f;
  return true;
}

enum StepResult { kAccept, kEnd };

StepResult ForwardStep(NumberScan &s, WCHAR c, DWORD f, DWORD classes, int index) {
  // Two separators in a row end the number; last holds the flags of the character accepted before
  // this one.
  if ((f & kAnySeparator) && (s.last & kAnySeparator)) return kEnd;
  bool classDigit = (classes & kDigitClass) != 0;
  // Shortcut for plain digits, which need no look at the pattern. Digits that also serve as a
  // source decimal or alternative group mark go through the pattern below.
  if ((f & NF_DIGIT) && !(f & (NF_SRCDECIMAL | NF_ALTGROUP)) && (s.numericDigit || s.counted == 0)) {
    s.CountDigit();
    s.numericDigit = true;
  } else {
    for (;;) {
      if (s.forward >= s.patternLength) return kEnd;
      WCHAR p = s.pattern[s.forward];
      if (p == u' ') {
        if (!(f & NF_SPACE)) return kEnd;
        ++s.forward;
        break;
      }
      if (p == u'(' || p == u'-') {
        if (p == u'(' ? c == u'(' : (f & NF_SIGN) != 0) {
          if (p == u'(') s.parenthesisOpen = true;
          ++s.forward;
          break;
        }
        // The pattern expects a sign or parenthesis here but a digit stands in the text: the
        // optional part is skipped and the pattern moves on to its next '1'.
        if (!classDigit) return kEnd;
        s.CountDigit();
        s.forward = s.NextOne(s.forward);
        break;
      }
      if (p == u')') {
        // A closing parenthesis belongs to the number if an opening one was taken before;
        // otherwise it is left to the surrounding text.
        if (c != u')' || !s.parenthesisOpen) return kEnd;
        ++s.forward;
        break;
      }
      if (p != u'1') return kEnd;
      // Inside the number.
      if (classDigit) {
        s.CountDigit();
        if (s.exponentAt >= 0 && s.digits > 3) return kEnd;
        break;
      }
      if (f & NF_EXPONENT) {
        if (s.exponentAt >= 0) return kEnd;
        s.marks[4] = c;
        s.exponentAt = index;
        break;
      }
      // Each character gets one role even if its flags name several: own decimal first, then own
      // group, then source decimal, then alternative group. The later tests depend on these roles
      // excluding each other.
      bool ownDecimal = (f & NF_DECIMAL) && !(f & NF_SRCDECIMAL);
      bool ownGroup = !ownDecimal && (f & NF_GROUP) && !(f & NF_ALTGROUP);
      bool sourceDecimal = !ownDecimal && !ownGroup && (f & NF_SRCDECIMAL);
      bool alternativeGroup = !ownDecimal && !ownGroup && !sourceDecimal && (f & NF_ALTGROUP);
      if ((ownDecimal || sourceDecimal || ownGroup || alternativeGroup) && s.exponentAt >= 0) return kEnd;
      if (ownDecimal || sourceDecimal) {
        if (ownDecimal ? !s.decimalsAllowed : !s.alternativesAllowed) return kEnd;
        if (s.decimals > 0) return kEnd;
        // The last integer group is closed by the decimal separator, so it is judged here. With
        // groups of three, "1,23.5" stops before the point because its last group has 2 digits.
        if (!s.GroupRule() || !s.IntegerPartValid()) return kEnd;
        ++s.decimals;
        s.marks[0] = c;
        // Counting starts afresh: from here on groups and digits describe the fraction.
        s.groups = 0;
        s.digits = 0;
        break;
      }
      if (ownGroup || alternativeGroup) {
        if (ownGroup ? !s.groupsAllowed : !s.alternativesAllowed) return kEnd;
        // One number keeps to one group mark; a different one ends it.
        if (s.marks[1] && s.marks[1] != c) return kEnd;
        // Before the decimal separator the group just ended must have a valid size; after it a
        // single group mark is accepted.
        if (s.decimals == 0) {
          if (!s.GroupRule()) return kEnd;
        } else if (s.groups > 0) {
          return kEnd;
        }
        s.CompleteGroup();
        ++s.groupSeparators;
        s.marks[1] = c;
        break;
      }
      // Any other character: examined again against the next pattern character.
      ++s.forward;
    }
  }
  s.accumulated |= f;
  // Kept for the next call, which refuses a separator directly after another.
  s.last = f;
  return kAccept;
}

// Undoes the character c taken off the end of the number.
void Undo(NumberScan &s, WCHAR c, DWORD classes) {
  const iNumberFlags *flags = s.flags;
  auto isGroup = [&](WCHAR x) { return x && flags && (flags->Flags(x) & NF_GROUP); };
  auto isDecimal = [&](WCHAR x) { return x && flags && (flags->Flags(x) & NF_DECIMAL); };
  // The marks are compared before the digit class. When the last decimal separator goes, its slot
  // is cleared, or takes over the group mark if the flags do not list that one as a group
  // separator. The next branch does the same the other way round.
  if (c == s.marks[0] && s.decimals > 0) {
    if (--s.decimals == 0) {
      if (!isGroup(s.marks[1]) && s.marks[1]) {
        s.marks[0] = s.marks[1];
        s.marks[1] = 0;
      } else {
        s.marks[0] = 0;
      }
    }
  } else if (c == s.marks[1] && s.groupSeparators > 0) {
    if (--s.groupSeparators == 0) {
      if (!isDecimal(s.marks[0]) && s.marks[0]) {
        s.marks[1] = s.marks[0];
        s.marks[0] = 0;
      } else {
        s.marks[1] = 0;
      }
    }
  } else if (c == s.marks[4]) {
    s.marks[4] = 0;
    s.exponentAt = -1;
  } else if (c == s.marks[2]) {
    s.marks[2] = 0;
  } else if ((classes & kDigitClass) && s.digits > 0) {
    --s.digits;
  }
}

}  // namespace

HRESULT iNVnumber::GetName(WCHAR *buffer, int *length) { return CopyName(NumberText(201), buffer, length); }

HRESULT iNVnumber::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_iNVnumber;
  return S_OK;
}

// ---- the settings page ----

namespace {
// The option bits in the order of the boxes 1101 to 1105.
constexpr DWORD kBoxBits[] = {iNVnumber::kCheckGroups, iNVnumber::kIgnoreAfterLetter, iNVnumber::kIgnoreBeforeLetter,
                              iNVnumber::kAlternatives, iNVnumber::kCheckDecimals};
// Box kFirstBox + i belongs to kBoxBits[i], in Activate as well as in Apply.
constexpr int kFirstBox = 1101;
}  // namespace

// Modal display is refused. S_FALSE tells the caller that the page could not be created.
HRESULT iNVnumber::Activate(HWND parent, LPCRECT, BOOL modal) try {
  if (modal) return E_FAIL;
  if (!CreatePage(kPage, parent)) return S_FALSE;
  for (int i = 0; i < 5; ++i)
    CheckDlgButton(page, kFirstBox + i, (options & kBoxBits[i]) ? BST_CHECKED : BST_UNCHECKED);
  if (HWND blocks = GetDlgItem(page, kBlocksBox)) ShowWindow(blocks, SW_HIDE);
  return S_OK;
} catch (...) {
  return E_FAIL;
}

// Without a live page there is nothing to read, so the options stay as they are and the call
// succeeds.
HRESULT iNVnumber::Apply() {
  if (!page || !IsWindow(page)) return S_OK;
  // Starts from the current options so that bits without a box on the page survive.
  DWORD next = options;
  for (int i = 0; i < 5; ++i)
    next = IsDlgButtonChecked(page, kFirstBox + i) == BST_CHECKED ? next | kBoxBits[i] : next & ~kBoxBits[i];
  options = next;
  RuleChanged();
  return S_OK;
}

// A value that cannot be read gives the default options, not 0, which would switch off each of the
// checks.
HRESULT iNVnumber::LoadSettings(IQVXmlDocument *, IQVXmlNode *node) {
  WCHAR text[32];
  if (ReadValue(node, u"options", text, 32) == S_OK)
    options = static_cast<DWORD>(ParseDecimalUnsigned(text));
  else
    options = kDefaultOptions;
  RuleChanged();
  return S_OK;
}

HRESULT iNVnumber::SaveSettings(IQVXmlDocument *document, IQVXmlNode *node) {
  HRESULT hr = iNumValidate::SaveSettings(document, node);
  if (FAILED(hr)) return hr;
  std::u16string text;
  // to_string yields ASCII characters, so each can be widened by a plain cast.
  for (char c : std::to_string(options)) text += static_cast<char16_t>(c);
  return WriteValue(document, node, u"options", text.c_str());
}

HRESULT iNVnumber::GetErrorText(unsigned code, WCHAR *buffer, int *length) {
  if (code < 100) return E_INVALIDARG;
  // The text number is the code plus 1000: code 103 takes text 1103.
  return CopyName(NumberText(1000 + code), buffer, length);
}

HRESULT iNVnumber::ParseAt(CLIP_NUMBER *clip, unsigned, unsigned *) try {
  if (!clip || !clip->text) return E_POINTER;
  if (!language) return E_FAIL;
  const WCHAR *text = clip->text;
  const int length = clip->length;
  const int position = clip->position;
  if (position < 0 || position >= length) return E_FAIL;
  const iNumberFlags *flags = numberFlags;
  // Without number flags each character has flags 0, so digits can then be told by their class
  // alone.
  auto F = [&](int i) -> DWORD { return flags ? flags->Flags(text[i]) : 0; };
  auto C = [&](int i) -> DWORD { return clip->classes ? clip->classes[i] : 0; };

  // No number starts after a digit, after a digit and its separator, or after a letter
  // when numbers after letters are ignored: refused before the scan is set up.
  if (clip->lowerBound < position) {
    // With "1,234" and position 2 the comma is at b and a digit before it, so the scan does not
    // begin again in the middle of a number.
    int b = position - 1;
    if ((options & kIgnoreAfterLetter) && (C(b) & kLetterClass)) return E_FAIL;
    if (C(b) & kDigitClass) return E_FAIL;
    if (b > 0 && (C(b - 1) & kDigitClass) && (F(b) & kAnySeparator)) return E_FAIL;
  }
  NumberScan s;
  s.flags = flags;
  if (flags) s.pattern = flags->NegativePattern();
  s.patternLength = static_cast<int>(std::char_traits<char16_t>::length(s.pattern));
  // Both directions set out from the '1' of the pattern: for "(1)" that is index 1, with "(" to be
  // matched leftwards and ")" rightwards.
  s.forward = s.backward = s.NextOne(0);
  s.decimalsAllowed = options & kCheckDecimals;
  s.groupsAllowed = options & kCheckGroups;
  s.alternativesAllowed = options & kAlternatives;
  int start = position;
  while (start > clip->lowerBound && start > 0 && BackwardStep(s, text[start - 1], F(start - 1))) --start;
  // A hyphen between a word and the digits joins them ("tier-2", "COVID-19"): no sign.
  if (start < position && start > 0 && (F(start) & NF_SIGN) && (C(start - 1) & kLetterClass)) {
    start = position;
    // The sign is no longer part of the match, so its marks must go too, or the match would report
    // a sign it does not contain.
    s.marks[2] = s.marks[3] = 0;
  }

  // end is exclusive and starts at position, not at start: the characters before position were
  // already taken by BackwardStep. A character of the tag class stops the scan.
  int end = position;
  while (end < length && !(C(end) & kTagClass) && ForwardStep(s, text[end], F(end), C(end), end) == kAccept) ++end;

  // Marks at the end belong to the sentence, not to the number. For "12." the point was taken as a
  // decimal separator; Undo clears it from the marks and "12" is left.
  if (s.numericDigit || s.counted == 0) {
    for (;;) {
      if (end <= position) break;
      WCHAR c = text[end - 1];
      bool mark = (c == s.marks[0] && s.marks[0]) || (c == s.marks[1] && s.marks[1]) ||
                  (c == s.marks[2] && s.marks[2]) || (c == s.marks[4] && s.marks[4]);
      if (!mark) break;
      Undo(s, c, C(end - 1));
      --end;
    }
  } else {
    // Only class digits without a numeric value: the last group is judged.
    bool invalid = !s.GroupRule();
    if (s.exponentAt >= 0 && s.digits > 3) {
      end = s.exponentAt;
    } else if ((s.exponentAt >= 0 || s.decimals == 0) && invalid) {
      // Characters are given back until the grouping holds, then any separator left at the end.
      // With groups of three and digits of this kind, "1,23" shrinks to "1", and the check for a
      // separator followed by a digit below then refuses it.
      while (end > position && !s.GroupRule()) {
        Undo(s, text[end - 1], C(end - 1));
        --end;
      }
      while (end > position && !(C(end - 1) & kDigitClass)) {
        Undo(s, text[end - 1], C(end - 1));
        --end;
      }
    }
  }
  // S_FALSE: nothing is left of the number. The E_FAIL cases below had a number, but what follows
  // rules it out.
  if (end <= start || end <= position) return S_FALSE;
  if (end < length) {
    if ((options & kIgnoreBeforeLetter) && (C(end) & kLetterClass)) return E_FAIL;
    // A number that breaks off in front of further digits is refused as a whole, so that no part
    // of a malformed number is reported. With groups of three, "1,23.5" stops at the point, a
    // digit follows it, and the match fails.
    if (C(end) & kDigitClass) return E_FAIL;
    if (end + 1 < length && (C(end + 1) & kDigitClass) && (F(end) & kAnySeparator)) return E_FAIL;
  }
  SetMatch(clip, start, end - start, s.marks);
  return S_OK;
} catch (...) {
  return E_FAIL;
}

HRESULT iNVnumber::Evaluate(NUMBER_SPAN *span, _RESULT_NUMBER *result, _NUMBER_ITEM *) try {
  if (!result || !span || !span->text || !span->classes || !span->numberFlags) return E_POINTER;
  ResetResult(result);
  // side describes the language the text was found in and supplies the digits; own holds the
  // validator's flags, by which grouping and separators are judged. own may be null, and those
  // checks are then skipped.
  const iNumberFlags *side = span->numberFlags;
  const iNumberFlags *own = numberFlags;
  const NUMBER_MATCH &m = span->match;
  if (m.start < 0 || m.length <= 0 || m.End() > span->length) return E_INVALIDARG;

  NumberScan g;  // the grouping state
  g.flags = own;
  DWORD format = 0x01;
  double sign = 1.0;
  bool inExponent = false;
  int error = 0;
  // The first error is kept. Group and decimal errors are dropped when the option for them is off.
  auto setError = [&](int code) {
    if (error) return;
    if (code == kGroupError && !(options & kCheckGroups)) return;
    if (code == kDecimalError && !(options & kCheckDecimals)) return;
    error = code;
  };
  // integerEnd is true where the integer part finishes, which adds the judgement of its groups
  // from the right.
  auto rule = [&](bool integerEnd) { return !own || (g.GroupRule() && (!integerEnd || g.IntegerPartValid())); };
  WCHAR plain[128];
  int n = 0;
  auto append = [&](WCHAR c) {
    // Stops at 127 characters so that the end fits; further characters are dropped.
    if (n < 127) plain[n++] = c;
  };
  // Where the first group mark stood in the plain text and the digits after it: a number
  // whose groups are invalid may be written in the source language's convention.
  int groupAt = -1, groupMarks = 0;
  DWORD digitsAfterGroup = 0;
  DWORD integerDigits = 0, fractionDigits = 0, exponentDigits = 0;
  for (int i = m.start; i < m.End(); ++i) {
    const WCHAR c = span->text[i];
    if (span->classes[i] & kDigitClass) {
      g.CountDigit();
      append(side->NativeToAscii(c));
      // The exponent is tested first, because in "1.5e3" the decimal flag is still set when the 3
      // is counted.
      if (format & 0x10)
        ++exponentDigits;
      else if (format & NFF_DECIMAL)
        ++fractionDigits;
      else
        ++integerDigits;
      if (groupAt >= 0 && !(format & (0x10 | NFF_DECIMAL))) ++digitsAfterGroup;
      continue;
    }
    if (inExponent) continue;
    if (c == m.marks[0] && m.marks[0]) {
      // Judged before the counters are reset below, as the rule needs the digits of the group that
      // ends here.
      bool held = rule(true);
      bool first = g.decimals == 0;
      ++g.decimals;
      g.groups = 0;
      g.digits = 0;
      // A second decimal separator, or one after badly grouped digits, is not written to the plain
      // text, which therefore holds at most one point.
      if (first && held)
        append(u'.');
      else
        setError(kDecimalError);
      format |= NFF_DECIMAL;
    } else if (c == m.marks[1] && m.marks[1]) {
      bool held = g.decimals == 0 ? rule(false) : false;
      if (!held) setError(kGroupError);
      // Index in the plain text at which the digits after the first group mark begin; a decimal
      // point may be inserted there later.
      if (g.decimals == 0 && groupMarks++ == 0) groupAt = n;
      g.CompleteGroup();
      format |= NFF_GROUP;
    } else if (c == m.marks[2] && m.marks[2]) {
      // An opening parenthesis is kept in slot 2 as well, so "(5)" gives -5.
      sign = -1.0;
      format |= NFF_SIGN;
    } else if (c == m.marks[3] && m.marks[3]) {
      sign = 1.0;
      format |= NFF_SIGN;
    } else if (c == m.marks[4] && m.marks[4]) {
      append(u'e');
      inExponent = true;
      format |= 0x10;
    }
  }
  plain[n] = 0;
  bool invalidGroups = false;
  // Without a decimal separator nothing has judged the last group yet, so it is done here at the
  // end.
  if (g.decimals == 0 && !rule(true)) invalidGroups = true;
  if (invalidGroups) {
    format &= ~NFF_GROUP;
    error = error ? error : kInvalidGroups;
    // "2.0" in a Spanish target beside an English source: no grouping of the target reads
    // it, but the source language's decimal separator does. The value is the one the
    // number has in the source's convention, so that the pair is equal and the finding is
    // the target format (ev 103), not a missing or different number.
    if (groupMarks == 1 && !inExponent && n < 127 && (side->Flags(m.marks[1]) & NF_SRCDECIMAL)) {
      // For "2.0" the plain text is "20" with groupAt 1: the shift makes room and gives "2.0", and
      // one digit moves from the integer count to the fraction count, leaving 1 and 1. n below 127
      // guarantees the room.
      for (int k = n; k > groupAt; --k) plain[k] = plain[k - 1];
      plain[groupAt] = u'.';
      plain[++n] = 0;
      format |= NFF_DECIMAL;
      integerDigits -= digitsAfterGroup;
      fractionDigits += digitsAfterGroup;
    }
  }
  if (own) {
    if (m.marks[0] && !Contains(own->DecimalSeparators(), m.marks[0])) setError(kDecimalError);
    // A group mark foreign to the own language is tolerated when alternatives are on and the
    // text's side flags it as an alternative.
    if (m.marks[1] && !Contains(own->GroupSeparators(), m.marks[1]) &&
        !((options & kAlternatives) && (side->Flags(m.marks[1]) & NF_ALTGROUP)))
      setError(kGroupError);
  }
  result->value.kind = NK_REAL;
  // The plain text carries no sign, so it is applied here.
  result->value.real = sign * ReadPlainNumber(plain, own);
  result->typeName = NumberText(IDS_NUM_TYPENAME_NUMBER);
  result->certainty = 100.0;
  result->formatFlags = format;
  result->detail32[0] = integerDigits;
  result->detail32[1] = fractionDigits;
  result->detail32[2] = exponentDigits;
  // Invalid digit groups keep their value with code 103: the pairing reports the target's
  // format (pair flag 0x08) instead of an unmatched or missing number.
  result->ev = error ? error : kValidValue;
  // A number with a format error still returns S_OK with its value; the error is in ev alone.
  return S_OK;
} catch (...) {
  return E_FAIL;
}

// Without flags the text goes to strtod, with '?' in place of characters outside ASCII. With flags
// it is read by hand, so that digits of other scripts can be valued through NumericValue.
double ReadPlainNumber(const WCHAR *text, const iNumberFlags *flags) {
  if (!flags) {
    std::string narrow;
    for (const WCHAR *p = text; *p; ++p) narrow += *p < 128 ? static_cast<char>(*p) : '?';
    return std::strtod(narrow.c_str(), nullptr);
  }
  const WCHAR *p = text;
  while (*p == u' ' || *p == u'\t' || *p == u'\r' || *p == u'\n') ++p;
  double sign = 1.0;
  if (*p == u'+' || *p == u'-') sign = *p++ == u'-' ? -1.0 : 1.0;
  auto digit = [&](WCHAR c) { return c >= u'0' && c <= u'9' ? double(c - u'0') : flags->NumericValue(c); };
  double value = 0.0;
  for (; *p && *p != u'+' && *p != u'-' && *p != u'.' && *p != u'E' && *p != u'e'; ++p) value = value * 10 + digit(*p);
  if (*p == u'.') {
    double fraction = 0.0;
    int count = 0;
    for (++p; *p && *p != u'E' && *p != u'e'; ++p, ++count) fraction = fraction * 10 + digit(*p);
    // The fraction is collected as a whole number and divided once: "2.25" gives 25 with count 2,
    // so 0.25 is added to 2.
    value += fraction / std::pow(10.0, count);
  }
  if (*p == u'E' || *p == u'e') {
    ++p;
    double esign = 1.0;
    if (*p == u'+' || *p == u'-') esign = *p++ == u'-' ? -1.0 : 1.0;
    double exponent = 0.0;
    for (; *p; ++p) exponent = exponent * 10 + digit(*p);
    // "1.5e3" arrives here as 1.5 with exponent 3 and becomes 1500.
    value *= std::pow(10.0, esign * exponent);
  }
  return sign * value;
}

HRESULT iNVnumber::FormatValue(_RESULT_NUMBER *value, WCHAR *buffer, int *length) try {
  if (!value || !buffer || !length) return E_POINTER;
  std::string printed;
  if (value->value.kind == NK_REAL) {
    // Evaluate stores the number of exponent digits here; any at all selects the exponent form.
    bool exponent = value->detail32[2] != 0;
    // The largest double takes 309 digits, a point and six decimals with %f, so 512 characters
    // hold any value.
    char temp[512];
    std::snprintf(temp, sizeof temp, exponent ? "%e" : "%f", value->value.real);
    printed = temp;
    if (!exponent) {
      // The digit counts of the result shape the text. 7.5 with counts 2 and 2 prints as
      // "7.500000": the integer is filled up to "07", the fraction is trimmed to "5" and filled up
      // to "50", giving "07.50".
      std::string integer = printed.substr(0, printed.find('.'));
      std::string fraction = printed.find('.') == std::string::npos ? "" : printed.substr(printed.find('.') + 1);
      bool negative = !integer.empty() && integer[0] == '-';
      // The sign comes off first so that the zeros are put behind it and are not counted against
      // its place.
      if (negative) integer.erase(0, 1);
      while (integer.size() < value->detail32[0]) integer.insert(integer.begin(), '0');
      while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
      while (fraction.size() < value->detail32[1]) fraction += '0';
      printed = (negative ? "-" : "") + integer;
      if (value->detail32[1] != 0 && !fraction.empty()) printed += "." + fraction;
    }
  } else if (value->value.kind == NK_INTEGER) {
    char temp[64];
    // The width is capped at 60 so that the filled number and its end fit into temp.
    if (value->detail32[0])
      std::snprintf(temp, sizeof temp, "%0*i", static_cast<int>(value->detail32[0] > 60 ? 60 : value->detail32[0]),
                    value->value.integer);
    else
      std::snprintf(temp, sizeof temp, "%i", value->value.integer);
    printed = temp;
  } else {
    return E_INVALIDARG;
  }
  std::u16string out;
  const iNumberFlags *own = numberFlags;
  if (own) {
    size_t digitsEnd = 0;
    // The minus is set aside, so it is neither counted as a digit nor separated by a group mark.
    size_t begin = printed.size() && printed[0] == '-' ? 1 : 0;
    if (begin) out += u'-';
    digitsEnd = begin;
    while (digitsEnd < printed.size() && printed[digitsEnd] >= '0' && printed[digitsEnd] <= '9') ++digitsEnd;
    std::string integer = printed.substr(begin, digitsEnd - begin);
    WCHAR group = own->GroupSeparators()[0];
    // Grouping is written if the result was marked as grouped and the language has both a
    // separator and sizes.
    if ((value->formatFlags & NFF_GROUP) && group && own->GroupCount() > 0) {
      // Groups counted from the right by the whole list of sizes.
      std::u16string grouped;
      int k = 0, inGroup = 0;
      for (size_t i = integer.size(); i-- > 0;) {
        // The mark goes in when a further digit follows a full group, so none can stand at the
        // front: with threes throughout, "1234567" becomes "1,234,567". A size of 0 or less sets
        // no mark.
        if (inGroup == own->GroupSizeFromRight(k) && own->GroupSizeFromRight(k) > 0) {
          grouped.insert(grouped.begin(), group);
          ++k;
          inGroup = 0;
        }
        grouped.insert(grouped.begin(), static_cast<char16_t>(integer[i]));
        ++inGroup;
      }
      out += grouped;
    } else {
      for (char c : integer) out += static_cast<char16_t>(c);
    }
    // A language without a decimal separator gets the point.
    WCHAR decimal = own->DecimalSeparators()[0] ? own->DecimalSeparators()[0] : u'.';
    for (size_t i = digitsEnd; i < printed.size(); ++i) out += printed[i] == '.' ? decimal : static_cast<char16_t>(printed[i]);
    // Done last, since the steps above compare and count ASCII digits.
    for (char16_t &c : out) c = own->AsciiToNative(c);
  }
  // The end needs a place too. If the text does not fit, the buffer is left untouched and *length
  // is set to -1.
  if (static_cast<int>(out.size()) + 1 > *length) {
    *length = -1;
    return E_FAIL;
  }
  std::memcpy(buffer, out.data(), out.size() * sizeof(WCHAR));
  buffer[out.size()] = 0;
  *length = static_cast<int>(out.size());
  return S_OK;
} catch (...) {
  return E_FAIL;
}
