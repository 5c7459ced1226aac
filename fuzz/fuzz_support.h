// A bench platform under a private temporary root, shared by the fuzz
// targets that read files.
#pragma once

#include <cstdint>
#include <string>

struct Works;

namespace fuzz {
// Installs (once) a quiet bench platform and returns its root folder.
const std::string& Root();
// Writes the bytes as the file at the amplifier path `path`.
void WriteFile(const std::string& path, const uint8_t* data, size_t size);
}  // namespace fuzz
