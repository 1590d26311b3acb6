// Pictures of the program's own JVIC kind on a PostScript page, and the screen preview of
// any picture written in their way: the channel that prints on the plate being written
// (a process component, or a spot channel, inverted as a plate's grey takes it), spot
// channels merged into the process channels when they do not print on plates of their own,
// the alpha channel dropped, and the rows of the window the box shows in the set-up's data
// encoding. Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "colour/colour_model.h"
#include "output/image_rows.h"
#include "toolbox/render_canvas.h"

class ColourTable;
class JvicImage;
class JvicImageSource;
class JvicRowReader;
class PictureBoxItem;
class PostScriptCanvas;
class RenderDevice;


class JvicPictureWriter {
public:
    // preview: the box's screen preview (its picture data) stands for the picture.
    JvicPictureWriter(PictureBoxItem& item, bool preview, ColourTable* colours, int16_t plateColour);
    virtual ~JvicPictureWriter();
    JvicPictureWriter(const JvicPictureWriter&) = delete;
    JvicPictureWriter& operator=(const JvicPictureWriter&) = delete;

    // The image source (the preview's 32-bit pixels, or the picture's own data in its own
    // colours), the image and its row reader: 0, or 12 when one of them cannot be made.
    int32_t open();
    // The same over an image that another component gives (its source and the image over
    // it): 0, or 12 when either is missing or no row reader can be made.
    int32_t open(std::unique_ptr<JvicImageSource> source, std::unique_ptr<JvicImage> image);
    // Which channels print on the plate being written; false when nothing of the picture
    // prints there.
    bool chooseChannels();
    // The image's window in the box and its colour procedure; false when no pixel shows.
    bool setUp(RenderDevice& device);
    void writeRows();
    void finish();
    // The whole sequence: 0 (also when nothing prints on this plate), or 12 when the picture
    // cannot be read.
    int32_t write(RenderDevice& device);
    // The sequence after opening: 12 when the writer is not open.
    int32_t writeOpened(RenderDevice& device);

    // What chooseChannels decided: the channel that prints alone (-1 all), whether spot
    // channels print on plates of their own, and whether a process row comes from
    // converting the image's colours (the image's model lacks the plate's ink).
    int32_t channel() const { return channel_; }
    bool spotChannels() const { return spotChannelFlag_; }
    ColourModelCode model() const { return model_; }

private:
    // One row of the image's colour channels (spots merged in when they do not print),
    // then the bytes the image writes.
    void processRow(const uint8_t* pixels, uint8_t* out) const;
    PictureBoxItem& item_;
    ColourTable* colours_;
    int16_t plateColour_;
    bool preview_;
    // The image spans the picture's own extent (its data), not its pixels at its resolution.
    bool naturalExtent_ = false;
        std::unique_ptr<JvicImageSource> source_;
    std::unique_ptr<JvicImage> image_;
    std::unique_ptr<JvicRowReader> reader_;
    int32_t channel_ = -1;
    // The plate's process ink taken from the image's colours made CMYK (0 to 3), or -1.
    int32_t convertedInk_ = -1;
    ColourModelCode model_ = 0;
    int32_t width_ = 0, height_ = 0, firstColumn_ = 0, firstRow_ = 0;
    bool colourFlag_ = false;
    bool spotChannelFlag_ = false;
    bool written_ = false;
    ImageColourType type_ = kImageTypeNone;
    // The spot channels' colours in the image's model (a byte a component), for merging.
    std::vector<std::vector<uint8_t>> spotInks_;
    std::unique_ptr<class ImageDataWriter> writer_;
    PostScriptCanvas* canvas_ = nullptr;
};

// Writes a JVIC picture box's picture (its own data), or any picture's preview, through the
// writer: 0, or 12 when it cannot be read (the caller prints the picture another way).
int32_t psJvicPicture(RenderDevice& device, PictureBoxItem& box, bool preview);
