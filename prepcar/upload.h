#pragma once
// The upload file as a stream: the data groups read from the image in large blocks
// and written through one buffer, then the final group and the end mark.
#include <cstdint>

struct UploadStatus {
  std::uint32_t sum = 0;
  bool readFailed = false;
  bool writeFailed = false;
  int error = 0;  // errno of the failed read or write; 0 for a short write
};

// Encodes the first 7 * groups bytes of `in` (bytes past its end count as zero) to
// `out`. Stops at the first failed read, the first failed or short write, and ends
// the program between two blocks on a pending ending signal.
UploadStatus WriteDataGroups(int in, int out, std::int32_t groups);

// The final group for `sum` and the end mark.
UploadStatus WriteTrailer(int out, std::uint32_t sum);
