// The command words of the client's "ST" frames (remoteCmd). The first
// group, "JQOOCCVG" to "ZARNFD", ends at the first word that matches; in
// the second, "ZARNRB" to "ZARNPA1", every word is tested in turn. Each word
// is compared with the start of the text over its own length; a number,
// where the word takes one, starts at the 7th character.
#pragma once

struct Works;

void dispStat(Works& works);
