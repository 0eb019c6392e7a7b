# Entry points: `make run`, `make test`, `make bench`.
BUILD      ?= build
BUILD_ASAN ?= build-asan
BUILD_FUZZ ?= build-fuzz
BUILD_WEB  ?= build-web
PORT       ?= 8080
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)
MAKEFLAGS  += --no-print-directory

.PHONY: all setup setup-tests build build-tests run test test-asan bench fuzz fuzz-setup fuzz-loader fuzz-keys fuzz-decoder fuzz-import fuzz-engines fuzz-long clean install package test-debian format-check web serve test-web bench-web bench-explore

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

# A .deb for lab machines, in $(BUILD)/; CPack refuses it without
# dpkg-shlibdeps (a .deb without dependencies would not run elsewhere).
package: build
	@scripts/setup.sh --package
	@cd $(BUILD) && cpack -G DEB

# make test and make package on a fresh minimal Debian 12 made by debootstrap
# in $(BUILD_DEBIAN)/ (as root, with the network; about 20 minutes, not in CI).
BUILD_DEBIAN ?= build-debian
test-debian:
	@scripts/test_debian.sh $(BUILD_DEBIAN) $(JOBS)

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
# Fails when a source file is not formatted as .clang-format says.
format-check: setup-tests
	@scripts/format.sh --check

test-asan: setup-tests
	@cmake -S . -B $(BUILD_ASAN) -DCMAKE_BUILD_TYPE=Debug -DTMSIM_SANITIZE=ON -DTMSIM_TESTS=ON -DTMSIM_WERROR=ON >/dev/null
	@cmake --build $(BUILD_ASAN) -j $(JOBS)
	@cd $(BUILD_ASAN) && ctest --output-on-failure -j $(JOBS)

# The peak memory of check on a class, then the tmux run of the real binary,
# so that the ratio line comes last. A missed memory goal still lets the rest
# print theirs; the target fails at the end.
bench: build-tests
	@status=0; bench/memory_bench.sh $(BUILD) || status=$$?; \
	bench/e2e_bench.sh $(BUILD) || status=$$?; \
	TMSIM_BENCH_JSON=$(BUILD)/bench.jsonl ./$(BUILD)/tmsim_bench || status=$$?; \
	exit $$status

# The explorer on counters of about 10^6, 10^9 and 10^12 steps, by hand (not
# in CI): End, G to random steps and a step back there, timed, and the peak
# memory, which fails the target when it passes the explorer's budget.
bench-explore: build-tests
	@./$(BUILD)/tmsim_explore_bench

# Each libFuzzer target for FUZZ_SECONDS, seeded with our own files; a finding
# fails the target and is left in $(BUILD_FUZZ)/ (keep it in
# tests/fuzz_regressions/, where the normal suite runs it).
fuzz: fuzz-loader fuzz-keys fuzz-decoder fuzz-strings fuzz-import fuzz-engines

fuzz-setup:
	@scripts/setup.sh --fuzz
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
# The importers of the other formats, each on its fixtures.
FUZZ_IMPORT_ARGS_rules = -max_len=8192 $(BUILD_FUZZ)/corpus-rules tests/fuzz_regressions/rules tests/formats
FUZZ_IMPORT_ARGS_yaml = -max_len=8192 $(BUILD_FUZZ)/corpus-yaml tests/fuzz_regressions/yaml tests/formats
FUZZ_IMPORT_ARGS_jff = -max_len=8192 $(BUILD_FUZZ)/corpus-jff tests/fuzz_regressions/jff tests/formats
FUZZ_IMPORT_ARGS_bb = -max_len=8192 $(BUILD_FUZZ)/corpus-bb tests/fuzz_regressions/bb tests/formats
FUZZ_ENGINES_ARGS = -max_len=512 $(BUILD_FUZZ)/corpus-engines tests/fuzz_regressions/engines
FUZZ_IMPORTERS = rules yaml jff bb
FUZZ_STRINGS_ARGS = -max_len=2048 -dict=tests/fuzz/decoder.dict \
  $(BUILD_FUZZ)/corpus-strings tests/fuzz_regressions/strings tests/fuzz/decoder_seeds
FUZZ_CORPORA = $(BUILD_FUZZ)/corpus $(BUILD_FUZZ)/corpus-keys $(BUILD_FUZZ)/corpus-decoder $(BUILD_FUZZ)/corpus-strings \
  $(BUILD_FUZZ)/corpus-engines $(addprefix $(BUILD_FUZZ)/corpus-,$(FUZZ_IMPORTERS))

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

fuzz-strings: fuzz-setup
	@cmake --build $(BUILD_FUZZ) -j $(JOBS) --target tmsim_fuzz_strings
	@mkdir -p $(FUZZ_CORPORA)
	@$(BUILD_FUZZ)/tmsim_fuzz_strings -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	  -artifact_prefix=$(BUILD_FUZZ)/strings- $(FUZZ_STRINGS_ARGS)

# Every target in turn on FUZZ_JOBS cores for FUZZ_LONG_SECONDS each (by hand,
# not in CI): the figures at the end, findings in $(BUILD_FUZZ)/long-*.
FUZZ_LONG_SECONDS ?= 600
FUZZ_JOBS ?= $(shell nproc)
# The importers take inputs up to 1 MB there, where work beyond linear shows.
FUZZ_IMPORT_LONG_ARGS = -max_len=1048576 -len_control=0
fuzz-long: fuzz-setup
	@cmake --build $(BUILD_FUZZ) -j $(JOBS) --target tmsim_fuzz_loader tmsim_fuzz_keys tmsim_fuzz_decoder tmsim_fuzz_strings \
	  $(addprefix tmsim_fuzz_,$(FUZZ_IMPORTERS)) tmsim_fuzz_engines
	@mkdir -p $(FUZZ_CORPORA)
	@scripts/fuzz_long.sh $(BUILD_FUZZ) $(FUZZ_LONG_SECONDS) $(FUZZ_JOBS) \
	  "loader $(BUILD_FUZZ)/tmsim_fuzz_loader $(FUZZ_LOADER_ARGS)" \
	  "keys $(BUILD_FUZZ)/tmsim_fuzz_keys $(FUZZ_KEYS_ARGS)" \
	  "decoder $(BUILD_FUZZ)/tmsim_fuzz_decoder $(FUZZ_DECODER_ARGS)" \
	  "strings $(BUILD_FUZZ)/tmsim_fuzz_strings $(FUZZ_STRINGS_ARGS)" \
	  $(foreach f,$(FUZZ_IMPORTERS),"$(f) $(BUILD_FUZZ)/tmsim_fuzz_$(f) $(FUZZ_IMPORT_LONG_ARGS) $(BUILD_FUZZ)/corpus-$(f) tests/fuzz_regressions/$(f) tests/formats") \
	  "engines $(BUILD_FUZZ)/tmsim_fuzz_engines $(FUZZ_ENGINES_ARGS)"

# The importers of the other formats, one after the other.
fuzz-import: fuzz-setup
	@cmake --build $(BUILD_FUZZ) -j $(JOBS) --target $(addprefix tmsim_fuzz_,$(FUZZ_IMPORTERS))
	@mkdir -p $(FUZZ_CORPORA)
	@$(foreach f,$(FUZZ_IMPORTERS),$(BUILD_FUZZ)/tmsim_fuzz_$(f) -max_total_time=$(FUZZ_SECONDS) \
	  -print_final_stats=1 -artifact_prefix=$(CURDIR)/$(BUILD_FUZZ)/$(f)- $(FUZZ_IMPORT_ARGS_$(f)) &&) true

fuzz-engines: fuzz-setup
	@cmake --build $(BUILD_FUZZ) -j $(JOBS) --target tmsim_fuzz_engines
	@mkdir -p $(FUZZ_CORPORA)
	@$(BUILD_FUZZ)/tmsim_fuzz_engines -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	  -artifact_prefix=$(CURDIR)/$(BUILD_FUZZ)/ $(FUZZ_ENGINES_ARGS)

# The page in $(BUILD_WEB)/site/ (the whole static site), with Debian's
# Emscripten; its node modules live in
# /usr/share/nodejs, which a node from elsewhere does not search.
WEB_ENV = NODE_PATH=/usr/share/nodejs

web: web/node_modules/.package-lock.json
	@scripts/setup.sh --web
	@$(WEB_ENV) emcmake cmake -S . -B $(BUILD_WEB) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@$(WEB_ENV) cmake --build $(BUILD_WEB) -j $(JOBS)

serve: web
	@scripts/setup.sh --node
	@node web/serve.mjs $(BUILD_WEB)/site $(PORT)

# The page's npm packages, pinned: Graphviz for the diagram (@viz-js/viz),
# and for the browser tests in Debian's chromium playwright-core and axe-core.
web/node_modules/.package-lock.json: web/package-lock.json
	@scripts/setup.sh --node
	@cd web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error

test-web: web web/node_modules/.package-lock.json
	@scripts/setup.sh --browser
	@node --test web/tests/*.test.mjs

# The fast run in the page against the native bare step loop, on the counter
# and on a program that stays in direct steps (also as JSON lines in
# $(BUILD_WEB)/bench.jsonl), and the time to the first screen.
bench-web: build-tests web web/node_modules/.package-lock.json
	@scripts/setup.sh --browser
	@$(WEB_ENV) cmake --build $(BUILD_WEB) --target tmsim_bench_loop >/dev/null
	@TMSIM_BENCH_JSON=$(BUILD_WEB)/bench.jsonl node web/bench.mjs $(BUILD_WEB) $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_FUZZ) $(BUILD_WEB)
