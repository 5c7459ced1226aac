// Decoding the transceiver's messages: the length, the parameter record
// with its conditions and level rule, the spectrum trace and the spectrum
// re-centred for the remote client.
#include "links/rix_decode.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/works.h"
#include "support/fresh_works.h"
#include "transceiver.h"

namespace {

using sim::TransceiverSimulator;
using sim::TransceiverState;

class RixDecode : public testing_support::FreshWorks, public testing::Test {
 protected:
  int32_t* p() { return w.trx.RixParameters; }
  void store(const std::string& payload) {
    storeParameters(w, static_cast<int>(payload.size()),
                    reinterpret_cast<const uint8_t*>(payload.data()));
  }
  // Takes the first message's clearing of the record out of the way.
  void settle() { store(std::string(1, '\0')); }
};

TEST_F(RixDecode, LengthBytes) {
  struct Case {
    std::array<uint8_t, 4> bytes;
    int length;
    bool reported;
  } cases[] = {
      {{0x30, 0x30, 0x34, 0x30}, 1024, false},  // the usual spectrum
      {{0x3F, 0x31, 0x30, 0x30}, 0x1F, false},  // nibbles least significant first
      {{0x3A, 0x3B, 0x30, 0x30}, 0xBA, false},  // 0x3A..0x3F are A..F
      {{0x3F, 0x3C, 0x37, 0x30}, 1999, false},  // the longest payload
      {{0x30, 0x3D, 0x37, 0x30}, 1999, true},   // 2000 is too long
      {{0x3F, 0x3F, 0x3F, 0x3F}, 1999, true},   // 0xFFFF
      {{0x31, 0x00, 0x30, 0x30}, 0, false},     // not a digit: the number ends there
  };
  for (const Case& c : cases) {
    const size_t from = root.platform().traceText().size();
    EXPECT_EQ(decodeRixLength(c.bytes.data()), c.length) << c.length;
    bool reported = root.platform().traceText().find("ERROR dataLength", from) != std::string::npos;
    EXPECT_EQ(reported, c.reported) << c.length;
  }
  EXPECT_TRUE(traced("----------> 3SERIAL : ERROR dataLength 65535   FFFF!!!!!!\n"));
  EXPECT_TRUE(traced("----------> 3SERIAL : ERROR dataLength 2000   07D0!!!!!!\n"));
  // The simulated transceiver frames lengths the same way.
  EXPECT_EQ(TransceiverSimulator::lengthBytes(1024), "0040");
}

TEST_F(RixDecode, FirstMessageClearsTheRecordOnce) {
  for (int i = 0; i < kRixParams; ++i) p()[i] = 77;
  settle();
  EXPECT_EQ(p()[40], 0);
  p()[40] = 77;
  settle();
  EXPECT_EQ(p()[40], 77);
}

TEST_F(RixDecode, ASimulatedMessageInFull) {
  settle();
  TransceiverState s;
  s.vfoA = 7074000;
  s.vfoB = 14250000;
  s.vfoBActive = true;
  s.modeB = 6;
  s.transmit = true;
  s.antenna = 1;
  s.squelch = 4;
  s.noiseReduction = 3;
  s.volume = 33;
  s.modeOffsetHz = 1500;
  s.spectrumOffsetHz = -1000;
  store(TransceiverSimulator::parameterPayload(s, true));
  EXPECT_EQ(p()[1], 1);
  EXPECT_EQ(p()[2], 1);
  EXPECT_EQ(p()[3], 14250000);
  EXPECT_EQ(p()[6], 14250000);
  EXPECT_EQ(p()[9], 14250000);
  EXPECT_EQ(p()[10], 1);
  EXPECT_EQ(p()[13], 6);
  EXPECT_EQ(p()[16], 6);
  EXPECT_EQ(p()[22], 1);
  EXPECT_EQ(p()[23], 4);
  EXPECT_EQ(p()[29], 3);
  EXPECT_EQ(p()[42], 33);
  EXPECT_EQ(p()[45], 1500);
  EXPECT_EQ(p()[47], -1000);  // signed 20 bits
  EXPECT_EQ(p()[48], 1);
  EXPECT_EQ(p()[50], 0);

  // The other VFO's frequency is kept, the current one stays B's.
  store(TransceiverSimulator::parameterPayload(s, false));
  EXPECT_EQ(p()[5], 7074000);
  EXPECT_EQ(p()[3], 14250000);
  EXPECT_EQ(p()[8], 14250000);  // the previous copy of entry 3

  // Memory mode: entry 7 and entry 3.
  s.memoryMode = true;
  s.memory = 3573000;
  store(TransceiverSimulator::parameterPayload(s, false));
  EXPECT_EQ(p()[50], 1);
  EXPECT_EQ(p()[7], 3573000);
  EXPECT_EQ(p()[3], 3573000);
}

TEST_F(RixDecode, ANineBytePayloadUpdatesOnlyTheFrequencyEntries) {
  settle();
  TransceiverState s;
  s.vfoA = 21074000;
  std::string full = TransceiverSimulator::parameterPayload(s, false);
  for (bool splitBefore : {false, true}) {
    for (int i = 0; i < kRixParams; ++i) p()[i] = 1000 + i;
    p()[1] = 0;
    p()[11] = splitBefore ? 1 : 0;
    p()[6] = 18100000;
    std::vector<int32_t> before(p(), p() + kRixParams);
    store(full.substr(0, 9));
    for (int i = 0; i < kRixParams; ++i) {
      bool frequencyEntry = i <= 9 || i == 50 || i == 51;
      if (!frequencyEntry) {
        EXPECT_EQ(p()[i], before[i]) << "entry " << i;
      }
    }
    EXPECT_EQ(p()[5], 21074000);
    EXPECT_EQ(p()[9], 21074000);
    EXPECT_EQ(p()[3], splitBefore ? 18100000 : 21074000) << splitBefore;
  }
}

TEST_F(RixDecode, LevelRule) {
  settle();
  // A payload whose fields 11, 14, 15 and 22 carry the levels; the rest
  // fails its markers.
  auto levels = [](uint8_t squelch, uint8_t nr, uint8_t volume, uint8_t selector) {
    std::string b(23, '\0');
    b[10] = static_cast<char>(0x40 | (selector << 4) | 0x01);
    b[11] = static_cast<char>(0x40 | squelch);
    b[14] = static_cast<char>(0x30 | nr);
    b[22] = static_cast<char>(volume);
    return b;
  };
  struct Case {
    const char* what;
    int entry;
    int32_t previous;
    std::string payload;
    int32_t stored;
  } cases[] = {
      {"squelch on", 23, 0, levels(5, 0, 1, 0), 5},
      {"squelch off after 3", 23, 3, levels(0, 0, 1, 0), -3},
      {"squelch off twice", 23, -3, levels(0, 0, 1, 0), -3},
      {"squelch off from 0", 23, 0, levels(0, 0, 1, 0), -1},
      {"NR off from 0", 29, 0, levels(0, 0, 1, 0), -1},
      {"main volume off from 0", 42, 0, levels(0, 0, 0, 0), 50},
      {"main volume off after 20", 42, 20, levels(0, 0, 0, 0), -20},
      {"auxiliary volume off from 0", 43, 0, levels(0, 0, 0, 1), 50},
      {"side volume off from 0", 44, 0, levels(0, 0, 0, 3), 5},
      {"side volume 100", 44, 0, levels(0, 0, 100, 2), 100},
  };
  for (const Case& c : cases) {
    p()[c.entry] = c.previous;
    store(c.payload);
    EXPECT_EQ(p()[c.entry], c.stored) << c.what;
  }
  // A level without a default stays 0 when switched off from 0.
  std::string b(14, '\0');
  b[12] = static_cast<char>(0x80 | (0 << 3) | 0x04);
  b[13] = static_cast<char>(0x40 | 0);
  p()[25] = 0;
  store(b);
  EXPECT_EQ(p()[25], 0);
  EXPECT_EQ(p()[24], 1);
  EXPECT_EQ(p()[28], 5);  // entry 24 set: byte 13's level + 5
}

TEST_F(RixDecode, MarkersGateTheirEntries) {
  settle();
  TransceiverState s;
  std::string good = TransceiverSimulator::parameterPayload(s, false);
  struct Case {
    int byte;
    uint8_t value;
    int entry;
  } cases[] = {
      {9, 0x4F, 14},                   // bit 7 clear: no mode
      {10, 0x81, 22},                  // not 01xxxxxx
      {11, 0x05, 23}, {14, 0x45, 29},  // not 0011xxxx
      {16, 0x05, 33}, {20, 0x90, 38},
  };
  for (const Case& c : cases) {
    p()[c.entry] = 4242;
    std::string bad = good;
    bad[static_cast<size_t>(c.byte)] = static_cast<char>(c.value);
    store(bad);
    EXPECT_EQ(p()[c.entry], 4242) << "byte " << c.byte;
  }
}

TEST_F(RixDecode, SpectrumTrace) {
  std::string payload(1024, '\0');
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i % 251);
  storeFFT(w, 1024, reinterpret_cast<const uint8_t*>(payload.data()));
  EXPECT_FLOAT_EQ(w.trx.spectrumTrace[0], 85 - 192.0f);
  EXPECT_FLOAT_EQ(w.trx.spectrumTrace[853], (938 % 251) - 192.0f);
  w.trx.spectrumTrace[900] = 5.0f;  // beyond the 854 bins: untouched

  // A short payload: bins 85..99 from it, the rest at the floor of the
  // scale rather than the previous spectrum's values.
  std::string shortOne(100, static_cast<char>(200));
  storeFFT(w, 100, reinterpret_cast<const uint8_t*>(shortOne.data()));
  EXPECT_FLOAT_EQ(w.trx.spectrumTrace[14], 8.0f);
  EXPECT_FLOAT_EQ(w.trx.spectrumTrace[15], kRixTraceFloor);
  EXPECT_FLOAT_EQ(w.trx.spectrumTrace[853], kRixTraceFloor);
  EXPECT_FLOAT_EQ(w.trx.spectrumTrace[900], 5.0f);
}

TEST_F(RixDecode, RemoteSpectrumStartBin) {
  struct Case {
    int32_t mode, modeOffset, spectrumOffset;
    int start;
  } cases[] = {
      {6, 376, 0, 87},       // 85 + 2.005
      {6, 375, 0, 86},       // 86.999875
      {4, 375, 0, 83},       // the other sideband shifts down
      {2, 3000, 0, 85},      // other modes: no mode part
      {2, 0, 18760, 185},    // 100 bins of spectrum offset
      {2, 0, -18000, 1013},  // a shift of -10.99 wraps round
      {2, 0, -524288, 361},  // -2711 bins: wrapped into the spectrum
  };
  for (const Case& c : cases) {
    int32_t params[kRixParams] = {};
    params[13] = c.mode;
    params[45] = c.modeOffset;
    params[47] = c.spectrumOffset;
    int start = rixSpectrumStartBin(rixSpectrumShift(params));
    EXPECT_EQ(start, c.start) << c.mode << " " << c.modeOffset << " " << c.spectrumOffset;
  }
  EXPECT_EQ(rixSpectrumStartBin(-10.5f), 1013);

  int32_t params[kRixParams] = {};
  params[13] = 6;
  params[45] = 376;
  std::vector<uint8_t> payload(1024);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i);
  uint8_t out[1024];
  buildRemoteSpectrum(params, 1024, payload.data(), out);
  EXPECT_EQ(out[0], 87);
  EXPECT_EQ(out[1023 - 87], 255);  // bin 1023
  EXPECT_EQ(out[1024 - 87], 0);    // wrapped to bin 0
  // Bins past a short payload are 0.
  buildRemoteSpectrum(params, 90, payload.data(), out);
  EXPECT_EQ(out[2], 89);
  EXPECT_EQ(out[3], 0);
}

}  // namespace
