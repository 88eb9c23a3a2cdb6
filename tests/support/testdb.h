// The tests' private MariaDB server (tests/support/testdb does the work) and the private
// ODBC driver list that names Debian's driver libraries.
#pragma once
#include <filesystem>
#include <string>

namespace qvtest {

// Writes `folder`/odbcinst.ini naming the MariaDB, SQLite and FreeTDS drivers by their
// libraries and points ODBCSYSINI (and ODBCINI) at it for this process.
void UsePrivateOdbcDrivers(const std::filesystem::path &folder);

class TestDatabase {
 public:
  // Starts a server with its data in `folder` (the test's own); `error` says why not.
  explicit TestDatabase(std::filesystem::path folder);
  ~TestDatabase();
  TestDatabase(const TestDatabase &) = delete;
  TestDatabase &operator=(const TestDatabase &) = delete;

  bool running() const { return running_; }
  const std::string &error() const { return error_; }
  int port() const { return port_; }
  const std::string &user() const { return user_; }
  const std::string &password() const { return password_; }
  const std::string &database() const { return database_; }
  // Runs `sql` as the test user; false (with the client's output in `error`) when it failed.
  bool Sql(const std::string &sql, std::string *output = nullptr);
  // An ODBC connection text for the MariaDB driver over TCP, without user and password.
  std::u16string OdbcText() const;
  // Stops the server's process where it is (SIGSTOP): it keeps its port and its connections
  // and answers nothing until Resume (SIGCONT); the destructor resumes it first.
  bool Pause();
  bool Resume();

 private:
  std::filesystem::path folder_;
  bool running_ = false;
  bool paused_ = false;
  std::string error_;
  int port_ = 0;
  std::string user_, password_, database_;
};

}  // namespace qvtest
