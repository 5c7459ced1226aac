#include "system/lan_info.h"

#include <atomic>
#include <vector>

#include "core/works.h"
#include "platform/platform.h"

namespace {

// The number at `pos` of `text`, `len` characters wide: its leading digits
// after optional blanks. False when there are none.
bool numberAt(const std::string& text, size_t pos, size_t len, int& out) {
  if (pos >= text.size()) return false;
  std::string field = text.substr(pos, len);
  size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  if (i == field.size() || field[i] < '0' || field[i] > '9') return false;
  out = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
    out = out * 10 + (field[i] - '0');
  return true;
}

struct Version {
  int major = 0;
  int minor = 0;
  bool newerThan(const Version& o) const {
    return major > o.major || (major == o.major && minor > o.minor);
  }
};

// The program version "MM.mmm" at the start of `text`.
bool programVersion(const std::string& text, Version& v) {
  return numberAt(text, 0, 2, v.major) && numberAt(text, 3, 3, v.minor);
}

// The board version "BBB.bbb" at `pos` of `text`.
bool boardVersion(const std::string& text, size_t pos, Version& v) {
  return numberAt(text, pos, 3, v.major) && numberAt(text, pos + 4, 3, v.minor);
}

std::vector<std::string> outputLines(const std::string& output) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < output.size()) {
    size_t nl = output.find('\n', pos);
    std::string line = output.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A line is whole however long it is: the program's output is read in
    // 32-byte pieces, and a piece that ends without a line feed goes on.
    if (!line.empty()) lines.push_back(line);
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return lines;
}

// Compares the offered versions on `line` with the running ones.
void compareVersions(Works& w, const std::string& line) {
  Version offered;
  Version running;
  if (!programVersion(line, offered) || !programVersion(w.proc.version, running)) return;
  // The offer writes major 10 for major 1.
  if (offered.major == 10) offered.major = 1;
  size_t pos = 6;
  while (pos < line.size() && line[pos] == ' ') ++pos;
  Version boardOffered;
  bool boardKnown = boardVersion(line, pos, boardOffered);
  if (boardKnown) {
    w.sys.boardNewMajor = boardOffered.major;
    w.sys.boardNewMinor = boardOffered.minor;
  }
  if (!offered.newerThan(running)) return;
  w.sys.updateAvailable = 1;
  Version boardRunning;
  if (boardKnown && boardVersion(w.board.boardVersion.get(), 0, boardRunning) &&
      boardOffered.newerThan(boardRunning))
    w.sys.updateAvailable = 2;
}

}  // namespace

void ApplyLanInfo(Works& w, const std::string& output) {
  w.sys.updateAvailable = 0;
  std::vector<std::string> lines = outputLines(output);
  std::string versionLine = lines.empty() ? std::string() : lines.front();
  std::string text = lines.empty() ? std::string(kNoConnection) : lines.back();
  // Only the first part of the text up to a tab is shown.
  size_t cut = text.find_first_of("\t\n\r");
  if (cut != std::string::npos) text.resize(cut);
  trace("!!!myzarn: %i %s %s\n", static_cast<int>(lines.size()), versionLine.c_str(), text.c_str());
  w.sys.lanText.set(text);
  // "No Conn", "No network", ...: nothing offered.
  if ((!text.empty() && text[0] == 'N') || (text.size() > 1 && text[1] == 'o')) return;
  compareVersions(w, versionLine);
}

void ReadLANconnection(Works& w) {
  w.sys.updateAvailable = 0;
  w.sys.lanText.set(kNoConnection);
  plat::ShellResult r = runShell(kLanInfoProgram);
  // Without the program the amplifier still runs: the state stays unknown.
  // Logged once per failure, not on every reading.
  static std::atomic<bool> failing{false};
  if (!plat::shellRan(r)) {
    if (!failing.exchange(true)) logError("%s cannot be started", kLanInfoProgram);
    return;
  }
  failing = false;
  ApplyLanInfo(w, r.output);
}

void LANInfoThread(Works& w) {
  w.proc.lanBusy = 1;
  ReadLANconnection(w);
  w.proc.lanReadTime = monotonicMs();
  w.proc.lanBusy = 0;
}
