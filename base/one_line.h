#pragma once
// What a library wrote, as one line of ours: the program's failures are each one line.
#include <string>
#include <string_view>

// `text` with its trailing line breaks dropped and any other line break made a space.
inline std::string one_line(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    std::string line(text);
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}
