/*
 * Turns a picture file into a raster with ever smaller copies and cuts from them the pixels a
 * repaint needs. LoadBackgroundPicture reads the file, has PlanBackgroundImage judge its header,
 * decodes to the planned size and hands the raster to CBackgroundImage, which builds the copies.
 * Refusals travel as sentences in which an empty string means no objection; the exceptions caught
 * while loading end as such a sentence or as cancelled. View keeps its last result with the
 * rectangle and client size that made it.
 */
#include "drawing/BackgroundImage.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <new>

#include "core/RasterScale.h"
#include "platform/FileIo.h"
#include "platform/Log.h"
#include "platform/Text.h"

namespace {

// A system text as a sentence: "not a regular file" -> "Not a regular file."
std::wstring SentenceOf(const std::string& text)
{
    std::wstring sentence = Utf8ToWide(text);
    // An empty text stays empty, which LoadBackgroundPicture takes as no reason found and goes on
    // to its next one.
    if (sentence.empty()) return sentence;
    sentence[0] = static_cast<wchar_t>(std::towupper(sentence[0]));
    if (sentence.back() != L'.') sentence += L'.';
    return sentence;
}

}  // namespace

BackgroundImagePlan PlanBackgroundImage(const std::optional<PictureHeader>& header)
{
    if (!header) return {L"The file is not a PNG, JPEG, BMP, GIF or TIFF picture."};
    // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits and pass the limit.
    const uint64_t pixels = uint64_t(header->width) * header->height;
    if (pixels > kMaxBackgroundImagePixels)
        return {L"The picture is " + std::to_wstring(header->width) + L" x " + std::to_wstring(header->height) +
                L" pixels, more than the 256 megapixels a background image may have."};
    // The toolkit's decoder makes a BMP whole, alpha and all.
    if (!DecodesScaled(header->format) && pixels * 4 > kMaxPictureDecodeBytes)
        return {BackgroundImageMemoryRefusal(*header, pixels * 4)};
    const uint32_t longest = std::max(header->width, header->height);
    if (longest <= static_cast<uint32_t>(kMaxBackgroundImageSide))
        return {L"", static_cast<int>(header->width), static_cast<int>(header->height)};
    // One scale for both sides keeps the proportions. For 10000 x 1 it is 0.4096: the long side
    // becomes 4096, the short one rounds to 0 and is lifted to 1.
    const double scale = static_cast<double>(kMaxBackgroundImageSide) / longest;
    auto kept = [&](uint32_t side) { return std::clamp(static_cast<int>(std::lround(side * scale)), 1, kMaxBackgroundImageSide); };
    return {L"", kept(header->width), kept(header->height)};
}

std::wstring BackgroundImageFileRefusal(uint64_t fileBytes)
{
    if (fileBytes <= kMaxBackgroundImageBytes) return L"";
    return L"The file is larger than the 256 MB a background image may have.";
}

std::wstring BackgroundImageDecodeRefusal() { return L"The picture's data cannot be decoded."; }

std::wstring BackgroundImageMemoryRefusal(const PictureHeader& header, uint64_t bytes)
{
    // Rounds up to whole megabytes: 1,048,577 bytes read as 2 MB.
    auto megabytes = [](uint64_t b) { return std::to_wstring((b + (uint64_t(1) << 20) - 1) >> 20); };
    return L"The picture is " + std::to_wstring(header.width) + L" x " + std::to_wstring(header.height) +
           L" pixels, stored so that decoding it would take " + megabytes(bytes) + L" MB, more than the " +
           megabytes(kMaxPictureDecodeBytes) + L" MB a background image may take.";
}

CBackgroundImage::CBackgroundImage(RgbaRaster kept)
{
    // A raster without pixels is replaced by a single pixel, so m_levels is never empty and
    // front() and back() have an element to return.
    if (kept.Width() <= 0 || kept.Height() <= 0) kept = RgbaRaster(1, 1);
    m_levels.push_back(std::move(kept));
    while (m_levels.back().Width() > 1 || m_levels.back().Height() > 1) m_levels.push_back(HalveRaster(m_levels.back()));
}

const BackgroundImageView& CBackgroundImage::View(const PixelRect& rect, int clientWidth, int clientHeight)
{
    // m_viewRect starts without a value, so the first call never matches. The reference returned
    // is to m_view itself, which the next call with other arguments overwrites.
    if (m_viewRect == rect && m_viewClientWidth == clientWidth && m_viewClientHeight == clientHeight) return m_view;
    m_viewRect = rect;
    m_viewClientWidth = clientWidth;
    m_viewClientHeight = clientHeight;
    // Taken before the reset below, which would set it back to 0; a view that ends up empty gets a
    // new serial too.
    const uint64_t serial = m_view.serial + 1;
    m_view = BackgroundImageView{};
    m_view.serial = serial;
    const bool usable = std::isfinite(rect.left) && std::isfinite(rect.top) && std::isfinite(rect.width) &&
                        std::isfinite(rect.height) && rect.width > 0 && rect.height > 0;
    if (!usable || clientWidth <= 0 || clientHeight <= 0) return m_view;
    // The client pixels whose centres lie in rect.
    auto span = [](double from, double length, int limit, int& first, int& end) {
        // Pixel i has its centre at i + 0.5, and end is one past the last. From 10.2 over a length
        // of 5, first is ceil(9.7) = 10 and end is ceil(14.7) = 15, so pixels 10 to 14. Clamping
        // before the cast keeps far-off positions within int.
        first = static_cast<int>(std::clamp(std::ceil(from - 0.5), 0.0, static_cast<double>(limit)));
        end = static_cast<int>(std::clamp(std::ceil(from + length - 0.5), 0.0, static_cast<double>(limit)));
    };
    int x0, x1, y0, y1;
    span(rect.left, rect.width, clientWidth, x0, x1);
    span(rect.top, rect.height, clientHeight, y0, y1);
    if (x1 <= x0 || y1 <= y0) return m_view;
    // The smallest copy still at least as large as shown: each shown pixel averages at most
    // 2 x 2 of its pixels.
    size_t level = m_levels.size() - 1;
    while (level > 0 && (m_levels[level].Width() < rect.width || m_levels[level].Height() < rect.height)) --level;
    // With levels 4096, 2048 and 1024 wide and the picture shown 1500 wide and as high, the 2048
    // one is taken, at a step of about 1.37. Shown larger than level 0, that level is used with a
    // step below 1.
    const RgbaRaster& source = m_levels[level];
    const double stepX = source.Width() / rect.width, stepY = source.Height() / rect.height;
    // Sampling starts at the first visible pixel: with rect.left at -100, x0 at 0 and a step of
    // 1.5, it begins 150 source pixels in.
    m_view.pixels = SampleRaster(source, (x0 - rect.left) * stepX, (y0 - rect.top) * stepY, stepX, stepY, x1 - x0, y1 - y0);
    m_view.left = x0;
    m_view.top = y0;
    return m_view;
}

BackgroundPicture LoadBackgroundPicture(const std::filesystem::path& path, PictureDecodeProgress& progress,
                                        const OtherPictureDecoder& other)
{
    BackgroundPicture result;
    std::wstring& refusal = result.refusal;
    std::optional<PictureHeader> header;
    try {
        std::vector<uint8_t> bytes;
        try {
            // Read here rather than by a decoder from the name: only a regular file is read, so a
            // named pipe cannot hold the load for ever and a device is not read without end; a
            // file too large is refused before it is read.
            bytes = ReadWholeFile(path, kMaxBackgroundImageBytes);
        } catch (const FileError& e) {
            LogWarning("Background image " + PathToUtf8(path) + ": " + e.what());
            // The reasons are tried from the most telling to the least: the size, then what kind
            // of file it is, then the system's own text. The error_code overload keeps a failing
            // size query from throwing out of this handler.
            std::error_code error;
            const uint64_t size = std::filesystem::file_size(path, error);
            if (!error) refusal = BackgroundImageFileRefusal(size);
            if (refusal.empty() && e.kind() == FileError::Kind::Open) refusal = SentenceOf(RegularFileProblem(path));
            if (refusal.empty()) refusal = SentenceOf(e.what());
            return result;
        }
        // Judged by its header before anything is decoded.
        header = ReadPictureHeader(bytes);
        const BackgroundImagePlan plan = PlanBackgroundImage(header);
        if (!plan.refusal.empty()) {
            refusal = plan.refusal;
            return result;
        }
        // header has a value here, since a missing one gives a refusal above.
        RgbaRaster kept = DecodesScaled(header->format)
                              ? DecodePictureScaled(bytes, *header, plan.keptWidth, plan.keptHeight, progress)
                              : other(bytes, *header, plan.keptWidth, plan.keptHeight, progress);
        // Gives the file's memory back before the halved copies are made; clear() would keep the
        // capacity.
        std::vector<uint8_t>().swap(bytes);
        if (kept.Width() != plan.keptWidth || kept.Height() != plan.keptHeight) {
            refusal = BackgroundImageDecodeRefusal();
            return result;
        }
        result.image = std::make_unique<CBackgroundImage>(std::move(kept));
        result.width = static_cast<float>(header->width);
        result.height = static_cast<float>(header->height);
    } catch (const PictureDecodeCancelled&) {
        result = BackgroundPicture{};
        result.cancelled = true;
    } catch (const PictureTooLargeToDecode& e) {
        LogWarning("Background image " + PathToUtf8(path) + ": " + e.what());
        result = BackgroundPicture{};
        result.refusal = header ? BackgroundImageMemoryRefusal(*header, e.Bytes()) : BackgroundImageDecodeRefusal();
    } catch (const PictureDecodeError& e) {
        LogWarning("Background image " + PathToUtf8(path) + ": " + e.what());
        result = BackgroundPicture{};
        result.refusal = BackgroundImageDecodeRefusal();
    } catch (const std::bad_alloc&) {
        result = BackgroundPicture{};
        result.refusal = L"There is not enough memory for the picture.";
    }
    return result;
}
