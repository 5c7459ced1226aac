// The menu page, drawn on every frame: the settings list on screens 1 and
// 2 (or a table page on the others), the message lines, the information
// bar and, when switched on, the diagnostic line.
#pragma once

#include <string>
#include <vector>

struct Works;

// Draws into the working buffer; called with the display lock held.
void DrawParameters(Works& works);

// The message line of the menu page (at y 350), empty when none applies.
std::string MenuMessageLine(Works& works);
// The lines at y 400, drawn in this order over each other: the power-off,
// then the software update's progress or verdict. Empty when none applies.
std::vector<std::string> MenuStatusLines(Works& works);
// The texts of the information bar: first line (7 boxes) and second (2).
struct InfoBarTexts {
  std::string top[7];
  std::string bottom[2];
  bool remoteRed = false;
};
InfoBarTexts InfoBar(Works& works);
