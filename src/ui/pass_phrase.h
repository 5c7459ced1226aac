// The remote pass phrase: a new random one for the factory default, and the
// editor of the settings menu's "Remote Password" entry.
#pragma once

#include <cstddef>
#include <string>

struct Works;

// The characters a pass phrase is made of and stepped through.
inline constexpr const char kPassphraseChars[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
inline constexpr size_t kPassphraseMax = 20;

// "A" and six letters or digits from the system's random source; false
// (and `out` untouched) when the source fails.
bool MakePassphrase(std::string& out);

// Menu entry: the value text, the keys (down/up step the character under
// the cursor, left/right move the cursor, one place past the end adds a
// character), enter saves the setup file, and the character under the
// cursor while the value is edited.
void PassphraseText(Works& works, std::string& out);
void PassphraseKey(Works& works, int key);
void PassphraseSave(Works& works);
bool PassphraseCursor(Works& works, const std::string& text, size_t& begin, size_t& end);
