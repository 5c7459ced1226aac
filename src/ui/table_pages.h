// The three table pages drawn over the "statusB" background while the
// soft keys edit them: the band table of the current bank, the receive
// filter table, and the filter files found on a USB stick.
#pragma once

#include <string>

struct Works;

// Draws the page of the lowest overlay bit set among the band table, the
// filter table and the filter file list; false when none is set. Called
// with the display lock held.
bool DrawTablePage(Works& works);

void DrawBandTablePage(Works& works);
void DrawFilterTablePage(Works& works);
void DrawFilterFilePage(Works& works);

// The texts of one band table row as the page shows them (Band, PwrIn, Att,
// AmpEnable, Ant, Atu).
struct BandRowTexts {
  std::string cell[6];
};
struct BandRow;
BandRowTexts BandRowCells(const BandRow& row);
