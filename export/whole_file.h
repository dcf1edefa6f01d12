#pragma once
// Files written whole or not at all, for the pictures the frame tool makes.
#include <cstdint>
#include <span>
#include <string>

// Writes `bytes` to a temporary file beside `path` and renames it to `path`, so a failed
// write never leaves a half-written file under the final name. The file gets the mode any
// newly created file would get. Throws Failure with the system's reason.
void write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes);

// Writes all of `bytes` to `fd`, going on after short writes and signals. Returns 0, or the
// system's error number for the write that failed.
int write_fully(int fd, std::span<const std::uint8_t> bytes);
