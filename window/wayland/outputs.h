#pragma once
// The compositor's outputs and which of them the window's surface is on: the buffer scale
// is the highest integer scale among those (1 to 4), 1 while it is on none.
#include <cstdint>
#include <memory>
#include <vector>

#include "window/wayland/owned.h"

struct Output {
    Owned<wl_output> proxy;
    std::uint32_t name = 0; // the registry's name for it, by which it is withdrawn
    std::int32_t scale = 1;
    std::int32_t pending_scale = 1; // takes effect at the output's done event
    bool entered = false;           // the surface is (partly) on it
};

// Each output stays where it is, since its listener points at it.
using Outputs = std::vector<std::unique_ptr<Output>>;

// Binds the output the registry announced under `name` and listens to its scale.
void add_output(Outputs& outputs, wl_registry* registry, std::uint32_t name, std::uint32_t version);
// Drops the output the registry withdrew; nothing when `name` is not an output.
void remove_output(Outputs& outputs, std::uint32_t name);
// The surface entered (or left) the output; an output not bound here changes nothing.
void surface_on_output(Outputs& outputs, const wl_output* output, bool entered);
// The highest scale of the outputs the surface is on, held between 1 and 4; 1 when it is on
// none.
std::int32_t highest_scale(const Outputs& outputs);
