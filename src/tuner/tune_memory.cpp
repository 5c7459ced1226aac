/*
 * Keeps the tune tables in memory, one per antenna, reads and writes them as text files per bank
 * and antenna, and finds the tune for the operating frequency. AtuIdxSearch maps a frequency to a
 * slot. A slot without a tune falls back to the nearest present slot in the same grid segment.
 * Every table access holds tuneMemMutex, but file reading and writing happen outside it.
 * GestioneLoadTuneVal only queues a link command, while LoadTuneFromMEM applies a stored tune to
 * TuneVal.
 */
#include "tuner/tune_memory.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "core/command_ring.h"
#include "core/works.h"
#include "platform/platform.h"
#include "settings/bad_rows.h"
#include "settings/opt_set_file.h"
#include "settings/table_numbers.h"
#include "tuner/tune_grid.h"
#include "tuner/tune_value.h"

namespace {

// Antenna 0 or below uses table 0, antenna 1 uses table 1, and anything above uses table 2. For
// example, antenna 5 shares table 2.
int tableOf(int antenna) { return antenna <= 0 ? 0 : antenna == 1 ? 1 : 2; }

bool validSlot(int slot) { return slot >= 0 && slot < kTuneSlots; }

}  // namespace

std::string TuneFileName(int bank, int antenna) {
  int a = tableOf(antenna) + 1;
  // For example, bank 3 with antenna 0 gives /opt/set/atu_ant1_b3.txt. Bank 0, or any bank above
  // 19, uses the name without a bank.
  if (bank >= 1 && bank <= 19) return strprintf("/opt/set/atu_ant%d_b%d.txt", a, bank);
  return strprintf("/opt/set/atu_ant%d.txt", a);
}

void SaveTuneValsuTabRam(const TuneMemEntry& entry, int slot, int antenna, Works& w) {
  if (!validSlot(slot)) return;
  std::lock_guard<std::mutex> lock(w.tunemem.tuneMemMutex);
  w.tunemem.tabAtu[tableOf(antenna)][slot] = entry;
}

TuneMemEntry LoadTuneValFromTabRam(int slot, int antenna, Works& w) {
  if (!validSlot(slot)) return {};
  std::lock_guard<std::mutex> lock(w.tunemem.tuneMemMutex);
  TuneMemEntry e = w.tunemem.tabAtu[tableOf(antenna)][slot];
  // Only the returned copy is changed; the table keeps mode 3.
  if (e.mode == 3) e.mode = 1;
  return e;
}

int SearchBestTune(Works& w, int slot, int first, int end, int antenna) {
  std::lock_guard<std::mutex> lock(w.tunemem.tuneMemMutex);
  const TuneMemEntry* table = w.tunemem.tabAtu[tableOf(antenna)];
  int best = -1;
  long bestDistance = 0;
  // The range is clamped to [0, kTuneSlots). The strict < keeps the lower of two equal distances:
  // for slot 10 with slots 8 and 12 present, the result is 8.
  for (int i = first < 0 ? 0 : first; i < end && i < kTuneSlots; ++i) {
    if (table[i].present == 0) continue;
    long d = std::labs(static_cast<long>(i) - slot);
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

int EsisteTuneValInTabRam(Works& w, int slot, int first, int end, int antenna) {
  // A tune in the slot itself counts even when the segment search would find nothing.
  if (LoadTuneValFromTabRam(slot, antenna, w).present != 0) return 0;
  return SearchBestTune(w, slot, first, end, antenna) >= 0 ? 0 : 1;
}

void LoadTabAtu(Works& w, int bank, int antenna) {
  std::string name = TuneFileName(bank, antenna);
  TuneMemEntry* table = w.tunemem.tabAtu[tableOf(antenna)];
  {
    std::lock_guard<std::mutex> lock(w.tunemem.tuneMemMutex);
    // Clearing first makes slots missing from the file read as empty. The lock is dropped while
    // parsing and taken again for each stored entry.
    for (int i = 0; i < kTuneSlots; ++i) table[i] = {};
  }
  int lines = 0;
  BadRowLog bad(name);
  ForEachTableLine(name, [&](const std::string& line) {
    // lines counts bad lines as well, so a file stops being read after kTuneSlots lines of any
    // kind.
    if (lines >= kTuneSlots) return;
    ++lines;
    const char* p = line.c_str();
    // Blanks or commas between the fields, as in the other table files.
    int64_t f[6];
    // The fields are read in the order SaveTabAtu writes them: slot, frequency, present, mode, L,
    // C. The frequency, f[1], is never used.
    for (int64_t& v : f)
      if (!table_numbers::nextInteger(p, 10, v)) {
        bad("%s: line %d has fewer than 6 numbers, skipped", name.c_str(), lines);
        return;
      }
    int64_t slot = f[0];
    // For example, slot 5000 or -1 is counted as a bad row and the line is skipped. The message is
    // printed only while the log is showing rows.
    if (slot < 0 || slot >= kTuneSlots) {
      if (bad.showing()) {
        trace("LoadTabAtu Errore idx\n");
        std::fputs("LoadTabAtu Errore idx", stdout);
      }
      bad.count();
      return;
    }
    // The limits match the entry fields: present fits a byte, mode is 0..3, and L and C are steps
    // 0..511.
    if (f[2] < 0 || f[2] > 255 || f[3] < 0 || f[3] > 3 || f[4] < 0 || f[4] > 511 || f[5] < 0 ||
        f[5] > 511) {
      bad("%s: slot %lld has present %lld mode %lld L %lld C %lld out of range, skipped",
          name.c_str(), static_cast<long long>(slot), static_cast<long long>(f[2]),
          static_cast<long long>(f[3]), static_cast<long long>(f[4]), static_cast<long long>(f[5]));
      return;
    }
    TuneMemEntry e;
    // Kept as read, and written back so: any nonzero value holds a tune.
    e.present = static_cast<uint8_t>(f[2]);
    e.mode = static_cast<uint8_t>(f[3]);
    e.L = static_cast<uint16_t>(f[4]);
    e.C = static_cast<uint16_t>(f[5]);
    std::lock_guard<std::mutex> lock(w.tunemem.tuneMemMutex);
    table[slot] = e;
  });
}

void SaveTabAtu(Works& w, int bank, int antenna) {
  trace("SaveTabAtu Bank%i , antenna %i\n", bank, antenna);
  std::string text;
  {
    std::lock_guard<std::mutex> lock(w.tunemem.tuneMemMutex);
    const TuneMemEntry* table = w.tunemem.tabAtu[tableOf(antenna)];
    for (int i = 0; i < kTuneSlots; ++i) {
      const TuneMemEntry& e = table[i];
      // Only present slots are written, so an empty table gives an empty file.
      if (e.present == 0) continue;
      text += strprintf("%i %ld %i %i %i %i\n", i, static_cast<long>(AtuFreqfromIdx(i)), e.present,
                        e.mode, e.L, e.C);
    }
  }
  // The file is written after the lock is released, from the text gathered under it.
  WriteOptSetFile(TuneFileName(bank, antenna), text);
}

TuneMemEntry NearestTuneMem(Works& w, int antenna, int* slotOut) {
  int first = 0, end = 0;
  int slot = AtuIdxSearch(w.op.Frequency, nullptr, nullptr, &first, &end);
  if (slotOut != nullptr) *slotOut = slot;
  TuneMemEntry e = LoadTuneValFromTabRam(slot, antenna, w);
  if (e.present == 0) {
    int best = SearchBestTune(w, slot, first, end, antenna);
    if (best >= 0) e = LoadTuneValFromTabRam(best, antenna, w);
  }
  return e;
}

bool LoadTuneFromMEM(Works& w, int antenna) {
  int32_t frequency = w.op.Frequency;
  int slot = 0;
  TuneMemEntry e = NearestTuneMem(w, antenna, &slot);
  // ReadTnePar runs first, so the comparison below uses TuneC, TuneL and TuneMode decoded from the
  // current TuneVal.
  ReadTnePar(w);
  if (e.present == 0) return false;
  // The stored mode comes back with bypass shown as CL. So a memory equal to the present tune
  // returns false and leaves TuneVal as it is.
  if (e.C == w.tuner.TuneC && e.L == w.tuner.TuneL && e.mode == w.tuner.TuneMode) return false;
  SetC(w, e.C);
  SetI(w, e.L);
  SetMode(w, e.mode);
  // Reading again brings TuneC, TuneL and TuneMode in line with the rewritten word.
  ReadTnePar(w);
  trace(">>>>>>>>>>>>>>> MEMTUNE: load a Tune for %ld idx:%d -> C %d I %d!!\n",
        static_cast<long>(frequency), slot, e.C, e.L);
  return true;
}

void InsertTuneToMem(Works& w, int bank, int antenna) {
  int32_t frequency = w.op.Frequency;
  // The slot is not checked here. An out-of-range slot is dropped by SaveTuneValsuTabRam, but
  // SaveTabAtu still rewrites the file.
  int slot = AtuIdxSearch(frequency, nullptr, nullptr, nullptr, nullptr);
  trace("--------------> Save Tune To File idx %d (idx:%d)\n", frequency, slot);
  uint32_t value = w.tuner.TuneVal;
  TuneMemEntry e;
  e.present = 1;
  // A word with no mode bit, or with more than one, is stored as mode 0.
  e.mode = DecodeModoFromTuneval(value);
  e.L = static_cast<uint16_t>(DecodeInduttanzaFromTuneval(value));
  e.C = static_cast<uint16_t>(DecodeCapacitaFromTuneval(value));
  trace("-------------- Save TuneVal C:%i, L:%i, M:%c\n", e.C, e.L, '0' + e.mode);
  SaveTuneValsuTabRam(e, slot, antenna, w);
  SaveTabAtu(w, bank, antenna);
}

void GestioneLoadTuneVal(Works& w) {
  if (w.tuner.AutoTuneRun != 0) return;  // the search owns the tuner
  int first = 0, end = 0;
  int slot = AtuIdxSearch(w.op.Frequency, nullptr, nullptr, &first, &end);
  // EsisteTuneValInTabRam returns 1 when neither the slot nor its segment holds a tune; only then
  // is the default tune asked for.
  if (EsisteTuneValInTabRam(w, slot, first, end, w.op.antennaIdx) != 0)
    IncPNTIn_CMDLinear(kLinkTuneDefault, w);
  else
    IncPNTIn_CMDLinear(kLinkTuneFromMem, w);
}
