#include "forms/form.h"

ItemList OpenForms;
