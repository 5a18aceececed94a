# The two commands: `make play` and `make test`.
.PHONY: play build test test-deps format

play: build
	./build/release/morvel

build:
	cmake --preset release
	cmake --build --preset release

test: test-deps
	cmake --preset debug
	cmake --build --preset debug
	ctest --preset debug

test-deps:
	./scripts/install-test-deps

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')
