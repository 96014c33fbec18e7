// The dot-matrix printer mode: an IBM Proprinter or Epson printer on continuous paper.
#pragma once

#include <memory>

#include "preview/PrinterEmulator.h"

std::unique_ptr<PrinterEmulator> MakeDotMatrixEmulator(const StreamOptions& options,
                                                       PageBuilder& pages, WarningLog& warnings);
