// cv-model-read --memory-mb=<n> <file>: reads one FBX or COLLADA file through Assimp and
// writes the mesh, or the error, to standard output in the form of
// reader_answer.hpp. `load_model` starts it for every such file; a file
// that crashes it or outgrows its limits ends it and nothing else.
//
// The CPU time limit is set by the parent before the program starts. The
// memory limit counts the memory in use (resident), as a user measures
// it: a watch thread ends the program with the out-of-memory answer once
// it holds more than at its start and <n> MB. Address space that Assimp
// only reserves is no memory in use, so the address space is bounded far
// looser, at what the program holds at its start and kAddressSpaceFactor
// times <n> MB: only an allocation that outruns the watch meets that
// bound, and fails at once. Both are counted from the start, so that a
// build whose runtime reserves memory up front (a sanitizer's) starts as
// any other.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "cv/base/version.hpp"
#include "cv/mesh/formats.hpp"
#include "reader_answer.hpp"

namespace {

using namespace cv::mesh::formats;

constexpr std::uint64_t kAddressSpaceFactor = 4;
constexpr auto kWatchInterval = std::chrono::milliseconds(5);

// Bytes of the program's size (address space) and of its resident memory.
struct Held {
    std::uint64_t size = 0, resident = 0;
};
Held held_now() {
    std::uint64_t size = 0, resident = 0;
    std::ifstream statm("/proc/self/statm");
    if (!(statm >> size >> resident))
        return {};
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    return {size * page, resident * page};
}

void limit_address_space(std::uint64_t from, std::uint64_t mb) {
    const auto bytes = static_cast<rlim_t>(from + kAddressSpaceFactor * (mb << 20));
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
}

// Set by whoever answers first: the read, or the watch that ends it.
std::atomic<bool> g_answering{false};

bool write_all(const std::string &s);

// Ends the program with the out-of-memory answer once its resident memory
// passes `limit` bytes.
void watch_memory(std::uint64_t limit) {
    const std::string answer = detail::encode_out_of_memory();
    for (;;) {
        std::this_thread::sleep_for(kWatchInterval);
        if (held_now().resident <= limit)
            continue;
        if (g_answering.exchange(true))
            return;
        _exit(write_all(answer) ? 0 : 3);
    }
}

bool write_all(const std::string &s) {
    std::size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = write(1, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

constexpr const char *kUsage = "Usage: cv-model-read --memory-mb=<n> <file.fbx|file.dae>\n";

} // namespace

int main(int argc, char **argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("Reads one FBX or COLLADA model for Corvane's programs, which start it beside "
                    "themselves, and writes the mesh or the error to standard output in their own "
                    "form\n\n%s\nOptions:\n"
                    "  --memory-mb=<n>  the memory it may take beyond what it holds at start, MB\n"
                    "  -h, --help       print this help and exit\n"
                    "  -V, --version    print the version and exit\n",
                    kUsage);
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0)) {
        std::printf("%s\n", cv::version_line("cv-model-read").c_str());
        return 0;
    }
    std::uint64_t mb = 0;
    if (argc != 3 || std::sscanf(argv[1], "--memory-mb=%" SCNu64, &mb) != 1 || mb == 0 ||
        mb > (std::uint64_t{1} << 30)) {
        std::fprintf(stderr,
                     "error: it takes --memory-mb=<n> (1 to 1073741824) and one model file\n\n%s"
                     "\nFor more information try --help\n",
                     kUsage);
        return 2;
    }
    // A file that is not there, or no file, is the command line's mistake:
    // said in words and by the status, not as an answer for the programs.
    if (const int fd = open(argv[2], O_RDONLY | O_NONBLOCK | O_CLOEXEC); fd < 0) {
        std::fprintf(stderr, "error: cannot open %s: %s\n", argv[2], std::strerror(errno));
        return detail::kExitCannotOpen;
    } else {
        struct stat st {};
        const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        close(fd);
        if (!regular) {
            std::fprintf(stderr, "error: %s is not a file\n", argv[2]);
            return detail::kExitCannotOpen;
        }
    }
    const Held start = held_now();
    limit_address_space(start.size, mb);
    try {
        std::thread(watch_memory, start.resident + (mb << 20)).detach();
    } catch (const std::system_error &) {
        // Without its watch the address space bound still holds.
    }
    std::string answer;
    try {
        auto read = read_with_assimp(argv[2]);
        // Assimp reports an allocation that failed inside it as its error.
        if (!read.ok() && read.error().ends_with("bad_alloc"))
            answer = detail::encode_out_of_memory();
        else
            answer = detail::encode_answer(read);
    } catch (const std::bad_alloc &) {
        answer = detail::encode_out_of_memory();
    }
    // The watch answered already and ends the program.
    if (g_answering.exchange(true))
        for (;;)
            pause();
    // Ended at once: what Assimp left allocated goes with the process,
    // unfreed and unchecked.
    _exit(write_all(answer) ? 0 : 3);
}
