/*
 * Decides whether remote operation can start, using shell pipelines over lsusb and the platform's
 * USB device list. Find_Remote_Settings checks in a fixed order (the transceiver's vendor and
 * product pair, then VerifyCAT, then VerifyAudioRIX) and returns the code of the first check that
 * fails.
 */
#include "links/remote_probe.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/works.h"
#include "links/cat_search.h"
#include "platform/platform.h"

namespace {

// Lines a shell pipeline printed, or -1 when it could not run.
int pipelineLines(const std::string& command, std::vector<std::string>* lines) {
  plat::ShellResult r = runShell(command);
  if (r.status < 0) {
    trace("Error opening pipe.\n");
    return -1;
  }
  std::istringstream in(r.output);
  std::string line;
  int n = 0;
  // Every printed line is counted, even when `lines` is null and nothing is kept.
  while (std::getline(in, line)) {
    if (lines != nullptr) lines->push_back(line);
    ++n;
  }
  return n;
}

}  // namespace

int VerifyAudioRIX(Works&) {
  plat::ShellResult r = runShell("lsusb|grep 0d8c:01af |wc -l");
  if (r.status < 0) {
    trace("Error opening pipe.\n");
    return 0;
  }
  // atoi of the count that wc printed; output without digits reads as 0, which means no audio
  // device.
  return std::atoi(r.output.c_str());
}

int Get_AudioRIX(Works&) {
  std::vector<std::string> lines;
  int n = pipelineLines("lsusb | grep 0d8c", &lines);
  if (n < 0) return 0;
  for (const std::string& l : lines) trace("----------------- %s\n", l.c_str());
  return n;
}

int Find_Remote_Settings(Works& w) {
  std::vector<plat::UsbDevice> devices;
  if (!plat::current().usbDevices(devices)) return 1;
  bool found = false;
  for (const plat::UsbDevice& d : devices)
    if (d.vendor == kRixUsbVendor && d.product == kRixUsbProduct) found = true;
  // One matching device is enough, and a duplicate changes nothing.
  if (!found) return 1;
  if (VerifyCAT(w) != 0) {
    trace("---CAT: Unable to open device %s\n", w.setup->CatPort);
    return 2;
  }
  if (VerifyAudioRIX(w) == 0) return 3;
  return 0;
}
