#pragma once
// The configuration dialogs: identity, port grid with its checks, transparent calls,
// and the final question. True only when the sysop confirms with F2.
bool EditConfig();
