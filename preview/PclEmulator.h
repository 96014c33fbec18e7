// The laser printer modes: a PCL printer (LaserJet and its kin) on cut sheets.
#pragma once

#include <memory>

#include "preview/PrinterEmulator.h"

std::unique_ptr<PrinterEmulator> MakePclEmulator(const StreamOptions& options, PageBuilder& pages,
                                                 WarningLog& warnings);
