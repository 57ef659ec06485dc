// Pieces shared by the comparison and recompare runs.
#pragma once

#include <wx/string.h>

#include "engine/ComparisonRun.h"
#include "settings/ProgressScope.h"

class ProgressReporter;

// The services with every empty member replaced by its default.
ComparisonServices WithDefaults(const ComparisonServices& given);
