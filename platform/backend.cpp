/*
 * Hands out the installed backend, or the headless one while the pointer is null.
 */
#include "platform/backend.h"

#include "platform/headless.h"

namespace {
PlatformBackend* Current = nullptr;
}

PlatformBackend& Backend() { return Current != nullptr ? *Current : headless::HeadlessBackend(); }

void SetBackend(PlatformBackend* backend) { Current = backend; }
