#pragma once
// --check: whether the configuration loaded from an image is one the dialogs could
// have stored, by the same rules they and the command line take values by.
#include <string>
#include <vector>

// One line for each finding (code page 437, without a line end), the port grid's
// checks first, then the values in the order of --show:
//   NAME = VALUE: why
// with the value as --show writes it; the more-than-one-KISS check names every port
// in KISS, "port3.kiss = SI, port4.kiss = SI: ...". Empty when there is none.
std::vector<std::string> CheckConfig();
