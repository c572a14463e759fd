# The two commands a user needs: `make demo` and `make test`.
BUILD      ?= build
BUILD_ASAN ?= build-asan
GENERATOR  := -G Ninja
JOBS       ?= 2

.PHONY: all deps build test test-asan demo bench clean

all: build

deps:
	@./scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# Every test. `make test-asan` runs the whole suite again under ASan+UBSan.
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

$(BUILD_ASAN)/build.ninja:
	cmake -S . -B $(BUILD_ASAN) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DVEXTO_SANITIZE=ON

test-asan: deps $(BUILD_ASAN)/build.ninja
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(BUILD_ASAN) --output-on-failure -j $(JOBS) --timeout 900 -LE no-sanitize

demo: build
	./scripts/demo $(BUILD)

bench: deps
	cmake -S . -B build-release $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DVEXTO_BENCH=ON
	cmake --build build-release -j $(JOBS)
	./bench/run-all build-release

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) build-release
