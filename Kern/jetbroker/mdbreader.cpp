// The child process that reads an Access file through the driver, and the broker's side of it.
// The child sends frames through a pipe: a tag byte, a 32-bit length and the payload.
//   'C' columns: count, then per column its SQL type and name
//   'R' a row: per cell a flag (0 = no value, 1 = text) and the text
//   'E' the end of the table (or, without a table, the file is open)
//   'N' no such table; 'O' the file cannot be opened (message); 'F' a read failed (message)
// Texts are a 32-bit count of UTF-16 units and the units. The child's standard output and
// error (where the driver writes its warnings) are a second pipe, copied into the broker's log
// up to a bound.
#include "mdbreader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <win32/wstring.h>

#include "db/odbc.h"
#include "kernel/home.h"

#if defined(__SANITIZE_ADDRESS__)
// With this set, the child runs without the address-space limit, and the constant for that limit
// is not defined either. The nested test for clang stands apart because a compiler without
// __has_feature could not parse it in the same condition.
#define QV_JET_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define QV_JET_SANITIZED 1
#endif
#endif

namespace jet {
namespace {

// FrameReader refuses a longer frame as soon as its length field is read, so a damaged length
// cannot make the broker collect data without end.
constexpr size_t kMaxFrame = 64u << 20;        // one row or the column list
// Shared by the driver's standard output and error over one whole read; bytes beyond it are still
// read from the pipe but only counted.
constexpr size_t kLogBytesPerRead = 16u << 10;  // driver messages kept per read
#ifndef QV_JET_SANITIZED
constexpr rlim_t kChildMemory = rlim_t(2) << 30;  // sanitizers reserve more than this
#endif
// Once the log is larger than this, BrokerLog drops its lines.
constexpr off_t kMaxLogBytes = off_t(4) << 20;

// The monotonic clock keeps the time limits right when the system's date is changed. For example
// 12 s and 345,678,901 ns give 12345.
long long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// ---- the child ----

class FrameWriter {
 public:
  // Builds one frame at a time in frame_: Begin, then the value calls, then Send. The descriptor
  // is only borrowed.
  explicit FrameWriter(int fd) : fd_(fd) {}
  void Begin(char tag) {
    frame_.clear();
    frame_.push_back(tag);
    // Four bytes are held free for the length, which is known only in Send. Numbers are written in
    // the machine's own byte order, which is enough because both ends are the same program.
    frame_.append(4, '\0');
  }
  void U8(uint8_t v) { frame_.push_back(char(v)); }
  void I16(int16_t v) { frame_.append(reinterpret_cast<const char *>(&v), sizeof v); }
  void U32(uint32_t v) { frame_.append(reinterpret_cast<const char *>(&v), sizeof v); }
  void Text(const std::u16string &t) {
    U32(uint32_t(t.size()));
    frame_.append(reinterpret_cast<const char *>(t.data()), t.size() * 2);
  }
  void Send() {
    // The five header bytes are not counted: a message of two characters has 4 + 4 = 8 payload
    // bytes and makes a frame of 13.
    const uint32_t length = uint32_t(frame_.size() - 5);
    std::memcpy(&frame_[1], &length, 4);
    const char *p = frame_.data();
    size_t left = frame_.size();
    while (left > 0) {
      // A pipe may take only part of a large frame, so the rest is sent in further rounds.
      ssize_t n = write(fd_, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) _exit(3);  // the broker stopped reading
      p += n;
      left -= size_t(n);
    }
  }
  void Message(char tag, const std::u16string &text) {
    Begin(tag);
    Text(text);
    Send();
  }

 private:
  int fd_;
  std::string frame_;
};

// Two digits per byte, high half first: 0x3F becomes "3F". The unsigned loop variable keeps bytes
// from 0x80 up from giving a negative index.
std::u16string Hex(const std::string &bytes) {
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string out;
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Runs in the forked child and leaves through _exit on every path, so the exit handlers and
// unwritten stdio buffers inherited from the broker are not run or flushed a second time. A null
// `table` only tests whether the file opens. Each path ends with one closing frame ('E', 'N', 'O'
// or 'F'), which the broker needs to tell a finished read from a child that died.
[[noreturn]] void ChildRead(const std::u16string &path, const std::u16string *table, int fd) {
  FrameWriter out(fd);
  qv::odbc::Connection connection;
  qv::odbc::Status status = connection.Open(u"Driver=MDBTools;DBQ=" + qv::odbc::QuoteValue(path), {}, {}, 0);
  if (!status) {
    out.Message('O', status.Message());
    _exit(0);
  }
  if (!table) {
    out.Begin('E');
    out.Send();
    _exit(0);
  }
  qv::odbc::Statement read(connection);
  // A statement that cannot be made, a SELECT that fails and a result without columns all give the
  // same answer, 'N'.
  if (!read.Valid() || !read.Execute(u"SELECT * FROM [" + *table + u"]") || read.Columns().empty()) {
    out.Begin('N');
    out.Send();
    _exit(0);
  }
  const auto &columns = read.Columns();
  out.Begin('C');
  out.U32(uint32_t(columns.size()));
  for (const auto &c : columns) {
    out.I16(c.sqlType);
    out.Text(c.name);
  }
  out.Send();
  while (read.Fetch(&status)) {
    out.Begin('R');
    for (size_t c = 0; c < columns.size(); ++c) {
      const int16_t type = columns[c].sqlType;
      qv::odbc::Cell cell;
      // A cell that cannot be read is sent as no value too, so each row still carries one flag per
      // column and the broker's count stays in step.
      if (type == -4 || !read.Read(c, &cell) || cell.null) {  // long binary: not read
        out.U8(0);
        continue;
      }
      out.U8(1);
      out.Text((type == -3 || type == -2) ? Hex(cell.bytes) : cell.text);
    }
    out.Send();
  }
  // Fetch also answers false at the ordinary end of the rows; the status tells a broken read from
  // a complete one.
  if (!status) {
    out.Message('F', status.Message());
    _exit(0);
  }
  out.Begin('E');
  out.Send();
  _exit(0);
}

// ---- the broker's side ----

class FrameReader {
 public:
  // Chunks may end anywhere, even inside a header; the bytes wait here until Next finds a whole
  // frame.
  bool Take(const char *data, size_t n) {
    buffer_.append(data, n);
    return true;
  }
  // The next whole frame, if one has arrived; false with `bad` for a frame too long.
  bool Next(char *tag, std::string *payload, bool *bad) {
    *bad = false;
    // Tag and length take five bytes; with fewer the length cannot be read yet.
    if (buffer_.size() - at_ < 5) return Compact();
    uint32_t length = 0;
    std::memcpy(&length, buffer_.data() + at_ + 1, 4);
    if (length > kMaxFrame) {
      *bad = true;
      return false;
    }
    if (buffer_.size() - at_ < 5 + size_t(length)) return Compact();
    *tag = buffer_[at_];
    // The payload is copied out, so it stays valid when the buffer is compacted or grows.
    payload->assign(buffer_, at_ + 5, length);
    at_ += 5 + size_t(length);
    return true;
  }

 private:
  // Called only when no whole frame is left, so the many small frames of one chunk cost one move
  // of the remaining bytes, not one each.
  bool Compact() {
    buffer_.erase(0, at_);
    at_ = 0;
    return false;
  }
  std::string buffer_;
  // Start of the next unread frame in buffer_; the bytes before it are used up.
  size_t at_ = 0;
};

// Takes the values of one payload in order and answers false instead of reading past its end. It
// keeps a reference, so the string must outlive the reader.
class PayloadReader {
 public:
  explicit PayloadReader(const std::string &p) : p_(p) {}
  bool U8(uint8_t *v) {
    if (at_ + 1 > p_.size()) return false;
    *v = uint8_t(p_[at_++]);
    return true;
  }
  bool I16(int16_t *v) { return Raw(v, sizeof *v); }
  bool U32(uint32_t *v) { return Raw(v, sizeof *v); }
  bool Text(std::u16string *t) {
    uint32_t n = 0;
    // The count is compared with the units that are left before anything is allocated. With 6
    // bytes left, 3 units pass and 4 are refused; dividing the rest avoids an overflow from
    // doubling the count.
    if (!U32(&n) || (p_.size() - at_) / 2 < n) return false;
    t->resize(n);
    if (n) std::memcpy(t->data(), p_.data() + at_, size_t(n) * 2);
    at_ += size_t(n) * 2;
    return true;
  }
  // Checked after the last value, so a frame with surplus bytes counts as damaged.
  bool End() const { return at_ == p_.size(); }

 private:
  bool Raw(void *v, size_t n) {
    if (at_ + n > p_.size()) return false;
    std::memcpy(v, p_.data() + at_, n);
    at_ += n;
    return true;
  }
  const std::string &p_;
  size_t at_ = 0;
};

void SetLimit(int resource, rlim_t value) {
  rlimit limit{value, value};
  setrlimit(resource, &limit);
}

// The wait collects the ended child, which would otherwise stay as a zombie for the broker's life.
// A child that has already exited goes the same way.
void EndChild(pid_t child) {
  kill(child, SIGKILL);
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

std::u16string Text(const char *s) { return qv::FromUtf8(s); }

}  // namespace

std::string BrokerLogPath() { return qv::platform::HomeSubdir("logs") + "/jetbroker.log"; }

// Opens the file anew for each entry, and append mode puts the text at the current end even when
// the redirected output writes there as well. A log that cannot be opened is passed over in
// silence.
void BrokerLog(const std::string &line) {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  std::string text = std::string(stamp) + " " + line + "\n";
  int fd = open(BrokerLogPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // The log of one broker's life stays bounded too (it starts anew with the next broker).
  struct stat st{};
  // The size is tested before writing, so the last entry accepted may carry the file past the
  // bound.
  if (fstat(fd, &st) == 0 && st.st_size > kMaxLogBytes) {
    close(fd);
    return;
  }
  [[maybe_unused]] ssize_t written = write(fd, text.data(), text.size());
  close(fd);
}

MdbLimits LimitsForFileOfSize(long long bytes) {
  MdbLimits limits;
  const uint64_t size = bytes > 0 ? uint64_t(bytes) : 0;
  // Pages of 2,048 bytes (the smaller of the two formats) with at most 256 rows each.
  limits.maxRows = (size / 2048 + 1) * 256;
  // Text forms can be longer than the stored bytes (dates, numbers, compressed Unicode).
  limits.maxBytes = (uint64_t(64) << 20) + size * 16;
  return limits;
}

// Forks the child, then turns its frames into callbacks in a poll loop until a closing frame, a
// limit, damage or a callback's refusal sets `finished`. Both callbacks run on the calling thread,
// and the time they take counts towards totalMs. Rows may already have been delivered when the
// answer is not Done, so the caller must not take them for a whole table.
MdbRead ReadMdbTable(const std::u16string &path, const std::u16string *table, const MdbLimits &limits,
                     const std::function<bool(const std::vector<MdbColumn> &)> &columns,
                     const std::function<bool(const std::vector<MdbCell> &)> &row, std::u16string *message) {
  message->clear();
  int data[2] = {-1, -1}, diag[2] = {-1, -1};
  if (pipe2(data, O_CLOEXEC) != 0) {
    *message = Text("no pipe for the reader");
    return MdbRead::Failed;
  }
  if (pipe2(diag, O_CLOEXEC) != 0) {
    close(data[0]);
    close(data[1]);
    *message = Text("no pipe for the reader");
    return MdbRead::Failed;
  }
  pid_t child = fork();
  if (child < 0) {
    for (int fd : {data[0], data[1], diag[0], diag[1]}) close(fd);
    *message = Text("the reader could not be started");
    return MdbRead::Failed;
  }
  if (child == 0) {
    int none = open("/dev/null", O_RDONLY);
    if (none >= 0) dup2(none, 0);
    dup2(diag[1], 1);
    dup2(diag[1], 2);
    signal(SIGPIPE, SIG_DFL);
#ifndef QV_JET_SANITIZED
    SetLimit(RLIMIT_AS, kChildMemory);
#endif
    // With the default total of 120,000 ms this is 125 s of processor time. The kernel enforces
    // it, so a child caught in an endless loop ends even if the broker is no longer there to kill
    // it.
    SetLimit(RLIMIT_CPU, rlim_t(limits.totalMs / 1000 + 5));
    ChildRead(path, table, data[1]);
  }
  // The broker must give up its copies of the write ends; while it held them, the pipes would
  // never report their end after the child has gone.
  close(data[1]);
  close(diag[1]);

  const std::string where = qv::ToUtf8(path) + (table ? " [" + qv::ToUtf8(*table) + "]" : std::string());
  FrameReader frames;
  size_t logged = 0, dropped = 0;
  std::string logText;
  uint64_t rows = 0, bytes = 0;
  bool gotColumns = false, dataOpen = true, diagOpen = true;
  MdbRead answer = MdbRead::Failed;
  bool finished = false;
  const long long start = NowMs();
  long long lastPiece = start;
  std::vector<MdbColumn> columnList;
  std::vector<MdbCell> cells;
  auto fail = [&](const char *why) {
    *message = Text(why);
    answer = MdbRead::Failed;
    finished = true;
  };
  char chunk[65536];
  while (!finished && (dataOpen || diagOpen)) {
    const long long now = NowMs();
    if (now - start >= limits.totalMs) {
      fail("the file took too long to read");
      break;
    }
    // Only table data moves lastPiece. A driver that writes nothing but warnings therefore still
    // runs into this limit.
    if (now - lastPiece >= limits.idleMs) {
      fail("the driver stopped giving data (damaged file)");
      break;
    }
    // Sleeps until the nearer deadline. At 115,000 ms, with the last data at 112,000 and the
    // default limits, that is min(5,000, 7,000) = 5,000 ms.
    const long long wait = std::min<long long>(limits.totalMs - (now - start), limits.idleMs - (now - lastPiece));
    // poll skips an entry whose descriptor is -1, so a pipe that has ended no longer wakes the
    // loop.
    pollfd fds[2] = {{dataOpen ? data[0] : -1, POLLIN, 0}, {diagOpen ? diag[0] : -1, POLLIN, 0}};
    int ready = poll(fds, 2, int(std::max<long long>(1, wait)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      fail("the reader could not be watched");
      break;
    }
    if (diagOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      // Reading goes on after the log's share is full; otherwise the pipe would fill and the
      // driver would block in its own output.
      ssize_t n = read(diag[0], chunk, sizeof chunk);
      if (n <= 0) {
        diagOpen = false;
      } else {
        // With 16,000 bytes kept and 1,000 arriving, 384 are kept and 616 counted as dropped.
        // `logged` cannot pass the bound, so the subtraction does not wrap.
        size_t keep = std::min(size_t(n), kLogBytesPerRead - logged);
        logText.append(chunk, keep);
        logged += keep;
        dropped += size_t(n) - keep;
      }
    }
    if (!dataOpen || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    ssize_t n = read(data[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      dataOpen = false;
      // A closing frame ends the loop before the pipe's end is seen, so arriving here means the
      // child died or stopped early.
      if (!finished) fail("the reader ended before the end of the table");
      break;
    }
    lastPiece = NowMs();
    // Counts raw pipe bytes, frame headers and column list included.
    bytes += uint64_t(n);
    if (limits.maxBytes && bytes > limits.maxBytes) {
      fail("the table is larger than the file can hold (damaged file)");
      break;
    }
    frames.Take(chunk, size_t(n));
    char tag = 0;
    std::string payload;
    bool bad = false;
    // One chunk can complete several frames; `finished` stops the loop so that no callback runs
    // after a refusal or an error.
    while (!finished && frames.Next(&tag, &payload, &bad)) {
      PayloadReader in(payload);
      switch (tag) {
        case 'C': {
          uint32_t count = 0;
          // A second column list is refused. Every column takes more than one byte, so a count
          // above the payload's size cannot be true.
          bool ok = !gotColumns && in.U32(&count) && count <= payload.size();
          for (uint32_t c = 0; ok && c < count; ++c) {
            MdbColumn column;
            ok = in.I16(&column.sqlType) && in.Text(&column.name);
            columnList.push_back(std::move(column));
          }
          if (!ok || !in.End()) {
            fail("the reader's answer is damaged");
            break;
          }
          gotColumns = true;
          if (!columns(columnList)) {
            answer = MdbRead::Stopped;
            finished = true;
          }
          break;
        }
        case 'R': {
          bool ok = gotColumns;
          // Clears the cells of the row before, so a flag of 0 leaves no old text behind.
          cells.assign(columnList.size(), std::nullopt);
          for (size_t c = 0; ok && c < columnList.size(); ++c) {
            uint8_t has = 0;
            ok = in.U8(&has);
            if (ok && has) {
              std::u16string text;
              ok = in.Text(&text);
              cells[c] = std::move(text);
            }
          }
          if (!ok || !in.End()) {
            fail("the reader's answer is damaged");
            break;
          }
          // Tested before the callback: with a limit of 768, row 768 is delivered and row 769 ends
          // the read.
          if (limits.maxRows && ++rows > limits.maxRows) {
            fail("the table has more rows than the file can hold (damaged file)");
            break;
          }
          if (!row(cells)) {
            answer = MdbRead::Stopped;
            finished = true;
          }
          break;
        }
        case 'E':
          // A table read that ends without a column list is not accepted as an empty table; a real
          // empty table still sends its columns.
          answer = table && !gotColumns ? MdbRead::Failed : MdbRead::Done;
          if (answer == MdbRead::Failed) *message = Text("the reader's answer is damaged");
          finished = true;
          break;
        case 'N':
          answer = MdbRead::NoTable;
          finished = true;
          break;
        case 'O':
        case 'F': {
          std::u16string text;
          in.Text(&text);
          *message = text;
          answer = tag == 'O' ? MdbRead::OpenFailed : MdbRead::Failed;
          finished = true;
          break;
        }
        default:
          fail("the reader's answer is damaged");
          break;
      }
    }
    // After an oversized frame the next frame's start is unknown, so the read cannot go on.
    if (bad) fail("the reader's answer is damaged");
  }
  // Comes before the draining below: with the child's write end closed, those reads come to an end
  // instead of waiting for more.
  EndChild(child);
  // What the driver wrote, now that the child is gone and cannot add more.
  while (diagOpen) {
    ssize_t n = read(diag[0], chunk, sizeof chunk);
    if (n <= 0) break;
    size_t keep = std::min(size_t(n), kLogBytesPerRead - logged);
    logText.append(chunk, keep);
    logged += keep;
    dropped += size_t(n) - keep;
  }
  close(data[0]);
  close(diag[0]);
  if (!logText.empty()) {
    BrokerLog("driver messages while reading " + where + ":\n" + logText +
              (dropped ? "\n(" + std::to_string(dropped) + " further bytes of driver messages left out)" : ""));
  }
  // NoTable and Stopped are ordinary answers and leave no failure line in the log.
  if (answer == MdbRead::Failed || answer == MdbRead::OpenFailed)
    BrokerLog("reading " + where + " failed: " + qv::ToUtf8(*message));
  return answer;
}

}  // namespace jet
