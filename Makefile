# The README's two commands, `./dev run` and `./dev test`, install what is missing and
# then run `make run` and `make test`.
BUILD ?= build
SANITIZED ?= build-sanitized
WERROR ?= OFF
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all deps configure build sanitized run test test-under-load soak bench install docs clean fresh-check

all: build

# The packages a build needs, and the tests' too when it builds them.
deps:
	@scripts/install-deps $(if $(filter ON,$(TESTING)),test,run)

# A user's build is the programs alone; `make test` and `make bench` ask for their parts
# (and a build that has them keeps them).
TESTING ?= OFF
BENCH ?= OFF
configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTESSALINE_WERROR=$(WERROR) \
	  $(if $(filter ON,$(TESTING)),-DBUILD_TESTING=ON) \
	  $(if $(filter ON,$(BENCH)),-DTESSALINE_BENCH=ON) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The command people typed, for messages: ./dev sets it to its own name.
TESSALINE_ENTRY ?= make

# The program on this session's display; without one, its line and a hint how else to see
# the pictures (scripts/run-tessaline).
run: build
	@scripts/run-tessaline $(BUILD) "$(TESSALINE_ENTRY) run"

# Every test twice: as built for users, then under AddressSanitizer (with leak checks)
# and UndefinedBehaviorSanitizer.
test: TESTING = ON
test: build sanitized
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@cd $(SANITIZED) && \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  TESSALINE_ENDURANCE_FRAMES=1000 \
	  ctest --output-on-failure -j $(JOBS)

# The same while two CPU-bound processes run beside it (scripts/under-load): a test that
# passes only on a quiet machine fails here.
test-under-load: TESTING = ON
test-under-load: build sanitized
	@scripts/under-load $(MAKE) --no-print-directory test

# Endurance runs of 200,000 frames per phase (minutes each: painting sets the pace, not
# the 4 ms limit), for people.
soak: TESTING = ON
soak: build
	@cd $(BUILD) && TESSALINE_ENDURANCE_FRAMES=200000 ctest --output-on-failure -L endurance -V

sanitized: TESTING = ON
sanitized: deps
	@cmake -S . -B $(SANITIZED) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALINE_WERROR=$(WERROR) \
	  -DTESSALINE_SANITIZE=ON -DBUILD_TESTING=ON >/dev/null
	@cmake --build $(SANITIZED) -j $(JOBS)

# The X11 benchmarks open their windows on their own X servers, even in a Wayland session.
X11_SESSION = env -u WAYLAND_DISPLAY -u WAYLAND_SOCKET
bench: TESTING = ON
bench: BENCH = ON
bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target tessaline_bench tessaline_frame_rate \
	  tessaline_x11_refresh_figures tessaline_wayland_figures tessaline_kwin_figures \
	  tessaline_mutter_figures tessaline-frame
	@$(X11_SESSION) $(BUILD)/bench/tessaline_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true \
	  --benchmark_out=$(BUILD)/bench.json --benchmark_out_format=json >/dev/null
	@python3 scripts/bench-table $(BUILD)/bench.json
	@$(X11_SESSION) $(BUILD)/bench/tessaline_frame_rate
	@$(X11_SESSION) $(BUILD)/bench/tessaline_x11_refresh_figures
	@$(BUILD)/bench/tessaline_wayland_figures
	@$(BUILD)/bench/tessaline_kwin_figures
	@$(BUILD)/bench/tessaline_mutter_figures
	@python3 scripts/bench-export $(BUILD)/tessaline-frame --rounds 1

# The programs, the desktop entry with its icon and metadata, and the man pages under PREFIX.
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

# The README's gallery: one picture per phase, rendered small by tessaline-frame, and above
# it the first 25 seconds as an animation.
GALLERY_MS = 5000 16000 19800 22000
PREVIEW = --size 450x270 --from 0 --to 25000 --fps 15
docs: build
	@rm -f docs/frame-*.png
	@for ms in $(GALLERY_MS); do \
	  $(BUILD)/tessaline-frame --size 450x270 $$ms docs/frame-$$ms.png || exit 1; done
	@$(BUILD)/tessaline-frame --force $(PREVIEW) --webp docs/preview.webp

# For maintainers, not part of `make test`: the README's test command in a minimal Debian 12
# root made by debootstrap (as root; a full build in there takes a while).
fresh-check:
	@scripts/fresh-check

clean:
	@rm -rf $(BUILD) $(SANITIZED)
