// The desktop program as a user runs it: QVFront started as scripts/desktop starts it, but
// without a project, on an X server of the test's own (no window manager), driven by XTest
// keys: the sample opened through Project > Load... and the file dialog, Check run through
// the menu, the HTML report written through Generate report (a "Save report" dialog answered
// when one asks), and a click on the first finding; the screen is written as a PNG into the
// test's home (its path printed) and, within the frame window, equals the headless capture of
// the same state (tests/front/desktop/desktop_state.h: the frame placed through the profile on
// a screen of the headless size).
// A second run takes the ribbon path: the sample from the command line, Check and the
// report clicked on the ribbon's "Errors" tab, the report holding the same findings.
// A third run places the editor in a window of its own: a double click on the first finding
// opens it, named after the project's files it loaded.
// A fourth chooses the user mode "Normal" in the program settings' open list with the mouse;
// the project settings then hold the learning functions' page.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <win32/win32.h>

#include "desktop_state.h"
#include "support/test_env.h"
#include "gdi/surface_dc.h"
#include "user/golden.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace fs = std::filesystem;

namespace {

std::string FindProgram(const char *name) {
  const char *path = std::getenv("PATH");
  std::stringstream paths(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(paths, dir, ':'))
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  return {};
}

std::string FileText(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The messages of the sample README's findings table, as HTML writes them.
std::vector<std::string> ReadmeMessages() {
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/examples/demo/README.md");
  std::vector<std::string> ids;
  std::string line;
  bool inside = false;
  int row = 0;
  while (std::getline(in, line)) {
    if (line.find("<!-- findings -->") != std::string::npos) inside = true;
    if (line.find("<!-- /findings -->") != std::string::npos) break;
    if (!inside || line.empty() || line[0] != '|') continue;
    if (row++ < 2) continue;
    std::vector<std::string> cells;
    std::stringstream cellsIn(line);
    std::string cell;
    while (std::getline(cellsIn, cell, '|')) cells.push_back(cell);
    if (cells.size() > 5) {
      std::string text = cells[5], html;
      text.erase(0, text.find_first_not_of(' '));
      text.erase(text.find_last_not_of(' ') + 1);
      for (char c : text) html += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
      ids.push_back(html);
    }
  }
  return ids;
}

// Places on the ribbon, in its client coordinates (the ribbon's own layout, which does not
// depend on the frame's width): the "Errors" tab, its "Check for errors" and "Generate report".
constexpr POINT kRibbonErrorsTab{265, 13}, kRibbonCheck{40, 58}, kRibbonReport{216, 63};
// The rows of the error list follow each other by this many pixels.
constexpr int kFindingRowPitch = 23;
// The current row's target cell in the editor's window when the grid shows a finding (the
// row at the top), in window coordinates.
constexpr RECT kCurrentTargetCell{332, 62, 560, 150};
// On the desktop's screen (the frame placed by the profile): the program settings' "General"
// in the page tree, the arrow of the user mode list, the open list's two rows, OK; the
// project settings' tree rows below "Reports".
constexpr POINT kGeneralPage{138, 134}, kUserModeArrow{886, 181}, kProgramSettingsOk{844, 650};
constexpr RECT kFirstModeRow{488, 197, 900, 212}, kSecondModeRow{488, 217, 900, 231};
constexpr RECT kTreeRowsBelowReports{130, 206, 270, 260};
// The main window's "Error list" and "Error report" tabs, in window coordinates.
constexpr POINT kErrorListTab{50, 100}, kErrorReportTab{130, 100};
// In the window of a finding's comments: the new comment's text box, "Add comment", OK.
constexpr POINT kNewCommentText{214, 326}, kAddComment{494, 326}, kCommentsOk{382, 385};
// The editor's window showing the list's second finding.
constexpr const char *kEditorFindingGolden = "editor_desktop_finding";
// The main window's page below the tabs (the error table, the segment panes and the filter
// tree beside them), in window coordinates, and the bar between the table and the source
// segment's pane there.
constexpr RECT kErrorListPage{16, 119, 944, 674};
constexpr POINT kTableSegmentBar{200, 394};
// The check box of the filter tree's "Terminology" (the sample's ninth check category) and
// the error table's lower rows, in window coordinates.
constexpr POINT kTerminologyCheckBox{492, 312};
constexpr RECT kTableLowerRows{20, 280, 420, 368};
// The caption's maximise button, from the window's top-right corner.
constexpr POINT kMaximiseFromRight{42, 18};

class DesktopProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed (package xvfb): the desktop test is skipped";
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    server = fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
      dup2(fds[1], 3);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      // The headless run's screen: the look's zoom follows the screen's size.
      std::string screen = std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24";
      execl(xvfb.c_str(), "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
            static_cast<char *>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display = ":" + number;
    x = XOpenDisplay(display.c_str());
    ASSERT_NE(x, nullptr);
    // Windows come and go while the test looks at them: a request on one that has gone is
    // no reason to end the test (Xlib's own handler ends the process).
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    folder = qvtest::FreshFolder("desktop");
    fs::copy(fs::path(QV_SOURCE_DIR) / "examples/demo", folder / "demo", fs::copy_options::recursive);
    // A recording stand-in for the desktop's opener.
    fs::create_directories(folder / "tools");
    std::ofstream(folder / "tools" / "xdg-open") << "#!/bin/sh\necho \"$@\" >> \"" << (folder / "opened.txt").string()
                                                 << "\"\n";
    fs::permissions(folder / "tools" / "xdg-open", fs::perms::owner_all);
  }
  void TearDown() override {
    if (program > 0) {
      kill(program, SIGTERM);
      waitpid(program, nullptr, 0);
    }
    if (x) XCloseDisplay(x);
    if (server > 0) {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
    }
  }

  // QVFront as scripts/desktop starts it, in a home of its own whose profile places the frame
  // as the headless run of the same state does: without a project on the classic menu path,
  // or on the ribbon path with the project from the command line (the ribbon hides the menus
  // that load one).
  void Start(bool ribbon = false, const std::string &project = {}, bool editorWindow = false) {
    fs::path home = folder / "home";
    fs::path profile = home / "AppData" / "Roaming" / "Quorvix";
    fs::create_directories(profile);
    fs::permissions(profile, fs::perms::owner_all);
    BYTE placement[16];
    desktopstate::PlacementBytes(placement);
    std::string hex;
    for (BYTE b : placement) {
      hex += "0123456789ABCDEF"[b >> 4];
      hex += "0123456789ABCDEF"[b & 15];
    }
    std::ofstream(profile / "QVFront.xml") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config><Section name=\"frame\">"
                                           << "<Entry name=\"wpos\">" << hex << "</Entry></Section>"
                                           // The editor placed in a window of its own.
                                           << (editorWindow ? "<Common><page Name=\"General\"><page Name=\"Editors\">"
                                                              "<EnumEditor>01000000</EnumEditor></page></page></Common>"
                                                            : "")
                                           << "</config>\n";
    std::string path = (folder / "tools").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin");
    std::string program_path = std::string(QV_BIN_DIR) + "/QVFront";
    program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
      setenv("DISPLAY", display.c_str(), 1);
      setenv("QUORVIX_HOME", home.c_str(), 1);
      setenv("PATH", path.c_str(), 1);
      unsetenv("QUORVIX_HEADLESS");  // the program draws on the server, as on a desktop
      if (ribbon)
        unsetenv("QUORVIX_RIBBON");  // the framework is there
      else
        setenv("QUORVIX_RIBBON", "absent", 1);  // the classic menu and toolbars
      int log = open((folder / "program.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(log, 1);
      dup2(log, 2);
      if (project.empty())
        execl(program_path.c_str(), "QVFront", static_cast<char *>(nullptr));
      else
        execl(program_path.c_str(), "QVFront", project.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
  }

  bool Until(const std::function<bool()> &done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
  }
  // How the program ended, when it did.
  std::string Ended() {
    int status = 0;
    if (program <= 0 || waitpid(program, &status, WNOHANG) != program) return "the program runs; ";
    program = -1;
    return "the program ended with " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status)) + "; ";
  }
  void Wait(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  // The window's WM_NAME, whatever its encoding.
  std::string Name(::Window window) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    std::string out;
    if (XGetWindowProperty(x, window, XInternAtom(x, "WM_NAME", False), 0, 1024, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 8)
      out.assign(reinterpret_cast<char *>(data), count);
    if (data) XFree(data);
    return out;
  }
  // A mapped top-level window whose name starts with `title` (0 when none).
  ::Window Find(const std::string &title) {
    ::Window root = DefaultRootWindow(x), parent = 0, *children = nullptr;
    unsigned count = 0;
    ::Window found = 0;
    if (!XQueryTree(x, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = count; i-- > 0 && !found;) {
      XWindowAttributes attributes{};
      if (!XGetWindowAttributes(x, children[i], &attributes) || attributes.map_state != IsViewable) continue;
      std::string name = Name(children[i]);
      if (!name.empty() && name.rfind(title, 0) == 0) found = children[i];
    }
    if (children) XFree(children);
    return found;
  }
  void Focus(::Window window) {
    XRaiseWindow(x, window);
    XSetInputFocus(x, window, RevertToParent, CurrentTime);
    XSync(x, False);
    Wait(200);
  }
  void Key(KeySym sym, bool shift = false, bool alt = false, bool ctrl = false) {
    KeyCode code = XKeysymToKeycode(x, sym);
    KeyCode shiftCode = XKeysymToKeycode(x, XK_Shift_L), altCode = XKeysymToKeycode(x, XK_Alt_L);
    KeyCode ctrlCode = XKeysymToKeycode(x, XK_Control_L);
    if (ctrl) XTestFakeKeyEvent(x, ctrlCode, True, 0);
    if (alt) XTestFakeKeyEvent(x, altCode, True, 0);
    if (shift) XTestFakeKeyEvent(x, shiftCode, True, 0);
    XTestFakeKeyEvent(x, code, True, 0);
    XTestFakeKeyEvent(x, code, False, 0);
    if (shift) XTestFakeKeyEvent(x, shiftCode, False, 0);
    if (alt) XTestFakeKeyEvent(x, altCode, False, 0);
    if (ctrl) XTestFakeKeyEvent(x, ctrlCode, False, 0);
    XSync(x, False);
    Wait(60);
  }
  void Type(const std::string &text) {
    for (char c : text) {
      KeySym sym = static_cast<unsigned char>(c);
      if (c == '/') sym = XK_slash;
      if (c == '.') sym = XK_period;
      if (c == '-') sym = XK_minus;
      if (c == '_') sym = XK_underscore;
      KeyCode code = XKeysymToKeycode(x, sym);
      bool shift = code && XkbKeycodeToKeysym(x, code, 0, 0) != sym;
      Key(sym, shift);
    }
  }
  void DoubleClick(::Window window, int cx, int cy) {
    int rx = 0, ry = 0;
    ::Window child = 0;
    XTranslateCoordinates(x, window, DefaultRootWindow(x), cx, cy, &rx, &ry, &child);
    XTestFakeMotionEvent(x, DefaultScreen(x), rx, ry, 0);
    for (int i = 0; i < 2; ++i) {
      XTestFakeButtonEvent(x, 1, True, 0);
      XTestFakeButtonEvent(x, 1, False, 0);
    }
    XSync(x, False);
    Wait(300);
  }
  void Click(::Window window, int cx, int cy) {
    int rx = 0, ry = 0;
    ::Window child = 0;
    XTranslateCoordinates(x, window, DefaultRootWindow(x), cx, cy, &rx, &ry, &child);
    XTestFakeMotionEvent(x, DefaultScreen(x), rx, ry, 0);
    XTestFakeButtonEvent(x, 1, True, 0);
    XTestFakeButtonEvent(x, 1, False, 0);
    XSync(x, False);
    Wait(300);
  }
  // The root window's pixels.
  HBITMAP Screen(int &width, int &height) {
    ::Window root = DefaultRootWindow(x);
    XWindowAttributes attributes{};
    XGetWindowAttributes(x, root, &attributes);
    width = attributes.width;
    height = attributes.height;
    XImage *image = XGetImage(x, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                              ZPixmap);
    if (!image) return nullptr;
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    for (int row = 0; bitmap && row < height; ++row)
      for (int col = 0; col < width; ++col)
        static_cast<uint32_t *>(bits)[row * width + col] = 0xFF000000u | (XGetPixel(image, col, row) & 0xFFFFFF);
    XDestroyImage(image);
    return bitmap;
  }
  // The part of a screen image at (left, top), clipped to the screen.
  HBITMAP Part(HBITMAP screen, int sw, int sh, int left, int top, int width, int height) {
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    HBITMAP part = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    DIBSECTION dib{};
    if (!part || GetObjectW(screen, sizeof dib, &dib) != static_cast<int>(sizeof dib)) return part;
    const auto *from = static_cast<const uint32_t *>(dib.dsBm.bmBits);
    for (int y = 0; y < height; ++y)
      for (int x0 = 0; x0 < width; ++x0)
        static_cast<uint32_t *>(bits)[y * width + x0] =
            top + y >= 0 && top + y < sh && left + x0 >= 0 && left + x0 < sw ? from[(top + y) * sw + left + x0]
                                                                             : 0xFF000000u;
    return part;
  }
  // The screen as a PNG in the test's home; its path.
  std::string Snap(const std::string &name) {
    int w = 0, h = 0;
    HBITMAP shot = Screen(w, h);
    std::string png = (qvtest::HomeFolder("screen") / (name + ".png")).string();
    if (shot) qv::gdi::WritePng(shot, png);
    if (shot) DeleteObject(shot);
    return png;
  }
  void Geometry(::Window window, int &left, int &top, int &width, int &height) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(x, window, &attributes);
    ::Window child = 0;
    XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &left, &top, &child);
    width = attributes.width;
    height = attributes.height;
  }

  // The sample's findings the HTML report lacks, the report asked for by `ask` on the frame.
  std::vector<std::string> LackingFromReport(::Window frame, const std::function<void()> &ask) {
    auto quoted = [](std::string text, const std::string &apostrophe) {
      for (size_t at = 0; (at = text.find('\'', at)) != std::string::npos; at += apostrophe.size())
        text.replace(at, 1, apostrophe);
      return text;
    };
    // The README's findings whose messages the report lacks.
    auto missing = [&](const std::string &report) {
      std::vector<std::string> out;
      for (const std::string &message : ReadmeMessages()) {
        bool found = false;
        for (const char *apostrophe : {"'", "&#39;", "&apos;", "&#x27;"})
          found = found || report.find(">" + quoted(message, apostrophe) + "<") != std::string::npos;
        if (!found) out.push_back(message);
      }
      return out;
    };
    // Generate report, asked for by `ask`: a report plug-in that asks where its file goes is answered.
    // The HTML report plug-in names its files itself, beside the project. While the check still
    // runs the report holds part of the findings: it is written again, a few times at most.
    fs::path reports = folder / "reports";
    fs::create_directories(reports);
    std::vector<std::string> lacking;
    for (int attempt = 0; attempt < 5; ++attempt) {
      for (const fs::path &where : {folder / "demo", reports})
        for (const auto &entry : fs::directory_iterator(where))
          if (entry.path().extension() == ".htm" || entry.path().extension() == ".html") fs::remove(entry.path());
      Focus(frame);
      ask();
      Wait(1000);
      for (int n = 0; n < 6; ++n) {
        ::Window save = 0;
        if (!Until([&] { return (save = Find("Save report")) != 0; }, std::chrono::seconds(n ? 2 : 5))) break;
        Focus(save);
        Key(XK_n, false, true);
        Type((reports / ("report" + std::to_string(attempt) + std::to_string(n))).string());
        Key(XK_Return);
        Until([&] { return Find("Save report") != save; }, std::chrono::seconds(10));
      }
      std::string report;
      bool written = Until([&] {
        report.clear();
        int files = 0;
        for (const fs::path &where : {folder / "demo", reports})
          for (const auto &entry : fs::directory_iterator(where))
            if (entry.path().extension() == ".htm" || entry.path().extension() == ".html") {
              report += FileText(entry.path());
              ++files;
            }
        // Every file written whole.
        size_t ends = 0;
        for (size_t at = 0; (at = report.find("</html>", at)) != std::string::npos; ++at) ++ends;
        return files > 0 && ends == static_cast<size_t>(files);
      }, std::chrono::seconds(30));
      // A report asked for while the check runs may not be written at all.
      lacking = written ? missing(report) : std::vector<std::string>{"(no report written)"};
      if (lacking.empty()) break;
      Wait(5000);
    }
    return lacking;
  }

  // The rows between the dialog's bottom and the lowest row of its right half (its own edge
  // of a few pixels aside) that holds the dark letters and edges of OK and Cancel; the
  // dialog's height when there is none.
  int BandBelowButtons(::Window dialog) {
    int left = 0, top = 0, width = 0, height = 0;
    Geometry(dialog, left, top, width, height);
    int sw = 0, sh = 0;
    HBITMAP screen = Screen(sw, sh);
    if (!screen) return height;
    DIBSECTION dib{};
    GetObjectW(screen, sizeof dib, &dib);
    const auto *bits = static_cast<const uint32_t *>(dib.dsBm.bmBits);
    auto dark = [](uint32_t p) { return ((p >> 16) & 0xFF) < 80 && ((p >> 8) & 0xFF) < 80 && (p & 0xFF) < 80; };
    int lowest = -1;
    for (int y = top + height - 4; y > top + height / 2 && lowest < 0; --y) {
      int n = 0;
      for (int x0 = left + width / 2; x0 < left + width - 4; ++x0)
        if (y >= 0 && y < sh && x0 >= 0 && x0 < sw) n += dark(bits[y * sw + x0] & 0xFFFFFF) ? 1 : 0;
      if (n > 20) lowest = y;
    }
    DeleteObject(screen);
    return lowest < 0 ? height : top + height - lowest;
  }

  // A project of one XLIFF document of `units` units with empty targets (a finding each)
  // and the completeness and typography checks, in the folder "big".
  fs::path BigProject(int units) {
    const fs::path big = folder / "big";
    fs::create_directories(big);
    {
      std::ofstream xliff(big / "big.xlf", std::ios::binary);
      xliff << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<xliff version=\"1.2\" "
               "xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n<file original=\"big.txt\" source-language=\"en-US\" "
               "target-language=\"de-DE\" datatype=\"plaintext\">\n<body>\n";
      for (int n = 1; n <= units; ++n)
        xliff << "<trans-unit id=\"" << n << "\"><source>Open the file number " << n
              << " and save the changed list of the project before the window is closed.</source><target/></trans-unit>\n";
      xliff << "</body>\n</file>\n</xliff>\n";
    }
    const fs::path project = big / "big.qvproject";
    std::ofstream(project, std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<page Name=\"Project\">\n"
           "<page Name=\"Wizard\" clsid=\"{39BF2675-1A37-4846-A22A-BBDF62831CC3}\"><ImportFiles slcid=\"1033\" tlcid=\"1031\">"
           "<File link=\"-1\" srclang=\"1033\" dstlang=\"1031\" flags=\"1\">big.xlf</File></ImportFiles></page>\n"
           "<page Name=\"Checks\" clsid=\"{4CCF6975-4DBE-4AE1-BA5F-711E423787DB}\"><Active>"
           "<File Active=\"1\" clsid=\"{2ED600AC-5318-441B-B51F-26170474CCDB}\">QVCompleteCheck.dll</File>"
           "<File Active=\"1\" clsid=\"{4A8C8536-A98F-4D45-963C-564B573145C6}\">QVTypeCheck.dll</File>"
           "</Active>\n<page Name=\"Completeness\" clsid=\"{2ED600AC-5318-441B-B51F-26170474CCDB}\">"
           "<val Name=\"comp_empty_target_segment\">1</val></page></page>\n</page>\n";
    return project;
  }
  // Whether most of a window's pixels on the screen are no longer black (it was painted).
  bool Painted(::Window window) {
    int left = 0, top = 0, width = 0, height = 0;
    Geometry(window, left, top, width, height);
    int sw = 0, sh = 0;
    HBITMAP shot = Screen(sw, sh);
    if (!shot || width <= 0 || height <= 0) {
      if (shot) DeleteObject(shot);
      return false;
    }
    DIBSECTION dib{};
    GetObjectW(shot, sizeof dib, &dib);
    const auto *bits = static_cast<const uint32_t *>(dib.dsBm.bmBits);
    long black = 0, all = 0;
    for (int y = top; y < top + height && y < sh; ++y)
      for (int x0 = left; x0 < left + width && x0 < sw; ++x0, ++all) black += (bits[y * sw + x0] & 0xFFFFFF) == 0;
    DeleteObject(shot);
    return all > 0 && black * 2 < all;
  }

  // The X server's screen (set before SetUp).
  int screenWidth = desktopstate::kScreenWidth, screenHeight = desktopstate::kScreenHeight;
  pid_t server = -1, program = -1;
  std::string display;
  Display *x = nullptr;
  fs::path folder;
};

TEST_F(DesktopProgram, TheSampleIsOpenedCheckedAndReportedThroughTheMenus) {
  Start();
  ::Window frame = 0;
  ASSERT_TRUE(Until([&] { return (frame = Find("Quorvix")) != 0; })) << Ended() << FileText(folder / "program.log");
  Focus(frame);

  // Project > Load...: the platform's file dialog takes the sample's path.
  Key(XK_p, false, true);
  Key(XK_Home);
  Key(XK_Down);
  Key(XK_Return);
  ::Window dialog = 0;
  ASSERT_TRUE(Until([&] { dialog = Find(""); return dialog && dialog != frame; }, std::chrono::seconds(10)));
  Focus(dialog);
  Key(XK_n, false, true);  // File name
  Type((folder / "demo" / "demo.qvproject").string());
  Key(XK_Return);
  ASSERT_TRUE(Until([&] { return Find("Quorvix - demo") != 0; })) << FileText(folder / "program.log");
  frame = Find("Quorvix - demo");
  Focus(frame);

  // Check > Check...
  Key(XK_c, false, true);
  Key(XK_Home);
  Key(XK_Return);
  Wait(4000);

  // Check > Generate report...
  std::vector<std::string> lacking = LackingFromReport(frame, [&] {
    Key(XK_c, false, true);
    Wait(500);
    Key(XK_Home);
    Key(XK_Down);
    Key(XK_Down);
    Key(XK_Return);
  });
  for (const std::string &message : lacking)
    ADD_FAILURE() << "not in the report: " << message << "\n" << FileText(folder / "program.log");

  // A click on the first finding shows its segments in the two panes: within the frame
  // window, the screen then shows what the headless run of the same state captures. The
  // program paints in its own time: the screen is read again until it matches, for a while.
  Focus(frame);
  int left = 0, top = 0, width = 0, height = 0;
  Geometry(frame, left, top, width, height);
  EXPECT_EQ(left, desktopstate::kPlacement[0]);
  EXPECT_EQ(top, desktopstate::kPlacement[1]);
  EXPECT_EQ(width, desktopstate::kPlacement[2] - desktopstate::kPlacement[0]);
  EXPECT_EQ(height, desktopstate::kPlacement[3] - desktopstate::kPlacement[1]);
  Click(frame, desktopstate::kFirstFindingX, desktopstate::kFirstFindingY);
  int sw = 0, sh = 0;
  HBITMAP shot = nullptr, framed = nullptr;
  auto look = [&] {
    if (shot) DeleteObject(shot);
    if (framed) DeleteObject(framed);
    shot = Screen(sw, sh);
    framed = shot ? Part(shot, sw, sh, left, top, width, height) : nullptr;
    return framed && usertest::MatchesGolden(framed, desktopstate::kGolden);
  };
  Until(look, std::chrono::seconds(30));
  ASSERT_NE(shot, nullptr);
  ASSERT_NE(framed, nullptr);
  std::string png = (qvtest::HomeFolder("screen") / "desktop_xvfb_screen.png").string();
  EXPECT_TRUE(qv::gdi::WritePng(shot, png));
  std::printf("screen: %s\n", png.c_str());
  // The source pane below the table shows the segment: not blank any more.
  DIBSECTION dib{};
  ASSERT_EQ(GetObjectW(framed, sizeof dib, &dib), static_cast<int>(sizeof dib));
  auto *bits = static_cast<const uint32_t *>(dib.dsBm.bmBits);
  int written = 0;
  for (int y = 415; y < 545 && y < height; ++y)
    for (int x0 = 22; x0 < 434 && x0 < width; ++x0) written += (bits[y * width + x0] & 0xFFFFFF) != 0xFFFFFF;
  EXPECT_GT(written, 100);
  usertest::ExpectMatchesGolden(framed, desktopstate::kGolden);
  DeleteObject(framed);
  DeleteObject(shot);
}

TEST_F(DesktopProgram, TheSampleIsCheckedAndReportedThroughTheRibbon) {
  Start(true, (folder / "demo" / "demo.qvproject").string());
  ::Window frame = 0;
  ASSERT_TRUE(Until([&] { return (frame = Find("Quorvix - demo")) != 0; })) << Ended() << FileText(folder / "program.log");
  Focus(frame);
  int left = 0, top = 0, width = 0, height = 0;
  Geometry(frame, left, top, width, height);
  ASSERT_EQ(left, desktopstate::kPlacement[0]);
  ASSERT_EQ(top, desktopstate::kPlacement[1]);
  // The ribbon starts the client area: its origin in frame window coordinates is the frame's border.
  RECT border{0, 0, 0, 0};
  ASSERT_TRUE(AdjustWindowRectEx(&border, WS_OVERLAPPEDWINDOW, FALSE, 0));
  auto ribbon = [&](const POINT &at) { Click(frame, at.x - border.left, at.y - border.top); };
  Wait(1000);

  // "Check for errors" on the "Errors" tab.
  ribbon(kRibbonErrorsTab);
  Wait(500);
  ribbon(kRibbonCheck);
  Wait(4000);

  // "Generate report" beside it.
  std::vector<std::string> lacking = LackingFromReport(frame, [&] { ribbon(kRibbonReport); });
  for (const std::string &message : lacking)
    ADD_FAILURE() << "not in the report: " << message << "\n" << FileText(folder / "program.log");
}

// The editor in a window of its own: a double click on a finding of the sample (the list's
// second, two blanks in a target) opens the editor's window, which names the project's files
// it loaded and shows the finding: its segment's row current, its range selected.
TEST_F(DesktopProgram, ADoubleClickOnAFindingOpensTheEditorsWindow) {
  Start(false, (folder / "demo" / "demo.qvproject").string(), true);
  ::Window frame = 0;
  ASSERT_TRUE(Until([&] { return (frame = Find("Quorvix - demo")) != 0; })) << Ended() << FileText(folder / "program.log");
  Focus(frame);
  // Check > Check...
  Key(XK_c, false, true);
  Key(XK_Home);
  Key(XK_Return);
  Wait(4000);
  Focus(frame);
  DoubleClick(frame, desktopstate::kFirstFindingX, desktopstate::kFirstFindingY + kFindingRowPitch);
  ::Window editor = 0;
  ASSERT_TRUE(Until([&] { return (editor = Find("QVEdit")) != 0; })) << Ended() << FileText(folder / "program.log");
  const std::string name = Name(editor);
  EXPECT_NE(name.find("quickstart.html.ttx"), std::string::npos) << name;
  EXPECT_NE(name.find("manual.xlf"), std::string::npos) << name;

  // The grid shows the finding: its segment's row is the current one and the finding's
  // range is selected in its target. The window paints in its own time (the rows are
  // measured on the grid's worker): the screen is read again until it matches, for a while.
  int left = 0, top = 0, width = 0, height = 0;
  Geometry(editor, left, top, width, height);
  ASSERT_GT(width, 0);
  ASSERT_GT(height, 0);
  int sw = 0, sh = 0;
  HBITMAP shot = nullptr, framed = nullptr;
  auto look = [&] {
    if (shot) DeleteObject(shot);
    if (framed) DeleteObject(framed);
    shot = Screen(sw, sh);
    framed = shot ? Part(shot, sw, sh, left, top, width, height) : nullptr;
    return framed && usertest::MatchesGolden(framed, kEditorFindingGolden);
  };
  Until(look, std::chrono::seconds(30));
  ASSERT_NE(framed, nullptr);
  std::string png = (qvtest::HomeFolder("screen") / "desktop_xvfb_editor.png").string();
  EXPECT_TRUE(qv::gdi::WritePng(framed, png));
  std::printf("editor: %s\n", png.c_str());
  usertest::ExpectMatchesGolden(framed, kEditorFindingGolden);
  // The finding's range is selected: the selection's dark blue stands in the current row's
  // target cell (the first row shown, right of the source column).
  DIBSECTION dib{};
  ASSERT_EQ(GetObjectW(framed, sizeof dib, &dib), static_cast<int>(sizeof dib));
  const auto *bits = static_cast<const uint32_t *>(dib.dsBm.bmBits);
  int selected = 0;
  for (int y = kCurrentTargetCell.top; y < kCurrentTargetCell.bottom && y < height; ++y)
    for (int x0 = kCurrentTargetCell.left; x0 < kCurrentTargetCell.right && x0 < width; ++x0) {
      const uint32_t pixel = bits[y * width + x0];
      const int red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
      selected += blue > 100 && red < 60 && green < 60;
    }
  EXPECT_GT(selected, 40) << "no selection in the finding's target: " << png;
  DeleteObject(framed);
  DeleteObject(shot);
}

// The road of one correction on the desktop: a double click on the first finding opens the
// sample's TTX file in the editor's grid (its window of its own); a click into the finding's target, Home,
// "abc" typed, each letter undone by Ctrl+Z and redone by Ctrl+Y, Ctrl+S: the file holds
// "abc" and its backup folder the file as it was.
TEST_F(DesktopProgram, ACorrectionTypedIntoTheGridIsUndoneRedoneAndSaved) {
  const fs::path file = folder / "demo" / "quickstart.html.ttx";
  const std::string original = FileText(file);
  const std::string abc("a\0b\0c\0", 6);  // the file's UTF-16 LE
  ASSERT_EQ(original.find(abc), std::string::npos);
  // The project of the TTX file alone: its findings come first in the list.
  const fs::path project = folder / "demo" / "demo.qvproject";
  {
    std::string text = FileText(project);
    const size_t at = text.find("<File link=\"-1\" srclang=\"1033\" dstlang=\"1031\" flags=\"1\">manual.xlf</File>");
    ASSERT_NE(at, std::string::npos);
    text.erase(at, text.find("</File>", at) + 7 - at);
    std::ofstream(project, std::ios::binary) << text;
  }
  Start(false, project.string(), true);
  ::Window frame = 0;
  ASSERT_TRUE(Until([&] { return (frame = Find("Quorvix - demo")) != 0; })) << Ended() << FileText(folder / "program.log");
  Focus(frame);
  // Check > Check...
  Key(XK_c, false, true);
  Key(XK_Home);
  Key(XK_Return);
  Wait(4000);
  Focus(frame);
  DoubleClick(frame, desktopstate::kFirstFindingX, desktopstate::kFirstFindingY);
  ::Window editor = 0;
  ASSERT_TRUE(Until([&] { return (editor = Find("QVEdit")) != 0; })) << Ended() << FileText(folder / "program.log");
  Wait(2000);
  Click(editor, desktopstate::kEditorTargetX, desktopstate::kEditorTargetY);
  Key(XK_Home);
  Type("abc");
  for (int i = 0; i < 3; ++i) Key(XK_z, false, false, true);
  for (int i = 0; i < 3; ++i) Key(XK_y, false, false, true);
  Key(XK_s, false, false, true);
  const fs::path backups = folder / "demo" / "backup.quickstart.html.ttx";
  EXPECT_TRUE(Until([&] { return FileText(file).find(abc) != std::string::npos; }))
      << Snap("desktop_xvfb_correction") << "\n" << Ended() << FileText(folder / "program.log");
  ASSERT_TRUE(Until([&] { return fs::is_directory(backups) && !fs::is_empty(backups); }));
  int copies = 0;
  for (const auto &entry : fs::directory_iterator(backups)) copies += FileText(entry.path()) == original ? 1 : 0;
  EXPECT_EQ(copies, 1) << "the file as it was";
}


// Program settings > General > User mode on the desktop: the open list shows "Default" and
// "Normal"; "Normal" chosen with the mouse and OK, the project settings' tree holds the
// learning functions' page (a row more than Wizard, Checks and Reports).
TEST_F(DesktopProgram, TheLearningPageIsReachedThroughTheUserMode) {
  Start(false, (folder / "demo" / "demo.qvproject").string());
  ::Window frame = 0;
  ASSERT_TRUE(Until([&] { return (frame = Find("Quorvix - demo")) != 0; })) << Ended() << FileText(folder / "program.log");
  Focus(frame);
  // Settings > Program settings...
  Key(XK_s, false, true);
  Key(XK_Home);
  Key(XK_Return);
  ::Window dialog = 0;
  ASSERT_TRUE(Until([&] { return (dialog = Find("Program settings")) != 0; }, std::chrono::seconds(10)))
      << Snap("desktop_xvfb_no_program_settings");
  Wait(1500);
  ::Window root = DefaultRootWindow(x);
  Click(root, kGeneralPage.x, kGeneralPage.y);
  Wait(1000);
  Click(root, kUserModeArrow.x, kUserModeArrow.y);
  Wait(1000);
  const std::string list = Snap("desktop_xvfb_user_modes");
  std::printf("user modes: %s\n", list.c_str());
  // Both rows of the open list hold text: the selected one on the highlight colour, the
  // other in dark letters on white.
  int sw = 0, sh = 0;
  HBITMAP shot = Screen(sw, sh);
  ASSERT_NE(shot, nullptr);
  auto count = [&](const RECT &r, auto wanted) {
    DIBSECTION dib{};
    GetObjectW(shot, sizeof dib, &dib);
    const auto *bits = static_cast<const uint32_t *>(dib.dsBm.bmBits);
    int n = 0;
    for (int y = r.top; y < r.bottom && y < sh; ++y)
      for (int x0 = r.left; x0 < r.right && x0 < sw; ++x0) n += wanted(bits[y * sw + x0] & 0xFFFFFF) ? 1 : 0;
    return n;
  };
  auto dark = [](uint32_t p) { return ((p >> 16) & 0xFF) < 80 && ((p >> 8) & 0xFF) < 80 && (p & 0xFF) < 80; };
  auto highlight = [](uint32_t p) { return (p & 0xFF) > 90 && ((p >> 16) & 0xFF) < 60; };
  EXPECT_GT(count(kFirstModeRow, highlight), 200) << list;
  EXPECT_GT(count(kSecondModeRow, dark), 20) << "no second mode in the open list: " << list;
  DeleteObject(shot);
  Click(root, (kSecondModeRow.left + kSecondModeRow.right) / 2, (kSecondModeRow.top + kSecondModeRow.bottom) / 2);
  Wait(500);
  Click(root, kProgramSettingsOk.x, kProgramSettingsOk.y);
  ASSERT_TRUE(Until([&] { return Find("Program settings") == 0; }, std::chrono::seconds(10))) << Snap("desktop_xvfb_still_open");

  // Project > Project settings...
  Focus(frame);
  Key(XK_p, false, true);
  Key(XK_Home);
  for (int i = 0; i < 4; ++i) Key(XK_Down);
  Key(XK_Return);
  ASSERT_TRUE(Until([&] { return (dialog = Find("Project settings")) != 0; }, std::chrono::seconds(10)))
      << Snap("desktop_xvfb_no_project_settings");
  Wait(1500);
  const std::string tree = Snap("desktop_xvfb_project_settings_tree");
  std::printf("project settings: %s\n", tree.c_str());
  shot = Screen(sw, sh);
  ASSERT_NE(shot, nullptr);
  // The tree's rows below Wizard, Checks and Reports: the learning functions' page among them.
  EXPECT_GT(count(kTreeRowsBelowReports, dark), 20) << "no page below Reports: " << tree;
  DeleteObject(shot);
}

// The report's totals and sections as a user meets them: the list's first finding marked
// "No error" through the Errors menu, the HTML report generated: "Findings" counts every
// finding of the list, the counts by state add up to it, and every finding stands in one
// of the three sections, the one marked "No error" under "Without error" (and no other
// there).
TEST_F(DesktopProgram, TheReportsTotalsAndSectionsCountEveryFindingOnce) {
  Start(false, (folder / "demo" / "demo.qvproject").string());
  ::Window frame = 0;
  ASSERT_TRUE(Until([&] { return (frame = Find("Quorvix - demo")) != 0; })) << Ended() << FileText(folder / "program.log");
  Focus(frame);
  // Check > Check...
  Key(XK_c, false, true);
  Key(XK_Home);
  Key(XK_Return);
  Wait(4000);
  Focus(frame);
  Click(frame, desktopstate::kFirstFindingX, desktopstate::kFirstFindingY);
  // Errors > No error (the fourth item: Edit comment, Edit error, Undefined error, No error).
  Key(XK_e, false, true);
  Wait(500);
  Key(XK_Home);
  for (int i = 0; i < 3; ++i) Key(XK_Down);
  Key(XK_Return);
  Wait(500);
  const size_t findings = ReadmeMessages().size();
  std::vector<std::string> lacking = LackingFromReport(frame, [&] {
    Key(XK_c, false, true);
    Wait(500);
    Key(XK_Home);
    Key(XK_Down);
    Key(XK_Down);
    Key(XK_Return);
  });
  EXPECT_TRUE(lacking.empty()) << lacking.size() << " findings not in the report";
  std::string report;
  for (const fs::path &where : {folder / "demo", folder / "reports"})
    for (const auto &entry : fs::directory_iterator(where))
      if (entry.path().extension() == ".htm") report += FileText(entry.path());
  // A total of the totals table.
  auto total = [&](const std::string &label) {
    const std::string head = "<tr><th>" + label + "</th><td class=\"number\">";
    const size_t at = report.find(head);
    return at == std::string::npos ? -1L : std::atol(report.c_str() + at + head.size());
  };
  // The count in a section's heading, and the section's text.
  auto section = [&](const std::string &id, const std::string &title, long &count) {
    const std::string head = "id=\"" + id + "_mark\">[-]</span> " + title + " (";
    const size_t at = report.find(head);
    count = at == std::string::npos ? -1L : std::atol(report.c_str() + at + head.size());
    const size_t body = report.find("<div id=\"" + id + "\">");
    return body == std::string::npos ? std::string() : report.substr(body, report.find("</div>", body) - body);
  };
  EXPECT_EQ(total("Findings"), static_cast<long>(findings));
  long states = 0;
  for (const char *label : {"Undefined", "Errors", "No errors", "KO errors", "Potential errors"}) states += total(label);
  EXPECT_EQ(states, static_cast<long>(findings)) << "the counts by state add up to the findings";
  EXPECT_EQ(total("No errors"), 1);
  long errors = 0, warnings = 0, without = 0;
  section("errors", "Errors", errors);
  section("warnings", "Warnings", warnings);
  const std::string none = section("noerrors", "Without error", without);
  EXPECT_EQ(errors + warnings + without, static_cast<long>(findings)) << "every finding in one section";
  EXPECT_EQ(without, 1) << "the finding marked \"No error\", and no undefined one";
  EXPECT_NE(none.find("referenced tag"), std::string::npos) << none.substr(0, 2000);
}

// One sitting of a user, with the mouse and keys only: the sample opened, its project
// settings opened and cancelled, opened again and taken with OK; a check finds the sample's
// findings; a double click on the first (a double blank) opens the editor's tab page at its
// segment with the blanks selected in the target, a blank typed over them, undone, redone and
// saved; a check again finds one finding less; a comment added to a finding of the error list
// and the project saved; the program closed and started again: the corrected document, the
// comment and the shorter list are there, and the report generated shows on its tab.
TEST_F(DesktopProgram, OneSittingFromTheSampleToTheReport) {
  const fs::path project = folder / "demo" / "demo.qvproject", document = folder / "demo" / "manual.xlf";
  const std::string doubled = "jede  ausgew", single = "jede ausgew";
  ASSERT_NE(FileText(document).find(doubled), std::string::npos);
  const long sample = static_cast<long>(ReadmeMessages().size());
  auto started = [&]() -> ::Window {
    ::Window frame = 0;
    EXPECT_TRUE(Until([&] { return (frame = Find("Quorvix - demo")) != 0; })) << Ended() << FileText(folder / "program.log");
    return frame;
  };
  auto menu = [&](KeySym letter, int downs) {
    Key(letter, false, true);
    Wait(500);
    Key(XK_Home);
    for (int i = 0; i < downs; ++i) Key(XK_Down);
    Key(XK_Return);
  };
  // Check > Check...: the list fills while the run goes on.
  auto check = [&](::Window frame) {
    Focus(frame);
    menu(XK_c, 0);
    Wait(4000);
  };
  // Check > Generate report...: the total of the report's findings (every README message in it).
  auto reported = [&](::Window frame) {
    std::vector<std::string> lacking = LackingFromReport(frame, [&] { menu(XK_c, 2); });
    EXPECT_TRUE(lacking.empty()) << lacking.size() << " messages not in the report";
    std::string report;
    for (const fs::path &where : {folder / "demo", folder / "reports"})
      for (const auto &entry : fs::directory_iterator(where))
        if (entry.path().extension() == ".htm") report += FileText(entry.path());
    const std::string head = "<tr><th>Findings</th><td class=\"number\">";
    const size_t at = report.find(head);
    return at == std::string::npos ? -1L : std::atol(report.c_str() + at + head.size());
  };

  Start(false, project.string());
  ::Window frame = started();
  ASSERT_NE(frame, 0u);
  Focus(frame);

  // Project > Project settings..., cancelled with Escape; again, taken with Return (OK).
  for (KeySym answer : {XK_Escape, XK_Return}) {
    Focus(frame);
    menu(XK_p, 4);
    ::Window dialog = 0;
    ASSERT_TRUE(Until([&] { return (dialog = Find("Project settings")) != 0; }, std::chrono::seconds(10)))
        << Snap("walk_no_project_settings");
    Wait(1500);
    Focus(dialog);
    Key(answer);
    ASSERT_TRUE(Until([&] { return Find("Project settings") == 0; }, std::chrono::seconds(10)))
        << Snap("walk_project_settings_stay");
  }

  check(frame);
  EXPECT_EQ(reported(frame), sample) << "the sample's findings";

  // The list's second finding opened: the editor's tab page at its segment, the blanks selected.
  Focus(frame);
  DoubleClick(frame, desktopstate::kFirstFindingX, desktopstate::kFirstFindingY + kFindingRowPitch);
  Wait(3000);
  std::printf("editor tab: %s\n", Snap("walk_editor_tab").c_str());
  Type(" ");
  Key(XK_z, false, false, true);
  Key(XK_y, false, false, true);
  Key(XK_s, false, false, true);
  EXPECT_TRUE(Until([&] { return FileText(document).find(single) != std::string::npos; }))
      << Snap("walk_not_saved") << "\n" << Ended() << FileText(folder / "program.log");
  EXPECT_EQ(FileText(document).find(doubled), std::string::npos) << "the blanks replaced";
  std::printf("saved: %s\n", Snap("walk_saved").c_str());

  check(frame);
  std::printf("checked again: %s\n", Snap("walk_checked_again").c_str());
  EXPECT_EQ(reported(frame), sample - 1) << "the corrected finding is gone";

  // Errors > Add comment... on the list's first finding; the comment typed and taken (OK
  // after the text); Project > Save keeps the list and its comments.
  const std::string note = "walk note";
  std::string wideNote;  // the side file's UTF-16 LE
  for (char c : note) wideNote += std::string{c, '\0'};
  Focus(frame);
  Click(frame, kErrorListTab.x, kErrorListTab.y);
  Wait(1000);
  Click(frame, desktopstate::kFirstFindingX, desktopstate::kFirstFindingY);
  menu(XK_e, 0);
  ::Window comment = 0;
  ASSERT_TRUE(Until([&] { return (comment = Find("Comments")) != 0; }, std::chrono::seconds(10)))
      << Snap("walk_no_comment_dialog");
  Wait(1000);
  Focus(comment);
  // The new comment's text box below the finding's comments, "Add comment" beside it.
  Click(comment, kNewCommentText.x, kNewCommentText.y);
  Type(note);
  Click(comment, kAddComment.x, kAddComment.y);
  Wait(500);
  std::printf("comment added: %s\n", Snap("walk_comment_added").c_str());
  Click(comment, kCommentsOk.x, kCommentsOk.y);
  ASSERT_TRUE(Until([&] { return Find("Comments") == 0; }, std::chrono::seconds(10))) << Snap("walk_comment_stays");
  std::printf("commented: %s\n", Snap("walk_commented").c_str());
  Focus(frame);
  menu(XK_p, 2);
  const fs::path side = folder / "demo" / "manual.qvcomment";
  EXPECT_TRUE(Until([&] { return FileText(side).find(wideNote) != std::string::npos; }))
      << Snap("walk_comment_not_saved");
  // The saved list: one finding less than the sample's.
  auto kept = [&] {
    const std::string text = FileText(project);
    long items = 0;
    for (size_t at = 0; (at = text.find("<Item ", at)) != std::string::npos; ++at) ++items;
    return items;
  };
  // The side file is written before the project itself: wait for the project too.
  EXPECT_TRUE(Until([&] { return kept() == sample - 1; })) << "the findings kept in the project: " << kept();

  // Project > Exit (the menu's last item), and the program started again on the project.
  Focus(frame);
  Key(XK_p, false, true);
  Wait(500);
  Key(XK_End);
  Key(XK_Return);
  int status = 0;
  ASSERT_TRUE(Until([&] { return waitpid(program, &status, WNOHANG) == program; })) << Snap("walk_not_ended");
  program = -1;
  EXPECT_TRUE(WIFEXITED(status)) << "ended of itself, not by a signal: " << status << " " << FileText(folder / "program.log");
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << "a normal end";
  EXPECT_NE(FileText(document).find(single), std::string::npos) << "the correction kept";
  EXPECT_NE(FileText(side).find(wideNote), std::string::npos) << "the comment kept";
  EXPECT_EQ(kept(), sample - 1) << "the findings kept in the project";
  Start(false, project.string());
  frame = started();
  ASSERT_NE(frame, 0u);
  Focus(frame);
  Wait(3000);
  std::printf("reopened: %s\n", Snap("walk_reopened").c_str());

  // The report of the list as it was kept, the comment in it; its tab clicked shows it in
  // place of the error list.
  EXPECT_EQ(reported(frame), sample - 1) << "the list as it was kept";
  std::string report;
  for (const auto &entry : fs::directory_iterator(folder / "demo"))
    if (entry.path().extension() == ".htm") report += FileText(entry.path());
  EXPECT_NE(report.find(note), std::string::npos) << "the comment in the report";
  Focus(frame);
  int sw = 0, sh = 0;
  HBITMAP before = Screen(sw, sh);
  ASSERT_NE(before, nullptr);
  Click(frame, kErrorReportTab.x, kErrorReportTab.y);
  int changed = 0;
  Until([&] {
    HBITMAP after = Screen(sw, sh);
    if (!after) return false;
    DIBSECTION a{}, b{};
    GetObjectW(before, sizeof a, &a);
    GetObjectW(after, sizeof b, &b);
    const auto *was = static_cast<const uint32_t *>(a.dsBm.bmBits), *is = static_cast<const uint32_t *>(b.dsBm.bmBits);
    changed = 0;
    // The page below the tabs, left of the filter tree: the error table there before.
    for (int y = 150; y < 420; ++y)
      for (int x0 = 60; x0 < 470; ++x0) changed += was[y * sw + x0] != is[y * sw + x0];
    DeleteObject(after);
    return changed > 5000;
  }, std::chrono::seconds(20));
  DeleteObject(before);
  const std::string shown = Snap("walk_report_tab");
  std::printf("report tab: %s\n", shown.c_str());
  EXPECT_GT(changed, 5000) << "the report's tab shows another page: " << shown;
}

// A check of a project too big to check in a moment: the progress window shows its face (not
// a black rectangle) while the run goes on, Escape there stops the run, and the status bar
// shows the finding counts beside "Ready" as soon as the run has ended; the project saved
// then keeps the findings of the part that was checked.
TEST_F(DesktopProgram, ALongCheckShowsItsProgressAndStops) {
  // Every unit's target is empty: a finding each. Enough units that the run lasts seconds
  // (the optimised build checks about ten times faster).
#ifdef NDEBUG
  constexpr int kUnits = 400000;
#else
  constexpr int kUnits = 100000;
#endif
  const fs::path project = BigProject(kUnits);
  Start(false, project.string());
  ::Window frame = 0;
  ASSERT_TRUE(Until([&] { return (frame = Find("Quorvix - big")) != 0; }, std::chrono::seconds(120)))
      << Ended() << FileText(folder / "program.log");
  Focus(frame);
  Wait(1000);
  // The separators of the status bar's line boxes: the mid-grey columns of its upper band.
  const int statusY = desktopstate::kPlacement[3] - 34;
  auto boxes = [&] {
    int sw = 0, sh = 0, n = 0;
    HBITMAP shot = Screen(sw, sh);
    if (!shot) return 0;
    DIBSECTION dib{};
    GetObjectW(shot, sizeof dib, &dib);
    const auto *bits = static_cast<const uint32_t *>(dib.dsBm.bmBits);
    for (int x0 = desktopstate::kPlacement[0]; x0 < desktopstate::kPlacement[2] && statusY < sh; ++x0) {
      const uint32_t p = bits[statusY * sw + x0];
      const int sum = static_cast<int>((p >> 16) & 0xFF) + static_cast<int>((p >> 8) & 0xFF) + static_cast<int>(p & 0xFF);
      n += sum > 300 && sum < 600;
    }
    DeleteObject(shot);
    return n;
  };
  // The four counts' boxes (and the bar's right edge) before the check.
  const int countsShown = boxes();
  EXPECT_GE(countsShown, 5) << Snap("long_check_no_counts");

  // Check > Check...
  Key(XK_c, false, true);
  Wait(500);
  Key(XK_Home);
  Key(XK_Return);
  ::Window progress = 0;
  ASSERT_TRUE(Until([&] { return (progress = Find("Progress")) != 0; }, std::chrono::seconds(60)))
      << Snap("long_check_no_progress") << FileText(folder / "program.log");
  const bool faced = Until([&] { return Painted(progress) || Find("Progress") != progress; }, std::chrono::seconds(120)) &&
                     Find("Progress") == progress;
  EXPECT_TRUE(faced) << "the progress window was never painted: " << Snap("long_check_black_progress");
  // Escape in the progress window (its Cancel) stops the run. Only a run still going when the
  // key is sent can show it.
  bool stopped = false;
  if (faced) {
    Focus(progress);
    stopped = Find("Progress") == progress;
    Key(XK_Escape);
  }
  ASSERT_TRUE(Until([&] { return Find("Progress") == 0; }, std::chrono::seconds(300))) << Snap("long_check_runs_on");
  // "Ready" and the counts beside it at once (the counts' boxes and the box of the message).
  int shown = 0;
  Until([&] { return (shown = boxes()) > countsShown; }, std::chrono::seconds(3));
  EXPECT_GT(shown, countsShown) << "the counts are not shown with \"Ready\": " << Snap("long_check_ready_alone");

  // Project > Save: the findings of the part checked, fewer than the units.
  Focus(frame);
  Key(XK_p, false, true);
  Wait(500);
  Key(XK_Home);
  Key(XK_Down);
  Key(XK_Down);
  Key(XK_Return);
  long items = -1;
  ASSERT_TRUE(Until([&] {
    const std::string text = FileText(project);
    long n = 0;
    for (size_t at = 0; (at = text.find("<Item ", at)) != std::string::npos; ++at) ++n;
    items = n;
    return n > 0;
  }, std::chrono::seconds(120))) << Snap("long_check_not_saved");
  if (stopped) {
    EXPECT_LT(items, kUnits) << "the stop did not end the run";
  }
}

// The save of a project with many findings (Project > Save after a whole check) shows its
// progress window painted, not as a black rectangle, until the save has ended.
TEST_F(DesktopProgram, ASaveOfManyFindingsShowsItsProgress) {
  constexpr int kUnits = 100000;
  const fs::path project = BigProject(kUnits);
  Start(false, project.string());
  ::Window frame = 0;
  ASSERT_TRUE(Until([&] { return (frame = Find("Quorvix - big")) != 0; })) << Ended() << FileText(folder / "program.log");
  Focus(frame);
  Wait(1000);
  // Check > Check..., to its end.
  Key(XK_c, false, true);
  Wait(500);
  Key(XK_Home);
  Key(XK_Return);
  ASSERT_TRUE(Until([&] { return Find("Progress") != 0; }, std::chrono::seconds(60))) << Snap("save_no_check_progress");
  ASSERT_TRUE(Until([&] { return Find("Progress") == 0; }, std::chrono::seconds(600))) << Snap("save_check_runs_on");
  Wait(2000);
  // Project > Save.
  Focus(frame);
  Key(XK_p, false, true);
  Wait(500);
  Key(XK_Home);
  Key(XK_Down);
  Key(XK_Down);
  Key(XK_Return);
  ::Window progress = 0;
  ASSERT_TRUE(Until([&] { return (progress = Find("Progress")) != 0; }, std::chrono::seconds(60)))
      << Snap("save_no_progress");
  const bool painted = Until([&] { return Painted(progress) || Find("Progress") != progress; }, std::chrono::seconds(300)) &&
                       Find("Progress") == progress;
  EXPECT_TRUE(painted) << "the save's progress window was never painted: " << Snap("save_black_progress");
  ASSERT_TRUE(Until([&] { return Find("Progress") == 0; }, std::chrono::seconds(300))) << Snap("save_runs_on");
  long items = 0;
  EXPECT_TRUE(Until([&] {
    const std::string text = FileText(project);
    items = 0;
    for (size_t at = 0; (at = text.find("<Item ", at)) != std::string::npos; ++at) ++items;
    return items >= kUnits;
  }, std::chrono::seconds(60))) << items << " findings saved";
}

// Project > Exit ends the program with status 0, as a program the user ended does.
TEST_F(DesktopProgram, ExitEndsTheProgramWithStatusZero) {
  Start(false, (folder / "demo" / "demo.qvproject").string());
  ::Window frame = 0;
  ASSERT_TRUE(Until([&] { return (frame = Find("Quorvix - demo")) != 0; })) << Ended() << FileText(folder / "program.log");
  Focus(frame);
  Wait(1000);
  Key(XK_p, false, true);
  Wait(500);
  Key(XK_End);
  Key(XK_Return);
  int status = 0;
  ASSERT_TRUE(Until([&] { return waitpid(program, &status, WNOHANG) == program; })) << Snap("exit_not_ended");
  program = -1;
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << status << " " << FileText(folder / "program.log");
  EXPECT_EQ(WEXITSTATUS(status), 0) << FileText(folder / "program.log");
}

// The error list scrolled to its end and a check category unchecked in the filter tree: the
// list shows the rows that are left down to its last one, not an empty page below the few
// rows the scroll position still reaches.
TEST_F(DesktopProgram, AFilterLeavingFewerRowsKeepsTheTableFilled) {
  Start(false, (folder / "demo" / "demo.qvproject").string());
  ::Window frame = 0;
  ASSERT_TRUE(Until([&] { return (frame = Find("Quorvix - demo")) != 0; })) << Ended() << FileText(folder / "program.log");
  Focus(frame);
  Key(XK_c, false, true);
  Key(XK_Home);
  Key(XK_Return);
  Wait(4000);
  Focus(frame);
  Click(frame, desktopstate::kFirstFindingX, desktopstate::kFirstFindingY);
  Key(XK_End, false, false, true);
  Wait(1000);
  Click(frame, kTerminologyCheckBox.x, kTerminologyCheckBox.y);
  int left = 0, top = 0, width = 0, height = 0;
  Geometry(frame, left, top, width, height);
  // Dark letters in the table's lower rows.
  int letters = 0;
  Until([&] {
    int sw = 0, sh = 0;
    HBITMAP shot = Screen(sw, sh);
    if (!shot) return false;
    DIBSECTION dib{};
    GetObjectW(shot, sizeof dib, &dib);
    const auto *bits = static_cast<const uint32_t *>(dib.dsBm.bmBits);
    letters = 0;
    for (int y = top + kTableLowerRows.top; y < top + kTableLowerRows.bottom && y < sh; ++y)
      for (int x0 = left + kTableLowerRows.left; x0 < left + kTableLowerRows.right && x0 < sw; ++x0) {
        const uint32_t p = bits[y * sw + x0];
        letters += ((p >> 16) & 0xFF) < 80 && ((p >> 8) & 0xFF) < 80 && (p & 0xFF) < 80;
      }
    DeleteObject(shot);
    return letters > 200;
  }, std::chrono::seconds(15));
  const std::string shot = Snap("filtered_at_the_end");
  std::printf("filtered: %s\n", shot.c_str());
  EXPECT_GT(letters, 200) << "the table's lower rows are empty: " << shot;
}

// What a change on the error list's page uncovers is painted anew, at both screen sizes: the
// page shows what it showed before the change, the error table's border and the corner above
// its scroll bar included (they kept the pixels of whatever lay there before: the report's grid
// after its tab, the segment panes' text after they grew into the table's place).
enum class Uncovering { ReportTabAndBack, PanesGrowAndGiveBack };
// Where things are on the main window at a screen size (the look's zoom follows the screen), in
// window coordinates: the two tabs, the first finding's row, the bar between the table and the
// source segment's pane, the page below the tabs.
struct PageLayout {
  int screenWidth, screenHeight;
  POINT listTab, reportTab, firstFinding, tableSegmentBar;
  RECT page;
};
constexpr PageLayout kLargeScreen{1920, 1080, kErrorListTab, kErrorReportTab,
                                  {desktopstate::kFirstFindingX, desktopstate::kFirstFindingY}, kTableSegmentBar,
                                  kErrorListPage};
constexpr PageLayout kSmallScreen{1280, 800, {40, 97}, {100, 97}, {30, 139}, {200, 393}, {16, 114, 944, 676}};
struct UncoverCase {
  const char *name;
  Uncovering change;
  PageLayout layout;
};
void PrintTo(const UncoverCase &c, std::ostream *out) { *out << c.name; }
class DesktopUncovered : public DesktopProgram, public ::testing::WithParamInterface<UncoverCase> {
 protected:
  void SetUp() override {
    screenWidth = GetParam().layout.screenWidth;
    screenHeight = GetParam().layout.screenHeight;
    DesktopProgram::SetUp();
  }
  // The pixels of the page that differ between two screens.
  int Differing(HBITMAP one, HBITMAP other, int left, int top, int sw, int sh) {
    DIBSECTION a{}, b{};
    GetObjectW(one, sizeof a, &a);
    GetObjectW(other, sizeof b, &b);
    const auto *was = static_cast<const uint32_t *>(a.dsBm.bmBits), *is = static_cast<const uint32_t *>(b.dsBm.bmBits);
    const RECT &page = GetParam().layout.page;
    int n = 0;
    for (int y = top + page.top; y < top + page.bottom && y < sh; ++y)
      for (int x0 = left + page.left; x0 < left + page.right && x0 < sw; ++x0) n += was[y * sw + x0] != is[y * sw + x0];
    return n;
  }
};

TEST_P(DesktopUncovered, ThePageShowsAgainWhatItShowed) {
  const PageLayout &at = GetParam().layout;
  Start(false, (folder / "demo" / "demo.qvproject").string());
  ::Window frame = 0;
  ASSERT_TRUE(Until([&] { return (frame = Find("Quorvix - demo")) != 0; })) << Ended() << FileText(folder / "program.log");
  Focus(frame);
  // Check > Check..., the first finding clicked: its segments in the panes.
  Key(XK_c, false, true);
  Key(XK_Home);
  Key(XK_Return);
  Wait(4000);
  Focus(frame);
  Click(frame, at.firstFinding.x, at.firstFinding.y);
  Wait(2000);
  int left = 0, top = 0, width = 0, height = 0;
  Geometry(frame, left, top, width, height);
  int sw = 0, sh = 0;
  HBITMAP before = Screen(sw, sh);
  ASSERT_NE(before, nullptr);
  const std::string name = std::string(GetParam().name) + "_" + std::to_string(screenWidth);
  const std::string shown = Snap("uncovered_before_" + name);
  switch (GetParam().change) {
    case Uncovering::ReportTabAndBack:
      Click(frame, at.reportTab.x, at.reportTab.y);
      Wait(3000);
      Click(frame, at.listTab.x, at.listTab.y);
      break;
    case Uncovering::PanesGrowAndGiveBack: {
      // The bar dragged up (the panes grow over the table's lower rows) and back down.
      auto drag = [&](int fromY, int toY) {
        int rx = 0, ry = 0;
        ::Window child = 0;
        XTranslateCoordinates(x, frame, DefaultRootWindow(x), at.tableSegmentBar.x, fromY, &rx, &ry, &child);
        XTestFakeMotionEvent(x, DefaultScreen(x), rx, ry, 0);
        XTestFakeButtonEvent(x, 1, True, 0);
        XSync(x, False);
        Wait(100);
        for (int step = 1; step <= 10; ++step) {
          XTestFakeMotionEvent(x, DefaultScreen(x), rx, ry + (toY - fromY) * step / 10, 0);
          XSync(x, False);
          Wait(30);
        }
        XTestFakeButtonEvent(x, 1, False, 0);
        XSync(x, False);
        Wait(1000);
      };
      drag(at.tableSegmentBar.y, at.tableSegmentBar.y - 120);
      // The bar was taken: the panes stand higher now.
      HBITMAP moved = Screen(sw, sh);
      ASSERT_NE(moved, nullptr);
      const int changed = Differing(before, moved, left, top, sw, sh);
      DeleteObject(moved);
      EXPECT_GT(changed, 5000) << "the bar did not move: " << Snap("uncovered_not_moved_" + name);
      drag(at.tableSegmentBar.y - 120, at.tableSegmentBar.y);
      break;
    }
  }
  Wait(1000);
  // The same row clicked again: the table has the focus as before.
  Click(frame, at.firstFinding.x, at.firstFinding.y);
  int differing = 0;
  Until([&] {
    HBITMAP after = Screen(sw, sh);
    if (!after) return false;
    differing = Differing(before, after, left, top, sw, sh);
    DeleteObject(after);
    return differing == 0;
  }, std::chrono::seconds(15));
  DeleteObject(before);
  const std::string again = Snap("uncovered_after_" + name);
  std::printf("before: %s\nafter: %s\n", shown.c_str(), again.c_str());
  EXPECT_EQ(differing, 0) << "pixels of the page differ from before the change: " << shown << " " << again;
}

const UncoverCase kUncoverCases[] = {
    {"ReportTabAndBack", Uncovering::ReportTabAndBack, kLargeScreen},
    {"PanesGrowAndGiveBack", Uncovering::PanesGrowAndGiveBack, kLargeScreen},
    {"ReportTabAndBackSmallScreen", Uncovering::ReportTabAndBack, kSmallScreen},
    {"PanesGrowAndGiveBackSmallScreen", Uncovering::PanesGrowAndGiveBack, kSmallScreen},
};
INSTANTIATE_TEST_SUITE_P(Table, DesktopUncovered, ::testing::ValuesIn(kUncoverCases),
                         [](const ::testing::TestParamInfo<UncoverCase> &info) { return std::string(info.param.name); });

// Without a display to draw on the program says why and ends with 1 instead of running
// unseen: DISPLAY unset, or naming a display that cannot be opened.
struct NoDisplayCase {
  const char *name;
  const char *display;  // null: DISPLAY unset
  const char *says;
};
class ProgramWithoutDisplay : public ::testing::TestWithParam<NoDisplayCase> {};
TEST_P(ProgramWithoutDisplay, SaysSoAndEndsWithOne) {
  const NoDisplayCase &c = GetParam();
  const fs::path folder = qvtest::FreshFolder(std::string("nodisplay_") + c.name);
  const fs::path home = folder / "home", log = folder / "program.log";
  fs::create_directories(home);
  const std::string program_path = std::string(QV_BIN_DIR) + "/QVFront";
  pid_t program = fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    if (c.display)
      setenv("DISPLAY", c.display, 1);
    else
      unsetenv("DISPLAY");
    setenv("QUORVIX_HOME", home.c_str(), 1);
    unsetenv("QUORVIX_HEADLESS");
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(out, 2);
    execl(program_path.c_str(), "QVFront", static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 600 && !ended; ++i) {
    ended = waitpid(program, &status, WNOHANG) == program;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!ended) {
    kill(program, SIGTERM);
    waitpid(program, &status, 0);
  }
  EXPECT_TRUE(ended) << "the program still ran after 30 s: " << FileText(log);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << FileText(log);
  EXPECT_NE(FileText(log).find(c.says), std::string::npos) << FileText(log);
}
const NoDisplayCase kNoDisplayCases[] = {
    {"Unset", nullptr, "DISPLAY is not set"},
    // No server listens there: the connection is refused at once.
    {"Unopenable", ":59999", "cannot be opened"},
};
INSTANTIATE_TEST_SUITE_P(Table, ProgramWithoutDisplay, ::testing::ValuesIn(kNoDisplayCases),
                         [](const ::testing::TestParamInfo<NoDisplayCase> &info) { return std::string(info.param.name); });

// The project and program settings on the desktop at the screen's size, on first view in a
// fresh home: the buttons at the dialogs' bottom (no empty band below them); the pages and
// trees captured for looking at.
class DesktopSettings : public DesktopProgram, public ::testing::WithParamInterface<std::pair<int, int>> {
 protected:
  void SetUp() override {
    screenWidth = GetParam().first;
    screenHeight = GetParam().second;
    DesktopProgram::SetUp();
  }
};

TEST_P(DesktopSettings, TheSettingsDialogsShowTheirButtonsAtTheBottom) {
  const std::string size = std::to_string(screenWidth) + "x" + std::to_string(screenHeight);
  Start(false, (folder / "demo" / "demo.qvproject").string());
  ::Window frame = 0;
  ASSERT_TRUE(Until([&] { return (frame = Find("Quorvix - demo")) != 0; })) << Ended() << FileText(folder / "program.log");
  Focus(frame);
  // Project > Project settings...
  Key(XK_p, false, true);
  Key(XK_Home);
  for (int i = 0; i < 4; ++i) Key(XK_Down);
  Key(XK_Return);
  ::Window dialog = 0;
  ASSERT_TRUE(Until([&] { return (dialog = Find("Project settings")) != 0; }, std::chrono::seconds(10)))
      << Snap("desktop_xvfb_no_project_settings_" + size);
  Wait(1500);
  const std::string shot = Snap("desktop_xvfb_project_settings_" + size);
  std::printf("project settings at %s: %s\n", size.c_str(), shot.c_str());
  EXPECT_LE(BandBelowButtons(dialog), 24) << "an empty band below the buttons: " << shot;
  // The pages one after the other on first view (the tree has the focus), each on the screen.
  for (int i = 0; i < 3; ++i) {
    Key(XK_Down);
    Wait(1000);
    std::printf("page %d: %s\n", i + 1, Snap("desktop_xvfb_project_settings_" + size + "_" + std::to_string(i + 1)).c_str());
  }
  Key(XK_Escape);
  ASSERT_TRUE(Until([&] { return Find("Project settings") == 0; }, std::chrono::seconds(10)));

  // Settings > Program settings...: its tree and buttons on the same screen.
  Focus(frame);
  Key(XK_s, false, true);
  Key(XK_Home);
  Key(XK_Return);
  ASSERT_TRUE(Until([&] { return (dialog = Find("Program settings")) != 0; }, std::chrono::seconds(10)))
      << Snap("desktop_xvfb_no_program_settings_" + size);
  Wait(1500);
  const std::string program = Snap("desktop_xvfb_program_settings_" + size);
  std::printf("program settings at %s: %s\n", size.c_str(), program.c_str());
  EXPECT_LE(BandBelowButtons(dialog), 24) << "an empty band below the buttons: " << program;
  Key(XK_Escape);
}

INSTANTIATE_TEST_SUITE_P(Screens, DesktopSettings,
                         ::testing::Values(std::pair<int, int>{1280, 800}, std::pair<int, int>{1920, 1080}),
                         [](const auto &info) {
                           return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

// The main window maximised with the caption's button on the ribbon path, at both screen
// sizes: the ribbon follows the window's new width (it is drawn to the right edge, not left
// black beyond the width it had).
class DesktopMaximised : public DesktopProgram, public ::testing::WithParamInterface<std::pair<int, int>> {
 protected:
  void SetUp() override {
    screenWidth = GetParam().first;
    screenHeight = GetParam().second;
    DesktopProgram::SetUp();
  }
};

TEST_P(DesktopMaximised, TheRibbonSpansTheWholeWidth) {
  const std::string size = std::to_string(screenWidth) + "x" + std::to_string(screenHeight);
  Start(true, (folder / "demo" / "demo.qvproject").string());
  ::Window frame = 0;
  ASSERT_TRUE(Until([&] { return (frame = Find("Quorvix - demo")) != 0; })) << Ended() << FileText(folder / "program.log");
  Focus(frame);
  Wait(2000);
  int left = 0, top = 0, width = 0, height = 0;
  Geometry(frame, left, top, width, height);
  const int narrow = width;
  Click(frame, width - kMaximiseFromRight.x, kMaximiseFromRight.y);
  ASSERT_TRUE(Until([&] {
    Geometry(frame, left, top, width, height);
    return width >= screenWidth;
  }, std::chrono::seconds(10))) << Snap("maximise_not_maximised_" + size);
  // The ribbon's band below the caption, right of the width the window had: hardly a black
  // pixel once the ribbon is drawn there.
  RECT band{narrow, 0, screenWidth - 20, 0};
  int black = 0, all = 0;
  Until([&] {
    int sw = 0, sh = 0;
    HBITMAP shot = Screen(sw, sh);
    if (!shot) return false;
    DIBSECTION dib{};
    GetObjectW(shot, sizeof dib, &dib);
    const auto *bits = static_cast<const uint32_t *>(dib.dsBm.bmBits);
    band.top = std::max(0, top) + 40;
    band.bottom = band.top + 60;
    black = all = 0;
    for (int y = band.top; y < band.bottom && y < sh; ++y)
      for (int x0 = band.left; x0 < band.right && x0 < sw; ++x0, ++all) black += (bits[y * sw + x0] & 0xFFFFFF) == 0;
    DeleteObject(shot);
    return all > 0 && black * 100 < all;
  }, std::chrono::seconds(15));
  const std::string shot = Snap("maximised_ribbon_" + size);
  std::printf("maximised at %s: %s\n", size.c_str(), shot.c_str());
  ASSERT_GT(all, 0);
  EXPECT_LT(black * 100, all) << black << " of " << all << " pixels black right of " << narrow << ": " << shot;
}

INSTANTIATE_TEST_SUITE_P(Screens, DesktopMaximised,
                         ::testing::Values(std::pair<int, int>{1280, 800}, std::pair<int, int>{1920, 1080}),
                         [](const auto &info) {
                           return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

}  // namespace
