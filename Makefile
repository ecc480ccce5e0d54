# The two commands: `make run` and `make test`. Both install what is missing first.
BUILD      ?= build
# One clang tree with AddressSanitizer and UndefinedBehaviorSanitizer holds the sanitized tests
# and the libFuzzer targets, so the service is compiled twice per run, not three times.
ASAN_BUILD ?= build-sanitize
JOBS       ?= $(shell nproc)
PROFILE    ?= local
DEV_HOME   ?= $(HOME)/.local/share/velmora-dev
CTEST      := ctest --output-on-failure --timeout 300

.PHONY: all setup build build-asan build-fuzz run test lint test-unit test-asan test-ui test-fuzz \
        test-e2e test-deploy bench fuzz install install-user package clean service

all: build

setup:
	@scripts/timed setup scripts/setup

build: setup
	@cmake -S . -B $(BUILD) -DVELMORA_PROFILE=$(PROFILE) -DVELMORA_DEV_HOME=$(DEV_HOME) >/dev/null
	@scripts/timed build cmake --build $(BUILD) -j$(JOBS)

build-asan: setup
	@CC=clang CXX=clang++ cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON \
	  -DVELMORA_FUZZ=ON -DVELMORA_WITH_DESKTOP=OFF -DVELMORA_BENCH=OFF -DVELMORA_DEV_HOME=$(DEV_HOME) >/dev/null
	@scripts/timed build-sanitize cmake --build $(ASAN_BUILD) -j$(JOBS)

build-fuzz: build-asan

# Starts the local Workshop API service (data kept in $(DEV_HOME)/data) and opens the program.
run: build
	@scripts/run-local $(BUILD)

service: build
	@scripts/run-service $(BUILD)

test: lint test-unit test-deploy test-asan test-ui test-fuzz test-e2e
	@echo "make test: all suites passed"

# Seconds, not minutes: run it before every commit.
lint: setup
	@scripts/check-format
	@cd ui && npm run --silent lint

# The service suite runs twice: on SQLite, then on a throwaway PostgreSQL cluster (label
# postgres), whose tests wait on the database rather than the processor, two at a time.
test-unit: build
	@scripts/timed test-unit scripts/headless $(CTEST) --test-dir $(BUILD) -LE postgres -j2
	@scripts/timed test-unit-pg $(CTEST) --test-dir $(BUILD) -L postgres -j2

# The shipped nginx site in front of two instances of this build's service, on loopback.
# Then the same with both instances on one throwaway PostgreSQL database.
test-deploy: build
	@VELMORA_SERVICE_BIN=$(CURDIR)/$(BUILD)/bin/velmora-service VELMORA_DEV_HOME=$(DEV_HOME) scripts/timed test-deploy node --test --test-timeout=120000 tests/deploy/nginx.test.mjs
	@pgdir=$$(mktemp -u /tmp/velmora-pg-deploy.XXXXXX); scripts/pg-cluster start $$pgdir >/dev/null || exit 1; \
	  VELMORA_DEPLOY_DATABASE=$$(cat $$pgdir/url) VELMORA_SERVICE_BIN=$(CURDIR)/$(BUILD)/bin/velmora-service \
	    VELMORA_DEV_HOME=$(DEV_HOME) scripts/timed test-deploy-pg node --test --test-timeout=120000 tests/deploy/nginx.test.mjs; \
	  status=$$?; scripts/pg-cluster stop $$pgdir; exit $$status

# The PostgreSQL run of the suite checks SQL, not memory: the unsanitized build carries it.
test-asan: build-asan
	@ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp scripts/timed test-asan scripts/headless $(CTEST) --test-dir $(ASAN_BUILD) -LE 'no-asan|postgres'

# The contract suites run against this build's service and fail without it.
test-ui: build
	@if [ -f ui/package.json ]; then cd ui && VELMORA_SERVICE_BIN=$(CURDIR)/$(BUILD)/bin/velmora-service ../scripts/timed test-ui npm run --silent test; fi
	@# The contract suites a second time, with the service on a throwaway PostgreSQL cluster.
	@if [ -f ui/package.json ]; then pgdir=$$(mktemp -u /tmp/velmora-pg-ui.XXXXXX); \
	  scripts/pg-cluster start $$pgdir >/dev/null || exit 1; \
	  (cd ui && VELMORA_TEST_PG=$$pgdir/url VELMORA_SERVICE_BIN=$(CURDIR)/$(BUILD)/bin/velmora-service \
	    ../scripts/timed test-ui-pg npx vitest run contract); status=$$?; \
	  scripts/pg-cluster stop $$pgdir; exit $$status; fi

test-fuzz: build-fuzz
	@scripts/timed test-fuzz scripts/fuzz-all $(ASAN_BUILD) 10

test-e2e: build
	@if [ -x scripts/e2e ]; then scripts/timed test-e2e scripts/headless scripts/e2e $(BUILD); fi

bench: build
	@scripts/bench-all $(BUILD)

fuzz: build-fuzz
	@scripts/fuzz-all $(ASAN_BUILD) 300

install: build
	@cmake --install $(BUILD)

package: build
	@cd $(BUILD) && cpack -G DEB

install-user: build
	@scripts/install-user $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-asan build-fuzz
