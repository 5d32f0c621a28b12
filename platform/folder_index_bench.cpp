// Time of a folder's index built anew and asked for each of its names, for names planted so that
// their folded forms share one value of the standard library's hash (platform/test_support.h),
// against names of the same size and bytes that do not, as the floor of the same run (goal:
// within 2x of it).
//  - BM_PlantedFolder/<colliding>/<names>: the folder moved away and back (which makes the
//    next look-up list it again), then each of its names looked up in lower case.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/folder_index.h"
#include "platform/test_support.h"

namespace {

namespace pf = zel::platform;

void BM_PlantedFolder(benchmark::State& state) {
    const bool colliding = state.range(0) == 1;
    pf::testing::SandboxEnv env;
    const std::string dir = env.dir().MakeDirs("unc/h/s/planted");
    std::vector<std::string> folded;
    for (const std::string& name :
         pf::testing::SixteenByteNames(static_cast<std::size_t>(state.range(1)), colliding))
        if (name.find('/') == std::string::npos) folded.push_back(name);
    // A capital makes the index hold the name.
    for (std::string name : folded) {
        for (char& c : name)
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
                break;
            }
        const int fd = ::open((dir + "/" + name).c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd >= 0) ::close(fd);
    }
    std::string found;
    for (auto _ : state) {
        std::rename(dir.c_str(), (dir + ".away").c_str());
        std::rename((dir + ".away").c_str(), dir.c_str());
        for (const std::string& name : folded)
            benchmark::DoNotOptimize(pf::detail::FindNameWithoutCase(dir, name, found));
    }
    state.counters["names"] = static_cast<double>(folded.size());
}
BENCHMARK(BM_PlantedFolder)
    ->Args({0, 20000})
    ->Args({1, 20000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
