// PNG files: written through libpng's own API (the simplified one cannot set the compression),
// read through its simplified API.
#include "hosts/captures/png.h"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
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

// The worker: takes the jobs in order; the first failure is kept until Finish reports it.
struct PngWriter::State {
  struct Job {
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
  bool busy = false;  // the worker holds a job
  bool stop = false;
  size_t taken = 0;   // jobs the worker has started
  std::optional<Failed> failed;
  bool reported = false;
  std::thread worker;

  void Run() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return stop || !jobs.empty(); });
      if (jobs.empty()) return;
      Job job = std::move(jobs.front());
      jobs.pop_front();
      size_t index = taken++;
      busy = true;
      lock.unlock();
      std::string failure =
          WriteAndClose(job.file, job.path, job.width, job.height, PNG_COLOR_TYPE_PALETTE,
                        job.indices.data(), size_t(job.width), job.colors.data());
      lock.lock();
      spares.push_back(std::move(job.indices));
      busy = false;
      if (!failure.empty() && !failed) failed = Failed(index, failure);
      changed.notify_all();
    }
  }

  void ThrowFailure(std::unique_lock<std::mutex>&) {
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
  state_->worker.join();
}

void PngWriter::WriteIndexed(const std::string& path, int width, int height,
                             std::vector<uint8_t> indices, const std::array<uint8_t, 768>& palette) {
  CheckSize(path, width, height, indices.size(), 1);
  if (!state_) {
    state_ = std::make_unique<State>();
    state_->worker = std::thread([state = state_.get()] { state->Run(); });
  }
  std::unique_lock lock(state_->mutex);
  state_->ThrowFailure(lock);
  // A few screens wait at most: a script of many screenshots close together waits here for
  // the worker instead of holding them all.
  state_->changed.wait(lock, [&] { return state_->jobs.size() < kMaxWaiting || state_->failed; });
  state_->ThrowFailure(lock);
  std::FILE* file = Create(path);
  state_->jobs.push_back({file, path, width, height, std::move(indices), Colors(palette)});
  state_->changed.notify_all();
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
  state_->changed.wait(lock, [&] { return state_->jobs.empty() && !state_->busy; });
  state_->ThrowFailure(lock);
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
