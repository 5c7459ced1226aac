// Whole frames of the display loop against stored, reviewed pictures
// (tests/ui/screens). After a deliberate change of the screens, write them
// again with scripts/update-screens.sh and look at every picture before
// committing it.
#include <gtest/gtest.h>

#include <cmath>

#include "display/png_image.h"
#include "protection/errors.h"
#include "ui/ui_fixture.h"

namespace {

using ui_test::ExpectScreen;
using ui_test::UiTest;

// The values are fixed so each frame draws the same numbers, and with the fixture's fixed wall
// clock whole frames can match the stored pictures.
class Screenshot : public UiTest {
 protected:
  Screenshot() {
    w.meas.PwrFwd = 42.5f;
    w.meas.PwrRefl = 1.8f;
    w.meas.PwrInput = 3.2f;
    w.meas.SWR = 1.45f;
    w.meas.PwrPeak = 51.0f;
    w.ui.EnablePwrPeak = 1;
    w.meas.FreqMeasured = 7100000;
    w.op.ModeWorkIdx = kIfGeneric;
    w.op.ampBypass = 0;
    w.op.attWanted = 1;
    copyText(w.proc.amplifierName, "HFAMP 1");
    w.sys.lanText.set("192.168.1.20");
    w.meas.Temp1 = 38.5f;
    w.meas.Temp2 = 41.25f;
    w.meas.rawCurrent = 1200.0f;
    w.thermal.CPUTemp1 = 47.2f;
    w.thermal.CPUTemp2 = 46.0f;
    w.thermal.MaxTemperature = 65.0f;
    w.thermal.FanSpeed = 40;
    w.board.boardVersion.set("2.7");
    w.board.HWver.set("1.3");
    w.board.SerialNumber.set("A1B2C3D4");
    w.board.Company.set("Bench");
    w.board.boardRegion = '0';
    w.board.boardPowerClass = '0';
    w.meas.stFlags1 = 0x0C;
    w.link.retryTotal = 3;
    w.proc.tinyVersion = 0x12;
    w.proc.tinyV12 = 200;
    w.proc.tinyV15 = 210;
    w.proc.tinyVamp = 220;
    // The lock is held while RixParameters and spectrumTrace are written, and it is released at
    // the end of the constructor.
    std::lock_guard<std::mutex> lock(w.trx.serMut);
    w.trx.RixParameters[3] = 7100000;
    // A floor of -95 with two sine ripples and three Gaussian bumps. bump adds peak + 95 at its
    // centre, so at bin 427 the trace reaches about -25, plus ripple.
    for (int c = 0; c < kSpectrumBins; ++c) {
      auto bump = [c](double at, double peak, double width) {
        return (peak + 95.0) * std::exp(-((c - at) * (c - at)) / (2 * width * width));
      };
      w.trx.spectrumTrace[c] = static_cast<float>(-95.0 + 3.0 * std::sin(c * 0.37) +
                                                  2.0 * std::sin(c * 0.11) + bump(427, -25, 3) +
                                                  bump(300, -60, 2) + bump(620, -48, 5));
    }
  }
  // Two frames: the peaks are fed from the second on.
  void frames() {
    cycle();
    cycle();
  }
  // Loads the named picture at once through getPng, for screens whose background is not chosen by
  // the view.
  void background(const char* name) {
    w.ui.reloadImage = 0;
    copyText(w.ui.imageName, name);
    getPng(w, 1);
  }
};

TEST_F(Screenshot, MainScreenViews) {
  for (int view = 1; view <= 5; ++view) {
    w.ui.ViewType = view;
    // Set for each view so the next frame loads the background that belongs to it.
    w.ui.reloadImage = 1;
    w.ui.meter.peakNeedleRight = 0.0f;  // as the view key does: the hold starts again
    frames();
    ExpectScreen(fb, "main_view" + std::to_string(view));
  }
}

TEST_F(Screenshot, TransmittingWithDbm) {
  w.meas.stFlags2 = kSt2Transmit;
  w.ui.PowerUnits = 1;
  w.ui.ViewType = 3;
  frames();
  ExpectScreen(fb, "main_transmit_dbm");
}

TEST_F(Screenshot, TunerMenu) {
  w.ui.currentScreen = kScreenTunerMenu;
  w.tuner.AutoTuneRun = 1;
  frames();
  ExpectScreen(fb, "tuner_menu");
}

TEST_F(Screenshot, ManualTune) {
  w.ui.currentScreen = kScreenManualTune;
  w.tuner.TuneMode = 1;
  w.tuner.TuneL = 37;
  w.tuner.TuneC = 122;
  frames();
  ExpectScreen(fb, "manual_tune");
}

TEST_F(Screenshot, StatusPage) {
  // The network rows, as the interfaces file gave them.
  w.sys.IP.set("192.168.1.100");
  w.sys.NetMask.set("255.255.255.0");
  w.sys.Gateway.set("192.168.1.1");
  w.sys.DNS.set("192.168.1.1");
  // Both TempMode values are drawn, with the status background reloaded each time.
  for (int fahrenheit : {0, 1}) {
    w.thermal.TempMode = uint8_t(fahrenheit);
    w.ui.currentScreen = kScreenStatus;
    w.ui.overlayFlags = kOverlayStatus;
    background("status");
    frames();
    ExpectScreen(fb, fahrenheit ? "status_fahrenheit" : "status_celsius");
  }
}

TEST_F(Screenshot, ErrorPage) {
  // kErrTemp1Alarm is among them, although alone it does not bring up the RESET key.
  for (int code : {kErrHighSwr, kErrComm, kErrTuneTimeout, kErrTemp1Alarm}) AddErrore(w, code);
  w.ui.currentScreen = kScreenErrors;
  frames();
  ExpectScreen(fb, "error_page");
}

TEST_F(Screenshot, Screensaver) {
  w.ui.SaveScreenIdx = 5;
  // With the fixture's clock at real speed, this puts a minute of idleness before the first frame.
  w.ui.lastActivity = monotonicMs() - 60000;
  frames();
  ExpectScreen(fb, "screensaver");
}

}  // namespace
