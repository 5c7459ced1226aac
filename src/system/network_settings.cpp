#include "system/network_settings.h"

#include <cerrno>
#include <cstdio>

#include "core/works.h"
#include "platform/platform.h"
#include "settings/opt_set_file.h"

namespace {

// Option lines of interest are short; a longer line is cut when it is read.
constexpr size_t kLineMax = 127;
// A larger file is not an interfaces file: saving leaves it alone.
constexpr size_t kFileMax = 64 * 1024;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// An option line: its indentation, its key and its value (the rest of the
// line without the blanks around it and without its line end).
struct OptionLine {
  std::string indent;
  std::string key;
  std::string value;
  bool cr = false;  // the line ended with a carriage return
};

OptionLine splitOption(const std::string& line) {
  OptionLine o;
  size_t end = line.size();
  if (end > 0 && line[end - 1] == '\r') {
    o.cr = true;
    --end;
  }
  size_t i = 0;
  while (i < end && isBlank(line[i])) ++i;
  size_t k = i;
  while (k < end && !isBlank(line[k])) ++k;
  size_t v = k;
  while (v < end && isBlank(line[v])) ++v;
  size_t e = end;
  while (e > v && isBlank(line[e - 1])) --e;
  o.indent = line.substr(0, i);
  o.key = line.substr(i, k - i);
  o.value = line.substr(v, e - v);
  return o;
}

enum class Option { Address, Netmask, Gateway, NameServer, Other };

Option optionOf(const std::string& key) {
  if (key == "address") return Option::Address;
  if (key == "netmask") return Option::Netmask;
  if (key == "gateway") return Option::Gateway;
  if (key == "nameserver" || key == "dns-nameservers") return Option::NameServer;
  return Option::Other;
}

// The value's first word: "dns-nameservers" may list several servers, and
// the first one is the one edited here.
std::string firstWord(const std::string& value) {
  size_t i = 0;
  while (i < value.size() && !isBlank(value[i])) ++i;
  return value.substr(0, i);
}

// A text from a file as it may be shown in a log line.
std::string printable(const std::string& text) {
  std::string out;
  for (char c : text.substr(0, 40)) out += (c >= 0x20 && c < 0x7f) ? c : '?';
  if (text.size() > 40) out += "...";
  return out;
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
             printable(text).c_str());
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
  std::string ip, netmask, gateway, dns;
  errno = 0;
  bool opened = ForEachLine(kInterfacesPath, kLineMax, [&](const std::string& line) {
    OptionLine o = splitOption(line);
    switch (optionOf(o.key)) {
      case Option::Address:
        ip = o.value;
        trace("ip: %s\n", ip.c_str());
        break;
      case Option::Netmask:
        netmask = o.value;
        trace("NetMask: %s\n", netmask.c_str());
        break;
      case Option::Gateway:
        gateway = o.value;
        break;
      case Option::NameServer:
        dns = o.value;
        break;
      case Option::Other:
        break;
    }
  });
  if (!opened) {
    int err = errno;
    trace("Error opening network connection configuration file. CODE: %d\n", err);
    logError("can't open %s error %d", kInterfacesPath, err);
    return -1;
  }
  sys.IP.set(ip);
  sys.NetMask.set(netmask);
  sys.Gateway.set(gateway);
  sys.DNS.set(dns);
  sys.MAC.set("");

  auto convert = [](const std::string& value, AddrBytes& bytes) {
    if (value.empty())
      clearBytes(bytes);
    else
      SplitAddr(firstWord(value), bytes);
  };
  convert(ip, sys.IP_v);
  convert(netmask, sys.NetMask_v);
  convert(gateway, sys.Gateway_v);
  if (!gateway.empty()) trace("gateway: %s\n", gateway.c_str());
  sys.Gateway_none = gateway.empty() ? 1 : 0;
  convert(dns, sys.DNS_v);
  if (!dns.empty()) trace("DNS: %s\n", dns.c_str());
  sys.DNS_none = dns.empty() ? 1 : 0;
  trace("ReadLanParam DNS_none=%d Gateway_none=%d\n", sys.DNS_none.load(), sys.Gateway_none.load());
  return 0;
}

std::string RewriteInterfaces(const std::string& text, const SystemState& sys) {
  auto replacement = [&sys](const OptionLine& o) -> std::string {
    switch (optionOf(o.key)) {
      case Option::Address:
        return "address " + SplitAddrInv(sys.IP_v);
      case Option::Netmask:
        return "netmask " + SplitAddrInv(sys.NetMask_v);
      case Option::Gateway:
        return sys.Gateway_none != 0 ? "gateway " : "gateway " + SplitAddrInv(sys.Gateway_v);
      case Option::NameServer:
        return sys.DNS_none != 0 ? "dns-nameservers "
                                 : "dns-nameservers " + SplitAddrInv(sys.DNS_v);
      case Option::Other:
        break;
    }
    return std::string();
  };
  std::string out;
  out.reserve(text.size() + 64);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t next = nl == std::string::npos ? text.size() : nl + 1;
    OptionLine o =
        splitOption(text.substr(pos, (nl == std::string::npos ? text.size() : nl) - pos));
    std::string line = replacement(o);
    if (line.empty()) {
      out.append(text, pos, next - pos);
    } else {
      out += o.indent + line + (o.cr ? "\r\n" : "\n");
    }
    pos = next;
  }
  return out;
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
  if (!WriteOptSetFile(kInterfacesPath, RewriteInterfaces(text, w.sys))) return -1;
  plat::ShellResult restart = runShell(kInterfacesRestart);
  if (restart.status != 0) logError("network restart failed: status %d", restart.status);
  sleepMs(1000);
  if (w.proc.lanBusy == 0) w.services.StartThreadLANinfo(w);
  return 0;
}
