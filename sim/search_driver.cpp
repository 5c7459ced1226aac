/*
 * Runs the amplifier link against a board model over a local socket pair in place of the serial
 * line. The link's descriptor is swapped for one end and restored afterwards. Each turn lets the
 * link format one command, reads it from the other end, has the board answer it and hands the
 * framed answer to the link's decoder.
 */
#include "search_driver.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "amplink/crc8.h"
#include "amplink/linear.h"
#include "amplink/link_state.h"
#include "amplink/reply_decoder.h"
#include "core/works.h"

namespace sim {

namespace {

// One frame as the link wrote it, CRC digits included; empty when the line
// gave none.
std::string readFrame(int fd) {
  std::string frame;
  char c;
  // Stops at the first ';' or after 600 bytes. A closed line, or 600 bytes without ';', yields an
  // empty frame, which ends the run as a failure.
  while (frame.size() < 600 && read(fd, &c, 1) == 1) {
    frame += c;
    if (c == ';') return frame;
  }
  return {};
}

std::string framed(const std::string& text) {
  char crc[3];
  std::snprintf(crc, sizeof crc, "%02X",
                Sys_Crc8Calculation(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  return crc + text;
}

}  // namespace

bool RunLinkInProcess(Works& w, BoardModel& board, const std::function<bool()>& done,
                      int maxExchanges, LinkRunStats* stats) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return false;
  const int savedFd = w.link.linFD;
  w.link.linFD = sv[0];
  LinkRunStats local;
  LinkRunStats& s = stats != nullptr ? *stats : local;
  bool finished = false;
  for (int i = 0; i < maxExchanges && !finished; ++i) {
    int state = w.link.linearProcessStatus;
    // A state that waits for or decodes a reply, or a command that cannot be sent, restarts at the
    // status poll. This still uses up one of maxExchanges.
    if (state == kLinkWaitReply || state == kLinkDecode || !SendLinkCommand(w, state)) {
      w.link.linearProcessStatus = kLinkStatus;
      continue;
    }
    std::string frame = readFrame(sv[1]);
    if (frame.size() < 3) break;
    std::string command = frame.substr(2);
    std::string reply = framed(board.handle(command));
    ++s.exchanges;
    s.wireBytes += static_cast<int64_t>(frame.size() + reply.size());
    if (command.compare(0, 3, "MT1") == 0) ++s.tuneCommands;
    if (command == "ST;") ++s.statusPolls;
    DecodeCatCmd(w, reply.c_str() + 2, static_cast<int>(reply.size()));
    finished = done();
  }
  w.link.linFD = savedFd;
  close(sv[0]);
  close(sv[1]);
  return finished;
}

}  // namespace sim
