# Quick start: `make` builds everything into dist/, `make test` runs every test.
# Both install what is missing first (Debian packages, as root).

JOBS ?= $(shell nproc)
NATIVE := build/native
WIN32 := build/win32
SANITIZE := build/sanitize
CTEST := ctest --output-on-failure --timeout 900 -j$(JOBS)

# What dist/ receives from the Windows build, as the products appear.
DIST_FILES := qorvan/qorvan.dll madchook/madchook.dll sonvex/sonvex.dll tools/qvdict/qvdict.exe

.PHONY: all dist test soak bench bootstrap native win32 sanitize clean

# Then the demo: a generated game folder played under Wine, checked as it goes.
all: dist
	@demo/run-demo.sh $(WIN32) $(NATIVE)/tools/qvdict/qvdict

bootstrap:
	@build-scripts/bootstrap.sh

# The three trees as CMakePresets.json configures them.
native: bootstrap
	@cmake --preset native >/dev/null
	@cmake --build $(NATIVE) -j$(JOBS)

win32: bootstrap
	@cmake --preset win32 >/dev/null
	@cmake --build $(WIN32) -j$(JOBS)

sanitize: bootstrap
	@cmake --preset sanitize >/dev/null
	@cmake --build $(SANITIZE) -j$(JOBS)

dist: native win32
	@mkdir -p dist
	@for f in $(DIST_FILES); do cp $(WIN32)/$$f dist/; done
	@cp $(NATIVE)/tools/qvdict/qvdict dist/
	@echo "built: native tree $(NATIVE), Windows tree $(WIN32), products in dist/"

# Native unit tests, then the same tests under ASan/UBSan with the fuzz runs,
# then the Windows build's tests under Wine.
test: native sanitize win32
	cd $(NATIVE) && $(CTEST)
	cd $(SANITIZE) && $(CTEST)
	cd $(WIN32) && $(CTEST)

# The whole soak: a million script lines with boxes, voices, reloads and
# exports in the test host under Wine (`make test` runs a tenth of it).
soak: win32
	QORVAN_WINE_UNMANAGED=1 build-scripts/wine-run.sh $(WIN32)/soak/wineprefix $(WIN32)/soak/game/game_soak.exe

# Google Benchmark for the Windows tree: Debian's source package, unpacked here
# by `make bench` only.
BENCH_SOURCES := build/sources

# Figures, not tests: ours beside OpenSSL's, then against OpenSSL without its SHA
# extensions, then loading beside its floor, lookups and journal priming
# natively, qvdict's commands beside its build (and msgfmt), then the core and
# qvdict's commands inside Windows.
NATIVE_BENCHES := secdic_bench loader_bench journal_bench exchange_bench qvdict_bench qvdict_devices_bench

bench: native win32
	@cmake --build $(NATIVE) -j$(JOBS) --target $(NATIVE_BENCHES)
	$(NATIVE)/bench/secdic_bench
	OPENSSL_ia32cap=:~0x20000000 $(NATIVE)/bench/secdic_bench --benchmark_filter=Sha256
	$(NATIVE)/bench/loader_bench
	$(NATIVE)/bench/journal_bench
	$(NATIVE)/bench/exchange_bench
	$(NATIVE)/bench/qvdict_bench
	$(NATIVE)/bench/qvdict_devices_bench --benchmark_enable_random_interleaving=true
	@build-scripts/fetch-source.sh benchmark $(BENCH_SOURCES)
	@cmake --preset win32 -DQORVAN_BENCHMARK_SOURCE=$(CURDIR)/$(BENCH_SOURCES)/benchmark >/dev/null
	@cmake --build $(WIN32) -j$(JOBS) --target qorvan_core_bench voice_bench qvdict_wine_bench qvdict_devices_bench
	build-scripts/wine-run.sh $(WIN32)/wineprefix $(WIN32)/bench/qorvan_core_bench.exe
	build-scripts/wine-run.sh $(WIN32)/wineprefix $(WIN32)/bench/voice_bench.exe
	build-scripts/wine-run.sh $(WIN32)/wineprefix $(WIN32)/bench/qvdict_wine_bench.exe
	build-scripts/wine-run.sh $(WIN32)/wineprefix $(WIN32)/bench/qvdict_devices_bench.exe --benchmark_enable_random_interleaving=true

clean:
	rm -rf build dist
