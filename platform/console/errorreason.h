#pragma once
// The operating system's reason for a failed file operation, told in the system's
// own words (Italian, code page 437), for the boxes and every report on standard error.
#include <string>

// errnoValue: the errno of the failure; 0 for a transfer that moved fewer bytes than asked.
std::string ErrorReason(int errnoValue);
