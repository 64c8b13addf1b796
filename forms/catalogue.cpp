#include "forms/catalogue.h"

// The eight forms of the program, in one place so they can be held against the screen.
// Colours: 1 blue, 3 cyan, 4 red, 5 magenta, 6 brown, 11 light cyan, 14 yellow,
// 15 white, 142 blinking yellow.
//
//                         columnLines                                  rowLines      doubleColumns        doubleRows    x   y  back fore
Form IdentityForm{        {{1, 13, 22, 30, 34, 38, 42, 46, 50, 66},     {1, 3},       {1, 22, 50, 66},     {1, 3},       0,  4,  1,  14}, {}};
Form PortGridForm{        {{1, 40, 50, 60, 70, 80},                     {1, 14},      {1, 80},             {1, 14},      0,  8,  6,  15}, {}};
Form TransparentCallsForm{{{1, 30, 40, 50, 60, 70},                     {1, 3},       {1, 70},             {1, 3},       0,  21, 5,  11}, {}};
Form TitleForm{           {{1, 80},                                     {1, 2},       {1, 80},             {1, 2},       1,  1,  1,  15}, {}};
Form KeyBarForm{          {{1, 20, 40, 60, 80},                         {1, 2},       {},                  {},           1,  24, 2,  14}, {}};
Form MessageLineForm{     {{1, 80},                                     {1, 2},       {1, 80},             {1, 2},       1,  24, 3,  15}, {}};
Form MessageBoxForm{      {{1, 80},                                     {1, 4},       {1, 80},             {1, 4},       1,  22, 4,  142}, {}};
Form HelpForm{            {{1, 80},                                     {1, 2, 23},   {1, 80},             {1, 23},      1,  1,  1,  14}, {}};
