#include "tools/frame_options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

#include "paint/conventions.h"

namespace {

// The command line as written, before any value is checked: each option's value as given
// (empty for a flag), or nothing when it is absent.
struct Scanned {
    std::optional<std::string_view> force, size, jobs, from, to, fps, out, raw, webp, help;
    std::vector<std::string_view> operands;
    bool sequence = false; // an option of the sequence form appears, even with a bad value
    std::string error;     // the first thing wrong with the words themselves
};

// Where an option belongs in the forms of the command line.
enum class Place : std::uint8_t {
    files,       // optional in every form that writes files
    anywhere,    // optional in every form
    sequence,    // optional in the sequence forms
    required,    // required in the sequence forms
    destination, // where a sequence goes, exactly one; one with a value writes a file there
    alone,       // the whole command
};

struct Option {
    std::string_view name;
    std::string_view value; // its value as the usage names it; empty for a flag
    Place place;
    std::optional<std::string_view> Scanned::*given;
};

// Every option, in the order the usage and the refusals name them.
constexpr std::array<Option, 10> options{{
    {"--force", "", Place::files, &Scanned::force},
    {"--size", "WxH", Place::anywhere, &Scanned::size},
    {"--jobs", "N", Place::sequence, &Scanned::jobs},
    {"--from", "MS", Place::required, &Scanned::from},
    {"--to", "MS", Place::required, &Scanned::to},
    {"--fps", "N", Place::required, &Scanned::fps},
    {"--out", "DIR", Place::destination, &Scanned::out},
    {"--raw", "", Place::destination, &Scanned::raw},
    {"--webp", "OUT.webp", Place::destination, &Scanned::webp},
    {"--help", "", Place::alone, &Scanned::help},
}};

// "--out DIR", "--raw".
std::string written(const Option& option) {
    std::string text(option.name);
    if (!option.value.empty()) text.append(" ").append(option.value);
    return text;
}

std::vector<const Option*> options_in(Place place) {
    std::vector<const Option*> found;
    for (const Option& option : options)
        if (option.place == place) found.push_back(&option);
    return found;
}

// One form of the command line, after "usage: ": its options, then `ending`.
std::string form(bool sequence, bool writes_files, std::string_view ending) {
    std::string text = "tessaline-frame";
    for (const Option& option : options) {
        const bool optional = option.place == Place::anywhere ||
                              (option.place == Place::files && writes_files) ||
                              (option.place == Place::sequence && sequence);
        if (optional) text.append(" [").append(written(option)).append("]");
        if (option.place == Place::required && sequence) text.append(" ").append(written(option));
    }
    return text.append(" ").append(ending);
}

// "--out DIR | --raw | --webp OUT.webp" with `separator` between them, or the last two
// joined by `last` instead.
std::string destinations(std::string_view separator, std::string_view last) {
    const auto all = options_in(Place::destination);
    std::string text;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (i > 0) text += i + 1 == all.size() ? last : separator;
        text += written(*all[i]);
    }
    return text;
}

std::string single_usage() {
    return std::string("usage: ").append(form(false, true, "ELAPSED_MS OUT.png"));
}

std::string sequence_usage() {
    const std::string ending = std::string("(").append(destinations(" | ", " | ")).append(")");
    return std::string("usage: ").append(form(true, true, ending));
}

enum class Whole { ok, not_whole, too_large };

// Digits only: no sign, no fraction, no spaces, nothing after.
Whole parse_whole(std::string_view text, std::uint64_t& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return Whole::not_whole;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) return Whole::too_large;
    if (error != std::errc{} || end != text.data() + text.size()) return Whole::not_whole;
    return Whole::ok;
}

std::string quoted(std::string_view text) {
    std::string out(1, '"');
    out.append(text).push_back('"');
    return out;
}

Scanned scan(const std::vector<std::string_view>& args) {
    Scanned s;
    for (std::size_t i = 0; i < args.size() && s.error.empty(); ++i) {
        const std::string_view arg = args[i];
        if (!arg.starts_with("--")) {
            s.operands.push_back(arg);
            continue;
        }
        // --name VALUE and --name=VALUE alike.
        const std::size_t eq = arg.find('=');
        const std::string_view name = arg.substr(0, eq);
        std::optional<std::string_view> inline_value;
        if (eq != std::string_view::npos) inline_value = arg.substr(eq + 1);
        const auto option = std::find_if(options.begin(), options.end(),
                                         [&](const Option& o) { return o.name == name; });
        if (option == options.end()) {
            s.error = "unknown option " + std::string(arg);
            continue;
        }
        if (option->place == Place::sequence || option->place == Place::required ||
            option->place == Place::destination)
            s.sequence = true;
        std::optional<std::string_view>& given = s.*option->given;
        if (option->value.empty() && inline_value) {
            s.error = std::string(name) + " takes no value";
        } else if (option->value.empty()) {
            given = "";
        } else if (inline_value) {
            given = inline_value;
        } else if (i + 1 < args.size()) {
            given = args[++i];
        } else {
            s.error = std::string(name) + " needs a value";
        }
    }
    return s;
}

// Up to 1800 x 1080, the picture shrunk by a whole factor; above, painted at a larger scale.
std::optional<PictureSize> parse_size(std::string_view text) {
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    std::uint64_t width = 0, height = 0;
    if (parse_whole(text.substr(0, x), width) != Whole::ok ||
        parse_whole(text.substr(x + 1), height) != Whole::ok || width == 0 || height == 0)
        return std::nullopt;
    if (width > 1800) {
        // Far beyond the largest scale, and small enough for signed arithmetic.
        if (width > 1'000'000 || height > 1'000'000) return std::nullopt;
        const auto scale =
            picture_scale(static_cast<std::int64_t>(width), static_cast<std::int64_t>(height));
        if (!scale) return std::nullopt;
        return PictureSize{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 1,
                           *scale};
    }
    if (1800 % width != 0 || height * (1800 / width) != 1080) return std::nullopt;
    return PictureSize{static_cast<std::int32_t>(width),
                       static_cast<std::int32_t>(height),
                       static_cast<std::int32_t>(1800 / width),
                       {}};
}

// Checks an elapsed time; the reason it is refused, or nothing.
std::optional<std::string> parse_ms(std::string_view what, std::string_view text,
                                    std::uint64_t& value) {
    switch (parse_whole(text, value)) {
    case Whole::ok:
        return std::nullopt;
    case Whole::too_large:
        return std::string(what) + " " + std::string(text) + " is too large";
    case Whole::not_whole:
        break;
    }
    return std::string(what) + " must be a whole number of milliseconds, 0 or more, not " +
           quoted(text);
}

// The sequence form; returns the reason it is refused, or nothing.
std::optional<std::string> parse_sequence(const Scanned& s, FrameRequest& request) {
    if (!s.operands.empty()) return "unexpected operand " + quoted(s.operands.front());
    for (const Option* option : options_in(Place::required))
        if (!(s.*option->given)) return "missing " + std::string(option->name);
    // Exactly one destination; the first two given are named.
    std::vector<const Option*> given;
    for (const Option* option : options_in(Place::destination))
        if (s.*option->given) given.push_back(option);
    if (given.size() > 1)
        return "give " + written(*given[0]) + " or " + written(*given[1]) + ", not both";
    if (given.empty()) return "missing " + destinations(", ", " or ");
    if (!given[0]->value.empty() && (s.*given[0]->given)->empty())
        return std::string(given[0]->name) + " is empty";

    FrameRange range;
    if (auto why = parse_ms("--from", *s.from, range.from_ms)) return why;
    if (auto why = parse_ms("--to", *s.to, range.to_ms)) return why;
    std::uint64_t fps = 0;
    if (parse_whole(*s.fps, fps) != Whole::ok || fps == 0 || fps > 1000)
        return "--fps must be a whole number of frames per second from 1 to 1000, not " +
               quoted(*s.fps);
    range.fps = static_cast<std::uint32_t>(fps);
    if (range.to_ms < range.from_ms)
        return "--to " + std::string(*s.to) + " is before --from " + std::string(*s.from);
    const auto count =
        frame_count_within(range.to_ms - range.from_ms, range.fps, max_sequence_frames);
    if (!count)
        return "that range makes more than " + std::to_string(max_sequence_frames) +
               " frames, too many for one run";

    if (s.jobs) {
        std::uint64_t jobs = 0;
        if (parse_whole(*s.jobs, jobs) != Whole::ok || jobs == 0 || jobs > max_jobs)
            return "--jobs must be a whole number from 1 to " + std::to_string(max_jobs) +
                   ", not " + quoted(*s.jobs);
        request.jobs = static_cast<unsigned>(jobs);
    }

    request.range = range;
    request.frame_count = *count;
    request.output = s.raw    ? SequenceOutput::raw
                     : s.webp ? SequenceOutput::webp
                              : SequenceOutput::directory;
    request.out = s.raw ? "" : s.webp ? *s.webp : *s.out;
    return std::nullopt;
}

} // namespace

const std::string& frame_usage() {
    static const std::string usage = [] {
        std::string text = single_usage();
        // A destination with a value is a file written there.
        for (const Option* destination : options_in(Place::destination))
            text.append("\n       ")
                .append(form(true, !destination->value.empty(), written(*destination)));
        return text;
    }();
    return usage;
}

ParsedArgs parse_frame_args(const std::vector<std::string_view>& args) {
    const Scanned s = scan(args);
    ParsedArgs parsed;
    auto refuse = [&](const std::string& why) {
        parsed.refusal = "tessaline-frame: " + why + "; ";
        parsed.refusal += s.sequence ? sequence_usage() : single_usage();
        return parsed;
    };
    if (!s.error.empty()) return refuse(s.error);
    if (s.help) {
        parsed.help = true;
        return parsed;
    }
    FrameRequest& request = parsed.request;
    request.force = s.force.has_value();
    if (s.size) {
        const auto size = parse_size(*s.size);
        if (!size)
            return refuse("--size must be 1800x1080 divided by a whole number, such as 900x540 "
                          "or 450x270, or 1800x1080 times a scale up to 4 with both sides "
                          "whole, such as 3600x2160 or 4800x2880, not " +
                          quoted(*s.size));
        request.size = *size;
    }

    if (s.sequence) {
        if (auto why = parse_sequence(s, request)) return refuse(*why);
        return parsed;
    }
    if (s.operands.size() != 2) {
        parsed.refusal = frame_usage();
        return parsed;
    }
    if (auto why = parse_ms("ELAPSED_MS", s.operands[0], request.elapsed_ms)) return refuse(*why);
    if (s.operands[1].empty()) return refuse("OUT.png is empty");
    request.out = s.operands[1];
    return parsed;
}

std::uint64_t frame_offset_ms(std::uint64_t k, std::uint32_t fps) {
    // Whole seconds apart from the remainder keeps the products small.
    const std::uint64_t seconds = k / fps, rest = k % fps;
    return seconds * 1000 + (rest * 2000 + fps) / (2 * std::uint64_t{fps});
}

std::optional<std::uint64_t> frame_count_within(std::uint64_t span_ms, std::uint32_t fps,
                                                std::uint64_t limit) {
    // Each whole second of the span holds fps frames; in the last part second, frame r
    // falls within `ms` when round(r × 1000 / fps) <= ms, that is r < fps × (2 ms + 1) / 2000.
    const std::uint64_t seconds = span_ms / 1000, ms = span_ms % 1000;
    if (seconds > limit) return std::nullopt;
    const std::uint64_t count = seconds * fps + (fps * (2 * ms + 1) + 1999) / 2000;
    if (count > limit) return std::nullopt;
    return count;
}
