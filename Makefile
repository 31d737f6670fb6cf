# Front door: `make run` builds and starts the viewer, `make test` builds and
# runs every test. Both install missing build packages first (Debian/Ubuntu).

# The build runs make again inside CMake; keep its directory chatter out.
MAKEFLAGS += --no-print-directory

BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

RUN_PACKAGES := cmake g++ make pkg-config libsdl2-dev libjpeg-dev libx11-dev libxext-dev
TEST_PACKAGES := $(RUN_PACKAGES) xvfb xauth libxtst-dev libgtest-dev libbenchmark-dev

.PHONY: run test build-run build-test deps-run deps-test

run: build-run
	./$(BUILD_DIR)/engine-viewer

test: build-test
	ctest --test-dir $(BUILD_DIR) --output-on-failure

build-run: deps-run
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DENGINE_VIEWER_TESTS=OFF
	cmake --build $(BUILD_DIR) -j$(JOBS) --target engine-viewer

build-test: deps-test
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DENGINE_VIEWER_TESTS=ON
	cmake --build $(BUILD_DIR) -j$(JOBS)

# Installs only what is missing, so a ready machine needs no root.
define install_missing
	@missing=$$(for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get -qq update && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get -qq install -y $$missing; \
	fi
endef

deps-run:
	$(call install_missing,$(RUN_PACKAGES))

deps-test:
	$(call install_missing,$(TEST_PACKAGES))
