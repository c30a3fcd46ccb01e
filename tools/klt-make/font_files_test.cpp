// Font sources as Debian ships them: .psf.gz, .pcf and .pcf.gz compile to the same glyphs
// as their uncompressed and BDF forms.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/klt-make/bitmap_font.h"
#include "tools/klt-make/klt_make_test_support.h"

namespace tools::make {
namespace {

// Packs in a single deflate call. That works because deflateBound, asked after deflateInit2, gives
// room enough for the whole gzip stream, so Z_FINISH can reach Z_STREAM_END at once.
std::string Gzip(const std::string& plain) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, uLong(plain.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  z.avail_in = uInt(plain.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A file that cannot be opened gives an empty string, not an error, so callers have to check.
std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The ending of `file` selects the parser, so it must match the form of `bytes`. Findings are
// dropped; only the record is compared.
std::vector<uint8_t> Record(const std::string& bytes, const std::string& file) {
  FontBuild b = BuildFontRecord(ParseFontFile(bytes, file), file);
  return b.record;
}

TEST(FontFiles, PcfAndCompressedFormsGiveTheSameGlyphs) {
  // testdata/test-10x18.pcf is bdftopcf's form of WriteBdf(ParseBdf(TestBdf(10, 14, 4, "Test"))).
  std::string bdf = testing::TestBdf(10, 14, 4, "Test");
  std::string pcf = Slurp(std::filesystem::path(KLT_SOURCE_DIR) / "tools/klt-make/testdata/test-10x18.pcf");
  ASSERT_FALSE(pcf.empty());
  // Records are compared whole, so the name in the header and the cell size have to agree as well
  // as the glyphs.
  std::vector<uint8_t> want = Record(bdf, "t.bdf");
  EXPECT_EQ(Record(pcf, "t.pcf"), want);
  EXPECT_EQ(Record(Gzip(pcf), "t.pcf.gz"), want);
  EXPECT_EQ(Record(Gzip(bdf), "t.bdf.gz"), want);
  // A PSF console font and its .psf.gz.
  std::string psf = "\x72\xB5\x4A\x86";
  auto le = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) psf += char((v >> (8 * i)) & 0xFF);
  };
  // A header of 32 bytes, no Unicode table, then 128 glyphs of 8 bytes, each 8 x 8.
  le(0), le(32), le(0), le(128), le(8), le(8), le(8);
  // As 37 is odd, no two of the 128 glyphs share a first row, so mixed-up glyphs would show.
  for (int g = 0; g < 128; ++g)
    for (int r = 0; r < 8; ++r) psf += char((g * 37 + r * 11) & 0xFF);
  EXPECT_EQ(Record(Gzip(psf), "c.psf.gz"), Record(psf, "c.psf"));
}

TEST(FontFiles, BrokenCompressedFilesAreErrors) {
  std::string packed = Gzip(testing::TestBdf(10, 14, 4));
  // Three ways to fail: a wrong header, a stream cut in half and no input at all. All must end in
  // the same message.
  for (const std::string& bad : {std::string("not gzip"), packed.substr(0, packed.size() / 2), std::string()}) {
    try {
      ParseFontFile(bad, "f.bdf.gz");
      ADD_FAILURE() << "no error";
    } catch (const CompileError& e) {
      EXPECT_STREQ(e.what(), "f.bdf.gz: not a gzip file, or one cut short");
    }
  }
  EXPECT_THROW(ParseFontFile("garbage", "f.pcf"), CompileError);
  // The gzip layer is valid here, so the error has to come from ParsePcf after unpacking.
  EXPECT_THROW(ParseFontFile(Gzip(std::string(100, 'x')), "f.pcf.gz"), CompileError);
}

TEST(FontFiles, DebiansLatin2FontGivesTheHungarianLetters) {
  std::filesystem::path path = "/usr/share/fonts/X11/misc/9x18-ISO8859-2.pcf.gz";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "xfonts-base is not installed";
  std::string bytes = Slurp(path);
  BitmapFont f = ParseFontFile(bytes, path.string());
  for (char32_t c : {U'A', U'z', U'Ő', U'ű', U'é'}) EXPECT_EQ(f.byChar.count(c), 1u) << uint32_t(c);
  FontBuild b = BuildFontRecord(f, path.string());
  // An advance of 9 plus the gap column.
  EXPECT_EQ(MetricsOf(b.record).cellWidth, 10);
  EXPECT_EQ(MetricsOf(b.record).cellHeight, 18);
}

}  // namespace
}  // namespace tools::make
