/*
 * Writes an RGB image to a JPEG file with libjpeg and turns libjpeg errors into
 * std::runtime_error. Guards close the file and destroy the compressor on every exit path,
 * including a throw from inside libjpeg.
 */
#include "jpeg_writer.h"

#include <cstdio>
#include <jpeglib.h>
#include <memory>
#include <stdexcept>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Declared after the file, so it is destroyed first and the compressor is torn down before the
// file closes.
struct CompressGuard {
    jpeg_compress_struct* info;
    ~CompressGuard() { jpeg_destroy_compress(info); }
};

// Formats libjpeg's current message and throws it; as error_exit it must never return.
[[noreturn]] void throw_error(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    throw std::runtime_error(message);
}

}  // namespace

void write_jpeg(const std::string& path, const RgbImage& image, int quality)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) throw std::runtime_error("cannot open " + path + " for writing");

    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    // Set after jpeg_std_error, which fills in the default error_exit.
    errors.error_exit = throw_error;
    jpeg_create_compress(&info);
    const CompressGuard guard{&info};

    jpeg_stdio_dest(&info, file.get());
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, JCS_YCbCr);
    jpeg_set_quality(&info, quality, TRUE);
    // Luma sampled 2×2 against chroma 1×1 gives 4:2:0 chroma subsampling.
    info.comp_info[0].h_samp_factor = 2;
    info.comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    // Writes a JFIF 1.1 header at 96 dpi, with no Adobe marker, no restart markers, optimised
    // Huffman tables and the integer DCT.
    info.write_JFIF_header = TRUE;
    info.JFIF_major_version = 1;
    info.JFIF_minor_version = 1;
    info.density_unit = 1;  // dots per inch
    info.X_density = 96;
    info.Y_density = 96;
    info.write_Adobe_marker = FALSE;
    info.restart_interval = 0;
    info.restart_in_rows = 0;
    info.optimize_coding = TRUE;
    info.dct_method = JDCT_ISLOW;

    jpeg_start_compress(&info, TRUE);
    const auto stride = static_cast<std::size_t>(image.width) * 3;
    while (info.next_scanline < info.image_height) {
        // The const_cast is only for libjpeg's non-const row type. pixels must hold width × height
        // × 3 bytes.
        JSAMPROW row = const_cast<JSAMPLE*>(&image.pixels[info.next_scanline * stride]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // Flushing surfaces buffered write errors before the file is closed.
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) throw std::runtime_error("cannot write " + path);
}
