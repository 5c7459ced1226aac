// The settings menu: the catalogue, the change rule and limits of every
// entry, the locked entries, the list, and the service actions.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>

#include "core/command_ring.h"
#include "core/works.h"
#include "protection/errors.h"
#include "settings/setup_file.h"
#include "support/fresh_works.h"
#include "system/network_settings.h"
#include "ui/menu.h"
#include "ui/menu_catalogue.h"
#include "ui/menu_service.h"
#include "ui/pass_phrase.h"

namespace {

// Checks the settings catalogue and the per-entry behaviour of ModifyParameter and
// LoadParameterMenu. This covers every entry's number and flags, each step rule's limits and wrap,
// and which entries ask for an immediate redraw. It also covers the menu lock, the short text
// form, list wrapping, and what Enter saves or queues. Each test starts from InitMenuKelo on a
// fresh Works. value renders an entry's long text into a 198-byte buffer. press selects an entry,
// presses a key a given number of times and returns that text, so most checks compare the shown
// strings.
class Menu : public testing::Test, public testing_support::FreshWorks {
 protected:
  void SetUp() override { InitMenuKelo(w); }

  std::string value(int index) {
    // Zeroed so an entry that writes nothing still reads back as an empty string.
    char text[198] = {};
    LoadParameterMenu(w, text, sizeof text, index, 0);
    return text;
  }
  // Presses `key` `times` times on entry `index`; returns the value text.
  std::string press(int index, int key, int times = 1) {
    w.menu.menuItem = index;
    for (int i = 0; i < times; ++i) ModifyParameter(w, key);
    return value(index);
  }
};

// Searches through kMenuFileLoadEntry inclusive so the hidden Load File entry is found too; an
// unknown label gives -1.
int find(const char* label) {
  for (int i = 0; i <= kMenuFileLoadEntry; ++i)
    if (std::string(menuPar[i].label) == label) return i;
  return -1;
}

// Indices 0 to 33 are the listed entries, numbered with gaps. Only 20 to 23 are address entries
// and only 3 is a text entry. Kelosetup, the hidden entry, shares number 95 with the last listed
// entry, while menuCount stays 34.
TEST_F(Menu, CatalogueHoldsThe34EntriesInOrderAndTheHiddenFileEntry) {
  const int numbers[kMenuEntries] = {1,  2,  5,  6,  10, 11, 15, 16, 20, 21, 22, 23,
                                     24, 30, 31, 32, 40, 41, 42, 43, 50, 51, 52, 53,
                                     60, 61, 65, 70, 90, 91, 92, 93, 94, 95};
  for (int i = 0; i < kMenuEntries; ++i) {
    EXPECT_EQ(menuPar[i].number, numbers[i]) << i;
    EXPECT_EQ(menuPar[i].visible, 1) << i;
    EXPECT_EQ(menuPar[i].addressEntry, i >= 20 && i <= 23 ? 1 : 0) << i;
    EXPECT_EQ(menuPar[i].textEntry, i == 3 ? 1 : 0) << i;
  }
  EXPECT_EQ(Kelosetup.number, 95);
  EXPECT_STREQ(Kelosetup.section, "FILE");
  EXPECT_STREQ(Kelosetup.label, "Load File");
  EXPECT_EQ(w.menu.menuCount, 34);
  EXPECT_STREQ(menuPar[33].label, "Advanced Default");
}

// Each case: entry, starting state, key, presses, expected value text.
struct StepCase {
  const char* label;
  std::function<void(Works&)> start;
  int key;
  int times;
  const char* text;
};

// Each case fixes a starting value and reads the text after the presses, so both the step size and
// the clamp or wrap at each end are checked.
TEST_F(Menu, EveryStepRuleKeepsItsLimits) {
  // Worked steps: Long Press Time moves by 0.1, so 0.5 up three times gives 0.8, and 9.0 down once
  // is pulled to 5.0. Release Time moves by 10 ms between 0 and 5000. Target SWR jumps between
  // 0.00 and 1.00, then moves by 0.01, so 1.5 down ten times gives 1.40. Force Attenuator from 0
  // down twice wraps to 3dB. The alarm set point text ends in the degree sign in UTF-8 and C.
  const StepCase cases[] = {
      {"Max Banks Number", [](Works& x) { x.op.MAXbank = 19; }, kMenuUp, 3, "20"},
      {"Max Banks Number", [](Works& x) { x.op.MAXbank = 3; }, kMenuDown, 3, "2"},
      {"Long Press Time", [](Works& x) { x.ui.TIME_LONG_PRESS = 4.8; }, kMenuUp, 5, "5.0sec"},
      {"Long Press Time", [](Works& x) { x.ui.TIME_LONG_PRESS = 0.5; }, kMenuDown, 5, "0.3sec"},
      {"Long Press Time", [](Works& x) { x.ui.TIME_LONG_PRESS = 0.5; }, kMenuUp, 3, "0.8sec"},
      {"Long Press Time", [](Works& x) { x.ui.TIME_LONG_PRESS = 9.0; }, kMenuDown, 1, "5.0sec"},
      {"Screensaver Timeout", [](Works& x) { x.ui.SaveScreenIdx = 5; }, kMenuUp, 1, "5min"},
      {"Screensaver Timeout", [](Works& x) { x.ui.SaveScreenIdx = 0; }, kMenuDown, 1, "1min"},
      {"Screensaver Timeout", [](Works& x) { x.ui.SaveScreenIdx = 200; }, kMenuEnter, 0, "1min"},
      {"Screensaver Timeout", [](Works& x) { x.ui.SaveScreenIdx = -7; }, kMenuUp, 1, "10min"},
      {"Activation", [](Works& x) { x.ui.EnablePwrPeak = 0; }, kMenuUp, 1, "ON"},
      {"Release Time", [](Works& x) { x.ui.TimerPeakSec = 4990; }, kMenuUp, 3, "5000ms"},
      {"Release Time", [](Works& x) { x.ui.TimerPeakSec = 10; }, kMenuDown, 3, "0ms"},
      {"Enable Tune", [](Works& x) { x.tuner.AutoTuneMode = 3; }, kMenuUp, 1, "OFF"},
      {"Enable Tune", [](Works& x) { x.tuner.AutoTuneMode = 0; }, kMenuDown, 1, "ON"},
      {"Force Attenuator", [](Works& x) { x.tuner.AttenuatorTune = 3; }, kMenuUp, 1, "0dB"},
      {"Force Attenuator", [](Works& x) { x.tuner.AttenuatorTune = 0; }, kMenuDown, 2, "3dB"},
      {"Force Attenuator", [](Works& x) { x.tuner.AttenuatorTune = 77; }, kMenuUp, 1, "0dB"},
      {"Target SWR (0=Off)", [](Works& x) { x.tuner.SWRescAutoTune = 1.0f; }, kMenuDown, 1, "0.00"},
      {"Target SWR (0=Off)", [](Works& x) { x.tuner.SWRescAutoTune = 0.0f; }, kMenuUp, 1, "1.00"},
      {"Target SWR (0=Off)", [](Works& x) { x.tuner.SWRescAutoTune = 0.0f; }, kMenuDown, 1, "0.00"},
      {"Target SWR (0=Off)", [](Works& x) { x.tuner.SWRescAutoTune = 1.5f; }, kMenuDown, 10,
       "1.40"},
      {"Target SWR (0=Off)", [](Works& x) { x.tuner.SWRescAutoTune = 9.98f; }, kMenuUp, 5, "10.00"},
      {"Auto Tune Timeout", [](Works& x) { x.tuner.AutoTuneMaxCicli = 4; }, kMenuUp, 1, "10sec"},
      {"Auto Tune Timeout", [](Works& x) { x.tuner.AutoTuneMaxCicli = 4; }, kMenuUp, 9, "25sec"},
      {"Auto Tune Timeout", [](Works& x) { x.tuner.AutoTuneMaxCicli = 0; }, kMenuDown, 9, "5sec"},
      {"Auto Tune Timeout", [](Works& x) { x.tuner.AutoTuneMaxCicli = 50; }, kMenuEnter, 0, "5sec"},
      {"ATU Installed", [](Works& x) { x.tuner.TUNEenabled = 0; }, kMenuUp, 1, "No"},
      {"ATU Installed", [](Works& x) { x.tuner.TUNEenabled = 0; }, kMenuUp, 2, "Yes"},
      {"Powers Unit", [](Works& x) { x.ui.PowerUnits = 0; }, kMenuDown, 1, "dBm"},
      {"Temperatures Unit", [](Works& x) { x.thermal.TempMode = 0; }, kMenuUp, 1, "Fahrenheit"},
      {"View on TX", [](Works& x) { x.ui.ViewTX = 4; }, kMenuUp, 3, "View 5"},
      {"View on TX", [](Works& x) { x.ui.ViewTX = 1; }, kMenuDown, 3, "Off"},
      {"View on TX", [](Works& x) { x.ui.ViewTX = 42; }, kMenuEnter, 0, "View 5"},
      {"Ref Lev", [](Works& x) { x.ui.RefLevelPlot = 95; }, kMenuUp, 3, "105dBm"},
      {"Ref Lev", [](Works& x) { x.ui.RefLevelPlot = -290; }, kMenuDown, 3, "-300dBm"},
      {"Ref Pos", [](Works& x) { x.ui.RefPosPlot = 9; }, kMenuUp, 3, "10"},
      {"Ref Pos", [](Works& x) { x.ui.RefPosPlot = 1; }, kMenuDown, 3, "0"},
      {"Offset", [](Works& x) { x.ui.OffsetPlot = 199.8; }, kMenuUp, 5, "200.00dBm"},
      {"Offset", [](Works& x) { x.ui.OffsetPlot = 0.0; }, kMenuDown, 3, "-0.30dBm"},
      {"P1 Alarm Set Point", [](Works& x) { x.thermal.MaxTemperature = 70.0f; }, kMenuUp, 2,
       "70.20\xC2\xB0"
       "C"},
      {"P1 Alarm Set Point", [](Works& x) { x.thermal.MaxTemperature = 74.9f; }, kMenuUp, 5,
       "75.00\xC2\xB0"
       "C"},
      {"P2 Alarm Set Point", [](Works& x) { x.thermal.MaxTemperature2 = 20.1f; }, kMenuDown, 5,
       "20.00\xC2\xB0"
       "C"},
      {"Work Mode", [](Works& x) { x.thermal.FANmode = 0; }, kMenuUp, 1, "SSB"},
      {"Work Mode", [](Works& x) { x.thermal.FANmode = 1; }, kMenuDown, 1, "Hi Perf"},
      {"Work Mode", [](Works& x) { x.thermal.FANmode = 2; }, kMenuUp, 1, "Hi Perf"},
      {"Period", [](Works& x) { x.tuner.FreqPeriodTime = 20; }, kMenuDown, 3, "10ms"},
      {"Period", [](Works& x) { x.tuner.FreqPeriodTime = 9990; }, kMenuUp, 3, "10000ms"},
      {"Factory Default", [](Works& x) { x.menu.defaultArm = 0; }, kMenuUp, 1, "Set Default"},
      {"Remote Service", [](Works& x) { x.sys.updFlags = 0; }, kMenuUp, 1, "ON"},
      {"Software Update (UI)", [](Works& x) { x.sys.updFlags = 0; }, kMenuUp, 1, "ON"},
      {"Firmware Update", [](Works& x) { x.sys.updFlags = 0; }, kMenuDown, 1, "ON"},
      {"Turn Off Hardware", [](Works& x) { x.menu.powerOffArm = 0; }, kMenuUp, 1, "ON"},
      {"Advanced Default", [](Works& x) { x.menu.advDefaultArm = 1; }, kMenuUp, 1, "No Default"},
      {"Load File", [](Works& x) { x.menu.fileLoad = 0; }, kMenuUp, 1, "ON"},
  };
  // ASSERT stops the whole test at the first label the catalogue lacks.
  for (const StepCase& c : cases) {
    int index = find(c.label);
    ASSERT_GE(index, 0) << c.label;
    c.start(w);
    EXPECT_EQ(press(index, c.key, c.times), c.text)
        << c.label << " key " << c.key << " x" << c.times;
  }
}

// Each step's text is gathered into one string, so a single comparison checks the sequence,
// including the repeat at each end.
TEST_F(Menu, PointDivRunsOneTwoFiveTenTwentyAndHalvesBack) {
  int index = find("Point Div");
  w.ui.PointDivPlot = 1;
  std::string up, down;
  for (int i = 0; i < 5; ++i) up += press(index, kMenuUp) + " ";
  for (int i = 0; i < 5; ++i) down += press(index, kMenuDown) + " ";
  EXPECT_EQ(up, "2 5 10 20 20 ");
  EXPECT_EQ(down, "10 5 2 1 1 ");
}

// For every starting mode, alternating Down and Up four times must never land on 2. A start of 2
// is itself left by the first press, a Down.
TEST_F(Menu, FanModeNeverReachesDigFromTheMenu) {
  int index = find("Work Mode");
  for (int start = 0; start < 3; ++start) {
    w.thermal.FANmode = static_cast<uint8_t>(start);
    for (int i = 0; i < 4; ++i) {
      press(index, i % 2 ? kMenuUp : kMenuDown);
      EXPECT_NE(w.thermal.FANmode, 2) << start;
    }
  }
}

// Expected return: 1 on every key for indices 7, 16, 18 and 19; 1 on every key but Enter for 3,
// 10, 20 to 25 and 27; 0 otherwise. The key loop relies on kMenuEnter through kMenuRight being
// consecutive values.
TEST_F(Menu, ReturnsOneForTheEntriesRedrawnAtOnce) {
  for (int index = 0; index < kMenuEntries; ++index) {
    bool always = index == 7 || index == 16 || index == 18 || index == 19;
    bool onStep = index == 10 || (index >= 20 && index <= 25) || index == 27 || index == 3;
    for (int key = kMenuEnter; key <= kMenuRight; ++key) {
      if (index >= 28) continue;  // the service actions are tested apart
      w.menu.menuItem = index;
      int expected = always || (onStep && key != kMenuEnter) ? 1 : 0;
      EXPECT_EQ(ModifyParameter(w, key), expected) << index << " key " << key;
    }
  }
}

// Under menuLock, Activation, Powers Unit and Factory Default keep their texts, while Release Time
// still steps from 100 to 110 ms.
TEST_F(Menu, LockedEntriesIgnoreEveryKeyWhileTheMenuIsLocked) {
  w.menu.menuLock = 1;
  w.ui.EnablePwrPeak = 0;
  w.ui.PowerUnits = 0;
  w.menu.defaultArm = 0;
  EXPECT_EQ(press(find("Activation"), kMenuUp), "OFF");
  EXPECT_EQ(press(find("Powers Unit"), kMenuUp), "Watt");
  EXPECT_EQ(press(find("Factory Default"), kMenuUp), "No Default");
  w.ui.TimerPeakSec = 100;
  EXPECT_EQ(press(find("Release Time"), kMenuUp), "110ms");  // not locked
  w.menu.menuLock = 0;
  EXPECT_EQ(press(find("Activation"), kMenuUp), "ON");
}

// With the short form, selected by the last argument 1, only indices 2, 5, 6, 13, 14 and 28 to 31
// leave the buffer as "keep". Every other entry, the hidden one included, writes text.
TEST_F(Menu, TheShortFormLeavesTheLongTextsAlone) {
  for (int index = 0; index <= kMenuFileLoadEntry; ++index) {
    char text[198] = "keep";
    LoadParameterMenu(w, text, sizeof text, index, 1);
    bool keeps = index == 2 || index == 5 || index == 6 || index == 13 || index == 14 ||
                 (index >= 28 && index <= 31);
    EXPECT_EQ(std::string(text) == "keep", keeps) << index;
  }
}

// On the settings list the entry shows a single space; only on kScreenValueEdit does it show Exit
// or Modify.
TEST_F(Menu, FilterChoiceShowsOnlyWhileItsValueIsEdited) {
  int index = find("Rx Filters Settings");
  w.ui.currentScreen = kScreenSettings;
  EXPECT_EQ(value(index), " ");
  w.ui.currentScreen = kScreenValueEdit;
  EXPECT_EQ(value(index), "Exit");
  EXPECT_EQ(press(index, kMenuUp), "Modify");
}

// With menuAll 0 the list runs 0 to 32: back from 0 lands on 32, and forward from 32 or from 34
// lands on 0. With menuAll 1, entry 33 is reachable and wraps forward to 0.
TEST_F(Menu, TheListWrapsBeforeAdvancedDefaultUnlessTheWholeMenuWasAsked) {
  struct Case {
    int all, start, delta, end;
  } cases[] = {{0, 0, -1, 32}, {0, 32, 1, 0}, {1, 0, -1, 33}, {1, 32, 1, 33},
               {1, 33, 1, 0},  {0, 34, 1, 0}, {0, 5, 1, 6}};
  for (const Case& c : cases) {
    w.input.menuAll = static_cast<uint8_t>(c.all);
    w.menu.menuItem = c.start;
    MenuListStep(w, c.delta);
    EXPECT_EQ(w.menu.menuItem, c.end) << c.all << " " << c.start << " " << c.delta;
  }
}

// Enter on any entry rewrites setup.txt, here checked through the "MAXbank: 7" line.
TEST_F(Menu, EnterSavesTheSetupFile) {
  w.op.MAXbank = 7;
  w.menu.menuItem = find("Max Banks Number");
  ModifyParameter(w, kMenuEnter);
  EXPECT_NE(root.read("/opt/set/setup.txt").find("MAXbank: 7\n"), std::string::npos);
}

// The DNS entry raised and saved with a gateway the screen cannot read and
// an address with its prefix length: only the name server changes, the
// other server stays, and the other lines are kept as they were.
TEST_F(Menu, NetworkEntriesKeepWhatTheyCannotReadOrDoNotEdit) {
  const std::string before =
      "iface eth0 inet static\n  address 192.168.1.100/24\n  gateway 192.168.1.300\n"
      "  dns-nameservers 192.168.1.1 8.8.8.8\n";
  root.write(kInterfacesPath, before);
  ASSERT_EQ(ReadLanParam(w.sys), 0);
  const int gateway = find("Gateway"), dns = find("DNS");
  EXPECT_EQ(value(find("IP")), "192.168.1.100");
  EXPECT_EQ(value(find("Subnet")), "255.255.255.0");
  EXPECT_EQ(value(gateway), "unreadable");
  EXPECT_EQ(press(gateway, kMenuUp), "unreadable");
  size_t begin = 0, end = 0;
  // Up leaves the unreadable gateway as it is, and cursorSpan reports no span inside its text.
  EXPECT_FALSE(menuPar[gateway].cursorSpan(w, "unreadable", begin, end));
  // Up raises only the last octet of the first name server, from 1 to 2.
  EXPECT_EQ(press(dns, kMenuUp), "192.168.1.2");
  ModifyParameter(w, kMenuEnter);
  std::string after = before;
  after.replace(after.find("192.168.1.1 8"), 11, "192.168.1.2");
  EXPECT_EQ(root.read(kInterfacesPath), after);
}

// Enter on Period queues exactly one command, kLinkFreqSense.
TEST_F(Menu, FrequencyPeriodEnterQueuesTheSenseCommand) {
  w.menu.menuItem = find("Period");
  ModifyParameter(w, kMenuEnter);
  EXPECT_EQ(CmdRingSnapshot(w), std::vector<int32_t>{kLinkFreqSense});
}

TEST_F(Menu, FanModeEnterForcesTheFanCommand) {
  w.thermal.FanForce = 0;
  w.menu.menuItem = find("Work Mode");
  ModifyParameter(w, kMenuEnter);
  EXPECT_EQ(w.thermal.FanForce, 1);
}

// Toggling ATU Installed off from 1 must write this exact trace line.
TEST_F(Menu, AtuToggleIsTraced) {
  w.tuner.TUNEenabled = 1;
  press(find("ATU Installed"), kMenuUp);
  EXPECT_TRUE(traced("----------> SAVE ATU: 0x81\n"));
}

}  // namespace
