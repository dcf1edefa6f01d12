#pragma once
// Files written whole or not at all, for the pictures the frame tool makes.
#include <cstdint>
#include <span>
#include <string>

// Writes `bytes` to a new temporary file beside `path` and renames it to `path`, replacing
// whatever stands there, so a failed write never leaves a half-written file under the final
// name. The file gets the mode any newly created file gets (0666 less the umask). Throws
// Failure with the system's reason, and leaves no temporary file behind.
void write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes);

// The same, but never in place of anything: when something (even a dangling symbolic link)
// stands at `path` when the file is given its name, that is kept, nothing is written and the
// answer is false.
[[nodiscard]] bool write_new_file(const std::string& path, std::span<const std::uint8_t> bytes);

// Writes all of `bytes` to `fd`, going on after short writes and signals. Returns 0, or the
// system's error number for the write that failed.
int write_fully(int fd, std::span<const std::uint8_t> bytes);
