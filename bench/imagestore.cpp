// The cost of a store of the configuration into a 64 KiB image, side by side in one run:
// the store as it is (a whole new image beside the old one, flushed, renamed over it,
// the directory flushed) against the one it replaced (the seven areas written into the
// image in place, then flushed). Both on the same file system (the directory given as
// the first argument, default /tmp), each storing the values back and forth so that
// every store writes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "confnodo/imagefile.h"
#include "confnodo/nodeconfig.h"
#include "tools/sampleimage/sampleimage.h"

namespace {

namespace fs = std::filesystem;

fs::path Where = "/tmp";

// A sample image in a directory of its own, opened as CONFNODO opens it.
struct Stage {
  fs::path dir;
  ImageFile image;
  Stage() {
    std::string pattern = (Where / "kobrax-bench-store-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    const std::string path = (dir / "VRKNODE1.IMG").string();
    int error = 0;
    const sampleimage::Bytes bytes = sampleimage::Build(sampleimage::Config{}, sampleimage::ImageSize);
    if (WriteWholeImage(path.c_str(), bytes, error) != ImageWrite::Written) std::abort();
    name = path;
    if (OpenImage(image, name.c_str()) != ImageOpen::Opened || !LoadConfig(image)) std::abort();
  }
  ~Stage() {
    CloseImage(image);
    fs::remove_all(dir);
  }
  std::string name;
};

void Toggle(long i) { EditTexts.CallSign = i % 2 ? "IW9ZZZ" : "IK0KBX"; }

void StoreWhole(benchmark::State& state) {
  Stage stage;
  long i = 0;
  for (auto _ : state) {
    Toggle(i++);
    if (StoreIntoImage(stage.image) != ImageStore::Stored) state.SkipWithError("the store failed");
  }
}

// The store before: the seven areas written in place, then the flush.
void StoreInPlace(benchmark::State& state) {
  Stage stage;
  long i = 0;
  for (auto _ : state) {
    Toggle(i++);
    if (!StoreConfig(stage.image) || ::fsync(stage.image.fd) != 0) state.SkipWithError("the store failed");
  }
}

}  // namespace

BENCHMARK(StoreInPlace)->Unit(benchmark::kMicrosecond)->ReportAggregatesOnly(true);
BENCHMARK(StoreWhole)->Unit(benchmark::kMicrosecond)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc > 1) Where = argv[1];
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
