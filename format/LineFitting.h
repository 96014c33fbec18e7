// The line loop of one file: read, condition, fit to the text width.
#pragma once

void PrintFileLines();
// Fits runState.workLine; mayHoldFormFeed false when it is known to hold none.
void FitLine(bool mayHoldFormFeed = true);
