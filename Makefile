# Quick start: `make play` runs the game, `make test` builds and runs every test.
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: deps play test bench release asan fuzz clean web web-test serve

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

test: release asan fuzz
	ctest --preset release -j $(JOBS)
	ctest --preset asan -j $(JOBS)
	ctest --preset fuzz -j $(JOBS)

# The game in a browser: `make web` builds build/web/, `make serve` serves it on 127.0.0.1:8080
# (BIND=0.0.0.0 PORT=8000 to reach it from a phone on the same network).
web: deps
	@JOBS=$(JOBS) bash scripts/web-build.sh

# The browser build and its test in a phone-sized headless chromium.
web-test: web release
	cmake --preset release -DROPEPOSE_WEB_TEST=ON
	cmake --build --preset release -j $(JOBS) --target screen_points
	ctest --preset release -L web

serve:
	@/usr/bin/python3 scripts/serve.py $(if $(BIND),--bind $(BIND)) $(if $(PORT),--port $(PORT))

bench: release
	@for b in build/release/bench/*/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf build
