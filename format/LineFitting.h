// The line loop of one file: read, condition, fit to the text width.
#pragma once

void PrintFileLines();
void FitLine();
