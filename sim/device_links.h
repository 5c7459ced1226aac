// The device links the bench puts under its root (dev/ttyAMA0 ->
// /dev/pts/7 and the like): one bench at a time per root, a record of the
// links it made, so that the next start replaces its own leftovers (after a
// kill) and refuses everything else at a peer's path, and a way to take them
// all away when the bench ends abruptly.
#pragma once

#include <map>
#include <mutex>
#include <string>

namespace sim {

class DeviceLinks {
 public:
  // The record lives at <root>/var/run/hfamp-bench.links.
  explicit DeviceLinks(std::string root);
  ~DeviceLinks();
  DeviceLinks(const DeviceLinks&) = delete;
  DeviceLinks& operator=(const DeviceLinks&) = delete;

  // Takes the root for this bench; false (with a message) when another
  // bench runs on it. Later calls answer the first one's outcome.
  bool claim(std::string* error);

  // Makes `path` free for the link of `peer`: removes a link an earlier
  // bench on this root recorded, leaves a dangling link into /dev/pts to be
  // replaced. Refuses (with a message) a path another peer of this bench
  // already holds, and any other file.
  enum class Free { kYes, kHeldByPeer, kForeign };
  Free prepare(const std::string& path, const std::string& peer, std::string* error);

  // Records the link at `path` to `device` that `peer` has just made.
  void placed(const std::string& path, const std::string& device, const std::string& peer);
  // Removes every recorded link that still points where it was made to, and
  // empties the record.
  void removeAll();

 private:
  struct Link {
    std::string device;
    std::string peer;  // empty: made by an earlier bench
  };
  void save();  // under m_

  std::string root_;
  std::string record_;
  std::mutex m_;
  int fd_ = -1;
  std::string claimError_;
  std::map<std::string, Link> links_;
};

}  // namespace sim
