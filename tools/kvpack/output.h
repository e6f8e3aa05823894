// Writing extracted bytes to disk: whole or not at all, never outside the chosen place.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes one member to out. An existing device or FIFO is written into; a symbolic
// link is followed and its target gets the bytes; a regular file is replaced whole
// through a temporary file in its folder and keeps its mode and owner; a new file
// gets 0666 less the umask. Returns "" on success, else the reason; note tells of
// other hard links that keep the old bytes.
std::string WriteOutFile(const char* out, const uint8_t* data, uint32_t size, std::string& note);

// The folder that extract -d writes below; created when missing.
struct OutFolder {
  int fd = -1;  // POSIX: the folder, opened once, so later steps cannot be redirected
  std::string path;
};
std::string OpenOutFolder(const char* path, OutFolder& folder);
void CloseOutFolder(OutFolder& folder);

// Writes the bytes under folder/parts[0]/.../parts[n-1], making the folder steps.
// No step is followed through a symbolic link; the last is replaced, never written through.
std::string WriteBelowFolder(const OutFolder& folder, const std::vector<std::string>& parts, const uint8_t* data,
                             uint32_t size);
