#pragma once
// The input loop of a form.
#include <cstdint>

struct Form;

// Edits the form's editable fields from the start-th (counting editable fields only;
// 0 and 1: the first), Tab/Enter forward, Shift-Tab back; returns on any other
// command with LastCommand set.
void RunForm(std::uint16_t start, Form& form);
