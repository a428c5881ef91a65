/*
 * Loads a page picture at a scale chosen from its upright size and the box's geometry, then
 * prepares it for that same geometry, so both steps agree.
 */
#include "app/scanview/pagedecode.h"

platform::PreparedPicture decodePageForBox(const QString &utf8Path,
                                           const platform::BoxGeometry &geometry,
                                           const platform::ReadProgress &progress) {
    const auto scaleFor = [&geometry](QSize upright) {
        return platform::PictureBox::decodeScaleFor(upright, geometry);
    };
    return platform::PictureBox::prepare(platform::loadPictureForView(utf8Path, scaleFor, progress),
                                         geometry);
}
