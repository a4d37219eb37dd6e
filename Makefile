# Quick start: `make play` runs the game, `make test` builds and runs every test.
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: deps play test bench release asan fuzz clean web serve install package levels-page

deps:
	@bash scripts/install-deps.sh

release: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)

play: release
	@bash scripts/play.sh $(ARGS)

# The fuzz programs of the file readers, optimised for long runs (a clang build of their own). The
# sanitizer build above builds them too, and the test run fuzzes each for a few seconds there.
fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

# Two builds: the release build and the sanitizer build (clang, with the fuzz programs). The
# browser build and its test join in when emscripten and chromium are installed (asked once the
# dependencies are in, not when make reads this file). The tools the tests start play as many
# sessions at once as JOBS.
test: release asan
	@if command -v emcc >/dev/null && command -v chromium >/dev/null; then $(MAKE) --no-print-directory web; fi
	JOBS=$(JOBS) ctest --preset release -j $(JOBS)
	JOBS=$(JOBS) ctest --preset asan -j $(JOBS)

# The game in a browser: `make web` builds build/web/, `make serve` serves it on 127.0.0.1:8080
# (BIND=0.0.0.0 PORT=8000 to reach it from a phone on the same network).
web: deps
	@JOBS=$(JOBS) bash scripts/web-build.sh

serve:
	@/usr/bin/python3 scripts/serve.py $(if $(BIND),--bind $(BIND)) $(if $(PORT),--port $(PORT))

# The installed game: `make install` puts it under PREFIX (default /usr/local; DESTDIR is honoured),
# `make package` writes the Debian package build/release/ropepose_<version>_<arch>.deb.
PREFIX ?= /usr/local
install: release
	cmake --install build/release --prefix $(PREFIX)

package: release
	cd build/release && cpack

# The levels page and its plot from the level check's solver run (the level_check_solve test, at
# the budget the page states), written even when some level fails the solver's verdicts.
levels-page: release
	-JOBS=$(JOBS) ctest --preset release -R '^level_check_solve$$' --output-on-failure
	cp build/release/tests/tools/solver/levels.md docs/levels.md
	/usr/bin/python3 tools/solver/plot_difficulty.py build/release/tests/tools/solver/levels.json docs/difficulty.png

# The frame benchmark plays every level beside the peer program when it has been built
# (scripts/frame-peer.sh); FRAME_PEER=path picks another.
FRAME_PEER ?= build/frame-peer/9847590/build/release/bench/level/level_frame_bench
bench: release
	@for b in build/release/bench/*/*_bench; do echo "== $$b"; \
	  if [ "$${b##*/}" = level_frame_bench ] && [ -x "$(FRAME_PEER)" ]; then $$b --peer=$(FRAME_PEER); else $$b; fi; done

clean:
	rm -rf build
