#include "screen/keys.h"

#include <atomic>
#include <cstring>

#include "forms/form.h"
#include "platform/console/exitsteps.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/vectors.h"
#include "screen/display.h"
#include "screen/screenstack.h"

CtrlKeyBlock* CtrlBlock = nullptr;
bool HookInstalled = false;
BoundedText<12> HelpTopic;

namespace {

constexpr std::uint8_t CtrlMakeCode = 29;
constexpr std::uint8_t CtrlPressCode = 255;
// The mark of the block of these services; every program built on them uses this one.
constexpr char Signature[8] = {'K', 'B', 'X', 'C', 'T', 'R', 'L', '1'};

// The last code read from the buffer was the extended-key prefix 0: the next one is
// its scan code. Whoever reads the keyboard by itself reads both (the help page) or
// flushes.
bool ScanCodeNext = false;
bool LastWasScanCode = false;

// Where CtrlKeyHook passes the make code on: the handler vector 9 held before it.
KeyboardHandler PassOn = BiosKeyboardHandler;

// The flag is written by whichever program of the family sees the Ctrl key, at any
// moment: a single-byte access that the compiler may not cache or drop.
std::uint8_t CtrlFlag() {
  return std::atomic_ref<std::uint8_t>(CtrlBlock->flag).load(std::memory_order_relaxed);
}
void SetCtrlFlag(std::uint8_t value) {
  std::atomic_ref<std::uint8_t>(CtrlBlock->flag).store(value, std::memory_order_relaxed);
}

bool CtrlPending() { return CtrlBlock != nullptr && CtrlFlag() == 1; }

bool SignatureMatches(const CtrlKeyBlock& block) {
  return block.signatureLength == sizeof Signature &&
         std::memcmp(block.signature, Signature, sizeof Signature) == 0;
}

void HookKeyboard() {
  KeyboardHandler previous = KeyboardVector();
  // Hooked already (the services started again in this program): never chain the hook to itself.
  if (previous == CtrlKeyHook) return;
  PassOn = previous;
  SetKeyboardVector(CtrlKeyHook);
}

}  // namespace

std::uint8_t ReadKeyCode() {
  while (!CtrlPending() && !KeyAvailable()) WaitForInput();
  const bool fromBuffer = !CtrlPending();
  std::uint8_t code = fromBuffer ? ReadKeyboard() : CtrlPressCode;
  if (CtrlBlock != nullptr) SetCtrlFlag(0);
  if (fromBuffer) {
    LastWasScanCode = ScanCodeNext;
    ScanCodeNext = !ScanCodeNext && code == 0;
  }
  return code;
}

bool LastCodeWasScanCode() { return LastWasScanCode; }

void FlushKeys() {
  while (KeyAvailable()) ReadKeyboard();
  ForgetKeysTypedAhead();
  if (CtrlBlock != nullptr) SetCtrlFlag(0);
  ScanCodeNext = false;
}

void CtrlKeyHook(std::uint8_t makeCode) {
  if (makeCode == CtrlMakeCode && CtrlBlock != nullptr) SetCtrlFlag(1);
  PassOn(makeCode);
}

void InstallCtrlHook() {
  bool hookVectorSet = HookVectorSet();
  bool blockVectorSet = BlockVectorSet();
  HookInstalled = false;
  if (hookVectorSet) {
    // Another program of the family holds the hook: share its block.
    if (!blockVectorSet) ExitProgram(0);
    CtrlBlock = reinterpret_cast<CtrlKeyBlock*>(MapBlockVector(sizeof(CtrlKeyBlock)));
    if (CtrlBlock == nullptr || !SignatureMatches(*CtrlBlock)) ExitProgram(0);
    // On the PC vector 9 is machine-wide, so this program's keyboard interrupt ran
    // the family's hook anyway. Here each program sees its own key events, so the
    // hook goes into this program's vector 9 as well; the two spare vectors stay
    // untouched, and with them the owner's clean-up.
    HookKeyboard();
  } else {
    if (blockVectorSet) ExitProgram(0);
    CtrlBlock = reinterpret_cast<CtrlKeyBlock*>(AllocateSharedBlock(sizeof(CtrlKeyBlock)));
    if (CtrlBlock == nullptr) {
      // No shared memory to be had: the keys still work, only no Ctrl press is reported.
      AddExitStep(RemoveCtrlHook);
      return;
    }
    CtrlBlock->flag = 0;
    CtrlBlock->signatureLength = sizeof Signature;
    std::memcpy(CtrlBlock->signature, Signature, sizeof Signature);
    SetBlockVector(reinterpret_cast<std::uint8_t*>(CtrlBlock));
    SetHookVector(KeyboardVector());
    HookKeyboard();
    HookInstalled = true;
  }
  AddExitStep(RemoveCtrlHook);
}

void RemoveCtrlHook() {
  if (HookInstalled) {
    SetKeyboardVector(HookVectorHandler());
    PassOn = BiosKeyboardHandler;
    ClearHookVector();
    ClearBlockVector();
    FreeSharedBlock(reinterpret_cast<std::uint8_t*>(CtrlBlock));
    // Keys read after the clean-up must not touch the released block.
    CtrlBlock = nullptr;
    HookInstalled = false;
  }
  SetInsertCursor();
}

void InitScreenServices() {
  InstallEndingSignalHandlers();
  AddExitStep(SetInsertCursor);
  CtrlBlock = nullptr;
  InstallCtrlHook();
  HelpTopic = "";
  OpenForms.Init();
  ScreenStack.Init();
  DetectDisplay();
}
