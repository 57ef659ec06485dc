#include "settings/ImageCodecs.h"

#include <tiffio.h>
#include <wx/image.h>

void RegisterImageCodecs()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG) || !wxImage::FindHandler(wxBITMAP_TYPE_TIFF))
        wxInitAllImageHandlers();
    // The toolkit's TIFF codec installs its own warning handler when it is
    // created, so this has to come after the registration.
    TIFFSetWarningHandler(nullptr);
}
