// The cost of a store of the configuration into a 64 KiB image, side by side in one run:
// the store's two ways, renamed (a whole new image without a name, flushed, renamed
// over the image, the directory flushed) and in place (an image with a second hard
// link: the two stretches written under the readers' lock, then flushed), against the
// seed's store (the seven areas written into the image in place, then flushed). All on
// the same file system (the directory given as the first argument, default /tmp), each
// storing the values back and forth so that every store writes.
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
  explicit Stage(bool secondLink = false) {
    std::string pattern = (Where / "kobrax-bench-store-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    const std::string path = (dir / "VRKNODE1.IMG").string();
    int error = 0;
    const sampleimage::Bytes bytes = sampleimage::Build(sampleimage::Config{}, sampleimage::ImageSize);
    if (WriteWholeImage(path.c_str(), bytes, error) != ImageWrite::Written) std::abort();
    name = path;
    if (secondLink) fs::create_hard_link(path, dir / "OTHER.IMG");
    if (OpenImage(image, name.c_str()) != ImageOpen::Opened || !LoadConfig(image)) std::abort();
  }
  ~Stage() {
    CloseImage(image);
    fs::remove_all(dir);
  }
  std::string name;
};

void Toggle(long i) { EditTexts.CallSign = i % 2 ? "IW9ZZZ" : "IK0KBX"; }

void Store(benchmark::State& state, bool secondLink, ImageFile::Way way) {
  Stage stage(secondLink);
  long i = 0;
  for (auto _ : state) {
    Toggle(i++);
    if (StoreIntoImage(stage.image) != ImageStore::Stored || stage.image.stored != way)
      state.SkipWithError("the store failed or took the other way");
  }
}

void StoreRenamed(benchmark::State& state) { Store(state, false, ImageFile::Way::Renamed); }
void StoreInPlace(benchmark::State& state) { Store(state, true, ImageFile::Way::InPlace); }

// The seed's store: the seven areas written in place, then the flush.
void StoreSeedsWay(benchmark::State& state) {
  Stage stage;
  long i = 0;
  for (auto _ : state) {
    Toggle(i++);
    if (!StoreConfig(stage.image) || ::fsync(stage.image.fd) != 0) state.SkipWithError("the store failed");
  }
}

}  // namespace

BENCHMARK(StoreSeedsWay)->Unit(benchmark::kMicrosecond)->ReportAggregatesOnly(true);
BENCHMARK(StoreRenamed)->Unit(benchmark::kMicrosecond)->ReportAggregatesOnly(true);
BENCHMARK(StoreInPlace)->Unit(benchmark::kMicrosecond)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc > 1) Where = argv[1];
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
