// Reading an Access file through the mdbtools driver in a child process of the broker. The
// driver runs away on some damaged files (endless loops, memory without end, an endless stream
// of warnings); in a child it is stopped by a time limit, by limits on rows and bytes and, in
// builds without sanitizers, by a memory limit, and its warnings reach the broker's log only up
// to a bound. The broker itself never calls the driver.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace jet {

// The broker's log, $QUORVIX_HOME/logs/jetbroker.log; its standard output and error go there.
std::string BrokerLogPath();
// One line with a time stamp at the end of the broker's log.
void BrokerLog(const std::string &line);

struct MdbColumn {
  std::u16string name;
  int16_t sqlType = 0;
};
// A cell as the copy keeps it: no value for NULL and for long binary columns, short binary
// columns as hexadecimal text, everything else in the driver's text form.
using MdbCell = std::optional<std::u16string>;

struct MdbLimits {
  int idleMs = 10000;    // longest wait for the next piece of the table
  int totalMs = 120000;  // longest time of one read
  uint64_t maxRows = 0;  // 0: no limit
  uint64_t maxBytes = 0;
};
// The limits for a file of this size: no more rows than its pages can hold, no more text than
// a generous multiple of its bytes.
MdbLimits LimitsForFileOfSize(long long bytes);

enum class MdbRead {
  Done,        // the table was read whole (or, without a table, the file opened)
  NoTable,     // the file has no table of that name
  OpenFailed,  // the driver cannot open the file
  Failed,      // the table could not be read whole: damaged file, limit reached, driver ended
  Stopped,     // a callback answered false
};

// Opens the file in a child process and, for a table name, reads that whole table: its columns
// go to `columns` once, then every row to `row`, while the child reads on. `message` says why
// on any answer but Done (and NoTable).
MdbRead ReadMdbTable(const std::u16string &path, const std::u16string *table, const MdbLimits &limits,
                     const std::function<bool(const std::vector<MdbColumn> &)> &columns,
                     const std::function<bool(const std::vector<MdbCell> &)> &row, std::u16string *message);

}  // namespace jet
