// CLookUpConnection: the connection string of a look-up data source (server, term base,
// credentials, the two languages, the conditions and attribute columns), with one change bit
// per field, the password kept protected in the string, and the two password hashes the
// stored procedures receive.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct ILogFile;

class CLookUpConnection {
 public:
  enum Field {
    kHost,
    kTermBaseId,
    kTermBaseName,
    kUser,
    kPassword,
    kSourceCondition,
    kTargetCondition,
    kProhibitTarget,
    kProhibitSource,
    kCaseSource,
    kCaseTarget,
    kAttribute1,
    kAttribute2,
    kFields
  };
  enum Lcid { kSourceLcid, kTargetLcid };
  // The change bit of each field, in the order of Field.
  static constexpr uint32_t kFieldBits[kFields] = {0x0001, 0x0002, 0x0800, 0x0004, 0x0008, 0x0040, 0x0080,
                                                   0x0100, 0x0200, 0x4000, 0x8000, 0x1000, 0x2000};
  static constexpr uint32_t kLcidBits[2] = {0x0010, 0x0020};
  static constexpr uint32_t kAllFieldBits = 0xFFFF;
  // Flags: the string is read and written without encoding.
  static constexpr uint32_t kPlain = 0x1;

  explicit CLookUpConnection(const char16_t *text = nullptr);
  ~CLookUpConnection();
  CLookUpConnection(const CLookUpConnection &) = delete;
  CLookUpConnection &operator=(const CLookUpConnection &) = delete;

  // Stores the value (null counts as empty) and sets the field's bit when it differs.
  void SetText(Field field, const char16_t *value);
  void SetInt(Lcid which, int32_t value);
  const std::u16string &Text(Field field) const { return texts_[field]; }
  int32_t Int(Lcid which) const { return lcids_[which]; }

  // True when any of the field bits is set afterwards. Never fails.
  bool Parse(std::u16string_view text);
  // The string (encoded unless the plain flag is set), the password field protected.
  std::u16string Format();
  // Form 1: MD5 of the password's UTF-16LE bytes; form 0: of each code unit's low byte. 32
  // upper-case hexadecimal digits; empty while the password never held a value.
  const char16_t *PasswordHash(int form);

  // The last Parse met a protected password that did not unprotect (another user's or an
  // altered blob): the password was left empty.
  bool PasswordUnreadable() const { return passwordUnreadable_; }

  // Where Parse writes its one warning line about an unreadable password (not owned; may be
  // null). Neither the password nor its protected form reach the line.
  ILogFile *log = nullptr;

  uint32_t changes = 0;
  uint32_t flags = 0;
  uint32_t owner = 0;

 private:
  std::u16string texts_[kFields];
  int32_t lcids_[2] = {0, 0};
  // The protected form of the password last read or produced; empty when it must be made.
  std::u16string protected_;
  bool passwordEverSet_ = false;
  bool passwordUnreadable_ = false;
  char16_t hashes_[2][33] = {};
};

// A password protected for this user and as Base64 text; empty when protection failed.
std::u16string ProtectLookUpPassword(std::u16string_view password);
// kClear: the text is no protected blob (a clear password of an earlier version), the password
// is left alone; kDone: the password unprotected; kFailed: a protected blob that does not
// unprotect (another user's or an altered one), the password is left alone.
enum class LookUpUnprotected { kClear, kDone, kFailed };
LookUpUnprotected UnprotectLookUpPassword(const std::u16string &field, std::u16string &password);

// The rotation of the connection string's code units 32 to 255.
std::u16string EncodeLookUpText(std::u16string_view text);
std::u16string DecodeLookUpText(std::u16string_view text);
