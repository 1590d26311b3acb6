// What shared picture items ask of picture contents: whether two show the same picture
// data, and a new content on the same data.
#pragma once

#include <cstdint>
#include <memory>

class PictureContent;

// The two contents show the same picture data: the one file record, or for a picture
// without one, the same bytes.
bool samePictureData(const PictureContent& a, const PictureContent& b);
// A new content on the same picture data, with the same settings and its own copy of
// the data.
std::unique_ptr<PictureContent> contentOnSamePicture(const PictureContent& content);
