#include "imaging/decoders/ChildDecode.h"

#include "imaging/DecodeSupport.h"
#include "imaging/IccProfile.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace imaging::detail {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// What the child may map beyond what it inherited: one decode's memory, its
// library's own pixel cache (up to twice that) and room for libraries.
constexpr unsigned long long kChildExtraSpace = kMaxDecodeBytes * 3 + (1ULL << 30);

// The address space the process has mapped now.
unsigned long long MappedBytes() {
    unsigned long long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%llu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
}

// Messages from the child: a progress byte, or the picture (header, pixels,
// then the bytes of its colour profile).
enum : uint8_t { kProgressMessage = 'P', kPictureMessage = 'R' };

struct PictureHeader {
    int32_t status;
    int32_t width;
    int32_t height;
    int32_t format;
    uint64_t bytes;
    uint64_t iccBytes;
    // Why a failed decode failed, as the child's own notes have it: a size
    // refused by the limit, memory that ran out.
    int64_t refusedWidth;
    int64_t refusedHeight;
    int64_t refusedFileBytes;
    int32_t outOfMemory;
    int32_t orientation;
    double dpiX;
    double dpiY;
};

bool WriteAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

[[noreturn]] void RunChild(int fd, const std::function<LoadStatus(IOControl&, Picture&)>& decode,
                           const ChildLimits& limits) {
    // The parent's handlers (temporary files, terminal state) are not the child's.
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction current {};
        if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler != SIG_IGN &&
            current.sa_handler != SIG_DFL)
            std::signal(sig, SIG_DFL);
    }
    std::signal(SIGPIPE, SIG_IGN);
    // What a library prints (libjxl's failed checks among it) is no message
    // for the user; the picture's failure is named by the parent.
    if (const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC); null >= 0) {
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
    if (limits.cpuSeconds > 0) {
        const rlimit cpu{static_cast<rlim_t>(limits.cpuSeconds),
                         static_cast<rlim_t>(limits.cpuSeconds + 1)};
        setrlimit(RLIMIT_CPU, &cpu);
    }
    if (!kSanitized) { // sanitizers reserve address space far beyond any limit
        const rlim_t space = MappedBytes() + kChildExtraSpace;
        const rlimit limit{space, space};
        setrlimit(RLIMIT_AS, &limit);
    }
    IOControl io;
    int last = -1;
    io.onProgress = [fd, &last](int percent) {
        if (percent == last)
            return;
        last = percent;
        const uint8_t message[2] = {kProgressMessage, static_cast<uint8_t>(percent)};
        WriteAll(fd, message, sizeof message);
    };
    Picture picture;
    LoadStatus status = LoadStatus::Failed;
    try {
        status = decode(io, picture);
    } catch (const std::bad_alloc&) {
        NoteOutOfMemory();
    }
    const uint8_t kind = kPictureMessage;
    const TooLargeSize refused = RefusedForSize();
    PictureHeader header{static_cast<int32_t>(status),
                         picture.width,
                         picture.height,
                         static_cast<int32_t>(picture.format),
                         picture.pixels.size(),
                         picture.icc ? picture.icc->size() : 0,
                         refused.width,
                         refused.height,
                         refused.fileBytes,
                         TakeOutOfMemory() ? 1 : 0,
                         picture.orientation,
                         picture.dpiX,
                         picture.dpiY};
    if (status != LoadStatus::Ok)
        header.bytes = header.iccBytes = 0;
    const bool sent = WriteAll(fd, &kind, 1) && WriteAll(fd, &header, sizeof header) &&
                      WriteAll(fd, picture.pixels.data(), header.bytes) &&
                      (header.iccBytes == 0 || WriteAll(fd, picture.icc->data(), header.iccBytes));
    _exit(sent ? 0 : 1);
}

class ChildReader {
public:
    ChildReader(int fd, const ChildLimits& limits, IOControl& io)
        : fd_(fd), limits_(limits), io_(io), start_(std::chrono::steady_clock::now()) {}

    enum class End { Done, Closed, Aborted, OutOfTime };

    // Reads exactly `size` bytes, keeping the caller's front end alive meanwhile.
    End Read(void* dest, size_t size) {
        auto* p = static_cast<uint8_t*>(dest);
        while (size > 0) {
            if (const End end = Wait(); end != End::Done)
                return end;
            const ssize_t n = ::read(fd_, p, size);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                return End::Closed;
            p += n;
            size -= static_cast<size_t>(n);
        }
        return End::Done;
    }

    // Reads messages up to the picture; progress goes on to the caller.
    End ReadPicture(PictureHeader& header, Picture& out) {
        for (;;) {
            uint8_t kind = 0;
            if (const End end = Read(&kind, 1); end != End::Done)
                return end;
            if (kind != kProgressMessage)
                break;
            uint8_t percent = 0;
            if (const End end = Read(&percent, 1); end != End::Done)
                return end;
            percent_ = percent;
            io_.Progress(percent_);
        }
        if (const End end = Read(&header, sizeof header); end != End::Done)
            return end;
        if (static_cast<LoadStatus>(header.status) != LoadStatus::Ok)
            return End::Done;
        if (!ReservePicture(out, header.width, header.height,
                            static_cast<PixelFormat>(header.format)) ||
            header.bytes != out.Stride() * static_cast<uint64_t>(out.height) ||
            header.iccBytes > kMaxIccProfileBytes) {
            header.status = static_cast<int32_t>(LoadStatus::Failed);
            return End::Done;
        }
        out.pixels.resize(header.bytes);
        out.orientation = header.orientation;
        out.dpiX = header.dpiX;
        out.dpiY = header.dpiY;
        if (const End end = Read(out.pixels.data(), header.bytes); end != End::Done)
            return end;
        if (header.iccBytes == 0)
            return End::Done;
        std::vector<uint8_t> icc(header.iccBytes);
        const End end = Read(icc.data(), icc.size());
        out.icc = MakeIccProfile(icc);
        return end;
    }

private:
    End Wait() {
        for (;;) {
            if (io_.Aborted())
                return End::Aborted;
            const auto elapsed = std::chrono::steady_clock::now() - start_;
            if (limits_.wallSeconds > 0 && elapsed > std::chrono::seconds(limits_.wallSeconds))
                return End::OutOfTime;
            pollfd p{fd_, POLLIN, 0};
            const int ready = ::poll(&p, 1, 50);
            if (ready > 0)
                return End::Done;
            if (ready < 0 && errno != EINTR)
                return End::Closed;
            io_.Progress(percent_); // lets a front end handle its events and cancel
        }
    }

    int fd_;
    ChildLimits limits_;
    IOControl& io_;
    std::chrono::steady_clock::time_point start_;
    int percent_ = 0;
};

// Waits for the child, ending it first when asked; its wait status.
int Reap(pid_t pid, bool kill) {
    if (kill)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace

LoadStatus DecodeInChild(const std::function<LoadStatus(IOControl&, Picture&)>& decode,
                         const ChildLimits& limits, IOControl& io, Picture& out) {
    out = Picture{};
    if (kSanitized)
        return decode(io, out);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return decode(io, out);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return decode(io, out);
    }
    if (pid == 0) {
        ::close(fds[0]);
        RunChild(fds[1], decode, limits);
    }
    ::close(fds[1]);
    io.Progress(0);
    ChildReader reader(fds[0], limits, io);
    PictureHeader header{};
    const ChildReader::End end = reader.ReadPicture(header, out);
    ::close(fds[0]);
    const int wait = Reap(pid, end != ChildReader::End::Done);
    if (end == ChildReader::End::Done && static_cast<LoadStatus>(header.status) == LoadStatus::Ok) {
        io.Progress(100);
        return LoadStatus::Ok;
    }
    out = Picture{};
    if (end == ChildReader::End::Done) {
        // The child's notes become this thread's, for the message that names them.
        const TooLargeSize refused{header.refusedWidth, header.refusedHeight,
                                   header.refusedFileBytes};
        if (refused.Refused())
            NoteTooLargeSize(refused);
        if (header.outOfMemory)
            NoteOutOfMemory();
        return static_cast<LoadStatus>(header.status);
    }
    // The CPU limit ends the child with SIGXCPU, and SIGKILL past its hard limit.
    const bool cpuLimit = end == ChildReader::End::Closed && WIFSIGNALED(wait) &&
                          (WTERMSIG(wait) == SIGXCPU || WTERMSIG(wait) == SIGKILL);
    return end == ChildReader::End::OutOfTime || cpuLimit ? LoadStatus::TimedOut
                                                          : LoadStatus::Failed;
}

} // namespace imaging::detail
