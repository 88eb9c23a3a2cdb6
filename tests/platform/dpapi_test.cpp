// The per-user data protection and the Base64 forms.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <win32/dpapi.h>
#include <win32/error.h>
#include <win32/heap.h>

#include "support/test_env.h"

namespace {

// Bytes are protected with CryptProtectData, opened again with CryptUnprotectData and compared,
// and other tests turn bytes into Base64 text and back. Protect and Unprotect wrap the two calls,
// copy the results into vectors and free what the calls allocated. They share the description
// "descr", which Unprotect expects to find in each blob it opens. The protection tests depend on a
// key file below the test home, and one of them deletes it to act as a different user. Failure
// checks read GetLastError directly after the failing call.
std::vector<BYTE> Bytes(const std::string &s) { return {s.begin(), s.end()}; }

// Takes the bytes by value because DATA_BLOB wants a pointer to writable data. A null entropy
// passes no entropy blob at all, which is distinct from passing an empty one.
std::vector<BYTE> Protect(std::vector<BYTE> data, const char *entropy = nullptr) {
  DATA_BLOB in{static_cast<DWORD>(data.size()), data.data()}, out{};
  std::string e = entropy ? entropy : "";
  // Points into the buffer of e, which therefore has to outlive the call.
  DATA_BLOB ent{static_cast<DWORD>(e.size()), reinterpret_cast<BYTE *>(e.data())};
  EXPECT_TRUE(CryptProtectData(&in, u"descr", entropy ? &ent : nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                               &out));
  // Copied before LocalFree, since the caller owns the output buffer.
  std::vector<BYTE> blob(out.pbData, out.pbData + out.cbData);
  LocalFree(out.pbData);
  return blob;
}

// True with the data when the blob unprotects.
bool Unprotect(std::vector<BYTE> blob, std::vector<BYTE> &data, const char *entropy = nullptr) {
  DATA_BLOB in{static_cast<DWORD>(blob.size()), blob.data()}, out{};
  std::string e = entropy ? entropy : "";
  DATA_BLOB ent{static_cast<DWORD>(e.size()), reinterpret_cast<BYTE *>(e.data())};
  LPWSTR descr = nullptr;
  // On failure, data keeps its former content and the error code is left for the test to read.
  if (!CryptUnprotectData(&in, &descr, entropy ? &ent : nullptr, nullptr, nullptr, 0, &out)) return false;
  EXPECT_EQ(std::u16string(descr), u"descr");
  data.assign(out.pbData, out.pbData + out.cbData);
  LocalFree(out.pbData);
  LocalFree(descr);
  return true;
}

std::filesystem::path KeyFile() { return std::filesystem::path(qvtest::Home()) / "crypt" / "protect.key"; }

TEST(DataProtection, RoundTripAndKeyFile) {
  std::vector<BYTE> back;
  // Protect runs first, so the key file exists by the time its permissions and size are checked
  // below.
  ASSERT_TRUE(Unprotect(Protect(Bytes("secret")), back));
  EXPECT_EQ(back, Bytes("secret"));
  // Empty input is valid: it gives a blob that opens to zero bytes.
  ASSERT_TRUE(Unprotect(Protect({}), back));
  EXPECT_TRUE(back.empty());
  auto perms = std::filesystem::status(KeyFile()).permissions();
  // Read and write for the owner and nothing for group or others, which is mode 0600.
  EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(std::filesystem::file_size(KeyFile()), 32u);
}

TEST(DataProtection, EntropyIsBoundIn) {
  std::vector<BYTE> blob = Protect(Bytes("pw"), "salt"), back;
  // A blob made with entropy opens neither without it nor with a different one.
  EXPECT_FALSE(Unprotect(blob, back));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_FALSE(Unprotect(blob, back, "pepper"));
  ASSERT_TRUE(Unprotect(blob, back, "salt"));
  EXPECT_EQ(back, Bytes("pw"));
}

TEST(DataProtection, TamperedShortAndForeignBlobsFail) {
  std::vector<BYTE> blob = Protect(Bytes("pw")), back;
  std::vector<BYTE> altered = blob;
  // Flipping a single bit in the last byte has to be enough for refusal.
  altered.back() ^= 1;
  std::vector<BYTE> shortened(blob.begin(), blob.begin() + 10);
  for (const auto &bad : {altered, shortened, Bytes("not a blob at all, just text")}) {
    // Clears the code so that one left by the previous round cannot satisfy the check.
    SetLastError(0);
    EXPECT_FALSE(Unprotect(bad, back));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  }
  // Another user's key: the blob no longer opens, and new blobs use the new key.
  std::filesystem::remove(KeyFile());
  SetLastError(0);
  EXPECT_FALSE(Unprotect(blob, back));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  // Protecting again works without any set-up, so a missing key file is replaced on demand.
  ASSERT_TRUE(Unprotect(Protect(Bytes("again")), back));
  EXPECT_EQ(back, Bytes("again"));
}

// The flags apply to encoding only; decoding uses CRYPT_STRING_BASE64 for each case, so it has to
// accept text with and without line breaks.
struct Base64Case {
  std::string data;
  DWORD flags;
  std::u16string text;
};

TEST(Base64, EncodesAndDecodes) {
  // Without CRYPT_STRING_NOCRLF, each line ends in CR LF, the last one too. 48 bytes fill one line
  // of 64 characters exactly, and the 49th starts a second line, "YQ==".
  const Base64Case cases[] = {
      {"", CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, u""},
      {"f", CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, u"Zg=="},
      {"fo", CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, u"Zm8="},
      {"foo", CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, u"Zm9v"},
      {"foobar", CRYPT_STRING_BASE64, u"Zm9vYmFy\r\n"},
      {std::string(48, 'a'), CRYPT_STRING_BASE64,
       u"YWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFh\r\n"},
      {std::string(49, 'a'), CRYPT_STRING_BASE64,
       u"YWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFh\r\nYQ==\r\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.data.size());
    std::vector<BYTE> data = Bytes(c.data);
    DWORD need = 0;
    ASSERT_TRUE(CryptBinaryToStringW(data.data(), static_cast<DWORD>(data.size()), c.flags, nullptr, &need));
    // The size query counts the terminator: "foobar" gives 8 characters, CR LF and the null, so
    // 11.
    EXPECT_EQ(need, c.text.size() + 1);
    std::u16string text(need, u'?');
    ASSERT_TRUE(CryptBinaryToStringW(data.data(), static_cast<DWORD>(data.size()), c.flags, text.data(), &need));
    // The second call sets need to the length without the terminator, so this cuts off the null.
    text.resize(need);
    EXPECT_EQ(text, c.text);
    if (c.text.empty()) continue;
    DWORD bytes = 0;
    // A length of 0 means that the text ends at its null.
    ASSERT_TRUE(CryptStringToBinaryW(c.text.c_str(), 0, CRYPT_STRING_BASE64, nullptr, &bytes, nullptr, nullptr));
    std::vector<BYTE> back(bytes);
    ASSERT_TRUE(CryptStringToBinaryW(c.text.c_str(), 0, CRYPT_STRING_BASE64, back.data(), &bytes, nullptr, nullptr));
    EXPECT_EQ(back, data);
  }
}

TEST(Base64, RefusesWhatIsNoBase64) {
  // In turn: a character outside the alphabet, a lone character, data after padding, surplus
  // padding, leading padding, and a second group after a padded one.
  for (const char16_t *bad : {u"Zm9v!", u"Z", u"Zg=a", u"Zm9v=", u"=Zm9", u"Zg==Zg=="}) {
    SCOPED_TRACE(std::string(bad, bad + std::char_traits<char16_t>::length(bad)));
    DWORD bytes = 0;
    SetLastError(0);
    EXPECT_FALSE(CryptStringToBinaryW(bad, 0, CRYPT_STRING_BASE64, nullptr, &bytes, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  }
  BYTE one = 0;
  DWORD bytes = 1;
  // Four characters decode to three bytes but there is room for one, so the call fails and reports
  // the size needed.
  EXPECT_FALSE(CryptStringToBinaryW(u"Zm9v", 0, CRYPT_STRING_BASE64, &one, &bytes, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(bytes, 3u);
}

}  // namespace
