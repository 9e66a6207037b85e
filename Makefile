# Thin front door over CMake. `make run` and `make test` are all a fresh
# Debian 12 or 13 machine needs: they install what is missing first.

BUILD      ?= build
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local
FUZZ_SECONDS ?= 60
SUITE      ?=
CMAKE_FLAGS ?=

.PHONY: all build deps deps-build deps-package test test-sanitize test-plain cross-check bench fuzz run screenshot install package package-check fresh-check format format-check translations clean

all: build

deps-build:
	@scripts/install-deps.sh build

deps:
	@scripts/install-deps.sh test

deps-package:
	@scripts/install-deps.sh package

# The default build is the program alone: no tests, benchmarks or fuzzers, so
# it needs only what `install-deps.sh build` installs.
$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DQUILLABY_TESTS=OFF $(CMAKE_FLAGS)

build: deps-build $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# The test build treats warnings as errors.
test: deps
	cmake -S . -B build-test -DQUILLABY_TESTS=ON -DQUILLABY_WERROR=ON $(CMAKE_FLAGS)
	cmake --build build-test -j $(JOBS)
	cd build-test && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B build-asan -DQUILLABY_TESTS=ON -DQUILLABY_WERROR=ON -DQUILLABY_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS) -LE nosanitize

# The core with its plain loops alone (-DQUILLABY_SIMD=OFF), as processors
# without vector instructions run it: the tests that need no window, and the
# fuzz seeds.
test-plain: deps
	cmake -S . -B build-plain -DQUILLABY_TESTS=ON -DQUILLABY_WERROR=ON -DQUILLABY_GUI=OFF -DQUILLABY_SIMD=OFF $(CMAKE_FLAGS)
	cmake --build build-plain -j $(JOBS)
	cd build-plain && ctest --output-on-failure -j $(JOBS)

# The core, the encoder and converter tests and quillaby-convert built for
# arm64 and s390x with Debian's cross compilers and run under qemu-user.
cross-check:
	@scripts/install-deps.sh cross
	JOBS=$(JOBS) scripts/cross-check.sh

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUILLABY_BENCH=ON -DQUILLABY_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build-bench -j $(JOBS)
	cmake --build build-bench --target run-bench

fuzz: deps
	CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLABY_FUZZ=ON -DQUILLABY_TESTS=OFF -DQUILLABY_GUI=OFF $(CMAKE_FLAGS)
	cmake --build build-fuzz -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/run-fuzzers.sh build-fuzz

run: build
	@if [ -x $(BUILD)/quillaby ]; then $(BUILD)/quillaby; \
	else printf 'Mail me at jane.doe@example.org or call 555-0123.\n' | $(BUILD)/quillaby-convert --count; fi

# docs/screenshot.png, the window under Xvfb, and in German and French
# (screenshot-de.png, screenshot-fr.png).
screenshot: build deps
	LANG=C.UTF-8 LC_ALL= LANGUAGE= scripts/screenshot.sh $(BUILD)/quillaby docs/screenshot.png
	LANG=de_DE.UTF-8 LC_ALL= LANGUAGE= scripts/screenshot.sh $(BUILD)/quillaby docs/screenshot-de.png
	LANG=fr_FR.UTF-8 LC_ALL= LANGUAGE= scripts/screenshot.sh $(BUILD)/quillaby docs/screenshot-fr.png

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, built as Debian builds its own: with dpkg-buildflags'
# hardening flags, which also map this folder's path out of the programs, and
# with every time stamp (the resource compiler's, the archive's) at the
# commit's time, so that two builds of one commit give the same bytes.
package: deps-package
	export SOURCE_DATE_EPOCH=$$(git log -1 --format=%ct 2>/dev/null || stat -c %Y NEWS) \
	    DEB_BUILD_MAINT_OPTIONS=hardening=+all && \
	cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DQUILLABY_TESTS=OFF \
	    -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	    -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" $(CMAKE_FLAGS) && \
	cmake --build build-package -j $(JOBS) && \
	cd build-package && cpack -G DEB

# lintian on the package (no error, no warning), a second build of the same
# commit in another folder that must give the same bytes, and the package
# installed with apt, used and removed again.
package-check: package
	lintian --fail-on error,warning build-package/quillaby_*.deb
	scripts/package-reproducible.sh build-package
	scripts/package-smoke.sh build-package

# The two set-up commands on a clean root of each supported Debian release
# (debootstrap; needs root): SUITE=bookworm or SUITE=trixie for one of them.
fresh-check:
	scripts/fresh-check.sh $(SUITE)

format: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# The window's texts to translate, brought up to date from window/texts.* (all
# of them live there); new ones then wait in the .ts files for a translator.
translations: deps-build
	/usr/lib/qt6/bin/lupdate -no-obsolete -locations none window/texts.cpp window/texts.h \
		-ts window/translations/quillaby_de.ts window/translations/quillaby_fr.ts

clean:
	rm -rf build build-test build-asan build-plain build-cross-* build-bench build-fuzz build-package
