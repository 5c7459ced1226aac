/*
 * Tests reading, editing and saving the ifupdown interfaces file under /opt/set. SplitAddr and
 * SplitAddrInv convert between dotted text and four bytes, ModifyIP and ModifyLanAddress apply the
 * settings screen's keys, ReadLanParam fills w.sys with address text, bytes and the Gateway_none
 * and DNS_none flags, and SaveLanParam writes the values back through RewriteInterfaces. Each
 * LanParam test writes the file into the test root, reads it, edits bytes in w.sys and saves, then
 * compares the file text, the shell commands and the trace. Saving rewrites only the option lines
 * it owns and keeps every other line as it was.
 */
#include "system/network_settings.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/works.h"
#include "support/fresh_works.h"
#include "system/lan_address.h"

namespace {

using Bytes = std::array<int, 4>;

// Widens the bytes to int so gtest compares the four of them as one array and prints them as
// numbers.
Bytes bytesOf(const AddrBytes& b) { return {b[0], b[1], b[2], b[3]}; }

void setBytes(AddrBytes& b, Bytes v) {
  for (size_t i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v[i]);
}

// An ifupdown file as Debian writes it: the options indented under their
// stanza, two name servers, comments and other stanzas around.
const char* const kDebianStanza =
    "# interfaces(5) file used by ifup(8) and ifdown(8)\n"
    "auto lo\n"
    "iface lo inet loopback\n"
    "\n"
    "auto eth0\n"
    "iface eth0 inet static\n"
    "    address 192.168.1.100\n"
    "\tnetmask 255.255.255.0\n"
    "    gateway 192.168.1.1\n"
    "    dns-nameservers 8.8.8.8 8.8.4.4\n"
    "# address 10.9.9.9 stays a comment\n";

TEST(SplitAddr, TakesFourNumbersAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool ok;
    Bytes bytes;
  } cases[] = {
      {"192.168.1.10", true, {192, 168, 1, 10}},
      {"255.255.255.0", true, {255, 255, 255, 0}},
      {"0.0.0.0", true, {0, 0, 0, 0}},
      {"010.001.002.003", true, {10, 1, 2, 3}},
      {"1.2.3.4.5.6", false, {0, 0, 0, 0}},  // would write past four bytes
      {"300.1.1.1", false, {0, 0, 0, 0}},    // would wrap to 44
      {"1.2.3.256", false, {0, 0, 0, 0}},
      {"1.2.3", false, {0, 0, 0, 0}},
      {"1..2.3", false, {0, 0, 0, 0}},
      {"1.2.3.4.", false, {0, 0, 0, 0}},
      {"", false, {0, 0, 0, 0}},
      {"a.b.c.d", false, {0, 0, 0, 0}},
      {"-1.2.3.4", false, {0, 0, 0, 0}},
      {"1.2.3.4/24", false, {0, 0, 0, 0}},
      {"0001.2.3.4", false, {0, 0, 0, 0}},
  };
  testing_support::TestRoot root;
  for (const Case& c : cases) {
    AddrBytes b{};
    setBytes(b, {9, 9, 9, 9});
    size_t logged = root.platform().logLines().size();
    EXPECT_EQ(SplitAddr(c.text, b), c.ok) << c.text;
    EXPECT_EQ(bytesOf(b), c.bytes) << c.text;
    std::vector<std::string> log = root.platform().logLines();
    EXPECT_EQ(log.size(), logged + (c.ok ? 0 : 1)) << c.text;
    // The guard keeps back() off an empty log; an empty log then fails only on the count check
    // above.
    if (!c.ok && !log.empty()) {
      EXPECT_NE(log.back().find("refused"), std::string::npos) << c.text;
    }
  }
}

TEST(SplitAddr, InverseFormatsDottedDecimal) {
  AddrBytes b{};
  setBytes(b, {10, 0, 255, 7});
  EXPECT_EQ(SplitAddrInv(b), "10.0.255.7");
}

TEST(ModifyIP, KeysEditTheByteAndMoveTheCursorWithWrap) {
  struct Case {
    int key;
    int cursor;
    int before;  // the byte at the cursor
    int newCursor;
    int after;  // the byte at the (old) cursor
  } cases[] = {
      {1, 3, 10, 3, 9},                      // decrement
      {2, 3, 10, 3, 11},                     // increment
      {2, 0, 255, 0, 0},                     // 255 + 1 wraps to 0
      {1, 2, 0, 2, 255},                     // 0 - 1 wraps to 255
      {3, 0, 10, 3, 10},                     // left from 0 wraps to 3
      {3, 2, 10, 1, 10},                     // left
      {4, 3, 10, 0, 10},                     // right from 3 wraps to 0
      {4, 1, 10, 2, 10},                     // right
      {0, 1, 10, 1, 10},                     // other keys change nothing
      {5, 1, 10, 1, 10}, {2, 9, 10, 3, 11},  // a cursor out of range is taken as 3
  };
  for (const Case& c : cases) {
    AddrBytes b{};
    setBytes(b, {10, 10, 10, 10});
    // at mirrors the cursor rule, with a cursor outside 0..3 acting on byte 3, so the test knows
    // which byte the key should change and can check that the other three stayed 10.
    int at = c.cursor >= 0 && c.cursor <= 3 ? c.cursor : 3;
    b[static_cast<size_t>(at)] = static_cast<uint8_t>(c.before);
    EXPECT_EQ(ModifyIP(c.key, c.cursor, b), c.newCursor) << c.key << " " << c.cursor;
    EXPECT_EQ(b[static_cast<size_t>(at)], c.after) << c.key << " " << c.cursor;
    for (size_t i = 0; i < 4; ++i) {
      if (i != static_cast<size_t>(at)) {
        EXPECT_EQ(b[i], 10) << c.key << " " << c.cursor;
      }
    }
  }
  // The cursor at start-up points at the last byte.
  auto w = testing_support::freshRecord();
  EXPECT_EQ(w->sys.CntIP, 3);
  EXPECT_EQ(w->sys.CntDNS, 3);
}

class LanParam : public ::testing::Test, public testing_support::FreshWorks {
 protected:
  std::vector<std::string> commands() { return root.platform().commands(); }
};

// What was read, as "ip mask gw <bytes> <none> dns <bytes> <none>".
std::string readValues(const SystemState& s) {
  return SplitAddrInv(s.IP_v) + " " + SplitAddrInv(s.NetMask_v) + " gw " +
         SplitAddrInv(s.Gateway_v) + " " + std::to_string(s.Gateway_none) + " dns " +
         SplitAddrInv(s.DNS_v) + " " + std::to_string(s.DNS_none);
}

// Every file, even binary garbage, reads with result 0. A value that SplitAddr refuses keeps its
// text in IP but leaves zero bytes, as in the out-of-range and too-many-parts cases. A missing or
// empty gateway or name server sets its none flag to 1.
TEST_F(LanParam, ReadsTheFileInItsForms) {
  struct Case {
    const char* name;
    std::string file;
    const char* ip;      // the address text
    const char* values;  // readValues
  } cases[] = {
      {"indented Debian stanza", kDebianStanza, "192.168.1.100",
       "192.168.1.100 255.255.255.0 gw 192.168.1.1 0 dns 8.8.8.8 0"},
      {"no gateway, no name server", "address 10.0.0.2\nnetmask 255.0.0.0\n", "10.0.0.2",
       "10.0.0.2 255.0.0.0 gw 0.0.0.0 1 dns 0.0.0.0 1"},
      {"empty gateway, nameserver form", "address 10.0.0.2\ngateway \nnameserver 1.1.1.1\n",
       "10.0.0.2", "10.0.0.2 0.0.0.0 gw 0.0.0.0 1 dns 1.1.1.1 0"},
      {"last line without line feed", "netmask 255.255.0.0\naddress 10.0.0.25", "10.0.0.25",
       "10.0.0.25 255.255.0.0 gw 0.0.0.0 1 dns 0.0.0.0 1"},
      {"carriage returns, tabs, trailing blanks", "address 10.1.2.3 \r\ngateway\t10.1.2.254\r\n",
       "10.1.2.3", "10.1.2.3 0.0.0.0 gw 10.1.2.254 0 dns 0.0.0.0 1"},
      {"address out of range", "address 300.1.1.1\n", "300.1.1.1",
       "0.0.0.0 0.0.0.0 gw 0.0.0.0 1 dns 0.0.0.0 1"},
      {"too many parts", "address 1.2.3.4.5.6\n", "1.2.3.4.5.6",
       "0.0.0.0 0.0.0.0 gw 0.0.0.0 1 dns 0.0.0.0 1"},
      {"the option after 60 lines", std::string(60, '\n') + "address 10.0.0.60\n", "10.0.0.60",
       "10.0.0.60 0.0.0.0 gw 0.0.0.0 1 dns 0.0.0.0 1"},
      {"over-long line", "address 10.0.0.1" + std::string(500, '9') + "\nnetmask 255.0.0.0\n",
       "10.0.0.199999999999999999999999", "0.0.0.0 255.0.0.0 gw 0.0.0.0 1 dns 0.0.0.0 1"},
      {"binary garbage", std::string("\x01\xff\0address\0 1.2.3.4\n\xfe\xfe", 20), "",
       "0.0.0.0 0.0.0.0 gw 0.0.0.0 1 dns 0.0.0.0 1"},
  };
  // In the over-long case, the address text keeps only a bounded prefix whose bytes are refused,
  // yet the netmask line after it is still read; the binary case uses the length constructor so
  // its embedded NUL bytes reach the file.
  for (const Case& c : cases) {
    root.write("/opt/set/interfaces", c.file);
    ASSERT_EQ(ReadLanParam(w.sys), 0) << c.name;
    EXPECT_EQ(w.sys.IP.get(), c.ip) << c.name;
    EXPECT_EQ(readValues(w.sys), c.values) << c.name;
  }
  // These traces come from the indented stanza: the DNS trace lists both servers as written, while
  // DNS_v holds only the first.
  EXPECT_TRUE(traced("ip: 192.168.1.100\n"));
  EXPECT_TRUE(traced("NetMask: 255.255.255.0\n"));
  EXPECT_TRUE(traced("gateway: 192.168.1.1\n"));
  EXPECT_TRUE(traced("DNS: 8.8.8.8 8.8.4.4\n"));
  EXPECT_TRUE(traced("ReadLanParam DNS_none=1 Gateway_none=1\n"));
}

TEST_F(LanParam, MissingFileLeavesTheValuesEmpty) {
  // Code 2 is the errno for a missing file; the address text and bytes keep their empty start-up
  // values.
  EXPECT_EQ(ReadLanParam(w.sys), -1);
  EXPECT_TRUE(traced("Error opening network connection configuration file. CODE: 2\n"));
  EXPECT_EQ(w.sys.IP.get(), "");
  EXPECT_EQ(bytesOf(w.sys.IP_v), (Bytes{0, 0, 0, 0}));
}

TEST_F(LanParam, SavingRewritesTheOptionLinesKeepingEverythingElse) {
  root.write("/opt/set/interfaces", kDebianStanza);
  ASSERT_EQ(ReadLanParam(w.sys), 0);
  // The settings screen: 192.168.1.100 becomes 192.168.1.101.
  w.sys.CntIP = ModifyIP(2, w.sys.CntIP, w.sys.IP_v);
  ASSERT_EQ(SaveLanParam(w), 0);
  EXPECT_EQ(root.read("/opt/set/interfaces"),
            "# interfaces(5) file used by ifup(8) and ifdown(8)\n"
            "auto lo\n"
            "iface lo inet loopback\n"
            "\n"
            "auto eth0\n"
            "iface eth0 inet static\n"
            "    address 192.168.1.101\n"
            "\tnetmask 255.255.255.0\n"
            "    gateway 192.168.1.1\n"
            "    dns-nameservers 8.8.8.8 8.8.4.4\n"
            "# address 10.9.9.9 stays a comment\n");
  EXPECT_FALSE(root.exists("/opt/set/interfaces.tmp"));
  EXPECT_TRUE(traced("--->new ip: 192.168.1.101 \n"));
  // The file is replaced and the interfaces restart while the partition is
  // writable; then it is read-only again.
  EXPECT_EQ(commands(),
            (std::vector<std::string>{"mount -o remount defaults,rw /opt/set", kInterfacesRestart,
                                      "mount -v -n -o remount -r /opt/set"}));
}

// The four address values are set once before the loop; each case varies only the none flags, and
// RewriteInterfaces works on the text alone. A file without a gateway line gets none added. A
// rewritten last line gains a line feed, while an untouched one stays without it.
TEST_F(LanParam, RewriteCases) {
  struct Case {
    const char* name;
    std::string file;
    int gatewayNone;
    int dnsNone;
    std::string expected;
  } cases[] = {
      {"no gateway line: none written", "address 1.1.1.1\nnetmask 1.1.1.1\n", 1, 1,
       "address 10.0.0.2\nnetmask 255.255.255.0\n"},
      {"gateway none keeps an empty gateway line", "gateway 1.1.1.1\n", 1, 0, "gateway \n"},
      {"nameserver becomes dns-nameservers", "  nameserver 1.1.1.1\n", 0, 0,
       "  dns-nameservers 9.9.9.9\n"},
      {"dns none", "dns-nameservers 1.1.1.1\n", 0, 1, "dns-nameservers \n"},
      {"carriage return kept", "address 1.1.1.1\r\nauto eth0\r\n", 0, 0,
       "address 10.0.0.2\r\nauto eth0\r\n"},
      {"last line without line feed", "auto eth0\n  address 1.1.1.1", 0, 0,
       "auto eth0\n  address 10.0.0.2\n"},
      {"other lines kept as they were", "iface eth0 inet static\nno-newline-here", 0, 0,
       "iface eth0 inet static\nno-newline-here"},
      {"a key must be the whole word", "addresses 1.1.1.1\ngateways\n", 0, 0,
       "addresses 1.1.1.1\ngateways\n"},
  };
  setBytes(w.sys.IP_v, {10, 0, 0, 2});
  setBytes(w.sys.NetMask_v, {255, 255, 255, 0});
  setBytes(w.sys.Gateway_v, {10, 0, 0, 1});
  setBytes(w.sys.DNS_v, {9, 9, 9, 9});
  for (const Case& c : cases) {
    w.sys.Gateway_none = static_cast<uint8_t>(c.gatewayNone);
    w.sys.DNS_none = static_cast<uint8_t>(c.dnsNone);
    EXPECT_EQ(RewriteInterfaces(c.file, w.sys), c.expected) << c.name;
  }
}

// The forms ifupdown takes, read, edited on the settings screen and saved:
// what the screen shows of each address (IP, netmask, gateway, name server)
// and the file afterwards.
TEST_F(LanParam, FormsAreReadEditedAndSavedInTheirOwnForm) {
  struct Edit {
    int which;
    int key;  // 1 down, 2 up, 3 left, 4 right
  };
  struct Case {
    const char* name;
    std::string file;
    const char* shown;
    std::vector<Edit> edits;
    std::string saved;
  } cases[] = {
      {"prefix length and two name servers: the first server raised",
       "iface eth0 inet static\n    address 192.168.1.100/24\n    gateway 192.168.1.1\n"
       "    dns-nameservers 192.168.1.1 8.8.8.8\n",
       "192.168.1.100 255.255.255.0 192.168.1.1 192.168.1.1",
       {{kLanDNS, 2}},
       "iface eth0 inet static\n    address 192.168.1.100/24\n    gateway 192.168.1.1\n"
       "    dns-nameservers 192.168.1.2 8.8.8.8\n"},
      {"the prefix follows the netmask entry",
       "address 10.0.0.5/24\n",
       "10.0.0.5 255.255.255.0 0.0.0.0 0.0.0.0",
       {{kLanNetMask, 3}, {kLanNetMask, 1}},
       "address 10.0.0.5/23\n"},
      {"a netmask line beside the prefix: both follow",
       "address 10.0.0.5/16\nnetmask 255.255.0.0\n",
       "10.0.0.5 255.255.0.0 0.0.0.0 0.0.0.0",
       {{kLanNetMask, 3}, {kLanNetMask, 1}},
       "address 10.0.0.5/24\nnetmask 255.255.255.0\n"},
      {"a netmask as its number of bits",
       "address 10.0.0.5\nnetmask 24\n",
       "10.0.0.5 255.255.255.0 0.0.0.0 0.0.0.0",
       {{kLanNetMask, 3}, {kLanNetMask, 1}, {kLanIP, 2}},
       "address 10.0.0.6\nnetmask 23\n"},
      {"a netmask that is no prefix: the prefix stays",
       "address 10.0.0.5/24\n",
       "10.0.0.5 255.255.255.0 0.0.0.0 0.0.0.0",
       {{kLanNetMask, 2}, {kLanIP, 1}},
       "address 10.0.0.4/24\n"},
      {"an address out of range stays as it was",
       "address 300.1.1.1\ndns-nameservers 1.1.1.1\n",
       "unreadable 0.0.0.0 0.0.0.0 1.1.1.1",
       {{kLanIP, 2}, {kLanDNS, 2}},
       "address 300.1.1.1\ndns-nameservers 1.1.1.2\n"},
      {"a prefix length out of range",
       "  address 10.0.0.1/33 \r\n",
       "unreadable 0.0.0.0 0.0.0.0 0.0.0.0",
       {{kLanIP, 2}},
       "  address 10.0.0.1/33 \r\n"},
      {"a prefix written as a mask",
       "address 10.0.0.1/255.255.255.0\n",
       "unreadable 0.0.0.0 0.0.0.0 0.0.0.0",
       {{kLanIP, 2}},
       "address 10.0.0.1/255.255.255.0\n"},
      {"a netmask of 40 bits",
       "address 10.0.0.1\nnetmask 40\n",
       "10.0.0.1 unreadable 0.0.0.0 0.0.0.0",
       {{kLanNetMask, 2}, {kLanIP, 2}},
       "address 10.0.0.2\nnetmask 40\n"},
      {"an address line without its address",
       "address \ngateway 10.0.0.1\n",
       "unreadable 0.0.0.0 10.0.0.1 0.0.0.0",
       {{kLanIP, 2}, {kLanGateway, 1}},
       "address \ngateway 10.0.0.0\n"},
      {"an IPv6 name server first",
       "dns-nameservers 2001:4860::8888 8.8.8.8\n",
       "0.0.0.0 0.0.0.0 0.0.0.0 unreadable",
       {{kLanDNS, 2}},
       "dns-nameservers 2001:4860::8888 8.8.8.8\n"},
      {"the IPv6 stanza is not ours",
       "iface eth0 inet static\n  address 10.0.0.5\n  netmask 255.255.255.0\n"
       "iface eth0 inet6 static\n  address 2001:db8::5/64\n  gateway 2001:db8::1\n"
       "  dns-nameservers 2001:db8::53\n",
       "10.0.0.5 255.255.255.0 0.0.0.0 0.0.0.0",
       {{kLanIP, 2}},
       "iface eth0 inet static\n  address 10.0.0.6\n  netmask 255.255.255.0\n"
       "iface eth0 inet6 static\n  address 2001:db8::5/64\n  gateway 2001:db8::1\n"
       "  dns-nameservers 2001:db8::53\n"},
      {"two interfaces: the last one is shown and saved",
       "iface eth0 inet static\n  address 10.0.0.5\niface eth1 inet static\n  address 10.1.0.5\n",
       "10.1.0.5 0.0.0.0 0.0.0.0 0.0.0.0",
       {{kLanIP, 2}},
       "iface eth0 inet static\n  address 10.0.0.5\niface eth1 inet static\n  address 10.1.0.6\n"},
  };
  // Walks the indices from kLanIP to kLanDNS in order through ReadLanAddress and prints unreadable
  // for a value that could not be parsed.
  auto shown = [this] {
    std::string out;
    for (int i = kLanIP; i <= kLanDNS; ++i) {
      LanAddress a = ReadLanAddress(w.sys, i);
      out += (i == kLanIP ? "" : " ") +
             (a.readable ? strprintf("%d.%d.%d.%d", a.bytes[0], a.bytes[1], a.bytes[2], a.bytes[3])
                         : std::string("unreadable"));
    }
    return out;
  };
  for (const Case& c : cases) {
    root.write("/opt/set/interfaces", c.file);
    ASSERT_EQ(ReadLanParam(w.sys), 0) << c.name;
    EXPECT_EQ(shown(), c.shown) << c.name;
    // All four cursors are set to 3 so each edit list starts on the last byte.
    w.sys.CntIP = w.sys.CntNetMask = w.sys.CntGateway = w.sys.CntDNS = 3;
    for (const Edit& e : c.edits) ModifyLanAddress(w.sys, e.which, e.key);
    ASSERT_EQ(SaveLanParam(w), 0) << c.name;
    EXPECT_EQ(root.read("/opt/set/interfaces"), c.saved) << c.name;
  }
  EXPECT_TRUE(logged("error: netmask 255.255.255.1 is no prefix: the address keeps /24", true));
  EXPECT_TRUE(logged("error: address line kept as it was: its value cannot be read", true));
}

TEST_F(LanParam, LongAndManyLinesAreAllKept) {
  std::string file;
  for (int i = 0; i < 80; ++i) file += "# line " + std::to_string(i) + "\n";
  file += "pre-up " + std::string(300, 'x') + "\n";
  file += "address 1.1.1.1\n";
  root.write("/opt/set/interfaces", file);
  ASSERT_EQ(ReadLanParam(w.sys), 0);
  // The address bytes are replaced after the read, so only the one address line may differ in the
  // saved file; the 80 comment lines and the 300-character line must survive unchanged.
  setBytes(w.sys.IP_v, {10, 0, 0, 2});
  ASSERT_EQ(SaveLanParam(w), 0);
  std::string expected = file;
  expected.replace(expected.find("address 1.1.1.1"), 15, "address 10.0.0.2");
  EXPECT_EQ(root.read("/opt/set/interfaces"), expected);
}

// Counts calls through the StartThreadLANinfo hook, so the test sees whether a save asked for a
// new network reading.
int lanInfoStarts = 0;
void countLanInfoStart(Works&) { ++lanInfoStarts; }

TEST_F(LanParam, FreshNetworkReadingUnlessOneIsRunning) {
  w.services.StartThreadLANinfo = countLanInfoStart;
  root.write("/opt/set/interfaces", "address 1.1.1.1\n");
  lanInfoStarts = 0;
  ASSERT_EQ(SaveLanParam(w), 0);
  EXPECT_EQ(lanInfoStarts, 1);
  // With lanBusy set, a reading is already running, so the save must not start another.
  w.proc.lanBusy = 1;
  ASSERT_EQ(SaveLanParam(w), 0);
  EXPECT_EQ(lanInfoStarts, 1);
}

TEST_F(LanParam, FileThatCannotBeReadOrWrittenIsLeftAlone) {
  // Missing: nothing written, no restart.
  EXPECT_EQ(SaveLanParam(w), -1);
  EXPECT_FALSE(root.exists("/opt/set/interfaces"));
  EXPECT_TRUE(traced("Error opening network connection configuration file. CODE: 2\n"));
  EXPECT_TRUE(commands().empty());

  // Too large to be an interfaces file.
  const std::string huge(100 * 1024, '#');
  root.write("/opt/set/interfaces", huge);
  EXPECT_EQ(SaveLanParam(w), -1);
  EXPECT_EQ(root.read("/opt/set/interfaces"), huge);
  EXPECT_TRUE(commands().empty());

  // The partition stays read-only.
  root.write("/opt/set/interfaces", "address 1.1.1.1\n");
  // Exit 32 from the writable remount makes the save give up: the file stays, and neither the
  // interface restart nor the read-only remount follows.
  root.platform().answer("mount -o remount defaults,rw", [](const std::string&) {
    return plat::ShellResult{32, ""};
  });
  EXPECT_EQ(SaveLanParam(w), -1);
  EXPECT_EQ(root.read("/opt/set/interfaces"), "address 1.1.1.1\n");
  EXPECT_EQ(commands(), std::vector<std::string>{"mount -o remount defaults,rw /opt/set"});
}

}  // namespace
