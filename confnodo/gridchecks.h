#pragma once
// The checks of the port grid, as a function of the edit texts alone: the dialogs
// show their messages in boxes, the command line prints them.
#include <string>
#include <vector>

#include "common/text.h"
#include "confnodo/nodeconfig.h"

using PortTextGrid = BoundedText<20>[PortCount][PortTextCount];

struct GridFinding {
  std::string message;     // as the box shows it (code page 437)
  std::vector<int> ports;  // the ports it is about, from 0: every port in KISS for the last check
  int text;                // the port text it is about
};

struct GridCheck {
  int kissPorts = 0;                  // ports whose KISS text is "SI"
  std::vector<GridFinding> findings;  // the failing checks, in the order shown
};

// In port order, a port's KISS check, then its clock check, then each of its numbers
// the image cannot hold; the more-than-one-KISS check last.
GridCheck CheckPortGrid(const PortTextGrid& texts);

// The transparent calls are asked for, and so can change, only with exactly one
// port in KISS (by the checks, port 3 or 4).
bool AsksTransparentCalls(int kissPorts);
