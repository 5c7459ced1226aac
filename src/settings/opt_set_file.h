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
#include <vector>

// Writes `content` as the whole file at the amplifier path `path`. A file
// that is there but cannot be read, or is not a regular file, is left as it
// is. Returns false (and logs why) when nothing was written.
bool WriteOptSetFile(const std::string& path, const std::string& content, mode_t mode = 0644);
// The same, then runs `whileWritable` (once the file is written) before the
// partition goes read-only again: for a file the system applies while its
// partition is writable. Other writers meanwhile write as usual; the
// partition goes read-only when the last of them is done.
bool WriteOptSetFileThen(const std::string& path, const std::string& content,
                         const std::function<void()>& whileWritable, mode_t mode = 0644);

// Appends `record` to the file at the amplifier path `path` under the same
// remount bracket, flushed to disk before the partition goes read-only
// again. A file that is new (or empty) gets `header` first. Returns false
// (and logs why) when nothing was appended. For logs that grow a record at
// a time, where rewriting the whole file for every record would wear the
// card; a power cut may cost the last record, never the earlier ones.
bool AppendOptSetFile(const std::string& path, const std::string& record,
                      const std::string& header = std::string(), mode_t mode = 0644);

// Removes the file at the amplifier path `path` under the remount bracket.
// A file that is not there counts as removed.
bool RemoveOptSetFile(const std::string& path);
// Removes several files in one writable spell of /opt/set; a file that is
// already gone is not a failure. Returns the indexes of `paths` that could
// not be removed, or every index when the partition stays read-only.
std::vector<size_t> RemoveOptSetFiles(const std::vector<std::string>& paths);

// What became of reading a settings file.
enum class FileRead {
  Read,        // read (up to kSettingsFileMaxBytes)
  Missing,     // there is no file: a caller that keeps defaults may create it
  Unreadable,  // something is there but cannot be read (logged with its cause):
               // run on the defaults and leave it alone
};

// No settings or table file comes near this size; a reader stops there.
constexpr size_t kSettingsFileMaxBytes = 4u << 20;

// The text of the settings file at the amplifier path `path`: a regular
// file only, opened without blocking (a FIFO cannot hold the reader), at
// most kSettingsFileMaxBytes of it (a device cannot feed it forever). Every
// outcome but Read and Missing is logged with its cause; `text` is then
// empty.
FileRead ReadSettingsFile(const std::string& path, std::string& text);

// Calls `line` for every line of the file at the amplifier path `path`, with
// the line end (line feed, then carriage return) removed. A line longer than
// `maxLen` characters is cut to it and its continuation ignored; a NUL byte
// ends the line's text. The file is read by ReadSettingsFile. Returns whether the
// file was read; `outcome` tells a missing file from an unreadable one.
bool ForEachLine(const std::string& path, size_t maxLen,
                 const std::function<void(const std::string&)>& line, FileRead* outcome = nullptr);

// The table files: lines of at most 511 characters, ";" lines are comments.
bool ForEachTableLine(const std::string& path, const std::function<void(const std::string&)>& line,
                      FileRead* outcome = nullptr);
