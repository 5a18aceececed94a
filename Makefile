# `make play` builds the game and plays it; `make test` installs what the tests need,
# then builds and runs them all. The other targets:
#   build            the release game, build/release/morvel (what `play` runs)
#   windows          the Windows console game, build/windows/morvel.exe (mingw-w64)
#   web              the browser page, build/web/morvel.html (emscripten)
#   test-deps        installs the test dependencies (Debian), as `test` does first
#   format           formats every tracked C++ file with clang-format
#   format-check     fails on a file `format` would change; needs only clang-format
#   fuzz             a long fuzzing run of the key decoder and the line editor
#   bench            the measurement table and the micro-benchmarks
#   bench-web        the page's budgets in headless Chromium
#   install          installs the game under PREFIX; `uninstall` removes it again
#   package          the Debian package and the Windows zip
#   reproducible-check  builds the packages, the game and the page again elsewhere and
#                    compares them byte for byte (make test runs it)
#   screenshots      rewrites the README's pictures, docs/*.svg
#   web-screenshot   rewrites the page's picture, docs/web.png
.PHONY: play build test test-deps format format-check fuzz windows

play: build
	./build/release/morvel

build:
	cmake --preset release
	cmake --build --preset release

# The Windows console game, cross-built: build/windows/morvel.exe, statically linked,
# its icon, details and manifest inside (needs the mingw-w64 compilers, rsvg-convert
# and icotool, which `make test-deps` installs).
WINDOWS_DIR ?= build/windows
windows:
	cmake --preset windows -B $(WINDOWS_DIR)
	cmake --build $(WINDOWS_DIR)

test: test-deps
	cmake --preset debug
	cmake --build --preset debug
	ctest --preset debug
	$(MAKE) web
	node --test tests/web/
	$(MAKE) package-check
	$(MAKE) reproducible-check

test-deps:
	./scripts/install-test-deps

# Both need only clang-format (Debian clang-format), not the test dependencies.
CLANG_FORMAT_NEEDED = @command -v clang-format >/dev/null 2>&1 || \
	  { echo "make $@ needs clang-format: apt-get install clang-format" >&2; exit 1; }

format:
	$(CLANG_FORMAT_NEEDED)
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# Fails on any tracked C++ file that `make format` would change (CI runs it first).
format-check:
	$(CLANG_FORMAT_NEEDED)
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

# A long fuzzing run of the key decoder and the line editor (FUZZ_SECONDS each, five
# minutes by default), in build/fuzz; what they find stays in build/fuzz/corpus for
# the next run. `make test` runs only a short one.
FUZZ_SECONDS ?= 300
fuzz: test-deps
	FUZZ_RUNS=-1 FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_CORPUS=$(CURDIR)/build/fuzz/corpus \
	  ./scripts/fuzz-smoke $(CURDIR)/build/fuzz

# Installing and packaging, from a release build in RELEASE_DIR (the one `make play` uses).
# `make install PREFIX=~/.local` installs bin/morvel, the man page, the README and the
# licence, the menu entry with its icon and the AppStream metadata;
# `make uninstall` removes exactly the files listed by the last install.
PREFIX ?= /usr/local
RELEASE_DIR ?= build/release
.PHONY: install uninstall package package-check reproducible-check screenshots

install:
	cmake --preset release -B $(RELEASE_DIR)
	cmake --build $(RELEASE_DIR)
	cmake --install $(RELEASE_DIR) --prefix $(PREFIX)

uninstall:
	@test -f "$(RELEASE_DIR)/install_manifest.txt" || \
	  { echo "nothing to uninstall: $(RELEASE_DIR)/install_manifest.txt is missing" >&2; exit 1; }
	@while IFS= read -r file || [ -n "$$file" ]; do \
	  if [ -f "$$file" ] || [ -L "$$file" ]; then echo "removing $$file"; rm -f "$$file"; fi; \
	done < "$(RELEASE_DIR)/install_manifest.txt"
	@sed -n 's|/README.md$$||p' "$(RELEASE_DIR)/install_manifest.txt" | grep '/doc/morvel$$' | \
	  xargs -r rmdir --ignore-fail-on-non-empty
	rm -f "$(RELEASE_DIR)/install_manifest.txt"

# cpack installs into its own staging folder but rewrites install_manifest.txt with the
# package's paths (/usr/...); keep the list of the last real install for `make uninstall`.
# `make package` also writes the Windows zip, build/windows/morvel-<version>-windows-x86_64.zip.
# The .deb's maintainer is whoever builds it: DEBFULLNAME and DEBEMAIL, as for Debian's
# own tools, else git's user.name and user.email (cmake/debian.cmake). cpack runs under
# umask 022, which gives the .deb's own members (its control and data archives) the
# modes Debian's packages have whatever the builder's umask.
package:
	cmake --preset release -B $(RELEASE_DIR)
	cmake --build $(RELEASE_DIR)
	@cd "$(RELEASE_DIR)" && if [ -f install_manifest.txt ]; then \
	  mv install_manifest.txt install_manifest.txt.keep; fi; \
	umask 022; cpack; status=$$?; rm -f install_manifest.txt; \
	if [ -f install_manifest.txt.keep ]; then mv install_manifest.txt.keep install_manifest.txt; fi; \
	exit $$status
	$(MAKE) windows
	cd $(WINDOWS_DIR) && umask 022 && cpack

# The packages as they ship (make test runs it): lintian on the .deb, its menu entry and
# AppStream metadata through their validators, and the zip unzipped.
package-check: test-deps package
	./scripts/check-packages $(RELEASE_DIR) $(WINDOWS_DIR)

# Reproducible builds: the .deb, the zip, morvel.exe, the game and the page of this
# tree, built again in a clone at another path with another umask, time zone and build
# folders, must come out byte for byte the same; diffoscope shows any difference.
reproducible-check: test-deps package web
	./scripts/check-reproducible $(RELEASE_DIR) $(WINDOWS_DIR) $(WEB_DIR)

# The README's pictures: plays the release game in a pseudo-terminal and rewrites
# docs/*.svg from what the terminal shows (needs the test dependencies for the harness).
SHOTS_DIR ?= build/screenshots
screenshots: test-deps
	cmake --preset release -B $(SHOTS_DIR) -DMORVEL_TESTS=ON
	cmake --build $(SHOTS_DIR) --target screenshots

# Benchmarks (release flags, build/bench): the measurement table, then the
# micro-benchmarks. docs/PERFORMANCE.md explains the figures.
.PHONY: bench
bench:
	cmake --preset bench
	cmake --build --preset bench
	./build/bench/bench/morvel_measure
	./build/bench/bench/morvel_microbench

# The browser page, build/web/morvel.html: the game in WebAssembly with the terminal
# widget, in one file (the README's "Play in the browser"). Needs Debian's emscripten
# (apt-get install emscripten, or make test-deps); the widget comes from
# package-lock.json through npm ci. Debian's emscripten finds its own JavaScript
# modules through NODE_PATH.
.PHONY: web bench-web
export NODE_PATH ?= /usr/share/nodejs

WEB_DIR ?= build/web
web: node_modules/.package-lock.json
	@command -v emcmake >/dev/null 2>&1 || \
	  { echo "make web needs emscripten: apt-get install emscripten (make test-deps does)" >&2; exit 1; }
	emcmake cmake --preset web -B $(WEB_DIR)
	cmake --build $(WEB_DIR)

node_modules/.package-lock.json: package.json package-lock.json
	npm ci --ignore-scripts --no-audit --no-fund

# The page's budgets (size, load, key to screen, idle CPU) in headless Chromium.
bench-web: web
	node bench/web/measure.mjs build/web/morvel.html

# The README's picture of the page, docs/web.png, from the real page in headless Chromium.
.PHONY: web-screenshot
web-screenshot: web
	node tools/screenshots/web_page.mjs docs/web.png
