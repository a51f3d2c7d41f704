# Les deux commandes du README : `make run` et `make test`. Chacune installe
# d'abord ce qui manque.
JOBS ?= $(shell nproc)

.PHONY: run test bench tsan deps construire clean

deps:
	@bash scripts/installer-dependances.sh

construire: deps
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKYV_TESTS=OFF >/dev/null
	@cmake --build build -j$(JOBS) --target kyv

run: construire
	@bash scripts/lancer-solk.sh build/kyv

# Les bancs y sont compilés (pas lancés) : un banc cassé se voit tout de suite.
test: deps
	@cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DKYV_SANITIZE=ON -DKYV_BENCH=ON >/dev/null
	@cmake --build build-test -j$(JOBS)
	@bash scripts/lancer-tests.sh build-test

bench: deps
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKYV_TESTS=OFF -DKYV_BENCH=ON >/dev/null
	@cmake --build build-bench -j$(JOBS) --target kyv_bench kyv
	./build-bench/kyv_bench
	@cd tests/web && { [ -d node_modules ] || npm ci --no-audit --no-fund --loglevel=error; } && KYV_BINAIRE=$(CURDIR)/build-bench/kyv node banc-application.mjs && KYV_BINAIRE=$(CURDIR)/build-bench/kyv node banc-regles.mjs
	@cd tests/web && KYV_BINAIRE=$(CURDIR)/build-bench/kyv node banc-overlays.mjs
	@cd tests/web && KYV_BINAIRE=$(CURDIR)/build-bench/kyv node banc-galerie-planche.mjs

tsan: deps
	@cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DKYV_TSAN=ON >/dev/null
	@cmake --build build-tsan -j$(JOBS)
	@cd build-tsan && ctest --output-on-failure -j$(JOBS)

clean:
	rm -rf build build-test build-bench build-tsan
