#pragma once
// Key input with the Ctrl-key hook, the start-up of the screen services and the
// exit steps.
#include <cstdint>

#include "common/text.h"

// Shared between programs of the family through the stand-in of vector 0xAF.
struct CtrlKeyBlock {
  std::uint8_t flag;          // 1 after the Ctrl key went down
  std::uint8_t signatureLength;
  char signature[8];
};
static_assert(sizeof(CtrlKeyBlock) == 10);

extern CtrlKeyBlock* CtrlBlock;  // none until InstallCtrlHook has run
extern bool HookInstalled;       // true only in the program that hooked the keyboard

// The name of the help file of what is being edited; empty means none.
extern BoundedText<12> HelpTopic;

std::uint8_t ReadKeyCode();  // 255 for a press of the Ctrl key
// The code ReadKeyCode gave last was the scan code of an extended key (read after its 0).
bool LastCodeWasScanCode();
void FlushKeys();
void InitScreenServices();
void InstallCtrlHook();
void CtrlKeyHook(std::uint8_t makeCode);
void RemoveCtrlHook();
