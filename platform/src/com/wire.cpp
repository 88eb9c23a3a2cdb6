/*
 * Turns requests and replies into little-endian byte strings and back, with no state between
 * calls. Encoding appends fields to a Writer whose string is then moved out; decoding walks a
 * Reader over the caller's buffer, which must outlive it. Both directions visit the fields in the
 * same order and choose them by op or type tag, so a change to one needs its mirror in the other.
 * A decoder that answers false may already have overwritten part of its output.
 */
#include "com/wire.h"

#include <cstring>

namespace qv::com::wire {
namespace {

enum : uint16_t { kEmpty = 0, kNull = 1, kI4 = 3, kBstr = 8, kDispatch = 9, kBool = 11, kUi4 = 19 };

class Writer {
 public:
  void U8(uint8_t v) { out_.push_back(char(v)); }
  void U16(uint16_t v) {
    for (int i = 0; i < 2; ++i) out_.push_back(char(v >> (8 * i)));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(char(v >> (8 * i)));
  }
  void Text(const std::u16string &t) {
    U32(uint32_t(t.size()));
    for (char16_t c : t) U16(uint16_t(c));
  }
  // A tag without a case here goes out bare, with no payload, which Get accepts only for kEmpty
  // and kNull.
  void Put(const Value &v) {
    U16(v.vt);
    switch (v.vt) {
      case kI4:
      case kBool: U32(uint32_t(v.i4)); break;
      case kUi4:
      case kDispatch: U32(v.u4); break;
      case kBstr: Text(v.text); break;
      default: break;
    }
  }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

class Reader {
 public:
  Reader(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
  bool U8(uint8_t *v) {
    if (end_ - p_ < 1) return false;
    *v = *p_++;
    return true;
  }
  bool U16(uint16_t *v) {
    if (end_ - p_ < 2) return false;
    *v = uint16_t(p_[0] | (p_[1] << 8));
    p_ += 2;
    return true;
  }
  bool U32(uint32_t *v) {
    if (end_ - p_ < 4) return false;
    *v = uint32_t(p_[0]) | (uint32_t(p_[1]) << 8) | (uint32_t(p_[2]) << 16) | (uint32_t(p_[3]) << 24);
    p_ += 4;
    return true;
  }
  bool Text(std::u16string *t) {
    uint32_t n = 0;
    // A text unit takes two bytes, so the count is held against half of what is left: with 10
    // bytes to go, n may be 5 at most. A false length thus fails before resize allocates for it,
    // and the U16 reads below cannot run short.
    if (!U32(&n) || n > size_t(end_ - p_) / 2) return false;
    t->resize(n);
    for (uint32_t i = 0; i < n; ++i) {
      uint16_t c = 0;
      U16(&c);
      (*t)[i] = char16_t(c);
    }
    return true;
  }
  bool Get(Value *v) {
    if (!U16(&v->vt)) return false;
    switch (v->vt) {
      case kEmpty:
      case kNull: return true;
      case kI4: {
        uint32_t u = 0;
        if (!U32(&u)) return false;
        v->i4 = int32_t(u);
        return true;
      }
      case kBool: {
        uint32_t u = 0;
        if (!U32(&u)) return false;
        // Normalised: a nonzero word becomes -1, the value of VARIANT_TRUE.
        v->i4 = u ? -1 : 0;
        return true;
      }
      case kUi4:
      case kDispatch: return U32(&v->u4);
      case kBstr: return Text(&v->text);
      default: return false;  // no other type crosses
    }
  }
  bool AtEnd() const { return p_ == end_; }

 private:
  const uint8_t *p_;
  const uint8_t *end_;
};

}  // namespace

std::string EncodeRequest(const Request &r) {
  Writer w;
  w.U8(uint8_t(r.op));
  w.U32(r.object);
  switch (r.op) {
    case Op::LockServer: w.U32(r.id); break;
    case Op::GetIDsOfNames: w.Text(r.name); break;
    case Op::Invoke:
      w.U32(r.id);
      w.U16(r.flags);
      w.U32(uint32_t(r.args.size()));
      for (const Value &v : r.args) w.Put(v);
      break;
    default: break;
  }
  return w.Take();
}

bool DecodeRequest(const uint8_t *data, size_t size, Request *r) {
  if (size > kMaxFrame) return false;
  Reader in(data, size);
  uint8_t op = 0;
  // Checked before the cast, as Op has the values 1 to 5.
  if (!in.U8(&op) || op < 1 || op > 5 || !in.U32(&r->object)) return false;
  r->op = Op(op);
  r->args.clear();
  r->name.clear();
  switch (r->op) {
    case Op::LockServer:
      if (!in.U32(&r->id) || r->id > 1) return false;
      break;
    case Op::GetIDsOfNames:
      if (!in.Text(&r->name)) return false;
      break;
    case Op::Invoke: {
      uint32_t count = 0;
      // The count is bounded before resize, so a false one cannot claim memory.
      if (!in.U32(&r->id) || !in.U16(&r->flags) || !in.U32(&count) || count > kMaxArguments) return false;
      r->args.resize(count);
      for (auto &v : r->args)
        if (!in.Get(&v)) return false;
      break;
    }
    default: break;
  }
  // Bytes left over make the frame bad, even when the fields read well.
  return in.AtEnd();
}

std::string EncodeReply(const Reply &r) {
  Writer w;
  w.U32(uint32_t(r.hr));
  w.U32(r.number);
  w.Put(r.result);
  w.Text(r.source);
  w.Text(r.description);
  return w.Take();
}

bool DecodeReply(const uint8_t *data, size_t size, Reply *r) {
  if (size > kMaxFrame) return false;
  Reader in(data, size);
  uint32_t hr = 0;
  if (!in.U32(&hr) || !in.U32(&r->number) || !in.Get(&r->result) || !in.Text(&r->source) ||
      !in.Text(&r->description))
    return false;
  r->hr = int32_t(hr);
  return in.AtEnd();
}

}  // namespace qv::com::wire
