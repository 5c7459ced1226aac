// The platform of the amplifier's own board: real paths, the real shell,
// syslog, the real clock and libusb.
#pragma once

#include "platform/platform.h"

namespace plat {

class RealPlatform : public Platform {
 public:
  RealPlatform();
  ~RealPlatform() override;
  std::string path(const std::string& p) const override { return p; }
  ShellResult shell(const std::string& command) override;
  void log(LogLevel level, const std::string& message) override;
  void trace(const std::string& text) override;
  void sleepMs(int64_t ms) override;
  int setRealtime(pthread_t thread, int priority) override;
  bool usbDevices(std::vector<UsbDevice>& out) override;
};

// Runs a command through /bin/sh and collects its standard output; shared by
// the real platform and by the bench when it passes a command through.
ShellResult runThroughShell(const std::string& command);

}  // namespace plat
