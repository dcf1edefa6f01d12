#include "tools/frame_memory.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

constexpr std::uint64_t canvas_bytes(std::uint64_t width, std::uint64_t height) {
    return width * height * 4;
}

// The first number in a file (a cgroup's limit or usage); nothing for "max" or no file.
std::optional<std::uint64_t> number_in(const std::string& path) {
    std::ifstream in(path);
    std::uint64_t value = 0;
    if (!(in >> value)) return std::nullopt;
    return value;
}

// MemAvailable from meminfo: free memory and what the kernel may reclaim for us.
std::optional<std::uint64_t> system_available(const std::string& root) {
    std::ifstream in(root + "proc/meminfo");
    std::string key;
    std::uint64_t kilobytes = 0;
    std::string unit;
    while (in >> key >> kilobytes) {
        std::getline(in, unit);
        if (key == "MemAvailable:") return kilobytes * 1024;
    }
    if (root != "/") return std::nullopt;
    const long pages = sysconf(_SC_AVPHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page <= 0) return std::nullopt;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
}

// The least room any memory cgroup from `dir` up to the hierarchy's top leaves: its limit
// less its usage.
std::optional<std::uint64_t> cgroup_room(std::string top, std::string dir, const char* limit_file,
                                         const char* usage_file) {
    std::optional<std::uint64_t> room;
    while (true) {
        const std::string at = top + dir;
        const auto limit = number_in(at + "/" + limit_file);
        const auto usage = number_in(at + "/" + usage_file);
        if (limit && usage) {
            const std::uint64_t left = *limit > *usage ? *limit - *usage : 0;
            room = room ? std::min(*room, left) : left;
        }
        if (dir.empty() || dir == "/") return room;
        dir.erase(dir.find_last_of('/'));
    }
}

// The room our cgroups leave, from the process's own line in proc/self/cgroup: "0::/path"
// on cgroup v2, "N:...memory...:/path" for v1's memory controller.
std::optional<std::uint64_t> cgroups_room(const std::string& root) {
    std::ifstream in(root + "proc/self/cgroup");
    std::optional<std::uint64_t> room;
    for (std::string line; std::getline(in, line);) {
        const auto first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        std::optional<std::uint64_t> here;
        if (line.compare(0, first, "0") == 0 && controllers.empty())
            here = cgroup_room(root + "sys/fs/cgroup", path, "memory.max", "memory.current");
        else if (("," + controllers + ",").find(",memory,") != std::string::npos)
            here = cgroup_room(root + "sys/fs/cgroup/memory", path, "memory.limit_in_bytes",
                               "memory.usage_in_bytes");
        if (here) room = room ? std::min(*room, *here) : here;
    }
    return room;
}

// Megabytes below 10 GB, so that what is needed and what is there never read the same.
std::string amount(std::uint64_t bytes) {
    char text[32];
    if (bytes < 10'000'000'000)
        std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(bytes) / 1e6);
    else
        std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
    return text;
}

} // namespace

std::uint64_t worker_bytes(const PictureSize& size, SequenceOutput output) {
    const auto width = static_cast<std::uint64_t>(size.width);
    const auto height = static_cast<std::uint64_t>(size.height);
    std::uint64_t bytes = size.factor == 1 ? canvas_bytes(width, height)
                                           : canvas_bytes(1800, 1080) + canvas_bytes(width, height);
    if (output == SequenceOutput::directory) {
        // The pictures are opaque: rows of three channels after a filter byte, and a stream
        // as large as they may compress to (the file itself is far smaller).
        const std::uint64_t rows = height * (1 + width * 3);
        bytes += rows + rows + rows / 1000 + 4096;
    }
    return bytes;
}

std::optional<std::uint64_t> available_memory(const std::string& root) {
    const auto system = system_available(root);
    const auto cgroups = cgroups_room(root);
    if (system && cgroups) return std::min(*system, *cgroups);
    return system ? system : cgroups;
}

WorkerPlan plan_workers(unsigned asked, unsigned processors, std::uint64_t frames,
                        std::uint64_t per_worker, std::optional<std::uint64_t> available,
                        const PictureSize& size) {
    const std::uint64_t wanted = std::min<std::uint64_t>(asked != 0 ? asked : processors, frames);
    if (!available || wanted * per_worker <= *available)
        return {std::max<std::uint64_t>(wanted, 1), {}};
    if (asked != 0)
        return {0, "--jobs " + std::to_string(asked) + " needs about " +
                       amount(wanted * per_worker) + " of memory for " +
                       std::to_string(size.width) + "x" + std::to_string(size.height) +
                       " pictures; " + amount(*available) + " is available"};
    return {std::max<std::uint64_t>(*available / per_worker, 1), {}};
}
