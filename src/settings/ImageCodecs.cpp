/*
 * Silences libtiff's warnings for the whole process with one call.
 */
#include "settings/ImageCodecs.h"

#include <tiffio.h>

void RegisterImageCodecs()
{
    TIFFSetWarningHandler(nullptr);
}
