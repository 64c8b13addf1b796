#pragma once
// The eight static forms of the program, in one place (see catalogue.cpp).
#include "forms/form.h"

extern Form IdentityForm;
extern Form PortGridForm;
extern Form TransparentCallsForm;
extern Form TitleForm;
extern Form KeyBarForm;
extern Form MessageLineForm;
extern Form MessageBoxForm;
extern Form HelpForm;
