// The client's frames on the wire, each way: what the amplifier's reader
// takes, and the cutting of its stream into frames.
#include "frame_codec.h"

#include <gtest/gtest.h>

#include "cat_bridge.h"
#include "commands.h"
#include "handshake.h"
#include "session.h"
#include "sp_assembly.h"

namespace remote_client {
namespace {

// The four key bytes follow the two header bytes, so "pass" makes 2 + 4 + 4 = 10 bytes, and each
// payload byte is the text's byte XORed with key byte i. A 126-byte text gives the empty string.
TEST(ClientFrames, EncodedAsTheAmplifierReadsThem) {
  const uint8_t key[4] = {0x12, 0x34, 0x56, 0x78};
  const std::string login = EncodeText("pass", key);
  ASSERT_EQ(login.size(), 10u);
  EXPECT_EQ(uint8_t(login[0]), 0x81);
  EXPECT_EQ(login[1], 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(uint8_t(login[6 + i]), uint8_t("pass"[i] ^ key[i]));
  EXPECT_EQ(EncodeText(std::string(126, 'x'), key), "");

  // Short frames count tag plus data in the second byte, so 2 + 7 = 9. With 123 data bytes the
  // frame is 127 bytes in all, and 124 data bytes are refused. The long form adds a big-endian
  // length, 0x03c2 = 962 = 2 + 960, so 960 bytes make 966.
  EXPECT_EQ(EncodeShort("ST", "ZARNAN2"), std::string("\x82\x09STZARNAN2"));
  EXPECT_EQ(EncodeShort("CA", std::string(123, 'x')).size(), 127u);
  EXPECT_EQ(EncodeShort("CA", std::string(124, 'x')), "");
  const std::string so = EncodeLong("SO", std::string(960, 'a'));
  ASSERT_EQ(so.size(), 966u);
  EXPECT_EQ(so.substr(0, 6), std::string("\x82\x7e\x03\xc2SO"));
  EXPECT_EQ(EncodeLong("SO", std::string(1019, 'a')), "");

  // "CF": two unused bytes, then five big-endian numbers.
  const std::string cf = EncodeAudioConfig({32000, 1, 20000, 5000, 10});
  // Two unused bytes plus five four-byte numbers make 22. In it, 32000 shows as 00 00 7d 00 and 1
  // shows as 00 00 00 01.
  ASSERT_EQ(cf.size(), 22u);
  EXPECT_EQ(cf.substr(0, 10), std::string("\0\0\0\0\x7d\x00\0\0\0\x01", 10));
  AudioConfig echo;
  // The echo is the first 18 bytes, which hold four numbers, so the fourth, 5000, lands in
  // playbackUs. All 22 bytes are refused as an echo.
  ASSERT_TRUE(DecodeAudioConfigEcho(cf.substr(0, 18), echo));
  EXPECT_EQ(echo.encBitrate, 32000);
  EXPECT_EQ(echo.playbackUs, 5000);
  EXPECT_FALSE(DecodeAudioConfigEcho(cf, echo));
}

TEST(ClientFrames, DecoderCutsTheStreamAnywhere) {
  std::string spectrum(520, '\0');
  // Three frames: HB with length 4 (tag plus two bytes), SP in the long form with length 0x020a =
  // 522 (tag plus 520), and CA with length 5 carrying "FA;".
  const std::string stream = std::string("\x82\x04HB\x01\x02", 6) +
                             std::string("\x82\x7e\x02\x0aSP", 6) + spectrum +
                             std::string("\x82\x05", 2) + "CAFA;";
  // Byte by byte and all at once give the same frames.
  for (size_t step : {size_t{1}, stream.size()}) {
    FrameDecoder d;
    std::vector<Frame> got;
    std::string why;
    // Each feed passes at most step bytes, and the inner loop drains every frame that next reports
    // before the next feed.
    for (size_t at = 0; at < stream.size(); at += step) {
      d.feed(stream.data() + at, std::min(step, stream.size() - at));
      Frame f;
      while (d.next(f, why) == FrameDecoder::Result::kFrame) got.push_back(f);
    }
    ASSERT_EQ(got.size(), 3u) << step;
    EXPECT_EQ(got[0].tag, "HB");
    EXPECT_EQ(got[0].data, std::string("\x01\x02"));
    EXPECT_EQ(got[1].tag, "SP");
    EXPECT_EQ(got[1].data.size(), 520u);
    EXPECT_EQ(got[2].data, "FA;");
  }
  // What the amplifier never sends ends the reading.
  for (const std::string& bad : {std::string("\x81\x02", 2) + "ab", std::string("\x82\x7f"),
                                 std::string("\x82\x01x"), std::string("\x82\xfe\x00")}) {
    // The inputs are a first byte of 0x81, a 0x7f length byte, a length of 1 too short for a tag,
    // and a second byte with its top bit set.
    FrameDecoder d;
    d.feed(bad.data(), bad.size());
    Frame f;
    std::string why;
    EXPECT_EQ(d.next(f, why), FrameDecoder::Result::kBad) << bad;
    EXPECT_FALSE(why.empty());
  }
}

TEST(ClientFrames, SpectrumComesTogetherFromItsChunks) {
  // Eight header bytes, the total size and then this chunk's offset, both big-endian, followed by
  // 512 bytes of fill.
  auto chunk = [](uint32_t total, uint32_t offset, char fill) {
    std::string d(8, '\0');
    for (int i = 0; i < 4; ++i) {
      d[i] = char(total >> (24 - 8 * i));
      d[4 + i] = char(offset >> (24 - 8 * i));
    }
    return d + std::string(512, fill);
  };
  SpectrumChunks c;
  std::vector<uint8_t> s;
  std::string why;
  EXPECT_EQ(c.add(chunk(854, 0, 1), s, why), SpectrumChunks::Result::kPartial);
  // At offset 512 only 342 of the chunk's 512 bytes fit under the total of 854, and s ends exactly
  // there.
  ASSERT_EQ(c.add(chunk(854, 512, 2), s, why), SpectrumChunks::Result::kComplete);
  ASSERT_EQ(s.size(), 854u);
  EXPECT_EQ(s[511], 1);
  EXPECT_EQ(s[853], 2);
  // A lost chunk: nothing until the next spectrum's first chunk.
  EXPECT_EQ(c.add(chunk(1706, 0, 3), s, why), SpectrumChunks::Result::kPartial);
  EXPECT_EQ(c.add(chunk(1706, 1024, 3), s, why), SpectrumChunks::Result::kPartial);
  EXPECT_EQ(c.add(chunk(1706, 1536, 3), s, why), SpectrumChunks::Result::kPartial);
  for (uint32_t off : {0u, 512u, 1024u, 1536u}) c.add(chunk(1706, off, 4), s, why);
  EXPECT_EQ(s.size(), 1706u);
  EXPECT_EQ(s[1705], 4);
  // Each of these is refused: an offset equal to the total, a total of 5000, and a piece shorter
  // than the header.
  EXPECT_EQ(c.add(chunk(854, 854, 1), s, why), SpectrumChunks::Result::kBad);
  EXPECT_EQ(c.add(chunk(5000, 0, 1), s, why), SpectrumChunks::Result::kBad);
  EXPECT_EQ(c.add("short", s, why), SpectrumChunks::Result::kBad);
}

TEST(ClientHandshake, ReplyMustCarryTheAcceptValueOfOurKey) {
  const std::string key = NewClientKey();
  ASSERT_EQ(key.size(), 24u);
  EXPECT_NE(NewClientKey(), key);
  const std::string request = HandshakeRequest("amp", key);
  EXPECT_NE(request.find("\r\nConnection: keep-alive, Upgrade\r\n"), std::string::npos);
  EXPECT_NE(request.find("\r\nSec-WebSocket-Key: " + key + "\r\n"), std::string::npos);
  EXPECT_EQ(request.substr(request.size() - 4), "\r\n\r\n");
  // The example of RFC 6455.
  const std::string sample = "dGhlIHNhbXBsZSBub25jZQ==";
  const std::string good =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"
      "Sec-WebSocket-Protocol: chat\r\n\r\n";
  std::string why;
  EXPECT_TRUE(CheckHandshakeReply(good, sample, why)) << why;
  // The sample's accept value does not match a fresh key. A 400 status, or a 101 without the
  // accept header, also fails.
  EXPECT_FALSE(CheckHandshakeReply(good, key, why));
  EXPECT_FALSE(CheckHandshakeReply("HTTP/1.1 400 Bad\r\n\r\n", sample, why));
  EXPECT_FALSE(CheckHandshakeReply("HTTP/1.1 101 Switching Protocols\r\n\r\n", sample, why));
}

TEST(ClientCommands, WordsAndCatCommands) {
  const struct {
    const char* name;
    int value;
    const char* word;  // null: refused
  } cases[] = {
      {"bank", 0, "JQOOCCVG"},      {"antenna", 2, "ZARNAN2"},      {"antenna", 0, nullptr},
      {"antenna", 4, nullptr},      {"attenuator", 0, "ZARNAT0"},   {"attenuator", 3, "ZARNAT3"},
      {"attenuator", -1, nullptr},  {"tuner_bypass", 0, "ZARNTU0"}, {"tuner_reload", 0, "ZARNTU1"},
      {"error_reset", 0, "ZARNRE"}, {"reboot", 0, "ZARNRB"},        {"spectrum", 0, "ZARNFT00"},
      {"spectrum", 2, "ZARNFT02"},  {"spectrum", 3, nullptr},       {"divide", 3, "ZARNFD3"},
      {"divide", 100, nullptr},     {"launch", 0, nullptr},
  };
  for (const auto& c : cases) {
    std::string word, why;
    EXPECT_EQ(CommandWord(c.name, c.value, word, why), c.word != nullptr) << c.name << c.value;
    if (c.word != nullptr) {
      EXPECT_EQ(word, c.word);
    }
  }
  // Pieces end at ';' or at a newline, and the CR LF between them is skipped. The unended rest
  // stays pending until "1\n" ends it as "PS1".
  std::string pending = "FA;IF;\r\nPS";
  EXPECT_EQ(CatBridge::Commands(pending), (std::vector<std::string>{"FA;", "IF;"}));
  EXPECT_EQ(pending, "PS");
  pending += "1\n";
  EXPECT_EQ(CatBridge::Commands(pending), (std::vector<std::string>{"PS1"}));
  // A 130-byte run with no end still gives one command and leaves 7 bytes pending.
  pending = std::string(130, 'x');
  EXPECT_EQ(CatBridge::Commands(pending).size(), 1u);
  EXPECT_EQ(pending.size(), 7u);
}

}  // namespace
}  // namespace remote_client
