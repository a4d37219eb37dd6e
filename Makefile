# Quick start: `make play` runs the game, `make test` builds and runs every test.
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: deps play test bench release asan fuzz clean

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

bench: release
	@for b in build/release/bench/*/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf build
