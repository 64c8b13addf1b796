#include "confnodo/configfields.h"

BoundedText<9> CallSignFromField(std::string_view value) {
  BoundedText<9> call = value;
  std::string_view kept = call.View();
  if (auto blank = kept.find(' '); blank != std::string_view::npos) kept = kept.substr(0, blank);
  call = kept;
  while (call.Length() < 6) call += ' ';
  return call;
}
