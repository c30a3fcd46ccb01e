// PNG files: written through libpng's own API (the simplified one cannot set the compression),
// read through its simplified API.
#include "hosts/captures/png.h"

#include <png.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace hosts {
namespace {

struct PngError {
  char message[200] = "";
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<PngError*>(png_get_error_ptr(png));
  std::snprintf(error->message, sizeof error->message, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Writes the PNG into `file` (which stays open). Returns false with `error` filled when libpng
// fails. libpng leaves by longjmp on errors: nothing in here has a destructor to skip.
bool EncodePng(std::FILE* file, int width, int height, int color_type, const uint8_t* pixels,
               size_t stride, const png_color* palette, PngError& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
  if (!png) {
    std::snprintf(error.message, sizeof error.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, color_type,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  if (palette) png_set_PLTE(png, info, palette, 256);
  // Screenshots are written while the program runs: speed before size (the same pixels).
  // Screens are flat colour and long runs, where filters gain little and zlib's fastest
  // level keeps most of the saving.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  png_set_compression_buffer_size(png, 1 << 16);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, pixels + size_t(y) * stride);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

std::FILE* Create(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot write " + path + " (" + std::strerror(errno) + ")");
  return file;
}

// Writes and closes `file`; a file that could not be written completely is removed. Returns
// the reason of a failure, empty on success.
std::string WriteAndClose(std::FILE* file, const std::string& path, int width, int height,
                   int color_type, const uint8_t* pixels, size_t stride,
                   const png_color* palette) {
  PngError error;
  bool ok = EncodePng(file, width, height, color_type, pixels, stride, palette, error);
  int write_error = std::fflush(file) != 0 || std::ferror(file) ? errno : 0;
  struct stat st {};
  bool regular = fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode);
  if (std::fclose(file) != 0 && ok && write_error == 0) write_error = errno;
  if (ok && write_error == 0) return {};
  if (regular) std::remove(path.c_str());  // never a device or a pipe named by the script
  return "cannot write " + path + " (" +
         (write_error != 0 ? std::strerror(write_error) : error.message) + ")";
}

// A file as the system knows it: two paths to one file are the same.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

std::array<png_color, 256> Colors(const std::array<uint8_t, 768>& palette) {
  std::array<png_color, 256> colors{};
  for (size_t i = 0; i < colors.size(); ++i)
    colors[i] = {palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]};
  return colors;
}

void CheckSize(const std::string& path, int width, int height, size_t bytes, size_t per_pixel) {
  if (width <= 0 || height <= 0 || bytes < size_t(width) * size_t(height) * per_pixel)
    throw std::runtime_error("cannot write " + path + " (image data too short)");
}

void Write(const std::string& path, int width, int height, int color_type,
           const uint8_t* pixels, size_t stride, const png_color* palette) {
  std::string failure =
      WriteAndClose(Create(path), path, width, height, color_type, pixels, stride, palette);
  if (!failure.empty()) throw std::runtime_error(failure);
}

}  // namespace

void WriteIndexedPng(const std::string& path, int width, int height,
                     std::span<const uint8_t> indices, const std::array<uint8_t, 768>& palette) {
  CheckSize(path, width, height, indices.size(), 1);
  auto colors = Colors(palette);
  Write(path, width, height, PNG_COLOR_TYPE_PALETTE, indices.data(), size_t(width), colors.data());
}

void WriteRgbPng(const std::string& path, int width, int height, std::span<const uint8_t> rgb) {
  CheckSize(path, width, height, rgb.size(), 3);
  Write(path, width, height, PNG_COLOR_TYPE_RGB, rgb.data(), size_t(width) * 3, nullptr);
}

// The workers: each takes the next job. The failure of the earliest file is kept until it
// is reported.
struct PngWriter::State {
  struct Job {
    size_t index;
    FileId id;
    std::FILE* file;
    std::string path;
    int width, height;
    std::vector<uint8_t> indices;
    std::array<png_color, 256> colors;
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Job> jobs;
  std::vector<std::vector<uint8_t>> spares;  // buffers of files written, for the next screens
  size_t given = 0;  // files given so far
  size_t busy = 0;   // files being written
  std::vector<FileId> writing;  // the files being written
  bool stop = false;
  std::optional<Failed> failed;
  bool reported = false;
  std::vector<std::thread> workers;

  void Run() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return stop || !jobs.empty(); });
      if (jobs.empty()) return;
      Job job = std::move(jobs.front());
      jobs.pop_front();
      ++busy;
      writing.push_back(job.id);
      lock.unlock();
      std::string failure =
          WriteAndClose(job.file, job.path, job.width, job.height, PNG_COLOR_TYPE_PALETTE,
                        job.indices.data(), size_t(job.width), job.colors.data());
      lock.lock();
      spares.push_back(std::move(job.indices));
      --busy;
      writing.erase(std::find(writing.begin(), writing.end(), job.id));
      if (!failure.empty() && !reported && (!failed || job.index < failed->index))
        failed = Failed(job.index, failure);
      changed.notify_all();
    }
  }

  bool InFlight(const FileId& id) const {
    return std::find(writing.begin(), writing.end(), id) != writing.end() ||
           std::any_of(jobs.begin(), jobs.end(), [&](const Job& job) { return job.id == id; });
  }

  void ThrowFailure() {
    if (!failed || reported) return;
    reported = true;
    throw *failed;
  }
};

PngWriter::PngWriter() = default;

PngWriter::~PngWriter() {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->stop = true;
  }
  state_->changed.notify_all();
  for (std::thread& worker : state_->workers) worker.join();
}

void PngWriter::WriteIndexed(const std::string& path, int width, int height,
                             std::vector<uint8_t> indices, const std::array<uint8_t, 768>& palette) {
  CheckSize(path, width, height, indices.size(), 1);
  if (!state_) state_ = std::make_unique<State>();
  State& state = *state_;
  std::unique_lock lock(state.mutex);
  state.ThrowFailure();
  // A few screens wait at most: a script of many screenshots close together waits here for
  // the workers instead of holding them all.
  state.changed.wait(lock, [&] { return state.jobs.size() < kMaxWaiting || state.failed; });
  state.ThrowFailure();
  // The file is emptied only once an earlier screenshot to it is written.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) throw std::runtime_error("cannot write " + path + " (" + std::strerror(errno) + ")");
  struct stat st {};
  FileId id;
  if (fstat(fd, &st) == 0) id = {st.st_dev, st.st_ino};
  state.changed.wait(lock, [&] { return !state.InFlight(id); });
  if (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
    int error = errno;
    ::close(fd);
    throw std::runtime_error("cannot write " + path + " (" + std::strerror(error) + ")");
  }
  std::FILE* file = fdopen(fd, "wb");
  if (!file) {
    int error = errno;
    ::close(fd);
    throw std::runtime_error("cannot write " + path + " (" + std::strerror(error) + ")");
  }
  state.jobs.push_back(
      {state.given++, id, file, path, width, height, std::move(indices), Colors(palette)});
  // Another worker when every one is busy: compressing a screen takes longer than the time
  // between the screenshots of a quick script.
  unsigned cores = std::thread::hardware_concurrency();
  size_t most = cores > 2 ? std::min<size_t>(kMaxWorkers, cores - 1) : 1;
  if (state.workers.size() < most && state.busy + state.jobs.size() > state.workers.size())
    state.workers.emplace_back([&state] { state.Run(); });
  state.changed.notify_all();
}

std::vector<uint8_t> PngWriter::SpareBuffer() {
  if (!state_) return {};
  std::lock_guard lock(state_->mutex);
  if (state_->spares.empty()) return {};
  std::vector<uint8_t> buffer = std::move(state_->spares.back());
  state_->spares.pop_back();
  return buffer;
}

void PngWriter::Finish() {
  if (!state_) return;
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [&] { return state_->jobs.empty() && state_->busy == 0; });
  state_->ThrowFailure();
}

RgbImage ReadPngRgb(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    throw std::runtime_error("cannot read " + path + " (" + image.message + ")");
  image.format = PNG_FORMAT_RGB;
  RgbImage out;
  out.width = int(image.width);
  out.height = int(image.height);
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
    std::string message = image.message;
    png_image_free(&image);
    throw std::runtime_error("cannot read " + path + " (" + message + ")");
  }
  return out;
}

IndexedImage ReadPngIndexed(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    throw std::runtime_error("cannot read " + path + " (" + image.message + ")");
  if ((image.format & PNG_FORMAT_FLAG_COLORMAP) == 0 || image.colormap_entries > 256) {
    png_image_free(&image);
    throw std::runtime_error("cannot read " + path + " (not an indexed PNG)");
  }
  image.format = PNG_FORMAT_RGB_COLORMAP;
  IndexedImage out;
  out.width = int(image.width);
  out.height = int(image.height);
  out.indices.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.indices.data(), 0, out.palette.data())) {
    std::string message = image.message;
    png_image_free(&image);
    throw std::runtime_error("cannot read " + path + " (" + message + ")");
  }
  return out;
}

}  // namespace hosts
