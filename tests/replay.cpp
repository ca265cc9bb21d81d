// A fuzz target's own main where no fuzzer is linked: runs the target on
// each file named, or on each file of each folder named, as libFuzzer runs
// its corpus, so that every build compiles the harnesses and replays their
// corpus. A target that finds a fault aborts; a file that cannot be read
// fails with status 1, naming it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool replay(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    std::vector<char> bytes(ec ? 0 : size);
    std::ifstream in(file, std::ios::binary);
    if (ec || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        std::fprintf(stderr, "replay: cannot read %s\n", file.c_str());
        return false;
    }
    std::printf("replay: %s (%zu bytes)\n", file.c_str(), bytes.size());
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize(&argc, &argv) != 0) {
        std::fprintf(stderr, "replay: the target did not start\n");
        return 1;
    }
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        std::vector<std::filesystem::path> each;
        if (std::filesystem::is_directory(argv[i], ec)) {
            for (const auto& entry : std::filesystem::directory_iterator(argv[i], ec)) each.push_back(entry.path());
        } else {
            each.emplace_back(argv[i]);
        }
        if (ec) {
            std::fprintf(stderr, "replay: cannot read %s: %s\n", argv[i], ec.message().c_str());
            return 1;
        }
        for (const auto& file : each) {
            if (!replay(file)) return 1;
            ++files;
        }
    }
    if (files == 0) {
        std::fprintf(stderr, "replay: no input to replay\n");
        return 1;
    }
    std::printf("replay: %d inputs, each as the target's reading says\n", files);
    return 0;
}
