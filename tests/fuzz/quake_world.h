#pragma once
// The quake tables and the assets drawn from them, loaded once for a whole
// fuzz run, with the screen a target shows its bulletins on.
#include "client/quake/quake_assets.h"
#include "client/quake/tables.h"
#include "tests/fuzz/fuzz_support.h"

namespace orva::fuzz {

template <class Screen>
struct QuakeWorld {
  QuakeWorld() : assets(tables), screen(assets) { tables.Load(false); }
  orva::quake::Tables tables;
  orva::quake::TablesAssets assets;
  Screen screen;
};

// Makes the painting application and the world; LLVMFuzzerInitialize
// calls it.
template <class Screen>
QuakeWorld<Screen>* MakeQuakeWorld() {
  EnsureApplication(true);
  return new QuakeWorld<Screen>;
}

}  // namespace orva::fuzz
