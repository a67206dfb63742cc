# Thin front door to the CMake build.
#
#   make [BUILD=build] [BUILD_TYPE=Release] [CMAKE_FLAGS=...]
#
# The build folder is configured again whenever BUILD_TYPE or CMAKE_FLAGS
# differ from what it was configured with, from a fresh cache, so that a
# flag left out is gone too.
BUILD ?= build
BUILD_TYPE ?= Release
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

# No "Entering/Leaving directory" lines, from this make or from the
# build's own makes below it.
MAKEFLAGS += --no-print-directory

# ccache, where installed, keeps compiled objects between builds, build
# folders and clones (paths below the tree are hashed relative to it;
# CCACHE_DISABLE=1 turns it off).
LAUNCHER := $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_BASEDIR
CONFIG_WANTED := -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(LAUNCHER) $(CMAKE_FLAGS)

.PHONY: all configure run test bench clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

# Configures folder $(1) with the options $(2), from a fresh cache when
# they differ from those it was configured with last, and again while it
# was configured without GoogleTest (until it is installed).
define configure_in
	@if [ ! -f $(1)/CMakeCache.txt ] || [ "$$(cat $(1)/make-configuration 2>/dev/null)" != '$(2)' ]; then \
	  rm -f $(1)/CMakeCache.txt; \
	  cmake -S . -B $(1) $(2) && printf '%s\n' '$(2)' > $(1)/make-configuration; \
	elif [ -f $(1)/googletest-missing ]; then \
	  cmake -S . -B $(1) > /dev/null; \
	fi
endef

configure:
	$(call configure_in,$(BUILD),$(CONFIG_WANTED))

# Strips the bundled sample in a scratch folder, so that the refusal of
# an existing output never gets in the way of a second run.
# Builds the program alone, not the tests.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target despacer
	@rm -rf $(BUILD)/run && mkdir -p $(BUILD)/run && cp sample/sample.txt $(BUILD)/run/
	cd $(BUILD)/run && ../despacer sample.txt clean.txt; echo "exit status $$?"
	@test ! -f $(BUILD)/run/clean.txt || { echo "--- clean.txt:"; cat $(BUILD)/run/clean.txt; }

# Every test, then each skipped one on a line of its own with its reason.
test: all
	@rm -f $(BUILD)/test-results.xml
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) \
	  --output-junit $(abspath $(BUILD))/test-results.xml; status=$$?; cd $(CURDIR); \
	  sh tests/skip-reasons.sh $(BUILD)/test-results.xml; exit $$status

bench: all
	BUILD=$(BUILD) bench/run

clean:
	rm -rf $(BUILD)

# The Windows program, cross-built with mingw-w64 into build-windows/;
# `make windows-test` runs its tests under wine.
WINDOWS_BUILD ?= build-windows
WINDOWS_WANTED := -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(LAUNCHER) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake $(CMAKE_FLAGS)

.PHONY: windows windows-test package deb zip

windows:
	$(call configure_in,$(WINDOWS_BUILD),$(WINDOWS_WANTED))
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

windows-test: windows
	scripts/test-windows --no-build

# The .deb for Linux and the .zip for Windows, each in a folder of its
# own that builds the program alone (no tests) with the release build's
# flags. `make deb` needs no Windows tool chain: it builds the Debian
# source package (debian/) from a copy of this tree without its build
# folders, with dpkg-buildpackage, in $(PACKAGE_BUILD)/source/, and
# puts the .deb in $(PACKAGE_BUILD)/. The packages' dates are the
# release time of debian/changelog, so that the same tree gives the
# same bytes, from a clone or from a tarball without git.
PACKAGE_BUILD ?= build-package
WINDOWS_PACKAGE_BUILD ?= build-windows-package
PACKAGE_WANTED := -DCMAKE_BUILD_TYPE=Release -DDESPACER_TESTS=OFF $(LAUNCHER) $(CMAKE_FLAGS)
DEB_SOURCE = $(PACKAGE_BUILD)/source/despacer-$(shell dpkg-parsechangelog -S Version 2>/dev/null)
DEB_BUILD_OPTIONS ?= parallel=$(JOBS)
export DEB_BUILD_OPTIONS

deb:
	@command -v dpkg-buildpackage >/dev/null && command -v dh >/dev/null || \
	  { echo "make deb: dpkg-buildpackage or debhelper is missing; scripts/setup package installs them" >&2; exit 1; }
	@rm -rf $(PACKAGE_BUILD)/source $(PACKAGE_BUILD)/*.deb && mkdir -p $(DEB_SOURCE)
	@tar -cf - --exclude='./build*' --exclude='./obj-*' --exclude=./.git . | tar -xf - -C $(DEB_SOURCE)
	cd $(DEB_SOURCE) && dpkg-buildpackage -us -uc
	cp $(PACKAGE_BUILD)/source/despacer_*.deb $(PACKAGE_BUILD)/
	@echo "make deb: $$(ls $(PACKAGE_BUILD)/despacer_*.deb)"

zip:
	$(call configure_in,$(WINDOWS_PACKAGE_BUILD),-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake $(PACKAGE_WANTED))
	cmake --build $(WINDOWS_PACKAGE_BUILD) -j $(JOBS) --target zip

package: deb zip
