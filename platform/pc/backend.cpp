/*
 * Holds the current backend as a bare pointer, so the object must outlive its use.
 */
#include "platform/pc/backend.h"

#include "platform/pc/headless.h"

namespace {
PlatformBackend* Current = nullptr;
}

PlatformBackend& Backend() { return Current != nullptr ? *Current : headless::HeadlessBackend(); }

void SetBackend(PlatformBackend* backend) { Current = backend; }
