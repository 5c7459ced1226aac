// Reading and writing the files under /opt/set.
//
// The partition is read-only except while a file is written. Every writer
// goes through WriteOptSetFile: remount read-write, write the new text to a
// temporary file in the same folder, flush it to disk, rename it over the old
// file, remount read-only. A power cut leaves the old file or the new one,
// never half of one.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

// Writes `content` as the whole file at the amplifier path `path`. Returns
// false (and logs why) when nothing was written.
bool WriteOptSetFile(const std::string& path, const std::string& content, mode_t mode = 0644);

// Calls `line` for every line of the file at the amplifier path `path`, with
// the line end (line feed, then carriage return) removed. A line longer than
// `maxLen` characters is cut to it and its continuation ignored; a NUL byte
// ends the line's text. Returns false when the file cannot be opened.
bool ForEachLine(const std::string& path, size_t maxLen,
                 const std::function<void(const std::string&)>& line);

// The table files: lines of at most 511 characters, ";" lines are comments.
bool ForEachTableLine(const std::string& path,
                      const std::function<void(const std::string&)>& line);
