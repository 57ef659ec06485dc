#pragma once

// Switches off libtiff's warnings, so that warnings met while reading page
// images are neither shown nor logged. TIFF errors are still reported by
// the readers, in their own words. The core reads and writes images with
// libpng, libtiff and libjpeg itself; the toolkit's image handlers are the
// windows' business.
void RegisterImageCodecs();
