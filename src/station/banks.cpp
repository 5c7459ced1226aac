/*
 * Switches, copies and deletes memory banks, each made of three tune files and one band file.
 * Deletion collects bank/path pairs and removes them in one call, so each failure can be logged
 * with its bank. Switching the bank or the interface type ends in SetModeWorkIDX, which sets the
 * link flags, starts a link thread on a switch-on and queues the general-settings command.
 */
#include "station/banks.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "core/works.h"
#include "platform/platform.h"
#include "protection/errors.h"
#include "settings/opt_set_file.h"
#include "settings/setup_file.h"
#include "station/band_table.h"
#include "station/station_calls.h"
#include "tuner/tune_memory.h"

namespace {

// One tune table per antenna index 0..2; LoadTabAtu and SaveTabAtu are called once for each.
constexpr int kAntennas = 3;

using BankPath = std::pair<int, std::string>;

std::string bankFileName(int bank, int kind) {
  return kind == kBankFileBands ? AntennaFileName(bank) : TuneFileName(bank, kind);
}

void addBankFiles(std::vector<BankPath>& files, int bank) {
  // A bank outside 0..kBankFiles-1 adds no path, so it deletes nothing.
  if (bank < 0 || bank >= kBankFiles) return;
  for (int kind = kBankFileTune1; kind <= kBankFileBands; ++kind)
    files.emplace_back(bank, bankFileName(bank, kind));
}

// Deletes the files in one writable spell of /opt/set.
bool removeFiles(const std::vector<BankPath>& files) {
  std::vector<std::string> paths;
  for (const BankPath& f : files) paths.push_back(f.second);
  // The returned indexes point into paths, which line up with files, so each failure can name its
  // bank.
  std::vector<size_t> failed = RemoveOptSetFiles(paths);
  for (size_t i : failed) logError("can't delete file bank %d", files[i].first);
  return failed.empty();
}

}  // namespace

void LoadAllBankTable(Works& w, int bank) {
  // The bank's interface type is read first so that SetModeWorkIDX at the end applies the links of
  // that bank.
  w.op.ModeWorkIdx = LoadTabConfig(w, bank);
  for (int a = 0; a < kAntennas; ++a) LoadTabAtu(w, bank, a);
  SetModeWorkIDX(w);
}

void ChangeBanco(Works& w) {
  int next = w.op.NumBanco + 1;
  // Wraps past the last bank: with MAXbank 5, bank 4 goes to 0. A negative result also restarts at
  // 0.
  if (next >= w.op.MAXbank || next < 0) next = 0;
  w.op.NumBanco = next;
  writeSetup(w);
  LoadAllBankTable(w, next);
  w.op.bankLoaded = kBandApplyAgain;
}

void ChangeInterfaceBanco(Works& w) {
  int mode = w.op.ModeWorkIdx + 1;
  // Cycles up to kIfFt817 and back to kIfGeneric; any value outside that range restarts at
  // kIfGeneric.
  if (mode > kIfFt817 || mode < kIfGeneric) mode = kIfGeneric;
  w.op.ModeWorkIdx = mode;
  SetModeWorkIDX(w);
  SaveToBank(w, w.op.NumBanco, w.op.antennaIdx);
}

void SetModeWorkIDX(Works& w) {
  Flag& rix = w.setup->EnableRixLink;
  Flag& cat = w.setup->EnableCatSerial;
  switch (w.op.ModeWorkIdx.load()) {
    case kIfRix:
      // The thread is started only when the flag turns on, so repeating the same mode never starts
      // a second one.
      if (rix != '1') {
        rix = '1';
        w.services.StartThreadRIX(w);
      }
      if (cat == '1') cat = '0';
      break;
    case kIfFt817:
      if (rix == '1') {
        rix = '0';
        // Turning the data link off also clears its pending error.
        DeleteErrore(w, kErrRixExtio);
      }
      if (cat != '1') {
        cat = '1';
        w.services.StartThreadCATserial(w);
      }
      break;
    case kIfGeneric:
      if (rix == '1') {
        rix = '0';
        DeleteErrore(w, kErrRixExtio);
      }
      if (cat == '1') cat = '0';
      break;
    default:
      break;
  }
  // Queued in every case, even for an unknown mode that changes no flag.
  station::queueCommand(w, kLinkGeneralSet);
}

bool DeleteFileConf(Works&, int bank, int kind) {
  // An out-of-range bank or kind has no file, so it reports success.
  if (bank < 0 || bank >= kBankFiles || kind < kBankFileTune1 || kind > kBankFileBands) return true;
  return removeFiles({{bank, bankFileName(bank, kind)}});
}

void CopyBank(Works& w, int from, int to) {
  for (int a = 0; a < kAntennas; ++a) {
    // The tables pass through the working tables of w, which is why the current bank is reloaded
    // afterwards.
    LoadTabAtu(w, from, a);
    SaveTabAtu(w, to, a);
  }
  // Read into a table of its own: the display loop keeps applying the
  // current bank meanwhile. Written as every band file is, under the
  // interface type of the current work mode.
  SaveBandTable(w, to, LoadBandTable(from, BandTableSnapshot(w), nullptr));
  LoadAllBankTable(w, w.op.NumBanco);
}

void DeleteBank(Works& w, int bank) {
  std::vector<BankPath> files;
  int maxBank = w.op.MAXbank;
  // With MAXbank 3 and bank 3, the files of banks 0..2 are collected, which makes 12 paths.
  if (bank == maxBank) {
    for (int b = 0; b < maxBank; ++b) addBankFiles(files, b);
  } else if (bank >= 0 && bank < maxBank) {
    addBankFiles(files, bank);
  }
  // The result is not used; removeFiles logs each failure.
  removeFiles(files);
  LoadAllBankTable(w, w.op.NumBanco);
  w.op.bankLoaded = kBandApplyAgain;
}

void DeleteAllBankFiles(Works&) {
  std::vector<BankPath> files;
  // Runs over kBankFiles, whatever MAXbank is set to.
  for (int b = 0; b < kBankFiles; ++b) addBankFiles(files, b);
  removeFiles(files);
}
