// The client's command words: what each does to the record and to the
// amplifier's command queue, and the words that do nothing.
#include "remote/command_words.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/command_ring.h"
#include "core/works.h"
#include "protection/errors.h"
#include "support/fresh_works.h"

namespace {

// SetAtt and CmandoTiny are replaced below by lambdas that capture nothing, so they can only
// report through these file-scope variables: attCalls counts SetAtt calls and tinyCodes keeps
// every code passed to CmandoTiny.
int attCalls = 0;
std::vector<int> tinyCodes;

class CommandWords : public testing_support::FreshWorks, public testing::Test {
 protected:
  // The globals outlive each test, so they are cleared here; without this, counts from an earlier
  // test would leak into the next one's expectations.
  CommandWords() {
    attCalls = 0;
    tinyCodes.clear();
    // SetAtt succeeds every time, so whether the attenuator changes depends only on the checks
    // dispStat makes before calling it.
    w.services.SetAtt = [](Works&) {
      ++attCalls;
      return true;
    };
    w.services.CmandoTiny = [](Works&, int code) { tinyCodes.push_back(code); };
  }
  // Puts the text where dispStat reads it, then lets dispStat act on it once.
  void run(const std::string& text) {
    copyText(w.remote.remoteCmd, text.c_str());
    dispStat(w);
  }
  std::vector<int32_t> queued() { return CmdRingSnapshot(w); }
};

TEST_F(CommandWords, SpectrumSourceAndDivide) {
  // Each row starts from both flags at '1' and the given Divide. "ZARNFT01" sets Divide 2 when it
  // was 1 but leaves 5 alone. "ZARNFD03" and "ZARNFD3" both give 3, while "0", "100" and "x" leave
  // 7.
  const struct {
    const char* word;
    int divideBefore;
    char level, wide;
    int divideAfter;
  } cases[] = {
      {"ZARNFT00", 5, '0', '1', 5}, {"ZARNFT01", 5, '1', '0', 5},  {"ZARNFT01", 1, '1', '0', 2},
      {"ZARNFT02", 1, '1', '1', 2}, {"ZARNFD03", 7, '1', '1', 3},  {"ZARNFD3", 7, '1', '1', 3},
      {"ZARNFD0", 7, '1', '1', 7},  {"ZARNFD100", 7, '1', '1', 7}, {"ZARNFDx", 7, '1', '1', 7},
  };
  for (const auto& c : cases) {
    // Both flags are reset on every row, so each case is judged on its own.
    w.setup->EnableFFTlevel = '1';
    w.setup->Enable1600 = '1';
    w.ui.Divide = c.divideBefore;
    run(c.word);
    EXPECT_EQ(static_cast<char>(w.setup->EnableFFTlevel), c.level) << c.word;
    EXPECT_EQ(static_cast<char>(w.setup->Enable1600), c.wide) << c.word;
    EXPECT_EQ(w.ui.Divide, c.divideAfter) << c.word;
  }
  // None of these words puts anything on the amplifier's queue.
  EXPECT_TRUE(queued().empty());
}

TEST_F(CommandWords, AntennaTakesOneToThree) {
  const struct {
    const char* word;
    int antenna;  // antennaIdx after, from 0
    bool queuedOne;
  } cases[] = {{"ZARNAN2", 1, true}, {"ZARNAN3", 2, true},  {"ZARNAN0", 0, false},
               {"ZARNAN", 0, false}, {"ZARNAN4", 0, false}, {"ZARNAN-1", 0, false}};
  for (const auto& c : cases) {
    // The ring keeps what earlier rows queued, so each row counts only the growth. "ZARNAN2" gives
    // index 1 and "ZARNAN3" gives 2; "0", "4", "-1" and no number leave 0 and queue nothing.
    w.op.antennaIdx = 0;
    const size_t before = queued().size();
    run(c.word);
    EXPECT_EQ(w.op.antennaIdx, c.antenna) << c.word;
    EXPECT_EQ(queued().size(), before + (c.queuedOne ? 1 : 0)) << c.word;
    if (c.queuedOne) {
      EXPECT_EQ(queued().back(), kLinkAntenna) << c.word;
    }
  }
}

TEST_F(CommandWords, AttenuatorGoesThroughTheKeysOwnStep) {
  // A value of 2 is shown and passes through SetAtt once. The negative value that follows changes
  // neither the shown value nor the call count.
  run("ZARNAT2");
  EXPECT_EQ(w.op.attShown, 2);
  EXPECT_EQ(attCalls, 1);
  run("ZARNAT-1");
  EXPECT_EQ(w.op.attShown, 2);
  EXPECT_EQ(attCalls, 1);
}

// Every word of the second group is compared with the start of the text:
// a later word in the same text does nothing.
TEST_F(CommandWords, TunerWordsAndOnlyTheFirstWord) {
  run("ZARNTU0 ZARNRE ZARNAN2");
  EXPECT_EQ(queued(), std::vector<int32_t>{kLinkTuneBypass});
  EXPECT_EQ(w.op.antennaIdx, 0);
  run("ZARNTU1");
  ASSERT_EQ(queued().size(), 2u);
  // Either tuning command is accepted as TU1's result.
  EXPECT_TRUE(queued()[1] == kLinkTuneFromMem || queued()[1] == kLinkTuneDefault);
}

TEST_F(CommandWords, ErrorResetRebootBankAndTheQuietWords) {
  // ErrInhibit is zeroed before the error is added, and ZARNRE's effect is then checked through
  // the trace text.
  w.errors.ErrInhibit = 0;
  AddErrore(w, kErrCmdNotAvailable);
  run("ZARNRE");
  EXPECT_TRUE(traced("ERRORI!!"));

  run("ZARNRB");
  // ZARNRB passes exactly one code to CmandoTiny and leaves "reboot" as the platform's latest
  // command.
  EXPECT_EQ(tinyCodes, std::vector<int>{197});
  const auto commands = root.platform().commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back(), "reboot");

  const int bank = w.op.NumBanco;
  // This word raises NumBanco by exactly one.
  run("JQOOCCVG");
  EXPECT_EQ(w.op.NumBanco, bank + 1);
  EXPECT_TRUE(traced("ChangeBanco\n"));

  const size_t before = queued().size();
  // The empty text and unknown words queue nothing; unknown text is traced with the "BUFFER
  // Wsocket : " prefix.
  for (const char* quiet : {"ZARNPA0", "ZARNPA1", "HELLO", ""}) run(quiet);
  EXPECT_EQ(queued().size(), before);
  EXPECT_TRUE(traced("BUFFER Wsocket : HELLO\n"));
}

}  // namespace
