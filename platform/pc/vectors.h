#pragma once
// Stand-ins of the two spare interrupt vectors through which programs of the family
// find each other. On the PC they were machine-wide; here they live in the
// environment, which a program started from this one inherits:
//   vector 0xAE: non-empty while a program of the family holds the keyboard hook;
//                that program also keeps here the handler that was in vector 9;
//   vector 0xAF: where the shared block is (a shared memory object the child inherits).
#include <cstddef>
#include <cstdint>

#include "platform/pc/keyboard.h"

// The environment variables that stand for the two vectors.
constexpr const char* HookVectorVariable = "KOBRAX_VECTOR_AE";
constexpr const char* BlockVectorVariable = "KOBRAX_VECTOR_AF";

// Vector 0xAE.
bool HookVectorSet();
// Stores the previous handler of vector 9 (for this program) and marks the vector set.
void SetHookVector(KeyboardHandler previous);
// The handler stored by SetHookVector in this program; nullptr when it stored none.
KeyboardHandler HookVectorHandler();
void ClearHookVector();

// Vector 0xAF.
bool BlockVectorSet();
// A new block of size bytes (zeroed) that programs started from this one can map;
// nullptr when the system gives none.
std::uint8_t* AllocateSharedBlock(std::size_t size);
// Points vector 0xAF at a block from AllocateSharedBlock.
void SetBlockVector(std::uint8_t* block);
// The block vector 0xAF points to, mapped into this program; nullptr when the
// vector is empty or leads to nothing of at least size bytes.
std::uint8_t* MapBlockVector(std::size_t size);
void ClearBlockVector();
// Releases a block from AllocateSharedBlock or MapBlockVector.
void FreeSharedBlock(std::uint8_t* block);
