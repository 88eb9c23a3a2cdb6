// The trace channel between processes: no writer without a reader, one reader, lines
// a second process writes, and the viewer program bin/qvtrace printing them.
#include "trace/channel.h"

#include <cstdio>
#include <cstdlib>
#include <glob.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <win32/kernel.h>
#include <win32/mapping.h>
#include <win32/process.h>
#include <win32/sync.h>
#include <win32/systime.h>
#include <win32/wstring.h>

#include "support/test_env.h"
#include "trace/sharestream.h"
#include "trace/trace.h"

// Must stay outside the unnamed namespace; declared inside, it would name a variable of this file
// instead of the C library's.
extern char **environ;

namespace {

// Tells the second process that it is the writer, and its value is the name of the channel.
const char *const kWriterRole = "QV_TRACE_WRITER";

// A channel name of this test process: tests run in parallel and share the user's namespace.
std::u16string ChannelName(const char *what) {
  return qv::FromUtf8("QvTraceTest-" + std::to_string(getpid()) + "-" + what);
}

// Collects what arrives until the marker appears, waiting up to 100 ms a round, so about ten
// seconds at the default 100 rounds. Without the marker it answers what has come so far, which the
// failing comparison then prints.
std::u16string ReadAll(CShareChannel &reader, const std::u16string &until, DWORD rounds = 100) {
  std::string bytes;
  char buffer[4096];
  for (DWORD i = 0; i < rounds; ++i) {
    DWORD n = reader.Read(buffer, sizeof buffer, 100);
    bytes.append(buffer, n);
    // Converted anew from all bytes in each round: a read may end inside a character, and the odd
    // byte is left out until its other half arrives.
    std::u16string text(reinterpret_cast<const char16_t *>(bytes.data()), bytes.size() / 2);
    if (text.find(until) != std::u16string::npos) return text;
  }
  return std::u16string(reinterpret_cast<const char16_t *>(bytes.data()), bytes.size() / 2);
}

// This test program again as TraceProcesses.Writer, writing to the named channel; it shares
// our $QUORVIX_HOME, so that it is of our session and finds the channel.
DWORD RunWriter(const std::u16string &channel) {
  // A block passed to CreateProcessW replaces the whole environment, so the own entries are copied
  // first. Each entry ends with a zero, and one more zero ends the block.
  std::u16string block;
  for (char **entry = environ; *entry; ++entry) block += qv::FromUtf8(*entry) + u'\0';
  block += qv::FromUtf8(std::string(kWriterRole) + "=") + channel + u'\0';
  block += qv::FromUtf8("QV_TEST_KEEP_HOME=" + qvtest::Home()) + u'\0';
  block += u'\0';
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  // readlink writes no terminator, so its count gives the length. If it fails the program name is
  // empty, and the process start is expected to fail.
  std::u16string program = qv::FromUtf8(std::string(exe, n > 0 ? static_cast<size_t>(n) : 0));
  // A string object and not a literal, as CreateProcessW wants a command line it may write to.
  std::u16string line = u"\"" + program + u"\" --gtest_filter=TraceProcesses.Writer";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                      block.data(), nullptr, &startup, &info))
    return 0xbad;
  // Stays in place when the process does not end within 20 seconds. Like 0xbad for a failed start
  // it is not 0, the code of a passed test run, so the caller's check fails.
  DWORD code = 0xdead;
  if (WaitForSingleObject(info.hProcess, 20000) == WAIT_OBJECT_0) GetExitCodeProcess(info.hProcess, &code);
  else TerminateProcess(info.hProcess, 1);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  return code;
}

}  // namespace

// What the second process does; nothing when run directly.
TEST(TraceProcesses, Writer) {
  const char *channel = std::getenv(kWriterRole);
  // In a normal run of all tests the variable is missing and the test passes without doing
  // anything.
  if (!channel) return;
  ConsoleProfiler profiler(qv::FromUtf8(channel).c_str());
  ASSERT_TRUE(profiler.HasChannel());
  {
    // The block closes the scope before "done" is written, so that line stands behind the closing
    // brace and is not indented.
    CTraceScope scope(u"child scope");
    TraceInt(u"answer", 42);
    TraceString(u"name", u"Grüße");
  }
  TraceText(u"done");
}

TEST(TraceProcesses, ASecondProcessWritesLinesTheReaderGets) {
  std::u16string name = ChannelName("lines");
  CShareChannel reader;
  reader.Open(name.c_str(), kTraceChannelSize, CShareChannel::kRead);
  ASSERT_EQ(reader.Access(), static_cast<DWORD>(CShareChannel::kRead));
  // The reader is open before the writer starts, since a writer finds no channel without one. The
  // lines wait in the ring until they are read, after the second process has ended.
  ASSERT_EQ(RunWriter(name), 0u);
  std::u16string text = ReadAll(reader, u"done");
  // Stops at the closing brace, because the dots and the measured time behind it differ from run
  // to run. Each line puts its colour in front and goes back to black after the line end.
  std::u16string expected =
      u"<tc:255,0,0>child scope\r\n{\r\n<tc:0,0,0>"
      u"  <tc:128,128,128>answer = 42\r\n<tc:0,0,0>"
      u"  <tc:128,128,128>name = \"Grüße\"\r\n<tc:0,0,0>"
      u"<tc:255,0,0>}";
  EXPECT_EQ(text.substr(0, expected.size()), expected);
  EXPECT_NE(text.find(u" ms\r\n<tc:0,0,0><tc:128,128,128>done\r\n<tc:0,0,0>"), std::u16string::npos)
      << qv::ToUtf8(text);
}

TEST(TraceChannel, WritersNeedAReaderAndAChannelHasOneReader) {
  std::u16string name = ChannelName("roles");
  iShareStream *stream = new iShareStream;
  // The same stream object is opened again further down, once a reader exists, so a failed Open
  // must leave it usable.
  EXPECT_EQ(stream->Open(name.c_str()), E_FAIL);  // nobody reads
  ConsoleProfiler unread(name.c_str());
  EXPECT_FALSE(unread.HasChannel());

  CShareChannel reader;
  reader.Open(name.c_str(), kTraceChannelSize, CShareChannel::kRead | CShareChannel::kWrite);
  ASSERT_TRUE(reader.Access() & CShareChannel::kRead);
  // The reader mutex belongs to the reading thread: another thread is another reader.
  DWORD secondAccess = 0xFFFFFFFF;
  std::thread([&] {
    CShareChannel second;
    // Asks for both rights and is expected to get writing alone, since the first reader holds the
    // mutex; the open does not fail as a whole.
    second.Open(name.c_str(), kTraceChannelSize, CShareChannel::kRead | CShareChannel::kWrite);
    secondAccess = second.Access();
    ASSERT_EQ(stream->Open(name.c_str()), S_OK);
    ULONG written = 0;
    EXPECT_EQ(stream->Write("abcd", 4, &written), S_OK);
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(stream->Read(nullptr, 4, &written), E_FAIL);  // opened for writing only
  }).join();
  EXPECT_EQ(secondAccess, static_cast<DWORD>(CShareChannel::kWrite));
  char buffer[16] = {};
  EXPECT_EQ(reader.Read(buffer, sizeof buffer, 100), 4u);
  EXPECT_EQ(std::string(buffer), "abcd");
  // With a wait of 0 the call answers at once.
  EXPECT_EQ(reader.Read(buffer, sizeof buffer, 0), 0u);  // empty: the event was reset
  stream->Release();
}

// The folder where the platform keeps the named objects of this home's session, found
// through one that exists; empty when none holds it.
std::string SessionFolderHolding(const std::u16string &existing) {
  // Has to follow the platform's own choice of folder: shared memory where it is writable, /tmp
  // otherwise.
  std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = base + "/quorvix-" + std::to_string(geteuid()) + "/.home-*/" + qv::ToUtf8(existing);
  std::string found;
  glob_t matches{};
  // Accepts a single match only; with two sessions holding the name, it would be unclear which
  // folder to examine. The process number in the name keeps parallel runs apart.
  if (glob(pattern.c_str(), 0, nullptr, &matches) == 0 && matches.gl_pathc == 1) {
    found = matches.gl_pathv[0];
    found.resize(found.rfind('/'));
  }
  globfree(&matches);
  return found;
}

TEST(TraceChannel, TheMappingMutexesAndEventArePrivateToTheUser) {
  std::u16string name = ChannelName("private");
  CShareChannel reader;
  reader.Open(name.c_str(), kTraceChannelSize, CShareChannel::kRead);
  ASSERT_TRUE(reader.Access() & CShareChannel::kRead);
  HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
  ASSERT_NE(mapping, nullptr);
  // The head of the mapping holds the names of the other three objects, which is how a writer that
  // knows just the channel's name can find them.
  auto *head = static_cast<const ChannelHeader *>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(ChannelHeader)));
  ASSERT_NE(head, nullptr);
  std::string folder = SessionFolderHolding(name);
  ASSERT_FALSE(folder.empty());
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, geteuid());
  // The folder is open to its owner alone, and the objects in it may be read and written by the
  // owner and nobody else.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  for (const std::u16string &object : {name, std::u16string(head->dataMutex), std::u16string(head->dataEvent),
                                       std::u16string(head->readerMutex)}) {
    // The mapping has the name the caller chose; the mutexes and the event have names of 32
    // characters.
    EXPECT_TRUE(object.size() == 32 || object == name) << qv::ToUtf8(object);
    ASSERT_EQ(stat((folder + "/" + qv::ToUtf8(object)).c_str(), &st), 0) << qv::ToUtf8(object);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 0777, 0600u) << qv::ToUtf8(object);
  }
  UnmapViewOfFile(head);
  CloseHandle(mapping);
}

TEST(TraceChannel, AWriteStopsWhenTheRingIsFull) {
  std::u16string name = ChannelName("full");
  CShareChannel reader;
  reader.Open(name.c_str(), 0x2000, CShareChannel::kRead);
  ASSERT_TRUE(reader.Access() & CShareChannel::kRead);
  // What the mapping offers beyond its fixed part. The text below is twice as long, so it cannot
  // fit.
  DWORD capacity = ChannelMappingSize(0x2000) - kChannelTail;
  std::string big(capacity * 2, 'z');
  DWORD written = 0;
  std::thread([&] {
    CShareChannel writer;
    // Asks for 0x8000, but the ring keeps the size the reader gave it, as the count written shows.
    writer.Open(name.c_str(), 0x8000, CShareChannel::kWrite);
    written = writer.Write(big.data(), static_cast<DWORD>(big.size()), 100);
  }).join();
  // Nobody reads meanwhile, so the write gives up after its wait and answers the part that went
  // in. kRingGap bytes of the ring stay free even when it is full.
  EXPECT_EQ(written, capacity - kRingGap);
  std::string back(big.size(), '\0');
  EXPECT_EQ(reader.Read(back.data(), static_cast<DWORD>(back.size()), 100), capacity - kRingGap);
}

TEST(TraceViewer, QvtracePrintsTheLinesOfARunningProgram) {
  std::u16string name = ChannelName("viewer");
  // With -n 4 the viewer ends by itself after the fourth line, so pclose below does not wait for
  // ever.
  std::string command = std::string(QV_BIN_DIR) + "/qvtrace --plain -n 4 --channel " + qv::ToUtf8(name) + " 2>/dev/null";
  FILE *viewer = popen(command.c_str(), "r");
  ASSERT_NE(viewer, nullptr);
  // The viewer is ready once it holds the reader mutex: then a writer gets in.
  bool ready = false;
  // Tries up to 200 times with 50 ms between, about ten seconds, and releases each probe before
  // the real writer opens the channel.
  for (int i = 0; i < 200 && !ready; ++i) {
    iShareStream *probe = new iShareStream;
    ready = probe->Open(name.c_str()) == S_OK;
    probe->Release();
    if (!ready) Sleep(50);
  }
  ASSERT_TRUE(ready);
  {
    ConsoleProfiler profiler(name.c_str());
    ASSERT_TRUE(profiler.HasChannel());
    // Declared after the profiler and so destroyed before it: the closing line with the time can
    // still be sent.
    CTraceScope scope(u"running test");
    TraceInt(u"segments", 3);
  }
  DropTraceSink();
  std::string lines[4];
  char line[512];
  for (auto &l : lines) {
    // If the viewer ends early the remaining lines stay empty, and the comparisons below report
    // it.
    if (!fgets(line, sizeof line, viewer)) break;
    l = line;
  }
  EXPECT_EQ(pclose(viewer), 0);
  EXPECT_EQ(lines[0], "running test\n");
  EXPECT_EQ(lines[1], "{\n");
  EXPECT_EQ(lines[2], "  segments = 3\n");
  EXPECT_EQ(lines[3].substr(0, 4), "}...");
  // The time has a fixed width, so the length does not depend on how long the scope ran: 13 less
  // the 4 of " ms" and the line end leaves 9 characters for the number.
  EXPECT_EQ(lines[3].size(), 100u + 13u);  // dots to column 100, the time, the line end
  EXPECT_EQ(lines[3].substr(lines[3].size() - 4), " ms\n");
}
