#pragma once
// The system's table of shared-memory segments (/proc/sysvipc/shm), read to see which
// segments a process has made and whether any outlive it.
#include <fstream>
#include <sstream>
#include <string>
#include <sys/shm.h>
#include <sys/types.h>
#include <vector>

struct SharedSegment {
    int id = 0;
    unsigned mode = 0; // permissions, and 01000 once marked for removal
    pid_t creator = 0; // the process that made it
    unsigned attached = 0;
};

// The segments that `creator` made and the system still holds.
inline std::vector<SharedSegment> shared_segments_of(pid_t creator) {
    std::ifstream table("/proc/sysvipc/shm");
    std::string line;
    std::getline(table, line); // the column names
    std::vector<SharedSegment> found;
    while (std::getline(table, line)) {
        // key shmid perms size cpid lpid nattch ...; perms in octal
        std::istringstream fields(line);
        long long key = 0, size = 0;
        SharedSegment segment;
        pid_t last = 0;
        fields >> key >> segment.id >> std::oct >> segment.mode >> std::dec >> size >>
            segment.creator >> last >> segment.attached;
        if (fields && segment.creator == creator) found.push_back(segment);
    }
    return found;
}

// Removes, when it goes, whatever segments `creator` left in the table, so that a test that
// finds one left behind does not leave it to the machine.
struct SegmentSweeper {
    pid_t creator;
    ~SegmentSweeper() {
        for (const SharedSegment& segment : shared_segments_of(creator))
            shmctl(segment.id, IPC_RMID, nullptr);
    }
};
