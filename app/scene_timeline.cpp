#include "app/scene_timeline.h"

#include "base/failure.h"
#include "paint/scene.h"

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

bool paint_frame_at(SceneTimeline& timeline, Canvas& canvas, std::optional<WallInstant> now) {
    // A clock that cannot be read, or reads earlier than the start, gives no frame.
    const auto elapsed_ms = now ? elapsed_ms_between(timeline.start, *now) : std::nullopt;
    // This frame's milliseconds against the last frame's scroll, which is half of its
    // milliseconds. The units differ by design, not by slip: with the clock running forward
    // only the first millisecond fails; a wall clock set back shows the earlier picture at
    // once, unless it went back by over half the time since the start, when nothing is
    // painted until the milliseconds pass that scroll again.
    if (!elapsed_ms || !(*elapsed_ms > timeline.scroll)) return false;
    timeline.scroll = scroll_at(*elapsed_ms);
    paint_picture(canvas, *elapsed_ms);
    return true;
}

bool paint_frame(SceneTimeline& timeline, Canvas& canvas) {
    return paint_frame_at(timeline, canvas, read_realtime());
}
