# The two commands a user needs: `make demo` and `make test`.
BUILD      ?= build
BUILD_ASAN ?= build-asan
BUILD_TSAN ?= build-tsan
BUILD_FUZZ ?= build-fuzz
BUILD_WIN  ?= build-win64
BUILD_WIN_DIST ?= build-win64-dist
GENERATOR  := -G Ninja
JOBS       ?= 2
FUZZ_RUNS  ?= 10000000

.PHONY: all deps build test check test-suite test-fuzz test-asan test-tsan fuzz demo bench bench-build clean \
        windows windows-dist dist-windows test-windows

all: build

deps:
	@./scripts/install-deps

# Line tables are all the debug information a failing test's backtrace needs; full
# debug information makes each compile and link of the test programs much slower.
LINE_TABLES := -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_DEBUG="-g1"
# The Linux trees are built with clang: it compiles the test programs (at -O0) in about
# 40 % less processor time than GCC, and the sanitizer builds likewise (13.7 s against
# 23.6 s for tests/sim/instance_test.cpp under ASan+UBSan). GCC still builds every
# portable source, as mingw-w64, for Windows.
CLANG := CC=clang CXX=clang++
# The test trees build the test seams in (stop points, injected file faults, the screenshot
# and start-delay hooks); the release trees (the benchmarks', the zip's) do not. A tree
# configured before the option existed is configured again with it.
TEST_SEAMS := -DVEXTO_TEST_SEAMS=ON
seams = grep -qsx 'VEXTO_TEST_SEAMS:BOOL=ON' $(1)/CMakeCache.txt || cmake -S . -B $(1) $(TEST_SEAMS) >/dev/null

$(BUILD)/build.ninja:
	$(CLANG) cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LINE_TABLES) \
	  $(TEST_SEAMS)

build: deps $(BUILD)/build.ninja
	@$(call seams,$(BUILD))
	cmake --build $(BUILD) -j $(JOBS)

# The quick check: build, then the whole suite once.
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600 -LE windows

# What CI runs: the quick check, a short run of each fuzz target, the whole suite again
# under ASan+UBSan, the client's tests (its worker threads) under ThreadSanitizer, and
# the Windows programs and suites under Wine; the Windows libraries are built beside
# the Linux steps (scripts/check says why).
check:
	./scripts/check

test-suite: test

$(BUILD_FUZZ)/build.ninja:
	$(CLANG) cmake -S . -B $(BUILD_FUZZ) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $(LINE_TABLES) -DVEXTO_FUZZ=ON $(TEST_SEAMS)

# Each fuzz target for VEXTO_FUZZ_SECONDS (20 s); `make fuzz` is the long run.
test-fuzz: deps $(BUILD_FUZZ)/build.ninja
	@$(call seams,$(BUILD_FUZZ))
	cmake --build $(BUILD_FUZZ) --target fuzz_all -j $(JOBS)
	ctest --test-dir $(BUILD_FUZZ) --output-on-failure -j $(JOBS) -L fuzz-run

fuzz: deps
	BUILD_FUZZ=$(BUILD_FUZZ) ./scripts/fuzz-long $(FUZZ_RUNS)

$(BUILD_TSAN)/build.ninja:
	$(CLANG) cmake -S . -B $(BUILD_TSAN) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LINE_TABLES) \
	  -DVEXTO_TSAN=ON $(TEST_SEAMS)

# The client's worker threads, the dispatch worker (ExchangeWorker), and the dispatch part
# with its real threads (the worker, the client's workers, the receipts' status polls)
# through whole dispatches against the simulator: faults, a quit in the middle of a row, the
# not-connected end, a test send beside the QR page's readings.
TSAN_ENV := TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp"
test-tsan: deps $(BUILD_TSAN)/build.ninja
	@$(call seams,$(BUILD_TSAN))
	cmake --build $(BUILD_TSAN) --target api_tests dispatch_tests dispatch_service_tests -j $(JOBS)
	$(TSAN_ENV) ctest --test-dir $(BUILD_TSAN) --output-on-failure -j $(JOBS) --timeout 900 -L api
	$(TSAN_ENV) ctest --test-dir $(BUILD_TSAN) --output-on-failure -j $(JOBS) --timeout 900 \
	  -R '^(ExchangeWorker|DispatchServiceTest)\.'

$(BUILD_ASAN)/build.ninja:
	$(CLANG) cmake -S . -B $(BUILD_ASAN) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug \
	  $(LINE_TABLES) -DVEXTO_SANITIZE=ON $(TEST_SEAMS)

test-asan: deps $(BUILD_ASAN)/build.ninja
	@$(call seams,$(BUILD_ASAN))
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(BUILD_ASAN) --output-on-failure -j $(JOBS) --timeout 900 -LE windows

demo: build
	./scripts/demo $(BUILD)

# Only what the benchmarks run; the release tree needs no tests or program.
BENCH_TARGETS := store_bench api_media_memory api_request_cost app_idle_tick app_row_cost \
                 app_deliveries_cost app_receipts_pace app_ui_stall app_start_stall \
                 app_window_follow

# Building them is part of `make check`, so that a change a benchmark no longer compiles
# against is caught where it is made; running them stays `make bench`'s.
bench-build: deps
	cmake -S . -B build-release $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DVEXTO_BENCH=ON \
	  -DVEXTO_TEST_SEAMS=OFF
	cmake --build build-release -j $(JOBS) --target $(BENCH_TARGETS)

bench: bench-build
	./bench/run-all build-release

# The Windows programs, cross-built with mingw-w64 against libraries built from Debian's
# sources (scripts/windows-deps keeps them in a cache outside the clone). A tree configured
# against another cache folder is made anew: CMake keeps the Qt it found first.
# windows_tree TREE OPTIONS: configures TREE for Windows with OPTIONS.
define windows_tree
deps=$$(./scripts/windows-deps) && \
	{ grep -qsx "VEXTO_WIN_DEPS:[A-Z]*=$$deps" $(1)/CMakeCache.txt || rm -rf $(1); } && \
	cmake -S . -B $(1) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake -DVEXTO_WIN_DEPS=$$deps \
	  -DCMAKE_PREFIX_PATH=$$deps -DQT_HOST_PATH=/usr \
	  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake $(2) >/dev/null
endef

# The Windows test tree: the programs with their test seams, and the Windows suites.
windows:
	@$(call windows_tree,$(BUILD_WIN),$(TEST_SEAMS))
	cmake --build $(BUILD_WIN) -j $(JOBS)

# The zip's programs, built without any test seam; only what the zip ships.
WIN_DIST_TARGETS := vexto-whatsapp vexto-evolution
windows-dist:
	@$(call windows_tree,$(BUILD_WIN_DIST),-DVEXTO_TEST_SEAMS=OFF)
	cmake --build $(BUILD_WIN_DIST) -j $(JOBS) --target $(WIN_DIST_TARGETS)

# The folder a support person copies next to the business application, as a zip in dist/.
dist-windows: windows-dist
	./scripts/dist-windows $(BUILD_WIN_DIST) dist

# The Windows suites under Wine, then the Windows programs driven from Linux: against the
# simulator, and sharing locks with Linux and Windows processes. A Windows program with
# windows needs an X display under Wine: one Xvfb for the whole run. The zip is packed from
# the release tree (its programs are searched for the test hooks' names: there must be none).
test-windows: windows windows-dist build
	ctest --test-dir $(BUILD_WIN) --output-on-failure -j $(JOBS) --timeout 900
	./scripts/wine-run --stop
	VEXTO_WIN_BIN=$(CURDIR)/$(BUILD_WIN)/bin xvfb-run -a -s "-screen 0 1024x768x24" \
	  ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 900 -L windows
	./scripts/wine-run --stop

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_TSAN) $(BUILD_FUZZ) $(BUILD_WIN) $(BUILD_WIN_DIST) build-release dist
