// How long a decode takes whole, and how long it runs on after a cancel is
// asked from another thread part way through. Run by hand:
//
//   cmake --build build --target decode_cancel
//   build/bin/decode_cancel [--runs N] [--at FRACTION] picture...
//
// For each picture: the median of N whole decodes, then the median time from
// the cancel request to the decode's return when the request comes at
// FRACTION (default 0.3) of the whole decode's median.

#include "imaging/decoders/ImageIO.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int runs = 5;
    double at = 0.3;
    std::vector<QString> files;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, atoi(argv[++i]));
        else if (arg == "--at" && i + 1 < argc)
            at = atof(argv[++i]);
        else
            files.push_back(arg);
    }
    for (const QString& file : files) {
        std::vector<double> whole, after;
        bool ok = true;
        for (int r = 0; r < runs; ++r) {
            imaging::IOControl io;
            imaging::Picture picture;
            const auto start = Clock::now();
            ok = imaging::LoadPicture(file, 0, imaging::RawOptions{}, io, picture) ==
                     imaging::LoadStatus::Ok &&
                 ok;
            whole.push_back(Ms(Clock::now() - start));
        }
        const double wholeMs = Median(whole);
        for (int r = 0; r < runs; ++r) {
            imaging::IOControl io;
            imaging::Picture picture;
            imaging::LoadStatus status = imaging::LoadStatus::Ok;
            Clock::time_point end;
            const auto start = Clock::now();
            std::thread decode([&] {
                status = imaging::LoadPicture(file, 0, imaging::RawOptions{}, io, picture);
                end = Clock::now();
            });
            const auto asked = start + std::chrono::microseconds(long(wholeMs * at * 1000));
            std::this_thread::sleep_until(asked);
            io.aborting = true;
            decode.join();
            after.push_back(status == imaging::LoadStatus::Ok ? -1 : Ms(end - asked));
        }
        std::printf("%-40s whole %8.1f ms%s  cancel->end median %7.1f ms (runs:", qPrintable(file),
                    wholeMs, ok ? "" : " (FAILED)", Median(after));
        for (double a : after)
            std::printf(" %.1f", a);
        std::printf(")\n");
    }
    return 0;
}
