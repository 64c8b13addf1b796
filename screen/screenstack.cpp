#include "screen/screenstack.h"

ItemList ScreenStack;
