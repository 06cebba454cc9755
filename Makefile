# Umbra Vazovodo: `make run` and `make test` are the two set-up commands; the other
# targets are the steps they are made of. `make run` installs and builds only what runs (the
# program, the service, the client, the asset map, the tiles and the glyphs); `make test` and
# `make bench` add the test and benchmark packages and build every target.

UMBRA_CONFIG ?= local
BUILD_TYPE   ?= RelWithDebInfo
BUILD_DIR    ?= build
PREFIX       ?= /usr/local
JOBS         ?= $(shell nproc)

export UMBRA_CONFIG
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD := 1
# The compiler cache keys on paths below the checkout, so clones at other paths share it.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= 1

.PHONY: all deps deps-run npm client configure build build-all run test test-unit test-client test-e2e \
        test-desktop bench install clean lint format lint-client format-client lint-cpp format-cpp tidy

all: build

# Debian packages and the client's npm packages; quick and quiet when all is there. `deps-run`
# installs only the packages that building and running the program need.
deps:
	@bash tools/install-deps.sh all
	@$(MAKE) --no-print-directory npm

deps-run:
	@bash tools/install-deps.sh run
	@$(MAKE) --no-print-directory npm

npm: client/node_modules/.package-lock.json

client/node_modules/.package-lock.json: client/package.json client/package-lock.json
	@echo "Installing the client's npm packages"
	@cd client && npm ci --no-audit --no-fund --loglevel=error
	@touch $@

# The client is built again only when a file of it changed, so a second `make run` starts at once.
CLIENT_SOURCES := $(shell find client -path client/node_modules -prune -o -path client/dist -prune \
                    -o -path client/test-results -prune -o -path client/playwright-report -prune \
                    -o -type f ! -name '*.md' -print)

client: client/dist/index.html

client/dist/index.html: client/node_modules/.package-lock.json $(CLIENT_SOURCES)
	@cd client && npm run --silent build
	@touch $@

configure:
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DUMBRA_CONFIG=$(UMBRA_CONFIG) >/dev/null

# What `make run` starts: the program, the service with its tiles and glyphs (CMake's `umbra-run`).
build: deps-run client configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target umbra-run

# Every target: unit tests, test hosts, benchmark hosts.
build-all: deps client configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@bash tools/run.sh

test: build-all
	@bash tools/test-all.sh

# Linters and formatters, one line per language: each half adds its own prerequisite.
lint: lint-client lint-cpp

format: format-client format-cpp

# Our C++ (not generated sources): clang-format's check, then clang-tidy over the compile database.
CPP_SOURCES = git ls-files -- 'desktop/*.cpp' 'desktop/*.h' 'desktop/*.hpp' 'service/*.cpp' 'service/*.hpp' \
              'tools/*.cpp' 'tools/*.hpp' 'bench/*.cpp' 'bench/*.hpp'

lint-cpp: client/dist/index.html configure
	@$(CPP_SOURCES) | xargs clang-format --dry-run --Werror
	@JOBS=$(JOBS) bash tools/tidy.sh $(BUILD_DIR)

format-cpp:
	@$(CPP_SOURCES) | xargs clang-format -i

# clang-tidy reads the compile database that configuring writes; configuring wants the built client.
tidy: client/dist/index.html configure
	@JOBS=$(JOBS) bash tools/tidy.sh $(BUILD_DIR)

lint-client: npm
	@cd client && npx eslint --max-warnings 0 . && npx prettier --check --log-level warn .

format-client: npm
	@cd client && npx prettier --write --log-level warn . && npx eslint --fix .

test-unit:
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) -LE desktop

test-client:
	@cd client && npx vitest run

test-e2e:
	@cd client && npx playwright test

test-desktop:
	@cd $(BUILD_DIR) && ctest --output-on-failure -L desktop

bench: build-all
	@bash bench/run.sh

install: build
	@cmake --install $(BUILD_DIR) --prefix $(PREFIX)

clean:
	@rm -rf $(BUILD_DIR) client/dist
