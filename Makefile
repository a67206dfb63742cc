# Thin front door to the CMake build.
BUILD ?= build
BUILD_TYPE ?= Release
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all configure run test bench clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

# Strips the bundled sample in a scratch folder, so that the refusal of
# an existing output never gets in the way of a second run.
run: all
	@rm -rf $(BUILD)/run && mkdir -p $(BUILD)/run && cp sample/sample.txt $(BUILD)/run/
	cd $(BUILD)/run && ../despacer sample.txt clean.txt; echo "exit status $$?"
	@test ! -f $(BUILD)/run/clean.txt || { echo "--- clean.txt:"; cat $(BUILD)/run/clean.txt; }

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: all
	bench/run

clean:
	rm -rf $(BUILD)
