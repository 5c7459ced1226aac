// The operator's first hour with a fresh unit, through the desk only: the
// front-panel buttons pressed on the desk, the screen's pictures read back
// and compared with the texts the controller must draw (rendered here by its
// own text code with the fonts the bench placed), and the files it writes
// under the bench's root. Every step keeps its picture in
// artifacts/first_hour of the build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/tuner_load_model.h"
#include "station/band_table.h"
#include "support/await.h"
#include "support/desk_client.h"
#include "support/screen_text.h"
#include "tuner/tune_value.h"
#include "ui/table_pages.h"

namespace {

using json = nlohmann::json;
using testing_support::Box;
using testing_support::DeskBench;
using testing_support::DrawnText;
using testing_support::Rgb;
using testing_support::ScreenPicture;
using namespace std::chrono_literals;

constexpr Rgb kWhite{250, 250, 250};  // messages, the selected menu entry
constexpr Rgb kOrange{250, 150, 0};   // captions, the other menu entries
constexpr Rgb kStatusWhite{255, 255, 255};

// The caption of front-panel button `button` (1 to 6), line 1 or 2, as the
// button bar draws it.
DrawnText caption(int button, int line, const std::string& text) {
  constexpr int kLine1X[6] = {20, 143, 276, 409, 542, 675};
  constexpr int kLine2X[6] = {25, 153, 286, 419, 552, 695};
  const int i = button - 1;
  return line == 1 ? DrawnText{0, kLine1X[i], 445, text, kOrange}
                   : DrawnText{1, kLine2X[i], 472, text, kOrange};
}

// The message line above the button bar.
DrawnText message(const std::string& text) { return {8, 5, 350, text, kWhite}; }
const Box kMessageLine{0, 330, 800, 360};
// The mark of the main screen's views while the amplifier transmits.
const Box kTxBox{375, 175, 431, 211};
constexpr Rgb kTxRed{250, 0, 0};

// The settings list's entries these tests pass, by their index in the list.
struct MenuEntry {
  int index;
  const char* number;
  const char* section;
  const char* label;
};
const MenuEntry kMenu[] = {
    {0, "1", "MEMORY BANKS", "Max Banks Number"},
    {1, "2", "FILTERS", "Rx Filters Settings"},
    {2, "5", "MODALITY", "Use Mode"},
    {3, "6", "MODALITY", "Remote Password"},
    {4, "10", "TIME", "Long Press Time"},
    {5, "11", "TIME", "Screensaver Timeout"},
    {6, "15", "PEAK POWER METER", "Activation"},
    {7, "16", "PEAK POWER METER", "Release Time"},
    {8, "20", "TUNE", "Enable Tune"},
    {9, "21", "TUNE", "Force Attenuator"},
    {32, "94", "SERVICE", "Turn Off Hardware"},  // the last of a fresh unit's list
};
constexpr int kEnableTune = 8;

const MenuEntry& menuEntry(int index) {
  for (const MenuEntry& e : kMenu)
    if (e.index == index) return e;
  ADD_FAILURE() << "no menu entry " << index << " in the test's table";
  return kMenu[0];
}

// A "Key: value" line of the setup file; empty when missing.
std::string setupValue(const std::string& file, const std::string& key) {
  std::istringstream in(file);
  std::string value;
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + ": ", 0) == 0) value = line.substr(key.size() + 2);
  return value;
}

class FirstHour : public testing::Test {
 protected:
  // Starts the bench and waits until its buttons act on `screen`.
  void start(const std::vector<std::string>& options, int screen = 0) {
    ASSERT_TRUE(desk_.start(options)) << desk_.log();
    ASSERT_TRUE(desk_.awaitReady(screen)) << desk_.state().dump() << desk_.log();
    // The bench has placed the fonts under the root by now.
    text_ = std::make_unique<testing_support::ScreenText>();
    ASSERT_TRUE(text_->ready());
  }

  // Whether the bench still runs, and else how its log ends.
  std::string benchState() {
    if (desk_.bench().running()) return "the bench runs";
    const std::string log = desk_.log();
    size_t at = log.size();
    for (int lines = 0; lines < 60 && at != std::string::npos && at > 0; ++lines)
      at = log.rfind('\n', at - 1);
    return "the bench has ended; its log ends:\n" +
           log.substr(at == std::string::npos ? 0 : at + 1);
  }

  // Presses `button` (short unless `holdMs` says otherwise) until the
  // controller has seen it let go.
  void press(int button, int holdMs = DeskBench::kShortPressMs) {
    ASSERT_TRUE(desk_.press(button, holdMs)) << "button " << button << ": " << benchState();
  }

  // Presses `button` and waits for `screen`.
  void pressTo(int button, int screen, int holdMs = DeskBench::kShortPressMs) {
    ASSERT_NO_FATAL_FAILURE(press(button, holdMs));
    json last;
    ASSERT_TRUE(desk_.awaitState([&](const json& s) { return s["screen"] == screen; }, 60s, &last))
        << "button " << button << " did not lead to screen " << screen << ": " << last.dump()
        << "\n"
        << benchState();
  }

  std::string differences(const ScreenPicture& p, const std::vector<DrawnText>& texts) {
    std::string why;
    for (const DrawnText& t : texts) {
      std::string d = text_->differences(p, t);
      if (!d.empty()) why += "\n  " + d;
    }
    return why;
  }

  // Waits for a picture that shows every text (and passes `also`, which
  // says what is wrong, or nothing), keeps it as NAME and returns it.
  ScreenPicture expectScreen(const std::string& name, const std::vector<DrawnText>& texts,
                             const std::function<std::string(const ScreenPicture&)>& also = {}) {
    std::string why;
    bool held = false;
    ScreenPicture p = desk_.awaitScreen(
        [&](const ScreenPicture& shown) {
          why = differences(shown, texts);
          if (why.empty() && also) why = also(shown);
          return why.empty();
        },
        held);
    const std::string kept = testing_support::KeepPicture(p, "first_hour", name);
    EXPECT_TRUE(held) << name << " (" << kept << "):" << why << "\n" << benchState();
    EXPECT_FALSE(kept.empty()) << name;
    return p;
  }

  // The three rows of the settings list around the selected entry, with the
  // selected entry's value (right-aligned) when `value` is given.
  std::vector<DrawnText> menuList(int selected, int above, int below, const std::string& value = "",
                                  bool editing = false) {
    std::vector<DrawnText> out;
    const int indices[3] = {above, selected, below};
    for (int place = 0; place < 3; ++place) {
      const MenuEntry& e = menuEntry(indices[place]);
      const int y = 150 + 50 * place;
      const int slot = place == 1 ? 7 : 1;
      const Rgb colour = place == 1 ? kWhite : kOrange;
      out.push_back({slot, 20, y, e.number, colour});
      out.push_back({slot, 70, y, e.section, colour});
      out.push_back({slot, 350, y, e.label, colour});
    }
    if (!value.empty()) {
      // The value editor draws the value in the entry's own slot.
      const int slot = editing ? 7 : 0;
      out.push_back({slot, 790 - text_->width(slot, value), 200, value, kWhite});
    }
    return out;
  }

  DeskBench desk_;
  std::unique_ptr<testing_support::ScreenText> text_;
};

TEST_F(FirstHour, TuneIsSwitchedOnInTheSettingsThenSearchesAndStores) {
  ASSERT_NO_FATAL_FAILURE(start({"--antenna", "wire"}));
  // A fresh unit holds no tune: its tuner is in bypass, and tuning is off.
  EXPECT_EQ(setupValue(desk_.root().read("/opt/set/setup.txt"), "AutoTuneMode"), "0");

  // TUNE (key 4) opens the tuner menu. In bypass, its TUNE key says so;
  // ATU, with tuning off, says that tuning is off, a message that ranks
  // above the bypass one.
  ASSERT_NO_FATAL_FAILURE(pressTo(4, 3));
  expectScreen("01-tuner-menu", {caption(3, 1, "  TUNE"), caption(3, 2, "   Off"),
                                 caption(4, 1, "   ATU"), caption(4, 2, "   ByP")});
  ASSERT_NO_FATAL_FAILURE(press(3));
  expectScreen("02-tune-in-bypass", {message("ByPass active.")});
  ASSERT_NO_FATAL_FAILURE(press(4));
  expectScreen("03-atu-tune-not-enabled", {message("TUNE not Enabled.")});
  // BACK clears both messages.
  ASSERT_NO_FATAL_FAILURE(pressTo(1, 0));
  expectScreen("04-main-screen", {caption(5, 1, "   SET")}, [](const ScreenPicture& p) {
    return p.count(kMessageLine, kWhite) == 0 ? "" : "the message line still shows a message";
  });

  // SET (key 5): the settings list, the first entry selected between the
  // last and the second.
  ASSERT_NO_FATAL_FAILURE(pressTo(5, 1));
  const std::string banks = setupValue(desk_.root().read("/opt/set/setup.txt"), "MAXbank");
  ASSERT_FALSE(banks.empty());
  const ScreenPicture first = expectScreen("05-settings-list", menuList(0, 32, 1, banks));
  // DOWN (key 4) moves the selection: the list and its selected line change.
  ASSERT_NO_FATAL_FAILURE(press(4));
  const ScreenPicture second = expectScreen("06-settings-down", menuList(1, 0, 2));
  EXPECT_FALSE(second.sameIn(first, {0, 176, 800, 208})) << "the selected line did not change";
  for (int index = 2; index < kEnableTune; ++index) {
    ASSERT_NO_FATAL_FAILURE(press(4));
    bool held = false;
    desk_.awaitScreen(
        [&](const ScreenPicture& p) {
          return differences(p, {{7, 350, 200, menuEntry(index).label, kWhite}}).empty();
        },
        held);
    ASSERT_TRUE(held) << "entry " << index << " was not selected";
  }
  ASSERT_NO_FATAL_FAILURE(press(4));
  expectScreen("07-enable-tune-selected", menuList(kEnableTune, 7, 9, "OFF"));

  // ENTER (key 6) edits the value, "+" (key 5) switches it on, ENTER saves
  // it in the setup file and goes back to the list.
  ASSERT_NO_FATAL_FAILURE(pressTo(6, 2));
  expectScreen("08-value-edit", menuList(kEnableTune, 7, 9, "OFF", true));
  ASSERT_NO_FATAL_FAILURE(press(5));
  expectScreen("09-value-on", menuList(kEnableTune, 7, 9, "ON", true));
  ASSERT_NO_FATAL_FAILURE(pressTo(6, 1));
  expectScreen("10-enable-tune-saved", menuList(kEnableTune, 7, 9, "ON"));
  EXPECT_TRUE(testing_support::awaitCondition(
      [&] { return setupValue(desk_.root().read("/opt/set/setup.txt"), "AutoTuneMode") == "1"; },
      60s))
      << desk_.root().read("/opt/set/setup.txt");

  // Back on the tuner menu, ATU takes the tuner out of bypass and TUNE runs
  // the complete search on the transceiver's tune carrier.
  ASSERT_NO_FATAL_FAILURE(pressTo(1, 0));
  ASSERT_NO_FATAL_FAILURE(pressTo(4, 3));
  ASSERT_NO_FATAL_FAILURE(press(4));
  expectScreen("11-atu-on", {caption(4, 2, "   On")});
  ASSERT_FALSE(desk_.root().exists("/opt/set/atu_ant1.txt"));
  ASSERT_NO_FATAL_FAILURE(press(3));
  json last;
  ASSERT_TRUE(desk_.awaitState([](const json& s) { return s["tune_running"] == true; }, 60s, &last))
      << last.dump();
  testing_support::KeepPicture(desk_.screen(), "first_hour", "12-tune-running");
  ASSERT_TRUE(
      desk_.awaitState([](const json& s) { return s["tune_running"] == false; }, 120s, &last))
      << last.dump();
  // The search ends the transceiver's tune carrier.
  EXPECT_TRUE(desk_.awaitState(
      [](const json& s) { return s["transceiver"]["transmit"] == false && !s["transmitting"]; },
      60s, &last))
      << last.dump();
  expectScreen("13-tune-over", {caption(3, 2, "   Off")}, [](const ScreenPicture& p) {
    if (p.count(kMessageLine, kWhite) != 0) return "a message is left on the message line";
    return p.count(kTxBox, kTxRed) == 0 ? "" : "the TX mark is left on";
  });

  // The tune is stored for bank 0 and the first antenna: one line, "slot
  // frequency present mode L C", a network that matches the antenna.
  const std::string stored = desk_.root().read("/opt/set/atu_ant1.txt");
  long slot = 0, hz = 0;
  int present = 0, mode = 0, l = 0, c = 0;
  ASSERT_EQ(std::sscanf(stored.c_str(), "%ld %ld %d %d %d %d", &slot, &hz, &present, &mode, &l, &c),
            6)
      << stored;
  EXPECT_EQ(std::count(stored.begin(), stored.end(), '\n'), 1) << stored;
  EXPECT_EQ(present, 1);
  EXPECT_TRUE(mode == kTuneModeCL || mode == kTuneModeLC) << stored;
  const json s = desk_.state();
  const uint32_t value = MakeTuneValue(uint32_t(c), uint32_t(l), uint8_t(mode));
  EXPECT_EQ(s["tune_value"], value) << stored;
  sim::TunerLoad tuner;
  ASSERT_TRUE(tuner.setAntenna(sim::BuiltInAntenna("wire")));
  const int32_t f = s["frequency_hz"];
  EXPECT_GT(tuner.swr(MakeTuneValue(0, 0, kTuneModeBypass), f), 2.0);
  EXPECT_LT(tuner.swr(value, f), 1.5) << stored;
}

// The match search chosen in the setup file (AutoTuneTipo 1), tuning
// already on: ATU, then TUNE on the tuner menu; the tune is stored and
// MANUAL shows it; the setup file keeps the choice.
TEST_F(FirstHour, MatchSearchChosenInTheSetupTunesFromThePanel) {
  desk_.root().write("/opt/set/setup.txt", "AutoTuneMode: 1\nAutoTuneTipo: 1\n");
  ASSERT_NO_FATAL_FAILURE(start({"--antenna", "wire"}));
  ASSERT_NO_FATAL_FAILURE(pressTo(4, 3));
  ASSERT_NO_FATAL_FAILURE(press(4));
  expectScreen("20-match-atu-on", {caption(4, 2, "   On")});
  ASSERT_NO_FATAL_FAILURE(press(3));
  json last;
  ASSERT_TRUE(desk_.awaitState([](const json& s) { return s["tune_running"] == true; }, 60s, &last))
      << last.dump();
  ASSERT_TRUE(
      desk_.awaitState([](const json& s) { return s["tune_running"] == false; }, 120s, &last))
      << last.dump();
  EXPECT_TRUE(testing_support::awaitCondition(
      [&] { return desk_.log().find("START MATCH SEARCH") != std::string::npos; }, 10s))
      << "the match search did not run";
  const std::string stored = desk_.root().read("/opt/set/atu_ant1.txt");
  long slot = 0, hz = 0;
  int present = 0, mode = 0, l = 0, c = 0;
  ASSERT_EQ(std::sscanf(stored.c_str(), "%ld %ld %d %d %d %d", &slot, &hz, &present, &mode, &l, &c),
            6)
      << stored;
  const uint32_t value = MakeTuneValue(uint32_t(c), uint32_t(l), uint8_t(mode));
  sim::TunerLoad tuner;
  ASSERT_TRUE(tuner.setAntenna(sim::BuiltInAntenna("wire")));
  const int32_t f = desk_.state()["frequency_hz"];
  EXPECT_LT(tuner.swr(value, f), 1.5) << stored;
  EXPECT_EQ(desk_.state()["tune_value"], value) << stored;

  // MANUAL (key 6) shows the stored tune: network, L and C.
  ASSERT_NO_FATAL_FAILURE(pressTo(6, 4));
  expectScreen("21-match-tune-shown", {caption(1, 2, mode == kTuneModeCL ? "CL" : "LC"),
                                       caption(3, 2, "     " + std::to_string(l)),
                                       caption(5, 2, "     " + std::to_string(c))});
  const std::string setup = desk_.root().read("/opt/set/setup.txt");
  EXPECT_EQ(setupValue(setup, "AutoTuneTipo"), "1");
}

TEST_F(FirstHour, PagesShowTheBankAndTheNetworkAndTheInfoFileFollows) {
  ASSERT_NO_FATAL_FAILURE(start({}));

  // A long press of key 1: the band table page of bank 0, its rows as the
  // bank's file (or, without one, the defaults) has them, the first row
  // selected.
  ASSERT_NO_FATAL_FAILURE(pressTo(1, 6, DeskBench::kLongPressMs));
  const BandTable table = LoadBandTable(0, BandTable{}, nullptr);
  ASSERT_GT(table.count, 0);
  std::vector<DrawnText> page = {
      {0, 100, 50, " Memory Table Bank 0 - Interface: HVLRIX", kOrange},
      {8, 50, 100, "N    Band    PwrIn    Att(dB)  AmpEnable    Ant       Atu", kWhite},
      caption(1, 1, " BACK"),
      caption(1, 2, "PWROFF"),
      caption(2, 2, "HVLRIX")};
  constexpr int kCellX[6] = {90, 170, 250, 330, 480, 550};
  for (int i = 0; i < table.count; ++i) {
    const int y = 130 + 22 * i;
    const Rgb colour = i == 0 ? kOrange : kWhite;
    page.push_back({8, 50, y, std::to_string(i + 1), colour});
    const BandRowTexts cells = BandRowCells(table.rows[i]);
    for (int col = 0; col < 6; ++col) {
      // The page marks the cell of its edit cursor even when no row is
      // being edited: the selected row's PwrIn is not looked at.
      if (i == 0 && col == 1) continue;
      page.push_back({8, kCellX[col], y, cells.cell[col], colour});
    }
  }
  expectScreen("21-band-table", page);
  ASSERT_NO_FATAL_FAILURE(pressTo(1, 0));

  // A long press of key 6: the status page with the network settings of the
  // interfaces file the bench placed.
  std::string address, netmask, gateway, dns;
  {
    std::istringstream in(desk_.root().read("/opt/set/interfaces"));
    for (std::string key, rest; in >> key && std::getline(in, rest);) {
      std::istringstream words(rest);
      std::string first;
      words >> first;
      if (key == "address") address = first;
      if (key == "netmask") netmask = first;
      if (key == "gateway") gateway = first;
      if (key == "dns-nameservers") dns = first;
    }
  }
  ASSERT_FALSE(address.empty() || netmask.empty() || gateway.empty() || dns.empty());
  ASSERT_NO_FATAL_FAILURE(pressTo(6, 14, DeskBench::kLongPressMs));
  expectScreen("22-status-page",
               {{8, 5, 264, "LAN", kStatusWhite},
                {8, 180, 264, "IP:" + address + ", NetMask:" + netmask + " ", kStatusWhite},
                {8, 180, 286, "Gateway:" + gateway + ", DNS:" + dns + " ", kStatusWhite},
                caption(1, 1, "BACK")});
  ASSERT_NO_FATAL_FAILURE(pressTo(1, 0));

  // The display loop writes the information file on its first network
  // refresh, two minutes of the controller's clock after the reading of
  // the start-up.
  const double speed = desk_.state()["speed"];
  ASSERT_GT(speed, 0.0);
  const auto deadline = std::chrono::milliseconds(long(120000 / speed)) + 90s;
  ASSERT_TRUE(testing_support::awaitCondition(
      [&] { return desk_.root().exists("/opt/set/info.txt"); }, deadline));
  const std::string info = desk_.root().read("/opt/set/info.txt");
  EXPECT_EQ(info.rfind("TIME: ", 0), 0u) << info;
  EXPECT_NE(info.find("\nSW ver. "), std::string::npos) << info;
  EXPECT_NE(info.find("\nMAXPOWER: 60W\n"), std::string::npos) << info;
}

// Without the amplifier board the link cannot open its port: a fatal error.
// Its page can be left with BACK and stays closed while the same error
// stands; the RESET key of the main screen opens it again, and Retry tries
// the port once more.
TEST_F(FirstHour, FatalErrorPageCanBeLeftAndOpenedAgain) {
  ASSERT_NO_FATAL_FAILURE(start({"--no-sim", "board"}, 5));
  // No error box stands beside it: the error list takes no code until the
  // board has answered once.
  const std::vector<DrawnText> errorPage = {
      {8, 100, 400, "Error! Linear: Unable to open device /dev/ttyAMA0", kWhite},
      caption(1, 1, " BACK "),
      caption(5, 1, " Retry"),
      caption(6, 1, "Cancel")};
  expectScreen("30-fatal-error-page", errorPage);

  // BACK (key 1) to the main screen, which stays while the display loop
  // goes round: each processor temperature set here is read by a later
  // cycle, the second by a cycle that began after BACK.
  ASSERT_NO_FATAL_FAILURE(pressTo(1, 0));
  bool left = true;
  for (int celsius : {61, 62}) {
    auto res = desk_.post("/api/heat", "{\"cpu_c\": " + std::to_string(celsius) + "}");
    ASSERT_TRUE(res && res->status == 200);
    json last;
    ASSERT_TRUE(desk_.awaitState(
        [&](const json& s) {
          left = left && s["screen"] == 0;
          return s["cpu_c"] == celsius;
        },
        60s, &last))
        << last.dump();
  }
  EXPECT_TRUE(left) << "the error page came back by itself";
  EXPECT_EQ(desk_.state()["screen"], 0);
  // Key 6 offers the error page back: "RESET Error" (its first line further
  // right than the other captions).
  expectScreen("31-main-screen-after-back",
               {{8, 100, 400, "Error! Linear: Unable to open device /dev/ttyAMA0", kWhite},
                {0, 690, 445, "RESET", kOrange},
                caption(6, 2, " Error ")});
  ASSERT_NO_FATAL_FAILURE(pressTo(6, 5));
  expectScreen("32-error-page-again", errorPage);

  // Retry opens the port again, which fails again: a second line in the
  // system log, and the page stands.
  auto failures = [&] {
    const std::string log = desk_.root().read("/var/log/hfamp.log");
    int n = 0;
    for (size_t at = log.find("Unable to open device /dev/ttyAMA0"); at != std::string::npos;
         at = log.find("Unable to open device /dev/ttyAMA0", at + 1))
      ++n;
    return n;
  };
  const int before = failures();
  ASSERT_GE(before, 1) << desk_.root().read("/var/log/hfamp.log");
  ASSERT_NO_FATAL_FAILURE(press(5));
  EXPECT_TRUE(testing_support::awaitCondition([&] { return failures() > before; }, 60s))
      << desk_.root().read("/var/log/hfamp.log");
  EXPECT_TRUE(desk_.awaitState([](const json& s) { return s["screen"] == 5; }));
  expectScreen("33-error-page-after-retry", errorPage);
}

}  // namespace
