/*
 * Runs a private database server for the tests through an outside script and writes the ODBC
 * driver list of the process. The TestDatabase constructor starts the server with RunScript and
 * then takes port, user, password and database name from the server.env file in its folder. Sql
 * sends statements through the same script, and the destructor ends the server with it. Pause and
 * Resume go round the script and signal the process named in server.pid; paused_ records that a
 * stop signal was sent and still has to be undone.
 */
#include "testdb.h"

#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {
namespace {

// Runs the harness script with `args`, `input` on its standard input; its output in `out`.
int RunScript(const std::vector<std::string> &args, const std::string &input, std::string *out) {
  // Gives the script's exit code, or -1 when a pipe or the fork failed or a signal ended the
  // script.
  int toChild[2], fromChild[2];
  // Close-on-exec: the server the script starts must not keep the output pipe open.
  if (pipe2(toChild, O_CLOEXEC) != 0) return -1;
  if (pipe2(fromChild, O_CLOEXEC) != 0) {
    close(toChild[0]);
    close(toChild[1]);
    return -1;
  }
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // The copies made by dup2 lose the close-on-exec flag, so the script keeps 0, 1 and 2 while
    // the pipe's own descriptors vanish at execv. Error output shares the pipe and so lands in
    // `out` too.
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    dup2(fromChild[1], 2);
    close(toChild[1]);
    close(fromChild[0]);
    std::vector<char *> argv;
    std::string script = QV_TESTDB_SCRIPT;
    argv.push_back(script.data());
    // execv wants writable char pointers; `script` and `copy` own those characters and have to
    // live until the call.
    std::vector<std::string> copy = args;
    for (auto &a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(script.c_str(), argv.data());
    // Reached only when execv failed. _exit leaves out the exit handlers and buffered output that
    // fork copied from the test program.
    _exit(127);
  }
  close(toChild[0]);
  // While the parent held this write end, the read loop below would never see the end of the
  // output.
  close(fromChild[1]);
  size_t written = 0;
  while (written < input.size()) {
    ssize_t n = write(toChild[1], input.data() + written, input.size() - written);
    if (n <= 0) break;
    written += size_t(n);
  }
  // Gives the script the end of its input.
  close(toChild[1]);
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fromChild[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, size_t(n));
  }
  close(fromChild[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Widens each char by itself, which suits ASCII only.
std::u16string Wide(const std::string &s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

void UsePrivateOdbcDrivers(const std::filesystem::path &folder) {
  std::filesystem::create_directories(folder);
  const std::string lib = "/usr/lib/x86_64-linux-gnu/odbc/";
  std::ofstream ini(folder / "odbcinst.ini");
  // DontDLClose keeps a driver loaded after its last connection: what it leaks then has a name.
  ini << "[MariaDB]\nDriver=" << lib << "libmaodbc.so\nDontDLClose=1\n\n"
      << "[SQLite3]\nDriver=" << lib << "libsqlite3odbc.so\nDontDLClose=1\n\n"
      << "[FreeTDS]\nDriver=" << lib << "libtdsodbc.so\nDontDLClose=1\n";
  // Closed here so that the whole list is on disk before the variables name it.
  ini.close();
  std::ofstream(folder / "odbc.ini").close();
  setenv("ODBCSYSINI", folder.c_str(), 1);
  setenv("ODBCINSTINI", "odbcinst.ini", 1);
  setenv("ODBCINI", (folder / "odbc.ini").c_str(), 1);
}

TestDatabase::TestDatabase(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::string out;
  if (RunScript({"start", folder_.string()}, "", &out) != 0) {
    error_ = "the test server did not start: " + out;
    return;
  }
  std::ifstream env(folder_ / "server.env");
  std::map<std::string, std::string> values;
  for (std::string line; std::getline(env, line);) {
    // Cut at the first '=' only: "K=a=b" gives the value "a=b".
    size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  // A missing key reads as empty text, which atoi turns into 0, so running_ stays false.
  port_ = std::atoi(values["QVDB_PORT"].c_str());
  user_ = values["QVDB_USER"];
  password_ = values["QVDB_PASSWORD"];
  database_ = values["QVDB_DATABASE"];
  running_ = port_ > 0;
  if (!running_) error_ = "the test server wrote no port";
}

TestDatabase::~TestDatabase() {
  // A stopped process cannot act on a request to end, so it has to run again before the script
  // stops it.
  Resume();
  RunScript({"stop", folder_.string()}, "", nullptr);
}

namespace {
// Gives 0 when the file is missing or holds no positive number. Callers must not pass that 0 on,
// since kill(0, ...) signals the caller's own process group.
pid_t ServerProcess(const std::filesystem::path &folder) {
  std::ifstream file(folder / "server.pid");
  long pid = 0;
  file >> pid;
  return pid > 0 ? pid_t(pid) : 0;
}

// Whether every thread of the process has stopped: a signal reaches a busy server's threads a
// moment after kill() returns, and a statement sent in that moment would still be answered.
bool Stopped(pid_t pid) {
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  bool any = false;
  for (const auto &task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream stat(task.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // The thread's name stands in parentheses and may itself hold some, so the last ')' counts: in
    // "42 (a) b) T 1" the state is the T two places behind it.
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return false;
    const char state = line[close + 2];
    if (state != 'T' && state != 't') return false;
    any = true;
  }
  return any && !error;
}
}  // namespace

bool TestDatabase::Pause() {
  const pid_t pid = ServerProcess(folder_);
  if (!running_ || pid == 0 || kill(pid, SIGSTOP) != 0) return false;
  // Set before the stop is confirmed, so that Resume still sends SIGCONT after a Pause that
  // returned false.
  paused_ = true;
  // Bounded: a process that does not stop within five seconds is reported as not paused.
  for (int i = 0; i < 500; ++i) {
    if (Stopped(pid)) return true;
    usleep(10000);
  }
  return false;
}

bool TestDatabase::Resume() {
  if (!paused_) return true;
  const pid_t pid = ServerProcess(folder_);
  if (pid == 0 || kill(pid, SIGCONT) != 0) return false;
  paused_ = false;
  return true;
}

bool TestDatabase::Sql(const std::string &sql, std::string *output) {
  std::string out;
  int code = RunScript({"sql", folder_.string()}, sql, &out);
  if (output) *output = out;
  // A later success leaves this text in place, so it speaks of the last failure.
  if (code != 0) error_ = out;
  return code == 0;
}

std::u16string TestDatabase::OdbcText() const {
  // The numeric address keeps the client on TCP; with "localhost" it would take the Unix socket.
  return u"Driver={MariaDB};Server=127.0.0.1;Port=" + Wide(std::to_string(port_)) + u";Database=" + Wide(database_);
}

}  // namespace qvtest
