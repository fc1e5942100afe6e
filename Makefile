# Everyday commands over CMake. `make run` and `make test` are all a
# newcomer needs; missing Debian packages are installed (as root) or named.
# Each build is configured from its preset in CMakePresets.json, which an
# IDE opens as well; BUILD=... and the like move a build elsewhere.

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
WIN_BUILD  ?= build-windows
WEB_BUILD  ?= build-web
WEB_PORT   ?= 8080
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 60
CMAKE_FLAGS ?=
MAKEFLAGS += --no-print-directory

.PHONY: all build run test format format-check sanitize fuzz bench look screenshots install package package-test clean deps windows windows-test web web-serve web-test

all: build

deps:
	@scripts/install-deps build gui

build: deps
	@cmake --preset release -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Starts the window; without a display, converts the example database with
# quendra-convert into a temporary folder and shows what it wrote.
run: build
	@scripts/run-quendra $(BUILD)/bin

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The C++ sources laid out by clang-format (.clang-format); format-check
# changes nothing and fails on a file that differs.
format:
	@scripts/install-deps format
	@scripts/format

format-check:
	@scripts/install-deps format
	@scripts/format --check

# The whole test suite in a Debug build under AddressSanitizer and
# UndefinedBehaviorSanitizer.
sanitize: deps
	@cmake --preset asan -B $(ASAN_BUILD) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# Every libFuzzer target for FUZZ_SECONDS, seeded from fuzz/*/corpus.
fuzz:
	@scripts/install-deps build fuzz
	@cmake --preset fuzz -B $(FUZZ_BUILD) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@scripts/run-fuzzers $(FUZZ_BUILD)/bin $(FUZZ_SECONDS)

bench: build
	@scripts/install-deps bench
	@bench/conversion/run.sh

# A screenshot of the window on a virtual display: build/quendra.png.
look: build
	@scripts/install-deps look
	@scripts/screenshot $(BUILD)/bin $(BUILD)/quendra.png

# The README's pictures, redrawn into docs/images: the Qt window under Xvfb
# mid-run and after a run, the Windows window under Wine after a run, and
# the page in headless Chromium after a run.
screenshots: build web windows web/node_modules/.package-lock.json
	@scripts/install-deps look
	@scripts/screenshots $(BUILD)/bin $(WEB_BUILD)/site docs/images $(WIN_BUILD)/bin

# Both Windows programs cross-built with mingw-w64 into $(WIN_BUILD)/bin, the
# portable zip $(WIN_BUILD)/quendra-<version>-win64.zip and the installer
# $(WIN_BUILD)/quendra-<version>-win64.msi (wixl).
windows:
	@scripts/install-deps windows
	@cmake --preset windows -B $(WIN_BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(WIN_BUILD) -j $(JOBS)
	@cmake --build $(WIN_BUILD) --target windows-zip windows-msi

# The Windows test suites under Wine, in a Wine prefix inside $(WIN_BUILD).
windows-test: windows
	@scripts/wine-run $(WIN_BUILD) ctest --test-dir $(WIN_BUILD) --output-on-failure -j $(JOBS)

# The page: the engine compiled with emscripten, gathered in $(WEB_BUILD)/site.
# Debian's emscripten runs its optimizer with node and needs NODE_PATH.
web:
	@scripts/install-deps web
	@NODE_PATH=/usr/share/nodejs emcmake cmake --preset web -B $(WEB_BUILD) >/dev/null
	@NODE_PATH=/usr/share/nodejs cmake --build $(WEB_BUILD) -j $(JOBS)

# Serves the built page on 127.0.0.1 for a look.
web-serve: web
	@node web/serve.mjs $(WEB_BUILD)/site $(WEB_PORT)

web/node_modules/.package-lock.json: web/package.json web/package-lock.json
	@cd web && npm ci --no-audit --no-fund --loglevel=error

# The page in headless Chromium; screenshots land in $(WEB_BUILD)/screenshots.
# Also the engine's byte search tests, built as the page's engine is, under Node.
# The test files run two at a time (each has browsers and servers of its
# own): much of a test's time is the browser's waiting, not the machine's.
# The longest files start first, so that none of them is left running alone
# at the end; every other file follows.
# NODE_PATH: the check of the page's modules parses them with Debian's acorn.
WEB_TESTS_FIRST := $(addprefix web/tests/,offline.test.mjs conversion_files.test.mjs folder.test.mjs \
                     conversion.test.mjs layout.test.mjs)
WEB_TESTS := $(WEB_TESTS_FIRST) $(filter-out $(WEB_TESTS_FIRST),$(sort $(wildcard web/tests/*.test.mjs)))
web-test: web web/node_modules/.package-lock.json
	@NODE_PATH=/usr/share/nodejs cmake --build $(WEB_BUILD) -j $(JOBS) --target quendra_engine_node_tests
	@QUENDRA_SITE=$(abspath $(WEB_BUILD))/site QUENDRA_SCREENSHOTS=$(abspath $(WEB_BUILD))/screenshots \
	  QUENDRA_ENGINE_NODE_TESTS=$(abspath $(WEB_BUILD))/node-tests/quendra_engine_node_tests.js \
	  NODE_PATH=/usr/share/nodejs node --test --test-concurrency=2 $(WEB_TESTS)

install: build
	@cmake --install $(BUILD)

# The Debian package: build/quendra_<version>_amd64.deb.
package: build
	@scripts/install-deps package
	@cd $(BUILD) && cpack -G DEB >/dev/null && ls quendra_*_amd64.deb

# Unpacks the package into a scratch folder, runs lintian and the unpacked
# quendra-convert as an ordinary user (the system is not changed).
package-test: package
	@packaging/check-package "$$(ls -t $(BUILD)/quendra_*_amd64.deb | head -n 1)" $(BUILD)/bin/quendra-convert

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(WIN_BUILD) $(WEB_BUILD)
