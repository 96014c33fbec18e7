// The /X test page for page length and width.
#pragma once

void WriteTestFile();
