# Entry points: `make run`, `make test`, `make bench`.
BUILD      ?= build
BUILD_ASAN ?= build-asan
BUILD_FUZZ ?= build-fuzz
BUILD_WEB  ?= build-web
PORT       ?= 8080
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)
MAKEFLAGS  += --no-print-directory

.PHONY: all setup setup-tests build build-tests run test test-asan bench fuzz fuzz-setup fuzz-loader fuzz-keys fuzz-decoder fuzz-import fuzz-engines fuzz-long clean install package format-check web serve test-web bench-web

all: build

setup:
	@scripts/setup.sh

setup-tests:
	@scripts/setup.sh --tests

# Only the program: nothing of the tests is needed to run it.
build: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target tmsim

build-tests: setup-tests
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTMSIM_TESTS=ON -DTMSIM_WERROR=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@./$(BUILD)/tmsim

test: build-tests
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

PREFIX     ?= /usr/local

# DESTDIR, when set, is honoured by cmake --install.
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

# A .deb for lab machines, in $(BUILD)/.
package: build
	@cd $(BUILD) && cpack -G DEB

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
# Fails when a source file is not formatted as .clang-format says.
format-check: setup-tests
	@scripts/format.sh --check

test-asan: setup-tests
	@cmake -S . -B $(BUILD_ASAN) -DCMAKE_BUILD_TYPE=Debug -DTMSIM_SANITIZE=ON -DTMSIM_TESTS=ON -DTMSIM_WERROR=ON >/dev/null
	@cmake --build $(BUILD_ASAN) -j $(JOBS)
	@cd $(BUILD_ASAN) && ctest --output-on-failure -j $(JOBS)

# The peak memory of check on a class, then the tmux run of the real binary,
# so that the ratio line comes last.
bench: build-tests
	@bench/memory_bench.sh $(BUILD)
	@bench/e2e_bench.sh $(BUILD)
	@TMSIM_BENCH_JSON=$(BUILD)/bench.jsonl ./$(BUILD)/tmsim_bench

# Each libFuzzer target for FUZZ_SECONDS, seeded with our own files; a finding
# fails the target and is left in $(BUILD_FUZZ)/ (keep it in
# tests/fuzz_regressions/, where the normal suite runs it).
fuzz: fuzz-loader fuzz-keys fuzz-decoder fuzz-import fuzz-engines

fuzz-setup:
	@scripts/setup.sh clang libclang-rt-14-dev
	@cmake -S . -B $(BUILD_FUZZ) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTMSIM_FUZZ=ON -DTMSIM_WERROR=ON >/dev/null

# Each target's settings and corpora: the first folder takes what the fuzzer
# finds, the others are seeds. Key streams and terminal bytes are let grow
# (-len_control=0): their faults lie in long inputs.
FUZZ_LOADER_ARGS = -max_len=40000 -dict=tests/fuzz/loader.dict \
  $(BUILD_FUZZ)/corpus examples tests/fixtures tests/fuzz_regressions/loader
FUZZ_KEYS_ARGS = -max_len=4096 -len_control=0 -dict=tests/fuzz/keys.dict \
  $(BUILD_FUZZ)/corpus-keys tests/fuzz_regressions/keys tests/fixtures/keys
FUZZ_DECODER_ARGS = -max_len=2048 -len_control=0 -dict=tests/fuzz/decoder.dict \
  $(BUILD_FUZZ)/corpus-decoder tests/fuzz_regressions/decoder tests/fuzz/decoder_seeds
FUZZ_CORPORA = $(BUILD_FUZZ)/corpus $(BUILD_FUZZ)/corpus-keys $(BUILD_FUZZ)/corpus-decoder

fuzz-loader: fuzz-setup
	@cmake --build $(BUILD_FUZZ) -j $(JOBS) --target tmsim_fuzz_loader
	@mkdir -p $(FUZZ_CORPORA)
	@$(BUILD_FUZZ)/tmsim_fuzz_loader -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	  -artifact_prefix=$(BUILD_FUZZ)/ $(FUZZ_LOADER_ARGS)

fuzz-keys: fuzz-setup
	@cmake --build $(BUILD_FUZZ) -j $(JOBS) --target tmsim_fuzz_keys
	@mkdir -p $(FUZZ_CORPORA)
	@$(BUILD_FUZZ)/tmsim_fuzz_keys -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	  -artifact_prefix=$(CURDIR)/$(BUILD_FUZZ)/ $(FUZZ_KEYS_ARGS)

fuzz-decoder: fuzz-setup
	@cmake --build $(BUILD_FUZZ) -j $(JOBS) --target tmsim_fuzz_decoder
	@mkdir -p $(FUZZ_CORPORA)
	@$(BUILD_FUZZ)/tmsim_fuzz_decoder -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	  -artifact_prefix=$(BUILD_FUZZ)/ $(FUZZ_DECODER_ARGS)

# Every target in turn on FUZZ_JOBS cores for FUZZ_LONG_SECONDS each (by hand,
# not in CI): the figures at the end, findings in $(BUILD_FUZZ)/long-*.
FUZZ_LONG_SECONDS ?= 600
FUZZ_JOBS ?= $(shell nproc)
fuzz-long: fuzz-setup
	@cmake --build $(BUILD_FUZZ) -j $(JOBS) --target tmsim_fuzz_loader tmsim_fuzz_keys tmsim_fuzz_decoder
	@mkdir -p $(FUZZ_CORPORA)
	@scripts/fuzz_long.sh $(BUILD_FUZZ) $(FUZZ_LONG_SECONDS) $(FUZZ_JOBS) \
	  "loader $(BUILD_FUZZ)/tmsim_fuzz_loader $(FUZZ_LOADER_ARGS)" \
	  "keys $(BUILD_FUZZ)/tmsim_fuzz_keys $(FUZZ_KEYS_ARGS)" \
	  "decoder $(BUILD_FUZZ)/tmsim_fuzz_decoder $(FUZZ_DECODER_ARGS)"

# The importers of the other formats, one after the other, on their fixtures.
fuzz-import: fuzz-setup
	@cmake --build $(BUILD_FUZZ) -j $(JOBS) --target tmsim_fuzz_rules tmsim_fuzz_yaml tmsim_fuzz_jff
	@for f in rules yaml jff; do mkdir -p $(BUILD_FUZZ)/corpus-$$f && \
	  $(BUILD_FUZZ)/tmsim_fuzz_$$f -max_total_time=$(FUZZ_SECONDS) -max_len=8192 -print_final_stats=1 \
	    -artifact_prefix=$(CURDIR)/$(BUILD_FUZZ)/$$f- $(BUILD_FUZZ)/corpus-$$f tests/fuzz_regressions/$$f tests/formats \
	    || exit 1; done

fuzz-engines: fuzz-setup
	@cmake --build $(BUILD_FUZZ) -j $(JOBS) --target tmsim_fuzz_engines
	@mkdir -p $(BUILD_FUZZ)/corpus-engines
	@$(BUILD_FUZZ)/tmsim_fuzz_engines -max_total_time=$(FUZZ_SECONDS) -max_len=512 -print_final_stats=1 \
	  -artifact_prefix=$(CURDIR)/$(BUILD_FUZZ)/ $(BUILD_FUZZ)/corpus-engines tests/fuzz_regressions/engines

# The page in $(BUILD_WEB)/site/ (the whole static site), with Debian's
# Emscripten; its node modules live in
# /usr/share/nodejs, which a node from elsewhere does not search.
WEB_ENV = NODE_PATH=/usr/share/nodejs
# Node and npm only where there are none yet (another node may be installed).
NODE_PACKAGES = $(if $(shell command -v node),,nodejs) $(if $(shell command -v npm),,npm)

web:
	@scripts/setup.sh emscripten fonts-dejavu-core fonttools brotli
	@$(WEB_ENV) emcmake cmake -S . -B $(BUILD_WEB) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@$(WEB_ENV) cmake --build $(BUILD_WEB) -j $(JOBS)

serve: web
	@scripts/setup.sh $(NODE_PACKAGES)
	@node web/serve.mjs $(BUILD_WEB)/site $(PORT)

# The browser tests in Debian's chromium, driven by the pinned playwright-core.
web/node_modules/.package-lock.json: web/package-lock.json
	@scripts/setup.sh $(NODE_PACKAGES)
	@cd web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error

test-web: web web/node_modules/.package-lock.json
	@scripts/setup.sh chromium
	@node --test web/tests/*.test.mjs

# The fast run in the page against the native bare step loop, and the time to
# the first screen.
bench-web: build-tests web web/node_modules/.package-lock.json
	@scripts/setup.sh chromium
	@$(WEB_ENV) cmake --build $(BUILD_WEB) --target tmsim_bench_loop >/dev/null
	@node web/bench.mjs $(BUILD_WEB) $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_FUZZ) $(BUILD_WEB)
