#pragma once
// The ordered load of the data files after the settings, ending in the
// instrument's defaults and per-interface limits.

namespace zalto {

// The ordered load after the settings: checks, tables, derived values.
[[nodiscard]] bool InitData();
// Per-interface limits and the beam-current unit.
void InitInterfaceLimits();

}  // namespace zalto
