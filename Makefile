# The two commands of the README: `make run` and `make test`.
BUILD   ?= build
ASAN    ?= build-asan
JOBS    ?= $(shell nproc)
CMAKE   ?= cmake

.PHONY: all run-deps build-deps test-deps configure configure-all build run test asan-test test-terminals bench package pictures \
        fuzzers fuzz fuzz-long memcheck clean

all: build

# A driver of cmake and ctest, which run in parallel themselves: its own steps go in order.
.NOTPARALLEL:
# The makes that cmake starts are this one's children: without this each of them
# would announce every directory it enters and leaves. Errors and warnings still show.
MAKEFLAGS += --no-print-directory

# The Debian packages a step needs are installed first, when one is missing
# (as root; anybody else is told which ones and how): see tools/install-deps.sh.
# `make run` wants only what the programs need, no test kit.
run-deps:
	@bash tools/install-deps.sh run
build-deps:
	@bash tools/install-deps.sh build
test-deps:
	@bash tools/install-deps.sh test

# Configured without a word on the tests: they are built when GoogleTest is installed.
$(BUILD)/CMakeCache.txt: | run-deps
	$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(TESTS_OPTION)

configure: run-deps $(BUILD)/CMakeCache.txt

# The whole tree, tests included. A tree that `make run` configured before GoogleTest
# was installed is configured again, with the tests asked for.
configure-all: TESTS_OPTION = -DKOBRAX_TESTS=ON
configure-all: build-deps configure
	@grep -Eq '^KOBRAX_TESTS:(BOOL|STRING)=ON$$' $(BUILD)/CMakeCache.txt || \
	  $(CMAKE) -S . -B $(BUILD) $(TESTS_OPTION)

build: configure-all
	$(CMAKE) --build $(BUILD) -j $(JOBS)

# One line a test; at the end each failed test with the file that holds its output.
# The console tests' kernel is downloaded before, where it can be seen (once).
test: test-deps build
	@bash tests/linuxconsole/guest/guestkit.sh --fetch $(BUILD)/linuxconsole-cache || true
	@bash tools/runtests.sh $(BUILD) -j $(JOBS)

# The unit tests once more, with AddressSanitizer and UndefinedBehaviorSanitizer.
asan-test: test-deps
	$(CMAKE) -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DKOBRAX_SANITIZE=ON -DKOBRAX_TESTS=ON -DKOBRAX_BENCH=OFF
	$(CMAKE) --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ctest --output-on-failure -j $(JOBS) -L unit

# CONFNODO in real terminal emulators with real key events (tests/terminals/run.py):
# installs the emulators, each runs on an X server of its own; TERMINALS names a few.
# Screenshots, dumps and logs are left in $(BUILD)/terminals/.
test-terminals: build
	@bash tools/install-deps.sh terminals
	python3 tests/terminals/run.py $(BUILD) $(TERMINALS)

# Only what a run needs: the three programs and the sample image generator.
run: configure
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target confnodo prepcar sfidar mkimage
	bash tools/run.sh $(BUILD)

# The pictures of CONFNODO's screens in doc/pictures/, drawn anew by the program itself.
pictures: configure
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target screenshot mkimage
	bash tools/pictures.sh $(BUILD)/bin doc/pictures

bench: build
	bash bench/run.sh $(BUILD)

# The Debian package of the three programs and their manual pages, left in $(BUILD)/.
package: build
	cd $(BUILD) && cpack -G DEB

# The fuzz targets, built with clang in their own tree, each run FUZZ_SECONDS.
FUZZ_BUILD   ?= build-fuzz
FUZZ_CXX     ?= $(shell command -v clang++-14 || command -v clang++)
fuzzers: test-deps
	$(CMAKE) -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKOBRAX_FUZZ=ON -DKOBRAX_TESTS=OFF -DKOBRAX_BENCH=OFF
	$(CMAKE) --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers

fuzz: fuzzers
	bash fuzz/run.sh $(FUZZ_BUILD) $(or $(FUZZ_SECONDS),60)

# The long run: FUZZ_WORKERS processes a target (one a core), each target until
# FUZZ_RUNS executions, or until FUZZ_SECONDS when given; the table of the run is left
# in $(FUZZ_BUILD)/fuzz-logs/summary.md.
FUZZ_WORKERS ?= $(shell nproc)
FUZZ_RUNS    ?= 10000000
fuzz-long: fuzzers
	FUZZ_WORKERS=$(FUZZ_WORKERS) FUZZ_RUNS=$(FUZZ_RUNS) bash fuzz/run.sh $(FUZZ_BUILD) $(or $(FUZZ_SECONDS),0)

# The unit test programs under valgrind's memcheck: any memory error or leak fails.
memcheck: test-deps build
	@status=0; for t in $(BUILD)/tests/*_tests; do \
	  case $$t in *e2e_tests) continue;; esac; \
	  echo "memcheck $$t"; \
	  (cd $(BUILD) && valgrind -q --error-exitcode=99 --leak-check=full \
	    --errors-for-leak-kinds=definite,indirect,possible ./tests/$$(basename $$t) --gtest_brief=1) || status=1; \
	done; exit $$status

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZ_BUILD)
