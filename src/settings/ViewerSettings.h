// The viewer's own setting, kept in the same configuration as the rest:
// "centreOnChange" (start a shown page's zoom region centred on its largest
// changed region; default on).
#pragma once

class wxConfigBase;

inline constexpr const char* kCentreOnChangeKey = "centreOnChange";

// Reads the switch from `config`; a null config or a missing or unreadable
// value gives the default, on.
bool ReadCentreOnChange(const wxConfigBase* config);
void WriteCentreOnChange(wxConfigBase& config, bool on);

// The switch as the viewer uses it now: the override set by a test when
// there is one, otherwise read from appConfig.
bool CentreOnChange();
// Used by tests; null removes the override.
void SetCentreOnChangeOverride(const bool* on);
