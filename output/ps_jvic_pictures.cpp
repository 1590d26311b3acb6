#include "output/ps_jvic_pictures.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "colour/colour_conversion.h"
#include "colour/colour_space_stack.h"
#include "colour/device_colours.h"
#include "colour/ink_colours.h"
#include "colour/output_colours.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "output/image_data_writer.h"
#include "output/ps_draw_procs.h"
#include "output/ps_pictures.h"
#include "output/ps_render_device.h"
#include "output/ps_stream.h"
#include "pictures/boxes/picture_data.h"
#include "pictures/boxes/picture_outlines.h"
#include "pictures/raster/jvic_images.h"
#include "toolbox/raster.h"

namespace {

constexpr int32_t kCannotRead = 12;
// printFlags bit 15: named inks print as process inks (no plates of their own).
constexpr uint32_t kNamedInksAsProcess = 0x8000;
constexpr int16_t kBlackPlate = 1;

// The model the image's colour channels are taken in: its own when its channel count
// suits it, else the model of that many channels (grey, RGB, CMYK); 0 for none.
ColourModelCode channelModel(ColourModelCode model, int32_t channels) {
    if (model == kGreyModel && channels == 1) return kGreyModel;
    if (model == kCmykModel && channels == 4) return kCmykModel;
    if (model == kRgbModel && channels == 3) return kRgbModel;
    switch (channels) {
    case 1: return kGreyModel;
    case 3: return kRgbModel;
    case 4: return kCmykModel;
    default: return 0;
    }
}

uint8_t mulDiv255(int32_t a, int32_t b) { return uint8_t((a * b + 127) / 255); }

// A pixel of the channel model as RGB.
void pixelRgb(ColourModelCode model, const uint8_t* p, uint8_t* rgb) {
    if (model == kGreyModel) {
        rgb[0] = rgb[1] = rgb[2] = p[0];
    } else if (model == kCmykModel) {
        for (int i = 0; i < 3; ++i) rgb[i] = uint8_t(255 - std::min(255, p[i] + p[3]));
    } else {
        std::memcpy(rgb, p, 3);
    }
}

// A pixel of the channel model as CMYK inks: RGB through the job's conversion, or by
// complement (the inverse of the composite's conversion above).
void pixelCmyk(ColourModelCode model, const uint8_t* p, uint8_t* cmyk, bool complement = false) {
    if (model == kCmykModel) {
        std::memcpy(cmyk, p, 4);
        return;
    }
    if (model == kGreyModel) {
        cmyk[0] = cmyk[1] = cmyk[2] = 0, cmyk[3] = uint8_t(255 - p[0]);
        return;
    }
    const uint16_t rgb[3] = {uint16_t(p[0] * 257), uint16_t(p[1] * 257), uint16_t(p[2] * 257)};
    uint16_t inks[4];
    if (complement)
        rgbToCmykByComplement(rgb, inks);
    else
        rgbToCmyk(rgb, inks);
    for (int i = 0; i < 4; ++i) cmyk[i] = uint8_t(inks[i] >> 8);
}

// A bitmap picture record (the picture's own data, which is also its screen preview) as
// pixels: for the preview 32-bit pixels (blue, green, red and 255); else the data's own
// colours, a grey level a pixel for one-bit and grey data, red, green and blue for colour.
bool decodePictureData(Handle record, bool preview, std::vector<uint8_t>* pixels, int32_t* width, int32_t* height,
                       int32_t* channels) {
    if (!record) return false;
    describePictureData(record, kDescribePicture, 0, nullptr);
    const PictureReaderState s = pictureReader;
    if (s.rowBytes <= 0 || s.width <= 0 || s.height <= 0 || s.pixelFormat == kPixelsUnsupported) return false;
    const bool indexed = s.bitsPerPixel <= 8;
    const int32_t bytes = preview ? 4 : s.colourKind == kPictureColourBilevel || s.colourKind == kPictureColourGrey ? 1 : 3;
    uint8_t palette[3 * 256] = {};
    if (indexed) readPaletteRgb(record, palette);
    const uint64_t size = uint64_t(s.width) * uint64_t(s.height) * uint64_t(bytes);
    if (size > uint64_t(INT32_MAX)) return false;
    std::vector<uint8_t> decoded;
    try {
        pixels->assign(size_t(size), 0xFF);
        decoded.resize(size_t(s.width) * (indexed ? 1 : 3));
    } catch (const std::bad_alloc&) {
        return false;
    }
    int32_t position = 0;
    describePictureData(record, kDescribeTopRow, 0, &position);
    for (int32_t y = 0; y < s.height && position; ++y) {
        std::fill(decoded.begin(), decoded.end(), uint8_t(0));
        readPictureRow(record, &position, 0, s.width, decoded.data());
        uint8_t* out = pixels->data() + size_t(y) * size_t(s.width) * size_t(bytes);
        for (int32_t x = 0; x < s.width; ++x, out += bytes) {
            const uint8_t* rgb = indexed ? palette + 3 * decoded[size_t(x)] : decoded.data() + 3 * size_t(x);
            if (bytes == 1)
                out[0] = greyOfRgb(rgb[0], rgb[1], rgb[2]);
            else if (bytes == 3)
                std::memcpy(out, rgb, 3);
            else
                out[0] = rgb[2], out[1] = rgb[1], out[2] = rgb[0];
        }
    }
    *width = s.width, *height = s.height, *channels = bytes;
    return true;
}

}  // namespace

JvicPictureWriter::JvicPictureWriter(PictureBoxItem& item, bool preview, ColourTable* colours, int16_t plateColour)
    : item_(item), colours_(colours), plateColour_(plateColour), preview_(preview) {}

// Released in reverse order: the reader reads the image, which reads the source.
JvicPictureWriter::~JvicPictureWriter() {
    writer_.reset();
    reader_.reset();
    image_.reset();
    source_.reset();
}

int32_t JvicPictureWriter::open() {
    auto* content = dynamic_cast<PictureContent*>(item_.content());
    if (!content) return kCannotRead;
    std::vector<uint8_t> pixels;
    int32_t w = 0, h = 0, channels = 0;
    if (!decodePictureData(content->data, preview_, &pixels, &w, &h, &channels)) return kCannotRead;
    std::unique_ptr<JvicImageSource> source = JvicImageSource::overBuffer(std::move(pixels));
    if (!source) return kCannotRead;
    std::unique_ptr<JvicImage> image =
        preview_ ? JvicImage::overPixels(*source, w, h)
                 : JvicImage::overSamples(*source, {channels, 0, false, channels == 1 ? kGreyModel : kRgbModel}, {}, w,
                                          h, 72 << 16, 72 << 16);
    // The data's pixels span the picture's own extent.
    naturalExtent_ = true;
    return open(std::move(source), std::move(image));
}

int32_t JvicPictureWriter::open(std::unique_ptr<JvicImageSource> source, std::unique_ptr<JvicImage> image) {
    reader_.reset();
    image_ = std::move(image);
    source_ = std::move(source);
    if (source_ && image_) reader_ = JvicRowReader::make(*image_);
    return reader_ ? 0 : kCannotRead;
}

bool JvicPictureWriter::chooseChannels() {
    const JvicColourInfo& info = image_->colourInfo();
    const DrawProcState& s = drawProcState();
    const bool separating = plateColour_ >= 0;
    // Spot channels print on plates of their own while separations are written, unless
    // the job prints named inks as process inks.
    spotChannelFlag_ = separating && !(s.printFlags & kNamedInksAsProcess);
    model_ = preview_ ? kRgbModel : channelModel(info.model ? info.model : kRgbModel, info.channels);
    if (!model_) return false;
    channel_ = -1, convertedInk_ = -1;
    if (separating) {
        const int32_t ink = plateProcessComponent(colours_, plateColour_);
        if (ink >= 0) {
            if (model_ == kCmykModel) {
                channel_ = ink;
            } else if (model_ == kGreyModel) {
                // A grey picture prints on the black plate alone, as its levels.
                if (plateColour_ != kBlackPlate) return false;
            } else {
                convertedInk_ = ink;
            }
            return true;
        }
        if (!spotChannelFlag_) return false;
        for (int32_t i = 0; i < image_->spotCount(); ++i)
            if (image_->spotColour(i) == plateColour_) {
                channel_ = info.channels + (info.alpha ? 1 : 0) + i;
                return true;
            }
        return false;
    }
    return true;
}

bool JvicPictureWriter::setUp(RenderDevice& device) {
    canvas_ = dynamic_cast<PostScriptCanvas*>(device.deviceCanvas());
    if (!canvas_) return false;
    const int32_t width = image_->width(), height = image_->height();
    // The picture's size in its own units (points at its own scale): the preview's extent,
    // or the image's pixels at its resolution.
    CanvasRect extent = pictureNaturalExtent(item_);
    if (!naturalExtent_)
        extent = {0, 0, width * 72.0 * 65536.0 / image_->horizontalResolution(),
                  height * 72.0 * 65536.0 / image_->verticalResolution()};
    if (!(extent.right > 0) || !(extent.bottom > 0)) return false;
    const double pixelWidth = extent.right / width, pixelHeight = extent.bottom / height;
    ImageWindow window{0, 0, width, height};
    psImageWindow(item_, pixelWidth, pixelHeight, &window.columns, &window.rows, &window.firstColumn, &window.firstRow);
    if (window.empty()) return false;
    width_ = window.columns, height_ = window.rows, firstColumn_ = window.firstColumn, firstRow_ = window.firstRow;
    const CanvasRect into{firstColumn_ * pixelWidth, firstRow_ * pixelHeight, (firstColumn_ + width_) * pixelWidth,
                          (firstRow_ + height_) * pixelHeight};
    // A plate's channel goes as grey; composite output in the job's model (grey when it
    // prints no colour), a CMYK picture as its own inks in a CMYK job. The preview is in
    // screen colours and prints in colour: RGB whatever the job's model.
    colourFlag_ = preview_ || (drawProcState().outputOptions & 1);
    const bool plate = plateColour_ >= 0;
    type_ = plate ? kImageTypeGrey : psChooseImageColourType(3, false);
    if (!plate && !colourFlag_) type_ = kImageTypeGrey;
    if (preview_ && !plate) type_ = kImageTypeRgb;
    if (!canvas_->beginImage(into, width_, height_)) return false;
    const PsDataEncoding encoding = imageDataEncoding();
    writer_ = std::make_unique<ImageDataWriter>(encoding.mode, encoding.runLength);
    writer_->width = width_;
    writer_->rows = height_;
    written_ = true;
    if (!psImageColourProc(*writer_, type_)) return false;
    // Spot channels that print on no plate of their own are merged into the process
    // channels: each one's colour in the image's model, an ink a byte.
    spotInks_.clear();
    if (!spotChannelFlag_)
        for (int32_t i = 0; i < image_->spotCount(); ++i) {
            ColorRef rgb = 0;
            std::vector<uint8_t> inks;
            if (convertColourForDrawing(colours_, image_->spotColour(i), kFixedOne, &rgb)) {
                const uint8_t p[3] = {uint8_t(ColorRefRed(rgb)), uint8_t(ColorRefGreen(rgb)), uint8_t(ColorRefBlue(rgb))};
                if (model_ == kCmykModel) {
                    inks.resize(4);
                    pixelCmyk(kRgbModel, p, inks.data(), true);
                } else {
                    inks.assign(p, p + (model_ == kGreyModel ? 1 : 3));
                    if (model_ == kGreyModel) inks[0] = uint8_t((2 * p[0] + 5 * p[1] + p[2]) / 8);
                }
            }
            spotInks_.push_back(std::move(inks));
        }
    return true;
}

void JvicPictureWriter::processRow(const uint8_t* pixels, uint8_t* out) const {
    const JvicColourInfo& info = image_->colourInfo();
    const int32_t pixelBytes = image_->pixelBytes(), spotsAt = info.channels + (info.alpha ? 1 : 0);
    const int32_t components = int32_t(info.channels);
    for (int32_t x = 0; x < width_; ++x, pixels += pixelBytes) {
        // A spot channel alone, as the plate's grey: its complement.
        if (channel_ >= components) {
            *out++ = uint8_t(255 - pixels[channel_]);
            continue;
        }
        uint8_t p[kJvicMostChannels];
        std::memcpy(p, pixels, size_t(components));
        // The preview's pixels are blue, green, red.
        if (preview_) std::swap(p[0], p[2]);
        for (size_t i = 0; i < spotInks_.size(); ++i) {
            const std::vector<uint8_t>& ink = spotInks_[i];
            const int32_t amount = pixels[spotsAt + int32_t(i)];
            if (ink.empty() || !amount) continue;
            for (size_t c = 0; c < ink.size() && int32_t(c) < components; ++c) {
                if (model_ == kCmykModel)  // inks add: 1 - (1 - c)(1 - amount x ink)
                    p[c] = uint8_t(255 - mulDiv255(255 - p[c], 255 - mulDiv255(amount, ink[c])));
                else  // light is taken away by the ink's own shade
                    p[c] = mulDiv255(p[c], 255 - mulDiv255(amount, 255 - ink[c]));
            }
        }
        // A process channel alone (the spots merged into it), as the plate's grey.
        if (channel_ >= 0) {
            *out++ = uint8_t(255 - p[channel_]);
            continue;
        }
        if (convertedInk_ >= 0) {
            uint8_t cmyk[4];
            pixelCmyk(model_, p, cmyk);
            *out++ = uint8_t(255 - cmyk[convertedInk_]);
            continue;
        }
        if (plateColour_ >= 0) {  // a grey picture on the black plate
            *out++ = p[0];
            continue;
        }
        if (type_ == kImageTypeCmyk) {
            pixelCmyk(model_, p, out);
            out += 4;
            continue;
        }
        uint8_t rgb[3];
        pixelRgb(model_, p, rgb);
        if (type_ == kImageTypeRgb) {
            std::memcpy(out, rgb, 3);
            out += 3;
        } else {
            *out++ = greyOfRgb(rgb[0], rgb[1], rgb[2]);
        }
    }
}

void JvicPictureWriter::writeRows() {
    const int32_t components = type_ == kImageTypeCmyk ? 4 : type_ == kImageTypeRgb ? 3 : 1;
    std::vector<uint8_t> out(size_t(width_) * size_t(components), 0xFF);
    const int32_t pixelBytes = image_->pixelBytes();
    std::vector<uint8_t> pixels(size_t(width_) * size_t(pixelBytes)), planes;
    const uint32_t model = imageTypeModel(type_);
    bool more = reader_->firstRow();
    for (int32_t r = 0; r < firstRow_ && more; ++r) more = reader_->nextRow();
    for (int32_t r = 0; r < height_ && outputErrorWord() == 0; ++r) {
        // The window's pixels of the row; a row the source no longer gives (or too short for
        // the window) is written white, so that the data keep their length.
        if (more && copyPixelRun(reader_->row(), reader_->rowLength(), 0, firstColumn_, width_, reader_->rowLength(),
                                 pixelBytes, pixels.data())) {
            processRow(pixels.data(), out.data());
        } else {
            std::fill(out.begin(), out.end(), uint8_t(type_ == kImageTypeCmyk ? 0 : 0xFF));
        }
        if (psWriteImageDataByPlane(out.data(), int32_t(out.size()), planes, model) != 0) break;
        if (more) more = reader_->nextRow();
    }
}

void JvicPictureWriter::finish() {
    if (!written_) return;
    if (writer_->isWritten()) writer_->writeDataEndComment();
    canvas_->endImage();
    written_ = false;
}

int32_t JvicPictureWriter::write(RenderDevice& device) {
    if (const int32_t error = open()) return error;
    return writeOpened(device);
}

int32_t JvicPictureWriter::writeOpened(RenderDevice& device) {
    if (!reader_) return kCannotRead;
    const bool prints = chooseChannels();
    auto* canvas = dynamic_cast<PostScriptCanvas*>(device.deviceCanvas());
    if (!canvas) return kCannotRead;
    InPicture in(device, item_, *canvas);
    if (prints && setUp(device)) {
        writeRows();
        finish();
    } else if (written_) {
        finish();
    }
    return 0;
}

int32_t psJvicPicture(RenderDevice& device, PictureBoxItem& box, bool preview) {
    JvicPictureWriter writer(box, preview, nullptr, currentPlate());
    return writer.write(device);
}
