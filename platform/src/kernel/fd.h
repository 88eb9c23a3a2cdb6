// Owned file descriptors and directory streams of the platform.
#pragma once
#include <dirent.h>
#include <unistd.h>
#include <utility>

namespace qv::kernel {

// Gives a descriptor a single owner that closes it on destruction. Moving leaves -1 behind, so it
// isn't closed twice, and Release hands it over unclosed.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd &operator=(UniqueFd &&other) noexcept {
    if (this != &other) Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd &) = delete;
  UniqueFd &operator=(const UniqueFd &) = delete;
  ~UniqueFd() { Reset(); }

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  explicit operator bool() const { return fd_ >= 0; }
  int Release() { return std::exchange(fd_, -1); }
  // Closes the held descriptor first, so `fd` must not be that same one.
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Can serve as the deleter of a std::unique_ptr to DIR.
struct DirCloser {
  void operator()(DIR *dir) const {
    if (dir) closedir(dir);
  }
};

}  // namespace qv::kernel
