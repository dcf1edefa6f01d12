#include "window/wayland/outputs.h"

#include <algorithm>
#include <wayland-client.h>

#include "window/window_scale.h"

namespace {

// Scale and done came with wl_output 2, release with 3.
constexpr std::uint32_t output_version = 3;

void output_geometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                     std::int32_t, const char*, const char*, std::int32_t) {}
void output_mode(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}
void output_done(void* data, wl_output*) {
    auto& output = *static_cast<Output*>(data);
    output.scale = output.pending_scale;
}
void output_scale(void* data, wl_output*, std::int32_t factor) {
    // Held between 1 and 4 where it is read.
    static_cast<Output*>(data)->pending_scale = factor;
}
void output_name(void*, wl_output*, const char*) {}
void output_description(void*, wl_output*, const char*) {}

const wl_output_listener output_listener{
    .geometry = output_geometry,
    .mode = output_mode,
    .done = output_done,
    .scale = output_scale,
    .name = output_name,
    .description = output_description,
};

} // namespace

void add_output(Outputs& outputs, wl_registry* registry, std::uint32_t name,
                std::uint32_t version) {
    auto output = std::make_unique<Output>();
    output->name = name;
    output->proxy.reset(static_cast<wl_output*>(
        wl_registry_bind(registry, name, &wl_output_interface, std::min(version, output_version))));
    if (!output->proxy) return; // the connection broke; the next dispatch says so
    wl_output_add_listener(output->proxy.get(), &output_listener, output.get());
    outputs.push_back(std::move(output));
}

void remove_output(Outputs& outputs, std::uint32_t name) {
    std::erase_if(outputs, [&](const auto& output) { return output->name == name; });
}

void surface_on_output(Outputs& outputs, const wl_output* output, bool entered) {
    for (auto& each : outputs)
        if (each->proxy.get() == output) each->entered = entered;
}

std::int32_t highest_scale(const Outputs& outputs) {
    std::int32_t highest = 1;
    for (const auto& output : outputs)
        if (output->entered) highest = std::max(highest, output->scale);
    // A compositor's nonsense scale (0, negative, huge) makes no picture of no pixels, nor one
    // beyond what memory or sizes hold.
    return clamped_scale(highest, 1).numerator;
}
