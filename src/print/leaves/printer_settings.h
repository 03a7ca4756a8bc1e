#pragma once
// The printer settings of the configuration record as printing reads them.

#include "core/config_record.h"
#include "print/print_settings.h"

namespace veldra::print {

// Read before every print job, print menu action and serial set-up.
PrintSettings printer_settings(const core::ConfigRecord& config);

}  // namespace veldra::print
