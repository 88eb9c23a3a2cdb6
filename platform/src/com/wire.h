// The frames that carry calls to a class object of another process (CoRegisterClassObject
// with CLSCTX_LOCAL_SERVER) over a Unix stream socket. A frame is a 32-bit little-endian
// length and that many bytes; everything in it is read as untrusted input: lengths and type
// tags are bounded, and a frame that does not read whole is refused (the connection closes).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qv::com::wire {

constexpr uint32_t kMaxFrame = 1u << 20;   // bytes of one frame
constexpr uint32_t kMaxArguments = 64;     // of one call

enum class Op : uint8_t { CreateInstance = 1, LockServer = 2, GetIDsOfNames = 3, Invoke = 4, Release = 5 };

// The values a call carries (VARIANT types VT_EMPTY, VT_NULL, VT_BOOL, VT_I4, VT_UI4, VT_BSTR
// and VT_DISPATCH as an object number of the connection).
struct Value {
  uint16_t vt = 0;
  int32_t i4 = 0;       // VT_I4, VT_BOOL (0 or -1)
  uint32_t u4 = 0;      // VT_UI4, VT_DISPATCH (object number; kNoObject for none)
  std::u16string text;  // VT_BSTR
};
constexpr uint32_t kNoObject = 0xFFFFFFFFu;

struct Request {
  Op op = Op::Release;
  uint32_t object = 0;  // the object number the call is for (0: the class object)
  uint32_t id = 0;      // LockServer: 1 lock, 0 unlock; Invoke: the member number
  uint16_t flags = 0;   // Invoke's DISPATCH_* flags
  std::u16string name;  // GetIDsOfNames
  std::vector<Value> args;  // Invoke, in the caller's order
};

struct Reply {
  int32_t hr = 0;
  uint32_t number = 0;      // CreateInstance: the new object; GetIDsOfNames: the member number
  Value result;             // Invoke
  std::u16string source, description;  // a DISP_E_EXCEPTION's texts
};

// Frame bodies (without the length). Encode never fails for values of the listed types.
std::string EncodeRequest(const Request &request);
std::string EncodeReply(const Reply &reply);
// False for a body that does not read whole or holds a type or length out of bounds.
bool DecodeRequest(const uint8_t *data, size_t size, Request *request);
bool DecodeReply(const uint8_t *data, size_t size, Reply *reply);

}  // namespace qv::com::wire
