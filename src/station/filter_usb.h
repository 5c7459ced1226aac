// Filter files on a USB stick: the list, the check, and loading one as the
// filter table.
#pragma once

struct Works;

// Lists the .txt files of the USB stick; 1 when the folder does not open.
int ListFile_Filter(Works& works);
// Checks the selected USB file: 0 acceptable, 1 not opened, 2 format error.
int VeryfyFilterFileUSB(Works& works);
// Makes the selected USB file the filter file: checks it again, copies it
// into the filter file, reloads the table and selects the relay. Returns as
// VeryfyFilterFileUSB, or 3 when the filter file could not be written.
int LoadFilterFileUSB(Works& works);
// Leaves the USB file list and returns to the main screen.
void ExitFromFilterLoad(Works& works);
