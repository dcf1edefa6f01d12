#pragma once
// A failure that stops the program: the entry reports what() in one line and exits non-zero.
#include <stdexcept>

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
