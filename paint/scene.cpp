/*
 * Turns an elapsed time into one frame, keeping no state between calls, so any moment can be
 * painted on its own. Time gives a pose and a scroll offset; the scroll then picks the phase, the
 * flags' positions and the lone walker's height. The public painters differ in whether they clear
 * the canvas first and draw the emblem, and all end in paint_layers.
 */
#include "paint/scene.h"

#include <algorithm>
#include <array>

#include "paint/chevrons.h"
#include "paint/emblem.h"
#include "paint/star_chevron.h"
#include "paint/stripes.h"
#include "paint/walker.h"

// Counts 6 ms steps within the 600 ms cycle: 1000 ms gives 166 steps, so step 66 and pose 1.
// Expects a time that is not negative.
std::uint32_t pose_step_at(float elapsed_ms) {
    const float sixths = elapsed_ms / 6.0f;
    // Truncated toward zero, saturating at the largest 32-bit value.
    const std::uint32_t steps =
        sixths >= 4294967296.0f ? UINT32_MAX : static_cast<std::uint32_t>(sixths);
    return steps % 100;
}

std::uint8_t pose_at(float elapsed_ms) {
    const std::uint32_t step = pose_step_at(elapsed_ms);
    return step < 40 ? 0 : step < 80 ? 1 : 2;
}

float scroll_at(float elapsed_ms) {
    return elapsed_ms * 0.5f;
}

// Here a bound belongs to the later height: at scroll 2700, 5.4 seconds in, the answer is already
// 618.
float walker_y_at(float scroll) {
    if (scroll < 2700.0f) return 690.0f;
    if (scroll < 4500.0f) return 618.0f;
    return 510.0f;
}

Phase phase_at(float scroll) {
    // Upper bounds belong to the earlier phase.
    if (scroll <= 7200.0f) return Phase::procession;
    if (scroll <= 9000.0f) return Phase::six_chevron_entry;
    if (scroll <= 10800.0f) return Phase::star_entry;
    return Phase::walker_ring;
}

namespace {

// The three striped flags of the procession, top stripe first.
constexpr std::array<Rgba, 3> flag_a{
    {{0x00, 0x00, 0xFF, 255}, {0xFF, 0x00, 0x00, 255}, {0x00, 0x00, 0x00, 255}}};
constexpr std::array<Rgba, 3> flag_b{
    {{0xFF, 0x21, 0xB1, 255}, {0xFF, 0xD8, 0x00, 255}, {0x21, 0xB1, 0xFF, 255}}};
constexpr std::array<Rgba, 5> flag_c{{{0x74, 0xD7, 0xEE, 255},
                                      {0xFF, 0xAF, 0xC8, 255},
                                      {0xFF, 0xFF, 0xFF, 255},
                                      {0xFF, 0xAF, 0xC8, 255},
                                      {0x74, 0xD7, 0xEE, 255}}};
constexpr Rgba lone_walker_colour{0x14, 0x00, 0xF0, 255};

// Five full-canvas flags side by side, one canvas width apart, all painted every frame.
void paint_procession(Canvas& canvas, float scroll, bool with_emblem) {
    // Flags travel right as scroll grows: at 2700 flag_b starts at x = 900 and flag_c, at -900,
    // fills the left half.
    paint_stripes(canvas, flag_a, scroll);
    if (with_emblem) draw_emblem_glyph(canvas, scroll);
    paint_stripes(canvas, flag_b, scroll - 1800.0f);
    paint_stripes(canvas, flag_c, scroll - 3600.0f);
    paint_rainbow(canvas, scroll - 5400.0f);
    paint_five_chevrons(canvas, scroll - 7200.0f);
}

void paint_layers(Canvas& canvas, float elapsed_ms, bool with_emblem) {
    const std::uint8_t pose = pose_at(elapsed_ms);
    const float scroll = scroll_at(elapsed_ms);
    // Back to front. An entering flag's left edge rises from -900 to 0 over the first half
    // of its phase and then stands still.
    switch (phase_at(scroll)) {
    case Phase::procession:
        paint_procession(canvas, scroll, with_emblem);
        break;
    case Phase::six_chevron_entry:
        paint_five_chevrons(canvas, 0.0f);
        // At x = -900 the outermost tip is just at the canvas's left edge, so the chevrons slide
        // in from nothing.
        paint_six_chevrons(canvas, std::min(scroll - 8100.0f, 0.0f));
        break;
    case Phase::star_entry: {
        const float x = std::min(scroll - 9900.0f, 0.0f);
        // Must be followed by the star chevron at the same x, since shapes its blue would hide are
        // left out.
        paint_progress_flag_under(canvas, x);
        paint_star_chevron_with_stars(canvas, x);
        break;
    }
    case Phase::walker_ring:
        paint_progress_flag_under(canvas, 0.0f);
        paint_star_chevron_with_walkers(canvas, pose, 0.0f, 30.0f);
        break;
    }
    // Painted last in every phase, so no flag covers it.
    paint_walker(canvas, pose, lone_walker_colour, 1125.0f, walker_y_at(scroll), 30.0f);
}

} // namespace

void paint_scene(Canvas& canvas, float elapsed_ms) {
    paint_layers(canvas, elapsed_ms, true);
}

void paint_scene_without_emblem(Canvas& canvas, float elapsed_ms) {
    paint_layers(canvas, elapsed_ms, false);
}

void paint_picture(Canvas& canvas, float elapsed_ms) {
    clear_canvas(canvas, Rgba{255, 255, 255, 255});
    paint_scene(canvas, elapsed_ms);
}
