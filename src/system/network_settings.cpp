#include "system/network_settings.h"

#include <cerrno>
#include <cstdio>

#include "core/works.h"
#include "platform/platform.h"
#include "settings/opt_set_file.h"

namespace {

// A larger file is not an interfaces file: saving leaves it alone.
constexpr size_t kFileMax = 64 * 1024;

// A text from a file as it may be shown in a log line.
std::string shortText(const std::string& text) {
  return text.size() > 40 ? text.substr(0, 40) + "..." : text;
}

void clearBytes(AddrBytes& bytes) {
  for (auto& b : bytes) b = 0;
}

// Reads the whole file at `path` (an actual path) into `text`; false with
// `err` set when it cannot be read or is too large.
bool readWhole(const std::string& path, std::string& text, int& err) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    err = errno;
    return false;
  }
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() <= kFileMax)
    text.append(buf, n);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    err = EIO;
    return false;
  }
  if (text.size() > kFileMax) {
    err = EFBIG;
    return false;
  }
  return true;
}

// The numbers of option `which`: what the settings screen edits.
AddrBytes& numbersOf(SystemState& sys, int which) {
  switch (which) {
    case kOptAddress:
      return sys.IP_v;
    case kOptNetmask:
      return sys.NetMask_v;
    case kOptGateway:
      return sys.Gateway_v;
    default:
      return sys.DNS_v;
  }
}

}  // namespace

bool SplitAddr(const std::string& text, AddrBytes& bytes) {
  uint8_t parts[4] = {};
  size_t count = 0;
  bool ok = true;
  size_t pos = 0;
  while (ok) {
    size_t dot = text.find('.', pos);
    std::string part = text.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
    bool digits = !part.empty() && part.size() <= 3;
    for (char c : part) digits = digits && c >= '0' && c <= '9';
    int value = digits ? std::stoi(part) : -1;
    if (count == 4 || value < 0 || value > 255) {
      ok = false;
    } else {
      parts[count++] = static_cast<uint8_t>(value);
    }
    if (dot == std::string::npos) break;
    pos = dot + 1;
  }
  if (!ok || count != 4) {
    logError("network address \"%s\" refused: four numbers 0..255 expected",
             shortText(text).c_str());
    clearBytes(bytes);
    return false;
  }
  for (size_t i = 0; i < 4; ++i) bytes[i] = parts[i];
  return true;
}

std::string SplitAddrInv(const AddrBytes& bytes) {
  return strprintf("%i.%i.%i.%i", bytes[0].load(), bytes[1].load(), bytes[2].load(),
                   bytes[3].load());
}

int ModifyIP(int key, int cursor, AddrBytes& bytes) {
  if (cursor < 0 || cursor > 3) cursor = 3;
  auto& b = bytes[static_cast<size_t>(cursor)];
  switch (key) {
    case 1:
      b = static_cast<uint8_t>(b - 1);
      break;
    case 2:
      b = static_cast<uint8_t>(b + 1);
      break;
    case 3:
      cursor = cursor == 0 ? 3 : cursor - 1;
      break;
    case 4:
      cursor = cursor == 3 ? 0 : cursor + 1;
      break;
    default:
      break;
  }
  return cursor;
}

int ReadLanParam(SystemState& sys) {
  sys.DNS.set("");
  sys.Gateway.set("");
  std::string text;
  FileRead got = ReadSettingsFile(kInterfacesPath, text);
  if (got != FileRead::Read) {
    int err = got == FileRead::Missing ? ENOENT : EIO;
    trace("Error opening network connection configuration file. CODE: %d\n", err);
    logError("can't open %s error %d", kInterfacesPath, err);
    return -1;
  }
  InterfacesOptions options = FindInterfacesOptions(text);
  // The texts are the values as the file has them.
  SharedText<32>* texts[kLanOptions] = {&sys.IP, &sys.NetMask, &sys.Gateway, &sys.DNS};
  for (int i = 0; i < kLanOptions; ++i) texts[i]->set(options.place[i].value);
  sys.MAC.set("");
  const std::string& ip = options.place[kOptAddress].value;
  const std::string& netmask = options.place[kOptNetmask].value;
  const std::string& gateway = options.place[kOptGateway].value;
  const std::string& dns = options.place[kOptNameServer].value;
  if (options.place[kOptAddress].line >= 0) trace("ip: %s\n", ip.c_str());
  if (options.place[kOptNetmask].line >= 0) trace("NetMask: %s\n", netmask.c_str());

  // A value that cannot be read is shown so, not edited, and its line is
  // kept as it was when the file is saved.
  uint8_t unreadable = 0;
  int addressBits = -1;
  for (int i = 0; i < kLanOptions; ++i) {
    AddrBytes& numbers = numbersOf(sys, i);
    clearBytes(numbers);
    if (options.place[i].line < 0) continue;
    OptionValue v = ReadOptionValue(i, options.place[i].value);
    const bool mayBeEmpty = i == kOptGateway || i == kOptNameServer;
    if (!v.readable && !(v.empty && mayBeEmpty)) {
      unreadable |= static_cast<uint8_t>(1u << i);
      continue;
    }
    for (size_t b = 0; b < 4; ++b) numbers[b] = v.bytes[b];
    if (i == kOptAddress) addressBits = v.bits;
  }
  // An address with its prefix length and no netmask line: the netmask is
  // the prefix's, and editing it changes the prefix.
  if (addressBits >= 0 && options.place[kOptNetmask].line < 0) {
    uint8_t mask[4];
    MaskOfPrefix(addressBits, mask);
    for (size_t b = 0; b < 4; ++b) sys.NetMask_v[b] = mask[b];
    sys.NetMask.set(SplitAddrInv(sys.NetMask_v));
  }
  sys.lanUnreadable = unreadable;

  if (!gateway.empty()) trace("gateway: %s\n", gateway.c_str());
  sys.Gateway_none = gateway.empty() ? 1 : 0;
  if (!dns.empty()) trace("DNS: %s\n", dns.c_str());
  sys.DNS_none = dns.empty() ? 1 : 0;
  trace("ReadLanParam DNS_none=%d Gateway_none=%d\n", sys.DNS_none.load(), sys.Gateway_none.load());
  return 0;
}

int SaveLanParam(Works& w) {
  std::string text;
  int err = 0;
  if (!readWhole(mapPath(kInterfacesPath), text, err)) {
    trace("Error opening network connection configuration file. CODE: %d\n", err);
    logError("can't read %s error %d: left as it was", kInterfacesPath, err);
    return -1;
  }
  trace("--->new ip: %s \n", SplitAddrInv(w.sys.IP_v).c_str());
  // The interfaces restart while the partition is still writable, as the
  // installation expects; only once the file is written.
  bool written = WriteOptSetFileThen(kInterfacesPath, RewriteInterfaces(text, w.sys), [&w] {
    plat::ShellResult restart = runShell(kInterfacesRestart);
    if (restart.status != 0) logError("network restart failed: status %d", restart.status);
    sleepMs(1000);
    if (w.proc.lanBusy == 0) w.services.StartThreadLANinfo(w);
  });
  return written ? 0 : -1;
}
