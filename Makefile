# Entry points: `make run`, `make test`, `make bench`.
BUILD      ?= build
BUILD_ASAN ?= build-asan
BUILD_FUZZ ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)

.PHONY: all setup build run test test-asan bench fuzz clean install package

all: build

setup:
	@scripts/setup.sh

build: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@./$(BUILD)/tmsim

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

PREFIX     ?= /usr/local

# DESTDIR, when set, is honoured by cmake --install.
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

# A .deb for lab machines, in $(BUILD)/.
package: build
	@cd $(BUILD) && cpack -G DEB

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: setup
	@cmake -S . -B $(BUILD_ASAN) -DCMAKE_BUILD_TYPE=Debug -DTMSIM_SANITIZE=ON >/dev/null
	@cmake --build $(BUILD_ASAN) -j $(JOBS)
	@cd $(BUILD_ASAN) && ctest --output-on-failure -j $(JOBS)

# The tmux run of the real binary first, so that the ratio line comes last.
bench: build
	@bench/e2e_bench.sh $(BUILD)
	@./$(BUILD)/tmsim_bench

# The loader under libFuzzer for FUZZ_SECONDS, seeded with our own files; a
# finding fails the target and is left in $(BUILD_FUZZ)/ (keep it in
# tests/fuzz_regressions/).
fuzz:
	@scripts/setup.sh clang libclang-rt-14-dev
	@cmake -S . -B $(BUILD_FUZZ) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTMSIM_FUZZ=ON >/dev/null
	@cmake --build $(BUILD_FUZZ) -j $(JOBS) --target tmsim_fuzz_loader
	@mkdir -p $(BUILD_FUZZ)/corpus
	@$(BUILD_FUZZ)/tmsim_fuzz_loader -max_total_time=$(FUZZ_SECONDS) -max_len=40000 -print_final_stats=1 \
	  -artifact_prefix=$(BUILD_FUZZ)/ $(BUILD_FUZZ)/corpus examples tests/fixtures tests/fuzz_regressions

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_FUZZ)
