# Thin wrapper over CMake. `make test` and `make play` work on a fresh Debian
# machine where the user is root: they install what the build needs first.

BUILD   ?= build
JOBS    ?= $(shell nproc)
GAME    := $(BUILD)/game
PKGS    := cmake g++ clang lld ninja-build pkg-config libsdl2-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb x11-apps espeak-ng
# CI (CI=true) builds without debug information: there it only costs time.
ifeq ($(CI),true)
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=None "-DCMAKE_CXX_FLAGS=-O2 -DNDEBUG"
else
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
endif
# The sanitised builds: light optimisation and line tables only, to keep CI short.
SAN_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=None "-DCMAKE_CXX_FLAGS=-O1 -g1"

.PHONY: deps fuzz-deps configure build test sanitize asan asan-data asan-build tsan tsan-build fuzz fuzz-build fuzz-run fuzz-long data play bench soak screenshots watchdemo golden costs clean

deps:
	@missing=""; for p in $(PKGS); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi

# The plain build is clang's: the same matches and pictures as gcc's, for
# about 4 % less time in a whole match and a match frame (README, Benchmarks).
# The ThreadSanitizer build below stays gcc's: gcc still compiles the threaded
# folders, warnings as errors.
$(BUILD)/build.ninja: | deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

configure: $(BUILD)/build.ninja

build: deps configure
	cmake --build $(BUILD) -j $(JOBS)

# CTest counts half-cores (CMakeLists.txt, varovm_test_environment): twice
# the cores, so as many busy tests run at a time as there are cores.
CTEST_JOBS = $$(( 2 * $(JOBS) ))
# On 8 cores or more two clocked runs of linked machines go at a time
# (CMakeLists.txt, varovm_test_environment).
VAROVM_CLOCKED_LOCKS ?= $(shell [ $(JOBS) -ge 8 ] && echo 2 || echo 1)
export VAROVM_CLOCKED_LOCKS
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(CTEST_JOBS)

# Everything under AddressSanitizer + UBSan, the threaded modules under ThreadSanitizer.
# The AddressSanitizer build is clang's: it makes the fuzz targets as well.
FUZZ_PKGS := libclang-rt-14-dev
fuzz-deps: deps
	@missing=""; for p in $(FUZZ_PKGS); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; fi

# The sanitised build's install tree takes the data set the plain build's
# generators made (they make the same bytes, several times faster than the
# instrumented ones); the generators are still built and tested there.
# ASAN_DATA_FROM= has the sanitised generators make it themselves.
ASAN_DATA_FROM ?= $(abspath $(BUILD))
build-asan/build.ninja: | fuzz-deps
	CC=clang CXX=clang++ cmake -S . -B build-asan $(SAN_FLAGS) -DVAROVM_SANITIZE=address -DVAROVM_ARENAGUARD=ON \
	  "-DVAROVM_DATA_FROM=$(ASAN_DATA_FROM)"

TSAN_LABELS := os|core|io|net|window|gfx|korven|sound|link|audio
TSAN_FOLDERS := os;lib/core;lib/io;lib/net;lib/window;lib/gfx;lib/korven;lib/sound;link;audio
asan-data: deps configure
	cmake --build $(BUILD) -j $(JOBS) --target game

asan-build: build-asan/build.ninja $(if $(ASAN_DATA_FROM),asan-data)
	cmake --build build-asan -j $(JOBS)

asan: asan-build
	ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-asan --output-on-failure -j $(CTEST_JOBS)

tsan-build: deps
	cmake -S . -B build-tsan $(SAN_FLAGS) -DVAROVM_SANITIZE=thread \
	  -DVAROVM_PROGRAMS=OFF "-DVAROVM_TEST_FOLDERS=$(TSAN_FOLDERS)"
	cmake --build build-tsan -j $(JOBS)

tsan: tsan-build
	TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest --test-dir build-tsan --output-on-failure -j $(CTEST_JOBS) -L '$(TSAN_LABELS)'

sanitize: asan tsan fuzz

# Every parser of untrusted bytes under libFuzzer (clang, in the
# AddressSanitizer build): the unpacker, the
# packet parser and the motion binder 45 s each, the others a few seconds
# each; `make fuzz-long` runs every target FUZZ_LONG seconds (10 minutes).
# Each new target writes its seeds, made by our writers, into its corpus first.
FUZZ_MAIN := unpack packet motion
FUZZ_MORE := dbfiles userfiles compsave font langstrings animtable formations scenes shapebank registry archive cdstream texpages streamchunks sequence replay soundpack cmttables crowdpatterns phrasedata \
             bankplay streamfile audiofiles objectdraw linkreceive fmttext multitext viewermodel viewerseq \
             netsession ipxreceive modemresult modemscfg regmodems layouts inputscript slotfile optionsfile \
             playerdata netfiles \
             histfile resultsfile triviafile creditsfile
FUZZ_SHORT ?= 5
# How many targets run at a time, each on a processor of its own.
FUZZ_JOBS ?= $(JOBS)
FUZZ_LONG ?= 600
FUZZ_DIR := build-asan
FUZZ_RUN = mkdir -p $(FUZZ_DIR)/corpus-$$f && ASAN_OPTIONS=detect_leaks=0 $(FUZZ_DIR)/fuzz_$$f \
	  -print_final_stats=1 -artifact_prefix=$(FUZZ_DIR)/crash-$$f- $(FUZZ_DIR)/corpus-$$f
fuzz-build: build-asan/build.ninja
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_MAIN) $(FUZZ_MORE))

# The short runs start from a fixed generator seed, so a run of CI explores
# what the last one did and a finding is not left to chance; the long runs
# explore afresh each time. They run side by side, one a core, each into its
# own log, which is shown when it finds something.
FUZZ_ONE = f=$$0; mkdir -p $(FUZZ_DIR)/corpus-$$f && ASAN_OPTIONS=detect_leaks=0 $(FUZZ_DIR)/fuzz_$$f \
	  -print_final_stats=1 -seed=1 -max_total_time=$$1 -artifact_prefix=$(FUZZ_DIR)/crash-$$f- \
	  $(FUZZ_DIR)/corpus-$$f > $(FUZZ_DIR)/log-$$f.txt 2>&1 \
	  && echo "fuzz_$$f: $$(grep -m1 number_of_executed_units $(FUZZ_DIR)/log-$$f.txt)" \
	  || { tail -n 60 $(FUZZ_DIR)/log-$$f.txt; echo "fuzz_$$f FOUND A FAULT"; exit 1; }
FUZZ_RUNS = { for f in $(FUZZ_MAIN); do echo "$$f 45"; done; for f in $(FUZZ_MORE); do echo "$$f $(FUZZ_SHORT)"; done; } \
	  | xargs -P $(FUZZ_JOBS) -L 1 sh -c '$(FUZZ_ONE)'
fuzz: fuzz-build
	$(FUZZ_RUNS)

# The short runs alone, of targets built before: CI runs them beside the
# sanitised tests, whose own build step must be the only one in build-asan/.
fuzz-run:
	$(FUZZ_RUNS)

fuzz-long: fuzz-build
	for f in $(FUZZ_MAIN) $(FUZZ_MORE); do $(FUZZ_RUN) -max_total_time=$(FUZZ_LONG) || exit 1; done

data: build
	cmake --build $(BUILD) --target game

play: data
	cd $(GAME) && ./varovm

bench: build
	@for b in $(BUILD)/bench_*; do [ -x "$$b" ] && "$$b" || true; done

# The long soak, outside the tests: every seed of SOAK_SEEDS with every game
# type of SOAK_TYPES at half length SOAK_HALF, each step checked against the
# match's invariants; any broken one fails the target. The types are those
# that play to their end: normal (0), practice (10), demo (11) and the
# shoot-out (12).
SOAK_SEEDS ?= 1-200
SOAK_TYPES ?= 0,10,11,12
SOAK_HALF ?= 5
soak: data
	$(BUILD)/matchsoak --seeds $(SOAK_SEEDS) --types $(SOAK_TYPES) --half $(SOAK_HALF) --game $(GAME)

# The README's pictures (docs/*.png). The match: a friendly between two
# computer teams, picked through the screens by tools/shots.script in a copy
# of the install tree, played unpaced from a fixed seed, headless; the first,
# middle and last pictures of the match. The front end: fesheet draws the
# screens over the install tree, a tournament played between them, the same
# bytes every run.
SHOTS = $(abspath $(BUILD))/shots
SHOTS_SCREENS = feflow06 feflow07 feflow08 +tournament feflow19 feflow20 +final feflow27 IGMENU
screenshots: data
	rm -rf $(SHOTS) && mkdir -p $(SHOTS)/frames && cp -r $(GAME) $(SHOTS)/tree && rm -rf $(SHOTS)/tree/user && mkdir $(SHOTS)/tree/user
	cd $(SHOTS)/tree && VAROVM_INPUT=$(CURDIR)/tools/shots.script VAROVM_FASTMATCH=1 VAROVM_SEED=4242 \
	  VAROVM_CAPTURE=$(SHOTS)/frames SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy timeout -s KILL 600 ./varovm \
	  > $(SHOTS)/output.txt 2>&1 || { cat $(SHOTS)/output.txt; exit 1; }
	SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy $(BUILD)/tools/fesheet $(GAME) $(SHOTS)/screens $(SHOTS_SCREENS)
	$(BUILD)/tools/shots $(SHOTS)/frames docs $(SHOTS)/screens

# The program left alone, headless, for up to WATCH_SECONDS: it must show the
# title, play the demo match to its end and run the attract mode again (the
# intro movies, another demo). Its pictures and sound stay in $(BUILD)/watchdemo.
WATCH_SECONDS ?= 300
watchdemo: data
	WATCH_SECONDS=$(WATCH_SECONDS) tools/watchdemo.sh $(GAME) $(BUILD)/titlepictures/titlengl.ppm $(BUILD)/watchdemo

# The golden hashes of tests/match/golden.txt, played again by matchsim.
# Only for a reviewed change of the match's behaviour, explained in its commit.
golden: data
	tools/golden.sh $(BUILD)/matchsim $(GAME) tests/match/golden.txt

# What each test took in each configuration's build directory (CTest's
# running average over its runs there, the figures it started from
# included), for a fresh build directory's `ctest -j` to start the longest
# first.
COSTS_FROM := $(BUILD):plain build-asan:address build-tsan:thread
costs:
	@for p in $(COSTS_FROM); do d=$${p%%:*}/Testing/Temporary/CTestCostData.txt; \
	  [ -f $$d ] || continue; \
	  { awk '/^---/ { exit } { printf "%s 1 %.1f\n", $$1, $$3 }' $$d | LC_ALL=C sort; echo ---; } > tests/costs/$${p##*:}.txt; \
	  echo "tests/costs/$${p##*:}.txt from $$d"; done

clean:
	rm -rf $(BUILD) build-asan build-tsan
