// Turning the ASA carriage-control character of mainframe print lines into
// form feeds and blank lines.
#pragma once

void ConvertCarriageControl();
