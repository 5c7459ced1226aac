// The fixed-layout mirror of the setup file: one-character flags kept as the
// characters '0' and '1', fixed-width texts, two floats. 336 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// A one-character setting that threads read while the menu may write it.
// Loads and stores are atomic so the flag is never torn or raced.
struct Flag {
  // This is the only member, so a Flag is one byte with byte alignment, and the record's offsets
  // stay those of plain chars.
  char c;
  // Relaxed ordering makes the read itself atomic but orders nothing else, so a reader that sees a
  // new flag is not guaranteed to see other fields written before it.
  operator char() const { return __atomic_load_n(&c, __ATOMIC_RELAXED); }
  // Returns the Flag itself so assignments chain as they do with a plain char; the store is
  // relaxed like the load.
  Flag& operator=(char v) {
    __atomic_store_n(&c, v, __ATOMIC_RELAXED);
    return *this;
  }
  // Copying goes through the char conversion and then the char store, so each flag moves as one
  // atomic load followed by one atomic store; the pair is not one atomic step.
  Flag& operator=(const Flag& o) { return *this = static_cast<char>(o); }
};

// Every member is one byte or a byte array, so no padding falls between members and each offset is
// the previous offset plus the previous width. For example, Pitch sits at 12 after twelve one-byte
// flags at 0 to 11, and AudioIn sits at 26 after Pitch[10] and Quality[4].
struct SetupRecord {
  Flag EnableKeyb;                 // 0
  Flag EnableSpi;                  // 1
  Flag EnableTouch;                // 2
  Flag DelayedTouch;               // 3
  Flag EnableRead;                 // 4
  Flag EnableWrite;                // 5
  Flag EnableCAT;                  // 6
  Flag EnableRixLink;              // 7
  Flag EnableLinear;               // 8
  Flag EnableTime;                 // 9
  Flag EnableGPIO;                 // 10
  Flag WebSocket;                  // 11
  char Pitch[10];                  // 12
  char Quality[4];                 // 22
  char AudioIn[20];                // 26
  Flag EnableFFT;                  // 46
  Flag EnableFFTlevel;             // 47
  Flag Enable1600;                 // 48
  char Divide[3];                  // 49
  char InChannels[2];              // 52
  char AudioCompress[10];          // 54
  char AudioOut[20];               // 64
  char Server[16];                 // 84
  char CatPort[13];                // 100
  char SerPort[13];                // 113
  char LinPort[13];                // 126
  Flag NumAntenna;                 // 139
  Flag EnablePwrPeak;              // 140
  Flag TempMode;                   // 141
  Flag FreqSensIn;                 // 142
  // Five bytes leave room for the four digits of a period up to 9999, the range HoldSetupLimits
  // allows, plus one more byte.
  char FreqPeriodTime[5];          // 143
  Flag AttenuatorTune;             // 148
  char SWRescAutoTune[6];          // 149
  Flag ViewTimeStr;                // 155
  Flag ViewTemp;                   // 156
  char MaxTemperature[6];          // 157
  char MaxTemperature2[6];         // 163
  Flag AutoTuneMaxCicli;           // 169
  Flag PowerUnits;                 // 170
  Flag SaveScreenIdx;              // 171
  Flag AutoTuneMode;               // 172
  char MaxTempAllowed[6];          // 173
  char MaxTempAllowed2[6];         // 179
  char PSpar1[6];                  // 185
  char PSpar2[6];                  // 191
  char PSpar3[6];                  // 197
  char PSpar4[6];                  // 203
  Flag Isteresi1;                  // 209
  Flag Isteresi2;                  // 210
  char OffsetPlot[6];              // 211
  char RefLevelPlot[6];            // 217
  char RefPosPlot[6];              // 223
  char PointDivPlot[6];            // 229
  Flag EnableCatSerial;            // 235
  char CatSerialPort[13];          // 236
  char TUNEenabled[4];             // 249
  char NumBanco[4];                // 253
  char GMpar1[6];                  // 257
  char GMpar2[6];                  // 263
  char Peak_media[6];              // 269
  char Peak_ValDec[6];             // 275
  char Peak_TimeDec[6];            // 281
  char Peak_Time[6];               // 287
  char MAXbank[4];                 // 293
  char BTN_longpress_Time[6];      // 297
  Flag EnableDebug;                // 303
  Flag EnableLOGTemp;              // 304
  char AudioBuffers[6];            // 305
  Flag AutoTuneTipo;               // 311
  char CPUTempVentola[6];          // 312
  char CPUPercVentola[6];          // 318
  // These are four raw bytes rather than a float member, so the record keeps byte alignment; the
  // accessors declared below convert them.
  unsigned char ChunkTime[4];      // 324, a float, unaligned
  unsigned char BufferingTime[4];  // 328, a float, unaligned
  Flag FANmode;                    // 332
  Flag ViewType;                   // 333
  Flag ViewTX;                     // 334
  char terminator;                 // 335

  float chunkTime() const;
  void setChunkTime(float v);
  float bufferingTime() const;
  void setBufferingTime(float v);
};

// These checks stop the build if a member is added, removed, resized or reordered so that the size
// or any checked offset moves. Any layout change must update the member comments and these values
// together.
static_assert(sizeof(SetupRecord) == 336);
static_assert(offsetof(SetupRecord, Pitch) == 12);
static_assert(offsetof(SetupRecord, AudioIn) == 26);
static_assert(offsetof(SetupRecord, EnableFFT) == 46);
static_assert(offsetof(SetupRecord, Divide) == 49);
static_assert(offsetof(SetupRecord, AudioOut) == 64);
static_assert(offsetof(SetupRecord, Server) == 84);
static_assert(offsetof(SetupRecord, CatPort) == 100);
static_assert(offsetof(SetupRecord, LinPort) == 126);
static_assert(offsetof(SetupRecord, NumAntenna) == 139);
static_assert(offsetof(SetupRecord, FreqPeriodTime) == 143);
static_assert(offsetof(SetupRecord, SWRescAutoTune) == 149);
static_assert(offsetof(SetupRecord, MaxTemperature) == 157);
static_assert(offsetof(SetupRecord, AutoTuneMaxCicli) == 169);
static_assert(offsetof(SetupRecord, MaxTempAllowed) == 173);
static_assert(offsetof(SetupRecord, PSpar1) == 185);
static_assert(offsetof(SetupRecord, Isteresi1) == 209);
static_assert(offsetof(SetupRecord, OffsetPlot) == 211);
static_assert(offsetof(SetupRecord, EnableCatSerial) == 235);
static_assert(offsetof(SetupRecord, CatSerialPort) == 236);
static_assert(offsetof(SetupRecord, TUNEenabled) == 249);
static_assert(offsetof(SetupRecord, NumBanco) == 253);
static_assert(offsetof(SetupRecord, GMpar1) == 257);
static_assert(offsetof(SetupRecord, Peak_media) == 269);
static_assert(offsetof(SetupRecord, MAXbank) == 293);
static_assert(offsetof(SetupRecord, BTN_longpress_Time) == 297);
static_assert(offsetof(SetupRecord, EnableDebug) == 303);
static_assert(offsetof(SetupRecord, AudioBuffers) == 305);
static_assert(offsetof(SetupRecord, AutoTuneTipo) == 311);
static_assert(offsetof(SetupRecord, CPUTempVentola) == 312);
static_assert(offsetof(SetupRecord, CPUPercVentola) == 318);
static_assert(offsetof(SetupRecord, ChunkTime) == 324);
static_assert(offsetof(SetupRecord, BufferingTime) == 328);
static_assert(offsetof(SetupRecord, FANmode) == 332);
static_assert(offsetof(SetupRecord, ViewTX) == 334);
static_assert(offsetof(SetupRecord, terminator) == 335);
