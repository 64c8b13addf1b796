#pragma once
// Display adapter: monochrome or colour, the colour mapping, cursor shapes, reading
// the screen back, the plain screen and the beep.
#include <cstdint>

extern bool Monochrome;
extern std::uint8_t* VideoCells;  // the screen's cell array (160 bytes a row)

void DetectDisplay();
void SetForeground(std::uint8_t colour);
void SetBackground(std::uint8_t colour);
void SetCursorShape(std::uint8_t startLine, std::uint8_t endLine);
void SetInsertCursor();
void SetOverwriteCursor();
void HideCursor();
std::uint8_t ReadScreenChar();
void SetScreenCursor(std::uint8_t column, std::uint8_t row);  // 1-based, whole screen
void ResetScreen();
void Beep();
