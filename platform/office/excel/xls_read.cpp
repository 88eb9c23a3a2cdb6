// BIFF workbooks (.xls) through freexl: sheet names and values, no formats.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <freexl.h>
#include <poll.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>
#include <win32/wstring.h>

#include "files.h"
#include "xls_check.h"

namespace qv::excel {
namespace {

// Loads a .xls workbook by running freexl in a forked child and sending the result back through a
// pipe. The child has CheckXls vet the bytes, reads names and cells, holds the library's counts
// and text lengths against the gathered facts, and serialises either the workbook or the reason
// for refusal. The parent collects that answer under a deadline, reaps the child and rebuilds the
// workbook only after end of stream and a zero exit status. The stream carries no field tags, so
// its writer and its reader must change together.
constexpr std::streamoff kMaxXlsBytes = std::streamoff(1024) << 20;

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or "HH:MM:SS" as days since 1899-12-30.
bool DateSerial(const char *text, double *serial) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  double days = 0;
  // A date without a time also matches, because three fields are enough and h, mi and s then stay
  // 0. A bare time stops at the first '-' after one field and falls to the second pattern.
  if (std::sscanf(text, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) >= 3) {
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > 31) return false;
    // Days from civil (Howard Hinnant's algorithm), then from 1899-12-30.
    int yy = mo <= 2 ? y - 1 : y;
    int era = (yy >= 0 ? yy : yy - 399) / 400;
    int yoe = yy - era * 400;
    // Years are counted from March, so the leap day comes last: 1 March gives 0 and 1 January
    // gives 306. For 1970-01-01, era is 4, yoe 369 and doe 135080, which makes epoch 0 and the
    // serial 25569.
    int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    long epoch = long(era) * 146097 + doe - 719468;  // days since 1970-01-01
    days = double(epoch + 25569);
  } else if (std::sscanf(text, "%d:%d:%d", &h, &mi, &s) == 3) {
    // A time alone is a fraction of day 0, so "18:00:00" becomes 64800 / 86400 = 0.75.
    days = 0;
  } else {
    return false;
  }
  *serial = days + (h * 3600 + mi * 60 + s) / 86400.0;
  return true;
}

}  // namespace

// freexl itself, in the process that runs it, on a file whose structure was checked first;
// each of its answers is held against what the check found.
bool ReadXlsHere(const std::string &path, Workbook *book, std::u16string *error) {
  const char16_t *untrusted = u"The .xls file is damaged: its contents do not agree with its records.";
  XlsFacts facts;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      *error = u"The .xls file cannot be read.";
      return false;
    }
    // The buffer lives only in this block, so up to 1 GiB is released before freexl opens the path
    // for itself.
    std::string bytes;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 when it fails, so a negative size has to be refused before it is turned into
    // a size_t.
    if (size < 0 || size > kMaxXlsBytes) {
      *error = u"The file is too large.";
      return false;
    }
    in.seekg(0);
    bytes.resize(size_t(size));
    if (!in.read(bytes.data(), size)) {
      *error = u"The .xls file cannot be read.";
      return false;
    }
    if (!CheckXls(bytes, &facts, error)) return false;
  }
  const void *handle = nullptr;
  int rc = freexl_open(path.c_str(), &handle);
  // Holds a reference to the handle, so each later return closes it exactly once; a handle that is
  // still null is left alone.
  struct Closer {
    const void *&h;
    ~Closer() {
      if (h) freexl_close(h);
    }
  } closer{handle};
  if (rc != FREEXL_OK) {
    *error = u"The .xls file cannot be read.";
    return false;
  }
  unsigned int count = 0;
  if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0) {
    *error = u"The .xls file has no sheets.";
    return false;
  }
  // This equality also keeps facts.sheetNames[i] in range in the loop below.
  if (count != facts.sheetNames.size()) {
    *error = untrusted;
    return false;
  }
  size_t cells = 0;
  for (unsigned short i = 0; i < count; ++i) {
    const char *name = nullptr;
    auto sheet = std::make_shared<Sheet>();
    if (freexl_get_worksheet_name(handle, i, &name) != FREEXL_OK || !name) {
      *error = u"A sheet of the .xls file cannot be read.";
      return false;
    }
    sheet->name = qv::FromUtf8(std::string_view(name, strnlen(name, 1024)));
    // Only the lengths in UTF-16 units are compared, not the characters.
    if (sheet->name.size() != facts.sheetNames[i].size()) {
      *error = untrusted;
      return false;
    }
    if (!ValidSheetName(sheet->name) || book->FindSheet(sheet->name)) {
      *error = u"The workbook has a sheet name that is not valid or not unique.";
      return false;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, i) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
      *error = u"A sheet of the .xls file cannot be read.";
      return false;
    }
    // The product is taken in 64 bits so that it cannot wrap, and it bounds the number of freexl
    // calls made by the two loops below.
    if (rows > unsigned(kMaxRows) || columns > kMaxColumns || uint64_t(rows) * columns > uint64_t(kMaxRangeCells)) {
      *error = u"A sheet of the .xls file is too large.";
      return false;
    }
    for (unsigned int r = 0; r < rows; ++r) {
      for (unsigned short c = 0; c < columns; ++c) {
        FreeXL_CellValue value{};
        // A cell that freexl will not give is skipped; it does not refuse the sheet.
        if (freexl_get_cell_value(handle, r, c, &value) != FREEXL_OK) continue;
        Cell cell;
        switch (value.type) {
          case FREEXL_CELL_INT:
            cell.kind = Kind::Number;
            cell.number = value.value.int_value;
            break;
          case FREEXL_CELL_DOUBLE:
            cell.kind = Kind::Number;
            cell.number = value.value.double_value;
            break;
          case FREEXL_CELL_TEXT:
          case FREEXL_CELL_SST_TEXT: {
            // No text longer than the records hold (a UTF-8 byte per character at most four).
            const char *text = value.value.text_value ? value.value.text_value : "";
            // The extra byte tells "exactly at the limit" from "over it": with longestText 10 the
            // scan stops at 41, and 41 is refused below as more than 40.
            const size_t bytes = strnlen(text, facts.longestText * 4 + 1);
            cell.kind = Kind::Text;
            cell.text = qv::FromUtf8(std::string_view(text, bytes));
            const std::set<size_t> &lengths =
                value.type == FREEXL_CELL_SST_TEXT ? facts.sharedLengths : facts.labelLengths;
            if (bytes > facts.longestText * 4 || !lengths.count(cell.text.size())) {
              *error = untrusted;
              return false;
            }
            break;
          }
          case FREEXL_CELL_DATE:
          case FREEXL_CELL_DATETIME:
          case FREEXL_CELL_TIME:
            // freexl gives dates as text. One that has no terminator within 32 bytes, or that does
            // not parse, leaves the cell's kind as it was constructed.
            if (value.value.text_value && strnlen(value.value.text_value, 32) < 32 &&
                DateSerial(value.value.text_value, &cell.number))
              cell.kind = Kind::Date;
            break;
          default: break;
        }
        if (cell.kind == Kind::Empty) continue;
        // The counter runs over all sheets, so the limit holds for the workbook as a whole.
        if (++cells > kMaxWorkbookCells) {
          *error = u"The workbook has too many cells.";
          return false;
        }
        // freexl counts rows and columns from 0, the cell keys from 1.
        sheet->cells[CellKey(int32_t(r + 1), int32_t(c + 1))] = std::move(cell);
      }
    }
    book->sheets.push_back(std::move(sheet));
  }
  book->nextSheet = int(book->sheets.size()) + 1;
  return true;
}

namespace {

// The child's answer: a flag byte (1 read, 0 refused) and then either the workbook or the
// reason, as little-endian 32-bit counts, UTF-16 units and doubles.
void PutU32(std::string &out, uint32_t v) { out.append(reinterpret_cast<const char *>(&v), 4); }
// The count is in UTF-16 units, not bytes: "AB" is written as the number 2 followed by four bytes.
void PutText(std::string &out, const std::u16string &t) {
  PutU32(out, uint32_t(t.size()));
  out.append(reinterpret_cast<const char *>(t.data()), t.size() * 2);
}

// A cursor over the child's answer. Each read checks what is left before it moves, so `at` never
// passes the end. A short read yields zero or empty text and clears `ok`, which is not set again,
// so callers may do several reads and test once.
struct Reader {
  std::string_view bytes;
  size_t at = 0;
  bool ok = true;
  uint32_t U32() {
    uint32_t v = 0;
    if (at + 4 > bytes.size()) return ok = false, 0;
    std::memcpy(&v, bytes.data() + at, 4);
    at += 4;
    return v;
  }
  double Real() {
    double v = 0;
    if (at + 8 > bytes.size()) return ok = false, 0;
    std::memcpy(&v, bytes.data() + at, 8);
    at += 8;
    return v;
  }
  std::u16string Text() {
    uint32_t n = U32();
    // Dividing the remainder avoids overflow in n * 2 and stops a false count from causing a huge
    // allocation: with 10 bytes left, n may be at most 5.
    if (!ok || n > (bytes.size() - at) / 2) return ok = false, std::u16string();
    std::u16string t(n, u'\0');
    std::memcpy(t.data(), bytes.data() + at, size_t(n) * 2);
    at += size_t(n) * 2;
    return t;
  }
};

// Each cell takes 24 bytes plus its text: row, column and kind, the 8-byte number and the text's
// count. A field of Sheet or Cell that is not written here does not reach the parent.
std::string Serialized(bool read, const Workbook &book, const std::u16string &error) {
  std::string out(1, read ? '\1' : '\0');
  if (!read) {
    PutText(out, error);
    return out;
  }
  PutU32(out, uint32_t(book.sheets.size()));
  for (const auto &sheet : book.sheets) {
    PutText(out, sheet->name);
    PutU32(out, uint32_t(sheet->cells.size()));
    for (const auto &[key, cell] : sheet->cells) {
      PutU32(out, uint32_t(KeyRow(key)));
      PutU32(out, uint32_t(KeyColumn(key)));
      PutU32(out, uint32_t(cell.kind));
      out.append(reinterpret_cast<const char *>(&cell.number), 8);
      PutText(out, cell.text);
    }
  }
  return out;
}

// A refusal by the child returns false with its reason in error, while a malformed answer returns
// false and leaves error untouched. ReadXls relies on that difference. Sheets added before a
// failure stay in the book for the caller to clear.
bool Deserialized(std::string_view bytes, Workbook *book, std::u16string *error) {
  Reader in{bytes};
  if (bytes.empty()) return false;
  in.at = 1;
  if (bytes[0] != 1) {
    *error = in.Text();
    return false;
  }
  uint32_t sheets = in.U32();
  for (uint32_t i = 0; in.ok && i < sheets; ++i) {
    auto sheet = std::make_shared<Sheet>();
    sheet->name = in.Text();
    uint32_t cells = in.U32();
    for (uint32_t j = 0; in.ok && j < cells; ++j) {
      // The declarators are evaluated in order, so row is read before column, as they were
      // written. A value above INT32_MAX turns negative and fails the range test below.
      int32_t row = int32_t(in.U32()), column = int32_t(in.U32());
      uint32_t kind = in.U32();
      Cell cell;
      cell.number = in.Real();
      cell.text = in.Text();
      if (!in.ok || row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns || kind > uint32_t(Kind::Error))
        return false;
      cell.kind = Kind(kind);
      sheet->cells[CellKey(row, column)] = std::move(cell);
    }
    book->sheets.push_back(std::move(sheet));
  }
  // Bytes left over mean that the two sides disagree on the layout, so they are refused like a
  // short answer.
  if (!in.ok || in.at != bytes.size() || book->sheets.empty()) return false;
  book->nextSheet = int(book->sheets.size()) + 1;
  return true;
}

}  // namespace

// freexl reads untrusted files with faults of its own (found by fuzzing), so it runs in a
// child process: a crash or a hang there is a file that cannot be read, nothing more.
bool ReadXls(const std::string &path, Workbook *book, std::u16string *error) {
  const char16_t *unreadable = u"The .xls file cannot be read.";
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *error = unreadable;
    return false;
  }
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    *error = unreadable;
    return false;
  }
  if (pid == 0) {
    // Without its own copy of the read end, the child's write fails once the parent has gone,
    // where it could otherwise block on a full pipe.
    close(fds[0]);
    Workbook read;
    std::u16string why;
    bool ok = false;
    try {
      ok = ReadXlsHere(path, &read, &why);
    } catch (...) {
      // An exception must not unwind into the child's copy of the caller. _exit also skips the
      // exit handlers and stdio buffers inherited from the parent.
      _exit(2);
    }
    std::string out = Serialized(ok, read, why);
    // A pipe may take only part of the data at a time, so the loop goes on from the bytes already
    // accepted.
    for (size_t at = 0; at < out.size();) {
      ssize_t n = write(fds[1], out.data() + at, out.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) _exit(3);
      at += size_t(n);
    }
    _exit(0);
  }
  // While the parent holds a write end, read would never report end of stream and the loop would
  // run until the deadline.
  close(fds[1]);
  std::string answer;
  bool complete = false;
  // One limit for the whole exchange; data arriving does not extend it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    int ready = poll(&p, 1, int(std::min<int64_t>(left.count(), 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (ready == 0) continue;
    char buffer[65536];
    ssize_t n = read(fds[0], buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    // Only end of stream marks the answer complete; a read error, the deadline or the size cap
    // leaves `complete` false.
    if (n <= 0) {
      complete = n == 0;
      break;
    }
    if (answer.size() + size_t(n) > (size_t(2) << 30)) break;
    answer.append(buffer, size_t(n));
  }
  close(fds[0]);
  // The kill has to come before waitpid, which would otherwise wait without limit for a child that
  // hangs.
  if (!complete) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  bool exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!complete || !exited || !Deserialized(answer, book, error)) {
    // The child's own reason is kept only when the answer arrived whole, the exit status was 0 and
    // the reason is not empty.
    if (error->empty() || complete == false || !exited) *error = unreadable;
    book->sheets.clear();
    return false;
  }
  return true;
}

}  // namespace qv::excel
