#include "system/interfaces_file.h"

#include "platform/platform.h"
#include "system/network_settings.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A line of the file: its indentation, its key and its value (the rest of
// the line without the blanks around it and without its line end).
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

int optionOf(const std::string& key) {
  if (key == "address") return kOptAddress;
  if (key == "netmask") return kOptNetmask;
  if (key == "gateway") return kOptGateway;
  if (key == "nameserver" || key == "dns-nameservers") return kOptNameServer;
  return -1;
}

// The first word of `value` and the words after it.
void splitFirstWord(const std::string& value, std::string& first, std::string& rest) {
  size_t i = 0;
  while (i < value.size() && !isBlank(value[i])) ++i;
  first = value.substr(0, i);
  while (i < value.size() && isBlank(value[i])) ++i;
  rest = value.substr(i);
}

// A number of 1 or 2 digits within 0..32.
int prefixNumber(const std::string& text) {
  if (text.empty() || text.size() > 2) return -1;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n <= 32 ? n : -1;
}

// Calls `line` with the index, start and end (without its line feed) of
// every line of `text`.
template <typename F>
void forEachLine(const std::string& text, F line) {
  size_t pos = 0;
  for (int index = 0; pos < text.size(); ++index) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string::npos ? text.size() : nl;
    line(index, pos, end);
    pos = end + 1;
  }
}

// The new first word of option `which` from the numbers of `sys`, given
// the value the line has now; empty when the line stays as it was.
std::string newFirstWord(int which, const OptionValue& v, const SystemState& sys) {
  const bool netmaskReadable = (sys.lanUnreadable & (1u << kOptNetmask)) == 0;
  switch (which) {
    case kOptAddress: {
      std::string first = SplitAddrInv(sys.IP_v);
      if (v.bits < 0) return first;
      // The prefix length follows the netmask the screen shows, when that is
      // one; otherwise it stays as the file had it.
      int bits = netmaskReadable ? PrefixOfMask(sys.NetMask_v) : -1;
      if (bits < 0) {
        logError("netmask %s is no prefix: the address keeps /%d",
                 SplitAddrInv(sys.NetMask_v).c_str(), v.bits);
        bits = v.bits;
      }
      return first + "/" + std::to_string(bits);
    }
    case kOptNetmask: {
      if (v.bits < 0) return SplitAddrInv(sys.NetMask_v);
      int bits = PrefixOfMask(sys.NetMask_v);
      if (bits < 0) {
        logError("netmask %s is no prefix: the netmask line stays as it was",
                 SplitAddrInv(sys.NetMask_v).c_str());
        return std::string();
      }
      return std::to_string(bits);
    }
    case kOptGateway:
      return SplitAddrInv(sys.Gateway_v);
    case kOptNameServer:
      return SplitAddrInv(sys.DNS_v);
    default:
      return std::string();
  }
}

// The rewritten line of option `which`, without its line end; empty when
// the line stays as it was.
std::string rewrittenLine(int which, const OptionLine& o, const SystemState& sys) {
  const char* key = which == kOptNameServer ? "dns-nameservers" : o.key.c_str();
  const bool isNone = which == kOptGateway      ? sys.Gateway_none != 0
                      : which == kOptNameServer ? sys.DNS_none != 0
                                                : false;
  if (o.value.empty() && isNone) return o.indent + key + " ";
  OptionValue v = ReadOptionValue(which, o.value);
  if (!v.readable && !(v.empty && (which == kOptGateway || which == kOptNameServer))) {
    logError("%s line kept as it was: its value cannot be read", o.key.c_str());
    return std::string();
  }
  if (isNone) return o.indent + key + " ";
  std::string first = newFirstWord(which, v, sys);
  if (first.empty()) return std::string();
  return o.indent + key + " " + first + (v.rest.empty() ? "" : " " + v.rest);
}

}  // namespace

InterfacesOptions FindInterfacesOptions(const std::string& text) {
  InterfacesOptions found;
  bool inet6 = false;
  forEachLine(text, [&](int index, size_t begin, size_t end) {
    OptionLine o = splitOption(text.substr(begin, end - begin));
    if (o.key == "iface") {
      // "iface <name> <family> <method>": the options that follow belong to
      // this family until the next stanza of an interface.
      std::string name, rest, family, method;
      splitFirstWord(o.value, name, rest);
      splitFirstWord(rest, family, method);
      inet6 = family == "inet6";
      return;
    }
    int which = optionOf(o.key);
    if (which < 0 || inet6) return;
    found.place[which].line = index;
    found.place[which].value = o.value;
  });
  return found;
}

OptionValue ReadOptionValue(int which, const std::string& value) {
  OptionValue v;
  std::string first;
  splitFirstWord(value, first, v.rest);
  v.empty = first.empty();
  if (v.empty) return v;
  std::string address = first;
  if (which == kOptAddress) {
    size_t slash = first.find('/');
    if (slash != std::string::npos) {
      address = first.substr(0, slash);
      v.bits = prefixNumber(first.substr(slash + 1));
      if (v.bits < 0) {
        logError("network address \"%s\" refused: a prefix length 0..32 expected",
                 first.substr(0, 40).c_str());
        return v;
      }
    }
  } else if (which == kOptNetmask && first.find('.') == std::string::npos) {
    // A netmask given as its number of bits.
    v.bits = prefixNumber(first);
    if (v.bits < 0) {
      logError("netmask \"%s\" refused: four numbers or a number of bits 0..32 expected",
               first.substr(0, 40).c_str());
      return v;
    }
    MaskOfPrefix(v.bits, v.bytes);
    v.readable = true;
    return v;
  }
  AddrBytes bytes{};
  v.readable = SplitAddr(address, bytes);
  for (size_t i = 0; i < 4; ++i) v.bytes[i] = bytes[i];
  return v;
}

int PrefixOfMask(const AddrBytes& mask) {
  uint32_t m = 0;
  for (const auto& b : mask) m = (m << 8) | b.load();
  int bits = 0;
  while (bits < 32 && (m & (0x80000000u >> bits)) != 0) ++bits;
  // Every bit after the ones must be zero.
  uint32_t ones = bits == 0 ? 0 : ~0u << (32 - bits);
  return m == ones ? bits : -1;
}

void MaskOfPrefix(int bits, uint8_t (&mask)[4]) {
  uint32_t m = bits <= 0 ? 0 : bits >= 32 ? ~0u : ~0u << (32 - bits);
  for (int i = 0; i < 4; ++i) mask[i] = static_cast<uint8_t>(m >> (24 - 8 * i));
}

std::string RewriteInterfaces(const std::string& text, const SystemState& sys) {
  InterfacesOptions options = FindInterfacesOptions(text);
  std::string out;
  out.reserve(text.size() + 64);
  forEachLine(text, [&](int index, size_t begin, size_t end) {
    const bool lineFeed = end < text.size();
    std::string line;
    for (int which = 0; which < kLanOptions; ++which) {
      if (options.place[which].line != index) continue;
      OptionLine o = splitOption(text.substr(begin, end - begin));
      line = rewrittenLine(which, o, sys);
      if (!line.empty()) line += o.cr ? "\r\n" : "\n";
    }
    if (line.empty())
      out.append(text, begin, end - begin + (lineFeed ? 1 : 0));
    else
      out += line;
  });
  return out;
}
