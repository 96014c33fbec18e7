// The /S dialog that rewrites the stored settings in the program file.
#pragma once

[[noreturn]] void RunCustomization();
