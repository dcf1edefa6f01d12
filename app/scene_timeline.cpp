#include "app/scene_timeline.h"

#include <algorithm>

#include "platform/failure.h"

SceneTimeline start_scene_timeline() {
    const auto now = read_realtime();
    if (!now) throw Failure("cannot read the real-time clock");
    return SceneTimeline{*now, 0.0f};
}

std::optional<float> elapsed_ms_between(WallInstant start, WallInstant now) {
    // Wide enough for any pair of instants; -Wpedantic needs the extension marked.
    __extension__ using Wide = __int128;
    __extension__ using UWide = unsigned __int128;
    const Wide nanos = (Wide{now.seconds} - start.seconds) * 1'000'000'000 +
                       (Wide{now.nanoseconds} - start.nanoseconds);
    if (nanos < 0) return std::nullopt;
    // Seconds times 1000 plus the nanoseconds part divided by a million: whole milliseconds.
    const UWide whole_ms = static_cast<UWide>(nanos) / 1'000'000;
    return static_cast<float>(whole_ms);
}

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

void paint_scene(Canvas& canvas, float elapsed_ms) {
    const float scroll = scroll_at(elapsed_ms);
    switch (phase_at(scroll)) {
    case Phase::procession:
        break;
    case Phase::six_chevron_entry:
        break;
    case Phase::star_entry:
        break;
    case Phase::walker_ring:
        break;
    }
    (void)canvas;
}

bool paint_frame_at(SceneTimeline& timeline, Canvas& canvas, std::optional<WallInstant> now) {
    // A clock that cannot be read, or reads earlier than the start, gives no frame.
    const auto elapsed_ms = now ? elapsed_ms_between(timeline.start, *now) : std::nullopt;
    if (!elapsed_ms || !(*elapsed_ms > timeline.scroll)) return false;
    timeline.scroll = scroll_at(*elapsed_ms);
    paint_scene(canvas, *elapsed_ms);
    return true;
}

bool paint_frame(SceneTimeline& timeline, Canvas& canvas) {
    return paint_frame_at(timeline, canvas, read_realtime());
}
