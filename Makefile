# Quick start: `make play` runs the game, `make test` builds and runs every test.
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: deps play test bench release asan clean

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

test: release asan
	ctest --preset release -j $(JOBS)
	ctest --preset asan -j $(JOBS)

bench: release
	@for b in build/release/bench/*/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf build
