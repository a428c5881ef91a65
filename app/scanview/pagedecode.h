#pragma once

#include "platform/picturebox.h"
#include "platform/pictureloader.h"

#include <QString>

// A page picture decoded for a box of this geometry and made ready to be shown there: a large
// JPEG at the reduced scale the box needs, upright, turned as the box turns its pictures. The
// same for a page opened on demand and one decoded ahead, on any thread. Throws PlatformError
// with the loader's texts.
platform::PreparedPicture decodePageForBox(const QString &utf8Path,
                                           const platform::BoxGeometry &geometry,
                                           const platform::ReadProgress &progress = {});
