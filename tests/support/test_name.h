#pragma once
// Readable names for parameterised cases: "upright 400, bold" becomes "Upright400Bold".
#include <cctype>
#include <string>
#include <string_view>

inline std::string test_name(std::string_view what) {
    std::string name;
    bool upper = true;
    for (const char c : what) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return name;
}
