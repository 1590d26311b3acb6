// The picture contents that shared picture items hold, keyed for the stored form: the
// least form of the picture registry's table of contents. A content is entered while an
// item holds it and leaves when the last holder lets it go; the items own it together.
#pragma once

#include <cstdint>
#include <memory>

class PictureContent;

void holdPictureContent(const std::shared_ptr<PictureContent>& content);
void releasePictureContent(const PictureContent* content);
// The key of a held content (0 for none), and the held content of a key (null).
uint32_t pictureContentKey(const PictureContent* content);
std::shared_ptr<PictureContent> findPictureContent(uint32_t key);
// The two contents show the same picture data: the one file record, or for a picture
// without one, the same bytes.
bool samePictureData(const PictureContent& a, const PictureContent& b);
// A new content on the same picture data, with the same settings and its own copy of
// the data.
std::unique_ptr<PictureContent> copyPictureContent(const PictureContent& content);
