// PNG files. Written here, with zlib: a screen is compressed as strips of rows that are
// deflated apart and joined into one stream, so that the headless host's workers can share
// one screenshot (libpng writes one stream from start to end). Read through libpng's
// simplified API.
#include "hosts/captures/png.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace hosts {
namespace {

constexpr int kStripRows = 128;  // rows deflated as one piece
constexpr uint8_t kIndexed = 3, kRgb = 2;  // PNG colour types

// What is written: width x height pixels of `bytes_per_pixel` bytes, rows `stride` apart.
struct Layout {
  int width = 0, height = 0;
  uint8_t color_type = kIndexed;
  size_t bytes_per_pixel = 1;
  size_t stride = 0;
  size_t row_bytes() const { return size_t(width) * bytes_per_pixel; }
  int strips() const { return (height + kStripRows - 1) / kStripRows; }
};

// One strip as raw deflate data of its rows, each behind its filter byte (0: none). The last
// strip ends the stream; the others end on a byte boundary with an empty stored block, so
// that the strips joined are one stream. Screens are flat colour and long runs, where filters
// gain little and zlib's fastest level keeps most of the saving: speed before size, as the
// screenshots are written while the program runs.
struct Strip {
  std::vector<uint8_t> data;
  uLong adler = 1;   // of the rows with their filter bytes
  size_t bytes = 0;  // rows with their filter bytes
  bool ok = false;
};

// A thread's deflate state and buffers, kept from strip to strip.
struct Deflater {
  z_stream z{};
  bool ready = false;
  std::vector<uint8_t> filtered, out;
  Deflater() { ready = deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
  ~Deflater() {
    if (ready) deflateEnd(&z);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
};

Strip DeflateStrip(const Layout& layout, const uint8_t* pixels, int strip) {
  thread_local Deflater d;
  Strip out;
  if (!d.ready || deflateReset(&d.z) != Z_OK) return out;
  int first = strip * kStripRows;
  int rows = std::min(kStripRows, layout.height - first);
  size_t row_bytes = layout.row_bytes();
  out.bytes = size_t(rows) * (row_bytes + 1);
  if (d.filtered.size() < out.bytes) d.filtered.resize(out.bytes);
  for (int y = 0; y < rows; ++y) {
    uint8_t* to = d.filtered.data() + size_t(y) * (row_bytes + 1);
    to[0] = 0;
    std::memcpy(to + 1, pixels + size_t(first + y) * layout.stride, row_bytes);
  }
  out.adler = adler32(adler32(0, nullptr, 0), d.filtered.data(), uInt(out.bytes));
  size_t bound = deflateBound(&d.z, uLong(out.bytes)) + 16;
  if (d.out.size() < bound) d.out.resize(bound);
  d.z.next_in = d.filtered.data();
  d.z.avail_in = uInt(out.bytes);
  d.z.next_out = d.out.data();
  d.z.avail_out = uInt(bound);
  bool last = strip == layout.strips() - 1;
  int result = deflate(&d.z, last ? Z_FINISH : Z_SYNC_FLUSH);
  out.ok = last ? result == Z_STREAM_END : result == Z_OK && d.z.avail_in == 0 && d.z.avail_out > 0;
  out.data.assign(d.out.begin(), d.out.begin() + long(bound - d.z.avail_out));
  return out;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size,
              const uint8_t* tail = nullptr, size_t tail_size = 0) {
  Put32(out, uint32_t(size + tail_size));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (size) out.insert(out.end(), data, data + size);
  if (tail_size) out.insert(out.end(), tail, tail + tail_size);
  Put32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// The whole file from its strips; empty when a strip could not be deflated.
std::vector<uint8_t> Assemble(const Layout& layout, const uint8_t* palette,
                              const std::vector<const Strip*>& strips) {
  std::vector<uint8_t> out;
  if (std::any_of(strips.begin(), strips.end(), [](const Strip* s) { return !s->ok; })) return out;
  size_t size = 8 + 25 + 13 + (palette ? 780 : 0) + 12;
  for (const Strip* strip : strips) size += strip->data.size() + 18;
  out.reserve(size);
  static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.insert(out.end(), std::begin(kSignature), std::end(kSignature));
  std::vector<uint8_t> header;
  Put32(header, uint32_t(layout.width));
  Put32(header, uint32_t(layout.height));
  header.insert(header.end(), {8, layout.color_type, 0, 0, 0});  // 8 bits, no interlace
  PutChunk(out, "IHDR", header.data(), header.size());
  const uint8_t perceptual = 0;
  PutChunk(out, "sRGB", &perceptual, 1);
  if (palette) PutChunk(out, "PLTE", palette, 768);
  // One IDAT a strip: the zlib header before the first, the checksum of all after the last.
  uLong adler = adler32(0, nullptr, 0);
  for (size_t i = 0; i < strips.size(); ++i) {
    adler = adler32_combine(adler, strips[i]->adler, z_off_t(strips[i]->bytes));
    std::vector<uint8_t> data;
    if (i == 0) data = {0x78, 0x01};  // deflate, 32 KiB window, fastest
    data.insert(data.end(), strips[i]->data.begin(), strips[i]->data.end());
    uint8_t check[4] = {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler)};
    bool last = i + 1 == strips.size();
    PutChunk(out, "IDAT", data.data(), data.size(), last ? check : nullptr, last ? 4 : 0);
  }
  PutChunk(out, "IEND", nullptr, 0);
  return out;
}

std::vector<uint8_t> Encode(const Layout& layout, const uint8_t* pixels, const uint8_t* palette) {
  std::vector<Strip> strips;
  std::vector<const Strip*> order;
  for (int i = 0; i < layout.strips(); ++i) strips.push_back(DeflateStrip(layout, pixels, i));
  for (const Strip& strip : strips) order.push_back(&strip);
  return Assemble(layout, palette, order);
}

std::FILE* Create(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot write " + path + " (" + std::strerror(errno) + ")");
  return file;
}

// Writes `bytes` (empty: they could not be made) and closes `file`; a file that could not be
// written completely is removed. Returns the reason of a failure, empty on success.
std::string WriteAndClose(std::FILE* file, const std::string& path,
                          const std::vector<uint8_t>& bytes) {
  bool encoded = !bytes.empty();
  int write_error = 0;
  if (encoded && (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
                  std::fflush(file) != 0))
    write_error = errno;
  struct stat st {};
  bool regular = fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode);
  if (std::fclose(file) != 0 && write_error == 0) write_error = errno;
  if (encoded && write_error == 0) return {};
  if (regular) std::remove(path.c_str());  // never a device or a pipe named by the script
  return "cannot write " + path + " (" +
         (write_error != 0 ? std::strerror(write_error) : "out of memory") + ")";
}

// A file as the system knows it: two paths to one file are the same.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

void CheckSize(const std::string& path, int width, int height, size_t bytes, size_t per_pixel) {
  if (width <= 0 || height <= 0 || bytes < size_t(width) * size_t(height) * per_pixel)
    throw std::runtime_error("cannot write " + path + " (image data too short)");
}

void Write(const std::string& path, const Layout& layout, const uint8_t* pixels,
           const uint8_t* palette) {
  std::string failure = WriteAndClose(Create(path), path, Encode(layout, pixels, palette));
  if (!failure.empty()) throw std::runtime_error(failure);
}

}  // namespace

void WriteIndexedPng(const std::string& path, int width, int height,
                     std::span<const uint8_t> indices, const std::array<uint8_t, 768>& palette) {
  CheckSize(path, width, height, indices.size(), 1);
  Write(path, {width, height, kIndexed, 1, size_t(width)}, indices.data(), palette.data());
}

void WriteRgbPng(const std::string& path, int width, int height, std::span<const uint8_t> rgb) {
  CheckSize(path, width, height, rgb.size(), 3);
  Write(path, {width, height, kRgb, 3, size_t(width) * 3}, rgb.data(), nullptr);
}

// The workers: each takes the next strip of a screen; the one that deflates the last strip a
// screen waits for writes its file. A strip whose rows are those of the screen given before
// is not deflated again: the two share its data (a deflated strip depends on its rows and on
// being the last one alone). The failure of the earliest file is kept until it is reported.
struct PngWriter::State {
  struct Image;
  struct Slot {  // a strip's deflated data, shared by the screens with the same rows there
    Strip strip;
    bool ready = false;
    std::vector<std::shared_ptr<Image>> waiting;  // screens to be told when it is ready
  };
  struct Image {
    size_t index;
    FileId id;
    std::FILE* file;
    std::string path;
    Layout layout;
    std::vector<uint8_t> indices;
    std::array<uint8_t, 768> palette;
    std::vector<std::shared_ptr<Slot>> slots;
    int strips_left = 0;  // slots not yet ready
    bool written = false;
  };
  static constexpr int kWriteOnly = -1;  // a task for a screen whose strips are all ready

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::pair<std::shared_ptr<Image>, int>> tasks;  // a screen and a strip of it
  std::vector<std::shared_ptr<Image>> images;                // screens not yet written
  std::shared_ptr<Image> last;  // the screen given last (its rows are kept to compare)
  std::vector<std::vector<uint8_t>> spares;  // buffers of files written, for the next screens
  size_t given = 0;  // files given so far
  size_t busy = 0;   // workers at work
  bool stop = false;
  std::optional<Failed> failed;
  bool reported = false;
  std::vector<std::thread> workers;

  void Run() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return stop || !tasks.empty(); });
      if (tasks.empty()) return;
      RunOne(lock);
    }
  }

  // Deflates the next strip and writes the files that waited for it last; `lock` is held
  // before and after.
  void RunOne(std::unique_lock<std::mutex>& lock) {
    auto [image, strip] = std::move(tasks.front());
    tasks.pop_front();
    ++busy;
    std::vector<std::shared_ptr<Image>> complete;
    if (strip == kWriteOnly) {
      complete.push_back(image);
    } else {
      lock.unlock();
      Strip done = DeflateStrip(image->layout, image->indices.data(), strip);
      lock.lock();
      Slot& slot = *image->slots[size_t(strip)];
      slot.strip = std::move(done);
      slot.ready = true;
      for (auto& waiting : slot.waiting)
        if (--waiting->strips_left == 0) complete.push_back(waiting);
      slot.waiting.clear();
    }
    for (const auto& done : complete) {
      lock.unlock();
      std::vector<const Strip*> strips;
      for (const auto& slot : done->slots) strips.push_back(&slot->strip);  // ready: unchanging
      std::string failure = WriteAndClose(
          done->file, done->path, Assemble(done->layout, done->palette.data(), strips));
      lock.lock();
      if (!failure.empty() && !reported && (!failed || done->index < failed->index))
        failed = Failed(done->index, failure);
      done->written = true;
      if (done != last) spares.push_back(std::move(done->indices));
      images.erase(std::find(images.begin(), images.end(), done));
    }
    --busy;
    changed.notify_all();
  }

  // Whether strip `strip` of `a` and `b` has the same rows.
  static bool SameRows(const Image& a, const Image& b, int strip) {
    const Layout& l = a.layout;
    if (l.width != b.layout.width || l.height != b.layout.height ||
        l.bytes_per_pixel != b.layout.bytes_per_pixel || l.stride != b.layout.stride)
      return false;
    size_t first = size_t(strip) * kStripRows * l.stride;
    size_t rows = size_t(std::min(kStripRows, l.height - strip * kStripRows));
    size_t bytes = (rows - 1) * l.stride + l.row_bytes();
    return std::memcmp(a.indices.data() + first, b.indices.data() + first, bytes) == 0;
  }

  bool InFlight(const FileId& id) const {
    return std::any_of(images.begin(), images.end(), [&](const auto& i) { return i->id == id; });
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
  state.changed.wait(lock, [&] { return state.images.size() < kMaxWaiting || state.failed; });
  state.ThrowFailure();
  // The file is emptied only once an earlier screenshot to it is written.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) throw std::runtime_error("cannot write " + path + " (" + std::strerror(errno) + ")");
  struct stat st {};
  FileId id;
  if (fstat(fd, &st) == 0) id = {st.st_dev, st.st_ino};
  state.changed.wait(lock, [&] { return !state.InFlight(id); });
  std::FILE* file = nullptr;
  if ((S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) || !(file = fdopen(fd, "wb"))) {
    int error = errno;
    ::close(fd);
    throw std::runtime_error("cannot write " + path + " (" + std::strerror(error) + ")");
  }
  Layout layout{width, height, kIndexed, 1, size_t(width)};
  auto image = std::make_shared<State::Image>(
      State::Image{state.given++, id, file, path, layout, std::move(indices), palette, {}});
  for (int strip = 0; strip < layout.strips(); ++strip) {
    std::shared_ptr<State::Slot> slot;
    if (state.last && State::SameRows(*state.last, *image, strip)) {
      slot = state.last->slots[size_t(strip)];
    } else {
      slot = std::make_shared<State::Slot>();
      state.tasks.emplace_back(image, strip);
    }
    if (!slot->ready) {
      slot->waiting.push_back(image);
      ++image->strips_left;
    }
    image->slots.push_back(std::move(slot));
  }
  if (image->strips_left == 0) state.tasks.emplace_back(image, State::kWriteOnly);
  state.images.push_back(image);
  if (state.last && state.last->written) state.spares.push_back(std::move(state.last->indices));
  state.last = image;
  // Workers as the strips waiting ask for, up to the cores there are to spare.
  unsigned cores = std::thread::hardware_concurrency();
  size_t most = cores > 2 ? std::min<size_t>(kMaxWorkers, cores - 1) : 1;
  while (state.workers.size() < most && state.busy + state.tasks.size() > state.workers.size())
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
  // The workers finish alone: their deflate states are warm, the caller's would be new.
  state_->changed.wait(lock, [&] { return state_->images.empty(); });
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
