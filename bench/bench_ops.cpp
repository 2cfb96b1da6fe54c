// In-process timings of the operations on a full disk: the listing of 64
// entries, export, import and delete of a 707-sector file, and a replace.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "dos2/disk.h"
#include "fixture.h"
#include "transfer/transfer.h"

namespace {

const std::string DIR = "/tmp/davazar-bench";

struct Images {
  std::string blank = DIR + "/blank.xfd", full = DIR + "/full.xfd", many = DIR + "/many.xfd";
  Images() {
    if (system(("mkdir -p " + DIR).c_str()) != 0) std::abort();
    fixture::save(fixture::blank(), blank);
    fixture::Image img = fixture::blank();
    fixture::add_file(img, 0, "BIG.DAT", fixture::pattern(706 * 125));
    fixture::save(img, full);
    fixture::Image m = fixture::blank();
    for (int i = 0; i < 64; i++) fixture::add_file(m, i, "FILE" + std::to_string(i) + ".DAT", fixture::pattern(100));
    fixture::save(m, many);
    fixture::write_file(DIR + "/BIG.DAT", fixture::pattern(706 * 125));
    if (chdir(DIR.c_str()) != 0) std::abort();
  }
};

const Images& images() {
  static Images i;
  return i;
}

// Opens a fresh copy of a prepared image into d, closing what d held.
void open_copy(disk& d, const std::string& from) {
  image_close(&d.img);
  fixture::write_file(DIR + "/work.xfd", fixture::read_file(from));
  d = disk{};
  image_open(&d.img, (DIR + "/work.xfd").c_str(), 0);
}

void BM_List64(benchmark::State& state) {
  disk d{};
  open_copy(d, images().many);
  for (auto _ : state) list_directory(d, true);
  image_close(&d.img);
}
BENCHMARK(BM_List64);

void BM_Export707(benchmark::State& state) {
  disk d{};
  open_copy(d, images().full);
  for (auto _ : state) export_file(d, "BIG.DAT");
  image_close(&d.img);
}
BENCHMARK(BM_Export707);

void BM_Import707(benchmark::State& state) {
  disk d{};
  for (auto _ : state) {
    state.PauseTiming();
    open_copy(d, images().blank);
    state.ResumeTiming();
    import_file(d, "BIG.DAT");
  }
  image_close(&d.img);
}
BENCHMARK(BM_Import707);

void BM_Delete707(benchmark::State& state) {
  disk d{};
  for (auto _ : state) {
    state.PauseTiming();
    open_copy(d, images().full);
    state.ResumeTiming();
    delete_file(d, "BIG.DAT");
  }
  image_close(&d.img);
}
BENCHMARK(BM_Delete707);

// Replacing the 707-sector file with itself: delete, then import.
void BM_Replace707(benchmark::State& state) {
  disk d{};
  open_copy(d, images().full);
  for (auto _ : state) import_file(d, "BIG.DAT");
  image_close(&d.img);
}
BENCHMARK(BM_Replace707);

}  // namespace

int main(int argc, char** argv) {
  // The operations print their lines and the listing waits for keys: their
  // output goes to /dev/null, and the report to what standard output was,
  // through the standard error stream.
  int null_fd = open("/dev/null", O_RDWR);
  dup2(null_fd, 0);
  dup2(1, 2);
  dup2(null_fd, 1);
  benchmark::Initialize(&argc, argv);
  images();
  benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return 0;
}
