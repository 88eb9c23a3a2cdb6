// RAII holders for the ICU objects of the text area.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <unicode/ucnv.h>

namespace qv::nls {

// Closes ICU converters automatically and lets callers reuse them. A ConverterLease takes a
// converter from its ConverterPool when built and gives it back when destroyed, so the pool must
// outlive its leases.
struct ConverterCloser {
  void operator()(UConverter *c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

inline ConverterPtr OpenConverter(const char *name) {
  UErrorCode err = U_ZERO_ERROR;
  ConverterPtr conv(ucnv_open(name, &err));
  // Callers see failure only as a null pointer; the error code is lost.
  if (U_FAILURE(err)) conv.reset();
  return conv;
}

// UConverter keeps conversion state and is not thread-safe: callers lease one.
class ConverterPool {
 public:
  explicit ConverterPool(std::string name) : name_(std::move(name)) {}
  ConverterPtr Take() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (!idle_.empty()) {
        ConverterPtr c = std::move(idle_.back());
        idle_.pop_back();
        return c;
      }
    }
    // Opened outside the lock, so a slow open does not hold up other threads.
    return OpenConverter(name_.c_str());
  }
  void Give(ConverterPtr c) {
    if (!c) return;
    // Clears shift state and partial characters, so the next holder starts fresh.
    ucnv_reset(c.get());
    std::lock_guard<std::mutex> hold(lock_);
    idle_.push_back(std::move(c));
  }

 private:
  std::string name_;
  std::mutex lock_;
  std::vector<ConverterPtr> idle_;
};

class ConverterLease {
 public:
  explicit ConverterLease(ConverterPool &pool) : pool_(pool), conv_(pool.Take()) {}
  ~ConverterLease() { pool_.Give(std::move(conv_)); }
  ConverterLease(const ConverterLease &) = delete;
  ConverterLease &operator=(const ConverterLease &) = delete;
  // Null when the pool could not open a converter.
  UConverter *get() const { return conv_.get(); }

 private:
  ConverterPool &pool_;
  ConverterPtr conv_;
};

}  // namespace qv::nls
