# The two commands a newcomer needs: `make run` and `make test`; `make check` is the quick loop.
# Each installs the Debian packages that are missing (a second call costs nothing), configures
# and builds.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The sanitizer build's runs: any finding fails the test; the only leaks passed over are those
# that tests/lsan.supp names inside third-party libraries.
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# The Debian packages, by what needs them: each target installs only its own lists, so the quick
# loop pulls in no Wine, Ansible or Debian tree tools.
#   BUILD       configure and build the programs, the window and the Windows helpers
#   CHECK       the quick loop's tests (`make check`: every test not labelled slow, wine, medium,
#               ansible or fleet) and `make run`'s demo
#   TEST        what only the labelled tests need (`make test`, with all the lists)
#   FUZZ        the fuzz build's compiler
#   DELIVERY    `make deb` and `make medium` (the medium tests build both)
#   BENCH       the benchmarks under bench/
BUILD_PACKAGES := cmake ninja-build g++ pkg-config ccache qt6-base-dev libgl-dev libxcb1-dev \
	libfontconfig-dev libsqlite3-dev gcc-mingw-w64-x86-64 gcc-mingw-w64-i686
CHECK_PACKAGES := libgtest-dev libgmock-dev sqlite3 python3 clang-format fonts-wqy-microhei \
	locales libc-l10n
TEST_PACKAGES := wine wine64 xvfb xauth x11-utils imagemagick fontconfig ansible-core ansible-lint \
	openssh-server openssh-client sudo acl
FUZZ_PACKAGES := clang libclang-rt-14-dev
DELIVERY_PACKAGES := dpkg-dev lintian patchelf xorriso debootstrap
BENCH_PACKAGES := hyperfine python3-xlib xvfb x11-utils

.PHONY: deps deps-test deps-fuzz deps-delivery deps-bench build check test run sanitize fuzz bench clean \
	format medium deb

# Installs the packages of the list $(1) that are missing.
define install_packages
	@missing=$$(for p in $(1); do \
	    dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing missing packages:" $$missing; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi
endef

deps:
	$(call install_packages,$(BUILD_PACKAGES) $(CHECK_PACKAGES))
# zh_CN.UTF-8: the system's reasons for a failure are shown in Chinese through the C library's
# own translations (libc-l10n), which it gives only with that locale, and Wine takes its ANSI
# code page (936) from it. Listed in locale.gen, so that a later locale-gen keeps it.
	@if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then \
	  echo "Generating the zh_CN.UTF-8 locale"; \
	  grep -qx 'zh_CN.UTF-8 UTF-8' /etc/locale.gen || \
	    echo 'zh_CN.UTF-8 UTF-8' | $(SUDO) tee -a /etc/locale.gen >/dev/null; \
	  $(SUDO) locale-gen; \
	fi

deps-test: deps
	$(call install_packages,$(TEST_PACKAGES) $(FUZZ_PACKAGES) $(DELIVERY_PACKAGES))

deps-fuzz: deps
	$(call install_packages,$(FUZZ_PACKAGES))

deps-delivery: deps
	$(call install_packages,$(DELIVERY_PACKAGES))

deps-bench: deps
	$(call install_packages,$(BENCH_PACKAGES))

build: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)

# The quick loop: the normal build and its quick tests (the layering and format checks among them);
# the tests labelled slow, wine, medium, ansible and fleet, which need the packages of
# TEST_PACKAGES and DELIVERY_PACKAGES, are left to `make test`.
check: build
	cd $(BUILD) && ctest --output-on-failure -j2 -LE 'slow|wine|medium|ansible|fleet'

# Every test three ways: the normal build, the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer (but for the tests with the real Wine, label `wine`: they test Wine
# and the package's stand-ins more than the program), then each fuzz target for a bounded number
# of inputs.
test: deps-test build
	cd $(BUILD) && ctest --output-on-failure -j2
	@$(MAKE) --no-print-directory sanitize
	@$(MAKE) --no-print-directory fuzz

sanitize: deps
	@cmake -S . -B $(SANITIZE_BUILD) -G Ninja $(CMAKE_FLAGS) -DNORVEL_SANITIZE=ON >/dev/null
	@$(SANITIZER_ENV) cmake --build $(SANITIZE_BUILD)
	cd $(SANITIZE_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j2 -LE wine

# The fuzz targets need clang and no window. Longer runs by hand, for example:
#   build-fuzz/fuzz/registry_store_fuzz -max_total_time=600 <a scratch copy of fuzz/corpus/registry_store>
fuzz: deps-fuzz
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja $(CMAKE_FLAGS) -DCMAKE_CXX_COMPILER=clang++ \
	  -DNORVEL_SANITIZE=ON -DNORVEL_FUZZ=ON -DNORVEL_WINDOW=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD)
	cd $(FUZZ_BUILD) && ctest --output-on-failure -j2

run: build
	@bash demo/run-demo.sh $(BUILD)

bench: deps-bench build
	bash bench/install-vs-cp.sh $(BUILD)

# The self-contained medium under $(BUILD)/medium: the package folder with the program, its
# window and private runtime, a .tar.gz and an .iso of it, built in a Debian 11 tree kept under
# $(BUILD)/debian-trees (made once) so that it runs from glibc 2.31 on. PACKAGE= names a package
# folder to put on it (SF.txt, 服务器, 客户机); without it the demo package is used.
medium: deps-delivery build
	@bash deploy/medium/build-bullseye.sh $(BUILD) $(PACKAGE)

# The Debian package $(BUILD)/deb/norvel-setup_<version>_amd64.deb, checked with lintian.
deb: deps-delivery build
	@bash deploy/debian/make-deb.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')
