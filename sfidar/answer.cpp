#include "sfidar/answer.h"

void ChallengeAnswer::Add(std::int32_t challenge, std::int32_t key) {
  auto c = static_cast<std::uint32_t>(challenge);
  std::uint32_t product = c * static_cast<std::uint32_t>(key);
  // The lowest bit decides, so an odd negative number adds as well.
  if ((c & 1u) != 0) total_ += product;
  else total_ -= product;
}
