# Quick start: `make play` runs the game, `make test` builds and runs every test.
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: deps play test bench release asan fuzz clean web serve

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

# The fuzz programs of the file readers, built with clang (a build of their own).
fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

# The browser build and its test join in when emscripten and chromium are installed (asked once
# the dependencies are in, not when make reads this file).
test: release asan fuzz
	@if command -v emcc >/dev/null && command -v chromium >/dev/null; then $(MAKE) --no-print-directory web; fi
	JOBS=$(JOBS) ctest --preset release -j $(JOBS)
	JOBS=$(JOBS) ctest --preset asan -j $(JOBS)
	JOBS=$(JOBS) ctest --preset fuzz -j $(JOBS)

# The game in a browser: `make web` builds build/web/, `make serve` serves it on 127.0.0.1:8080
# (BIND=0.0.0.0 PORT=8000 to reach it from a phone on the same network).
web: deps
	@JOBS=$(JOBS) bash scripts/web-build.sh

serve:
	@/usr/bin/python3 scripts/serve.py $(if $(BIND),--bind $(BIND)) $(if $(PORT),--port $(PORT))

bench: release
	@for b in build/release/bench/*/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf build
