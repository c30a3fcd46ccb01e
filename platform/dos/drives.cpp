// Drives: DOS drive letters on host folders, current directories and confined path lookup.
#include "platform/dos/drives.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "platform/dos/dos.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

std::string UpperName(std::string_view name) {
  std::string s(name);
  std::transform(s.begin(), s.end(), s.begin(), Upper);
  return s;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Upper(x) == Upper(y); });
}

// Characters DOS refuses in a file name (besides the path separators and control codes).
bool ValidDosName(std::string_view name) {
  if (name.empty()) return false;
  if (std::all_of(name.begin(), name.end(), [](char c) { return c == '.'; })) return false;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || std::string_view("\"*+,:;<=>?[]|").find(c) != std::string_view::npos)
      return false;
  }
  return true;
}

// The host name of `name` in `dir`, matched case-insensitively; an exact match wins, then the
// first in byte order, so the choice never depends on the order the host lists a folder in.
// `own` gets the entry's own status (a link as a link) where the lookup asked for it, and
// stays of type none otherwise.
std::optional<std::string> FindEntry(const fs::path& dir, std::string_view name,
                                     fs::file_status& own) {
  std::error_code ec;
  // The name as it stands is the exact match: asked for at once, without listing the folder.
  if (const fs::file_status st = fs::symlink_status(dir / name, ec); !ec && fs::exists(st)) {
    own = st;
    return std::string(name);
  }
  ec.clear();
  std::optional<std::string> best;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (entry == name) return entry;
    if (SameNameIgnoringCase(entry, name) && (!best || entry < *best)) best = entry;
  }
  return best;
}

bool Within(const fs::path& root, const fs::path& p) {
  fs::path rel = p.lexically_relative(root);
  return !rel.empty() && *rel.begin() != "..";
}

// A link inside the drive is followed only when it leads to a place inside the drive.
// `entry`: p's own status when known (not of type none).
bool LinkStaysInside(const fs::path& root, const fs::path& p, fs::file_status entry) {
  std::error_code ec;
  fs::file_status st = entry.type() != fs::file_type::none ? entry : fs::symlink_status(p, ec);
  if (ec || !fs::is_symlink(st)) return true;
  fs::path target = fs::canonical(p, ec);
  return !ec && Within(root, target);
}

}  // namespace

Drives::Drives(const fs::path& working_dir) { Mount('C', {working_dir}); }

Drives::Drive* Drives::Find(char drive) {
  char d = Upper(drive);
  if (d < 'A' || d > 'Z') return nullptr;
  Drive& slot = drives_[size_t(d - 'A')];
  return slot.disks.empty() ? nullptr : &slot;
}

const Drives::Drive* Drives::Find(char drive) const {
  return const_cast<Drives*>(this)->Find(drive);
}

namespace {

fs::path CanonicalFolder(const fs::path& f) {
  std::error_code ec;
  fs::path c = fs::weakly_canonical(fs::absolute(f, ec), ec);
  return ec ? fs::absolute(f).lexically_normal() : c;
}

// An overlay folder holds the upper tree and, beside it, the markers of erased lower files,
// so that neither is ever visible as a DOS name.
fs::path UpperRoot(const fs::path& overlay) { return overlay / "files"; }
fs::path ErasedRoot(const fs::path& overlay) { return overlay / "erased"; }

}  // namespace

void Drives::Mount(char drive, std::vector<fs::path> folders) {
  char d = Upper(drive);
  if (d < 'A' || d > 'Z') return;
  Drive& slot = drives_[size_t(d - 'A')];
  slot = Drive{};
  for (const fs::path& f : folders) slot.disks.push_back(CanonicalFolder(f));
  slot.overlays.resize(slot.disks.size());
}

bool Drives::SetOverlay(char drive, int disk, const fs::path& overlay) {
  Drive* d = Find(drive);
  if (!d || disk < 1 || size_t(disk) > d->disks.size()) return false;
  d->overlays[size_t(disk - 1)] = overlay.empty() ? fs::path() : CanonicalFolder(overlay);
  return true;
}

bool PrepareUpper(const ResolvedPath& r) {
  if (!r.overlaid) return true;
  std::error_code ec;
  fs::create_directories(r.upper.parent_path(), ec);
  if (ec) return false;
  fs::remove(r.erased, ec);
  return true;
}

bool Drives::InsertDisk(char drive, int disk) {
  Drive* d = Find(drive);
  if (!d || disk < 1 || size_t(disk) > d->disks.size()) return false;
  d->disk = disk - 1;
  d->cwd.clear();  // a new disk starts at its root
  return true;
}

int Drives::DiskCount(char drive) const {
  const Drive* d = Find(drive);
  return d ? int(d->disks.size()) : 0;
}

int Drives::CurrentDisk(char drive) const {
  const Drive* d = Find(drive);
  return d && !d->disks.empty() ? d->disk + 1 : 0;
}

bool Drives::IsMounted(char drive) const { return Find(drive) != nullptr; }

void Drives::SetCurrentDrive(char drive) {
  if (IsMounted(drive)) current_ = Upper(drive);
}

ResolvedPath Drives::Resolve(std::string_view path) const {
  ResolvedPath r;
  r.drive = current_;
  if (path.size() >= 2 && path[1] == ':') {
    r.drive = Upper(path[0]);
    path.remove_prefix(2);
  }
  const Drive* d = Find(r.drive);
  if (!d) {
    r.error = dos_error::kInvalidDrive;
    return r;
  }
  bool absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
  if (!absolute) r.components = d->cwd;

  // Split on either separator; "." stays, ".." goes up but never past the root.
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find_first_of("\\/", pos);
    if (next == std::string_view::npos) next = path.size();
    std::string_view part = path.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (r.components.empty()) {
        r.error = dos_error::kPathNotFound;
        return r;
      }
      r.components.pop_back();
      continue;
    }
    if (!ValidDosName(part)) {
      r.error = dos_error::kPathNotFound;
      return r;
    }
    r.components.push_back(UpperName(part));
  }

  const fs::path& root = d->disks[size_t(d->disk)];
  const fs::path& overlay = d->overlays[size_t(d->disk)];
  r.host = root;
  r.parent_exists = true;
  r.exists = true;
  r.is_directory = true;
  std::error_code ec;
  if (overlay.empty()) {
    for (size_t i = 0; i < r.components.size(); ++i) {
      bool last = i + 1 == r.components.size();
      std::optional<std::string> found;
      fs::file_status entry;
      if (r.exists && r.is_directory) found = FindEntry(r.host, r.components[i], entry);
      if (!last) r.parent_exists = r.parent_exists && found.has_value();
      r.host /= found ? *found : r.components[i];
      if (found && !LinkStaysInside(root, r.host, entry)) {
        r.error = last ? dos_error::kAccessDenied : dos_error::kPathNotFound;
        return r;
      }
      // Only plain files and folders exist for DOS: a FIFO, socket or device would block or
      // never end when read, so it counts as not found. (An entry that is no link is its
      // own status.)
      const bool known = entry.type() != fs::file_type::none && !fs::is_symlink(entry);
      const fs::file_status st =
          !found ? fs::file_status{} : known ? entry : fs::status(r.host, ec);
      if (last && found) r.permissions = st.permissions();
      r.is_directory = found && fs::is_directory(st);
      r.exists = r.is_directory || (found && fs::is_regular_file(st));
      r.other_object = found && !r.exists;
      if (!last && found && !r.is_directory) r.parent_exists = false;
    }
    return r;
  }

  // Both trees are walked side by side; an upper entry hides the lower one, and a marker
  // hides a lower file the program erased.
  r.overlaid = true;
  const fs::path upper_root = UpperRoot(overlay);
  fs::path lower = root;
  r.upper = upper_root;
  r.erased = ErasedRoot(overlay);
  bool upper_dir = fs::is_directory(upper_root, ec), lower_dir = true;
  bool in_upper = false, in_lower = false;
  for (size_t i = 0; i < r.components.size(); ++i) {
    bool last = i + 1 == r.components.size();
    const std::string& name = r.components[i];
    r.erased /= name;
    std::optional<std::string> up, low;
    fs::file_status up_entry, low_entry;
    if (upper_dir) up = FindEntry(r.upper, name, up_entry);
    if (lower_dir) low = FindEntry(lower, name, low_entry);
    if (low && !up && fs::exists(r.erased, ec)) low.reset();
    r.upper /= up ? *up : low ? *low : name;
    lower /= low ? *low : name;
    if ((up && !LinkStaysInside(upper_root, r.upper, up_entry)) ||
        (low && !LinkStaysInside(root, lower, low_entry))) {
      r.error = last ? dos_error::kAccessDenied : dos_error::kPathNotFound;
      return r;
    }
    // As above, only plain files and folders count. An upper folder merges with a lower
    // one; anything else in the upper tree hides the lower entry.
    const fs::file_status su = up ? fs::status(r.upper, ec) : fs::file_status{};
    const fs::file_status sl = low ? fs::status(lower, ec) : fs::file_status{};
    bool up_dir = up && fs::is_directory(su), low_dir = low && fs::is_directory(sl);
    in_upper = up_dir || (up && fs::is_regular_file(su));
    in_lower = (low_dir || (low && fs::is_regular_file(sl))) && (!up || (up_dir && low_dir));
    upper_dir = up_dir;
    lower_dir = in_lower && low_dir;
    r.other_object = up ? !in_upper : (low && !in_lower);
    r.exists = in_upper || in_lower;
    r.is_directory = in_upper ? up_dir : low_dir;
    if (!last) r.parent_exists = r.parent_exists && r.exists && r.is_directory;
  }
  if (!r.components.empty()) {
    r.host = in_upper || !in_lower ? r.upper : lower;
    r.lower_only = in_lower && !in_upper;
  }
  return r;
}

int Drives::ChDir(std::string_view path) {
  ResolvedPath r = Resolve(path);
  if (r.error == dos_error::kAccessDenied) return dos_error::kPathNotFound;  // a link out
  if (r.error) return r.error;
  if (!r.exists || !r.is_directory) return dos_error::kPathNotFound;
  Drive* d = Find(r.drive);
  d->cwd = r.components;
  current_ = r.drive;
  return 0;
}

int Drives::MkDir(std::string_view path) {
  ResolvedPath r = Resolve(path);
  if (r.error) return r.error;
  if (r.components.empty() || !r.parent_exists) return dos_error::kPathNotFound;
  if (r.exists) return dos_error::kAccessDenied;
  std::error_code ec;
  if (!PrepareUpper(r)) return dos_error::kAccessDenied;
  if (!fs::create_directory(r.host, ec) || ec) return dos_error::kAccessDenied;
  return 0;
}

std::string Drives::GetCurrentDir(char drive) const {
  char letter = drive ? Upper(drive) : current_;
  std::string s = std::string(1, letter) + ":\\";
  if (const Drive* d = Find(letter)) {
    for (size_t i = 0; i < d->cwd.size(); ++i) {
      if (i) s += '\\';
      s += d->cwd[i];
    }
  }
  return s;
}

}  // namespace platform
