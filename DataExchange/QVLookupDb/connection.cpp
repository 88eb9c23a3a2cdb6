// The look-up connection string. Quoted values are classlib's connection fields; the two
// term-list conditions are list values (comma and backslash escaped by a backslash).
#include "connection.h"

#include <cstring>
#include <vector>

#include <win32/dpapi.h>
#include <win32/heap.h>

#include "interfaces/logfile.h"
#include "md5.h"
#include "objects/connecttext.h"
#include "objects/wipe.h"
#include "objects/decimaltext.h"

namespace {

// Encoding adds 97 and decoding subtracts it, both modulo 224: 'A' (65) becomes 32 + (33 + 97) =
// 162, and 162 comes back as 32 + (130 - 97) = 65. Changing the value makes every string stored so
// far unreadable.
constexpr char16_t kRotation = 97;  // within the 224 codes 32 to 255

std::u16string Rotate(std::u16string_view text, int by) {
  std::u16string out(text);
  // Adding 224 before the remainder keeps the sum from going negative when by is -97: a space
  // decodes to 32 + 127 = 159. Code units outside 32 to 255 pass through, so the length never
  // changes.
  for (auto &c : out)
    if (c >= 32 && c <= 255) c = static_cast<char16_t>(32 + (c - 32 + by + 224) % 224);
  return out;
}

void WriteListValue(std::u16string &out, std::u16string_view value) {
  for (char16_t c : value) {
    if (c == u',' || c == u'\\') out += u'\\';
    out += c;
  }
}

// Reads from at up to the next bare comma and leaves at on that comma, or at the end of the text,
// where Parse's separator check expects it.
std::u16string ReadListValue(std::u16string_view text, size_t &at) {
  std::u16string value;
  while (at < text.size() && text[at] != u',') {
    // Only a backslash before a comma or another backslash is an escape. In a\b, or at the very
    // end of the text, it is kept as an ordinary character.
    if (text[at] == u'\\' && at + 1 < text.size() && (text[at + 1] == u',' || text[at + 1] == u'\\')) ++at;
    value += text[at++];
  }
  return value;
}

// Reads as far as it can and never fails: "12ab" gives 12, and a text without leading digits gives
// 0.
int32_t ToInt32(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = i < text.size() && text[i] == u'-';
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) ++i;
  // Unsigned arithmetic makes overflow wrap instead of being undefined: "4294967297" gives 1. A
  // minus sign is applied by subtracting from zero, so "-5" ends as -5 after the cast.
  uint32_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) value = value * 10 + (text[i] - u'0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

std::vector<BYTE> Utf16Le(std::u16string_view text) {
  std::vector<BYTE> bytes;
  // Reserving the full size keeps the vector from reallocating, which would leave copies of a
  // password in freed memory where the caller's Wipe cannot reach them.
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<BYTE>(c & 0xFF));
    bytes.push_back(static_cast<BYTE>(c >> 8));
  }
  return bytes;
}

}  // namespace

std::u16string ProtectLookUpPassword(std::u16string_view password) {
  std::vector<BYTE> bytes = Utf16Le(password);
  DATA_BLOB in{static_cast<DWORD>(bytes.size()), bytes.data()}, out{};
  // With UI forbidden the call fails instead of prompting. No extra entropy is passed, so
  // UnprotectLookUpPassword must pass none either.
  BOOL ok = CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
  // Wiped before the result is looked at, so the clear bytes go on the failure path too.
  Wipe(bytes);
  if (!ok) return {};
  std::u16string text;
  DWORD chars = 0;
  // The first call only asks for the size, which includes the terminating null. The second reports
  // the count without it, so the second resize cuts the null off.
  if (CryptBinaryToStringW(out.pbData, out.cbData, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, nullptr, &chars)) {
    text.resize(chars);
    if (CryptBinaryToStringW(out.pbData, out.cbData, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, text.data(), &chars))
      text.resize(chars);
    else
      text.clear();
  }
  LocalFree(out.pbData);
  return text;
}

LookUpUnprotected UnprotectLookUpPassword(const std::u16string &field, std::u16string &password) {
  using Unprotected = LookUpUnprotected;
  DWORD bytes = 0;
  // Decoding alone cannot tell a blob from a clear password, since a password such as "abcd" is
  // valid Base64 too. The blob must also be long enough for the header, which keeps the comparison
  // below within bounds, and must start with it.
  if (!CryptStringToBinaryW(field.c_str(), static_cast<DWORD>(field.size()), CRYPT_STRING_BASE64, nullptr, &bytes,
                            nullptr, nullptr) ||
      bytes < QV_PROTECTED_BLOB_HEADER_BYTES)
    return Unprotected::kClear;
  std::vector<BYTE> blob(bytes);
  if (!CryptStringToBinaryW(field.c_str(), static_cast<DWORD>(field.size()), CRYPT_STRING_BASE64, blob.data(), &bytes,
                            nullptr, nullptr) ||
      std::memcmp(blob.data(), QV_PROTECTED_BLOB_HEADER, QV_PROTECTED_BLOB_HEADER_BYTES) != 0)
    return Unprotected::kClear;
  DATA_BLOB in{static_cast<DWORD>(blob.size()), blob.data()}, out{};
  // An odd byte count cannot be UTF-16 text, so it counts as a failure even though the
  // unprotecting worked; the output buffer then exists and has to be freed.
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out) ||
      out.cbData % 2 != 0) {
    if (out.pbData) LocalFree(out.pbData);
    return Unprotected::kFailed;
  }
  password.clear();
  // Joins the bytes low byte first, the reverse of Utf16Le: 0x41 0x00 becomes 'A'.
  for (DWORD i = 0; i + 1 < out.cbData; i += 2)
    password += static_cast<char16_t>(out.pbData[i] | (out.pbData[i + 1] << 8));
  // Writing through a volatile pointer keeps the compiler from dropping the zeroing of memory that
  // is freed right after.
  volatile BYTE *p = out.pbData;
  for (DWORD i = 0; i < out.cbData; ++i) p[i] = 0;
  LocalFree(out.pbData);
  return Unprotected::kDone;
}

std::u16string EncodeLookUpText(std::u16string_view text) { return Rotate(text, kRotation); }
std::u16string DecodeLookUpText(std::u16string_view text) { return Rotate(text, -kRotation); }

// flags is still 0 here, so the text is always taken as encoded, and log is still null, so no
// warning is written. For a plain string, construct without text, set kPlain and then call Parse.
CLookUpConnection::CLookUpConnection(const char16_t *text) {
  if (text) Parse(text);
}

CLookUpConnection::~CLookUpConnection() {
  for (auto &text : texts_) Wipe(text);
  Wipe(protected_);
  // Treats both hash buffers as one run of 2 * 33 = 66 code units.
  volatile char16_t *p = &hashes_[0][0];
  for (size_t i = 0; i < sizeof hashes_ / sizeof(char16_t); ++i) p[i] = 0;
}

void CLookUpConnection::SetText(Field field, const char16_t *value) {
  std::u16string_view v = value ? value : u"";
  // An equal value changes nothing: no bit is set, and a protected form already held for the
  // password stays valid.
  if (texts_[field] == v) return;
  if (field == kPassword) {
    Wipe(texts_[field]);
    // The protected form belongs to the old password; dropping it makes Format produce a new one.
    protected_.clear();
    // Set once and never reset, not even by Parse, so a password that is emptied later still gives
    // a hash, that of the empty text.
    if (!v.empty()) passwordEverSet_ = true;
  }
  texts_[field] = v;
  changes |= kFieldBits[field];
}

void CLookUpConnection::SetInt(Lcid which, int32_t value) {
  if (lcids_[which] == value) return;
  lcids_[which] = value;
  changes |= kLcidBits[which];
}

bool CLookUpConnection::Parse(std::u16string_view input) {
  std::u16string text = (flags & kPlain) ? std::u16string(input) : DecodeLookUpText(input);
  // The term base name is not part of the string, so it survives a Parse although its change bit
  // is cleared below.
  for (int f = 0; f < kFields; ++f)
    if (f != kTermBaseName) Wipe(texts_[f]);
  // These resets bypass SetInt so that they set no bits. The bits found after Parse therefore come
  // from the values read from this string.
  lcids_[0] = lcids_[1] = 0;
  protected_.clear();
  passwordUnreadable_ = false;
  changes &= ~kAllFieldBits;
  owner = 0;

  size_t at = 0;
  // Consumes one separator. When it is missing, at stays where it is and every later check fails
  // too, so a short string simply leaves the remaining fields cleared.
  auto comma = [&] {
    if (at < text.size() && text[at] == u',') {
      ++at;
      return true;
    }
    return false;
  };
  SetText(kHost, ReadConnectField(text, at).c_str());
  if (comma()) SetText(kTermBaseId, ReadConnectField(text, at).c_str());
  if (comma()) SetInt(kSourceLcid, ToInt32(ReadConnectField(text, at)));
  if (comma()) SetInt(kTargetLcid, ToInt32(ReadConnectField(text, at)));
  if (comma()) SetText(kUser, ReadConnectField(text, at).c_str());
  if (comma()) {
    std::u16string field = ReadConnectField(text, at), password;
    switch (UnprotectLookUpPassword(field, password)) {
      case LookUpUnprotected::kDone:
        SetText(kPassword, password.c_str());
        // Must follow SetText, which clears protected_ when the password changes. Keeping the blob
        // lets Format write the same text back; protecting anew would give a different one each
        // time.
        protected_ = field;
        break;
      case LookUpUnprotected::kFailed:
        passwordUnreadable_ = true;  // neither the blob nor anything else becomes the password
        if (log) {
          static constexpr char16_t kWarning[] =
              u"Look-up connection: the stored password could not be unprotected (another user's or an altered "
              u"value); the password is left empty.";
          log->Write(kLogWarning, kWarning, static_cast<LONG>(std::char_traits<char16_t>::length(kWarning)));
        }
        break;
      case LookUpUnprotected::kClear:
        // protected_ stays empty here, so the next Format writes this password in protected form.
        SetText(kPassword, field.c_str());
        break;
    }
    Wipe(password);
    Wipe(field);
  }
  if (comma()) SetText(kSourceCondition, ReadListValue(text, at).c_str());
  if (comma()) SetText(kTargetCondition, ReadListValue(text, at).c_str());

  int atts = 0, exps = 0;
  // The optional tagged values follow. at stays on the comma until the tag is recognised; an
  // unknown tag ends the reading and keeps what was set before.
  while (at < text.size() && text[at] == u',') {
    size_t colon = at + 1;
    while (colon < text.size() && text[colon] != u':' && text[colon] != u'"') ++colon;
    if (colon >= text.size() || text[colon] != u':') break;
    std::u16string_view word = std::u16string_view(text).substr(at + 1, colon - at - 1);
    Field target;
    if (word == u"att") {
      // Attributes are assigned by position; from the third on, kFields marks a value that is read
      // past but not stored.
      target = atts == 0 ? kAttribute1 : atts == 1 ? kAttribute2 : kFields;
      ++atts;
    } else if (word == u"exp") {
      target = exps == 1 ? kProhibitSource : kProhibitTarget;
      ++exps;
    } else if (word == u"exp5") {
      target = kCaseSource;
    } else if (word == u"exp6") {
      target = kCaseTarget;
    } else {
      break;
    }
    at = colon + 1;
    std::u16string value = ReadConnectField(text, at);
    if (target != kFields) SetText(target, value.c_str());
  }
  Wipe(text);
  return (changes & kAllFieldBits) != 0;
}

std::u16string CLookUpConnection::Format() {
  // If protection fails, the field is written empty rather than in clear, and the next call tries
  // again.
  if (protected_.empty()) protected_ = ProtectLookUpPassword(texts_[kPassword]);
  std::u16string out = QuoteConnectField(texts_[kHost]);
  out += u',' + QuoteConnectField(texts_[kTermBaseId]);
  out += u',' + QuoteConnectField(DecimalText(lcids_[0]));
  out += u',' + QuoteConnectField(DecimalText(lcids_[1]));
  out += u',' + QuoteConnectField(texts_[kUser]);
  out += u',' + QuoteConnectField(protected_);
  out += u',';
  WriteListValue(out, texts_[kSourceCondition]);
  out += u',';
  WriteListValue(out, texts_[kTargetCondition]);
  // Parse tells the two values apart by position only, so a set second value forces out an empty
  // first one: with only kAttribute2 set, two att entries are written.
  auto pair = [&](const char16_t *tag, Field first, Field second) {
    if (!texts_[first].empty() || !texts_[second].empty()) out += tag + QuoteConnectField(texts_[first]);
    if (!texts_[second].empty()) out += tag + QuoteConnectField(texts_[second]);
  };
  pair(u",att:", kAttribute1, kAttribute2);
  pair(u",exp:", kProhibitTarget, kProhibitSource);
  if (!texts_[kCaseSource].empty()) out += u",exp5:" + QuoteConnectField(texts_[kCaseSource]);
  if (!texts_[kCaseTarget].empty()) out += u",exp6:" + QuoteConnectField(texts_[kCaseTarget]);
  return (flags & kPlain) ? out : EncodeLookUpText(out);
}

// Returns a buffer inside this object, valid as long as the object lives and overwritten by the
// next call with the same form. Any form other than 1 is treated as 0.
const char16_t *CLookUpConnection::PasswordHash(int form) {
  char16_t *hash = hashes_[form == 1 ? 1 : 0];
  hash[0] = 0;
  if (!passwordEverSet_) return hash;
  CMd5 md5;
  std::vector<BYTE> bytes;
  if (form == 1) {
    bytes = Utf16Le(texts_[kPassword]);
  } else {
    // The high byte is dropped, so U+0141 contributes 0x41, the same as 'A'.
    for (char16_t c : texts_[kPassword]) bytes.push_back(static_cast<BYTE>(c & 0xFF));
  }
  md5.Update(bytes.data(), bytes.size());
  Wipe(bytes);
  std::array<uint8_t, 16> digest = md5.Final();
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  for (size_t i = 0; i < 16; ++i) {
    hash[2 * i] = kHex[digest[i] >> 4];
    hash[2 * i + 1] = kHex[digest[i] & 15];
  }
  hash[32] = 0;
  return hash;
}
