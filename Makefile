# The two commands of the README: `make run` and `make test`. Everything they need is
# installed by scripts/install-deps on first use.
JOBS ?= $(shell nproc)

.PHONY: run test fuzz bench package deps build-app build-release build-debug format clean

deps:
	@scripts/install-deps

build-release: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

# Only what `make run` starts: the program, its library and its script helper.
build-app: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) --target quorix quorix_js_runner

build-debug: deps
	@cmake --preset debug >/dev/null
	@cmake --build --preset debug -j $(JOBS)

run: build-app
	@scripts/install-desktop-entry build/release
	build/release/quorix

# Every test under AddressSanitizer and UndefinedBehaviorSanitizer, which the debug build
# carries; scripts/test-session sets how they report.
test: build-debug
	scripts/test-session ctest --preset debug -j $(JOBS)

# A Debian package of the release build, in build/release.
package: build-app
	cd build/release && cpack

# The fuzz targets (clang's libFuzzer), each run briefly from its seed corpus.
fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS) --target fuzz_targets
	ctest --preset fuzz

bench: build-release
	scripts/test-session build/release/quorix_bench
	build/release/quorix_store_bench
	build/release/quorix_backup_bench
	build/release/quorix_backup_bench replace
	build/release/quorix_backup_bench merge
	build/release/quorix_import_driver
	scripts/test-session build/release/quorix_history_list_bench
	build/release/quorix_chat_search_driver
	scripts/test-session build/release/quorix_transcript_driver
	scripts/test-session build/release/quorix_share_picture_driver
	scripts/test-session build/release/quorix_home_driver startup
	scripts/test-session build/release/quorix_home_driver stream
	scripts/test-session build/release/quorix_home_driver switch
	scripts/test-session build/release/quorix_home_driver memory

format:
	@git ls-files '*.h' '*.cc' | xargs clang-format -i

clean:
	rm -rf build
