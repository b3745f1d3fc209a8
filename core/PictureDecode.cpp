#include "core/PictureDecode.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/RasterScale.h"

namespace {

constexpr const char* kDamaged = "The picture's data cannot be decoded.";

// The file as the libraries' input callbacks read it: from a position on, never past its end.
struct FileCursor {
    std::span<const uint8_t> file;
    uint64_t at = 0;

    // Copies up to count bytes from the position on (fewer at the end of the file) and moves
    // past them; how many it copied.
    size_t Read(void* out, size_t count)
    {
        const size_t n = at < file.size() ? static_cast<size_t>(std::min<uint64_t>(count, file.size() - at)) : 0;
        if (n) std::memcpy(out, file.data() + at, n);
        at += n;
        return n;
    }
};

// PNG ---------------------------------------------------------------------------------------------
// libpng reports errors by longjmp to the setjmp of the function that called it: that function
// (ReadPngRows) keeps every C++ object it needs in the PngJob its caller owns, so that a jump
// skips no destructor.

struct PngJob {
    FileCursor input;
    PictureScaler* scaler = nullptr;
    PictureDecodeProgress* progress = nullptr;
    std::vector<uint8_t> row;
    uint32_t width = 0, height = 0;
    uint64_t budget = 0;
    uint64_t rowBytes = 0;  // what reading its rows would hold, when more than the budget
    bool cancelled = false;
};

void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// libpng reads its data a chunk, or a few KB of one, at a time: a cancel is seen within a row
// too, however long the row.
void PngRead(png_structp png, png_bytep out, size_t count)
{
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (job->progress->Cancelled()) {
        job->cancelled = true;
        png_error(png, "cancelled");
    }
    if (job->input.Read(out, count) != count) png_error(png, "cut short");
}

// The same transforms the toolkit's decoder asked of libpng, so that a picture looks as it did:
// 8 bits a channel (16-bit samples cut to their high byte), palette and grey made RGB, a
// transparent colour (tRNS) made alpha, opaque pictures given alpha 255; no gamma.
void AskForRgba(png_structp png, png_infop info)
{
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_strip_16(png);
    png_set_packing(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
}

// What reading the rows of a PNG holds: libpng's row before, as stored (for the filters), its
// row as read and transformed in place (8 bytes a pixel at most, on the way from 16-bit
// samples), and the RGBA row handed to the scaler.
uint64_t PngRowBytes(uint32_t width, int depth, int channels)
{
    const uint64_t stored = (uint64_t(width) * uint64_t(depth) * uint64_t(channels) + 7) / 8;
    return stored + uint64_t(width) * (depth == 16 ? 8 : 4) + uint64_t(width) * 4;
}

// False when libpng failed or the rows need more than the budget (job->rowBytes); job->cancelled
// when the progress was cancelled.
bool ReadPngRows(png_structp png, png_infop info, PngJob* job)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, job, PngRead);
    // Sizes are judged by the header check; libpng's own limit of a million a side would refuse
    // a long strip it let through.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    if (width != job->width || height != job->height) return false;
    // Before libpng takes its rows (png_read_update_info): a picture a few KB long may say its
    // rows are billions of bytes.
    const uint64_t rowBytes = PngRowBytes(width, depth, png_get_channels(png, info));
    if (rowBytes > job->budget) {
        job->rowBytes = rowBytes;
        return false;
    }
    AskForRgba(png, info);
    // No interlace handling asked: an interlaced picture's passes come as the small pictures
    // they are, and each of their rows is handed to the scaler where its pixels belong.
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4) return false;
    job->row.resize(size_t(width) * 4);
    const int passes = interlace == PNG_INTERLACE_ADAM7 ? PNG_INTERLACE_ADAM7_PASSES : 1;
    for (int pass = 0; pass < passes; ++pass) {
        uint32_t rows = height, first = 0, step = 1, firstRow = 0, rowStep = 1;
        if (passes > 1) {
            // A pass without columns or rows is skipped by libpng altogether.
            if (PNG_PASS_COLS(width, pass) == 0 || PNG_PASS_ROWS(height, pass) == 0) continue;
            rows = PNG_PASS_ROWS(height, pass);
            first = PNG_PASS_START_COL(pass);
            step = PNG_PASS_COL_OFFSET(pass);
            firstRow = PNG_PASS_START_ROW(pass);
            rowStep = PNG_PASS_ROW_OFFSET(pass);
        }
        for (uint32_t i = 0; i < rows; ++i) {
            if (job->progress->Cancelled()) {
                job->cancelled = true;
                return false;
            }
            png_read_row(png, job->row.data(), nullptr);
            job->scaler->AddRgba(static_cast<int>(firstRow + i * rowStep), job->row.data(), static_cast<int>(first), static_cast<int>(step));
            if ((i & 63) == 0) job->progress->SetFraction(job->scaler->Progress());
        }
    }
    return true;
}

RgbaRaster DecodePng(std::span<const uint8_t> file, const PictureHeader& header, int keptWidth, int keptHeight,
                     PictureDecodeProgress& progress, uint64_t budget)
{
    PictureScaler scaler(static_cast<int>(header.width), static_cast<int>(header.height), keptWidth, keptHeight);
    PngJob job;
    job.input.file = file;
    job.scaler = &scaler;
    job.progress = &progress;
    job.width = header.width;
    job.height = header.height;
    job.budget = budget;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) throw std::bad_alloc();
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw std::bad_alloc();
    }
    bool read;
    try {
        read = ReadPngRows(png, info, &job);
    } catch (...) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (job.cancelled) throw PictureDecodeCancelled();
    if (job.rowBytes) throw PictureTooLargeToDecode("A PNG's rows of " + std::to_string(header.width) + " pixels", job.rowBytes);
    if (!read || !scaler.Complete()) throw PictureDecodeError(kDamaged);
    return scaler.Take();
}

// JPEG --------------------------------------------------------------------------------------------
// libjpeg's errors, and a cancel seen by its progress monitor, jump back to ReadJpegRows, which
// keeps its C++ objects in the JpegJob as ReadPngRows does.

struct JpegJob {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_progress_mgr monitor{};
    std::jmp_buf jump{};
    PictureDecodeProgress* progress = nullptr;
    std::vector<uint8_t> row, rgb;
    PictureScaler* scaler = nullptr;  // made once the decoder's output size is known; owned
    uint64_t budget = 0;
    uint64_t coefficientBytes = 0;  // what its coefficients would hold, when more than the budget
    bool cancelled = false;
};

JpegJob& JobOf(j_common_ptr cinfo) { return *static_cast<JpegJob*>(cinfo->client_data); }

[[noreturn]] void JpegError(j_common_ptr cinfo) { std::longjmp(JobOf(cinfo).jump, 1); }
// Warnings (a file cut short is ended with grey, as the toolkit's decoder showed it) are no
// failure; nothing is printed.
void JpegMessage(j_common_ptr) {}

void JpegProgress(j_common_ptr cinfo)
{
    JpegJob& job = JobOf(cinfo);
    if (job.progress->Cancelled()) {
        job.cancelled = true;
        std::longjmp(job.jump, 1);
    }
    const jpeg_progress_mgr& m = *cinfo->progress;
    if (m.total_passes <= 0 || m.pass_limit <= 0) return;
    const double pass = static_cast<double>(m.pass_counter) / static_cast<double>(m.pass_limit);
    job.progress->SetFraction(std::clamp((m.completed_passes + pass) / m.total_passes, 0.0, 1.0));
}

// The numerator over 8 of the smallest scale at which the decoder's output is at least twice the
// kept size: each output pixel still averages at least 2 x 2 of the decoder's, and the picture
// looks as the whole picture averaged down did (the decoder's smaller sizes are blocks of the
// picture averaged, its colour planes' rounding aside).
unsigned ScaleNumerator(uint32_t width, uint32_t height, int keptWidth, int keptHeight)
{
    for (unsigned n = 1; n < 8; ++n) {
        // libjpeg rounds the scaled size up.
        const uint64_t w = (uint64_t(width) * n + 7) / 8, h = (uint64_t(height) * n + 7) / 8;
        if (w >= 2 * uint64_t(keptWidth) && h >= 2 * uint64_t(keptHeight)) return n;
    }
    return 8;
}

// What the decoder's buffer of every coefficient of the picture holds, for a picture of several
// scans (progressive ones): 64 coefficients of 2 bytes a block of 8 x 8 of each colour plane,
// whole blocks of sampling units, as the decoder asks for it. Nothing for one of one scan,
// decoded as it is read.
uint64_t CoefficientBytes(j_decompress_ptr cinfo)
{
    if (!jpeg_has_multiple_scans(cinfo)) return 0;
    auto roundUp = [](uint64_t value, uint64_t unit) { return unit ? (value + unit - 1) / unit * unit : value; };
    uint64_t bytes = 0;
    for (int c = 0; c < cinfo->num_components; ++c) {
        const jpeg_component_info& plane = cinfo->comp_info[c];
        bytes += roundUp(plane.width_in_blocks, uint64_t(plane.h_samp_factor)) * roundUp(plane.height_in_blocks, uint64_t(plane.v_samp_factor)) *
                 sizeof(JBLOCK);
    }
    return bytes;
}

// False when libjpeg failed or the coefficients need more than the budget
// (job->coefficientBytes); job->cancelled when the progress was cancelled.
bool ReadJpegRows(JpegJob* job, std::span<const uint8_t> file, const PictureHeader* header, int keptWidth, int keptHeight)
{
    if (setjmp(job->jump)) return false;
    jpeg_decompress_struct& cinfo = job->cinfo;
    cinfo.client_data = job;  // kept by the creation, for errors it meets itself
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &job->monitor;
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.image_width != header->width || cinfo.image_height != header->height) return false;
    // Before the decoder takes its coefficient buffer (jpeg_start_decompress), the one buffer of
    // the whole picture it takes. (Its own limit, max_memory_to_use, would make it fail with
    // JERR_NO_BACKING_STORE: this build of libjpeg keeps nothing on disk.)
    const uint64_t coefficients = CoefficientBytes(&cinfo);
    if (coefficients > job->budget) {
        job->coefficientBytes = coefficients;
        return false;
    }
    // Adobe's CMYK is stored inverted; the toolkit took c * k / 255 rounded up as red, and so on.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    cinfo.scale_num = ScaleNumerator(cinfo.image_width, cinfo.image_height, keptWidth, keptHeight);
    cinfo.scale_denom = 8;
    jpeg_calc_output_dimensions(&cinfo);
    const int outWidth = static_cast<int>(cinfo.output_width), outHeight = static_cast<int>(cinfo.output_height);
    if (outWidth < keptWidth || outHeight < keptHeight) return false;
    job->scaler = new PictureScaler(outWidth, outHeight, keptWidth, keptHeight);
    // A progressive picture is read whole here (its coefficients, not its pixels).
    jpeg_start_decompress(&cinfo);
    const size_t components = static_cast<size_t>(cinfo.output_components);
    if (components != (cmyk ? 4u : 3u)) return false;
    job->row.resize(size_t(outWidth) * components);
    if (cmyk) job->rgb.resize(size_t(outWidth) * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        JSAMPROW rows[1] = {job->row.data()};
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) return false;
        const uint8_t* rgb = job->row.data();
        if (cmyk) {
            // Each of the decoder's pixels as the toolkit made a pixel of the whole picture.
            for (size_t x = 0; x < size_t(outWidth); ++x) {
                const uint8_t* p = &job->row[x * 4];
                for (int c = 0; c < 3; ++c) job->rgb[x * 3 + c] = static_cast<uint8_t>((p[c] * p[3] + 254) / 255);
            }
            rgb = job->rgb.data();
        }
        job->scaler->AddRgb(y, rgb, nullptr);
    }
    // The rest of the file is not read: what follows the last row shows nothing.
    return true;
}

RgbaRaster DecodeJpeg(std::span<const uint8_t> file, const PictureHeader& header, int keptWidth, int keptHeight,
                      PictureDecodeProgress& progress, uint64_t budget)
{
    JpegJob job;
    job.progress = &progress;
    job.budget = budget;
    job.cinfo.err = jpeg_std_error(&job.errors);
    job.errors.error_exit = JpegError;
    job.errors.output_message = JpegMessage;
    job.monitor.progress_monitor = JpegProgress;
    std::unique_ptr<PictureScaler> scaler;
    bool read;
    try {
        read = ReadJpegRows(&job, file, &header, keptWidth, keptHeight);
    } catch (...) {
        delete job.scaler;
        jpeg_destroy_decompress(&job.cinfo);
        throw;
    }
    scaler.reset(job.scaler);
    jpeg_destroy_decompress(&job.cinfo);
    if (job.cancelled) throw PictureDecodeCancelled();
    if (job.coefficientBytes) throw PictureTooLargeToDecode("A progressive JPEG's coefficients", job.coefficientBytes);
    if (!read || !scaler || !scaler->Complete()) throw PictureDecodeError(kDamaged);
    return scaler->Take();
}

// GIF ---------------------------------------------------------------------------------------------
// The first frame alone, row by row (an interlaced one in its four passes), coloured by its own
// colour table or the file's, its transparent colour (from the graphic control block before it)
// transparent. The frames after it are never decoded.

int GifRead(GifFileType* gif, GifByteType* out, int count)
{
    return static_cast<int>(static_cast<FileCursor*>(gif->UserData)->Read(out, static_cast<size_t>(std::max(count, 0))));
}

struct GifClose {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

RgbaRaster DecodeGif(std::span<const uint8_t> file, const PictureHeader& header, int keptWidth, int keptHeight, PictureDecodeProgress& progress)
{
    FileCursor source{file};
    int error = 0;
    const std::unique_ptr<GifFileType, GifClose> gif(DGifOpen(&source, GifRead, &error));
    if (!gif) throw PictureDecodeError(kDamaged);
    int transparent = -1;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) throw PictureDecodeError(kDamaged);
        if (record == TERMINATE_RECORD_TYPE) throw PictureDecodeError(kDamaged);
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) throw PictureDecodeError(kDamaged);
            if (code == GRAPHICS_EXT_FUNC_CODE && block) {
                GraphicsControlBlock control;
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) transparent = control.TransparentColor;
            }
            while (block)
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) throw PictureDecodeError(kDamaged);
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) throw PictureDecodeError(kDamaged);
        break;
    }
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) throw PictureDecodeError(kDamaged);
    const GifImageDesc& frame = gif->Image;
    if (frame.Width <= 0 || frame.Height <= 0 || uint32_t(frame.Width) != header.width || uint32_t(frame.Height) != header.height)
        throw PictureDecodeError(kDamaged);
    const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!colours || !colours->Colors || colours->ColorCount <= 0) throw PictureDecodeError(kDamaged);
    // Each index's RGBA; an index past the table is opaque black.
    uint8_t table[256][4] = {};
    for (int i = 0; i < 256; ++i) {
        table[i][3] = 255;
        if (i < colours->ColorCount) {
            table[i][0] = colours->Colors[i].Red;
            table[i][1] = colours->Colors[i].Green;
            table[i][2] = colours->Colors[i].Blue;
        }
    }
    if (transparent >= 0 && transparent < 256) table[transparent][0] = table[transparent][1] = table[transparent][2] = table[transparent][3] = 0;

    PictureScaler scaler(frame.Width, frame.Height, keptWidth, keptHeight);
    std::vector<GifPixelType> indices(static_cast<size_t>(frame.Width));
    std::vector<uint8_t> rgba(static_cast<size_t>(frame.Width) * 4);
    // Rows in the order they are stored: an interlaced frame's four passes.
    const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = frame.Interlace ? starts[pass] : 0, step = frame.Interlace ? steps[pass] : 1;
        for (int y = start; y < frame.Height; y += step) {
            if (progress.Cancelled()) throw PictureDecodeCancelled();
            if (DGifGetLine(gif.get(), indices.data(), frame.Width) == GIF_ERROR) throw PictureDecodeError(kDamaged);
            for (size_t x = 0; x < indices.size(); ++x) std::memcpy(&rgba[x * 4], table[indices[x]], 4);
            scaler.AddRgba(y, rgba.data());
            if ((y & 63) == 0) progress.SetFraction(scaler.Progress());
        }
    }
    if (!scaler.Complete()) throw PictureDecodeError(kDamaged);
    return scaler.Take();
}

// TIFF --------------------------------------------------------------------------------------------
// The first image through libtiff's RGBA interface, as the toolkit's decoder read it (its values
// taken as they come, upright), row by row: libtiff decodes a row of a strip at a time (however
// long the strip, even a picture stored as one strip) and the RGBA interface's own routine for
// the picture's kind turns it into colours. What cannot be read by rows (tiles, colour planes
// stored apart, subsampled YCbCr, codecs that decode whole strips) goes through the RGBA
// interface a row of tiles or a strip at a time, which holds that much of the picture.

tmsize_t TiffRead(thandle_t handle, void* out, tmsize_t count)
{
    return count < 0 ? 0 : static_cast<tmsize_t>(static_cast<FileCursor*>(handle)->Read(out, static_cast<size_t>(count)));
}
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return 0; }
toff_t TiffSeek(thandle_t handle, toff_t offset, int whence)
{
    auto* source = static_cast<FileCursor*>(handle);
    const toff_t base = whence == SEEK_CUR ? source->at : whence == SEEK_END ? source->file.size() : 0;
    if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
    source->at = base + offset;
    return source->at;
}
int TiffCloseSource(thandle_t) { return 0; }
toff_t TiffSize(thandle_t handle) { return static_cast<FileCursor*>(handle)->file.size(); }
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}
// Errors and warnings are the caller's to report: nothing is printed.
int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffClose {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

// Codecs that decode a strip as a stream, a row at a time when asked for one.
bool DecodesByRows(uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_JPEG:
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_LZMA:
    case COMPRESSION_ZSTD: return true;
    default: return false;
    }
}

// A decoded row of the RGBA interface handed to the scaler as source row y, reversed first for a
// picture stored from the right. The interface packs a pixel as a raster does.
void AddTiffRow(PictureScaler& scaler, int y, uint32_t* pixels, uint32_t width, bool fromRight)
{
    static_assert(TIFFGetR(0x44332211u) == 0x11 && TIFFGetG(0x44332211u) == 0x22 && TIFFGetB(0x44332211u) == 0x33 &&
                  TIFFGetA(0x44332211u) == 0x44);
    if (fromRight) std::reverse(pixels, pixels + width);
    scaler.AddPixels(y, pixels);
}

RgbaRaster DecodeTiff(std::span<const uint8_t> file, const PictureHeader& header, int keptWidth, int keptHeight,
                      PictureDecodeProgress& progress, uint64_t budget)
{
    FileCursor source{file};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, TiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, TiffQuiet, nullptr);
    // Whatever the checks below miss, libtiff takes no buffer larger than the budget (a megabyte
    // at least: its directory and tables).
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(std::clamp<uint64_t>(budget, 1 << 20, INT64_MAX)));
    // "m": the bytes are read through TiffRead, never mapped.
    const std::unique_ptr<TIFF, TiffClose> tif(
        TIFFClientOpenExt("picture", "rm", &source, TiffRead, TiffWrite, TiffSeek, TiffCloseSource, TiffSize, TiffMap, TiffUnmap, options));
    TIFFOpenOptionsFree(options);
    if (!tif) throw PictureDecodeError(kDamaged);
    uint32_t width = 0, height = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    if (width != header.width || height != header.height) throw PictureDecodeError(kDamaged);
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif.get(), message)) throw PictureDecodeError(kDamaged);
    TIFFRGBAImage image{};
    // Stopping at the first strip or tile that fails: a damaged part is never shown as the part
    // read before it.
    if (!TIFFRGBAImageBegin(&image, tif.get(), 1, message)) throw PictureDecodeError(kDamaged);
    struct Ended {
        TIFFRGBAImage& image;
        ~Ended() { TIFFRGBAImageEnd(&image); }
    } ended{image};
    image.req_orientation = ORIENTATION_TOPLEFT;
    const uint16_t orientation = image.orientation;
    const bool fromBottom = orientation == ORIENTATION_BOTLEFT || orientation == ORIENTATION_BOTRIGHT ||
                            orientation == ORIENTATION_LEFTBOT || orientation == ORIENTATION_RIGHTBOT;
    const bool fromRight = orientation == ORIENTATION_TOPRIGHT || orientation == ORIENTATION_BOTRIGHT ||
                           orientation == ORIENTATION_RIGHTTOP || orientation == ORIENTATION_RIGHTBOT;
    uint16_t compression = COMPRESSION_NONE, subsampleX = 1, subsampleY = 1;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_YCBCRSUBSAMPLING, &subsampleX, &subsampleY);
    // (A JPEG-compressed YCbCr picture comes out of its codec as RGB: the interface says so.)
    const bool subsampled = image.photometric == PHOTOMETRIC_YCBCR && (subsampleX != 1 || subsampleY != 1);
    const bool byRows = !TIFFIsTiled(tif.get()) && image.isContig && !subsampled && DecodesByRows(compression);
    const uint64_t rgbaRow = uint64_t(width) * 4;

    if (byRows) {
        // The stored row, the compressed data libtiff reads ahead (16 rows' worth), the row in
        // colours.
        const auto stored = static_cast<uint64_t>(TIFFScanlineSize64(tif.get()));
        const uint64_t need = 18 * stored + rgbaRow;
        if (stored == 0) throw PictureDecodeError(kDamaged);
        if (need > budget) throw PictureTooLargeToDecode("A TIFF's rows of " + std::to_string(width) + " pixels", need);
        PictureScaler scaler(static_cast<int>(width), static_cast<int>(height), keptWidth, keptHeight);
        std::vector<uint8_t> row(static_cast<size_t>(stored));
        std::vector<uint32_t> pixels(width);
        for (uint32_t y = 0; y < height; ++y) {
            if (progress.Cancelled()) throw PictureDecodeCancelled();
            if (TIFFReadScanline(tif.get(), row.data(), y, 0) < 0) throw PictureDecodeError(kDamaged);
            image.put.contig(&image, pixels.data(), 0, 0, width, 1, 0, 0, row.data());
            AddTiffRow(scaler, static_cast<int>(fromBottom ? height - 1 - y : y), pixels.data(), width, fromRight);
            if ((y & 63) == 0) progress.SetFraction(scaler.Progress());
        }
        if (!scaler.Complete()) throw PictureDecodeError(kDamaged);
        return scaler.Take();
    }

    // A strip or a row of tiles a call, at least a few thousand pixels: the interface's buffer of
    // a strip or tile (of each colour plane stored apart) and the rows in colours.
    uint32_t chunk = 0;
    uint64_t part = 0;
    if (TIFFIsTiled(tif.get())) {
        TIFFGetField(tif.get(), TIFFTAG_TILELENGTH, &chunk);
        part = static_cast<uint64_t>(TIFFTileSize64(tif.get()));
    } else {
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ROWSPERSTRIP, &chunk);
        part = static_cast<uint64_t>(TIFFStripSize64(tif.get()));
    }
    chunk = std::clamp<uint32_t>(chunk, 1, height);
    while (chunk < height && uint64_t(chunk) * width < (1u << 12)) chunk = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(chunk) * 2, height));
    const uint64_t need = part * (image.isContig ? 1 : 4) + uint64_t(chunk) * rgbaRow;
    if (need > budget) throw PictureTooLargeToDecode("A TIFF's strips or tiles of " + std::to_string(chunk) + " rows", need);
    PictureScaler scaler(static_cast<int>(width), static_cast<int>(height), keptWidth, keptHeight);
    std::vector<uint32_t> raster(size_t(chunk) * width);
    for (uint32_t row = 0; row < height; row += chunk) {
        if (progress.Cancelled()) throw PictureDecodeCancelled();
        const uint32_t rows = std::min(chunk, height - row);
        image.row_offset = static_cast<int>(row);
        image.col_offset = 0;
        // Rows come out upright and from the left; those of a picture stored from the bottom
        // come out of each call upside down (libtiff flips them within the call).
        if (!TIFFRGBAImageGet(&image, raster.data(), width, rows)) throw PictureDecodeError(kDamaged);
        for (uint32_t i = 0; i < rows; ++i) {
            const uint32_t stored = row + (fromBottom ? rows - 1 - i : i);
            AddTiffRow(scaler, static_cast<int>(fromBottom ? height - 1 - stored : stored), &raster[size_t(i) * width], width, false);
        }
        progress.SetFraction(scaler.Progress());
    }
    if (!scaler.Complete()) throw PictureDecodeError(kDamaged);
    return scaler.Take();
}

}  // namespace

bool DecodesScaled(PictureFormat format) { return format != PictureFormat::Bmp; }

RgbaRaster DecodePictureScaled(std::span<const uint8_t> file, const PictureHeader& header, int keptWidth, int keptHeight,
                               PictureDecodeProgress& progress, uint64_t budget)
{
    if (header.width == 0 || header.height == 0 || header.width > 0x7FFFFFFFu || header.height > 0x7FFFFFFFu)
        throw PictureDecodeError(kDamaged);
    keptWidth = std::clamp(keptWidth, 1, static_cast<int>(header.width));
    keptHeight = std::clamp(keptHeight, 1, static_cast<int>(header.height));
    RgbaRaster kept;
    switch (header.format) {
    case PictureFormat::Png: kept = DecodePng(file, header, keptWidth, keptHeight, progress, budget); break;
    case PictureFormat::Jpeg: kept = DecodeJpeg(file, header, keptWidth, keptHeight, progress, budget); break;
    case PictureFormat::Gif: kept = DecodeGif(file, header, keptWidth, keptHeight, progress); break;
    case PictureFormat::Tiff: kept = DecodeTiff(file, header, keptWidth, keptHeight, progress, budget); break;
    default: throw PictureDecodeError(kDamaged);
    }
    progress.SetFraction(1.0);
    return kept;
}
