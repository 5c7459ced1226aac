// Memory banks: loading, switching, the interface type, copying and
// deleting the files of a bank.
#pragma once

struct Works;

// Kinds of bank file for DeleteFileConf: tune files of antennas 1..3, then
// the band table.
enum BankFileKind : int {
  kBankFileTune1 = 0,
  kBankFileTune2 = 1,
  kBankFileTune3 = 2,
  kBankFileBands = 3
};

// ModeWorkIdx from the bank's band file, the bank's three tune tables, then
// the transceiver links of the interface type.
void LoadAllBankTable(Works& works, int bank);
// Next bank (wrapping at MAXbank), saved in the setup file and loaded.
void ChangeBanco(Works& works);
// Next interface type (0, 1, 2, 0 ...), applied and saved in the bank.
void ChangeInterfaceBanco(Works& works);
// Switches the run flags of the transceiver data link and the FT-817 link
// for ModeWorkIdx and asks the board for the general settings.
void SetModeWorkIDX(Works& works);

// Deletes one file of a bank; a bank of 20 or more deletes nothing.
// Returns false when a file that exists could not be deleted.
bool DeleteFileConf(Works& works, int bank, int kind);
// Copies the tune tables and the band table of bank `from` into bank `to`,
// then reloads the current bank.
void CopyBank(Works& works, int from, int to);
// Deletes the four files of `bank`, or of every bank when it equals
// MAXbank; then reloads the current bank and asks for the band again.
void DeleteBank(Works& works, int bank);
// Factory reset: deletes the four files of banks 0..19.
void DeleteAllBankFiles(Works& works);
