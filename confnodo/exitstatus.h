#pragma once
// CONFNODO's exit statuses off the screen (the command-line modes). The I/O error
// report ends with IoErrorStatus (74) as everywhere.
constexpr int StatusDone = 0;
constexpr int StatusRefused = 1;      // a value refused or a check failed: nothing written
constexpr int StatusWrongUsage = 2;   // unknown option or name, a missing value
constexpr int StatusWouldChange = 3;  // --dry-run: values differ from the image's, nothing written
constexpr int StatusShortImage = 65;  // the image cannot hold the configuration block
constexpr int StatusNoImage = 66;     // the image cannot be opened
constexpr int StatusLocked = 75;      // another program holds the image: try again later
